#include "io/reply_state.h"
#include <algorithm>

namespace zk {

namespace {

std::string_view WithoutLineEnds(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A block's length field has at most nine digits; more would be no block an instrument reads.
constexpr int kMaxLengthDigits = 9;

} // namespace

// ---- the caller's bytes -------------------------------------------------------------------------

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
        if (c >= '1' && c <= '9') {
            lengthDigits_ = c - '0';
            dataLeft_ = 0;
            block_ = lengthDigits_ <= kMaxLengthDigits ? Block::Length : Block::None;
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
    if (c == '\n') {
        const bool asked = asks_;
        *this = ProgramScan();
        return asked;
    }
    begun_ = true;
    if (block_ == Block::ToLineEnd) return false;
    if (quote_) {
        if (c == quote_) quote_ = 0;  // a doubled quote closes and opens again
    } else if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '#') {
        block_ = Block::Hash;
    } else if (c == '?') {
        asks_ = true;
    }
    return false;
}

long ProgramScan::Feed(std::string_view bytes) noexcept
{
    long queries = 0;
    for (char c : bytes)
        if (Step(c)) ++queries;
    return queries;
}

long ProgramScan::QueriesIn(std::string_view bytes) const noexcept
{
    ProgramScan copy = *this;
    return copy.Feed(bytes);
}

bool ProgramScan::EndLine() noexcept
{
    const bool asked = asks_;
    Reset();
    return asked;
}

// ---- transitions --------------------------------------------------------------------------------

void ReplyState::QuerySent() noexcept { ++driverOwed_; }

void ReplyState::MessageEnded() noexcept
{
    if (driverOwed_ > 0) --driverOwed_;
}

void ReplyState::MessageCut() noexcept { driverOwed_ = std::max(driverOwed_, 1L); }

void ReplyState::ReplyDidNotFit() noexcept { outOfStep_ = true; }

void ReplyState::QueryWriteFailed() noexcept { outOfStep_ = true; }

void ReplyState::Dropped(long ended, bool cut) noexcept
{
    const long left = std::max(0L, Owed() - ended);
    callerOwed_ = 0;
    // What may still come is counted high rather than low: the resync takes an identity answer for
    // its own only after that many messages, and an answer taken too early would answer the next query.
    driverOwed_ = left + (cut ? 1 : 0);
    if (driverOwed_ > 0) outOfStep_ = true;
}

void ReplyState::DropFailed() noexcept
{
    driverOwed_ += callerOwed_;
    callerOwed_ = 0;
    outOfStep_ = true;
}

void ReplyState::DirectWrite(std::string_view bytes) noexcept { callerOwed_ += scan_.Feed(bytes); }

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

void ReplyState::CallerMessageEnded() noexcept
{
    // Inside a block's data the line end is data: the instrument still reads the block, and what
    // it makes of the bytes that follow is unknown.
    if (scan_.InBlockData()) outOfStep_ = true;
    if (scan_.EndLine()) ++callerOwed_;
}

void ReplyState::SetIdentity(const CStrA& query, std::string_view answer)
{
    identityAnswer_ = CStrA(WithoutLineEnds(answer));
    identityQuery_ = identityAnswer_.empty() ? CStrA() : query;
}

void ReplyState::IdentitySent() noexcept
{
    driverOwed_ += callerOwed_ + 1;
    callerOwed_ = 0;
}

void ReplyState::IdentitySeen() noexcept
{
    driverOwed_ = callerOwed_ = 0;
    outOfStep_ = false;
}

void ReplyState::Forget() noexcept
{
    driverOwed_ = callerOwed_ = 0;
    outOfStep_ = false;
    scan_.Reset();
    identityQuery_.Clear();
    identityAnswer_.Clear();
}

bool ReplyState::IsIdentity(std::string_view message) const noexcept
{
    return !identityAnswer_.empty() && WithoutLineEnds(message) == identityAnswer_.view();
}

} // namespace zk
