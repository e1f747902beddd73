// Typed session writes: a number as text, number lists, IEEE 488.2 definite-length blocks, from the
// caller's arrays or from safe arrays; and the split of a delimited text into a safe array. Number
// text is made without the C library, so the host's locale never reaches the wire.
#include "io/io_session.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace zk {

namespace {

// Integers in decimal; reals in the "%0.15lg" form: 15 significant digits, the shorter of fixed and
// exponent notation ("230", "0.1", "1e-07"), so small values never collapse to zero.
template <typename T>
size_t NumberText(T value, char* out, size_t room) noexcept
{
    // A float is widened to double before formatting, so 0.1f goes out as 0.100000001490116 and
    // the double 0.1 as 0.1. A BYTE of 65 becomes the two digits 65, not the letter A.
    std::to_chars_result r;
    if constexpr (std::is_same_v<T, BYTE>) r = std::to_chars(out, out + room, static_cast<unsigned>(value));
    else if constexpr (std::is_integral_v<T>) r = std::to_chars(out, out + room, value);
    else r = std::to_chars(out, out + room, static_cast<double>(value), std::chars_format::general, 15);
    // The text has no terminating null; the returned length is the only mark of its end.
    return static_cast<size_t>(r.ptr - out);
}

// Copies the value's bytes in opposite order, leaving the caller's array untouched. On a
// little-endian host the short 0x1234 lies in memory as 34 12 and comes out as 12 34.
template <typename T>
void Reverse(const T& value, BYTE* out) noexcept
{
    const auto* b = reinterpret_cast<const BYTE*>(&value);
    std::reverse_copy(b, b + sizeof(T), out);
}

// Builds "#", one digit giving the number of length digits, then the length in bytes. Ten doubles
// are 80 bytes and give "#280"; an empty block gives "#10".
CStrA BlockHeader(long bytes)
{
    char digits[24];
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, bytes).ptr - digits);
    CStrA header("#");
    // The digit count has to fit in one character, so this form holds for lengths of up to nine
    // digits.
    header += static_cast<char>('0' + n);
    header.Append(digits, n);
    return header;
}

// Both figures are data bytes; the header is not counted in either. With 24 and 80 the text reads
// "only successfully sent 24 of 80 data bytes".
CStrA ShortBlockDetail(long sent, long total)
{
    char a[24], b[24];
    const auto ra = std::to_chars(a, a + sizeof a, sent);
    const auto rb = std::to_chars(b, b + sizeof b, total);
    CStrA detail("Binary block write only successfully sent ");
    detail.Append(a, static_cast<size_t>(ra.ptr - a));
    detail += " of ";
    detail.Append(b, static_cast<size_t>(rb.ptr - b));
    detail += " data bytes to the device.";
    return detail;
}

} // namespace

// "inf" or "nan" would reach the instrument as a word it does not know. Checked before anything
// of the message is written, so no half message waits in the buffer for the next command.
template <typename T>
static HRESULT CheckFinite(IErrorReporter* reporter, const T* values, long count)
{
    // For integer element types the loop is compiled out and the check is always S_OK.
    if constexpr (std::is_floating_point_v<T>) {
        for (long i = 0; i < count; ++i) {
            // The first bad element ends the scan. Either sign of infinity is reported as
            // "Infinity".
            if (!std::isfinite(values[i]))
                return reporter->ReportCurrentInvalidValue("value", std::isnan(values[i]) ? "NaN" : "Infinity",
                                                           "Not a finite number.");
        }
    }
    return S_OK;
}

// The arguments of a list or block write, checked before its command is written (caller holds a
// session with a buffer).
template <typename T>
HRESULT CIoSession::CheckListArguments(const T* values, long count)
{
    // A null pointer with a count of zero passes as an empty list; null is refused only when there
    // are elements to read.
    if (!values && count > 0) return reporter_->ReportCurrentNullPointer("values", "");
    return CheckFinite(reporter_, values, count);
}

// Unlike the list check, this does not look for NaN or infinity: a block carries the raw bytes of
// each value, so no text is made from them.
template <typename T>
HRESULT CIoSession::CheckBlockArguments(const T* data, long count)
{
    constexpr long size = static_cast<long>(sizeof(T));
    // The limit is divided by the element size instead of multiplying the count, so the test
    // itself cannot overflow. It also bounds the count * size product computed later in
    // WriteIEEEBlockImpl.
    if (count < 0 || count > kMaxResponseBytes / size)
        return reporter_->ReportCurrentInvalidLong("count", count, "%d", "");
    if (!data && count > 0) return reporter_->ReportCurrentNullPointer("data", "");
    return S_OK;
}

// ---- numbers and lists --------------------------------------------------------------------------

template <typename T>
HRESULT CIoSession::WriteNumberImpl(T value, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    // A single number gets its finite check here. For a list this repeats, one element at a time,
    // what CheckListArguments has already passed for the whole array.
    RETURN_IF_FAILED(CheckFinite(reporter_, &value, 1));
    // The longest real takes 22 characters, such as -1.23456789012345e-308, so 40 leaves room for
    // every type and NumberText need not report a shortage.
    char text[40];
    const size_t n = NumberText(value, text, sizeof text);
    // The guard lives until the function returns, so the write below runs under the timeout. Its
    // status is tested first: if the timeout could not be set, nothing is written.
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    return WriteBytes(reinterpret_cast<const BYTE*>(text), static_cast<long>(n), flushAndEnd);
}

// Writes the numbers with the separator between them and ends the message in one separate step: 1,
// 2 and 5 with "," become "1,2,5".
template <typename T>
HRESULT CIoSession::WriteListImpl(const T* values, long count, const CStrA& separator, bool flushAndEnd,
                                  long timeout)
{
    if (!buffer_) return NotInitialized();
    // The whole array is checked before the first element is written, so a NaN in the last place
    // is found while nothing of the list is in the buffer yet.
    RETURN_IF_FAILED(CheckListArguments(values, count));
    // One override for the whole list rather than one per element: the same timeout, without two
    // device calls per number.
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    HRESULT hr = S_OK;
    for (long i = 0; i < count; ++i) {
        // Each element is written with flushAndEnd false, so the message cannot end in the middle
        // of the list. kKeepTimeout leaves the override made above in force.
        hr = WriteNumberImpl(values[i], false, kKeepTimeout);
        RETURN_IF_FAILED(hr);
        // The separator follows each element except the last, so a one-element list contains none.
        if (i + 1 < count) {
            hr = WriteStringNoPoll(separator, false, kKeepTimeout);
            RETURN_IF_FAILED(hr);
        }
    }
    if (!flushAndEnd) return hr;
    // The end is sent here and not with the last number, so an empty list also ends the message,
    // including a command that was written before it.
    return buffer_->FlushWrite(true);
}

// ---- blocks -----------------------------------------------------------------------------------

template <typename T>
HRESULT CIoSession::WriteIEEEBlockImpl(const T* data, long count, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    constexpr long size = static_cast<long>(sizeof(T));
    // The command forms have made this check already, before writing their command; the forms
    // without a command rely on it here.
    RETURN_IF_FAILED(CheckBlockArguments(data, count));
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    // Cannot overflow, because CheckBlockArguments has bounded the count by the element size.
    const long total = count * size;
    const CStrA header = BlockHeader(total);
    // The header is written without a flush so that it and the data form one message.
    RETURN_IF_FAILED(WriteBytes(reinterpret_cast<const BYTE*>(header.c_str()), static_cast<long>(header.size()), false));
    // With no data there is no later write to carry the end, so the empty block "#10" has to flush
    // for itself.
    if (count == 0) return flushAndEnd ? buffer_->FlushWrite(true) : S_OK;

    // The data goes as binary: a last byte equal to the terminator is data, and the terminator
    // still follows it.
    if (size > 1 && buffer_->GetInstrumentBigEndian()) {
        HRESULT hr = S_OK;
        for (long i = 0; i < count; ++i) {
            // Elements are swapped one at a time into a small local buffer: no second copy of the
            // array is needed, at the price of one WriteBinary call per element.
            BYTE swapped[sizeof(T)];
            Reverse(data[i], swapped);
            long written = 0;
            // Only the last element may carry the end: with a count of 3 the flag is passed on
            // when i is 2. An earlier end would cut the block short of the length its header
            // promises.
            hr = buffer_->WriteBinary(swapped, size, &written, flushAndEnd && i + 1 == count);
            RETURN_IF_FAILED(hr);
            // The count reported covers whole elements sent before this one. If the fourth of ten
            // doubles falls short, i is 3 and the message says 24 of 80.
            if (written < size) return reporter_->ReportIoError(ShortBlockDetail(i * size, total));
        }
        return hr;
    }
    // Single-byte elements, and instruments that are not big-endian, take the array as it lies in
    // memory, in one call.
    long written = 0;
    const HRESULT hr = buffer_->WriteBinary(reinterpret_cast<const BYTE*>(data), total, &written, flushAndEnd);
    RETURN_IF_FAILED(hr);
    // WriteBinary can succeed and still take fewer bytes than asked. The header has already
    // announced the full length, so a short count is turned into an error.
    if (written < total) return reporter_->ReportIoError(ShortBlockDetail(written, total));
    return hr;
}

// ---- safe-array forms ---------------------------------------------------------------------------

template <typename Typed>
HRESULT CIoSession::WithSafeArrayElements(SAFEARRAY* psa, Typed&& typed)
{
    // Validation comes first, because the calls below read the array on the assumption of a single
    // dimension starting at index 0.
    RETURN_IF_FAILED(ValidateSafeArray(psa, VT_NULL, reporter_));
    VARTYPE vt = VT_EMPTY;
    RETURN_IF_FAILED(SafeArrayGetVartype(psa, &vt));
    LONG upper = -1;
    RETURN_IF_FAILED(SafeArrayGetUBound(psa, 1, &upper));
    void* data = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(psa, &data));
    // The upper bound is the last index, not a count: with a lower bound of 0, an upper bound of 4
    // means five elements, and an empty array has -1 and gives 0.
    const long count = upper + 1;
    HRESULT hr;
    // The array's run-time type picks the pointer type, and with it the instantiation of the
    // caller's generic lambda. The cast must match the element size exactly, since the callee
    // indexes the raw data.
    switch (vt) {
    case VT_UI1: hr = typed(static_cast<const BYTE*>(data), count); break;
    case VT_I2: hr = typed(static_cast<const short*>(data), count); break;
    case VT_I4: hr = typed(static_cast<const long*>(data), count); break;
    case VT_R4: hr = typed(static_cast<const float*>(data), count); break;
    case VT_R8: hr = typed(static_cast<const double*>(data), count); break;
    default:
        // An unsupported type sets hr and goes on to the unlock like the other cases. The reporter
        // may be absent here, in which case a plain E_INVALIDARG is returned.
        hr = reporter_ ? reporter_->ReportCurrentInvalidValue("pszValues", "<Unknown Array Type>",
                                                               "Unknown type of array passed to WriteList function.")
                       : E_INVALIDARG;
        break;
    }
    // Every path after SafeArrayAccessData must reach this call, or the array stays locked and its
    // owner cannot destroy it. That is why the switch stores its result instead of returning. A
    // failure of the write takes precedence over a failure of the unlock.
    const HRESULT unlock = SafeArrayUnaccessData(psa);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(unlock);
    // Returns the callback's own code, so a success code other than S_OK is kept.
    return hr;
}

HRESULT CIoSession::WriteListNoPoll(SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd, long timeout)
{
    // DropWriteOnFailure wraps the entire walk, so it sees a refused array as well as a write that
    // fails partway through the list.
    return DropWriteOnFailure(WithSafeArrayElements(psa, [&](const auto* values, long count) {
        return WriteListImpl(values, count, separator, flushAndEnd, timeout);
    }));
}

HRESULT CIoSession::WriteListNoPoll(const CStrA& command, SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd,
                                    long timeout)
{
    if (!buffer_) return NotInitialized();
    // The array is checked before the command is written: a refused array leaves nothing waiting.
    return DropWriteOnFailure(WithSafeArrayElements(psa, [&](const auto* values, long count) {
        // This macro returns from the lambda only, so WithSafeArrayElements still unlocks the
        // array when a check or write fails.
        RETURN_IF_FAILED(CheckListArguments(values, count));
        // The command stays unflushed and the first number follows it directly. Nothing is
        // inserted here, so a space needed between them has to be part of the command: "LIST "
        // with 1 and 2 gives "LIST 1,2".
        RETURN_IF_FAILED(WriteStringNoPoll(command, false, timeout));
        return WriteListImpl(values, count, separator, flushAndEnd, timeout);
    }));
}

HRESULT CIoSession::WriteList(SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd, long timeout)
{
    // The write finishes before PollIf receives its result. flushAndEnd is also the polling
    // condition, so a message left open for more parts is not polled.
    return PollIf(WriteListNoPoll(psa, separator, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::WriteList(const CStrA& command, SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd,
                              long timeout)
{
    return PollIf(WriteListNoPoll(command, psa, separator, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::WriteIEEEBlockNoPoll(SAFEARRAY* psa, bool flushAndEnd, long timeout)
{
    // The missing buffer is caught inside WriteIEEEBlockImpl, after the array has been validated
    // and locked; the command form below has to test for it earlier, since it writes first.
    return DropWriteOnFailure(WithSafeArrayElements(psa, [&](const auto* data, long count) {
        return WriteIEEEBlockImpl(data, count, flushAndEnd, timeout);
    }));
}

HRESULT CIoSession::WriteIEEEBlockNoPoll(const CStrA& command, SAFEARRAY* psa, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    return DropWriteOnFailure(WithSafeArrayElements(psa, [&](const auto* data, long count) {
        // Count and pointer are tested before the command is written, so a block over the size
        // limit does not leave a command without its data.
        RETURN_IF_FAILED(CheckBlockArguments(data, count));
        RETURN_IF_FAILED(WriteStringNoPoll(command, false, timeout));
        return WriteIEEEBlockImpl(data, count, flushAndEnd, timeout);
    }));
}

HRESULT CIoSession::WriteIEEEBlock(SAFEARRAY* psa, bool flushAndEnd, long timeout)
{
    return PollIf(WriteIEEEBlockNoPoll(psa, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::WriteIEEEBlock(const CStrA& command, SAFEARRAY* psa, bool flushAndEnd, long timeout)
{
    // The NoPoll form does all the writing; polling is added once, around the complete command and
    // block.
    return PollIf(WriteIEEEBlockNoPoll(command, psa, flushAndEnd, timeout), flushAndEnd);
}

// ---- the typed families, one set per element type ---------------------------------------------

#define ZK_IO_DEFINE(T)                                                                                        \
    HRESULT CIoSession::WriteNumberNoPoll(T value, bool flushAndEnd, long timeout)                             \
    {                                                                                                          \
        return DropWriteOnFailure(WriteNumberImpl(value, flushAndEnd, timeout));                               \
    }                                                                                                          \
    HRESULT CIoSession::WriteNumberNoPoll(const CStrA& command, T value, bool flushAndEnd, long timeout)       \
    {                                                                                                          \
        if (!buffer_) return NotInitialized();                                                                 \
        RETURN_IF_FAILED(DropWriteOnFailure(CheckFinite(reporter_, &value, 1)));                               \
        RETURN_IF_FAILED(WriteStringNoPoll(command, false, timeout));                                          \
        return DropWriteOnFailure(WriteNumberImpl(value, flushAndEnd, timeout));                               \
    }                                                                                                          \
    HRESULT CIoSession::WriteNumber(T value, bool flushAndEnd, long timeout)                                   \
    {                                                                                                          \
        return PollIf(WriteNumberNoPoll(value, flushAndEnd, timeout), flushAndEnd);                            \
    }                                                                                                          \
    HRESULT CIoSession::WriteNumber(const CStrA& command, T value, bool flushAndEnd, long timeout)             \
    {                                                                                                          \
        return PollIf(WriteNumberNoPoll(command, value, flushAndEnd, timeout), flushAndEnd);                   \
    }                                                                                                          \
    HRESULT CIoSession::WriteListNoPoll(const T* values, long count, const CStrA& separator, bool flushAndEnd, \
                                        long timeout)                                                          \
    {                                                                                                          \
        return DropWriteOnFailure(WriteListImpl(values, count, separator, flushAndEnd, timeout));              \
    }                                                                                                          \
    HRESULT CIoSession::WriteListNoPoll(const CStrA& command, const T* values, long count,                     \
                                        const CStrA& separator, bool flushAndEnd, long timeout)                \
    {                                                                                                          \
        if (!buffer_) return NotInitialized();                                                                 \
        RETURN_IF_FAILED(DropWriteOnFailure(CheckListArguments(values, count)));                               \
        RETURN_IF_FAILED(WriteStringNoPoll(command, false, timeout));                                          \
        return DropWriteOnFailure(WriteListImpl(values, count, separator, flushAndEnd, timeout));              \
    }                                                                                                          \
    HRESULT CIoSession::WriteList(const T* values, long count, const CStrA& separator, bool flushAndEnd,       \
                                  long timeout)                                                                \
    {                                                                                                          \
        return PollIf(WriteListNoPoll(values, count, separator, flushAndEnd, timeout), flushAndEnd);           \
    }                                                                                                          \
    HRESULT CIoSession::WriteList(const CStrA& command, const T* values, long count, const CStrA& separator,   \
                                  bool flushAndEnd, long timeout)                                              \
    {                                                                                                          \
        return PollIf(WriteListNoPoll(command, values, count, separator, flushAndEnd, timeout), flushAndEnd);  \
    }                                                                                                          \
    HRESULT CIoSession::WriteIEEEBlockNoPoll(const T* data, long count, bool flushAndEnd, long timeout)        \
    {                                                                                                          \
        return DropWriteOnFailure(WriteIEEEBlockImpl(data, count, flushAndEnd, timeout));                      \
    }                                                                                                          \
    HRESULT CIoSession::WriteIEEEBlockNoPoll(const CStrA& command, const T* data, long count, bool flushAndEnd, \
                                             long timeout)                                                     \
    {                                                                                                          \
        if (!buffer_) return NotInitialized();                                                                 \
        RETURN_IF_FAILED(DropWriteOnFailure(CheckBlockArguments(data, count)));                                \
        RETURN_IF_FAILED(WriteStringNoPoll(command, false, timeout));                                          \
        return DropWriteOnFailure(WriteIEEEBlockImpl(data, count, flushAndEnd, timeout));                      \
    }                                                                                                          \
    HRESULT CIoSession::WriteIEEEBlock(const T* data, long count, bool flushAndEnd, long timeout)              \
    {                                                                                                          \
        return PollIf(WriteIEEEBlockNoPoll(data, count, flushAndEnd, timeout), flushAndEnd);                   \
    }                                                                                                          \
    HRESULT CIoSession::WriteIEEEBlock(const CStrA& command, const T* data, long count, bool flushAndEnd,      \
                                       long timeout)                                                           \
    {                                                                                                          \
        return PollIf(WriteIEEEBlockNoPoll(command, data, count, flushAndEnd, timeout), flushAndEnd);          \
    }
// Expands the whole family for each listed element type, which also instantiates the templates
// above. The command forms check their arguments before writing the command. A type added to the
// list also has to work in NumberText and Reverse, and needs its own case in WithSafeArrayElements
// to be accepted from a safe array.
ZK_IO_ELEMENT_TYPES(ZK_IO_DEFINE)
#undef ZK_IO_DEFINE

// ---- delimited text to a safe array -------------------------------------------------------------

namespace {

// Each character of the delimiters separates on its own, and a run of them counts as one: "1,,2, "
// split at "," and space gives "1" and "2", so empty fields vanish and later ones move up. The
// tokens are views into the text, which must outlive them.
std::vector<std::string_view> Tokens(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(delimiters, i);
        // Only delimiters are left, so trailing ones add no empty token.
        if (i == std::string_view::npos) break;
        size_t end = text.find_first_of(delimiters, i);
        // The last token runs to the end of the text. With no delimiters at all, the whole text
        // becomes a single token.
        if (end == std::string_view::npos) end = text.size();
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

// The number at the start of a token ("2.5V" gives 2.5); 0 when it starts with none.
double LeadingNumber(std::string_view token) noexcept
{
    // Blanks and a plus sign are skipped by hand because std::from_chars accepts neither in front
    // of a number.
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
    bool negative = false;
    // The sign is consumed here and applied at the end, so from_chars sees only the magnitude:
    // "-3" is read as 3 and then negated.
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) return 0;  // from_chars would take a second sign
    double v = 0;
    // Reading stops at the first character that does not belong to the number, and the decimal
    // point is a dot whatever the locale. The words "inf" and "nan" are accepted by from_chars and
    // do not become 0.
    const auto r = std::from_chars(token.data() + i, token.data() + token.size(), v, std::chars_format::general);
    // This covers a token without a number and also one beyond the range of a double: "1e999"
    // gives 0.
    if (r.ec != std::errc()) return 0;
    return negative ? -v : v;
}

template <typename T>
SAFEARRAY* SplitInto(const CStrA& text, const CStrA& delimiters, VARTYPE vt)
{
    const std::vector<std::string_view> tokens = Tokens(text.view(), delimiters.view());
    // Null means that the text held no tokens, not that something failed; failures are thrown.
    // Callers have to handle null as the empty result.
    if (tokens.empty()) return nullptr;
    // One dimension with lower bound 0, the same shape that the write functions above count on.
    SAFEARRAYBOUND bound{static_cast<ULONG>(tokens.size()), 0};
    UniqueSafeArray array(SafeArrayCreate(vt, 1, &bound));
    if (!array) ThrowHr(E_OUTOFMEMORY);
    T* data = nullptr;
    THROW_IF_FAILED(SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&data)));
    try {
        for (size_t i = 0; i < tokens.size(); ++i) {
            // For floats the text after the number is dropped, and a token without a number still
            // takes its place as 0, so the array has as many elements as there are tokens.
            if constexpr (std::is_same_v<T, float>) data[i] = static_cast<float>(LeadingNumber(tokens[i]));
            else data[i] = BstrFromA(tokens[i]);  // the array owns it at once
        }
    } catch (...) {
        // A locked safe array cannot be destroyed, so it is unlocked before the exception goes on
        // and the owner frees it. Strings stored so far are freed with it; the remaining slots are
        // still null from SafeArrayCreate.
        SafeArrayUnaccessData(array.get());
        throw;
    }
    THROW_IF_FAILED(SafeArrayUnaccessData(array.get()));
    // Ownership passes to the caller, who has to destroy the array. It is unlocked by now, as that
    // requires.
    return array.release();
}

} // namespace

// VT_R4 has to agree with float, since SplitInto writes through a raw float pointer. "2.5V,-3"
// split at "," gives 2.5 and -3.
template <> SAFEARRAY* SplitToSafeArray<float>(const CStrA& text, const CStrA& delimiters)
{
    return SplitInto<float>(text, delimiters, VT_R4);
}

// Keeps each token as text, unit included: "2.5V,-3" split at "," gives the strings "2.5V" and
// "-3".
template <> SAFEARRAY* SplitToSafeArray<BSTR>(const CStrA& text, const CStrA& delimiters)
{
    return SplitInto<BSTR>(text, delimiters, VT_BSTR);
}

} // namespace zk
