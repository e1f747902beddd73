// The formatted I/O engine: the VISA-style printf/scanf language in which every command template and
// response format of the driver is written ("VOLT %0.15lg", "%{ZelkorACPwrDisplayModeEnum}s",
// "%,$SlG"). The write side puts bytes into an IIoBuffer (the instrument buffer, or the command text
// writer below); the read side parses a response out of one.
//
// Argument passing, for callers of the variadic forms:
//   - "*" in a write token and "#" in a read token each take one argument before the token's value
//     (a 32-bit int on the write side, a pointer to a 32-bit int on the read side), in token order.
//   - "$C" string objects travel as `const CStrA*` on the write side (one pointer, so nothing
//     non-trivial crosses the "..."), as `CStrA*` on the read side; arrays of them as `CStrA*` too.
//   - "$B" is a BSTR on the write side and a BSTR* on the read side.
//   - Lists, blocks and raw binary take a pointer to the first element of a typed array, or with
//     "$S" a SAFEARRAY* (write) / SAFEARRAY** (read).
//
// Read side, for callers: a character buffer ("%s", "%T", "%t", "%[...]", string lists) needs a width
// or "#" count, which is its size with the terminating NUL; an element array needs a count; a "#"
// value below 1 is refused. Once the instrument's message has ended no reader asks the buffer for
// more (a reply that ends early gives S_OK with later outputs untouched, or E_UNEXPECTED when a field
// was cut short).
//
// Statuses: E_UNEXPECTED for format text the grammar does not accept (nothing is written or read),
// for response text that does not fit the format and for numbers outside their type's range;
// E_INVALIDARG for null or unsuitable arguments and for caller text that must not reach the
// instrument; E_POINTER for missing out pointers. Reads return S_OK when the instrument's message has
// ended and kMoreData when it goes on. Nothing here reports through the error reporter.
#pragma once
#include "base/cstr.h"
#include "format/io_interfaces.h"
#include "contracts/ienum_formatter.h"
#include <cstdarg>
#include <string_view>

namespace zk {

class CFormattedIo {
public:
    // Writes the format and its arguments into the buffer. The formatter may be null when the format
    // has no enum item. Never flushes at the end; a line feed in literal text ends a message.
    [[nodiscard]] static HRESULT VPrintf(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format,
                                         va_list args);
    [[nodiscard]] static HRESULT Printf(IIoBuffer* buffer, IEnumFormatter* formatter, const char* format, ...);

    // Appends the command text to `out` (members pass an empty string). After a failure `out` may hold
    // partial text that must not be sent.
    [[nodiscard]] static HRESULT Sprintf(CStrA& out, IEnumFormatter* formatter, const char* format, ...);
    [[nodiscard]] static HRESULT VSprintf(CStrA& out, IEnumFormatter* formatter, std::string_view format,
                                          va_list args);

    // Parses a response with the read format. `args` is advanced as arguments are taken, so a caller
    // can go on with the same list. A message that ends before the last token gives S_OK and leaves
    // the later outputs untouched.
    [[nodiscard]] static HRESULT VScanf(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format,
                                        va_list* args);
    [[nodiscard]] static HRESULT Scanf(IIoBuffer* buffer, IEnumFormatter* formatter, const char* format, ...);

    // An IIoBuffer whose writes append to a caller's string; reads and buffer management are refused
    // (E_NOTIMPL). Its byte order is little-endian, so blocks in command text carry their elements
    // least significant byte first.
    class CCStringWriter final : public IIoBuffer {
    public:
        explicit CCStringWriter(CStrA* target) noexcept : target_(target) {}

        [[nodiscard]] HRESULT ReadChar(char* c) override;
        [[nodiscard]] HRESULT ReadToBstr(BSTR* pbstrBuf, long count, bool discardRest) override;
        [[nodiscard]] HRESULT ReadToSafeArray(SAFEARRAY** ppsaBuf, long count, bool discardRest) override;
        [[nodiscard]] HRESULT ReadBytes(BYTE* pBuf, long count, long* actual, bool discardRest) override;
        [[nodiscard]] HRESULT Read(BYTE* pBuf, long count, long* actual, bool discardRest) override;
        [[nodiscard]] HRESULT UnreadChar() override;
        [[nodiscard]] HRESULT ReadBinary(BYTE* pBuf, long count, long* actual, bool discardRest) override;
        [[nodiscard]] HRESULT WriteChar(char c, bool flushAndEnd) override;
        [[nodiscard]] HRESULT WriteBstr(BSTR text, long* actual, bool flushAndEnd) override;
        [[nodiscard]] HRESULT WriteSafeArray(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd) override;
        [[nodiscard]] HRESULT WriteText(const char* text, long* actual, bool flushAndEnd) override;
        [[nodiscard]] HRESULT Write(const BYTE* pBuf, long count, long* actual, bool flushAndEnd) override;
        [[nodiscard]] HRESULT FlushRead() override;
        [[nodiscard]] HRESULT FlushWrite(bool sendEnd) override;
        [[nodiscard]] HRESULT SetBufferSize(long selector, long size) override;
        [[nodiscard]] HRESULT GetReadBufferSize(long* size) override;
        [[nodiscard]] HRESULT GetWriteBufferSize(long* size) override;
        bool GetInstrumentBigEndian() override;
        void SetInstrumentBigEndian(bool bigEndian) override;

    private:
        CStrA* target_;
    };
};

// The name syntax for caller names that members put into commands unquoted (waveform, list and
// saved-state names): a letter, then letters, digits or "_", at most kMaxInstrumentNameLength
// characters. Anything else must be refused with the invalid-value message before it is formatted.
inline constexpr size_t kMaxInstrumentNameLength = 64;
[[nodiscard]] bool IsValidInstrumentName(std::string_view name) noexcept;

// Checks a template or response format against the grammar without formatting anything: S_OK, or
// E_UNEXPECTED for text that no token accepts. Used to vet whole member tables.
[[nodiscard]] HRESULT CheckPrintfFormat(std::string_view format) noexcept;
[[nodiscard]] HRESULT CheckScanfFormat(std::string_view format) noexcept;

} // namespace zk
