// The I/O session's implementation: CIoSession, the buffered side of IIoSession (io/iio_session.h,
// which says what each operation does), and how a session keeps in step with its instrument.
//
// A reply answers only the query that asked for it: the rules, each under its name, are
// io/reply_state.h's. The session applies them where the link is read: before a query of the driver's
// (PrepareQuery) the drop ([drop]) or, out of step, the recovery ([recovery] to [identity-alone]);
// the reads of the driver's queries in the instrument buffer ([driver-read], [alone]); the caller's
// direct reads and writes ([caller-read], [caller-write]); Initialize's identity ([initialize]). A
// call therefore takes at most the wait-out of the drop, one attempt to get back in step and its own
// exchange (plus kMaxDropMs for an instrument that keeps talking).
//
// Every wait and deadline reads the session's clock (io/clock.h), the machine's tick count unless a
// test sets another.
//
// A refused or failed write leaves nothing waiting: arguments are checked before the first byte is
// written, and a write that fails part way drops what its message had in the write buffer and has the
// next message of ours start with the write terminator alone, so the next command never goes out
// glued to the rest of a failed one.
//
// CIoSession implements the buffered side over a CInstrBuffer and stays abstract over the device:
// a derived session (the VISA-COM one) implements the device operations (clear,
// timeouts, termination character, send-END, locking, the unbuffered no-poll reads and writes) and
// calls CIoSession::Initialize first in its Initialize and CIoSession::Close first in its Close.
//
// No locks: the driver's member frame holds the object lock for the whole call.
#pragma once
#include "base/cstr.h"
#include "contracts/services.h"
#include "io/iio_session.h"
#include "io/instr_buffer.h"
#include "format/io_interfaces.h"
#include "contracts/ienum_formatter.h"
#include <cstdarg>
#include <memory>
#include <string_view>

namespace zk {

class ReplyState;
class ResyncAttempt;

// The wait for a reply still owed, or for the rest of a message that has begun, is one I/O timeout;
// without a timeout (reads wait for ever) such a wait comes of a read that failed for another
// reason, and lasts this long.
inline constexpr long kWaitWithoutTimeoutMs = 10000;
// What the drop before a query takes at most past its wait-out: an instrument that keeps talking.
inline constexpr long kMaxDropMs = 10000;

// Scoped timeout override of one operation: a timeout above -2 replaces the session's timeout until
// the guard ends. When the current timeout cannot be read or the new one cannot be set, status()
// is that failure and the operation must not run: it would run with a timeout nobody asked for.
class IoTimeoutGuard {
public:
    IoTimeoutGuard(IIoSession& session, long timeout) noexcept;
    ~IoTimeoutGuard();
    IoTimeoutGuard(const IoTimeoutGuard&) = delete;
    IoTimeoutGuard& operator=(const IoTimeoutGuard&) = delete;
    [[nodiscard]] HRESULT status() const noexcept { return status_; }
    // The timeout the guard replaced (kKeepTimeout when it replaced none).
    [[nodiscard]] long previous() const noexcept { return saved_; }

private:
    IIoSession& session_;
    long saved_ = kKeepTimeout;
    bool restore_ = false;
    HRESULT status_ = S_OK;
};

class CIoSession : public virtual IIoSession, public virtual ILowLevelIo, public ISessionSide {
public:
    CIoSession();
    ~CIoSession() override;
    CIoSession(const CIoSession&) = delete;
    CIoSession& operator=(const CIoSession&) = delete;

    // Set-up after the resource is open (serial and socket resources); nothing here.
    [[nodiscard]] virtual HRESULT ConfigureForInterface() { return S_OK; }

    [[nodiscard]] HRESULT Initialize(const CStrA& resourceDescriptor, IInstrErrorPoller* poller, IErrorReporter* reporter,
                       IEnumFormatter* formatter) override;
    [[nodiscard]] HRESULT Close() override;
    CStrA GetReadTerminator() override { return readTerminator_; }
    void SetReadTerminator(const CStrA& terminator) override;
    CStrA GetWriteTerminator() override { return writeTerminator_; }
    void SetWriteTerminator(const CStrA& terminator) override;
    // Without a buffer the flag is kept here and handed to the next buffer.
    bool GetInstrumentBigEndian() override;
    void SetInstrumentBigEndian(bool bigEndian) override;
    void SetIdentity(const CStrA& answer) override;
    void NoteReplyMismatch() noexcept override;
    // The clock every wait and deadline reads; it outlives the session.
    void SetClock(IClock& clock) noexcept { clock_ = &clock; }
    // ISessionSide: the session's clock and its I/O timeout (kKeepTimeout when it cannot be read); what
    // arrived before a caller's line that asks is ended can answer only what was owed before it.
    [[nodiscard]] Millis NowMs() noexcept override;
    [[nodiscard]] long ReadTimeoutMs() noexcept override;
    void DropArrivedBeforeCallerLineEnds() noexcept override;
    // A read that waited `wholeMs` in all failed with hr, its last wait shorter: a device session
    // describes its timeout by the whole time. This one changes nothing.
    [[nodiscard]] HRESULT RedescribeTimeout(HRESULT hr, long wholeMs) noexcept override { (void)wholeMs; return hr; }
    [[nodiscard]] HRESULT SetBufferSize(long selector, long size) override;
    [[nodiscard]] HRESULT GetReadBufferSize(long* size) override;
    [[nodiscard]] HRESULT GetWriteBufferSize(long* size) override;
    [[nodiscard]] HRESULT FlushWrite(bool sendEnd, long timeout) override;
    [[nodiscard]] HRESULT FlushRead(long timeout) override;
    [[nodiscard]] HRESULT PollInstrumentStatus() override;

    [[nodiscard]] HRESULT Printf(const char* format, ...) override;
    [[nodiscard]] HRESULT PrintfNoPoll(const char* format, ...) override;
    [[nodiscard]] HRESULT VPrintf(const char* format, va_list args, long timeout) override;
    [[nodiscard]] HRESULT VPrintfNoPoll(const char* format, va_list args, long timeout) override;
    [[nodiscard]] HRESULT Scanf(const char* format, ...) override;
    [[nodiscard]] HRESULT ScanfNoPoll(const char* format, ...) override;
    [[nodiscard]] HRESULT ScanfWithTimeout(const char* format, long timeout, ...) override;
    [[nodiscard]] HRESULT ScanfWithTimeoutNoPoll(const char* format, long timeout, ...) override;
    [[nodiscard]] HRESULT VScanf(const char* format, va_list args, long timeout) override;
    [[nodiscard]] HRESULT VScanfNoPoll(const char* format, va_list args, long timeout) override;
    [[nodiscard]] HRESULT Queryf(const char* writeFormat, const char* readFormat, ...) override;
    [[nodiscard]] HRESULT QueryfNoPoll(const char* writeFormat, const char* readFormat, ...) override;
    [[nodiscard]] HRESULT QueryfWithTimeout(const char* writeFormat, const char* readFormat, long timeout, ...) override;
    [[nodiscard]] HRESULT QueryfWithTimeoutNoPoll(const char* writeFormat, const char* readFormat, long timeout, ...) override;
    [[nodiscard]] HRESULT VQueryf(const char* writeFormat, const char* readFormat, va_list args, long timeout) override;
    [[nodiscard]] HRESULT VQueryfNoPoll(const char* writeFormat, const char* readFormat, va_list args, long timeout) override;

    [[nodiscard]] HRESULT WriteQueryNoPoll(const CStrA& command, long timeout) override;
    [[nodiscard]] HRESULT QueryIdentity(CStrA& answer, CStrA& other) override;
    [[nodiscard]] HRESULT QueryString(const CStrA& command, BSTR* pbstrResult, long timeout) override;
    [[nodiscard]] HRESULT QueryString(const CStrA& command, CStrA& result, long timeout) override;
    [[nodiscard]] HRESULT QueryStringNoPoll(const CStrA& command, BSTR* pbstrResult, long timeout) override;
    [[nodiscard]] HRESULT QueryStringNoPoll(const CStrA& command, CStrA& result, long timeout) override;

#define ZK_IO_DECLARE(T)                                                                                     \
    [[nodiscard]] HRESULT QueryNumber(const CStrA& command, T* value, bool flushToEnd, long timeout) override;             \
    [[nodiscard]] HRESULT QueryNumberNoPoll(const CStrA& command, T* value, bool flushToEnd, long timeout) override;       \
    [[nodiscard]] HRESULT QueryList(const CStrA& command, T* values, long count, long* actual, const CStrA& separators,     \
                      long timeout) override;                                                                \
    [[nodiscard]] HRESULT QueryListNoPoll(const CStrA& command, T* values, long count, long* actual, const CStrA& separators, \
                            long timeout) override;                                                          \
    [[nodiscard]] HRESULT WriteNumber(const CStrA& command, T value, bool flushAndEnd, long timeout) override;             \
    [[nodiscard]] HRESULT WriteNumber(T value, bool flushAndEnd, long timeout) override;                                   \
    [[nodiscard]] HRESULT WriteNumberNoPoll(const CStrA& command, T value, bool flushAndEnd, long timeout) override;       \
    [[nodiscard]] HRESULT WriteNumberNoPoll(T value, bool flushAndEnd, long timeout) override;                             \
    [[nodiscard]] HRESULT WriteList(const CStrA& command, const T* values, long count, const CStrA& separator,             \
                      bool flushAndEnd, long timeout) override;                                              \
    [[nodiscard]] HRESULT WriteList(const T* values, long count, const CStrA& separator, bool flushAndEnd, long timeout) override; \
    [[nodiscard]] HRESULT WriteListNoPoll(const CStrA& command, const T* values, long count, const CStrA& separator,       \
                            bool flushAndEnd, long timeout) override;                                        \
    [[nodiscard]] HRESULT WriteListNoPoll(const T* values, long count, const CStrA& separator, bool flushAndEnd,           \
                            long timeout) override;                                                          \
    [[nodiscard]] HRESULT WriteIEEEBlock(const CStrA& command, const T* data, long count, bool flushAndEnd, long timeout) override; \
    [[nodiscard]] HRESULT WriteIEEEBlock(const T* data, long count, bool flushAndEnd, long timeout) override;              \
    [[nodiscard]] HRESULT WriteIEEEBlockNoPoll(const CStrA& command, const T* data, long count, bool flushAndEnd,          \
                                 long timeout) override;                                                     \
    [[nodiscard]] HRESULT WriteIEEEBlockNoPoll(const T* data, long count, bool flushAndEnd, long timeout) override;        \
    [[nodiscard]] HRESULT ReadNumber(T* value, bool flushToEnd, long timeout) override;                                    \
    [[nodiscard]] HRESULT ReadNumberNoPoll(T* value, bool flushToEnd, long timeout) override;                              \
    [[nodiscard]] HRESULT ReadList(T* values, long count, long* actual, const CStrA& separators, long timeout) override;   \
    [[nodiscard]] HRESULT ReadListNoPoll(T* values, long count, long* actual, const CStrA& separators, long timeout) override; \
    [[nodiscard]] HRESULT ReadIEEEBlock(T* data, long count, long* actual, bool seekToBlock, bool flushToEnd,              \
                          long timeout) override;                                                            \
    [[nodiscard]] HRESULT ReadIEEEBlockNoPoll(T* data, long count, long* actual, bool seekToBlock, bool flushToEnd,        \
                                long timeout) override;
    ZK_IO_ELEMENT_TYPES(ZK_IO_DECLARE)
#undef ZK_IO_DECLARE

    [[nodiscard]] HRESULT QueryList(const CStrA& command, SAFEARRAY** ppsaData, long eType, const CStrA& separators,
                      long timeout) override;
    [[nodiscard]] HRESULT QueryList(const CStrA& command, BSTR* values, long count, long* actual, const CStrA& separators,
                      long timeout) override;
    [[nodiscard]] HRESULT QueryListNoPoll(const CStrA& command, SAFEARRAY** ppsaData, long eType, const CStrA& separators,
                            long timeout) override;
    [[nodiscard]] HRESULT QueryListNoPoll(const CStrA& command, BSTR* values, long count, long* actual, const CStrA& separators,
                            long timeout) override;

    [[nodiscard]] HRESULT Write(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT Write(const BYTE* data, long count, long* actual, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT Write(char c, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteNoPoll(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteNoPoll(const BYTE* data, long count, long* actual, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteNoPoll(char c, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteString(const char* text, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteString(BSTR text, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteString(const CStrA& text, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteStringNoPoll(const char* text, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteStringNoPoll(BSTR text, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteStringNoPoll(const CStrA& text, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteList(const CStrA& command, SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd,
                      long timeout) override;
    [[nodiscard]] HRESULT WriteList(SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteListNoPoll(const CStrA& command, SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd,
                            long timeout) override;
    [[nodiscard]] HRESULT WriteListNoPoll(SAFEARRAY* psa, const CStrA& separator, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteIEEEBlock(const CStrA& command, SAFEARRAY* psa, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteIEEEBlock(SAFEARRAY* psa, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteIEEEBlockNoPoll(const CStrA& command, SAFEARRAY* psa, bool flushAndEnd, long timeout) override;
    [[nodiscard]] HRESULT WriteIEEEBlockNoPoll(SAFEARRAY* psa, bool flushAndEnd, long timeout) override;

    [[nodiscard]] HRESULT Read(SAFEARRAY** ppsa, long count, bool flushToEnd, long timeout) override;
    [[nodiscard]] HRESULT Read(BYTE* data, long count, long* actual, bool flushToEnd, long timeout) override;
    [[nodiscard]] HRESULT Read(char* c, long timeout) override;
    [[nodiscard]] HRESULT ReadNoPoll(SAFEARRAY** ppsa, long count, bool flushToEnd, long timeout) override;
    [[nodiscard]] HRESULT ReadNoPoll(BYTE* data, long count, long* actual, bool flushToEnd, long timeout) override;
    [[nodiscard]] HRESULT ReadNoPoll(char* c, long timeout) override;
    [[nodiscard]] HRESULT ReadString(BSTR* pbstrResult, long timeout) override;
    [[nodiscard]] HRESULT ReadString(CStrA& result, long timeout) override;
    [[nodiscard]] HRESULT ReadStringNoPoll(BSTR* pbstrResult, long timeout) override;
    [[nodiscard]] HRESULT ReadStringNoPoll(CStrA& result, long timeout) override;
    [[nodiscard]] HRESULT ReadList(SAFEARRAY** ppsaData, long eType, const CStrA& separators, long timeout) override;
    [[nodiscard]] HRESULT ReadList(BSTR* values, long count, long* actual, const CStrA& separators, long timeout) override;
    [[nodiscard]] HRESULT ReadListNoPoll(SAFEARRAY** ppsaData, long eType, const CStrA& separators, long timeout) override;
    [[nodiscard]] HRESULT ReadListNoPoll(BSTR* values, long count, long* actual, const CStrA& separators, long timeout) override;
    [[nodiscard]] HRESULT ReadIEEEBlock(SAFEARRAY** ppsaData, long eType, bool seekToBlock, bool flushToEnd, long timeout) override;
    [[nodiscard]] HRESULT ReadIEEEBlockNoPoll(SAFEARRAY** ppsaData, long eType, bool seekToBlock, bool flushToEnd,
                                long timeout) override;

    // The polled low-level forms: the device's no-poll form, then the status poll.
    [[nodiscard]] HRESULT LowLevelRead(SAFEARRAY** ppsaBuf, long count, long timeout) override;
    [[nodiscard]] HRESULT LowLevelRead(BYTE* pBuf, long count, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelReadString(BSTR* pbstrBuf, long count, long timeout) override;
    [[nodiscard]] HRESULT LowLevelReadString(CStrA& buf, long count, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWrite(SAFEARRAY* psaBuf, long count, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWrite(const BYTE* pBuf, long count, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWriteString(BSTR bstrBuf, long* actual, long timeout) override;
    [[nodiscard]] HRESULT LowLevelWriteString(const CStrA& buf, long* actual, long timeout) override;

protected:
    // Extension points for the device session. All null before Initialize and after Close.
    IErrorReporter* Reporter() const noexcept { return reporter_; }
    IInstrErrorPoller* Poller() const noexcept { return poller_; }
    IEnumFormatter* Formatter() const noexcept { return formatter_; }
    CInstrBuffer* Buffer() const noexcept { return buffer_.get(); }
    // The not-initialized failure (message 12), reported when there is a reporter to report to.
    [[nodiscard]] HRESULT NotInitialized();
    // Each session opens a new connection (a socket): nothing of an earlier session's answers can be on
    // the link, and Initialize takes the first identity line without waiting for a quiet link.
    void SetFreshLinkEachSession(bool fresh) noexcept { freshLinkEachSession_ = fresh; }
    // What a device read of one whole message found.
    enum class DeviceMessage {
        None,   // nothing began within the first wait
        Whole,  // a message, to its end
        Cut,    // a message began and did not end within the rest's wait (or passed kMaxResponseBytes)
    };
    // Reads one message of the device beside the buffers: waits at most firstMs (0: only what has
    // reached the machine) for it to begin and then until restDeadline (a time on the session's clock,
    // at least a moment; 0: one I/O timeout after the message began) for its end; its first `keep`
    // bytes go into text (the rest is dropped), the read terminator included. Nothing of a message
    // that has begun is left behind by a wait that runs out. A wait that runs out leaves the device
    // layer's description of the timeout on the thread. *status, when asked, gets the device layer's
    // status of the last read: its timeout when a wait ran out, else the success that ended the message
    // (as a direct read hands it on: 0x00040005 at the termination character, S_OK at END).
    [[nodiscard]] virtual HRESULT ReadDeviceMessage(long firstMs, Millis restDeadline, size_t keep, CStrA& text,
                                                    DeviceMessage* found, HRESULT* status) = 0;
    // Before a caller's direct write of these bytes: when they ask the caller's first query since the
    // driver's own exchanges, what is left of earlier replies is dropped first, as before any query.
    // Never refuses, never gets back in step: the bytes go out whatever the drop finds.
    void PrepareDirectWrite(std::string_view bytes) noexcept;
    // A direct write of these bytes ended with this result.
    void NoteDirectWrite(std::string_view bytes, HRESULT result) noexcept;
    // A caller's direct read: whole messages until one is the caller's (io/reply_state.h), within one
    // I/O timeout however many are skipped; the message as it came, its terminator included, and the
    // device layer's status of the read that ended it. A read that finds none in time fails with the
    // device's timeout.
    [[nodiscard]] HRESULT ReadDirectMessage(CStrA& message);
    // [give-up] A direct read ended without a whole message: its cut part dropped, or its line given up.
    [[nodiscard]] HRESULT DirectReadFailed(DeviceMessage found, CStrA& message, HRESULT status, long timeout);
    // [recovery-shape] A direct read gave its line up at a recovery's line of its shape.
    [[nodiscard]] HRESULT GivenUpAtRecoveryLine(CStrA& message);
    // The unexpected-response message for a reply that does not fit its query, which also means the
    // session may be a reply behind.
    [[nodiscard]] HRESULT ReplyMismatch(const char* detail);

private:
    // A query of the driver's is about to go out: nothing of an earlier reply may answer it. Fails
    // when the caller's open message cannot be ended or the session cannot get back in step, and then
    // the query must not go out.
    [[nodiscard]] HRESULT PrepareQuery();
    // One message read beside the buffers (ReadDeviceMessage's waits) and told to the rules: a message
    // cut leaves its rest owed, a whole one is judged, and the attempt, when given, told what came.
    // `found` is None when nothing began or the read failed; the read's result is returned. `also`, when
    // given, sees each whole message too.
    [[nodiscard]] HRESULT ReadAndSee(long firstMs, Millis restDeadline, ResyncAttempt* attempt, DeviceMessage* found, ReplyState* also = nullptr);
    // [drop] Drops what the device holds; waitForOwed: the answers owed are waited for, one I/O
    // timeout from the drop's start (the wait-out), the call's start. Tells the reply state.
    void DropDeviceInput(bool waitForOwed, Millis start) noexcept;
    // Drops what has reached the machine, a message that has begun waited for to its end (restDeadline:
    // see ReadDeviceMessage), without waiting for anything owed. Tells the reply state what it took; an
    // instrument that keeps talking past kMaxDropMs leaves a rest owed.
    void DropArrived(Millis restDeadline) noexcept;
    // [recovery] Sends the sync query and drops everything up to its own line.
    [[nodiscard]] HRESULT Resync();
    // Writes a line of the recovery's straight to the device; a write that failed part way leaves the
    // next message of ours to start with the write terminator alone.
    [[nodiscard]] HRESULT WriteRecoveryLine(const CStrA& line);
    // The failure of an attempt that did not find the answer, saying what came.
    [[nodiscard]] HRESULT ResyncFailed(const ResyncAttempt& attempt, const CStrA& query);
    // [settle] After the line that ended the recovery: drops what arrives until the link is quiet for
    // kSettleQuietMs behind the last message, up to kSettleQuietMs past the deadline. False when a
    // message was still arriving at the deadline (the quiet's end, for one begun past it): its rest is
    // then owed, and the next query's drop waits for it. `failed`, the state should the settle show the
    // recovery failed, sees what it reads too.
    [[nodiscard]] bool SettleAfterResync(Millis lastMessage, Millis deadline, ReplyState& failed);
    [[nodiscard]] HRESULT PollIf(HRESULT hr, bool complete);
    [[nodiscard]] HRESULT ReadStringBody(CStrA& result);
    [[nodiscard]] HRESULT QueryfBody(const char* writeFormat, const char* readFormat, va_list* args);
    [[nodiscard]] HRESULT ScanfBody(const char* format, va_list* args);
    [[nodiscard]] HRESULT WriteBytes(const BYTE* data, long count, bool flushAndEnd);
    // The result of a query's write: its reply is owed; or, when the write failed after bytes went to
    // the device (`deviceWrites`: the buffer's device writes before it), the session is out of step
    // (what went, and whether it is answered, is unknown). A write refused before any byte went changes
    // nothing.
    [[nodiscard]] HRESULT NoteQueryWrite(HRESULT hr, bool asksIdentity, unsigned long deviceWrites) noexcept;
    // The result of a write operation; when it failed, what waits in the write buffer is dropped.
    [[nodiscard]] HRESULT DropWriteOnFailure(HRESULT hr) noexcept;

    // Typed reads and writes (typed_read.cpp, typed_write.cpp).
    template <typename T>
    [[nodiscard]] HRESULT ReadNumberImpl(T* value, bool flushToEnd, long timeout);
    template <typename T>
    [[nodiscard]] HRESULT ReadListImpl(T* values, long count, long* actual, const CStrA& separators, long timeout);
    template <typename T>
    [[nodiscard]] HRESULT ReadListElements(T* values, long count, long* stored, const CStrA& separators, bool* more);
    // textBytes: the list's text read so far, over every call for the same list; capped in total.
    [[nodiscard]] HRESULT ReadBstrElements(BSTR* values, long count, long* stored, const CStrA& separators, bool* more,
                                           long long* textBytes);
    template <typename T>
    [[nodiscard]] HRESULT ReadListToSafeArray(SAFEARRAY** out, const CStrA& separators, long timeout);
    template <typename T>
    [[nodiscard]] HRESULT ReadIEEEBlockImpl(T* data, long count, long* actual, bool seekToBlock, bool flushToEnd,
                                            long timeout);
    template <typename T>
    [[nodiscard]] HRESULT ReadIEEEBlockData(T* data, long count, long length, long* actual, bool flushToEnd);
    template <typename T>
    [[nodiscard]] HRESULT ReadIEEEBlockToSafeArray(SAFEARRAY** out, bool seekToBlock, bool flushToEnd, long timeout);
    [[nodiscard]] HRESULT ReadIEEEBlockHeader(bool seekToBlock, long* length);
    [[nodiscard]] HRESULT ReadReal(double* value);
    template <typename T>
    [[nodiscard]] HRESULT CheckReadRange(double value);
    template <typename T>
    [[nodiscard]] HRESULT WriteNumberImpl(T value, bool flushAndEnd, long timeout);
    template <typename T>
    [[nodiscard]] HRESULT WriteListImpl(const T* values, long count, const CStrA& separator, bool flushAndEnd,
                                        long timeout);
    template <typename T>
    [[nodiscard]] HRESULT WriteIEEEBlockImpl(const T* data, long count, bool flushAndEnd, long timeout);
    template <typename T>
    [[nodiscard]] HRESULT CheckBlockArguments(const T* data, long count);
    template <typename T>
    [[nodiscard]] HRESULT CheckListArguments(const T* values, long count);
    template <typename Typed>
    [[nodiscard]] HRESULT WithSafeArrayElements(SAFEARRAY* psa, Typed&& typed);

    IInstrErrorPoller* poller_ = nullptr;
    IErrorReporter* reporter_ = nullptr;
    IEnumFormatter* formatter_ = nullptr;
    IClock* clock_ = &SystemClock();
    bool freshLinkEachSession_ = false;
    // Keeping in step with the instrument (see the top of this file); the buffer tells it of what its
    // reads end, so it outlives the buffer.
    std::unique_ptr<ReplyState> replies_;
    std::unique_ptr<CInstrBuffer> buffer_;
    CStrA readTerminator_{"\n"};
    CStrA writeTerminator_{"\n"};
    bool bigEndian_ = true;  // handed to each new buffer

};

} // namespace zk
