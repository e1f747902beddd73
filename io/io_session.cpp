#include "io/io_session.h"
#include "io/reply_state.h"
#include "base/error_object.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "contracts/message_ids.h"
#include "format/formatted_io.h"
#include "io/identity_line.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>
#include <string_view>

namespace zk {

namespace {

// The write engine takes its arguments from a copy of the list. A query goes on in the same list with the read format's
// out arguments, so it has to step past what the write format used: one argument per conversion plus one per "*". On
// x86-64 Windows every variadic argument fills one 8-byte slot, whatever its type, so stepping is type-blind.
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

CIoSession::CIoSession() : replies_(std::make_unique<ReplyState>()) {}

CIoSession::~CIoSession() = default;

void CIoSession::NoteReplyMismatch() noexcept { replies_->ReplyDidNotFit(); }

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
        buffer.reset(new (std::nothrow) CInstrBuffer(static_cast<ILowLevelIo*>(this), reporter, *replies_, static_cast<ISessionSide&>(*this),
                                                     readTerminator_.c_str(), static_cast<long>(readTerminator_.size()), writeTerminator_.c_str(), static_cast<long>(writeTerminator_.size())));
    } catch (...) {
        buffer.reset();
    }
    if (!buffer || !buffer->HasStorage())
        return reporter->ReportOutOfMemory("Failed to create the formatted I/O read and write buffers.");
    buffer->SetInstrumentBigEndian(bigEndian_);
    buffer_ = std::move(buffer);
    replies_->Forget();
    poller_ = poller;
    reporter_ = reporter;
    formatter_ = formatter;
    return S_OK;
}

HRESULT CIoSession::Close()
{
    buffer_.reset();  // pending output is dropped unsent, pending input unread
    replies_->Forget();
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

namespace {

long OwedReplyWait(IIoSession& session)
{
    long wait = 0;
    if (FAILED(session.GetTimeout(&wait)) || wait < 0) wait = kWaitWithoutTimeoutMs;
    return wait;
}

// The thread's description of how a recovery ran out of time, for the I/O timeout's insert: how long
// the attempt waited, not what was left of its last wait.
void DescribeAttempt(const char* what, const CStrA& query, long waitedMs)
{
    char text[200];
    std::snprintf(text, sizeof text, what, query.c_str(), waitedMs);
    const std::wstring wide(text, text + std::strlen(text));
    (void)SetThreadErrorObject({.iid = GUID_NULL, .source = nullptr, .description = wide.c_str()});
}

} // namespace

Millis CIoSession::NowMs() noexcept { return clock_->NowMs(); }

long CIoSession::ReadTimeoutMs() noexcept
{
    long timeout = kKeepTimeout;
    return SUCCEEDED(GetTimeout(&timeout)) ? timeout : kKeepTimeout;
}

void CIoSession::SetIdentity(const CStrA& answer) { replies_->SetIdentity(answer.view()); }

void CIoSession::DropArrivedBeforeCallerLineEnds() noexcept
{
    // Answers the caller still has to read may be among what arrived: those the caller's reads take.
    if (!replies_->CallerRepliesOwed()) DropArrived(0);
}

HRESULT CIoSession::PrepareQuery()
{
    const Millis start = NowMs();  // [drop] one wait-out for the call: what it listened to before the caller's line ended counts
    buffer_->DropReadSide();
    // A block the caller left open refuses the query before anything changes.
    if (replies_->CallerBlockBytesLeft() != 0) return buffer_->EndCallerMessage();
    // The caller's lines become nobody's, those the driver's line end completes too.
    replies_->QueryComing();
    RETURN_IF_FAILED(buffer_->EndCallerMessage());
    replies_->QueryComing();
    if (!replies_->IdentityKnown()) {
        // With nothing to recognise, the drop that took what waited is all there is.
        DropDeviceInput(replies_->Owed() > 0, start);
        if (replies_->OutOfStep()) replies_->BackInStep();
        return S_OK;
    }
    // Out of step, what has arrived is read before the resync's query, for a moment at most: none of it is its answer ([own-answer]).
    DeviceMessage found = DeviceMessage::Whole;
    for (const Millis now = NowMs(); replies_->LookBeforeRecovery() && found == DeviceMessage::Whole && NowMs() == now;) (void)ReadAndSee(0, now, nullptr, &found);
    if (!replies_->OutOfStep()) DropDeviceInput(replies_->Owed() > 0, start);
    return replies_->OutOfStep() ? Resync() : S_OK;
}

HRESULT CIoSession::ReadAndSee(long firstMs, Millis restDeadline, ResyncAttempt* attempt, DeviceMessage* found, ReplyState* also)
{
    CStrA message;
    const HRESULT hr = ReadDeviceMessage(firstMs, restDeadline, replies_->JudgedBytes() + 1, message, found, nullptr);
    if (FAILED(hr)) {
        *found = DeviceMessage::None;
        return hr;
    }
    if (*found == DeviceMessage::Cut) {
        replies_->RestOwed(message.view(), attempt != nullptr);  // [rest-first]
        if (attempt) attempt->Cut(message.view());
    } else if (*found == DeviceMessage::Whole) {
        const ReplyState::Sight sight = replies_->See(message.view());
        if (also) (void)also->See(message.view());
        if (attempt) attempt->Saw(sight, message.view());
    }
    return hr;
}

void CIoSession::DropArrived(Millis restDeadline) noexcept
{
    // An instrument that keeps talking is listened to for a bounded time (a message begun within one I/O
    // timeout of the end ends there): then the drop failed, for the next query's not to listen again.
    const Millis timeout = static_cast<Millis>(OwedReplyWait(*this)), cap = NowMs() + timeout + static_cast<Millis>(kMaxDropMs);
    DeviceMessage found = DeviceMessage::Whole;
    const auto rest = [&] { return restDeadline != 0 ? restDeadline : NowMs() + timeout >= cap ? cap : 0; };
    while (found == DeviceMessage::Whole && SUCCEEDED(ReadAndSee(0, rest(), nullptr, &found)))
        if (found == DeviceMessage::Whole && NowMs() >= cap) {
            replies_->RestOwed();
            break;
        }
    if (found != DeviceMessage::None && NowMs() >= cap) replies_->DropFailed();
    ::SetErrorInfo(0, nullptr);
}

void CIoSession::DropDeviceInput(bool waitForOwed, Millis start) noexcept
{
    // [drop] The wait-out: every wait of the drop ends one I/O timeout after the call began, the wait for the answers owed
    // and for the rest of a message that has begun alike. Its end is known from the start when answers owed are waited
    // for; otherwise it is asked for only once a message has come (a drop that finds nothing costs one read), and until
    // then 0 stands for one timeout from the message's start, which is the drop's own.
    Millis waitOut = waitForOwed ? start + static_cast<Millis>(OwedReplyWait(*this)) : 0;
    HRESULT hr = S_OK;
    for (DeviceMessage found = DeviceMessage::Whole; found == DeviceMessage::Whole;) {
        // Only ordinary answers are waited for: an identity answer answers nothing here.
        const long first = waitForOwed && replies_->Owed() > 0 ? MsUntil(NowMs(), waitOut) : 0;
        // Past the wait-out only an instrument that keeps talking keeps the drop going, up to the cap.
        const Millis restDeadline = waitOut != 0 && NowMs() >= waitOut ? waitOut + static_cast<Millis>(kMaxDropMs) : waitOut;
        hr = ReadAndSee(first, restDeadline, nullptr, &found);
        if (found == DeviceMessage::None) break;
        if (waitOut == 0) waitOut = start + static_cast<Millis>(OwedReplyWait(*this));
        if (found == DeviceMessage::Whole && NowMs() >= waitOut + static_cast<Millis>(kMaxDropMs)) {
            replies_->DropFailed();  // still talking at the cap: out of step; a message begun by now is read as cut (a rest owed)
            if (SUCCEEDED(ReadAndSee(0, NowMs(), nullptr, &found)) && found == DeviceMessage::Whole) replies_->RestOwed();
            break;
        }
    }
    // The timeouts that end a drop are no failure of the caller's: no error object stays.
    ::SetErrorInfo(0, nullptr);
    if (FAILED(hr)) replies_->DropFailed();
    else replies_->DropEnded();
}

HRESULT CIoSession::Resync()
{
    // Straight to the device at a message boundary: never after part of a message of ours.
    if (buffer_->MidMessage())
        return reporter_->ReportIoError("The session cannot get back in step in the middle of a message; the query was not sent.");
    const long timeout = OwedReplyWait(*this);
    const long numbers = replies_->SyncNumbers();
    const CStrA query = SyncQuery(numbers);
    ResyncAttempt attempt(timeout, NowMs());
    RETURN_IF_FAILED(buffer_->EndOpenLine());
    if (replies_->AsksIdentityAtOnce()) attempt.AskIdentity();  // [ask-identity]
    // [recovery] Counted before the write: part of it may go even when the write fails.
    replies_->SyncSent(numbers);
    RETURN_IF_FAILED(WriteRecoveryLine(query + writeTerminator_));
    Millis lastMessage = NowMs();  // [settle] the link's quiet counts from the last message
    while (attempt.State() == ResyncAttempt::Outcome::Reading) {
        if (attempt.IdentityQueryDue()) {
            replies_->IdentityQuerySent();
            RETURN_IF_FAILED(WriteRecoveryLine(SyncQuery(0) + writeTerminator_));
        }
        DeviceMessage found = DeviceMessage::None;
        const HRESULT hr = ReadAndSee(attempt.WaitMs(NowMs()), attempt.Deadline(), &attempt, &found);
        if (FAILED(hr)) {
            replies_->RestOwed();  // what the failed read took may have been part of a message
            return hr;
        }
        if (found == DeviceMessage::None) attempt.Quiet(NowMs());
        else if ((lastMessage = NowMs()) > attempt.Deadline()) attempt.Quiet(lastMessage);  // [recovery] its rest came past the deadline
    }
    const bool atIdentity = attempt.State() == ResyncAttempt::Outcome::InStepAtIdentity  // [at-deadline]
                            || (attempt.State() == ResyncAttempt::Outcome::NoIdentity && !attempt.EndedInAMessage()
                                && replies_->HeardOnlyItsOwn(attempt.ElapsedMs(lastMessage) <= timeout));  // [own-answer]
    ReplyState before = *replies_;  // [settle] what a line behind its end shows an earlier one's undoes: what the settle read stays seen
    if (atIdentity) replies_->EndedAtIdentity();
    else if (attempt.State() == ResyncAttempt::Outcome::InStep) replies_->BackInStep();
    else return ResyncFailed(attempt, query);
    if (!SettleAfterResync(lastMessage, attempt.Deadline(), before)) {
        if (atIdentity) replies_->DropFailed();  // [settle] its own numbers may be what is still arriving
        DescribeAttempt("The answer to \"%s\" came, and a message behind it was still arriving %ld ms after it went out", query, attempt.ElapsedMs(NowMs()));
        return reporter_->ReportIoTimeout("The instrument was still sending when the time to get back in step ran out; this query was not sent.");
    }
    if (replies_->OutOfStep() || (atIdentity && before.LateBehind())) {  // [settle] as a failed attempt ([at-deadline]: a passed answer behind)
        *replies_ = before, replies_->AttemptFailed();
        return reporter_->ReportIoTimeout("The instrument has not answered an earlier query; this one was not sent.");
    }
    ::SetErrorInfo(0, nullptr);  // the waits that ended the resync are no failure
    return S_OK;
}

HRESULT CIoSession::WriteRecoveryLine(const CStrA& line)
{
    long written = 0;
    const HRESULT wrote = LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(line.c_str()), static_cast<long>(line.size()), &written,
                                              kKeepTimeout);
    if (FAILED(wrote) || written < static_cast<long>(line.size())) buffer_->NoteFailedWrite();
    return wrote;
}

HRESULT CIoSession::ResyncFailed(const ResyncAttempt& attempt, const CStrA& query)
{
    char waited[32];
    std::snprintf(waited, sizeof waited, "%ld ms", attempt.ElapsedMs(NowMs()));
    switch (attempt.State()) {
    case ResyncAttempt::Outcome::Foreign: {
        replies_->ForeignNamed(attempt.ForeignLine().view());
        CStrA detail("The instrument answers \"*IDN?\" with another identity, ");
        detail += QuotedLine(FirstUnit(attempt.ForeignLine().view()));
        detail += ", where it gave ";
        detail += QuotedLine(replies_->Identity().view());
        detail += "; this query was not sent.";
        return reporter_->ReportUnexpectedResponse(detail);
    }
    case ResyncAttempt::Outcome::NoIdentity: {
        replies_->AttemptFailed();
        // What came, and that the answer did not.
        char count[48];
        std::snprintf(count, sizeof count, "The instrument sent %ld %s", attempt.Messages(), attempt.Messages() == 1 ? "message" : "messages");
        CStrA detail(count);
        if (!attempt.LastMessage().empty())
            detail += (attempt.Messages() == 1 ? CStrA(", ") : CStrA(", the last ")) + QuotedLine(attempt.LastMessage().view()).view() + ",";
        detail += CStrA(" but no answer to \"") + query.view() + (attempt.AskedIdentity() ? "\", nor to the \"*IDN?\" asked after it," : "\"");
        detail += CStrA(" in ") + waited + (attempt.EndedInAMessage() ? " (one was still arriving when the time ran out)" : "");
        detail += "; this query was not sent.";
        ::SetErrorInfo(0, nullptr);
        return reporter_->ReportUnexpectedResponse(detail);
    }
    default:
        replies_->AttemptFailed();
        DescribeAttempt("No answer to \"%s\" in %ld ms", query, attempt.ElapsedMs(NowMs()));
        return reporter_->ReportIoTimeout("The instrument has not answered an earlier query; this one was not sent.");
    }
}

bool CIoSession::SettleAfterResync(Millis lastMessage, Millis deadline, ReplyState& failed)
{
    // [settle] A message begun within the quiet is read to its end by the deadline (the quiet's end, past it); one cut
    // leaves its rest a message of its own, before the next query's answer. At the end, never quiet, what has arrived
    // is read too (a message begun is one arriving): whole ones still coming are an instrument still sending.
    const Millis end = deadline + static_cast<Millis>(kSettleQuietMs);
    DeviceMessage found = DeviceMessage::Whole;
    for (; found == DeviceMessage::Whole; lastMessage = NowMs()) {
        if (NowMs() >= lastMessage + static_cast<Millis>(kSettleQuietMs)) return true;
        if (NowMs() > end) return false;
        const long wait = MsUntil(NowMs(), std::min(lastMessage + static_cast<Millis>(kSettleQuietMs), end));
        (void)ReadAndSee(wait, NowMs() < deadline ? deadline : end, nullptr, &found, &failed);  // a failed read finds nothing
    }
    return found != DeviceMessage::Cut;
}

HRESULT CIoSession::QueryIdentity(CStrA& answer, CStrA& other)
{
    if (!buffer_) return NotInitialized();
    answer.Clear();
    other.Clear();
    RETURN_IF_FAILED(WriteQueryNoPoll(CStrA(kIdentityQuery), kKeepTimeout));
    IdentityChoice choice(freshLinkEachSession_, OwedReplyWait(*this), NowMs());
    HRESULT status = S_OK;  // the device's status of the last read: its timeout when a wait ran out
    while (choice.State() == IdentityChoice::Outcome::Reading) {
        CStrA text;
        DeviceMessage found = DeviceMessage::None;
        RETURN_IF_FAILED(ReadDeviceMessage(choice.WaitMs(NowMs()), choice.End(), static_cast<size_t>(kMaxResponseBytes), text, &found, &status));
        if (found == DeviceMessage::Cut) replies_->RestOwed();
        if (found == DeviceMessage::Whole) choice.Saw(text.view(), NowMs());
        else if (found == DeviceMessage::Cut) choice.Cut(text.view());
        else choice.Quiet(NowMs());
    }
    other = choice.Other();
    switch (choice.State()) {
    case IdentityChoice::Outcome::Taken:
        answer = choice.Answer();
        replies_->MessageEnded();     // nothing of the driver's is owed
        ::SetErrorInfo(0, nullptr);  // the quiet that ended the wait is no failure
        return S_OK;
    case IdentityChoice::Outcome::KeptTalking: {
        CStrA detail = CStrA("The instrument went on sending after \"*IDN?\" (the last line ") + QuotedLine(choice.Other().view()).view();
        if (!choice.Refuted().empty()) detail += CStrA("; an identity among them, ") + QuotedLine(choice.Refuted().view()).view();
        char quiet[96];
        std::snprintf(quiet, sizeof quiet, "), the link never quiet for %ld ms: which line answered cannot be told.", kInitializeQuietMs);
        detail += quiet;
        other.Clear();  // the failure says it all
        ::SetErrorInfo(0, nullptr);
        return reporter_->ReportUnexpectedResponse(detail);
    }
    default:
        return FAILED(status) ? status : reporter_->ReportIoTimeout("The instrument did not answer \"*IDN?\".");
    }
}

void CIoSession::PrepareDirectWrite(std::string_view bytes) noexcept
{
    // A caller may write several queries before reading their replies: only the first starts afresh.
    if (!buffer_ || replies_->CallerRepliesOwed() || replies_->DirectQueriesIn(bytes) == 0) return;
    buffer_->DropReadSide();
    // What has arrived, and nothing more: the caller's bytes never wait for an answer still owed (one that
    // comes later reaches the caller's read, as the README says; the driver's next query gets back in step).
    DropArrived(NowMs());
    replies_->DropEnded();
}

void CIoSession::NoteDirectWrite(std::string_view bytes, HRESULT result) noexcept
{
    if (FAILED(result)) replies_->DirectWriteFailed(bytes);
    else replies_->DirectWrite(bytes);
}

HRESULT CIoSession::ReadDirectMessage(CStrA& message)
{
    message.Clear();
    if (!buffer_) return NotInitialized();
    long timeout = kKeepTimeout;
    RETURN_IF_FAILED(GetTimeout(&timeout));
    // One wait for the read: a message skipped does not start it again. Without a timeout a read waits for ever, as the device's own reads do.
    const Millis deadline = timeout < 0 ? ~Millis{0} : NowMs() + static_cast<Millis>(timeout);
    // An identity line that answers nothing owed, and the status of its read: the answer unless
    // another message follows it within kAloneQuietMs ([alone]).
    CStrA alone;
    HRESULT aloneStatus = S_OK;
    for (;;) {
        const long left = timeout < 0 ? LONG_MAX : MsUntil(NowMs(), deadline);
        const long first = alone.empty() ? left : LookBehindMs(kAloneQuietMs, left);
        DeviceMessage found = DeviceMessage::None;
        HRESULT status = S_OK;
        RETURN_IF_FAILED(ReadDeviceMessage(first, deadline, static_cast<size_t>(kMaxResponseBytes), message, &found, &status));
        if (!alone.empty()) {
            if (found == DeviceMessage::None) {
                ::SetErrorInfo(0, nullptr);  // the quiet that showed it alone is no failure
                replies_->DirectAloneTaken();
                message = alone;
                return aloneStatus;
            }
            alone.Clear();  // it came on its own
        }
        if (found != DeviceMessage::Whole) return DirectReadFailed(found, message, status, timeout);
        switch (replies_->DirectMessage(message.view())) {
        case ReplyState::Verdict::Take:
            return status;
        case ReplyState::Verdict::Alone:
            alone = message;
            aloneStatus = status;
            break;
        case ReplyState::Verdict::GivenUp:
            return GivenUpAtRecoveryLine(message);
        case ReplyState::Verdict::Skip:
            break;
        }
    }
}

HRESULT CIoSession::DirectReadFailed(DeviceMessage found, CStrA& message, HRESULT status, long timeout)
{
    if (found == DeviceMessage::Cut) {
        replies_->DirectMessageCut();
        // A message without end within the cap: whatever it is, the caller gets none of it.
        if (message.size() >= static_cast<size_t>(kMaxResponseBytes))
            return reporter_->ReportUnexpectedResponse("The response is longer than the session accepts.");
    } else {
        replies_->DirectReadTimedOut();
    }
    if (!FAILED(status)) return E_FAIL;
    return timeout < 0 ? status : RedescribeTimeout(status, timeout);
}

HRESULT CIoSession::GivenUpAtRecoveryLine(CStrA& message)
{
    const std::string_view line = WithoutLineEnds(message.view());
    CStrA detail("The instrument sent ");
    detail += QuotedLine(line);
    detail += ", the answer still owed to an earlier \"";
    detail += SyncQuery(NumbersJoinedToIdentity(line, replies_->Identity().view()));
    detail += "\" of the driver's and shaped as this line's: it went to that query, and this line's answer is given up.";
    message.Clear();
    return reporter_->ReportUnexpectedResponse(detail);
}

HRESULT CIoSession::ReplyMismatch(const char* detail)
{
    replies_->ReplyDidNotFit();
    return reporter_->ReportUnexpectedResponse(detail);
}

HRESULT CIoSession::NoteQueryWrite(HRESULT hr, bool asksIdentity, unsigned long deviceWrites) noexcept
{
    if (SUCCEEDED(hr)) replies_->QuerySent(asksIdentity);
    else if (buffer_->DeviceWrites() != deviceWrites) replies_->QueryWriteFailed();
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
    const unsigned long writes = buffer_->DeviceWrites();
    HRESULT hr = DropWriteOnFailure(PrintfAdvancing<CFormattedIo>(buffer_.get(), formatter_, writeFormat, args));
    if (SUCCEEDED(hr)) hr = buffer_->FlushWrite(true);
    RETURN_IF_FAILED(NoteQueryWrite(hr, false, writes));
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
    // The status poll reads its own query's answer: the rest of this response goes first, or the poll takes it.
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
    const unsigned long writes = buffer_->DeviceWrites();
    return NoteQueryWrite(WriteStringNoPoll(command, true, timeout), IsIdentityQuery(command.view()), writes);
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
