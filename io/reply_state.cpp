#include "io/reply_state.h"
#include "io/identity_line.h"
#include <algorithm>

namespace zk {

namespace {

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

} // namespace

// ---- the caller's bytes -------------------------------------------------------------------------

void ProgramScan::EndHeader() noexcept
{
    if (head_ == Head::Header && headMatched_ == static_cast<int>(kIdentityQuery.size())) identityUnit_ = true;
    head_ = Head::Past;
}

ProgramScan::LineEnd ProgramScan::EndOfLine() noexcept
{
    EndHeader();
    const LineEnd end = marks_ == 0 ? LineEnd::Plain : identityUnit_ && marks_ == 1 ? LineEnd::Identity : LineEnd::Query;
    *this = ProgramScan();
    return end;
}

ProgramScan::LineEnd ProgramScan::Step(char c) noexcept
{
    switch (block_) {
    case Block::Data:
        if (--dataLeft_ == 0) block_ = Block::None;
        return LineEnd::None;
    case Block::Length:
        if (IsDigit(c)) {
            dataLeft_ = dataLeft_ * 10 + static_cast<unsigned>(c - '0');
            if (--lengthDigits_ == 0) block_ = dataLeft_ > 0 ? Block::Data : Block::None;
            return LineEnd::None;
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
            return LineEnd::None;
        }
        if (c == '0') {
            block_ = Block::ToLineEnd;
            return LineEnd::None;
        }
        block_ = Block::None;
        break;
    case Block::ToLineEnd:
    case Block::None:
        break;
    }
    if (c == '\n') return EndOfLine();
    begun_ = true;
    if (block_ == Block::ToLineEnd) return LineEnd::None;
    if (quote_) {
        if (c == quote_) quote_ = 0;  // a doubled quote closes and opens again
        return LineEnd::None;
    }
    if (c == ';') {
        EndHeader();
        head_ = Head::Leading;
        headMatched_ = 0;
        return LineEnd::None;
    }
    if (head_ == Head::Leading && !EndsHeader(c)) head_ = Head::Header;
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
        marks_ = std::min(marks_ + 1, 2);
    }
    return LineEnd::None;
}

void ProgramScan::Count(LineEnd end, Asked& asked) noexcept
{
    if (end == LineEnd::Query || end == LineEnd::Identity) ++asked.replies;
    if (end == LineEnd::Identity) ++asked.identities;
}

ProgramScan::Asked ProgramScan::Feed(std::string_view bytes) noexcept
{
    Asked asked;
    for (char c : bytes) Count(Step(c), asked);
    return asked;
}

ProgramScan::Asked ProgramScan::QueriesIn(std::string_view bytes) const noexcept
{
    ProgramScan copy = *this;
    return copy.Feed(bytes);
}

ProgramScan::Asked ProgramScan::EndLine() noexcept
{
    Asked asked;
    Count(EndOfLine(), asked);
    return asked;
}

long long ProgramScan::BlockBytesLeft() const noexcept
{
    if (block_ == Block::Data) return static_cast<long long>(dataLeft_);
    return block_ == Block::Length ? kLengthUnread : 0;
}

// ---- transitions --------------------------------------------------------------------------------

void ReplyState::QuerySent(bool asksIdentity) noexcept
{
    ++driverOwed_;
    if (asksIdentity) ++identitiesOwed_;
    awaitingIdentity_ = asksIdentity;
}

void ReplyState::MessageEnded() noexcept
{
    if (driverOwed_ > 0) --driverOwed_;
}

void ReplyState::MessageCut() noexcept { driverOwed_ = std::max(driverOwed_, 1L); }

void ReplyState::ReplyDidNotFit() noexcept { outOfStep_ = true; }

void ReplyState::QueryWriteFailed(bool asksIdentity) noexcept
{
    // Part of it may have gone: its answer may come.
    if (asksIdentity) ++identitiesOwed_;
    awaitingIdentity_ = false;
    outOfStep_ = true;
}

bool ReplyState::TakeForStray() noexcept
{
    if (strays_ == 0) return false;
    --strays_;
    return true;
}

ReplyState::Verdict ReplyState::DriverMessage(std::string_view message)
{
    if (awaitingIdentity_) {
        // The identity query's own read takes any identity answer; before Initialize has read the
        // identity there is nothing to compare it with.
        if (IsIdentityShaped(message)) {
            if (identitiesOwed_ > 0) --identitiesOwed_;
            else (void)TakeForStray();
            (void)RecogniseIdentity(message);
        }
        return Verdict::Take;
    }
    if (!RecogniseIdentity(message)) return Verdict::Take;
    // Before the driver's query went out every reply owed came, or the session got back in step: an
    // identity line now is a stray, or nobody's.
    return TakeForStray() ? Verdict::Skip : Verdict::Mismatch;
}

void ReplyState::Dropped(long ended, bool cut) noexcept
{
    const long left = std::max(0L, Owed() - ended);
    if (left == 0 && !cut) identitiesOwed_ = 0;  // every reply owed came, the identity answers among them
    callerOwed_ = 0;
    callerIdentities_ = 0;  // nobody's now: still owed, and counted, but no read of the caller's waits
    // What may still come is counted high rather than low: the resync takes an identity answer for
    // its own only after that many messages, and an answer taken too early would answer the next query.
    driverOwed_ = left + (cut ? 1 : 0);
    if (driverOwed_ > 0) outOfStep_ = true;
}

void ReplyState::DropFailed() noexcept
{
    driverOwed_ += callerOwed_;
    callerOwed_ = 0;
    callerIdentities_ = 0;
    outOfStep_ = true;
}

ReplyState::Seen ReplyState::SeeMessage(std::string_view message)
{
    if (RecogniseIdentity(message)) {
        if (TakeForStray()) return Seen::Stray;
        IdentityAnswerCame();
        return Seen::Identity;
    }
    return IdentityKnown() && message.size() <= kMaxIdentityBytes && IsIdentityShaped(message) ? Seen::Foreign : Seen::Other;
}

void ReplyState::CallerAsked(ProgramScan::Asked asked) noexcept
{
    callerOwed_ += asked.replies;
    callerIdentities_ += asked.identities;
    identitiesOwed_ += asked.identities;
}

void ReplyState::DirectWrite(std::string_view bytes) noexcept { CallerAsked(scan_.Feed(bytes)); }

void ReplyState::DirectWriteFailed() noexcept
{
    // Whether any of the bytes went is unknown: the message counts as begun, so that the driver's
    // next message ends it first (an empty line, if nothing went, is harmless).
    scan_.MarkBegun();
    outOfStep_ = true;
}

void ReplyState::DirectRead() noexcept
{
    if (callerOwed_ > 0) --callerOwed_;
    else if (driverOwed_ > 0) --driverOwed_;
}

ReplyState::Verdict ReplyState::DirectMessage(std::string_view message)
{
    if (RecogniseIdentity(message)) {
        if (callerIdentities_ > 0) {
            // The caller asked: any identity line is its answer (a stray taken now leaves the
            // caller's own answer to be taken for the stray later).
            --callerIdentities_;
            IdentityAnswerCame();
        } else if (TakeForStray()) {
            return Verdict::Skip;
        } else if (identitiesOwed_ > 0) {
            // The driver's identity query's answer, late: the driver's replies come before the
            // caller's.
            IdentityAnswerCame();
            if (driverOwed_ > 0) --driverOwed_;
            return Verdict::Skip;
        }
    }
    DirectRead();
    return Verdict::Take;
}

void ReplyState::CallerMessageEnded() noexcept
{
    // Inside a block's data the line end is data: the instrument still reads the block, and what
    // it makes of the bytes that follow is unknown.
    if (scan_.BlockBytesLeft() != 0) outOfStep_ = true;
    CallerAsked(scan_.EndLine());
}

void ReplyState::SetIdentity(std::string_view answer) { identity_ = CStrA(WithoutLineEnds(answer)); }

void ReplyState::IdentitySent() noexcept
{
    driverOwed_ += callerOwed_ + 1;
    callerOwed_ = 0;
    callerIdentities_ = 0;
    ++identitiesOwed_;
    awaitingIdentity_ = false;
}

void ReplyState::BackInStep() noexcept
{
    driverOwed_ = callerOwed_ = callerIdentities_ = 0;
    identitiesOwed_ = strays_ = 0;
    outOfStep_ = false;
}

void ReplyState::BackInStepAfterQuiet() noexcept
{
    const long notSeen = strays_ + identitiesOwed_;
    BackInStep();
    strays_ = notSeen;
}

void ReplyState::AssumeInStep() noexcept { BackInStepAfterQuiet(); }

void ReplyState::Forget() noexcept { *this = ReplyState(); }

bool ReplyState::RecogniseIdentity(std::string_view message)
{
    if (identity_.empty() || message.size() > kMaxIdentityBytes || !SameInstrument(identity_.view(), message)) return false;
    const std::string_view text = WithoutLineEnds(message);
    if (text != identity_.view()) identity_ = CStrA(text);
    return true;
}

} // namespace zk
