// The instrument I/O session as the driver sees it.
//
// IIoSession: the formatted, typed and low-level operations. Every operation that completes an
// exchange comes in two forms: X, and XNoPoll without the instrument-status poll. X is XNoPoll
// followed, when it succeeded and the exchange is complete, by PollInstrumentStatus:
//   - Printf, Scanf, Queryf (all forms), QueryString, ReadString, QueryList, ReadList, the character
//     Read and the polled low-level forms: always;
//   - Write, WriteString, WriteNumber, WriteList, WriteIEEEBlock: only with flushAndEnd;
//   - the safe-array and byte Read, ReadNumber, QueryNumber, ReadIEEEBlock: only with flushToEnd.
// A timeout argument above -2 (kKeepTimeout) replaces the session's timeout for that one operation
// and the old value is restored afterwards; -2 and below keep it. Inner calls pass -2.
//
// Element types of the typed families, in this order everywhere: BYTE, short, long, float, double.
// The safe-array forms name them by eType: 0 BYTE, 1 short, 2 long, 4 float, 5 double, 6 BSTR
// (string lists only); 3 is not used.
//
// Replies are untrusted. A reply that does not fit the read format, a number read that finds no
// number, and a block whose data ends before its header's count give the unexpected-response
// message; a read never waits for bytes after the end of the message, except that a block's data is
// read to its header's count (a data byte equal to the termination character ends no message);
// responses, lists and blocks are capped at kMaxResponseBytes, a string list's text in total at
// kMaxListTextBytes. Queryf discards
// what is left of its response before it polls, so the poll's own answer cannot be mixed up with
// that rest.
//
// How a session keeps in step with its instrument (which reply answers which query, the drop before
// a query of the driver's, getting back in step) is written at the top of io/io_session.h, beside its
// implementation, CIoSession. This header holds the interface alone, so that the code that only
// calls a session is not rebuilt for an edit of the implementation or of its reply rules.
//
// No locks: the driver's member frame holds the object lock for the whole call.
#pragma once
#include "base/cstr.h"
#include "contracts/ienum_formatter.h"
#include "contracts/services.h"
#include "format/io_interfaces.h"
#include <cstdarg>

namespace zk {

// The typed element families, in interface order.
#define ZK_IO_ELEMENT_TYPES(X) X(BYTE) X(short) X(long) X(float) X(double)

// Safe-array element-type codes of the typed reads.
enum IoElementType : long {
    kIoElementByte = 0,
    kIoElementShort = 1,
    kIoElementLong = 2,
    kIoElementFloat = 4,
    kIoElementDouble = 5,
    kIoElementBstr = 6,
};

// Largest response the session collects into one string or array; an instrument that keeps sending
// beyond it gets the unexpected-response message instead of the process's memory.
inline constexpr long kMaxResponseBytes = 64L * 1024 * 1024;
// The text of one string list, all its elements together. The lists instruments send are names
// (catalogs, queues) and short; many elements each below kMaxResponseBytes must not add up to any size.
inline constexpr long kMaxListTextBytes = 1L * 1024 * 1024;

class IVisaComDirectIo;

class IIoSession {
public:
    [[nodiscard]] virtual HRESULT Initialize(const CStrA& resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                               IEnumFormatter* formatter) = 0;
    [[nodiscard]] virtual HRESULT Close() = 0;
    [[nodiscard]] virtual HRESULT Clear() = 0;
    virtual CStrA GetReadTerminator() = 0;
    virtual void SetReadTerminator(const CStrA& terminator) = 0;
    virtual CStrA GetWriteTerminator() = 0;
    virtual void SetWriteTerminator(const CStrA& terminator) = 0;
    virtual bool GetInstrumentBigEndian() = 0;
    virtual void SetInstrumentBigEndian(bool bigEndian) = 0;
    [[nodiscard]] virtual HRESULT SetTimeout(long timeout) = 0;
    [[nodiscard]] virtual HRESULT GetTimeout(long* plTimeout) = 0;
    [[nodiscard]] virtual HRESULT SetTerminationCharacter(char c) = 0;
    [[nodiscard]] virtual HRESULT GetTerminationCharacter(char* pcTermChar) = 0;
    [[nodiscard]] virtual HRESULT SetTerminationCharacterEnabled(bool enabled) = 0;
    [[nodiscard]] virtual HRESULT GetTerminationCharacterEnabled(bool* pbEnabled) = 0;
    [[nodiscard]] virtual HRESULT SetBufferSize(long selector, long size) = 0;  // 0 read, 1 write, 2 both
    [[nodiscard]] virtual HRESULT GetReadBufferSize(long* size) = 0;
    [[nodiscard]] virtual HRESULT GetWriteBufferSize(long* size) = 0;
    [[nodiscard]] virtual HRESULT FlushWrite(bool sendEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT FlushRead(long timeout) = 0;
    // accessMode is VISA's access mode value; the access key replaces accessKey on success.
    [[nodiscard]] virtual HRESULT Lock(long accessMode, long timeout, const CStrA& requestedKey, CStrA& accessKey) = 0;
    [[nodiscard]] virtual HRESULT Unlock() = 0;
    [[nodiscard]] virtual HRESULT PollInstrumentStatus() = 0;

    // Formatted I/O with the driver's format language. Queryf takes the write format's arguments
    // first, then the read format's out arguments.
    [[nodiscard]] virtual HRESULT Printf(const char* format, ...) = 0;
    [[nodiscard]] virtual HRESULT PrintfNoPoll(const char* format, ...) = 0;
    [[nodiscard]] virtual HRESULT VPrintf(const char* format, va_list args, long timeout) = 0;
    [[nodiscard]] virtual HRESULT VPrintfNoPoll(const char* format, va_list args, long timeout) = 0;
    [[nodiscard]] virtual HRESULT Scanf(const char* format, ...) = 0;
    [[nodiscard]] virtual HRESULT ScanfNoPoll(const char* format, ...) = 0;
    [[nodiscard]] virtual HRESULT ScanfWithTimeout(const char* format, long timeout, ...) = 0;
    [[nodiscard]] virtual HRESULT ScanfWithTimeoutNoPoll(const char* format, long timeout, ...) = 0;
    [[nodiscard]] virtual HRESULT VScanf(const char* format, va_list args, long timeout) = 0;
    [[nodiscard]] virtual HRESULT VScanfNoPoll(const char* format, va_list args, long timeout) = 0;
    [[nodiscard]] virtual HRESULT Queryf(const char* writeFormat, const char* readFormat, ...) = 0;
    [[nodiscard]] virtual HRESULT QueryfNoPoll(const char* writeFormat, const char* readFormat, ...) = 0;
    [[nodiscard]] virtual HRESULT QueryfWithTimeout(const char* writeFormat, const char* readFormat, long timeout, ...) = 0;
    [[nodiscard]] virtual HRESULT QueryfWithTimeoutNoPoll(const char* writeFormat, const char* readFormat, long timeout, ...) = 0;
    [[nodiscard]] virtual HRESULT VQueryf(const char* writeFormat, const char* readFormat, va_list args, long timeout) = 0;
    [[nodiscard]] virtual HRESULT VQueryfNoPoll(const char* writeFormat, const char* readFormat, va_list args, long timeout) = 0;

    // A query's command alone, for a caller that reads its reply itself (after a pause, say): what is
    // left of earlier replies is dropped first, as for every query. No polled form: the exchange ends
    // with the caller's read, which polls.
    [[nodiscard]] virtual HRESULT WriteQueryNoPoll(const CStrA& command, long timeout) = 0;

    // Initialize's identity query: "*IDN?", then its answer as io/reply_state.h's rule [initialize]
    // chooses it. When no identity came, fails as the read did, with `other` the last line that came
    // (empty: none); when the instrument kept sending behind its lines, fails with the unexpected
    // response naming them. No polled form: the driver polls once it has taken the identity.
    [[nodiscard]] virtual HRESULT QueryIdentity(CStrA& answer, CStrA& other) = 0;

    // Command, then the whole response (without its trailing read terminator).
    [[nodiscard]] virtual HRESULT QueryString(const CStrA& command, BSTR* pbstrResult, long timeout) = 0;
    [[nodiscard]] virtual HRESULT QueryString(const CStrA& command, CStrA& result, long timeout) = 0;
    [[nodiscard]] virtual HRESULT QueryStringNoPoll(const CStrA& command, BSTR* pbstrResult, long timeout) = 0;
    [[nodiscard]] virtual HRESULT QueryStringNoPoll(const CStrA& command, CStrA& result, long timeout) = 0;

#define ZK_IO_DECLARE(T) virtual HRESULT QueryNumber(const CStrA& command, T* value, bool flushToEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
#define ZK_IO_DECLARE(T) virtual HRESULT QueryNumberNoPoll(const CStrA& command, T* value, bool flushToEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    [[nodiscard]] virtual HRESULT QueryList(const CStrA& command, SAFEARRAY** ppsaData, long eType, const CStrA& separators,
                              long timeout) = 0;
    [[nodiscard]] virtual HRESULT QueryList(const CStrA& command, BSTR* values, long count, long* actual, const CStrA& separators,
                              long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT QueryList(const CStrA& command, T* values, long count, long* actual, \
                                                   const CStrA& separators, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT QueryListNoPoll(const CStrA& command, SAFEARRAY** ppsaData, long eType, const CStrA& separators,
                                    long timeout) = 0;
    [[nodiscard]] virtual HRESULT QueryListNoPoll(const CStrA& command, BSTR* values, long count, long* actual,
                                    const CStrA& separators, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT QueryListNoPoll(const CStrA& command, T* values, long count, long* actual, \
                                                         const CStrA& separators, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    // Raw writes: a VT_UI1 safe array, bytes, one character.
    [[nodiscard]] virtual HRESULT Write(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT Write(const BYTE* data, long count, long* actual, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT Write(char c, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteNoPoll(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteNoPoll(const BYTE* data, long count, long* actual, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteNoPoll(char c, bool flushAndEnd, long timeout) = 0;

    // Text: NUL-terminated (a null text writes nothing), BSTR (converted with the thread's ANSI code
    // page), 8-bit string (all its bytes).
    [[nodiscard]] virtual HRESULT WriteString(const char* text, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteString(BSTR text, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteString(const CStrA& text, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteStringNoPoll(const char* text, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteStringNoPoll(BSTR text, bool flushAndEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT WriteStringNoPoll(const CStrA& text, bool flushAndEnd, long timeout) = 0;

    // A number as text (reals in the "%0.15lg" form); the command forms send the command and the
    // number as one message.
#define ZK_IO_DECLARE(T) virtual HRESULT WriteNumber(const CStrA& command, T value, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
#define ZK_IO_DECLARE(T) virtual HRESULT WriteNumber(T value, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
#define ZK_IO_DECLARE(T) virtual HRESULT WriteNumberNoPoll(const CStrA& command, T value, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
#define ZK_IO_DECLARE(T) virtual HRESULT WriteNumberNoPoll(T value, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    // Numbers joined by the separator text.
    [[nodiscard]] virtual HRESULT WriteList(const CStrA& command, SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd,
                              long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteList(const CStrA& command, const T* values, long count, \
                                                   const CStrA& separator, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT WriteList(SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteList(const T* values, long count, const CStrA& separator, \
                                                   bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT WriteListNoPoll(const CStrA& command, SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd,
                                    long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteListNoPoll(const CStrA& command, const T* values, long count, \
                                                         const CStrA& separator, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT WriteListNoPoll(SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteListNoPoll(const T* values, long count, const CStrA& separator, \
                                                         bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    // IEEE 488.2 definite-length blocks ("#", digit count, byte count, data).
    [[nodiscard]] virtual HRESULT WriteIEEEBlock(const CStrA& command, SAFEARRAY* psa, bool flushAndEnd, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteIEEEBlock(const CStrA& command, const T* data, long count, \
                                                        bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT WriteIEEEBlock(SAFEARRAY* psa, bool flushAndEnd, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteIEEEBlock(const T* data, long count, bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT WriteIEEEBlockNoPoll(const CStrA& command, SAFEARRAY* psa, bool flushAndEnd, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteIEEEBlockNoPoll(const CStrA& command, const T* data, long count, \
                                                              bool flushAndEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT WriteIEEEBlockNoPoll(SAFEARRAY* psa, bool flushAndEnd, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT WriteIEEEBlockNoPoll(const T* data, long count, bool flushAndEnd, \
                                                              long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    // Raw reads: into a new VT_UI1 safe array, into bytes, one character.
    [[nodiscard]] virtual HRESULT Read(SAFEARRAY** ppsa, long count, bool flushToEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT Read(BYTE* data, long count, long* actual, bool flushToEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT Read(char* c, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadNoPoll(SAFEARRAY** ppsa, long count, bool flushToEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadNoPoll(BYTE* data, long count, long* actual, bool flushToEnd, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadNoPoll(char* c, long timeout) = 0;

    // The whole response without its trailing read terminator.
    [[nodiscard]] virtual HRESULT ReadString(BSTR* pbstrResult, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadString(CStrA& result, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadStringNoPoll(BSTR* pbstrResult, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadStringNoPoll(CStrA& result, long timeout) = 0;

#define ZK_IO_DECLARE(T) virtual HRESULT ReadNumber(T* value, bool flushToEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
#define ZK_IO_DECLARE(T) virtual HRESULT ReadNumberNoPoll(T* value, bool flushToEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    // separators is the set of characters that separate elements.
    [[nodiscard]] virtual HRESULT ReadList(SAFEARRAY** ppsaData, long eType, const CStrA& separators, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadList(BSTR* values, long count, long* actual, const CStrA& separators, long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT ReadList(T* values, long count, long* actual, const CStrA& separators, \
                                                  long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT ReadListNoPoll(SAFEARRAY** ppsaData, long eType, const CStrA& separators, long timeout) = 0;
    [[nodiscard]] virtual HRESULT ReadListNoPoll(BSTR* values, long count, long* actual, const CStrA& separators,
                                   long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT ReadListNoPoll(T* values, long count, long* actual, \
                                                        const CStrA& separators, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    [[nodiscard]] virtual HRESULT ReadIEEEBlock(SAFEARRAY** ppsaData, long eType, bool seekToBlock, bool flushToEnd,
                                  long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT ReadIEEEBlock(T* data, long count, long* actual, bool seekToBlock, \
                                                       bool flushToEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE
    [[nodiscard]] virtual HRESULT ReadIEEEBlockNoPoll(SAFEARRAY** ppsaData, long eType, bool seekToBlock, bool flushToEnd,
                                        long timeout) = 0;
#define ZK_IO_DECLARE(T) virtual HRESULT ReadIEEEBlockNoPoll(T* data, long count, long* actual, bool seekToBlock, \
                                                             bool flushToEnd, long timeout) = 0;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    // The VISA-COM session's direct face (the system interface's direct I/O beside the driver's
    // buffers); no reference is counted. Null for any other session.
    virtual IVisaComDirectIo* DirectIo() noexcept { return nullptr; }

    // The instrument's answer to the identity query, as Initialize read it: the answer that brings the
    // session back in step, and the line no other query takes. Until it is set, a session out of step
    // only drops what waits.
    virtual void SetIdentity(const CStrA& answer) = 0;
    // A reply did not fit its query: the session may be a reply behind, and gets back in step before
    // its next query.
    virtual void NoteReplyMismatch() noexcept = 0;

protected:
    virtual ~IIoSession() = default;
};

// The typed reads' and writes' own conversions, for members that take a reply apart themselves.

// Splits a delimited text into a new safe array (VT_R4 or VT_BSTR): runs of delimiters make no
// empty elements; a float element is the number at the start of its token (0 when none). Null when
// the text holds no token. Throws HrException on allocation failure.
template <typename T> [[nodiscard]] SAFEARRAY* SplitToSafeArray(const CStrA& text, const CStrA& delimiters);
template <> [[nodiscard]] SAFEARRAY* SplitToSafeArray<float>(const CStrA& text, const CStrA& delimiters);
template <> [[nodiscard]] SAFEARRAY* SplitToSafeArray<BSTR>(const CStrA& text, const CStrA& delimiters);

// Whether a number read holds in a single-precision float: at most FLT_MAX in magnitude, and not
// strictly between double's and float's smallest normal numbers (it would come back as another
// number, a float denormal or 0).
[[nodiscard]] bool FitsFloat(double value) noexcept;
// The I/O error's text for a number read that its type cannot hold, the value in printf's "%e" form:
// "Overflow or underflow reading value of '<value>' into <typeName>."
[[nodiscard]] CStrA ReadRangeDetail(double value, const char* typeName);

} // namespace zk
