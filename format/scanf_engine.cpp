// The read engine: a handler for the format parser that serves each read token from the response.
//
// Replies are untrusted. Every store is bounded by what the caller declared: a character buffer needs
// a width or "#" count (its size, terminating NUL included), an element array a count, a "#" value
// below 1 is refused. Allocations grown from a reply (lists into safe arrays, texts into strings,
// block data without a capacity, the text of a list in total) are capped. Once the instrument's
// message has ended, a reader that needs more fails with E_UNEXPECTED instead of starting a new
// device read; only a definite-length block's data is read to its announced length, since a data
// byte equal to the termination character may have seemed to end the message.
#include "format/formatted_io.h"
#include "format/engine_util.h"
#include "format/scan_number.h"
#include "format/scan_text.h"
#include "base/textconv.h"
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace fmt {
namespace {

constexpr size_t kMaxListElements = 1u << 22;
// The text of all elements of one list together: the lists instruments send are names and short.
constexpr size_t kMaxListText = 1u << 20;
constexpr uint64_t kMaxBinaryBytes = 64u << 20;  // block or raw data without a caller's capacity
constexpr long kDiscardChunk = 4096;
constexpr long kRawChunkElements = 500;

bool IsSpace(int c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsWordChar(int c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsVariantBool(std::string_view typeName) noexcept { return EqualsNoCase(typeName, "VARIANT_BOOL"); }

template <typename T> constexpr VARTYPE VarTypeOf();
template <> constexpr VARTYPE VarTypeOf<BYTE>() { return VT_UI1; }
template <> constexpr VARTYPE VarTypeOf<short>() { return VT_I2; }
template <> constexpr VARTYPE VarTypeOf<long>() { return VT_I4; }
template <> constexpr VARTYPE VarTypeOf<LONGLONG>() { return VT_I8; }
template <> constexpr VARTYPE VarTypeOf<float>() { return VT_R4; }
template <> constexpr VARTYPE VarTypeOf<double>() { return VT_R8; }

// A type as a value: what the one size dispatch hands a reader.
template <typename T>
struct ElementType {};

// The element type of a number, list, block or raw token: its size letter, as the tokenizer lets each
// kind have one. Integers: "b", "h", "I", without one (or "l") a long. Reals: "l" or "L" a double,
// without one a float. Block and raw data: "h", "l", "I", the block's "z" and "Z", without one bytes.
template <typename Read>
HRESULT WithElementType(const FormatSpec& s, Read&& read)
{
    const bool real = s.kind == kRReal || s.kind == kRRealList;
    const bool binary = s.kind == kRBlock || s.kind == kRRaw;
    switch (s.size) {
    case 'b': return read(ElementType<BYTE>{});
    case 'h': return read(ElementType<short>{});
    case 'I': return read(ElementType<LONGLONG>{});
    case 'z': return read(ElementType<float>{});
    case 'Z':
    case 'L': return read(ElementType<double>{});
    case 'l': return real ? read(ElementType<double>{}) : read(ElementType<long>{});
    default:
        if (real) return read(ElementType<float>{});
        return binary ? read(ElementType<BYTE>{}) : read(ElementType<long>{});
    }
}

// A new one-dimensional, zero-based safe array of `count` elements of `vt` holding `bytes`.
HRESULT NewVector(VARTYPE vt, size_t count, const void* bytes, size_t size, UniqueSafeArray& out)
{
    if (count > LONG_MAX) return E_OUTOFMEMORY;
    UniqueSafeArray sa(SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count)));
    RETURN_IF_NULL_ALLOC(sa.get());
    if (count) {
        SafeArrayData data;
        RETURN_IF_FAILED(data.Lock(sa.get()));
        std::memcpy(data.As<void>(), bytes, count * size);
        RETURN_IF_FAILED(data.Unlock());
    }
    out = std::move(sa);
    return S_OK;
}

// Hands a new array to the caller's pointer, destroying what it held; a failed destroy keeps the old
// and is the result, so the destroy is called here rather than through the owner (which drops it).
HRESULT ReplaceCallerArray(SAFEARRAY** target, UniqueSafeArray& fresh)
{
    if (*target) RETURN_IF_FAILED(SafeArrayDestroy(*target));
    *target = fresh.release();
    return S_OK;
}

// The token after its "#" arguments: widths and counts from the caller, and the pointer that receives
// what was read (the last "#").
struct Prepared {
    FormatSpec s;
    int32_t* countOut = nullptr;
    uint32_t Width() const noexcept { return s.width > 0 ? static_cast<uint32_t>(s.width) : 0; }
};

class ReadHandler {
public:
    ReadHandler(IIoBuffer* buffer, IEnumFormatter* formatter, va_list* ap) noexcept
        : src_(buffer), formatter_(formatter), args_(ap) {}

    HRESULT on_text(std::string_view literal) { return ScanLiteral(literal); }

    // What follows the token about to be read: the first character the format's next literal
    // expects (white space skipped), or -1 when a conversion or the end of the format follows.
    void next_is(const FormatSpec* next) noexcept
    {
        nextLiteral_ = -1;
        if (!next || next->kind != 0) return;
        const size_t at = next->text.find_first_not_of(" \t\n\v\f\r");
        if (at != std::string_view::npos) nextLiteral_ = static_cast<unsigned char>(next->text[at]);
    }

    HRESULT on_spec(const FormatSpec& token)
    {
        Prepared p;
        RETURN_IF_FAILED(Prepare(token, p));
        switch (p.s.kind) {
        case kRInteger:
        case kRReal: return WithElementType(p.s, [&]<typename T>(ElementType<T>) { return ScanScalar<T>(p); });
        case kRIntegerList:
        case kRRealList: return WithElementType(p.s, [&]<typename T>(ElementType<T>) { return ScanNumberList<T>(p); });
        case kRBlock: return WithElementType(p.s, [&]<typename T>(ElementType<T>) { return ScanBlock<T>(p); });
        case kRRaw: return WithElementType(p.s, [&]<typename T>(ElementType<T>) { return ScanRaw<T>(p); });
        case kRCharacter: return ScanCharacters(p);
        case kRLine: return ScanText(p, Delimiters::Text("\n"), kSkipRest | kNulTerminate | kKeepDelimiter);
        case kRRest: return ScanText(p, Delimiters::None(), kSkipRest | kNulTerminate);
        case kRString: return ScanText(p, Delimiters::Text(" "), kSkipLeadingSpace | kSkipRest | kNulTerminate | QuoteFlags(p.s));
        case kRCharSet: return ScanText(p, CharSetDelimiters(p.s.charSet), kNulTerminate);
        case kRStringList: return ScanTokenList(p);
        case kREnum: return ScanEnum(p);
        case kREnumCharSet: return ScanEnumCharacterSet(p);
        case kREnumList: return ScanTokenList(p);
        default: return E_INVALIDARG;
        }
    }
    bool done(HRESULT hr) const noexcept { return hr != kMoreData; }
    HRESULT finish() const noexcept { return kMoreData; }

private:
    // A quoted word ("%Qs", "%qs"): blanks inside quotes belong to it and the text outside them too;
    // "Q" drops the quotes and takes a doubled quote as one.
    static unsigned QuoteFlags(const FormatSpec& s) noexcept
    {
        if (!s.quote) return 0;
        return kQuoteMode | kKeepUnquoted | (s.quote == 'Q' ? unsigned{kDropQuotes} : 0u);
    }

    // "[^x]" is the single excluded character, a delimiter text; any other set is a scanf set.
    static Delimiters CharSetDelimiters(std::string_view set) noexcept
    {
        if (set.size() == 2 && set[0] == '^') return Delimiters::Text(set.substr(1));
        return Delimiters::OutsideSet(set);
    }

    HRESULT Prepare(const FormatSpec& token, Prepared& p)
    {
        p.s = token;
        if (token.widthArg) {
            int32_t* w = args_.Ptr<int32_t>();
            RETURN_HR_IF_NULL(E_INVALIDARG, w);
            RETURN_HR_IF(E_INVALIDARG, *w < 1);
            p.s.width = *w;
            p.countOut = w;
        }
        if (token.countArg) {
            int32_t* c = args_.Ptr<int32_t>();
            RETURN_HR_IF_NULL(E_INVALIDARG, c);
            RETURN_HR_IF(E_INVALIDARG, *c < 1);
            p.s.count = *c;
            p.countOut = c;
        }
        if (p.s.count == 0 && !token.countArg) p.s.count = -1;  // "0" digits: no capacity
        return S_OK;
    }

    // Literal text: characters must match exactly; white space in the format matches any run of white
    // space in the reply, none included. A message that ends inside the literal ends the read.
    HRESULT ScanLiteral(std::string_view lit)
    {
        size_t i = 0;
        while (i < lit.size()) {
            int r;
            HRESULT hr = src_.Get(r);
            if (FAILED(hr)) return hr;
            if (r < 0) return S_OK;
            const char c = lit[i];
            if (IsSpace(static_cast<unsigned char>(c))) {
                while (i < lit.size() && IsSpace(static_cast<unsigned char>(lit[i]))) ++i;
                if (i == lit.size()) {
                    if (!IsSpace(r)) return StopAt();
                    return src_.Status();
                }
                while (hr == kMoreData && IsSpace(r)) {
                    hr = src_.Get(r);
                    if (FAILED(hr)) return hr;
                    if (r < 0) return S_OK;
                }
            }
            if (r != static_cast<unsigned char>(lit[i])) return E_UNEXPECTED;
            ++i;
            if (src_.Ended()) return S_OK;
        }
        return src_.Status();
    }

    HRESULT StopAt()
    {
        RETURN_IF_FAILED(src_.Unget());
        return src_.Status();
    }

    template <typename T>
    HRESULT ScanScalar(const Prepared& p)
    {
        T value{};
        const HRESULT hr = ReadNumber<T>(src_, p.s, p.Width(), value);
        if (FAILED(hr) || p.s.suppress) return hr;
        T* out = args_.Ptr<T>();
        RETURN_HR_IF_NULL(E_INVALIDARG, out);
        *out = value;
        return hr;
    }

    // After an element: the separator is tested first, then, past white space, once more. The
    // character that ends the list stays consumed.
    HRESULT NextSeparator(const SeparatorSet& seps, bool& more)
    {
        more = false;
        int c;
        HRESULT hr = src_.Get(c);
        if (FAILED(hr) || c < 0) return hr;
        if (seps.Contains(static_cast<char>(c))) {
            more = hr == kMoreData;
            return hr;
        }
        while (hr == kMoreData && IsSpace(c)) {
            hr = src_.Get(c);
            if (FAILED(hr) || c < 0) return hr;
        }
        more = hr == kMoreData && seps.Contains(static_cast<char>(c));
        return hr;
    }

    // Where a list goes: the caller's element array, which needs a count, or, with "$S", a new safe
    // array for the caller's pointer. A suppressed list goes nowhere but still needs one of them to end.
    template <typename T>
    HRESULT ListDestination(const Prepared& p, T*& elements, SAFEARRAY**& target)
    {
        if (p.s.suppress) return !p.s.safeArray && p.s.count < 0 ? E_UNEXPECTED : S_OK;
        if (p.s.safeArray) {
            target = args_.Ptr<SAFEARRAY*>();
            RETURN_HR_IF_NULL(E_INVALIDARG, target);
            return S_OK;
        }
        RETURN_HR_IF(E_UNEXPECTED, p.s.count < 0);
        elements = args_.Ptr<T>();
        RETURN_HR_IF_NULL(E_INVALIDARG, elements);
        return S_OK;
    }

    template <typename T>
    HRESULT ScanNumberList(const Prepared& p)
    {
        const SeparatorSet seps = DecodeSeparators(p.s.separators);
        T* elements = nullptr;
        SAFEARRAY** target = nullptr;
        RETURN_IF_FAILED(ListDestination(p, elements, target));
        std::vector<T> collected;
        size_t n = 0;
        HRESULT status = src_.Status();
        while (status == kMoreData) {
            if (p.s.count >= 0 && n == static_cast<size_t>(p.s.count)) break;
            if (target && n == kMaxListElements) return E_UNEXPECTED;
            T value{};
            status = ReadNumber<T>(src_, p.s, p.Width(), value);
            if (FAILED(status)) return status;
            ++n;
            if (elements) elements[n - 1] = value;
            if (target) collected.push_back(value);
            if (status != kMoreData) break;
            bool more = false;
            status = NextSeparator(seps, more);
            if (FAILED(status)) return status;
            if (!more) break;
        }
        if (p.s.suppress) return status;
        if (target && n) {
            UniqueSafeArray fresh;
            RETURN_IF_FAILED(NewVector(VarTypeOf<T>(), collected.size(), collected.data(), sizeof(T), fresh));
            RETURN_IF_FAILED(ReplaceCallerArray(target, fresh));
        }
        if (p.countOut) *p.countOut = static_cast<int32_t>(n);
        return status;
    }

    // Exactly w bytes (1 without a width), no NUL: the caller's buffer holds w bytes.
    HRESULT ScanCharacters(const Prepared& p)
    {
        const long n = p.s.width > 0 ? p.s.width : 1;
        if (p.s.suppress) return Discard(static_cast<uint64_t>(n));
        char* out = args_.Ptr<char>();
        RETURN_HR_IF_NULL(E_INVALIDARG, out);
        long actual = 0;
        const HRESULT hr = src_.ReadRaw(reinterpret_cast<BYTE*>(out), n, actual, false);
        if (FAILED(hr)) return hr;
        if (p.countOut) *p.countOut = actual;
        return hr;
    }

    // Reads and drops up to n characters in fixed chunks; the end of the message ends it early.
    HRESULT Discard(uint64_t n)
    {
        BYTE chunk[kDiscardChunk];
        HRESULT hr = src_.Status();
        while (n > 0 && !src_.Ended()) {
            const long want = n < static_cast<uint64_t>(kDiscardChunk) ? static_cast<long>(n) : kDiscardChunk;
            long actual = 0;
            hr = src_.ReadRaw(chunk, want, actual, false);
            if (FAILED(hr)) return hr;
            n -= static_cast<uint64_t>(actual);
            if (actual < want) return hr;
        }
        return hr;
    }

    // The character limit of a text item: its buffer size less the NUL. A character buffer must say
    // its size.
    HRESULT TextLimit(const Prepared& p, bool charBuffer, uint32_t& limit) const
    {
        if (p.s.width <= 0) {
            if (charBuffer) return E_INVALIDARG;
            limit = kUnlimited;
            return S_OK;
        }
        limit = static_cast<uint32_t>(p.s.width - 1);
        return S_OK;
    }

    HRESULT ScanText(const Prepared& p, const Delimiters& delims, unsigned flags)
    {
        const bool charBuffer = p.s.source == 0;
        uint32_t limit = 0;
        if (!p.s.suppress) RETURN_IF_FAILED(TextLimit(p, charBuffer, limit));
        else limit = p.s.width > 0 ? static_cast<uint32_t>(p.s.width - 1) : kUnlimited;
        TokenResult r;
        if (p.s.suppress) return ReadToken(src_, limit, delims, flags, {}, r);

        HRESULT hr;
        if (p.s.source == 'B') {
            BSTR* out = args_.Ptr<BSTR>();
            RETURN_HR_IF_NULL(E_INVALIDARG, out);
            std::string text;
            hr = ReadToken(src_, limit, delims, flags, {nullptr, &text}, r);
            if (FAILED(hr)) return hr;
            BSTR fresh = nullptr;
            RETURN_IF_FAILED(BstrFromA(text, &fresh));
            UniqueBstr old(*out);  // the caller's previous string goes once the new one exists
            *out = fresh;
        } else if (p.s.source == 'C') {
            CStrA* out = args_.Ptr<CStrA>();
            RETURN_HR_IF_NULL(E_INVALIDARG, out);
            std::string text;
            hr = ReadToken(src_, limit, delims, flags, {nullptr, &text}, r);
            if (FAILED(hr)) return hr;
            *out = CStrA(text);
        } else {
            char* out = args_.Ptr<char>();
            RETURN_HR_IF_NULL(E_INVALIDARG, out);
            hr = ReadToken(src_, limit, delims, flags, {out, nullptr}, r);
            if (FAILED(hr)) return hr;
        }
        if (p.countOut) *p.countOut = static_cast<int32_t>(r.stored);
        return hr;
    }

    // A word that goes on past the longest word of its type is an unexpected response, not a word
    // cut to fit: the character after the limit decides, and is pushed back when it is no part of it.
    // *follower tells which character it was, in both cases.
    HRESULT CheckWordEnd(const TokenResult& r, HRESULT hr, bool (*continues)(int, const Delimiters&),
                         const Delimiters& delims, int* follower)
    {
        if (!r.atLimit || hr != kMoreData) return hr;
        int c;
        RETURN_IF_FAILED(src_.Get(c));
        if (c < 0) return src_.Status();
        *follower = c;
        if (continues(c, delims)) return E_UNEXPECTED;
        return StopAt();
    }

    // A reply that is no word of the type (too long, or junk after a word): refused as the formatter
    // refuses any reply that names no value, showing the reply's text up to where a word would end
    // (a blank, or the character set's delimiter), within a readable length. The rest of the reply
    // goes with the read buffer.
    // `taken`: the character the word check took past the limit, or -1.
    HRESULT RefuseWord(const Prepared& p, std::string word, int taken, bool (*ends)(int, const Delimiters&),
                       const Delimiters& delims)
    {
        constexpr size_t kShown = 64;
        if (taken >= 0) word += static_cast<char>(taken);
        int c = 0;
        while (word.size() < kShown && !src_.Ended() && SUCCEEDED(src_.Get(c)) && c >= 0) {
            if (ends(c, delims)) {
                (void)src_.Unget();
                break;
            }
            word += static_cast<char>(c);
        }
        if (p.s.suppress) return E_UNEXPECTED;
        long value = 0;
        CStrA fallback;
        const HRESULT hr = formatter_->ParseEnum(TypeNameOf(p.s, fallback), CStrA(word), &value);
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }

    HRESULT StoreEnum(const Prepared& p, const std::string& word)
    {
        if (p.s.suppress) return S_OK;
        const bool isBool = IsVariantBool(p.s.typeName);
        void* out = args_.Ptr<void>();
        RETURN_HR_IF_NULL(E_INVALIDARG, out);
        long value = 0;
        CStrA fallback;
        RETURN_IF_FAILED(formatter_->ParseEnum(TypeNameOf(p.s, fallback), CStrA(word), &value));
        if (isBool) *static_cast<short*>(out) = static_cast<short>(value);
        else *static_cast<long*>(out) = value;
        return S_OK;
    }

    HRESULT ScanEnum(const Prepared& p)
    {
        RETURN_HR_IF_NULL(E_INVALIDARG, formatter_);
        CStrA fallback;
        const long max = formatter_->GetMaxEnumLength(TypeNameOf(p.s, fallback));
        uint32_t limit = max > 0 ? static_cast<uint32_t>(max) : 0;
        unsigned flags = kSkipLeadingSpace;
        if (p.s.quote) {
            flags |= kQuoteMode | (p.s.quote == 'Q' ? unsigned{kDropQuotes} : 0u);
            limit += 2;
        }
        const Delimiters blank = Delimiters::Text(" ");
        std::string word;
        TokenResult r;
        HRESULT hr = ReadToken(src_, limit, blank, flags, {nullptr, &word}, r);
        if (FAILED(hr)) return hr;
        int follower = -1;
        if (limit > 0)
            hr = CheckWordEnd(r, hr, [](int c, const Delimiters&) { return IsWordChar(c); }, blank, &follower);
        const auto blankEnds = [](int c, const Delimiters&) { return IsSpace(c); };
        if (hr == E_UNEXPECTED) return RefuseWord(p, word, follower, blankEnds, blank);
        if (FAILED(hr)) return hr;
        // A word ends at white space, the end of the reply or the character the format's next literal
        // expects: "1.5" or "0,7" is no Boolean "1" or "0", but junk after one.
        if (follower >= 0 && !IsSpace(follower) && follower != nextLiteral_)
            return RefuseWord(p, word, -1, blankEnds, blank);  // the follower was pushed back
        if (p.countOut && !p.s.suppress) *p.countOut = static_cast<int32_t>(r.stored);
        RETURN_IF_FAILED(StoreEnum(p, word));
        return hr;
    }

    HRESULT ScanEnumCharacterSet(const Prepared& p)
    {
        RETURN_HR_IF_NULL(E_INVALIDARG, formatter_);
        CStrA fallback;
        const long max = formatter_->GetMaxEnumLength(TypeNameOf(p.s, fallback));
        const uint32_t limit = max > 0 ? static_cast<uint32_t>(max) : 0;
        const Delimiters delims = CharSetDelimiters(p.s.charSet);
        std::string word;
        TokenResult r;
        HRESULT hr = ReadToken(src_, limit, delims, kNulTerminate, {nullptr, &word}, r);
        if (FAILED(hr)) return hr;
        int follower = -1;
        if (limit > 0)
            hr = CheckWordEnd(r, hr, [](int c, const Delimiters& d) { return !d.Ends(c); }, delims, &follower);
        if (hr == E_UNEXPECTED) return RefuseWord(p, word, follower, [](int c, const Delimiters& d) { return d.Ends(c); }, delims);
        if (FAILED(hr)) return hr;
        if (p.countOut && !p.s.suppress) *p.countOut = static_cast<int32_t>(r.stored);
        RETURN_IF_FAILED(StoreEnum(p, word));
        return hr;
    }

    // String and enum lists: one token per element up to a separator, trimmed and unquoted as asked.
    HRESULT ScanTokenList(const Prepared& p)
    {
        const bool isEnum = p.s.kind == kREnumList;
        const bool isBool = isEnum && IsVariantBool(p.s.typeName);
        const char source = isEnum ? 'E' : (p.s.source ? p.s.source : 'A');  // A: character buffers
        if (isEnum) RETURN_HR_IF_NULL(E_INVALIDARG, formatter_);
        // Only enum values and BSTRs come back in safe arrays.
        if (p.s.safeArray && (source == 'A' || source == 'C')) return E_UNEXPECTED;
        if (source == 'A' && p.s.width <= 0) return E_INVALIDARG;

        void* elements = nullptr;
        SAFEARRAY** target = nullptr;
        RETURN_IF_FAILED(ListDestination(p, elements, target));

        const SeparatorSet seps = DecodeSeparators(p.s.separators);
        unsigned flags = kConsumeDelimiter | (isEnum ? unsigned{kSkipLeadingSpace | kDropQuotes} : 0u);
        if (p.s.quote) flags |= kQuoteMode | (p.s.quote == 'Q' ? unsigned{kDropQuotes} : 0u);
        for (size_t k = 0; k < seps.size; ++k)
            if (seps.chars[k] == ' ') flags |= kSkipLeadingSpace;
        const uint32_t limit = source == 'A' ? static_cast<uint32_t>(p.s.width - 1)
                               : p.s.width > 0 ? static_cast<uint32_t>(p.s.width) : kUnlimited;
        const Delimiters delims = Delimiters::Text(std::string_view(seps.chars, seps.size));

        std::vector<long> values;
        std::vector<UniqueBstr> bstrs;
        size_t n = 0;
        size_t text = 0;
        HRESULT status = src_.Status();
        while (status == kMoreData && (p.s.count < 0 || n != static_cast<size_t>(p.s.count))) {
            if (!elements && n == kMaxListElements) return E_UNEXPECTED;
            std::string element;
            TokenResult r;
            status = ReadToken(src_, limit, delims, flags, {nullptr, &element}, r);
            if (FAILED(status)) return status;
            // Each element is capped, and so are all of them together: many elements just under
            // the cap must not add up to the process's memory.
            text += element.size();
            if (text > kMaxListText) return E_UNEXPECTED;
            ++n;
            if (!p.s.suppress) {
                Tidy(element, flags);
                RETURN_IF_FAILED(StoreElement(p, source, isBool, n - 1, element, elements, values, bstrs));
            }
            bool more = false;
            status = ListSeparatorAfter(r, status, seps, more);
            if (FAILED(status)) return status;
            if (!more) break;
        }
        if (FAILED(status)) return status;
        if (target) {
            UniqueSafeArray fresh;
            if (source == 'B') {
                UniqueSafeArray sa(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(bstrs.size())));
                RETURN_IF_NULL_ALLOC(sa.get());
                if (!bstrs.empty()) {
                    SafeArrayData data;
                    RETURN_IF_FAILED(data.Lock(sa.get()));
                    for (size_t i = 0; i < bstrs.size(); ++i) data.As<BSTR>()[i] = bstrs[i].release();
                    RETURN_IF_FAILED(data.Unlock());
                }
                fresh = std::move(sa);
            } else if (isBool) {
                std::vector<short> shorts(values.begin(), values.end());
                RETURN_IF_FAILED(NewVector(VT_I2, shorts.size(), shorts.data(), sizeof(short), fresh));
            } else {
                RETURN_IF_FAILED(NewVector(VT_I4, values.size(), values.data(), sizeof(long), fresh));
            }
            RETURN_IF_FAILED(ReplaceCallerArray(target, fresh));
        }
        if (p.countOut) *p.countOut = static_cast<int32_t>(n);
        return status;
    }

    // After a list element: it must have ended on a separator. A blank separator followed by white
    // space and another separator is one separation ("A , B" with ",s"); white space then anything
    // else starts the next element. An element that ended on other white space must be followed by a
    // separator, else the list ends with that character consumed.
    HRESULT ListSeparatorAfter(const TokenResult& r, HRESULT status, const SeparatorSet& seps, bool& more)
    {
        more = false;
        if (r.last <= 0 || status != kMoreData) return status;
        const char last = static_cast<char>(r.last);
        if (!IsSpace(r.last)) {
            more = seps.Contains(last);
            return status;
        }
        int c = r.last;
        while (status == kMoreData && IsSpace(c)) {
            status = src_.Get(c);
            if (FAILED(status) || c < 0) return status;
        }
        if (IsSpace(c)) return status;
        if (seps.Contains(static_cast<char>(c))) {
            more = status == kMoreData;
            return status;
        }
        if (!seps.Contains(last)) return status;
        RETURN_IF_FAILED(src_.Unget());
        more = true;
        return src_.Status();
    }

    static void Tidy(std::string& e, unsigned flags)
    {
        const auto trim = [&e] {
            size_t a = 0, b = e.size();
            while (a < b && IsSpace(static_cast<unsigned char>(e[a]))) ++a;
            while (b > a && IsSpace(static_cast<unsigned char>(e[b - 1]))) --b;
            e = e.substr(a, b - a);
        };
        if (flags & kSkipLeadingSpace) trim();
        if ((flags & kDropQuotes) && e.size() >= 2 && (e.front() == '"' || e.front() == '\'') &&
            e.back() == e.front()) {
            e = e.substr(1, e.size() - 2);
            trim();
        }
    }

    HRESULT StoreElement(const Prepared& p, char source, bool isBool, size_t index, const std::string& element,
                         void* elements, std::vector<long>& values, std::vector<UniqueBstr>& bstrs)
    {
        switch (source) {
        case 'E': {
            long value = 0;
            CStrA fallback;
            RETURN_IF_FAILED(formatter_->ParseEnum(TypeNameOf(p.s, fallback), CStrA(element), &value));
            if (!elements) values.push_back(value);
            else if (isBool) static_cast<short*>(elements)[index] = static_cast<short>(value);
            else static_cast<long*>(elements)[index] = value;
            return S_OK;
        }
        case 'B': {
            BSTR fresh = nullptr;
            RETURN_IF_FAILED(BstrFromA(element, &fresh));
            if (!elements) {
                bstrs.emplace_back(fresh);
            } else {
                BSTR& slot = static_cast<BSTR*>(elements)[index];
                UniqueBstr old(slot);
                slot = fresh;
            }
            return S_OK;
        }
        case 'C':
            static_cast<CStrA*>(elements)[index] = CStrA(element);
            return S_OK;
        default: {
            // Each element buffer holds width bytes, its NUL included.
            char* buffer = static_cast<char**>(elements)[index];
            RETURN_HR_IF_NULL(E_INVALIDARG, buffer);
            const size_t n = element.size() < static_cast<size_t>(p.s.width - 1) ? element.size()
                                                                                   : static_cast<size_t>(p.s.width - 1);
            std::memcpy(buffer, element.data(), n);
            buffer[n] = '\0';
            return S_OK;
        }
        }
    }

    // ---- binary data ----

    // The IEEE 488.2 header: "#", one digit d, then d digits of byte count ("#0": indefinite, -1).
    HRESULT ReadBlockHeader(int64_t& length)
    {
        int c;
        RETURN_IF_FAILED(src_.Get(c));
        if (c != '#' || src_.Ended()) return E_UNEXPECTED;
        RETURN_IF_FAILED(src_.Get(c));
        if (c < '0' || c > '9') return E_UNEXPECTED;
        const int digits = c - '0';
        if (digits == 0) {
            length = -1;
            return src_.Status();
        }
        length = 0;
        for (int i = 0; i < digits; ++i) {
            if (src_.Ended()) return E_UNEXPECTED;
            RETURN_IF_FAILED(src_.Get(c));
            if (c < '0' || c > '9') return E_UNEXPECTED;
            length = length * 10 + (c - '0');
        }
        return src_.Status();
    }

    template <typename T>
    HRESULT ScanBlock(const Prepared& p)
    {
        constexpr size_t size = sizeof(T);
        int64_t length = 0;
        RETURN_IF_FAILED(ReadBlockHeader(length));
        const bool reverse = src_.buffer()->GetInstrumentBigEndian();
        if (length == 0) return StoreBinary<T>(p, nullptr, 0, reverse, src_.Status());
        if (length < 0) {
            if (src_.Ended()) return StoreBinary<T>(p, nullptr, 0, reverse, S_OK);
            return ReadToEnd<T>(p, reverse, true);
        }
        // The header promised data: it is read even when the header seemed to end the message, since a
        // data byte equal to the termination character may have stopped the read there.
        const uint64_t capacityBytes = p.s.count > 0 ? static_cast<uint64_t>(p.s.count) * size : 0;
        if (p.s.suppress) {
            const HRESULT hr = DiscardBlock(static_cast<uint64_t>(length));
            if (FAILED(hr)) return hr;
            if (p.countOut) *p.countOut = static_cast<int32_t>(static_cast<uint64_t>(length) / size);
            return hr;
        }
        if (!p.s.safeArray && p.s.count < 0) return E_UNEXPECTED;
        if (p.s.safeArray && capacityBytes == 0 && static_cast<uint64_t>(length) > kMaxBinaryBytes)
            return E_UNEXPECTED;
        const uint64_t keep = capacityBytes && capacityBytes < static_cast<uint64_t>(length)
                                  ? capacityBytes : static_cast<uint64_t>(length);
        return ReadKnownLength<T>(p, keep, static_cast<uint64_t>(length) - keep, reverse);
    }

    // `keep` bytes go to the caller, the `surplus` after them is read and dropped in chunks; a block
    // that stops short of its declared length is an error.
    template <typename T>
    HRESULT ReadKnownLength(const Prepared& p, uint64_t keep, uint64_t surplus, bool reverse)
    {
        constexpr size_t size = sizeof(T);
        const size_t count = static_cast<size_t>(keep / size);
        if (p.s.safeArray) {
            SAFEARRAY** target = args_.Ptr<SAFEARRAY*>();
            RETURN_HR_IF_NULL(E_INVALIDARG, target);
            UniqueSafeArray fresh(SafeArrayCreateVector(VarTypeOf<T>(), 0, static_cast<ULONG>(count)));
            RETURN_IF_NULL_ALLOC(fresh.get());
            {
                SafeArrayData data;
                RETURN_IF_FAILED(data.Lock(fresh.get()));
                RETURN_IF_FAILED(ReadExact(data.As<BYTE>(), count * size));
                ReverseIf<T>(data.As<BYTE>(), count, reverse);
                RETURN_IF_FAILED(data.Unlock());
            }
            HRESULT hr = DiscardBlock(keep - count * size + surplus);
            if (FAILED(hr)) return hr;
            RETURN_IF_FAILED(ReplaceCallerArray(target, fresh));
            if (p.countOut) *p.countOut = static_cast<int32_t>(count);
            return hr;
        }
        BYTE* out = args_.Ptr<BYTE>();
        RETURN_HR_IF_NULL(E_INVALIDARG, out);
        RETURN_IF_FAILED(ReadExact(out, count * size));
        ReverseIf<T>(out, count, reverse);
        const HRESULT hr = DiscardBlock(keep - count * size + surplus);
        if (FAILED(hr)) return hr;
        if (p.countOut) *p.countOut = static_cast<int32_t>(count);
        return hr;
    }

    // Exactly n bytes of a block's data in one read, or E_UNEXPECTED.
    HRESULT ReadExact(BYTE* out, size_t n)
    {
        if (n == 0) return src_.Status();
        if (n > static_cast<size_t>(LONG_MAX)) return E_UNEXPECTED;
        long actual = 0;
        const HRESULT hr = src_.ReadBlock(out, static_cast<long>(n), actual);
        if (FAILED(hr)) return hr;
        if (static_cast<size_t>(actual) < n) return E_UNEXPECTED;
        return hr;
    }

    // Reads and drops n bytes of a block's data in fixed chunks; a message that ends first is an error.
    HRESULT DiscardBlock(uint64_t n)
    {
        BYTE chunk[kDiscardChunk];
        HRESULT hr = src_.Status();
        while (n > 0) {
            const long want = n < static_cast<uint64_t>(kDiscardChunk) ? static_cast<long>(n) : kDiscardChunk;
            long actual = 0;
            hr = src_.ReadBlock(chunk, want, actual);
            if (FAILED(hr)) return hr;
            if (actual < want) return E_UNEXPECTED;
            n -= static_cast<uint64_t>(actual);
        }
        return hr;
    }

    template <typename T>
    static void ReverseIf(BYTE* data, size_t count, bool reverse) noexcept
    {
        if (reverse) ReverseElements(data, count, sizeof(T));
    }

    // Stores what was collected into the caller's element array or a new safe array.
    template <typename T>
    HRESULT StoreBinary(const Prepared& p, const BYTE* data, size_t bytes, bool reverse, HRESULT status)
    {
        const size_t count = bytes / sizeof(T);
        if (p.s.suppress) {
            if (p.countOut) *p.countOut = static_cast<int32_t>(count);
            return status;
        }
        std::vector<BYTE> copy(data, data + count * sizeof(T));
        ReverseIf<T>(copy.data(), count, reverse);
        if (p.s.safeArray) {
            SAFEARRAY** target = args_.Ptr<SAFEARRAY*>();
            RETURN_HR_IF_NULL(E_INVALIDARG, target);
            UniqueSafeArray fresh;
            RETURN_IF_FAILED(NewVector(VarTypeOf<T>(), count, copy.data(), sizeof(T), fresh));
            RETURN_IF_FAILED(ReplaceCallerArray(target, fresh));
        } else {
            if (p.s.count < 0) return E_UNEXPECTED;
            BYTE* out = args_.Ptr<BYTE>();
            RETURN_HR_IF_NULL(E_INVALIDARG, out);
            if (count > static_cast<size_t>(p.s.count)) return E_UNEXPECTED;
            std::memcpy(out, copy.data(), copy.size());
        }
        if (p.countOut) *p.countOut = static_cast<int32_t>(count);
        return status;
    }

    // Data without a length: raw binary, or an indefinite block. Read in chunks until the message
    // ends (a short chunk) or the capacity is full; without a capacity the total is capped. An
    // indefinite block's closing line feed is not data.
    template <typename T>
    HRESULT ReadToEnd(const Prepared& p, bool reverse, bool indefinite)
    {
        constexpr size_t size = sizeof(T);
        const bool capped = p.s.count > 0;
        if (!p.s.suppress && !p.s.safeArray && !capped) return E_UNEXPECTED;
        if (p.s.suppress && !capped) {
            // Read and dropped rather than flushed: a flush before the first read of a reply would
            // leave the whole reply waiting in the device.
            BYTE chunk[kDiscardChunk];
            uint64_t total = 0;
            for (;;) {
                long actual = 0;
                if (src_.Ended() && total > 0) src_.Reopen();
                const HRESULT hr = src_.ReadRaw(chunk, kDiscardChunk, actual, true);
                if (FAILED(hr)) return hr;
                total += static_cast<uint64_t>(actual);
                if (actual < kDiscardChunk) break;
                if (total > kMaxBinaryBytes) return E_UNEXPECTED;
            }
            if (p.countOut) *p.countOut = 0;
            return S_OK;
        }
        const uint64_t want = capped ? static_cast<uint64_t>(p.s.count) * size : kMaxBinaryBytes + 1;
        if (capped && want > kMaxBinaryBytes && (p.s.safeArray || p.s.suppress)) return E_INVALIDARG;
        if (capped && !p.s.safeArray && !p.s.suppress) {
            // Straight into the caller's array: it holds `count` elements.
            BYTE* out = args_.Ptr<BYTE>();
            RETURN_HR_IF_NULL(E_INVALIDARG, out);
            long actual = 0;
            if (want > static_cast<uint64_t>(LONG_MAX)) return E_INVALIDARG;
            const HRESULT hr = src_.ReadRaw(out, static_cast<long>(want), actual, true);
            if (FAILED(hr)) return hr;
            size_t bytes = static_cast<size_t>(actual);
            if (indefinite && bytes < want && bytes > 0 && out[bytes - 1] == '\n') --bytes;
            const size_t count = bytes / size;
            ReverseIf<T>(out, count, reverse);
            if (p.countOut) *p.countOut = static_cast<int32_t>(count);
            return hr;
        }
        std::vector<BYTE> data;
        HRESULT hr = src_.Status();
        const long chunk = static_cast<long>(kRawChunkElements * size);
        bool shortRead = false;
        while (data.size() < want) {
            const uint64_t left = want - data.size();
            const long n = left < static_cast<uint64_t>(chunk) ? static_cast<long>(left) : chunk;
            const size_t at = data.size();
            data.resize(at + static_cast<size_t>(n));
            long actual = 0;
            if (src_.Ended() && at > 0) src_.Reopen();
            hr = src_.ReadRaw(data.data() + at, n, actual, true);
            if (FAILED(hr)) return hr;
            data.resize(at + static_cast<size_t>(actual));
            if (actual < n) {
                shortRead = true;
                break;
            }
        }
        if (!capped && !shortRead) return E_UNEXPECTED;  // more than any capacity allows
        size_t bytes = data.size();
        if (indefinite && shortRead && bytes > 0 && data[bytes - 1] == '\n') --bytes;
        return StoreBinary<T>(p, data.data(), bytes, reverse, shortRead ? S_OK : hr);
    }

    template <typename T>
    HRESULT ScanRaw(const Prepared& p)
    {
        return ReadToEnd<T>(p, !p.s.littleEndian && sizeof(T) > 1, false);
    }

    ScanSource src_;
    IEnumFormatter* formatter_;
    ArgCursor args_;
    int nextLiteral_ = -1;  // see next_is
};

} // namespace
} // namespace fmt

HRESULT CFormattedIo::VScanf(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format, va_list* args)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, buffer);
    RETURN_HR_IF_NULL(E_INVALIDARG, args);
    if (format.empty()) return S_OK;
    try {
        fmt::ReadHandler handler(buffer, formatter, args);
        return fmt::ParseFormat(fmt::Dir::Read, format, handler);
    } CATCH_RETURN()
}

} // namespace zk
