// The write engine: a handler for the format parser that turns each token and its arguments into
// bytes in an IIoBuffer.
//
// Caller text (strings, string lists, characters, enum words) is refused with E_INVALIDARG when it
// holds CR, LF or NUL: any of them would end or split the command on the wire. So is a real that is
// not finite (NaN, infinity): "nan" or "inf" is no number to an instrument. Quoted items double
// an embedded quote of their own kind (SCPI string syntax); a precision cuts the text before it is
// quoted, so a quoted item always closes. A list item is built whole before it is written, so a
// refused element leaves nothing of its list behind.
#include "format/formatted_io.h"
#include "format/engine_util.h"
#include "format/number_text.h"
#include "base/textconv.h"
#include <climits>
#include <cmath>
#include <cstring>

namespace zk {
namespace fmt {
namespace {

constexpr uint64_t kMaxDefiniteBlockBytes = 999999999;  // nine length digits
constexpr size_t kSwapChunk = 4096;

NumberShape ShapeOf(const FormatSpec& s) noexcept
{
    return {s.minus, s.plus, s.zero, s.space, s.width, s.precision};
}

bool IsForbiddenInText(char c) noexcept { return c == '\r' || c == '\n' || c == '\0'; }

// Binary data goes through WriteBinary so that a data byte equal to the write terminator is never
// taken for the end of the message.
[[nodiscard]] HRESULT CheckedWrite(IIoBuffer* buffer, const void* data, size_t n, bool flushAndEnd,
                                   bool binary = false)
{
    if (n > static_cast<size_t>(LONG_MAX)) return E_INVALIDARG;
    long actual = -1;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    const long count = static_cast<long>(n);
    RETURN_IF_FAILED(binary ? buffer->WriteBinary(bytes, count, &actual, flushAndEnd)
                            : buffer->Write(bytes, count, &actual, flushAndEnd));
    return actual == count ? S_OK : E_UNEXPECTED;
}

// Appends one text item: precision cuts, quotes wrap (doubling embedded quotes), width pads.
[[nodiscard]] HRESULT AppendTextItem(TextBuf& out, const FormatSpec& s, std::string_view text)
{
    for (char c : text)
        if (IsForbiddenInText(c)) return E_INVALIDARG;
    if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision)) text = text.substr(0, s.precision);
    size_t len = text.size();
    const char q = s.quote == 'q' ? '\'' : s.quote == 'Q' ? '"' : 0;
    if (q) {
        len += 2;
        for (char c : text) len += c == q;
    }
    const size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    const size_t fill = width > len ? width - len : 0;
    if (!s.minus) out.Append(' ', fill);
    if (q) {
        out.Append(q);
        for (size_t start = 0;;) {
            const size_t at = text.find(q, start);
            if (at == std::string_view::npos) {
                out.Append(text.substr(start));
                break;
            }
            out.Append(text.substr(start, at + 1 - start));
            out.Append(q);
            start = at + 1;
        }
        out.Append(q);
    } else {
        out.Append(text);
    }
    if (s.minus) out.Append(' ', fill);
    return S_OK;
}

template <typename T>
constexpr int BitsOf() noexcept { return static_cast<int>(sizeof(T) * 8); }

template <typename T>
bool IsFiniteNumber(T value) noexcept
{
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
    else return true;
}

// One number by the element format: the "@" forms, else the printf conversion at the type's width.
template <typename T>
void AppendNumber(TextBuf& out, const FormatSpec& s, T value)
{
    const NumberShape shape = ShapeOf(s);
    if constexpr (std::is_floating_point_v<T>) {
        if (s.modifier) FormatModified(out, shape, s.modifier, 0, static_cast<double>(value), false, 32);
        else FormatReal(out, shape, s.conv, static_cast<double>(value));
    } else {
        if (s.modifier) FormatModified(out, shape, s.modifier, static_cast<int64_t>(value), 0, true, BitsOf<T>());
        else FormatInteger(out, shape, s.conv, static_cast<int64_t>(value), BitsOf<T>());
    }
}

bool IsVariantBool(std::string_view typeName) noexcept
{
    return typeName.size() == 12 && EqualsNoCase(typeName, "VARIANT_BOOL");
}

class WriteHandler {
public:
    // `text`, when not null, is the string `buffer` appends to: text then goes straight into it.
    WriteHandler(IIoBuffer* buffer, IEnumFormatter* formatter, va_list* ap, CStrA* text) noexcept
        : buffer_(buffer), formatter_(formatter), args_(ap), text_(text) {}

    HRESULT on_text(std::string_view text)
    {
        // Command text has no messages to end: the literal goes in whole.
        if (text_) return Put(text.data(), text.size(), false);
        // A line feed ends a message on the instrument buffer: everything up to it goes out with END.
        while (!text.empty()) {
            size_t n = 0;
            while (n < text.size() && text[n] != '\n') ++n;
            const bool lineEnd = n < text.size();
            if (lineEnd) ++n;
            RETURN_IF_FAILED(Put(text.data(), n, lineEnd));
            text.remove_prefix(n);
        }
        return S_OK;
    }

    HRESULT on_spec(const FormatSpec& token)
    {
        // The enum item, the commonest token of the members' templates, without the general switch.
        if (token.kind == kWEnum && !token.widthArg && !token.precisionArg && !token.countArg) return WriteEnum(token);
        if (!token.widthArg && !token.precisionArg && !token.countArg) return WriteToken(token);
        FormatSpec s = token;
        RETURN_IF_FAILED(TakeStarArguments(s));
        return WriteToken(s);
    }
    bool done(HRESULT) const noexcept { return false; }
    HRESULT finish() const noexcept { return S_OK; }

private:
    HRESULT WriteToken(const FormatSpec& s)
    {
        switch (s.kind) {
        case kWInteger: return WriteInteger(s);
        case kWReal: return WriteItem(s, args_.Real());
        case kWCharacter: return WriteCharacter(s);
        case kWString: return WriteString(s);
        case kWEnum: return WriteEnum(s);
        case kWIntegerList: return WriteIntegerList(s);
        case kWRealList: return WriteRealList(s);
        case kWStringList: return WriteStringList(s);
        case kWEnumList: return WriteEnumList(s);
        case kWDefiniteBlock: return WriteBlockBySize(s, true);
        case kWIndefiniteBlock: return WriteBlockBySize(s, false);
        case kWRaw: return WriteRawBySize(s);
        default: return E_INVALIDARG;
        }
    }

    // Text of the command: appended to the command string when there is one, else written to the
    // buffer, whose short write is a failure.
    HRESULT Put(const char* data, size_t n, bool flushAndEnd)
    {
        if (!text_) return CheckedWrite(buffer_, data, n, flushAndEnd);
        if (n > static_cast<size_t>(LONG_MAX)) return E_INVALIDARG;
        text_->Append(data, n);
        return S_OK;
    }

    // Stars are served left to right: width, precision, count, each before the token's value.
    HRESULT TakeStarArguments(FormatSpec& s)
    {
        if (s.widthArg) {
            const int w = args_.Int();
            if (w < 0) {
                s.minus = true;
                s.width = w == INT_MIN ? INT_MAX : -w;
            } else {
                s.width = w;
            }
        }
        if (s.precisionArg) {
            const int p = args_.Int();
            s.precision = p < 0 ? -1 : p;  // printf: a negative precision is taken as none
        }
        if (s.countArg) {
            const int c = args_.Int();
            s.count = c < 0 ? -1 : c;
        }
        if (s.width > kMaxFieldWidth || s.precision > kMaxFieldWidth) return E_INVALIDARG;
        return S_OK;
    }

    HRESULT WriteText(const TextBuf& text) { return Put(text.c_str(), text.size(), false); }

    template <typename T>
    HRESULT WriteItem(const FormatSpec& s, T value)
    {
        if (!IsFiniteNumber(value)) return E_INVALIDARG;
        TextBuf text;
        AppendNumber(text, s, value);
        return WriteText(text);
    }

    HRESULT WriteInteger(const FormatSpec& s)
    {
        switch (s.size) {
        case 'b': return WriteItem(s, static_cast<BYTE>(args_.Int()));
        case 'h': return WriteItem(s, static_cast<short>(args_.Int()));
        case 'I': return WriteItem(s, static_cast<int64_t>(args_.Int64()));
        default: return WriteItem(s, static_cast<int32_t>(args_.Int()));
        }
    }

    HRESULT WriteCharacter(const FormatSpec& s)
    {
        const char c = static_cast<char>(args_.Int());
        FormatSpec item = s;
        item.precision = -1;  // a precision has no effect on a character
        TextBuf text;
        RETURN_IF_FAILED(AppendTextItem(text, item, std::string_view(&c, 1)));
        return WriteText(text);
    }

    // The text of a string item's argument by its source: "$B" BSTR, "$C" string object, else C text.
    HRESULT TakeString(const FormatSpec& s, CStrA& holder, std::string_view& text)
    {
        if (s.source == 'B') {
            BSTR b = args_.Ptr<OLECHAR>();
            RETURN_HR_IF_NULL(E_INVALIDARG, b);
            holder = AFromBstr(b);
            text = holder.view();
        } else if (s.source == 'C') {
            const CStrA* p = args_.Ptr<const CStrA>();
            RETURN_HR_IF_NULL(E_INVALIDARG, p);
            text = p->view();
        } else {
            const char* p = args_.Ptr<const char>();
            RETURN_HR_IF_NULL(E_INVALIDARG, p);
            text = p;
        }
        return S_OK;
    }

    // One text item. A plain one (no width, precision or quotes) is written as it is, without
    // building it in an item buffer first.
    HRESULT WriteTextItem(const FormatSpec& s, std::string_view value)
    {
        if (s.width <= 0 && s.precision < 0 && !s.quote) {
            for (char c : value)
                if (IsForbiddenInText(c)) return E_INVALIDARG;
            return Put(value.data(), value.size(), false);
        }
        TextBuf text;
        RETURN_IF_FAILED(AppendTextItem(text, s, value));
        return WriteText(text);
    }

    HRESULT WriteString(const FormatSpec& s)
    {
        CStrA holder;
        std::string_view value;
        RETURN_IF_FAILED(TakeString(s, holder, value));
        return WriteTextItem(s, value);
    }

    HRESULT WriteEnum(const FormatSpec& s)
    {
        RETURN_HR_IF_NULL(E_INVALIDARG, formatter_);
        const long value = IsVariantBool(s.typeName) ? static_cast<short>(args_.Int()) : args_.Int();
        CStrA fallback;
        CStrA holder;
        std::string_view word;
        RETURN_IF_FAILED(formatter_->FormatEnumWord(TypeNameOf(s, fallback), value, holder, word));
        return WriteTextItem(s, word);
    }

    // The elements of a list: a typed array with the token's count, or a one-dimensional zero-based
    // safe array of `vt` whose size bounds the count.
    struct ListSource {
        const void* elements = nullptr;
        long count = 0;
        SafeArrayData lock;
    };

    HRESULT TakeList(const FormatSpec& s, VARTYPE vt, ListSource& list)
    {
        if (s.safeArray) {
            SAFEARRAY* psa = args_.Ptr<SAFEARRAY>();
            RETURN_HR_IF_NULL(E_INVALIDARG, psa);
            long elements = 0;
            RETURN_IF_FAILED(CheckVector(psa, vt, elements));
            list.count = s.count > 0 && s.count < elements ? s.count : elements;
            RETURN_IF_FAILED(list.lock.Lock(psa));
            list.elements = list.lock.As<void>();
            return S_OK;
        }
        RETURN_HR_IF(E_UNEXPECTED, s.count < 0);
        list.elements = args_.Ptr<const void>();
        RETURN_HR_IF_NULL(E_INVALIDARG, list.elements);
        list.count = s.count;
        return S_OK;
    }

    char SeparatorOf(const FormatSpec& s) const noexcept { return DecodeSeparators(s.separators).chars[0]; }

    // Writes the joined text; a failure part way still sends what was built before it.
    HRESULT FinishList(const TextBuf& text, HRESULT hr, ListSource& list)
    {
        const HRESULT write = text.size() ? WriteText(text) : S_OK;
        const HRESULT unlock = list.lock.Unlock();
        if (FAILED(hr)) return hr;
        if (FAILED(write)) return write;
        return unlock;
    }

    template <typename T>
    HRESULT WriteNumberList(const FormatSpec& s, VARTYPE vt)
    {
        ListSource list;
        RETURN_IF_FAILED(TakeList(s, vt, list));
        const T* elements = static_cast<const T*>(list.elements);
        for (long i = 0; i < list.count; ++i) {
            if (!IsFiniteNumber(elements[i])) {
                (void)list.lock.Unlock();
                return E_INVALIDARG;  // refused before anything of the list is written
            }
        }
        const char sep = SeparatorOf(s);
        TextBuf text;
        for (long i = 0; i < list.count; ++i) {
            if (i) text.Append(sep);
            AppendNumber(text, s, elements[i]);
        }
        return FinishList(text, S_OK, list);
    }

    HRESULT WriteIntegerList(const FormatSpec& s)
    {
        switch (s.size) {
        case 'b': return WriteNumberList<BYTE>(s, VT_UI1);
        case 'h': return WriteNumberList<short>(s, VT_I2);
        case 'I': return WriteNumberList<LONGLONG>(s, VT_I8);
        default: return WriteNumberList<long>(s, VT_I4);
        }
    }

    // Without a size letter a real list takes floats; "L" is the 64-bit double as "l" is.
    HRESULT WriteRealList(const FormatSpec& s)
    {
        return s.size ? WriteNumberList<double>(s, VT_R8) : WriteNumberList<float>(s, VT_R4);
    }

    HRESULT WriteStringList(const FormatSpec& s)
    {
        if (s.safeArray && s.source != 'B') return E_UNEXPECTED;  // only BSTRs come in safe arrays
        ListSource list;
        RETURN_IF_FAILED(TakeList(s, VT_BSTR, list));
        const char sep = SeparatorOf(s);
        TextBuf text;
        HRESULT hr = S_OK;
        for (long i = 0; i < list.count && SUCCEEDED(hr); ++i) {
            if (i) text.Append(sep);
            CStrA holder;
            std::string_view value;
            if (s.source == 'B') {
                holder = AFromBstr(static_cast<const BSTR*>(list.elements)[i]);
                value = holder.view();
            } else if (s.source == 'C') {
                value = static_cast<const CStrA*>(list.elements)[i].view();
            } else {
                const char* p = static_cast<const char* const*>(list.elements)[i];
                if (!p) hr = E_INVALIDARG;
                else value = p;
            }
            if (SUCCEEDED(hr)) hr = AppendTextItem(text, s, value);
        }
        if (FAILED(hr)) {
            (void)list.lock.Unlock();
            return hr;  // refused caller text: nothing of the list is written
        }
        return FinishList(text, hr, list);
    }

    HRESULT WriteEnumList(const FormatSpec& s)
    {
        RETURN_HR_IF_NULL(E_INVALIDARG, formatter_);
        const bool isBool = IsVariantBool(s.typeName);
        ListSource list;
        RETURN_IF_FAILED(TakeList(s, isBool ? VT_I2 : VT_I4, list));
        CStrA fallback;
        const CStrA& typeName = TypeNameOf(s, fallback);
        const char sep = SeparatorOf(s);
        TextBuf text;
        HRESULT hr = S_OK;
        for (long i = 0; i < list.count; ++i) {
            const long value = isBool ? static_cast<const short*>(list.elements)[i]
                                      : static_cast<const long*>(list.elements)[i];
            if (i) text.Append(sep);
            CStrA holder;
            std::string_view word;
            hr = formatter_->FormatEnumWord(typeName, value, holder, word);
            if (FAILED(hr)) break;  // the formatter has reported it; what came before still goes out
            const HRESULT checked = AppendTextItem(text, s, word);
            if (FAILED(checked)) {
                (void)list.lock.Unlock();
                return checked;  // a word with a line break would split the command: nothing is written
            }
        }
        return FinishList(text, hr, list);
    }

    // Binary data of `count` elements of `size` bytes, most significant byte first when `reverse`.
    HRESULT WriteElements(const BYTE* data, uint64_t count, size_t size, bool reverse)
    {
        const uint64_t bytes = count * size;
        if (!reverse || size == 1) return CheckedWrite(buffer_, data, static_cast<size_t>(bytes), false, true);
        BYTE chunk[kSwapChunk];
        const size_t perChunk = kSwapChunk / size;
        for (uint64_t done = 0; done < count;) {
            const size_t n = static_cast<size_t>(count - done < perChunk ? count - done : perChunk);
            std::memcpy(chunk, data + done * size, n * size);
            ReverseElements(chunk, n, size);
            RETURN_IF_FAILED(CheckedWrite(buffer_, chunk, n * size, false, true));
            done += n;
        }
        return S_OK;
    }

    // The elements of a block or raw token: typed array with the token's count, or a safe array whose
    // bytes bound the count (its shape and element type are not checked: the data is bytes).
    HRESULT TakeBinary(const FormatSpec& s, size_t size, bool zeroMeansAll, ListSource& list)
    {
        if (s.safeArray) {
            SAFEARRAY* psa = args_.Ptr<SAFEARRAY>();
            RETURN_HR_IF_NULL(E_INVALIDARG, psa);
            RETURN_IF_FAILED(list.lock.Lock(psa));
            const uint64_t held = SafeArrayBytes(psa) / size;
            const bool all = s.count < 0 || (zeroMeansAll && s.count == 0);
            const uint64_t want = all ? held : static_cast<uint64_t>(s.count);
            const uint64_t n = want < held ? want : held;
            RETURN_HR_IF(E_INVALIDARG, n > LONG_MAX);
            list.count = static_cast<long>(n);
            list.elements = list.lock.As<void>();
            return S_OK;
        }
        RETURN_HR_IF(E_UNEXPECTED, s.count < 0);
        list.elements = args_.Ptr<const void>();
        RETURN_HR_IF_NULL(E_INVALIDARG, list.elements);
        list.count = s.count;
        return S_OK;
    }

    HRESULT WriteBlock(const FormatSpec& s, size_t size, bool definite)
    {
        ListSource list;
        RETURN_IF_FAILED(TakeBinary(s, size, true, list));
        const uint64_t bytes = static_cast<uint64_t>(list.count) * size;
        // Refused before anything is written: a definite header has nine length digits at most.
        if (definite ? bytes > kMaxDefiniteBlockBytes : bytes > LONG_MAX) return E_INVALIDARG;
        char header[16] = "#0";
        if (definite) {
            char digits[12];
            const size_t n = UnsignedDigitsOf(digits, bytes);
            header[1] = static_cast<char>('0' + n);
            std::memcpy(header + 2, digits, n);
            header[2 + n] = '\0';
        }
        HRESULT hr = Put(header, std::strlen(header), false);
        if (SUCCEEDED(hr))
            hr = WriteElements(static_cast<const BYTE*>(list.elements), static_cast<uint64_t>(list.count), size,
                               buffer_->GetInstrumentBigEndian());
        if (SUCCEEDED(hr) && !definite) hr = Put("\n", 1, false);
        const HRESULT unlock = list.lock.Unlock();
        return FAILED(hr) ? hr : unlock;
    }

    static size_t UnsignedDigitsOf(char* out, uint64_t v) noexcept
    {
        char tmp[24];
        size_t n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (size_t k = 0; k < n; ++k) out[k] = tmp[n - 1 - k];
        return n;
    }

    HRESULT WriteBlockBySize(const FormatSpec& s, bool definite)
    {
        switch (s.size) {
        case 'h': return WriteBlock(s, 2, definite);
        case 'l': case 'z': return WriteBlock(s, 4, definite);
        case 'I': case 'Z': return WriteBlock(s, 8, definite);
        default: return WriteBlock(s, 1, definite);
        }
    }

    HRESULT WriteRawBySize(const FormatSpec& s)
    {
        const size_t size = s.size == 'h' ? 2 : s.size == 'l' ? 4 : s.size == 'I' ? 8 : 1;
        ListSource list;
        RETURN_IF_FAILED(TakeBinary(s, size, false, list));
        const uint64_t bytes = static_cast<uint64_t>(list.count) * size;
        HRESULT hr = bytes > LONG_MAX ? E_INVALIDARG
                                      : WriteElements(static_cast<const BYTE*>(list.elements),
                                                      static_cast<uint64_t>(list.count), size, !s.littleEndian);
        const HRESULT unlock = list.lock.Unlock();
        return FAILED(hr) ? hr : unlock;
    }

    IIoBuffer* buffer_;
    IEnumFormatter* formatter_;
    ArgCursor args_;
    CStrA* text_;
};

} // namespace
} // namespace fmt

namespace fmt {
namespace {

// Runs the write handler over a copy of the caller's list; `walk` feeds it the format's pieces.
template <typename Walk>
HRESULT RunWrite(IIoBuffer* buffer, IEnumFormatter* formatter, va_list args, CStrA* text, Walk&& walk)
{
    try {
        va_list ap;
        va_copy(ap, args);
        WriteHandler handler(buffer, formatter, &ap, text);
        const HRESULT hr = walk(handler);
        va_end(ap);
        return hr;
    } CATCH_RETURN()
}

} // namespace

HRESULT PrintfSpecs(IIoBuffer* buffer, IEnumFormatter* formatter, const std::vector<FormatSpec>& specs, va_list args,
                    CStrA* text)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, buffer);
    return RunWrite(buffer, formatter, args, text, [&](WriteHandler& handler) { return WalkSpecs(specs, handler); });
}

HRESULT PrintfFormat(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format, va_list args, CStrA* text)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, buffer);
    if (format.empty()) return S_OK;
    return RunWrite(buffer, formatter, args, text,
                    [&](WriteHandler& handler) { return ParseFormat(Dir::Write, format, handler); });
}

} // namespace fmt

HRESULT CFormattedIo::VPrintf(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format, va_list args)
{
    return fmt::PrintfFormat(buffer, formatter, format, args, nullptr);
}

namespace {
// One allocation up front: a command is about as long as its template plus this.
constexpr size_t kCommandSlack = 48;
} // namespace

// The command text forms live beside the engine, so that a member's command, formatted on every
// call, runs the engine in line instead of through three calls.
HRESULT CFormattedIo::Sprintf(CStrA& out, IEnumFormatter* formatter, const char* format, ...)
{
    RETURN_HR_IF_NULL(E_INVALIDARG, format);
    va_list args;
    va_start(args, format);
    size_t length = 0;
    HRESULT hr;
    if (const std::vector<fmt::FormatSpec>* specs = fmt::CachedSpecs(fmt::Dir::Write, format, &length)) {
        out.Reserve(out.size() + length + kCommandSlack);
        CCStringWriter writer(&out);
        hr = fmt::PrintfSpecs(&writer, formatter, *specs, args, &out);
    } else {
        hr = VSprintf(out, formatter, format, args);
    }
    va_end(args);
    return hr;
}

HRESULT CFormattedIo::VSprintf(CStrA& out, IEnumFormatter* formatter, std::string_view format, va_list args)
{
    out.Reserve(out.size() + format.size() + kCommandSlack);
    CCStringWriter writer(&out);
    return fmt::PrintfFormat(&writer, formatter, format, args, &out);
}

} // namespace zk
