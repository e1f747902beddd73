#include "io/reply_state.h"
#include "io/identity_line.h"
#include <algorithm>

namespace zk {

namespace {

using Asks = ProgramScan::Asks;

std::string_view WithoutLineEnds(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

char Upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// What ends a unit's header besides ";" and the line end: blanks before its arguments, and the start
// of quoted text or a block, which no header holds.
bool EndsHeader(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '\'' || c == '#'; }

// Whether a message holds more than one response unit: a ";" outside quoted text.
bool HasUnitSeparator(std::string_view message) noexcept
{
    char quote = 0;
    for (char c : message) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- the caller's bytes -------------------------------------------------------------------------

void ProgramScan::EndHeader() noexcept
{
    if (head_ == Head::Header && headMatched_ == static_cast<int>(kIdentityQuery.size())) unitIsIdentity_ = true;
    head_ = Head::Past;
}

void ProgramScan::EndUnit() noexcept
{
    EndHeader();
    if (unitAsks_) {
        if (queries_ == 0) firstIsIdentity_ = unitIsIdentity_;
        queries_ = std::min(queries_ + 1, 2);
    }
    head_ = Head::Leading;
    headMatched_ = 0;
    unitAsks_ = false;
    unitIsIdentity_ = false;
}

ProgramScan::Asks ProgramScan::LineEnded() noexcept
{
    EndUnit();
    const Asks asks = queries_ == 0 ? Asks::Nothing
                      : firstIsIdentity_ ? (queries_ == 1 ? Asks::Identity : Asks::IdentityFirst)
                                         : Asks::Reply;
    *this = ProgramScan();
    return asks;
}

bool ProgramScan::Step(char c) noexcept
{
    switch (block_) {
    case Block::Data:
        if (--dataLeft_ == 0) block_ = Block::None;
        return false;
    case Block::Length:
        if (IsDigit(c)) {
            dataLeft_ = dataLeft_ * 10 + static_cast<unsigned>(c - '0');
            if (--lengthDigits_ == 0) block_ = dataLeft_ > 0 ? Block::Data : Block::None;
            return false;
        }
        block_ = Block::None;  // a broken header: the byte is read as text again
        break;
    case Block::Hash:
        // One digit names the length's digits (at most nine, so the length fits easily); "#0" is a
        // block to the line end.
        if (c >= '1' && c <= '9') {
            lengthDigits_ = c - '0';
            dataLeft_ = 0;
            block_ = Block::Length;
            return false;
        }
        if (c == '0') {
            block_ = Block::ToLineEnd;
            return false;
        }
        block_ = Block::None;
        break;
    case Block::ToLineEnd:
    case Block::None:
        break;
    }
    if (c == '\n') return true;
    begun_ = true;
    if (block_ == Block::ToLineEnd) return false;
    if (quote_) {
        if (c == quote_) quote_ = 0;  // a doubled quote closes and opens again
        return false;
    }
    if (c == ';') {
        EndUnit();
        return false;
    }
    if (head_ == Head::Leading && !EndsHeader(c)) {
        head_ = Head::Header;
        if (c == ':') return false;  // a header may start with a colon: ":*IDN?" is the identity query too
    }
    if (head_ == Head::Header) {
        if (EndsHeader(c)) {
            EndHeader();
        } else if (headMatched_ >= 0) {
            const bool next = headMatched_ < static_cast<int>(kIdentityQuery.size())
                && Upper(c) == kIdentityQuery[static_cast<size_t>(headMatched_)];
            headMatched_ = next ? headMatched_ + 1 : -1;
        }
    }
    if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '#') {
        block_ = Block::Hash;
    } else if (c == '?') {
        unitAsks_ = true;
    }
    return false;
}

long ProgramScan::QueriesIn(std::string_view bytes) const noexcept
{
    ProgramScan copy = *this;
    long queries = 0;
    copy.Feed(bytes, [&](Asks asks) { queries += asks != Asks::Nothing ? 1 : 0; });
    return queries;
}

ProgramScan::Asks ProgramScan::EndLine() noexcept { return LineEnded(); }

long long ProgramScan::BlockBytesLeft() const noexcept
{
    if (block_ == Block::Data) return static_cast<long long>(dataLeft_);
    return block_ == Block::Length ? kLengthUnread : 0;
}

// ---- the caller's lines -------------------------------------------------------------------------

void ReplyState::CallerLines::Push(Asks asks)
{
    if (!runs_.empty() && runs_.back().asks == asks) ++runs_.back().count;
    else runs_.push_back({asks, 1});
    if (asks == Asks::Reply) ++ordinary_;
}

void ReplyState::CallerLines::PopOldest() noexcept
{
    if (runs_.empty()) return;
    if (runs_.front().asks == Asks::Reply) --ordinary_;
    if (--runs_.front().count == 0) runs_.pop_front();
}

void ReplyState::CallerLines::Clear() noexcept
{
    runs_.clear();
    ordinary_ = 0;
}

// ---- the driver's exchanges ---------------------------------------------------------------------

void ReplyState::QuerySent(bool asksIdentity) noexcept
{
    ++driverOwed_;
    awaitingIdentity_ = asksIdentity;
}

void ReplyState::MessageEnded() noexcept
{
    if (driverOwed_ > 0) --driverOwed_;
}

// The message being read was counted when its query went out and no read ended it: its rest is that
// one. A message nobody counted adds one.
void ReplyState::MessageCut() noexcept { driverOwed_ = std::max(driverOwed_, 1L); }

void ReplyState::ReplyDidNotFit() noexcept { outOfStep_ = true; }

void ReplyState::QueryWriteFailed() noexcept
{
    ++driverOwed_;
    awaitingIdentity_ = false;
    outOfStep_ = true;
}

ReplyState::Verdict ReplyState::DriverMessage(std::string_view message)
{
    if (awaitingIdentity_) {
        // The identity query's own read takes any line; one shaped like an identity is kept as the
        // instrument's new text when it names the same instrument.
        if (IsIdentityShaped(message)) (void)RecogniseIdentity(message);
        return Verdict::Take;
    }
    return RecogniseIdentity(message) ? Verdict::Skip : Verdict::Take;
}

// ---- the drop, recoveries -----------------------------------------------------------------------

ReplyState::Kind ReplyState::Classify(std::string_view message)
{
    if (RecogniseIdentity(message)) return Kind::Identity;
    return IdentityKnown() && message.size() <= JudgedBytes() && IsIdentityShaped(message) ? Kind::Foreign : Kind::Ordinary;
}

void ReplyState::CallerLinesToDriver() noexcept
{
    driverOwed_ += callerLines_.Ordinary();
    callerLines_.Clear();
}

void ReplyState::Dropped(long ordinary, bool cut) noexcept
{
    CallerLinesToDriver();
    const long left = std::max(0L, driverOwed_ + restsOwed_ - ordinary);
    restsOwed_ = 0;
    driverOwed_ = left + (cut ? 1 : 0);
    if (driverOwed_ > 0) outOfStep_ = true;
}

void ReplyState::DropFailed() noexcept
{
    CallerLinesToDriver();
    driverOwed_ += restsOwed_;
    restsOwed_ = 0;
    outOfStep_ = true;
}

// ---- the caller's direct I/O --------------------------------------------------------------------

void ReplyState::DirectWrite(std::string_view bytes)
{
    scan_.Feed(bytes, [this](Asks asks) {
        if (asks != Asks::Nothing) callerLines_.Push(asks);
    });
}

void ReplyState::DirectWriteFailed(std::string_view bytes)
{
    // Counted as though every byte went (an answer counted that never comes costs a wait, one not
    // counted could answer a later query); the message counts as begun, so that the driver's next
    // message ends it first (an empty line, if nothing went, is harmless).
    ProgramScan copy = scan_;
    copy.Feed(bytes, [this](Asks asks) { driverOwed_ += asks == Asks::Reply ? 1 : 0; });
    scan_.MarkBegun();
    outOfStep_ = true;
}

ReplyState::Verdict ReplyState::DirectMessage(std::string_view message)
{
    if (restsOwed_ > 0) {
        --restsOwed_;
        return Verdict::Skip;
    }
    const bool identityLine = RecogniseIdentity(message);
    if (callerLines_.Empty()) {
        // The caller asked nothing: it reads what the driver left, never an identity line.
        if (identityLine) return Verdict::Skip;
        if (driverOwed_ > 0) --driverOwed_;
        return Verdict::Take;
    }
    bool theirs = false;
    switch (callerLines_.Oldest()) {
    case Asks::Reply:
        theirs = !identityLine;
        break;
    case Asks::Identity:
        // Another instrument's identity answers the caller's query too: the caller asked who is there.
        theirs = IsIdentityShaped(message);
        break;
    case Asks::IdentityFirst:
        theirs = IsIdentityShaped(message) && HasUnitSeparator(message);
        break;
    case Asks::Nothing:
        break;
    }
    if (!theirs) {
        // An ordinary message no identity query's answer: one the driver left.
        if (!identityLine && driverOwed_ > 0) --driverOwed_;
        return Verdict::Skip;
    }
    callerLines_.PopOldest();
    return Verdict::Take;
}

void ReplyState::DirectMessageCut() noexcept
{
    if (callerLines_.Empty()) {
        MessageCut();
        return;
    }
    callerLines_.PopOldest();
    ++restsOwed_;
}

void ReplyState::CallerMessageEnded()
{
    // Inside a block's data the line end is data: the instrument still reads the block, and what
    // it makes of the bytes that follow is unknown.
    if (scan_.BlockBytesLeft() != 0) outOfStep_ = true;
    const Asks asks = scan_.EndLine();
    if (asks != Asks::Nothing) callerLines_.Push(asks);
}

// ---- getting back in step -----------------------------------------------------------------------

void ReplyState::SetIdentity(std::string_view answer) { identity_ = CStrA(WithoutLineEnds(answer)); }

long ReplyState::IdentitySent() noexcept
{
    CallerLinesToDriver();
    driverOwed_ += restsOwed_;
    restsOwed_ = 0;
    awaitingIdentity_ = false;
    return driverOwed_;
}

void ReplyState::BackInStep() noexcept
{
    driverOwed_ = restsOwed_ = 0;
    callerLines_.Clear();
    outOfStep_ = false;
}

void ReplyState::StillOwed(long ordinary) noexcept { driverOwed_ = std::max(ordinary, 0L); }

void ReplyState::AssumeInStep() noexcept { BackInStep(); }

void ReplyState::Forget() noexcept
{
    driverOwed_ = restsOwed_ = 0;
    callerLines_.Clear();
    awaitingIdentity_ = outOfStep_ = false;
    scan_ = ProgramScan();
    identity_.Clear();
}

size_t ReplyState::JudgedBytes() const noexcept { return std::max(kMaxIdentityBytes, identity_.size() + kMaxIdentityBytes); }

bool ReplyState::RecogniseIdentity(std::string_view message)
{
    if (identity_.empty() || message.size() > JudgedBytes() || !SameInstrument(identity_.view(), message)) return false;
    const std::string_view text = WithoutLineEnds(message);
    if (text != identity_.view()) identity_ = CStrA(text);
    return true;
}

// ---- one attempt to get back in step ------------------------------------------------------------

ResyncAttempt::ResyncAttempt(long ahead, long timeoutMs, Millis now) noexcept
    : ahead_(std::max(ahead, 0L)), timeout_(std::max(timeoutMs, 0L)), start_(now),
      deadline_(now + static_cast<Millis>(kResyncTimeouts) * static_cast<Millis>(timeout_))
{
}

long ResyncAttempt::WaitMs(Millis now) const noexcept
{
    if (outcome_ != Outcome::Reading) return 0;
    Millis until = deadline_;
    if (candidate_) until = std::min(until, candidateAt_ + static_cast<Millis>(timeout_));
    if (foreignInPlace_) until = std::min(until, foreignAt_ + static_cast<Millis>(timeout_));
    return MsUntil(now, until);
}

void ResyncAttempt::Saw(ReplyState::Kind kind, std::string_view message, Millis now)
{
    if (outcome_ != Outcome::Reading) return;
    switch (kind) {
    case ReplyState::Kind::Ordinary:
        // One of those ahead; and whatever line came before it was not the answer, which comes last.
        ++seen_;
        candidate_ = foreignInPlace_ = identityCame_ = false;
        foreign_.Clear();
        break;
    case ReplyState::Kind::Foreign:
        candidate_ = false;
        foreign_ = CStrA(message);
        foreignAt_ = now;
        // In the answer's place it is the answer of another instrument; before, it may be a reply
        // shaped like an identity (a list of names, an error text), and it is counted as one.
        foreignInPlace_ = seen_ >= ahead_;
        if (!foreignInPlace_) ++seen_;
        break;
    case ReplyState::Kind::Identity:
        identityCame_ = true;
        foreign_.Clear();
        foreignInPlace_ = false;
        if (seen_ >= ahead_) {
            outcome_ = Outcome::InStep;
            return;
        }
        candidate_ = true;
        candidateAt_ = now;
        break;
    }
    if (now >= deadline_) Finish();
}

void ResyncAttempt::Cut() noexcept
{
    if (outcome_ != Outcome::Reading) return;
    cut_ = true;
    candidate_ = foreignInPlace_ = false;
    Finish();
}

void ResyncAttempt::Quiet(Millis now) noexcept
{
    if (outcome_ != Outcome::Reading) return;
    const Millis quietEnough = static_cast<Millis>(timeout_);
    if (candidate_ && now >= candidateAt_ + quietEnough) {
        outcome_ = Outcome::InStepQuiet;
    } else if (foreignInPlace_ && now >= foreignAt_ + quietEnough) {
        outcome_ = Outcome::Foreign;
    } else if (now >= deadline_) {
        Finish();
    }
}

void ResyncAttempt::Finish() noexcept
{
    if (!foreign_.empty()) outcome_ = Outcome::Foreign;
    else if (identityCame_) outcome_ = Outcome::NotQuiet;
    else if (seen_ > 0 || cut_) outcome_ = Outcome::NoIdentity;
    else outcome_ = Outcome::NoAnswer;
}

long ResyncAttempt::StillOwed() const noexcept
{
    if (outcome_ == Outcome::InStep || outcome_ == Outcome::InStepQuiet) return 0;
    return std::max(0L, ahead_ - seen_) + (cut_ ? 1 : 0);
}

} // namespace zk
