#include "io/io_session.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "contracts/message_ids.h"
#include "format/formatted_io.h"
#include "io/identity_line.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace zk {

namespace {

// The write engine takes its arguments from a copy of the list. A query goes on in the same list
// with the read format's out arguments, so it has to step past what the write format used: one
// argument per conversion plus one per "*". On x86-64 Windows every variadic argument fills one
// 8-byte slot, whatever its type, so stepping is type-blind.
long CountWriteArguments(std::string_view format) noexcept
{
    long count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        ++count;  // the converted value
        for (++i; i < format.size(); ++i) {
            const char c = format[i];
            if (c == '*') ++count;
            else if (c == '{') { while (i < format.size() && format[i] != '}') ++i; }
            else if (c == '(') { while (i < format.size() && format[i] != ')') ++i; }
            else if (c == '$' || c == '@') ++i;        // "$B", "$S", "@H": the letter is no conversion
            else if (c == '!') i += 2;                 // "!ol", "!ob"
            else if (std::strchr("diouxXfeEgGcsbByYtT", c)) break;
        }
    }
    return count;
}

template <typename E>
HRESULT PrintfAdvancing(IIoBuffer* buffer, IEnumFormatter* formatter, std::string_view format, va_list* args)
{
    if constexpr (requires { E::VPrintf(buffer, formatter, format, args); }) {
        return E::VPrintf(buffer, formatter, format, args);
    } else {
        const HRESULT hr = E::VPrintf(buffer, formatter, format, *args);
        for (long n = CountWriteArguments(format); n > 0; --n) (void)va_arg(*args, void*);
        return hr;
    }
}

} // namespace

// ---- timeout guard ----------------------------------------------------------------------------

IoTimeoutGuard::IoTimeoutGuard(IIoSession& session, long timeout) noexcept : session_(session)
{
    if (timeout <= kKeepTimeout) return;
    long saved = 0;
    status_ = session_.GetTimeout(&saved);
    if (FAILED(status_)) return;
    saved_ = saved;
    restore_ = true;  // also when the set fails: the device may have taken part of it
    status_ = session_.SetTimeout(timeout);
    if (SUCCEEDED(status_)) status_ = S_OK;
}

IoTimeoutGuard::~IoTimeoutGuard()
{
    if (restore_) (void)session_.SetTimeout(saved_);
}

// ---- lifetime ---------------------------------------------------------------------------------

CIoSession::~CIoSession() = default;

HRESULT CIoSession::NotInitialized()
{
    return reporter_ ? reporter_->ReportNotInitialized("") : MessageHResult(MSG_NOT_INITIALIZED);
}

HRESULT CIoSession::Initialize(const CStrA&, IInstrErrorPoller* poller, IErrorReporter* reporter,
                               IEnumFormatter* formatter)
{
    if (!poller || !reporter || !formatter) return E_POINTER;
    buffer_.reset();
    poller_ = nullptr;
    reporter_ = nullptr;
    formatter_ = nullptr;
    std::unique_ptr<CInstrBuffer> buffer;
    try {
        buffer.reset(new (std::nothrow) CInstrBuffer(
            static_cast<ILowLevelIo*>(this), reporter, replies_, readTerminator_.c_str(), static_cast<long>(readTerminator_.size()),
            writeTerminator_.c_str(), static_cast<long>(writeTerminator_.size())));
    } catch (...) {
        buffer.reset();
    }
    if (!buffer || !buffer->HasStorage())
        return reporter->ReportOutOfMemory("Failed to create the formatted I/O read and write buffers.");
    buffer->SetInstrumentBigEndian(bigEndian_);
    buffer_ = std::move(buffer);
    replies_.Forget();
    poller_ = poller;
    reporter_ = reporter;
    formatter_ = formatter;
    return S_OK;
}

HRESULT CIoSession::Close()
{
    buffer_.reset();  // pending output is dropped unsent, pending input unread
    replies_.Forget();
    poller_ = nullptr;
    reporter_ = nullptr;
    formatter_ = nullptr;
    bigEndian_ = true;
    return S_OK;
}

// ---- terminators, sizes, byte order -----------------------------------------------------------

void CIoSession::SetReadTerminator(const CStrA& terminator)
{
    readTerminator_ = terminator;
    if (buffer_) (void)buffer_->SetReadTerminator(terminator.c_str(), static_cast<long>(terminator.size()));
}

void CIoSession::SetWriteTerminator(const CStrA& terminator)
{
    writeTerminator_ = terminator;
    // A failed resize is reported by the buffer, which then keeps its old terminator.
    if (buffer_) (void)buffer_->SetWriteTerminator(terminator.c_str(), static_cast<long>(terminator.size()));
}

bool CIoSession::GetInstrumentBigEndian()
{
    return buffer_ ? buffer_->GetInstrumentBigEndian() : bigEndian_;
}

void CIoSession::SetInstrumentBigEndian(bool bigEndian)
{
    bigEndian_ = bigEndian;
    if (buffer_) buffer_->SetInstrumentBigEndian(bigEndian);
}

HRESULT CIoSession::SetBufferSize(long selector, long size)
{
    if (!buffer_) return NotInitialized();
    return buffer_->SetBufferSize(selector, size);
}

HRESULT CIoSession::GetReadBufferSize(long* size)
{
    if (!buffer_) return NotInitialized();
    return buffer_->GetReadBufferSize(size);
}

HRESULT CIoSession::GetWriteBufferSize(long* size)
{
    if (!buffer_) return NotInitialized();
    return buffer_->GetWriteBufferSize(size);
}

// ---- flushes and the status poll ----------------------------------------------------------------

HRESULT CIoSession::FlushWrite(bool sendEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    return buffer_->FlushWrite(sendEnd);
}

HRESULT CIoSession::FlushRead(long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    return buffer_->FlushRead();
}

HRESULT CIoSession::PollInstrumentStatus()
{
    if (!buffer_) return NotInitialized();
    return poller_->PollInstrumentStatus();
}

HRESULT CIoSession::PollIf(HRESULT hr, bool complete)
{
    if (FAILED(hr) || !complete) return hr;
    return PollInstrumentStatus();
}

// After the resync's answer, the link counts as quiet once nothing has begun to arrive for this long
// (at most one I/O timeout): a line sent right behind the answer is dropped with it.
constexpr long kSettleQuietMs = 50;
namespace {

long OwedReplyWait(IIoSession& session)
{
    long wait = 0;
    if (FAILED(session.GetTimeout(&wait)) || wait < 0) wait = kWaitWithoutTimeoutMs;
    return wait;
}

long MsUntil(ULONGLONG deadline) noexcept
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<long>(std::min<ULONGLONG>(deadline - now, LONG_MAX));
}

ULONGLONG MsFromNow(long ms) noexcept { return GetTickCount64() + static_cast<ULONGLONG>(std::max(ms, 0L)); }

} // namespace

void CIoSession::SetIdentity(const CStrA& answer) { replies_.SetIdentity(answer.view()); }

HRESULT CIoSession::PrepareQuery()
{
    buffer_->DropReadSide();
    RETURN_IF_FAILED(buffer_->EndCallerMessage());
    // Out of step, the resync drops everything up to its answer; a drop before it would only wait.
    if (!replies_.OutOfStep() || !replies_.IdentityKnown()) DropDeviceInput(replies_.Owed() > 0);
    if (!replies_.OutOfStep()) return S_OK;
    if (!replies_.IdentityKnown()) {
        replies_.AssumeInStep();
        return S_OK;
    }
    return Resync();
}

void CIoSession::DropDeviceInput(bool waitForOwed) noexcept
{
    const long owed = replies_.Owed();
    // The wait-out: every wait of the drop ends one I/O timeout after it began, the wait for the
    // replies owed and for the rest of a message that has begun alike. Its end is known from the start
    // when replies owed are waited for; otherwise it is asked for only once a message has come (a drop
    // that finds nothing costs one read), and until then 0 stands for one timeout from the message's
    // start, which is the drop's own.
    const ULONGLONG start = GetTickCount64();
    ULONGLONG waitOut = waitForOwed ? start + static_cast<ULONGLONG>(OwedReplyWait(*this)) : 0;
    long ended = 0;
    bool cut = false;
    bool failed = false;
    for (;;) {
        const ULONGLONG cap = waitOut + static_cast<ULONGLONG>(kMaxDropMs);
        const long first = waitForOwed && ended < owed ? MsUntil(waitOut) : 0;
        // Past the wait-out only an instrument that keeps talking keeps the drop going, up to the cap.
        const ULONGLONG restDeadline = waitOut != 0 && GetTickCount64() >= waitOut ? cap : waitOut;
        CStrA text;
        DeviceMessage found = DeviceMessage::None;
        failed = FAILED(ReadDeviceMessage(first, restDeadline, kMaxIdentityBytes + 1, text, &found));
        if (failed || found == DeviceMessage::None) break;
        if (waitOut == 0) waitOut = start + static_cast<ULONGLONG>(OwedReplyWait(*this));
        if (found == DeviceMessage::Cut || GetTickCount64() >= waitOut + static_cast<ULONGLONG>(kMaxDropMs)) {
            cut = true;
            break;
        }
        // A stray identity answer is no reply owed.
        if (replies_.SeeMessage(text.view()) != ReplyState::Seen::Stray) ++ended;
    }
    // The timeouts that end a drop are no failure of the caller's: no error object stays.
    ::SetErrorInfo(0, nullptr);
    if (failed) replies_.DropFailed();
    else replies_.Dropped(ended, cut);
}

HRESULT CIoSession::Resync()
{
    // Straight to the device at a message boundary: never after part of a message of ours.
    if (buffer_->MidMessage())
        return reporter_->ReportIoError("The session cannot get back in step in the middle of a message; the query was not sent.");
    const long timeout = OwedReplyWait(*this);
    // The replies that may still come before the resync query's own answer.
    const long ahead = replies_.Owed();
    const CStrA line = CStrA(kIdentityQuery) + writeTerminator_;
    replies_.IdentitySent();  // counted before the write: part of it may go even when the write fails
    long written = 0;
    RETURN_IF_FAILED(LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(line.c_str()), static_cast<long>(line.size()),
                                         &written, kKeepTimeout));
    const ULONGLONG deadline = MsFromNow(kResyncTimeouts * std::min(timeout, LONG_MAX / kResyncTimeouts));
    long seen = 0;
    // An answer that may be an earlier query's (`candidate`), or one in the answer's place that names
    // another instrument (`foreign`), is settled by a link quiet for one timeout after it.
    bool candidate = false;
    CStrA foreign;
    bool proven = false;        // the answer came in its place
    bool quietAfter = false;    // the link stayed quiet after a candidate
    for (long left = MsUntil(deadline); left > 0 && !proven; left = MsUntil(deadline)) {
        const bool settling = candidate || !foreign.empty();
        const long first = settling ? std::min(left, timeout) : left;
        CStrA message;
        DeviceMessage found = DeviceMessage::None;
        RETURN_IF_FAILED(ReadDeviceMessage(first, deadline, kMaxIdentityBytes + 1, message, &found));
        if (found == DeviceMessage::None) {
            // The wait ran out: the deadline has passed, or the link was quiet after a candidate.
            quietAfter = candidate && first == timeout;
            break;
        }
        // A message cut at the deadline ends the attempt; its rest would come as a message of its own.
        if (found == DeviceMessage::Cut) continue;
        const ReplyState::Seen what = replies_.SeeMessage(message.view());
        if (what != ReplyState::Seen::Stray) ++seen;
        switch (what) {
        case ReplyState::Seen::Other:
            break;
        case ReplyState::Seen::Stray:
            // An earlier query's answer, older than the replies owed: no reply of theirs. It may also
            // be the answer itself, when the earlier one was lost, which a quiet link then tells.
            candidate = foreign.empty();
            break;
        case ReplyState::Seen::Foreign:
            if (seen > ahead) {
                foreign = message;
                candidate = false;
            }
            break;
        case ReplyState::Seen::Identity:
            // The answers come in order: past the replies owed, or as the last identity answer owed,
            // an identity answer is the resync's own.
            if (seen > ahead || replies_.IdentitiesOwed() == 0) {
                SettleAfterResync(deadline);
                proven = true;
            }
            candidate = true;
            foreign.Clear();
            break;
        }
    }
    if (!proven && !quietAfter) {
        // The device layer's description of the last wait is the message's own text.
        if (!foreign.empty()) {
            CStrA detail("The instrument answers \"*IDN?\" with another identity, ");
            detail += QuotedLine(foreign.view());
            detail += ", where it gave ";
            detail += QuotedLine(replies_.Identity().view());
            detail += "; this query was not sent.";
            return reporter_->ReportUnexpectedResponse(detail);
        }
        if (seen > 0)
            return reporter_->ReportUnexpectedResponse(
                "The instrument answered, but none of its answers was its identity for \"*IDN?\"; this query was not sent.");
        return reporter_->ReportIoTimeout("The instrument has not answered an earlier query; this one was not sent.");
    }
    if (proven) replies_.BackInStep();
    else replies_.BackInStepAfterQuiet();
    ::SetErrorInfo(0, nullptr);  // the waits that ended the resync are no failure
    return S_OK;
}

void CIoSession::SettleAfterResync(ULONGLONG deadline)
{
    for (long left = MsUntil(deadline); left > 0; left = MsUntil(deadline)) {
        CStrA text;
        DeviceMessage found = DeviceMessage::None;
        if (FAILED(ReadDeviceMessage(std::min(kSettleQuietMs, left), deadline, kMaxIdentityBytes + 1, text, &found))
            || found != DeviceMessage::Whole)
            return;
        (void)replies_.SeeMessage(text.view());
    }
}

void CIoSession::PrepareDirectWrite(std::string_view bytes) noexcept
{
    // A caller may write several queries before reading their replies: only the first starts afresh.
    if (!buffer_ || replies_.CallerRepliesOwed() || replies_.DirectQueriesIn(bytes) == 0) return;
    buffer_->DropReadSide();
    DropDeviceInput(replies_.Owed() > 0);
}

void CIoSession::NoteDirectWrite(std::string_view bytes, HRESULT result) noexcept
{
    if (FAILED(result)) replies_.DirectWriteFailed();
    else replies_.DirectWrite(bytes);
}

bool CIoSession::TakeDirectMessage(std::string_view message)
{
    return replies_.DirectMessage(message) == ReplyState::Verdict::Take;
}

HRESULT CIoSession::ReplyMismatch(const char* detail)
{
    replies_.ReplyDidNotFit();
    return reporter_->ReportUnexpectedResponse(detail);
}

HRESULT CIoSession::NoteQueryWrite(HRESULT hr, bool asksIdentity) noexcept
{
    if (FAILED(hr)) replies_.QueryWriteFailed(asksIdentity);
    else replies_.QuerySent(asksIdentity);
    return hr;
}

HRESULT CIoSession::DropWriteOnFailure(HRESULT hr) noexcept
{
    if (FAILED(hr) && buffer_) buffer_->DiscardWrite();
    return hr;
}

// ---- formatted writes -------------------------------------------------------------------------

HRESULT CIoSession::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = VPrintf(format, args, kKeepTimeout);
    va_end(args);
    return hr;
}

HRESULT CIoSession::PrintfNoPoll(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = VPrintfNoPoll(format, args, kKeepTimeout);
    va_end(args);
    return hr;
}

HRESULT CIoSession::VPrintf(const char* format, va_list args, long timeout)
{
    RETURN_IF_FAILED(VPrintfNoPoll(format, args, timeout));
    return PollIf(FlushWrite(true, timeout), true);
}

HRESULT CIoSession::VPrintfNoPoll(const char* format, va_list args, long timeout)
{
    if (!buffer_) return NotInitialized();
    if (!format) return DropWriteOnFailure(reporter_->ReportCurrentNullPointer("format", ""));
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(DropWriteOnFailure(guard.status()));
    // The engine refuses an item (a line break in caller text, a number that is no number) after
    // the items before it went into the buffer: they must not go out with the next command.
    return DropWriteOnFailure(CFormattedIo::VPrintf(buffer_.get(), formatter_, format, args));
}

// ---- formatted reads --------------------------------------------------------------------------

HRESULT CIoSession::ScanfBody(const char* format, va_list* args)
{
    if (!format) return reporter_->ReportCurrentNullPointer("format", "");
    buffer_->BeginRead();
    const HRESULT hr = CFormattedIo::VScanf(buffer_.get(), formatter_, format, args);
    // The engine reports nothing; a response that does not fit its format is the instrument's.
    if (hr == E_UNEXPECTED) return ReplyMismatch("The response does not match the read format.");
    return hr;
}

HRESULT CIoSession::Scanf(const char* format, ...)
{
    if (!buffer_) return NotInitialized();
    va_list args;
    va_start(args, format);
    const HRESULT hr = ScanfBody(format, &args);
    va_end(args);
    RETURN_IF_FAILED(hr);
    return PollIf(FlushRead(kKeepTimeout), true);
}

HRESULT CIoSession::ScanfNoPoll(const char* format, ...)
{
    if (!buffer_) return NotInitialized();
    va_list args;
    va_start(args, format);
    const HRESULT hr = ScanfBody(format, &args);
    va_end(args);
    return hr;
}

HRESULT CIoSession::ScanfWithTimeout(const char* format, long timeout, ...)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    va_list args;
    va_start(args, timeout);
    const HRESULT hr = ScanfBody(format, &args);
    va_end(args);
    RETURN_IF_FAILED(hr);
    return PollIf(FlushRead(kKeepTimeout), true);
}

HRESULT CIoSession::ScanfWithTimeoutNoPoll(const char* format, long timeout, ...)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    va_list args;
    va_start(args, timeout);
    const HRESULT hr = ScanfBody(format, &args);
    va_end(args);
    return hr;
}

HRESULT CIoSession::VScanf(const char* format, va_list args, long timeout)
{
    RETURN_IF_FAILED(VScanfNoPoll(format, args, timeout));
    return PollIf(FlushRead(timeout), true);
}

HRESULT CIoSession::VScanfNoPoll(const char* format, va_list args, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    va_list copy;
    va_copy(copy, args);
    const HRESULT hr = ScanfBody(format, &copy);
    va_end(copy);
    return hr;
}

// ---- formatted queries ------------------------------------------------------------------------

HRESULT CIoSession::QueryfBody(const char* writeFormat, const char* readFormat, va_list* args)
{
    if (!writeFormat) return reporter_->ReportCurrentNullPointer("writeFormat", "");
    if (!readFormat) return reporter_->ReportCurrentNullPointer("readFormat", "");
    RETURN_IF_FAILED(PrepareQuery());
    HRESULT hr = DropWriteOnFailure(PrintfAdvancing<CFormattedIo>(buffer_.get(), formatter_, writeFormat, args));
    if (SUCCEEDED(hr)) hr = buffer_->FlushWrite(true);
    RETURN_IF_FAILED(NoteQueryWrite(hr, false));
    return ScanfBody(readFormat, args);
}

HRESULT CIoSession::VQueryfNoPoll(const char* writeFormat, const char* readFormat, va_list args, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    va_list copy;
    va_copy(copy, args);
    const HRESULT hr = QueryfBody(writeFormat, readFormat, &copy);
    va_end(copy);
    return hr;
}

HRESULT CIoSession::VQueryf(const char* writeFormat, const char* readFormat, va_list args, long timeout)
{
    RETURN_IF_FAILED(VQueryfNoPoll(writeFormat, readFormat, args, timeout));
    // The status poll reads the answer to its own query: what is left of this response must go
    // first, or that rest would be taken for the answer.
    return PollIf(FlushRead(kKeepTimeout), true);
}

HRESULT CIoSession::Queryf(const char* writeFormat, const char* readFormat, ...)
{
    va_list args;
    va_start(args, readFormat);
    const HRESULT hr = VQueryf(writeFormat, readFormat, args, kKeepTimeout);
    va_end(args);
    return hr;
}

HRESULT CIoSession::QueryfNoPoll(const char* writeFormat, const char* readFormat, ...)
{
    va_list args;
    va_start(args, readFormat);
    const HRESULT hr = VQueryfNoPoll(writeFormat, readFormat, args, kKeepTimeout);
    va_end(args);
    return hr;
}

HRESULT CIoSession::QueryfWithTimeout(const char* writeFormat, const char* readFormat, long timeout, ...)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);  // the poll runs under it too
    RETURN_IF_FAILED(guard.status());
    va_list args;
    va_start(args, timeout);
    const HRESULT hr = VQueryf(writeFormat, readFormat, args, kKeepTimeout);
    va_end(args);
    return hr;
}

HRESULT CIoSession::QueryfWithTimeoutNoPoll(const char* writeFormat, const char* readFormat, long timeout, ...)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    va_list args;
    va_start(args, timeout);
    const HRESULT hr = VQueryfNoPoll(writeFormat, readFormat, args, kKeepTimeout);
    va_end(args);
    return hr;
}

// ---- strings ----------------------------------------------------------------------------------

HRESULT CIoSession::WriteBytes(const BYTE* data, long count, bool flushAndEnd)
{
    return buffer_->Write(data, count, nullptr, flushAndEnd);
}

HRESULT CIoSession::WriteStringNoPoll(const char* text, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    const size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(LONG_MAX))
        return DropWriteOnFailure(reporter_->ReportCurrentInvalidValue("text", "<Unknown Value>", "Text too long."));
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(DropWriteOnFailure(guard.status()));
    static const BYTE none = 0;
    return DropWriteOnFailure(WriteBytes(text ? reinterpret_cast<const BYTE*>(text) : &none, static_cast<long>(n), flushAndEnd));
}

HRESULT CIoSession::WriteStringNoPoll(BSTR text, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(DropWriteOnFailure(guard.status()));
    return DropWriteOnFailure(buffer_->WriteBstr(text, nullptr, flushAndEnd));
}

HRESULT CIoSession::WriteStringNoPoll(const CStrA& text, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    if (text.size() > static_cast<size_t>(LONG_MAX))
        return DropWriteOnFailure(reporter_->ReportCurrentInvalidValue("text", "<Unknown Value>", "Text too long."));
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(DropWriteOnFailure(guard.status()));
    return DropWriteOnFailure(WriteBytes(reinterpret_cast<const BYTE*>(text.c_str()), static_cast<long>(text.size()), flushAndEnd));
}

HRESULT CIoSession::WriteString(const char* text, bool flushAndEnd, long timeout)
{
    return PollIf(WriteStringNoPoll(text, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::WriteString(BSTR text, bool flushAndEnd, long timeout)
{
    return PollIf(WriteStringNoPoll(text, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::WriteString(const CStrA& text, bool flushAndEnd, long timeout)
{
    return PollIf(WriteStringNoPoll(text, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::ReadStringBody(CStrA& result)
{
    result.Clear();
    long capacity = 0;
    RETURN_IF_FAILED(buffer_->GetReadBufferSize(&capacity));
    std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[static_cast<size_t>(capacity)]);
    if (!chunk) return reporter_->ReportOutOfMemory("Couldn't allocate temporary buffer.");
    HRESULT hr = S_OK;
    try {
        do {
            long n = 0;
            hr = buffer_->Read(chunk.get(), capacity, &n, false);
            if (FAILED(hr)) break;
            // A device that says "more" and sends nothing would keep this loop asking for ever.
            if (hr == kMoreData && n == 0)
                return ReplyMismatch("The instrument announced more of the response but sent none.");
            if (result.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxResponseBytes))
                return ReplyMismatch("The response is longer than the driver accepts.");
            result.Append(reinterpret_cast<const char*>(chunk.get()), static_cast<size_t>(n));
        } while (hr == kMoreData);
    } CATCH_RETURN()
    return hr;
}

HRESULT CIoSession::ReadStringNoPoll(CStrA& result, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    return ReadStringBody(result);
}

HRESULT CIoSession::ReadStringNoPoll(BSTR* pbstrResult, long timeout)
{
    if (!buffer_) return NotInitialized();
    if (!pbstrResult) return reporter_->ReportCurrentNullPointer("pbstrResult", "");
    *pbstrResult = nullptr;
    CStrA text;
    const HRESULT hr = ReadStringNoPoll(text, timeout);
    RETURN_IF_FAILED(hr);
    // Up to the first NUL, as a wide string would end there anyway.
    RETURN_IF_FAILED(BstrFromA(std::string_view(text.c_str(), std::strlen(text.c_str())), pbstrResult));
    return hr;
}

HRESULT CIoSession::ReadString(BSTR* pbstrResult, long timeout)
{
    return PollIf(ReadStringNoPoll(pbstrResult, timeout), true);
}

HRESULT CIoSession::ReadString(CStrA& result, long timeout)
{
    return PollIf(ReadStringNoPoll(result, timeout), true);
}

HRESULT CIoSession::WriteQueryNoPoll(const CStrA& command, long timeout)
{
    if (!buffer_) return NotInitialized();
    RETURN_IF_FAILED(PrepareQuery());
    return NoteQueryWrite(WriteStringNoPoll(command, true, timeout), IsIdentityQuery(command.view()));
}

HRESULT CIoSession::QueryStringNoPoll(const CStrA& command, BSTR* pbstrResult, long timeout)
{
    RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));
    return ReadStringNoPoll(pbstrResult, timeout);
}

HRESULT CIoSession::QueryStringNoPoll(const CStrA& command, CStrA& result, long timeout)
{
    RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));
    return ReadStringNoPoll(result, timeout);
}

HRESULT CIoSession::QueryString(const CStrA& command, BSTR* pbstrResult, long timeout)
{
    RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));
    return ReadString(pbstrResult, timeout);
}

HRESULT CIoSession::QueryString(const CStrA& command, CStrA& result, long timeout)
{
    RETURN_IF_FAILED(WriteQueryNoPoll(command, timeout));
    return ReadString(result, timeout);
}

// ---- raw writes and reads ---------------------------------------------------------------------

HRESULT CIoSession::WriteNoPoll(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(DropWriteOnFailure(guard.status()));
    return DropWriteOnFailure(buffer_->WriteSafeArray(psa, count, actual, flushAndEnd));
}

HRESULT CIoSession::WriteNoPoll(const BYTE* data, long count, long* actual, bool flushAndEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(DropWriteOnFailure(guard.status()));
    return DropWriteOnFailure(buffer_->Write(data, count, actual, flushAndEnd));
}

HRESULT CIoSession::WriteNoPoll(char c, bool flushAndEnd, long timeout)
{
    return WriteNoPoll(reinterpret_cast<const BYTE*>(&c), 1, nullptr, flushAndEnd, timeout);
}

HRESULT CIoSession::Write(SAFEARRAY* psa, long count, long* actual, bool flushAndEnd, long timeout)
{
    return PollIf(WriteNoPoll(psa, count, actual, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::Write(const BYTE* data, long count, long* actual, bool flushAndEnd, long timeout)
{
    return PollIf(WriteNoPoll(data, count, actual, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::Write(char c, bool flushAndEnd, long timeout)
{
    return PollIf(WriteNoPoll(c, flushAndEnd, timeout), flushAndEnd);
}

HRESULT CIoSession::ReadNoPoll(SAFEARRAY** ppsa, long count, bool flushToEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    return buffer_->ReadToSafeArray(ppsa, count, flushToEnd);
}

HRESULT CIoSession::ReadNoPoll(BYTE* data, long count, long* actual, bool flushToEnd, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    return buffer_->Read(data, count, actual, flushToEnd);
}

HRESULT CIoSession::ReadNoPoll(char* c, long timeout)
{
    if (!buffer_) return NotInitialized();
    IoTimeoutGuard guard(*this, timeout);
    RETURN_IF_FAILED(guard.status());
    buffer_->BeginRead();
    // Without a count the caller could not tell a character from none: an empty rest is a failure.
    const HRESULT hr = buffer_->ReadChar(c);
    if (hr == E_UNEXPECTED) return ReplyMismatch("The response holds no character to read.");
    return hr;
}

HRESULT CIoSession::Read(SAFEARRAY** ppsa, long count, bool flushToEnd, long timeout)
{
    return PollIf(ReadNoPoll(ppsa, count, flushToEnd, timeout), flushToEnd);
}

HRESULT CIoSession::Read(BYTE* data, long count, long* actual, bool flushToEnd, long timeout)
{
    return PollIf(ReadNoPoll(data, count, actual, flushToEnd, timeout), flushToEnd);
}

HRESULT CIoSession::Read(char* c, long timeout)
{
    return PollIf(ReadNoPoll(c, timeout), true);
}

// ---- polled low-level forms ---------------------------------------------------------------------

HRESULT CIoSession::LowLevelRead(SAFEARRAY** ppsaBuf, long count, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelReadNoPoll(ppsaBuf, count, timeout), true);
}

HRESULT CIoSession::LowLevelRead(BYTE* pBuf, long count, long* actual, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelReadNoPoll(pBuf, count, actual, timeout), true);
}

HRESULT CIoSession::LowLevelReadString(BSTR* pbstrBuf, long count, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelReadStringNoPoll(pbstrBuf, count, timeout), true);
}

HRESULT CIoSession::LowLevelReadString(CStrA& buf, long count, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelReadStringNoPoll(buf, count, timeout), true);
}

HRESULT CIoSession::LowLevelWrite(SAFEARRAY* psaBuf, long count, long* actual, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelWriteNoPoll(psaBuf, count, actual, timeout), true);
}

HRESULT CIoSession::LowLevelWrite(const BYTE* pBuf, long count, long* actual, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelWriteNoPoll(pBuf, count, actual, timeout), true);
}

HRESULT CIoSession::LowLevelWriteString(BSTR bstrBuf, long* actual, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelWriteStringNoPoll(bstrBuf, actual, timeout), true);
}

HRESULT CIoSession::LowLevelWriteString(const CStrA& buf, long* actual, long timeout)
{
    if (!buffer_) return NotInitialized();
    return PollIf(LowLevelWriteStringNoPoll(buf, actual, timeout), true);
}

} // namespace zk
