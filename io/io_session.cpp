#include "io/io_session.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "contracts/message_ids.h"
#include "format/formatted_io.h"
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
            static_cast<ILowLevelIo*>(this), reporter, readTerminator_.c_str(), static_cast<long>(readTerminator_.size()),
            writeTerminator_.c_str(), static_cast<long>(writeTerminator_.size())));
    } catch (...) {
        buffer.reset();
    }
    if (!buffer || !buffer->HasStorage())
        return reporter->ReportOutOfMemory("Failed to create the formatted I/O read and write buffers.");
    buffer->SetInstrumentBigEndian(bigEndian_);
    buffer_ = std::move(buffer);
    ForgetExchanges();
    poller_ = poller;
    reporter_ = reporter;
    formatter_ = formatter;
    return S_OK;
}

HRESULT CIoSession::Close()
{
    buffer_.reset();  // pending output is dropped unsent, pending input unread
    ForgetExchanges();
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

// The wait for a reply still owed is one I/O timeout; without a timeout (reads wait for ever) a reply
// still owed comes of a read that failed for another reason, and is waited for this long.
constexpr long kOwedReplyWaitWithoutTimeoutMs = 10000;
// How long one attempt to get back in step waits for the resync query's answer, in I/O timeouts: an
// instrument that is slow once answers within one more, and a call is not held much longer than a
// few of its own timeouts.
constexpr long kResyncTimeouts = 3;

namespace {

long OwedReplyWait(IIoSession& session)
{
    long wait = 0;
    if (FAILED(session.GetTimeout(&wait)) || wait < 0) wait = kOwedReplyWaitWithoutTimeoutMs;
    return wait;
}

std::string_view WithoutLineEnds(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Whether one line of a direct write asks a query: a "?" outside quoted text.
bool AsksQuery(std::string_view line)
{
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '?') {
            return true;
        }
    }
    return false;
}

long CountQueries(std::string_view text)
{
    long count = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        if (AsksQuery(text.substr(0, eol))) ++count;
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    }
    return count;
}

} // namespace

void CIoSession::ForgetExchanges() noexcept
{
    directRepliesOwed_ = 0;
    outOfStep_ = false;
    resyncAnswerOwed_ = false;
    resyncQuery_.Clear();
    resyncAnswer_.Clear();
}

void CIoSession::SetResyncExchange(const CStrA& query, const CStrA& answer)
{
    resyncAnswer_ = CStrA(WithoutLineEnds(answer.view()));
    // An empty answer is no answer to recognise.
    resyncQuery_ = resyncAnswer_.empty() ? CStrA() : query;
    resyncAnswerOwed_ = false;
}

HRESULT CIoSession::PrepareQuery()
{
    buffer_->DropReadSide();
    const long owed = (buffer_->TakeReplyOwed() ? 1 : 0) + std::exchange(directRepliesOwed_, 0L);
    // The identity's answer still owed is looked for among what has come (the replies owed come
    // before it): dropped unseen here, it would be waited for in vain by every query after.
    if (resyncAnswerOwed_) return Resync();
    long ended = 0;
    // What cannot be dropped (a link gone) fails the query's own write or read, which reports it.
    const HRESULT dropped = DiscardDeviceInput(owed > 0 ? OwedReplyWait(*this) : 0, owed, &ended);
    if (SUCCEEDED(dropped) && ended < owed) outOfStep_ = true;
    return outOfStep_ ? Resync() : S_OK;
}

HRESULT CIoSession::Resync()
{
    // Before the instrument's identity is known there is nothing to recognise: what waits is dropped.
    if (resyncQuery_.empty()) {
        outOfStep_ = false;
        return S_OK;
    }
    const long timeout = OwedReplyWait(*this);
    if (!resyncAnswerOwed_) {
        // Straight to the device, beside a message the caller may have left unfinished in the buffer.
        const CStrA line = resyncQuery_ + writeTerminator_;
        long written = 0;
        RETURN_IF_FAILED(LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(line.c_str()), static_cast<long>(line.size()),
                                             &written, kKeepTimeout));
        resyncAnswerOwed_ = true;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(kResyncTimeouts) * static_cast<ULONGLONG>(timeout);
    // Only a message as long as the answer can be it; longer ones are dropped unseen.
    const size_t keep = resyncAnswer_.size() + readTerminator_.size() + 2;
    for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
        CStrA message;
        const HRESULT hr = ReadDeviceMessage(static_cast<long>(std::min<ULONGLONG>(deadline - now, LONG_MAX)), keep, message);
        RETURN_IF_FAILED(hr);
        if (hr == S_FALSE) break;
        if (WithoutLineEnds(message.view()) != resyncAnswer_.view()) continue;
        resyncAnswerOwed_ = false;
        outOfStep_ = false;
        // Lines that came after the answer were asked by nobody; a link gone fails the query itself.
        long ended = 0;
        (void)DiscardDeviceInput(0, 0, &ended);
        return S_OK;
    }
    // The device layer's description of the last wait is the message's own text.
    return reporter_->ReportIoTimeout("The instrument has not answered an earlier query; this one was not sent.");
}

HRESULT CIoSession::NoteDirectWrite(std::string_view text, bool prepare)
{
    if (!buffer_) return S_OK;
    const long queries = CountQueries(text);
    if (queries == 0) return S_OK;
    // A caller may write several queries before reading their replies: only the first starts afresh.
    if (prepare) return directRepliesOwed_ == 0 ? PrepareQuery() : S_OK;
    directRepliesOwed_ += queries;
    return S_OK;
}

void CIoSession::NoteDirectRead(std::string_view message) noexcept
{
    // What came before the identity's answer is gone with the caller's earlier reads: the session is
    // in step, and no query waits for that answer any more.
    if (resyncAnswerOwed_ && WithoutLineEnds(message) == resyncAnswer_.view()) {
        resyncAnswerOwed_ = false;
        outOfStep_ = false;
        return;
    }
    // The caller's own query's reply, else the driver's one still owed, which the caller took.
    if (directRepliesOwed_ > 0) --directRepliesOwed_;
    else if (buffer_) (void)buffer_->TakeReplyOwed();
}

HRESULT CIoSession::ReplyMismatch(const char* detail)
{
    outOfStep_ = true;
    return reporter_->ReportUnexpectedResponse(detail);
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
    RETURN_IF_FAILED(DropWriteOnFailure(PrintfAdvancing<CFormattedIo>(buffer_.get(), formatter_, writeFormat, args)));
    RETURN_IF_FAILED(buffer_->FlushWrite(true));
    buffer_->ExpectReply();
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
    RETURN_IF_FAILED(WriteStringNoPoll(command, true, timeout));
    buffer_->ExpectReply();
    return S_OK;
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
