// What the session knows of the replies the instrument may still send, and of the message a
// caller's direct write has left on the link: the one owner of that state. Every change is one of the
// events below, and every transition is in reply_state.cpp.
//
// Replies owed: a reply, or the rest of one, that the instrument may still send and no read will
// take. The driver's own (a query whose read failed, stopped part way or never ran; the resync
// query's answer not seen yet) and the caller's (direct queries whose replies no direct read has
// taken yet) are counted apart: a caller may write several direct queries before reading their
// replies, and only the driver's next query makes the caller's replies nobody's. The instrument
// answers in order, so every reply owed comes before the answer to the next query.
//
// Out of step: the session cannot tell whether the next message is the next query's answer (a
// reply owed did not come within the wait, a reply did not fit its query, a drop or a query's
// write failed). Only the resync's own answer puts it back in step.
//
// The caller's message: a direct write is the caller's bytes, sent as they are. The session follows
// them through lines, quoted text and IEEE 488.2 blocks (definite and indefinite length), so that it
// knows how many queries they asked and whether they left a message without its end, which the
// driver's next message must not go into.
//
// No lock: the session's callers serialise (the driver's member frame holds its lock).
#pragma once
#include "base/cstr.h"
#include <string_view>

namespace zk {

// Where a caller's bytes have left the instrument's input parser.
class ProgramScan {
public:
    // Takes bytes as the instrument reads them; returns the lines they ended that asked a query
    // (a "?" outside quoted text and block data).
    long Feed(std::string_view bytes) noexcept;
    // The lines these bytes would end that ask a query, the scan itself unchanged.
    [[nodiscard]] long QueriesIn(std::string_view bytes) const noexcept;
    // The line in progress is ended from outside (a terminator sent after it); whether it asked a query.
    bool EndLine() noexcept;
    // A write stopped somewhere in its bytes: a line counts as begun.
    void MarkBegun() noexcept { begun_ = true; }
    // Whether no line has begun since the last line end.
    [[nodiscard]] bool AtBoundary() const noexcept { return !begun_; }
    // Whether the bytes stopped inside a definite-length block's data, where a line end is data.
    [[nodiscard]] bool InBlockData() const noexcept { return block_ == Block::Data || block_ == Block::Length; }
    void Reset() noexcept { *this = ProgramScan(); }

private:
    // A block: "#", one digit n, n digits of length, that many data bytes; "#0" data runs to the
    // line end. A "#" not followed by a digit is no block (a "#H1F" number).
    enum class Block : unsigned char { None, Hash, Length, Data, ToLineEnd };
    bool Step(char c) noexcept;  // one byte; true when it ended a line that asked a query

    bool begun_ = false;
    bool asks_ = false;
    char quote_ = 0;
    Block block_ = Block::None;
    int lengthDigits_ = 0;
    unsigned long long dataLeft_ = 0;
};

class ReplyState {
public:
    // ---- the driver's exchanges ----
    // A query of the driver's went out whole: its reply is owed until a read ends a message.
    void QuerySent() noexcept;
    // A read of the driver's ended a message.
    void MessageEnded() noexcept;
    // A message was left before its end (a read failed part way, a new command dropped the rest):
    // its rest is owed.
    void MessageCut() noexcept;
    // A reply did not fit its query: the session may be a reply behind.
    void ReplyDidNotFit() noexcept;
    // A query's write failed: what the instrument took of it, and whether it will answer, is unknown.
    void QueryWriteFailed() noexcept;

    // ---- the drop before a query ----
    // The drop took `ended` whole messages; `cut`: it left one that began and did not end.
    void Dropped(long ended, bool cut) noexcept;
    // The drop failed: what waits is unknown.
    void DropFailed() noexcept;

    // ---- the caller's direct I/O ----
    // The caller's bytes went out.
    void DirectWrite(std::string_view bytes) noexcept;
    // A direct write failed: some of its bytes may have gone.
    void DirectWriteFailed() noexcept;
    // A direct read ended a message: the oldest reply owed came.
    void DirectRead() noexcept;
    // The session ended the caller's message with the write terminator.
    void CallerMessageEnded() noexcept;

    // ---- getting back in step ----
    // The instrument's identity: the resync query and the answer only it gets. An empty answer is
    // none to recognise.
    void SetIdentity(const CStrA& query, std::string_view answer);
    // The resync query went out.
    void IdentitySent() noexcept;
    // The resync query's own answer was seen, and what came before it dropped: in step.
    void IdentitySeen() noexcept;
    // A new link, or none: nothing owed, nothing to recognise.
    void Forget() noexcept;

    // ---- questions ----
    [[nodiscard]] long Owed() const noexcept { return driverOwed_ + callerOwed_; }
    [[nodiscard]] bool CallerRepliesOwed() const noexcept { return callerOwed_ > 0; }
    [[nodiscard]] bool OutOfStep() const noexcept { return outOfStep_; }
    [[nodiscard]] bool CallerMessageOpen() const noexcept { return !scan_.AtBoundary(); }
    [[nodiscard]] long DirectQueriesIn(std::string_view bytes) const noexcept { return scan_.QueriesIn(bytes); }
    [[nodiscard]] bool IdentityKnown() const noexcept { return !identityQuery_.empty(); }
    [[nodiscard]] const CStrA& IdentityQuery() const noexcept { return identityQuery_; }
    // Whether a message (line ends included or not) is the identity's answer.
    [[nodiscard]] bool IsIdentity(std::string_view message) const noexcept;
    // The longest message that can be the identity's answer, line ends included.
    [[nodiscard]] size_t IdentityLength() const noexcept { return identityAnswer_.size() + 2; }

private:
    long driverOwed_ = 0;
    long callerOwed_ = 0;
    bool outOfStep_ = false;
    ProgramScan scan_;
    CStrA identityQuery_;
    CStrA identityAnswer_;  // without trailing line ends
};

} // namespace zk
