// Typed session reads: one number, number and string lists, IEEE 488.2 definite-length blocks, into
// the caller's arrays or into new safe arrays. Numbers are parsed here, without the C library, so
// the host's locale never changes what a reply means.
#include "io/io_session.h"
#include "io/reply_state.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace zk {

namespace {

// Spelled out by hand because the C library's isspace follows the locale and takes no negative
// char. ReadReal skips these characters before a number, and the list readers treat them as blanks
// around or between elements.
constexpr bool IsSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A control character that is no white space: inside a number it makes the reply garbage ("2", NUL,
// "5.5" is no 2).
constexpr bool IsControl(char c) noexcept
{
    // The cast to unsigned char matters where char is signed: a byte such as 0xE9 would be
    // negative there, compare below 0x20 and count as a control character.
    return (static_cast<unsigned char>(c) < 0x20 && !IsSpace(c)) || c == 0x7F;
}

// An empty set contains nothing, so with no separators every character is ordinary data to the
// list readers.
bool IsIn(const CStrA& set, char c) noexcept
{
    return set.view().find(c) != std::string_view::npos;
}

// The primary template has no definition, so using a read template with an unlisted element type
// fails to compile. vt selects the safe array's element type, and name ends the sentence that
// ReadRangeDetail builds.
template <typename T> struct ElementInfo;
template <> struct ElementInfo<BYTE> { static constexpr VARTYPE vt = VT_UI1; static constexpr const char* name = "a BYTE"; };
template <> struct ElementInfo<short> { static constexpr VARTYPE vt = VT_I2; static constexpr const char* name = "a short"; };
template <> struct ElementInfo<long> { static constexpr VARTYPE vt = VT_I4; static constexpr const char* name = "a long"; };
template <> struct ElementInfo<float> { static constexpr VARTYPE vt = VT_R4; static constexpr const char* name = "a single-precision float"; };
template <> struct ElementInfo<double> { static constexpr VARTYPE vt = VT_R8; static constexpr const char* name = "a double"; };
template <> struct ElementInfo<BSTR> { static constexpr VARTYPE vt = VT_BSTR; static constexpr const char* name = "a BSTR"; };

// Elements per pass of a list read into a safe array: 4096 bytes' worth.
template <typename T> constexpr long kPassElements = 4096 / static_cast<long>(sizeof(T));

// Tests the value before FromDouble casts it, since casting a double that the integer type cannot
// hold is undefined. The bounds apply before truncation, so 32767.5 is refused for a short
// although it would truncate to 32767. A further type needs its own branch here: without one it
// falls through to true and is not checked at all.
template <typename T>
bool InReadRange(double v) noexcept
{
    if constexpr (std::is_same_v<T, BYTE>) return v >= 0.0 && v <= 255.0;
    else if constexpr (std::is_same_v<T, short>) return v >= -32768.0 && v <= 32767.0;
    else if constexpr (std::is_same_v<T, long>) return v >= -2147483648.0 && v <= 2147483647.0;
    else if constexpr (std::is_same_v<T, float>) return FitsFloat(v);
    else return true;
}

// Call only after InReadRange has accepted v for the same T. A reply of 2.9 read as a long gives
// 2, and -2.9 gives -2.
template <typename T>
T FromDouble(double v) noexcept
{
    return static_cast<T>(v);  // integers truncate toward zero, float rounds to nearest
}

// Reverses the bytes of each element in place: the two bytes 01 02 become 02 01. Single-byte
// elements have no order, so for BYTE the body compiles away to nothing.
template <typename T>
void SwapElements(T* data, long n) noexcept
{
    if constexpr (sizeof(T) > 1) {
        for (long i = 0; i < n; ++i) {
            auto* b = reinterpret_cast<BYTE*>(data + i);
            std::reverse(b, b + sizeof(T));
        }
    }
}

// Creates a one-dimensional, zero-based safe array of n elements.
SAFEARRAY* CreateVector(VARTYPE vt, long n) noexcept
{
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), 0};
    return SafeArrayCreate(vt, 1, &bound);
}

// The array must not be locked, because SafeArrayRedim refuses a locked one. It may also move the
// data, so a pointer from an earlier SafeArrayAccessData must not be used afterwards.
HRESULT Resize(SAFEARRAY* psa, long n) noexcept
{
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), 0};
    return SafeArrayRedim(psa, &bound);
}

// to_chars writes no terminating NUL, so the length comes from the end pointer it returns. 24
// characters hold even a 64-bit value with its sign.
CStrA CodeText(long code)
{
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, code);
    return CStrA(text, static_cast<size_t>(r.ptr - text));
}

} // namespace

// True if value can be stored as a float without overflowing or losing itself below the normal
// range. 1e39 is too large and 1e-40 too small, while zero passes. Infinity and NaN fail the first
// comparison.
bool FitsFloat(double value) noexcept
{
    const double m = std::fabs(value);
    return m <= FLT_MAX && !(m > DBL_MIN && m < FLT_MIN);
}

// Builds the message for a value outside the target type's range. The number is written with six
// decimals in scientific form, so 70000 read into a short appears as 7.000000e+04. That form stays
// far below 64 characters for any double, so the result of to_chars is not tested.
CStrA ReadRangeDetail(double value, const char* typeName)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6);
    CStrA detail("Overflow or underflow reading value of '");
    detail += std::string_view(text, static_cast<size_t>(r.ptr - text));
    detail += "' into ";
    detail += typeName;
    detail += ".";
    return detail;
}

// ---- numbers ----------------------------------------------------------------------------------

// One real number: leading white space skipped, then sign, digits, point and exponent, at most 100
// characters (a number that goes on is refused, not cut); the character that cannot continue the
// number is pushed back, unless it is a control character, which makes the reply garbage. The status
// is that of the last character taken: more data while input remains, S_OK when the number ended the
// response.
HRESULT CIoSession::ReadReal(double* value)
{
    // The states name the part of the number read last. Int and Frac are separate so that a second
    // point ends the number, and the exponent has three states so that its sign can stand only
    // directly after the e.
    enum State { Start, Sign, Int, Frac, ExpStart, ExpSign, Exp };
    char c = 0;
    HRESULT hr = S_OK;
    // The loop stops at the first character that is no white space, or at the last character of
    // the response. If that last one is still a blank, no state accepts it and the missing digits
    // are reported further down.
    do {
        hr = buffer_->ReadChar(&c);
        if (hr == E_UNEXPECTED) return ReplyMismatch("Number expected; the response ended.");
        RETURN_IF_FAILED(hr);
    } while (IsSpace(c) && hr == kMoreData);

    // Room for the 100 characters allowed plus one spare. The text is never NUL-terminated, and
    // from_chars gets its end from length.
    char text[101];
    long length = 0;
    State state = Start;
    bool digits = false;
    for (;;) {
        const bool digit = c >= '0' && c <= '9';
        const bool sign = c == '+' || c == '-';
        const bool exponent = c == 'e' || c == 'E';
        int next = -1;  // -1: c cannot continue the number
        switch (state) {
        case Start: next = sign ? Sign : digit ? Int : c == '.' ? Frac : -1; break;
        case Sign: next = digit ? Int : c == '.' ? Frac : -1; break;
        case Int: next = digit ? Int : c == '.' ? Frac : exponent ? ExpStart : -1; break;
        // An exponent needs a digit before it: in ".e5" the e cannot continue the number, whereas
        // "5.e3" and ".5e3" go on. After Int no such test is needed, since that state is entered
        // only by a digit.
        case Frac: next = digit ? Frac : (exponent && digits) ? ExpStart : -1; break;
        case ExpStart: next = sign ? ExpSign : digit ? Exp : -1; break;
        case ExpSign:
        case Exp: next = digit ? Exp : -1; break;
        }
        if (next < 0) {
            if (IsControl(c)) return ReplyMismatch("Number expected in the response.");
            // The caller must still see this character: in "12,7" the comma ends the 12 and is
            // then read by ReadListElements as the separator.
            RETURN_IF_FAILED(buffer_->UnreadChar());
            // The pushed-back character is unread input again, so more data remains even if it was
            // the last of the response. For "12" and a newline that arrived with S_OK, the status
            // must therefore be set back here.
            hr = kMoreData;
            break;
        }
        // Tested only once c is known to belong to the number, so a number of exactly 100
        // characters followed by a separator is accepted. It also keeps the write below inside
        // text.
        if (length == 100) return ReplyMismatch("The number in the response is longer than the driver accepts.");
        state = static_cast<State>(next);
        if (digit) digits = true;
        text[length++] = c;
        // This character was the last of the response. Another ReadChar would ask for input that
        // the current reply does not have.
        if (hr != kMoreData) break;
        hr = buffer_->ReadChar(&c);
        if (hr == E_UNEXPECTED) {  // a device that said "more" and then sent nothing: the number ends
            hr = S_OK;
            break;
        }
        RETURN_IF_FAILED(hr);
    }

    const char* first = text;
    if (length > 0 && text[0] == '+') ++first;  // from_chars takes no plus sign
    double v = 0;
    const auto r = std::from_chars(first, text + length, v, std::chars_format::general);
    // Three ways to be no number: no digit at all, as in "+" or "."; a value no double can hold,
    // as in "1e999"; and an unfinished tail, as in "1e+", where from_chars stops after the 1 and
    // so short of the end.
    if (!digits || r.ec != std::errc() || r.ptr != text + length)
        return ReplyMismatch("Number expected in the response.");
    *value = v;
    return hr;
}

// Reports a value that parsed well but does not fit T. The caller's variable is not written in
// that case, because the callers convert only after this check has passed.
template <typename T>
HRESULT CIoSession::CheckReadRange(double value)
{
    if (InReadRange<T>(value)) return S_OK;
    replies_->ReplyDidNotFit();  // a value no answer of this query can have: the session may be a reply behind
    return reporter_->ReportIoError(ReadRangeDetail(value, ElementInfo<T>::name));
}

// Reads one number under the given timeout. The null checks come before BeginRead, so a bad call
// consumes nothing of the reply, and *value is written only when every step has succeeded.
template <typename T>
HRESULT CIoSession::ReadNumberImpl(T* value, bool flushToEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    if (!value) return reporter_->ReportCurrentNullPointer("value", "");
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    double d = 0;
    RETURN_IF_FAILED(ReadReal(&d));
    // The flush comes before the range check so that a number that does not fit T still leaves
    // none of its own reply behind for the next read.
    if (flushToEnd) RETURN_IF_FAILED(buffer_->FlushRead());
    RETURN_IF_FAILED(CheckReadRange<T>(d));
    *value = FromDouble<T>(d);
    return S_OK;
}

// ---- lists ------------------------------------------------------------------------------------

// Reads up to count elements. *more tells that the count was reached and a separator followed the
// last element, so the list may go on.
template <typename T>
HRESULT CIoSession::ReadListElements(T* values, long count, long* stored, const CStrA& separators, bool* more)
{
    *stored = 0;
    *more = false;
    // Starts as more data so that the first element is always tried. From then on it holds the
    // status of the last character taken, and the loop ends as soon as the response does.
    HRESULT status = kMoreData;
    for (long i = 0; i < count && status == kMoreData; ++i) {
        double d = 0;
        status = ReadReal(&d);
        RETURN_IF_FAILED(status);
        RETURN_IF_FAILED(CheckReadRange<T>(d));
        values[i] = FromDouble<T>(d);
        ++*stored;
        if (status != kMoreData) break;
        char c = 0;
        // Blanks before a separator are skipped, so "1 , 2" splits at the comma. A blank that is
        // itself a separator stops the loop at once, and any further blanks are skipped by the
        // next ReadReal.
        do {
            status = buffer_->ReadChar(&c);
        } while (status == kMoreData && IsSpace(c) && !IsIn(separators, c));
        if (status == E_UNEXPECTED) return S_OK;  // nothing followed after all
        RETURN_IF_FAILED(status);
        if (separators.empty() || !IsIn(separators, c)) return S_OK;  // the list ends; c stays consumed
        // Only a separator with data behind it promises another element. With count 2, "1,2,3"
        // sets *more, but "1,2," ending on the comma does not.
        if (i + 1 == count) *more = status == kMoreData;
    }
    // Turns a remaining "more data" status into plain S_OK. Callers learn from *more alone whether
    // the list goes on.
    return SUCCEEDED(status) ? S_OK : status;
}

// Splits the response into strings, character by character. Empty elements are dropped, so "a,,b"
// gives two strings, and without separators the whole response is one. count must be at least 1.
// Each slot of values must hold null or a valid BSTR, since the old content is freed. textBytes is
// added to and not reset, so that it can run over several calls. After a failure, the strings
// already stored stay in values and belong to the caller.
HRESULT CIoSession::ReadBstrElements(BSTR* values, long count, long* stored, const CStrA& separators, bool* more,
                                     long long* textBytes)
{
    *stored = 0;
    *more = false;
    HRESULT status = kMoreData;
    const std::string_view terminator = readTerminator_.view();
    try {
        while (status == kMoreData) {
            CStrA element;
            bool separated = false;
            char c = 0;
            for (;;) {
                status = buffer_->ReadChar(&c);
                if (status == E_UNEXPECTED) {  // the response ended before this element began
                    status = S_OK;
                    break;
                }
                RETURN_IF_FAILED(status);
                // A separator that is the last character of the response ends the element but
                // announces no further one, hence separated takes the status into account.
                if (IsIn(separators, c)) {
                    separated = status == kMoreData;
                    break;
                }
                element += c;
                // The whole list's text is capped, not only each element's: many elements just under
                // the cap would otherwise add up to any size.
                if (++*textBytes > kMaxListTextBytes)
                    return ReplyMismatch("The response is longer than the driver accepts.");
                if (status != kMoreData) break;
            }
            if (!element.empty()) {
                const long n = ++*stored;
                // Only the last element can carry the read terminator. Earlier ones were ended by
                // a separator with more data behind it, and their text is kept as it came.
                const bool last = n == count || status != kMoreData;
                std::string_view text = element.view();
                if (last && !terminator.empty() && text.size() >= terminator.size()
                    && text.substr(text.size() - terminator.size()) == terminator)
                    text.remove_suffix(terminator.size());
                // The new string is made before the old one is let go: if the conversion throws,
                // the slot keeps its former value. Afterwards earlier owns the replaced string.
                const UniqueBstr earlier(std::exchange(values[n - 1], BstrFromA(text)));
            }
            if (!separated || separators.empty()) break;
            if (IsSpace(c)) {
                // A blank separator: the blanks after it separate too; the first other character
                // starts the next element.
                do {
                    status = buffer_->ReadChar(&c);
                } while (status == kMoreData && IsSpace(c));
                if (status == E_UNEXPECTED) return S_OK;
                RETURN_IF_FAILED(status);
                // The response ended on a blank, so these were trailing blanks and no element
                // follows.
                if (IsSpace(c)) break;
                // This character belongs to the next element, and the status goes back to more
                // data because it is unread again, even if it was the last one.
                RETURN_IF_FAILED(buffer_->UnreadChar());
                status = kMoreData;
            }
            // Tested only after a separator with data behind it, and after the blanks that may
            // follow it, so trailing blanks never claim that the list goes on.
            if (*stored == count) {
                *more = true;
                break;
            }
        }
    } CATCH_RETURN()
    return S_OK;
}

// Reads a list into the caller's array. With count 2 and the reply "1,2,3,4", two elements are
// stored, *actual is 2, and the final flush drops the rest. *actual is set before that flush, so
// it is right even if the flush fails. If reading an element fails, *actual is left alone, though
// some values may already be overwritten.
template <typename T>
HRESULT CIoSession::ReadListImpl(T* values, long count, long* actual, const CStrA& separators, long timeout)
{
    if (!buffer_) return NotInitialized();
    if (!values && count > 0) return reporter_->ReportCurrentNullPointer("values", "");
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    long n = 0;
    bool more = false;
    // A null values is allowed here, because no element will be stored.
    if (count < 1) {
        // Nothing wanted of the response, but it is this read's: it must not wait for the next one.
        if (actual) *actual = 0;
        return buffer_->DiscardMessage();
    }
    if constexpr (std::is_same_v<T, BSTR>) {
        long long textBytes = 0;
        RETURN_IF_FAILED(ReadBstrElements(values, count, &n, separators, &more, &textBytes));
    } else {
        RETURN_IF_FAILED(ReadListElements(values, count, &n, separators, &more));
    }
    if (actual) *actual = n;
    return buffer_->FlushRead();
}

// Reads a list of unknown length by growing the array one pass at a time. For 600 doubles, the
// first pass fills 512 elements, the array grows to 1024, the second pass adds 88, and the array
// is cut to 600. *out is set only at the very end, and until then array owns everything read.
template <typename T>
HRESULT CIoSession::ReadListToSafeArray(SAFEARRAY** out, const CStrA& separators, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    constexpr long pass = kPassElements<T>;
    // The elements of a new safe array are zeroed, which gives ReadBstrElements the null slots it
    // needs. The same holds for elements that a later Resize adds.
    UniqueSafeArray array(CreateVector(ElementInfo<T>::vt, pass));
    RETURN_IF_NULL_ALLOC(array.get());
    long total = 0;
    long long textBytes = 0;  // of a string list, over all passes
    for (;;) {
        T* data = nullptr;
        // Fetched anew in every pass, since the Resize before it may have moved the elements.
        RETURN_IF_FAILED(SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&data)));
        long n = 0;
        bool more = false;
        HRESULT hr;
        if constexpr (std::is_same_v<T, BSTR>) hr = ReadBstrElements(data + total, pass, &n, separators, &more, &textBytes);
        else hr = ReadListElements(data + total, pass, &n, separators, &more);
        // Unlocked before either result is looked at: a locked array can be neither resized nor
        // destroyed, so returning early would leak it. The read's own error is reported ahead of
        // an unlock error.
        const HRESULT unlock = SafeArrayUnaccessData(array.get());
        RETURN_IF_FAILED(hr);
        RETURN_IF_FAILED(unlock);
        total += n;
        if (!more) break;
        // Checks the size the array is about to grow to, before allocating it, so that a device
        // that never stops sending cannot use up memory. The product is taken in 64 bits.
        if (static_cast<long long>(total + pass) * static_cast<long long>(sizeof(T)) > kMaxResponseBytes)
            return ReplyMismatch("The response is longer than the driver accepts.");
        RETURN_IF_FAILED(Resize(array.get(), total + pass));
    }
    // Cuts off the unused slots of the last pass, so the array's upper bound tells the caller the
    // true number of elements.
    RETURN_IF_FAILED(Resize(array.get(), total));
    RETURN_IF_FAILED(buffer_->FlushRead());
    *out = array.release();
    return S_OK;
}

// Picks the element type at run time. reporter_ is tested for null only here, because this check
// comes before the one for an initialized session. ReleaseCallerArray runs before eType is looked
// at, so it has been applied to the caller's array even when the type is then refused.
HRESULT CIoSession::ReadListNoPoll(SAFEARRAY** ppsaData, long eType, const CStrA& separators, long timeout)
{
    if (!ppsaData) return reporter_ ? reporter_->ReportCurrentNullPointer("ppsaData", "") : E_POINTER;
    RETURN_IF_FAILED(ReleaseCallerArray(ppsaData));
    if (!buffer_) return NotInitialized();
    switch (eType) {
    case kIoElementByte: return ReadListToSafeArray<BYTE>(ppsaData, separators, timeout);
    case kIoElementShort: return ReadListToSafeArray<short>(ppsaData, separators, timeout);
    case kIoElementLong: return ReadListToSafeArray<long>(ppsaData, separators, timeout);
    case kIoElementFloat: return ReadListToSafeArray<float>(ppsaData, separators, timeout);
    case kIoElementDouble: return ReadListToSafeArray<double>(ppsaData, separators, timeout);
    case kIoElementBstr: return ReadListToSafeArray<BSTR>(ppsaData, separators, timeout);
    default: return reporter_->ReportCurrentInvalidStringValue("eType", CodeText(eType), "");
    }
}

HRESULT CIoSession::ReadListNoPoll(BSTR* values, long count, long* actual, const CStrA& separators, long timeout)
{
    return ReadListImpl(values, count, actual, separators, timeout);
}

// List reads flush the whole message on success, so the poll is requested unconditionally here,
// unlike in the number and block reads.
HRESULT CIoSession::ReadList(SAFEARRAY** ppsaData, long eType, const CStrA& separators, long timeout)
{
    return PollIf(ReadListNoPoll(ppsaData, eType, separators, timeout), true);
}

HRESULT CIoSession::ReadList(BSTR* values, long count, long* actual, const CStrA& separators, long timeout)
{
    return PollIf(ReadListNoPoll(values, count, actual, separators, timeout), true);
}

// Uses the NoPoll write so that no status poll comes between the command and its reply. If the
// write fails, nothing is read and the caller's array is not touched.
HRESULT CIoSession::QueryListNoPoll(const CStrA& command, SAFEARRAY** ppsaData, long eType, const CStrA& separators,
                                    long timeout)
{
    RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));
    return ReadListNoPoll(ppsaData, eType, separators, timeout);
}

HRESULT CIoSession::QueryListNoPoll(const CStrA& command, BSTR* values, long count, long* actual,
                                    const CStrA& separators, long timeout)
{
    RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));
    return ReadListNoPoll(values, count, actual, separators, timeout);
}

// The one poll of the whole exchange comes last, after both the write and the read, and is given
// their combined result.
HRESULT CIoSession::QueryList(const CStrA& command, SAFEARRAY** ppsaData, long eType, const CStrA& separators,
                              long timeout)
{
    return PollIf(QueryListNoPoll(command, ppsaData, eType, separators, timeout), true);
}

HRESULT CIoSession::QueryList(const CStrA& command, BSTR* values, long count, long* actual, const CStrA& separators,
                              long timeout)
{
    return PollIf(QueryListNoPoll(command, values, count, actual, separators, timeout), true);
}

// ---- IEEE 488.2 blocks ------------------------------------------------------------------------

HRESULT CIoSession::ReadIEEEBlockHeader(bool seekToBlock, long* length)
{
    static const char kNotFound[] = "Binary block header not found.";
    char c = 0;
    HRESULT hr = S_OK;
    // The response ending before the header is complete is a missing header, not a read failure.
    auto next = [&]() {
        hr = buffer_->ReadChar(&c);
        return hr == E_UNEXPECTED ? ReplyMismatch(kNotFound) : hr;
    };
    // Seeking skips everything up to the first '#', such as a response header in front of the
    // block. Without it, the very next character must be the '#'.
    if (seekToBlock) {
        do {
            RETURN_IF_FAILED(next());
        } while (c != '#');
    } else {
        RETURN_IF_FAILED(next());
        if (c != '#') return ReplyMismatch(kNotFound);
    }
    RETURN_IF_FAILED(next());
    if (c < '0' || c > '9') return ReplyMismatch(kNotFound);
    // The digit after '#' tells how many characters of length follow. In "#3128" it is 3, the
    // length text is "128", and 128 data bytes come next.
    const long digits = c - '0';
    // One digit can announce at most nine characters, so they fit here, and the largest length,
    // 999999999, fits a 32-bit long.
    char text[10] = {};
    long got = 0;
    if (digits > 0) {
        hr = buffer_->Read(reinterpret_cast<BYTE*>(text), digits, &got, false);
        RETURN_IF_FAILED(hr);
    }
    if (got < digits) return ReplyMismatch(kNotFound);
    long i = 0;
    while (i < digits && text[i] == ' ') ++i;
    // Leading blanks and one plus sign are accepted within the announced width: "#4 +12" gives 12.
    if (i < digits && text[i] == '+') ++i;
    long value = 0;
    long taken = 0;
    for (; i < digits && text[i] >= '0' && text[i] <= '9'; ++i, ++taken) value = value * 10 + (text[i] - '0');
    if (taken == 0) return ReplyMismatch(kNotFound);  // "#0" included
    *length = value;
    return hr;
}

// Must follow directly on ReadIEEEBlockHeader, with the buffer at the first data byte. Takes as
// much of the block as fits into count elements. *actual counts whole elements, so 10 bytes read
// as doubles count as one.
template <typename T>
HRESULT CIoSession::ReadIEEEBlockData(T* data, long count, long length, long* actual, bool flushToEnd)
{
    constexpr long size = static_cast<long>(sizeof(T));
    // Computed in 64 bits, because count times the element size can exceed a long. A negative
    // count is treated as zero. The minimum with length fits a long again.
    const long long capacity = static_cast<long long>(std::max(count, 0L)) * size;
    const long want = static_cast<long>(std::min<long long>(capacity, length));
    long got = 0;
    HRESULT hr = buffer_->ReadBlockData(reinterpret_cast<BYTE*>(data), want, &got);
    RETURN_IF_FAILED(hr);
    // The data is read on past a terminator byte, but not past the message's end: a block that ends
    // before its header's count is a broken response, not data to hand out as if complete.
    if (got < want) return ReplyMismatch("The binary block ended before its announced length.");
    // Swapped only when the instrument sends the high byte first. This comes after the length
    // check, so the elements turned round are complete ones.
    if (buffer_->GetInstrumentBigEndian()) {
        SwapElements(data, got / size);
        hr = S_OK;
    }
    if (actual) *actual = got / size;
    if (flushToEnd) {
        // The block's unread data, read as block data so that a byte that looks like a terminator
        // cannot end the discard early; then the rest of the message with the terminator after the
        // block, so that the status poll cannot take it for its answer.
        BYTE scratch[1000];
        // For a block of 5000 bytes of which 2000 were wanted, three rounds of 1000 discard the
        // rest. A round that brings no bytes ends the loop, since rest would otherwise never
        // shrink.
        for (long rest = length - got; rest >= 1;) {
            long n = 0;
            hr = buffer_->ReadBlockData(scratch, std::min(rest, 1000L), &n);
            if (FAILED(hr) || n == 0) break;
            rest -= n;
        }
        RETURN_IF_FAILED(hr);
        hr = buffer_->FlushRead();
    }
    return hr;
}

// Reads a block into the caller's array. With count 0 data may be null: the header is still
// parsed, and with flushToEnd the block is then thrown away whole.
template <typename T>
HRESULT CIoSession::ReadIEEEBlockImpl(T* data, long count, long* actual, bool seekToBlock, bool flushToEnd,
                                      long timeout)
{
    if (!buffer_) return NotInitialized();
    if (!data && count > 0) return reporter_->ReportCurrentNullPointer("data", "");
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    long length = 0;
    RETURN_IF_FAILED(ReadIEEEBlockHeader(seekToBlock, &length));
    return ReadIEEEBlockData(data, count, length, actual, flushToEnd);
}

// Unlike a list, a block announces its size, so the array is created once at its full length. *out
// is set only after everything has succeeded.
template <typename T>
HRESULT CIoSession::ReadIEEEBlockToSafeArray(SAFEARRAY** out, bool seekToBlock, bool flushToEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    long length = 0;
    RETURN_IF_FAILED(ReadIEEEBlockHeader(seekToBlock, &length));
    // Must stand before the allocation: the length is whatever the device sent, and nine digits
    // can ask for almost a gigabyte.
    if (length > kMaxResponseBytes)
        return ReplyMismatch("The binary block is longer than the driver accepts.");
    const long elements = length / static_cast<long>(sizeof(T));
    UniqueSafeArray array(CreateVector(ElementInfo<T>::vt, elements));
    RETURN_IF_NULL_ALLOC(array.get());
    T* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&data)));
    long got = 0;
    const HRESULT hr = ReadIEEEBlockData(data, elements, length, &got, flushToEnd);
    // Runs whether or not the read succeeded, because array could not destroy a safe array that is
    // still locked.
    const HRESULT unlock = SafeArrayUnaccessData(array.get());
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(unlock);
    if (got < elements) RETURN_IF_FAILED(Resize(array.get(), got));
    *out = array.release();
    return S_OK;
}

// There is no case for strings: a block holds fixed-size binary elements, so kIoElementBstr ends
// in the default branch and is reported as an invalid value.
HRESULT CIoSession::ReadIEEEBlockNoPoll(SAFEARRAY** ppsaData, long eType, bool seekToBlock, bool flushToEnd,
                                        long timeout)
{
    if (!ppsaData) return reporter_ ? reporter_->ReportCurrentNullPointer("ppsaData", "") : E_POINTER;
    RETURN_IF_FAILED(ReleaseCallerArray(ppsaData));
    if (!buffer_) return NotInitialized();
    switch (eType) {
    case kIoElementByte: return ReadIEEEBlockToSafeArray<BYTE>(ppsaData, seekToBlock, flushToEnd, timeout);
    case kIoElementShort: return ReadIEEEBlockToSafeArray<short>(ppsaData, seekToBlock, flushToEnd, timeout);
    case kIoElementLong: return ReadIEEEBlockToSafeArray<long>(ppsaData, seekToBlock, flushToEnd, timeout);
    case kIoElementFloat: return ReadIEEEBlockToSafeArray<float>(ppsaData, seekToBlock, flushToEnd, timeout);
    case kIoElementDouble: return ReadIEEEBlockToSafeArray<double>(ppsaData, seekToBlock, flushToEnd, timeout);
    default: return reporter_->ReportCurrentInvalidStringValue("eType", CodeText(eType), "");
    }
}

// Polls only if the message was read to its end. Otherwise the unread part of the reply would
// still be waiting, and the poll could take it for its own answer.
HRESULT CIoSession::ReadIEEEBlock(SAFEARRAY** ppsaData, long eType, bool seekToBlock, bool flushToEnd, long timeout)
{
    return PollIf(ReadIEEEBlockNoPoll(ppsaData, eType, seekToBlock, flushToEnd, timeout), flushToEnd);
}

// ---- the typed families, one set per element type ---------------------------------------------

#define ZK_IO_DEFINE(T)                                                                                        \
    HRESULT CIoSession::ReadNumberNoPoll(T* value, bool flushToEnd, long timeout)                              \
    {                                                                                                          \
        return ReadNumberImpl(value, flushToEnd, timeout);                                                     \
    }                                                                                                          \
    HRESULT CIoSession::ReadNumber(T* value, bool flushToEnd, long timeout)                                    \
    {                                                                                                          \
        return PollIf(ReadNumberNoPoll(value, flushToEnd, timeout), flushToEnd);                               \
    }                                                                                                          \
    HRESULT CIoSession::QueryNumberNoPoll(const CStrA& command, T* value, bool flushToEnd, long timeout)       \
    {                                                                                                          \
        RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));                                                  \
        return ReadNumberNoPoll(value, flushToEnd, timeout);                                                   \
    }                                                                                                          \
    HRESULT CIoSession::QueryNumber(const CStrA& command, T* value, bool flushToEnd, long timeout)             \
    {                                                                                                          \
        return PollIf(QueryNumberNoPoll(command, value, flushToEnd, timeout), flushToEnd);                     \
    }                                                                                                          \
    HRESULT CIoSession::ReadListNoPoll(T* values, long count, long* actual, const CStrA& separators, long timeout) \
    {                                                                                                          \
        return ReadListImpl(values, count, actual, separators, timeout);                                       \
    }                                                                                                          \
    HRESULT CIoSession::ReadList(T* values, long count, long* actual, const CStrA& separators, long timeout)   \
    {                                                                                                          \
        return PollIf(ReadListNoPoll(values, count, actual, separators, timeout), true);                       \
    }                                                                                                          \
    HRESULT CIoSession::QueryListNoPoll(const CStrA& command, T* values, long count, long* actual,             \
                                        const CStrA& separators, long timeout)                                 \
    {                                                                                                          \
        RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));                                                  \
        return ReadListNoPoll(values, count, actual, separators, timeout);                                     \
    }                                                                                                          \
    HRESULT CIoSession::QueryList(const CStrA& command, T* values, long count, long* actual,                   \
                                  const CStrA& separators, long timeout)                                       \
    {                                                                                                          \
        return PollIf(QueryListNoPoll(command, values, count, actual, separators, timeout), true);             \
    }                                                                                                          \
    HRESULT CIoSession::ReadIEEEBlockNoPoll(T* data, long count, long* actual, bool seekToBlock, bool flushToEnd, \
                                            long timeout)                                                      \
    {                                                                                                          \
        return ReadIEEEBlockImpl(data, count, actual, seekToBlock, flushToEnd, timeout);                       \
    }                                                                                                          \
    HRESULT CIoSession::ReadIEEEBlock(T* data, long count, long* actual, bool seekToBlock, bool flushToEnd,    \
                                      long timeout)                                                            \
    {                                                                                                          \
        return PollIf(ReadIEEEBlockNoPoll(data, count, actual, seekToBlock, flushToEnd, timeout), flushToEnd); \
    }
// Expands the whole set of overloads once per listed type, which also instantiates the templates
// above for it. A type added to the list needs its ElementInfo and, if its range is limited, its
// branch in InReadRange. The BSTR list overloads are written out separately because the number and
// block reads in this set do not apply to strings.
ZK_IO_ELEMENT_TYPES(ZK_IO_DEFINE)
#undef ZK_IO_DEFINE

} // namespace zk
