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
// Identity answers owed: the answers to the identity query ("*IDN?", io/identity_line.h) that may
// still come, the driver's and the caller's, counted beside the replies owed because an identity
// answer can be recognised wherever it arrives. Those among the replies owed are counted apart from
// the strays: answers that may still come but that no reply owed counts any more, left behind when
// the session took an earlier answer for the resync's own once the link stayed quiet. A stray is
// older than every reply owed, so it arrives before them; it is dropped wherever it arrives and
// counts as no reply. A line that names the instrument as its identity did is only ever the answer
// to an identity query: a read for any other query of the driver's skips a stray, and fails on any
// other identity line as a reply that does not fit; a caller's direct read skips one when the caller's
// own bytes asked no identity. The counts err high (an answer the instrument lost stays counted): too
// high, an identity line is skipped rather than failed, or ends a resync only after a quiet link.
//
// Out of step: the session cannot tell whether the next message is the next query's answer (a
// reply owed did not come within the wait, a reply did not fit its query, a drop or a query's
// write failed). Only the resync's own answer puts it back in step.
//
// The caller's message: a direct write is the caller's bytes, sent as they are. The session follows
// them through lines, program units, quoted text and IEEE 488.2 blocks (definite and indefinite
// length), so that it knows how many queries they asked, which of them ask the identity, and whether
// they left a message without its end, which the driver's next message must not go into.
//
// No lock: the session's callers serialise (the driver's member frame holds its lock).
#pragma once
#include "base/cstr.h"
#include <string_view>

namespace zk {

// Where a caller's bytes have left the instrument's input parser.
class ProgramScan {
public:
    // The lines a run of bytes ended: those that ask a reply (a "?" outside quoted text and block
    // data; the instrument answers a line's queries in one message), and of them those whose only
    // query is the identity query, answered by an identity line alone.
    struct Asked {
        long replies = 0;
        long identities = 0;
    };
    // Takes bytes as the instrument reads them.
    Asked Feed(std::string_view bytes) noexcept;
    // What these bytes would end, the scan itself unchanged.
    [[nodiscard]] Asked QueriesIn(std::string_view bytes) const noexcept;
    // The line in progress is ended from outside (a terminator sent after it).
    Asked EndLine() noexcept;
    // A write stopped somewhere in its bytes: a line counts as begun.
    void MarkBegun() noexcept { begun_ = true; }
    // Whether no line has begun since the last line end.
    [[nodiscard]] bool AtBoundary() const noexcept { return !begun_; }
    // The data bytes of a definite-length block the instrument reads before a line end counts again:
    // 0 outside such a block, kLengthUnread while the block's length field is still incomplete.
    static constexpr long long kLengthUnread = -1;
    [[nodiscard]] long long BlockBytesLeft() const noexcept;
    void Reset() noexcept { *this = ProgramScan(); }

private:
    // A block: "#", one digit n, n digits of length, that many data bytes; "#0" data runs to the
    // line end. A "#" not followed by a digit is no block (a "#H1F" number).
    enum class Block : unsigned char { None, Hash, Length, Data, ToLineEnd };
    // The header of the program unit in progress (units are split by ";"): blanks before it, the
    // header itself, then its arguments.
    enum class Head : unsigned char { Leading, Header, Past };
    enum class LineEnd : unsigned char { None, Plain, Query, Identity };
    LineEnd Step(char c) noexcept;
    LineEnd EndOfLine() noexcept;
    void EndHeader() noexcept;
    static void Count(LineEnd end, Asked& asked) noexcept;

    bool begun_ = false;
    char quote_ = 0;
    Block block_ = Block::None;
    int lengthDigits_ = 0;
    unsigned long long dataLeft_ = 0;
    int marks_ = 0;               // "?" outside quotes and blocks in the line, counted to 2
    bool identityUnit_ = false;   // a unit of the line is the identity query
    Head head_ = Head::Leading;
    int headMatched_ = 0;         // the header's characters that matched the identity query; -1: none
};

class ReplyState {
public:
    // What a read does with a whole message it began with.
    enum class Verdict : unsigned char {
        Take,      // the read's answer
        Skip,      // an identity answer owed to another query: dropped, and the read goes on
        Mismatch,  // an identity line that no query asked for: a reply that does not fit
    };
    // What a message read beside the buffers (the drop, the resync) was.
    enum class Seen : unsigned char {
        Other,     // no identity answer of this instrument
        Identity,  // the instrument's identity answer, one of the replies owed
        Stray,     // the instrument's identity answer, taken for a stray: no reply owed
        Foreign,   // shaped like an identity answer, naming another maker or model
    };

    // ---- the driver's exchanges ----
    // A query of the driver's went out whole: its reply is owed until a read ends a message.
    void QuerySent(bool asksIdentity) noexcept;
    // A read of the driver's ended a message.
    void MessageEnded() noexcept;
    // A message was left before its end (a read failed part way, a new command dropped the rest):
    // its rest is owed.
    void MessageCut() noexcept;
    // A reply did not fit its query: the session may be a reply behind.
    void ReplyDidNotFit() noexcept;
    // A query's write failed: what the instrument took of it, and whether it will answer, is unknown.
    void QueryWriteFailed(bool asksIdentity) noexcept;
    // A whole message a read of the driver's began with (its first device read ended it).
    [[nodiscard]] Verdict DriverMessage(std::string_view message);

    // ---- the drop before a query, the resync ----
    // The drop took `ended` whole messages; `cut`: it left one that began and did not end.
    void Dropped(long ended, bool cut) noexcept;
    // The drop failed: what waits is unknown.
    void DropFailed() noexcept;
    // A whole message the drop or the resync read.
    [[nodiscard]] Seen SeeMessage(std::string_view message);

    // ---- the caller's direct I/O ----
    // The caller's bytes went out.
    void DirectWrite(std::string_view bytes) noexcept;
    // A direct write failed: some of its bytes may have gone.
    void DirectWriteFailed() noexcept;
    // A whole message a direct read took: Take or Skip.
    [[nodiscard]] Verdict DirectMessage(std::string_view message);
    // The session ended the caller's message with the write terminator.
    void CallerMessageEnded() noexcept;

    // ---- getting back in step ----
    // The instrument's identity answer, as Initialize read it (line ends aside); empty: none to
    // recognise.
    void SetIdentity(std::string_view answer);
    // The resync query went out.
    void IdentitySent() noexcept;
    // The resync query's own answer was seen in its place, after every reply owed or as the last
    // identity answer owed: what came before it came or is lost, and the session is in step.
    void BackInStep() noexcept;
    // An identity answer was taken for the resync query's own once the link had stayed quiet after it:
    // in step, and the identity answers not seen yet are strays.
    void BackInStepAfterQuiet() noexcept;
    // Out of step before the identity is known: with nothing to recognise, the drop that took what
    // waited is all there is, and the session carries on as in step.
    void AssumeInStep() noexcept;
    // A new link, or none: nothing owed, nothing to recognise.
    void Forget() noexcept;

    // ---- questions ----
    [[nodiscard]] long Owed() const noexcept { return driverOwed_ + callerOwed_; }
    [[nodiscard]] bool CallerRepliesOwed() const noexcept { return callerOwed_ > 0; }
    [[nodiscard]] long IdentitiesOwed() const noexcept { return identitiesOwed_; }
    [[nodiscard]] long StrayIdentities() const noexcept { return strays_; }
    [[nodiscard]] bool OutOfStep() const noexcept { return outOfStep_; }
    [[nodiscard]] bool CallerMessageOpen() const noexcept { return !scan_.AtBoundary(); }
    // See ProgramScan::BlockBytesLeft: a block of the caller's the instrument still reads.
    [[nodiscard]] long long CallerBlockBytesLeft() const noexcept { return scan_.BlockBytesLeft(); }
    [[nodiscard]] long DirectQueriesIn(std::string_view bytes) const noexcept { return scan_.QueriesIn(bytes).replies; }
    [[nodiscard]] bool IdentityKnown() const noexcept { return !identity_.empty(); }
    // The identity answer as last seen (an answer of the same instrument with new text replaces it).
    [[nodiscard]] const CStrA& Identity() const noexcept { return identity_; }

private:
    void DirectRead() noexcept;
    void CallerAsked(ProgramScan::Asked asked) noexcept;
    // Whether a message is this instrument's identity answer; when it is, its text is kept.
    bool RecogniseIdentity(std::string_view message);
    void IdentityAnswerCame() noexcept { if (identitiesOwed_ > 0) --identitiesOwed_; }
    // An identity line came while strays may: it is taken for the oldest of them.
    bool TakeForStray() noexcept;

    long driverOwed_ = 0;
    long callerOwed_ = 0;
    long identitiesOwed_ = 0;       // among the replies owed
    long strays_ = 0;               // identity answers owed by no reply
    long callerIdentities_ = 0;     // of the caller's replies owed, the answers to its identity queries
    bool awaitingIdentity_ = false; // the driver's last query was the identity query
    bool outOfStep_ = false;
    ProgramScan scan_;
    CStrA identity_;  // without trailing line ends
};

} // namespace zk
