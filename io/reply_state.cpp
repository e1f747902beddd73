#include "io/reply_state.h"
#include "io/identity_line.h"
#include <algorithm>

namespace zk {

namespace {

using Asks = ProgramScan::Asks;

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

ProgramScan::Asks ProgramScan::EndLine() noexcept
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

long long ProgramScan::BlockBytesLeft() const noexcept
{
    if (block_ == Block::Data) return static_cast<long long>(dataLeft_);
    return block_ == Block::Length ? kLengthUnread : 0;
}

// ---- answers in order ---------------------------------------------------------------------------

void ReplyState::Answers::PushBack(AnswerKind kind, long count)
{
    if (count <= 0) return;
    if (!runs_.empty() && runs_.back().kind == kind) runs_.back().count += count;
    else runs_.push_back({kind, count});
    size_ += count;
    if (kind == AnswerKind::Ordinary) ordinary_ += count;
}

void ReplyState::Answers::PushFront(AnswerKind kind)
{
    if (!runs_.empty() && runs_.front().kind == kind) ++runs_.front().count;
    else runs_.push_front({kind, 1});
    ++size_;
    if (kind == AnswerKind::Ordinary) ++ordinary_;
}

void ReplyState::Answers::PopFront() noexcept
{
    if (runs_.empty()) return;
    --size_;
    if (runs_.front().kind == AnswerKind::Ordinary) --ordinary_;
    if (--runs_.front().count == 0) runs_.pop_front();
}

void ReplyState::Answers::OrdinaryCame() noexcept
{
    PassIdentities();
    PopFront();
}

void ReplyState::Answers::PassIdentities() noexcept
{
    while (!runs_.empty() && runs_.front().kind != AnswerKind::Ordinary) {
        size_ -= runs_.front().count;
        runs_.pop_front();
    }
}

long ReplyState::Answers::Identities() const noexcept { return size_ - ordinary_; }

void ReplyState::Answers::Clear() noexcept
{
    runs_.clear();
    size_ = ordinary_ = 0;
}

// ---- judging a message ---------------------------------------------------------------------------

bool ReplyState::ShapedLikeIdentity(std::string_view message) const noexcept
{
    return IdentityKnown() && message.size() <= JudgedBytes() && IsIdentityShaped(message);
}

ReplyState::Sight ReplyState::See(std::string_view message)
{
    if (restsOwed_ > 0) {
        --restsOwed_;
        return Sight::Ordinary;
    }
    const AnswerKind first = queue_.Size() > 0 ? queue_.Front() : AnswerKind::Ordinary;
    const bool identityFirst = queue_.Size() > 0 && first != AnswerKind::Ordinary;
    if (RecogniseIdentity(message)) {
        if (queue_.Ordinary() == 0) {
            queue_.PopFront();
            return Sight::Identity;
        }
        if (!identityFirst) return Sight::Unplaced;
        queue_.PopFront();
        return Sight::Stray;
    }
    if (!ShapedLikeIdentity(message)) {
        queue_.OrdinaryCame();
        return Sight::Ordinary;
    }
    // A line shaped like another instrument's identity: with an identity answer owed first, that
    // answer (another instrument answered who is there); with no ordinary answer owed, the answer in a
    // recovery's place; else a reply shaped like an identity (a list of names, an error text).
    const bool inPlace = queue_.Ordinary() == 0;
    if (identityFirst || inPlace) queue_.PopFront();
    else queue_.OrdinaryCame();
    return inPlace ? Sight::ForeignAnswer : Sight::ForeignReply;
}

// ---- the driver's exchanges ---------------------------------------------------------------------

void ReplyState::QuerySent(bool asksIdentity)
{
    queue_.PushBack(asksIdentity ? AnswerKind::Identity : AnswerKind::Ordinary);
    awaitingIdentity_ = asksIdentity;
}

void ReplyState::MessageEnded() noexcept
{
    // The identity query's read took the first identity answer owed, whichever: they are one text.
    if (awaitingIdentity_ && queue_.Size() > 0 && queue_.Front() != AnswerKind::Ordinary) queue_.PopFront();
    else queue_.OrdinaryCame();
}

// The message being read was owed until a read ended it: its rest is that answer. One nobody counted
// (a block's data read on past a terminator byte) is owed first; the read that goes on ends it.
void ReplyState::MessageCut()
{
    if (queue_.Ordinary() == 0) queue_.PushFront(AnswerKind::Ordinary);
}

void ReplyState::ReplyDidNotFit() noexcept { outOfStep_ = true; }

void ReplyState::QueryWriteFailed()
{
    queue_.PushBack(AnswerKind::Ordinary);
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
    if (restsOwed_ > 0) {
        --restsOwed_;
        return Verdict::Skip;
    }
    // The query's answer is the first ordinary message (the read that takes it tells MessageEnded);
    // what answers an identity answer owed ahead, or nothing, is dropped.
    const bool identityFirst = queue_.Size() > 0 && queue_.Front() != AnswerKind::Ordinary;
    if (!RecogniseIdentity(message) && !(identityFirst && ShapedLikeIdentity(message))) return Verdict::Take;
    if (identityFirst) queue_.PopFront();
    return Verdict::Skip;
}

// ---- the drop, recoveries -----------------------------------------------------------------------

void ReplyState::QueryComing()
{
    // The caller's lines were written after every answer owed, so their answers come after them.
    for (const Asks asks : callerLines_) queue_.PushBack(asks == Asks::Reply ? AnswerKind::Ordinary : AnswerKind::CallersIdentity);
    ClearCallerLines();
}

void ReplyState::RestOwed() noexcept { ++restsOwed_; }

void ReplyState::DropEnded() noexcept
{
    if (restsOwed_ + queue_.Ordinary() > 0) outOfStep_ = true;
}

void ReplyState::DropFailed() noexcept { outOfStep_ = true; }

// ---- the caller's direct I/O --------------------------------------------------------------------

void ReplyState::PushCallerLine(Asks asks)
{
    if (asks == Asks::Nothing) return;
    callerLines_.push_back(asks);
    if (asks == Asks::Reply) ++callerOrdinary_;
}

void ReplyState::ClearCallerLines() noexcept
{
    callerLines_.clear();
    callerOrdinary_ = 0;
}

void ReplyState::DirectWrite(std::string_view bytes)
{
    scan_.Feed(bytes, [this](Asks asks) { PushCallerLine(asks); });
}

void ReplyState::DirectWriteFailed(std::string_view bytes)
{
    // Counted as though every byte went (an answer counted that never comes costs a wait, one not
    // counted could answer a later query); the message counts as begun, so that the driver's next
    // message ends it first (an empty line, if nothing went, is harmless).
    ProgramScan copy = scan_;
    copy.Feed(bytes, [this](Asks asks) { PushCallerLine(asks); });
    scan_.MarkBegun();
    outOfStep_ = true;
}

ReplyState::Verdict ReplyState::DirectMessage(std::string_view message)
{
    if (restsOwed_ > 0) {
        --restsOwed_;
        return Verdict::Skip;
    }
    if (callerLines_.empty()) {
        // The caller asked nothing: it reads what the driver left, never an identity answer.
        const Sight sight = See(message);
        return sight == Sight::Ordinary || sight == Sight::ForeignReply || sight == Sight::ForeignAnswer ? Verdict::Take : Verdict::Skip;
    }
    const Asks oldest = callerLines_.front();
    bool theirs = false;
    switch (oldest) {
    case Asks::Reply:
        // Anything but this instrument's identity line: an answer owed ahead may have been lost, and one
        // dropped in its place would give the caller's next line this one's answer.
        theirs = !RecogniseIdentity(message);
        break;
    case Asks::Identity:
        // An identity line alone; another instrument's answers the caller's query too: the caller asked
        // who is there.
        theirs = IsIdentityShaped(message) && !HasUnitSeparator(message);
        break;
    case Asks::IdentityFirst:
        theirs = IsIdentityShaped(message) && HasUnitSeparator(message);
        break;
    case Asks::Nothing:
        break;
    }
    if (!theirs) {
        // Someone else's: an identity answer owed ahead, a line the instrument sent on its own, an
        // ordinary answer of the driver's.
        (void)See(message);
        return Verdict::Skip;
    }
    // The driver's ordinary answers owed may have been lost: they stay owed (a drop waits for them once
    // more); no identity answer owed can come after the caller's ordinary one.
    if (oldest == Asks::Reply) {
        queue_.PassIdentities();
        --callerOrdinary_;
    }
    callerLines_.pop_front();
    return Verdict::Take;
}

void ReplyState::DirectMessageCut()
{
    if (!callerLines_.empty()) {
        if (callerLines_.front() == Asks::Reply) --callerOrdinary_;
        callerLines_.pop_front();
    }
    ++restsOwed_;
}

void ReplyState::CallerMessageEnded()
{
    // Inside a block's data the line end is data: the instrument still reads the block, and what
    // it makes of the bytes that follow is unknown.
    if (scan_.BlockBytesLeft() != 0) outOfStep_ = true;
    PushCallerLine(scan_.EndLine());
}

// ---- getting back in step -----------------------------------------------------------------------

void ReplyState::SetIdentity(std::string_view answer) { identity_ = CStrA(WithoutLineEnds(answer)); }

void ReplyState::IdentitySent()
{
    QueryComing();
    queue_.PushBack(AnswerKind::Identity);
    awaitingIdentity_ = false;
}

void ReplyState::BackInStep() noexcept
{
    restsOwed_ = 0;
    queue_.Clear();
    ClearCallerLines();
    outOfStep_ = false;
}

void ReplyState::Forget() noexcept
{
    restsOwed_ = 0;
    queue_.Clear();
    ClearCallerLines();
    awaitingIdentity_ = outOfStep_ = false;
    scan_ = ProgramScan();
    identity_.Clear();
}

size_t ReplyState::JudgedBytes() const noexcept { return std::max(kMaxIdentityBytes, identity_.size() + kMaxIdentityBytes); }

bool ReplyState::RecogniseIdentity(std::string_view message)
{
    if (identity_.empty() || message.size() > JudgedBytes() || !SameInstrument(identity_.view(), message)) return false;
    // The instrument's new text, unless the answer holds more than the identity ("*IDN?;*OPC?").
    const std::string_view text = WithoutLineEnds(message);
    if (text != identity_.view() && !HasUnitSeparator(text)) identity_ = CStrA(text);
    return true;
}

// ---- one attempt to get back in step ------------------------------------------------------------

ResyncAttempt::ResyncAttempt(long timeoutMs, Millis now) noexcept
    : timeout_(std::max(timeoutMs, 0L)), start_(now),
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

void ResyncAttempt::Saw(ReplyState::Sight sight, std::string_view message, Millis now)
{
    if (outcome_ != Outcome::Reading) return;
    cameAny_ = true;
    switch (sight) {
    case ReplyState::Sight::Ordinary:
        // Whatever line came before it was not the answer, which comes last.
        candidate_ = foreignInPlace_ = false;
        foreign_.Clear();
        break;
    case ReplyState::Sight::ForeignReply:
        // Counted as a reply; named if nothing else comes.
        candidate_ = foreignInPlace_ = false;
        foreign_ = CStrA(message);
        break;
    case ReplyState::Sight::ForeignAnswer:
        candidate_ = false;
        foreign_ = CStrA(message);
        foreignInPlace_ = true;
        foreignAt_ = now;
        break;
    case ReplyState::Sight::Identity:
        outcome_ = Outcome::InStep;
        return;
    case ReplyState::Sight::Stray:
        // An earlier identity answer ahead of an ordinary one, or, that one lost (the count errs high),
        // this attempt's own with everything before it lost: as good as an unplaced line.
    case ReplyState::Sight::Unplaced:
        candidate_ = true;
        candidateAt_ = now;
        foreign_.Clear();
        foreignInPlace_ = false;
        break;
    }
    if (now >= deadline_) Finish();
}

void ResyncAttempt::Cut() noexcept
{
    if (outcome_ != Outcome::Reading) return;
    cameAny_ = true;
    foreignInPlace_ = false;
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
    else if (candidate_) outcome_ = Outcome::NotQuiet;
    else if (cameAny_) outcome_ = Outcome::NoIdentity;
    else outcome_ = Outcome::NoAnswer;
}

} // namespace zk
