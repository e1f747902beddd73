// Which message answers which query: the rules of keeping the session in step with its instrument, in
// one place. The session (io_session.cpp), the instrument buffer and the direct reads tell ReplyState
// what they did and what they read, and ResyncAttempt what a recovery saw; they keep no rule of their
// own. Every transition is in reply_state.cpp.
//
// The instrument, as the rules take it (IEEE 488.2 over a message link):
//  - it answers the queries of one line in one message, and its lines in the order it read them;
//  - it may answer late, by any amount, or not at all (a query interrupted, an answer lost), and it
//    may cut a message and send its rest later;
//  - it may send its identity line on its own at any moment (as at power-up);
//  - it sends no other line on its own while a query waits for its answer: such a line cannot be told
//    from the answer (the README names it among the caller's cases).
//
// Two kinds of message, told apart by their text alone:
//  - an identity line names this instrument: its maker and model as Initialize read them
//    (io/identity_line.h; serial number, firmware and padding may change). It answers only an
//    identity query ("*IDN?"); anywhere else it answers nothing;
//  - any other message is ordinary. A line shaped like an identity that names another maker or model
//    (an unquoted catalog, an error text) is ordinary too, except where an identity answer is owed
//    first: there it is that answer, from another instrument (a count too high then costs a reply
//    shaped like an identity, which its read drops: that call fails, the count drains).
//
// The answers owed (queue_): the answers that may still come and that no read is waiting for, in the
// order the instrument sends them, each ordinary or an identity answer: a driver's query whose read
// failed, stopped part way or never ran (counted from its write until a read took its answer), a
// recovery's identity query not answered yet, the rest of a message cut, and the caller's lines once
// a query of the driver's has made them nobody's. What keeps it true:
//  - an ordinary message answers the first ordinary answer owed, and every identity answer owed
//    before it is gone: it came, or it never will (answers come in order). So a stray identity answer
//    drains at the latest with the next ordinary message;
//  - an identity line answers the first answer owed if that one is an identity answer, and nothing
//    if an ordinary answer is owed first: the instrument sent it on its own (or the ordinary answers
//    before it were lost, which only a recovery concludes, below). Either way it counts as no reply,
//    and no identity answer is ever waited for;
//  - the queue errs high: an answer the instrument lost stays owed until a later message passes it or
//    a recovery settles it. An identity answer too many costs a recovery one identity line; an
//    ordinary one, the drop's wait-out.
// The rests owed (restsOwed_): the rests of messages a read beside the buffers or a direct read gave
// up on part way. Unlike an answer owed, a rest is the next thing on the link (a message already
// begun), so every reader drops the rests first; the drop waits for them with the answers owed.
// The caller's lines (callerLines_) are kept apart, oldest first, with what each asks (its answer:
// ProgramScan::Asks), while the caller may still read them. A direct read takes its oldest line's
// answer: an identity line only for a line that asked the identity, and for a line that asked it among
// other queries only with the others' answers behind a ";"; anything else for a line that did not.
// The driver's answers owed come before the caller's, but may have been lost: an ordinary message is
// the caller's answer when its line asked an ordinary one (the driver's answer stays owed: a drop
// waits for it once more, and one that comes later than the drop before the caller's lines reaches
// the caller's read, as the README says); an identity answer owed ahead is taken for a stray. The
// driver's next query makes the caller's lines nobody's: they join the queue.
//
// Out of step (outOfStep_): the next message may not be the next query's answer (an ordinary answer
// owed did not come within the drop's wait-out, a reply did not fit its query, a write or a drop
// failed). Only a recovery clears it, and only a drop that finds every ordinary answer owed keeps it
// clear.
//
// Getting back in step (ResyncAttempt): before the driver's next query the session sends "*IDN?",
// whose answer is the last answer owed, and reads until it can tell that answer:
//  - an identity line once no ordinary answer is owed leaves nothing ordinary before the next query's
//    answer, whichever identity answer it was (the recovery's own, an earlier one whose answer was
//    thought lost, one sent on its own): in step. Nothing stays owed: an identity answer still to come
//    answers nothing, so a lost one costs no later recovery anything;
//  - an identity line while an ordinary answer is owed is the answer only if those were lost (whether
//    or not it answered an identity answer counted ahead of them: that count errs high too, and a count
//    too high must not hold a recovery back). It counts once the link has stayed quiet for one I/O
//    timeout after it, and an ordinary message in that time shows it was not (the answer comes last).
//    This is the one guess of the rules: an identity line (sent on its own, or an earlier identity
//    query's answer) that comes while an earlier ordinary answer is more than an I/O timeout behind it
//    is taken for the answer (the README names the case);
//  - a line shaped like an identity naming another maker or model, with no ordinary answer owed ahead,
//    is another instrument's answer: unless the instrument's own comes within a quiet I/O timeout, the
//    attempt fails naming it, and so does every attempt until the instrument answers as itself again.
// An attempt has one deadline, kResyncTimeouts I/O timeouts after its query. Without the answer by
// then it fails, saying what came, and what it did not see stays owed. A message cut at the deadline
// leaves its rest owed first, whatever it was.
//
// No lock: the session's callers serialise (the driver's member frame holds its lock).
#pragma once
#include "base/cstr.h"
#include "io/clock.h"
#include <cstddef>
#include <deque>
#include <string_view>

namespace zk {

// How long one attempt to get back in step may take, in I/O timeouts: an instrument that is slow
// once answers within one more, and a call is not held much longer than a few of its own timeouts.
inline constexpr long kResyncTimeouts = 3;

// Where a caller's bytes have left the instrument's input parser: lines, program units (split by
// ";"), quoted text and IEEE 488.2 blocks (definite and indefinite length), so that the session knows
// what each line asks and whether a message was left without its end.
class ProgramScan {
public:
    // What a line asks, known once it has ended: the answer the instrument sends for it.
    enum class Asks : unsigned char {
        Nothing,        // no query: no answer
        Reply,          // an ordinary message
        Identity,       // the identity query alone: an identity line
        IdentityFirst,  // the identity query first among several: an identity line, ";" and the rest
    };
    // Takes bytes as the instrument reads them; onLine(Asks) for every line they end.
    template <typename OnLine>
    void Feed(std::string_view bytes, OnLine&& onLine)
    {
        for (char c : bytes)
            if (Step(c)) onLine(EndLine());
    }
    // The lines with a query these bytes would end, the scan itself unchanged.
    [[nodiscard]] long QueriesIn(std::string_view bytes) const noexcept;
    // Ends the line in progress (at its line end, or from outside: a terminator sent after it) and
    // tells what it asked.
    Asks EndLine() noexcept;
    // A write stopped somewhere in its bytes: a line counts as begun.
    void MarkBegun() noexcept { begun_ = true; }
    // Whether no line has begun since the last line end.
    [[nodiscard]] bool AtBoundary() const noexcept { return !begun_; }
    // Whether the line in progress holds a query so far.
    [[nodiscard]] bool LineAsks() const noexcept { return queries_ > 0 || unitAsks_; }
    // The data bytes of a definite-length block the instrument reads before a line end counts again:
    // 0 outside such a block, kLengthUnread while the block's length field is still incomplete.
    static constexpr long long kLengthUnread = -1;
    [[nodiscard]] long long BlockBytesLeft() const noexcept;

private:
    // A block: "#", one digit n, n digits of length, that many data bytes; "#0" data runs to the line
    // end. A "#" not followed by a digit is no block (a "#H1F" number).
    enum class Block : unsigned char { None, Hash, Length, Data, ToLineEnd };
    // The header of the unit in progress: blanks before it, the header itself, then its arguments.
    enum class Head : unsigned char { Leading, Header, Past };
    // Takes one byte; true when it ended a line (EndLine then tells what the line asked).
    bool Step(char c) noexcept;
    void EndHeader() noexcept;
    void EndUnit() noexcept;

    bool begun_ = false;
    char quote_ = 0;
    Block block_ = Block::None;
    int lengthDigits_ = 0;
    unsigned long long dataLeft_ = 0;
    Head head_ = Head::Leading;
    int headMatched_ = 0;         // the header's characters that matched the identity query; -1: none
    bool unitAsks_ = false;       // a "?" outside quotes and blocks in the unit in progress
    bool unitIsIdentity_ = false; // the unit's header is the identity query
    int queries_ = 0;             // the line's units that ask, counted to 2
    bool firstIsIdentity_ = false;
};

class ReplyState {
public:
    // What a read does with a whole message it began with.
    enum class Verdict : unsigned char {
        Take,  // the read's answer
        Skip,  // no answer of this read's: dropped, and the read goes on
    };
    // A whole message read beside the buffers (the drop, a recovery), and what it answered.
    enum class Sight : unsigned char {
        Ordinary,       // the first ordinary answer owed (or an unexpected one)
        ForeignReply,   // shaped like another instrument's identity, taken for the answer owed first:
                        // a caller's identity query's, or an ordinary one (a list of names, an error text)
        ForeignAnswer,  // shaped like another instrument's identity, no ordinary answer owed ahead
        Identity,       // an identity line while no ordinary answer is owed: it answers the first
                        // identity answer owed (the recovery's own, or one that says as much)
        Stray,          // an identity line answering an identity answer owed ahead of an ordinary one
        Unplaced,       // an identity line while an ordinary answer is owed first
    };

    // ---- the driver's exchanges ----
    // A query of the driver's went out whole: its answer is owed until a read takes it.
    void QuerySent(bool asksIdentity);
    // A read of the driver's ended a message it took.
    void MessageEnded() noexcept;
    // A message of the driver's reads was left before its end (a read failed part way, a new command
    // dropped the rest): its rest is owed.
    void MessageCut();
    // A reply did not fit its query: the session may be a reply behind.
    void ReplyDidNotFit() noexcept;
    // A query's write failed after bytes went: whether the instrument read enough of it to answer is
    // unknown, so an answer is counted owed.
    void QueryWriteFailed();
    // A whole message a read of the driver's began with (its first device read ended it).
    [[nodiscard]] Verdict DriverMessage(std::string_view message);

    // ---- the drop before a query, recoveries ----
    // A query of the driver's comes next: the caller's lines become nobody's.
    void QueryComing();
    // A whole message read beside the buffers (or skipped by a direct read), and the answer owed it
    // took: the rules above, once for every reader.
    [[nodiscard]] Sight See(std::string_view message);
    // A message began beside the buffers and did not end: its rest comes first.
    void RestOwed() noexcept;
    // The drop ended: ordinary answers still owed leave the session out of step.
    void DropEnded() noexcept;
    // The drop failed: what waits is unknown.
    void DropFailed() noexcept;

    // ---- the caller's direct I/O ----
    // The caller's bytes went out.
    void DirectWrite(std::string_view bytes);
    // A direct write of these bytes failed: some of them may have gone, so the caller's message counts
    // as begun, and whatever they would ask is owed.
    void DirectWriteFailed(std::string_view bytes);
    // A whole message a direct read took.
    [[nodiscard]] Verdict DirectMessage(std::string_view message);
    // A direct read gave up on a message part way: that answer is over, its rest is owed.
    void DirectMessageCut();
    // The session ended the caller's message with the write terminator.
    void CallerMessageEnded();

    // ---- getting back in step ----
    // The instrument's identity answer, as Initialize read it (line ends aside); empty: none to
    // recognise.
    void SetIdentity(std::string_view answer);
    // The recovery's identity query is about to go out (part of it may go even when the write fails).
    void IdentitySent();
    // A recovery took an identity line for its answer: whatever was owed before it came or was lost
    // (the answer comes last). One that still comes is an identity line (harmless) or the case the
    // README names.
    void BackInStep() noexcept;
    // A new link, or none: nothing owed, nothing to recognise.
    void Forget() noexcept;

    // ---- questions ----
    // The ordinary messages owed: the rests, the queue's ordinary answers and the caller's lines'.
    [[nodiscard]] long Owed() const noexcept { return restsOwed_ + queue_.Ordinary() + callerOrdinary_; }
    // The identity answers owed in the queue (the caller's lines aside).
    [[nodiscard]] long IdentitiesOwed() const noexcept { return queue_.Identities(); }
    [[nodiscard]] bool CallerRepliesOwed() const noexcept { return !callerLines_.empty(); }
    [[nodiscard]] bool OutOfStep() const noexcept { return outOfStep_; }
    [[nodiscard]] bool CallerMessageOpen() const noexcept { return !scan_.AtBoundary(); }
    // The caller's line in progress asks a query (it has no end yet).
    [[nodiscard]] bool CallerLineAsks() const noexcept { return scan_.LineAsks(); }
    // See ProgramScan::BlockBytesLeft: a block of the caller's the instrument still reads.
    [[nodiscard]] long long CallerBlockBytesLeft() const noexcept { return scan_.BlockBytesLeft(); }
    [[nodiscard]] long DirectQueriesIn(std::string_view bytes) const noexcept { return scan_.QueriesIn(bytes); }
    [[nodiscard]] bool IdentityKnown() const noexcept { return !identity_.empty(); }
    // The identity answer as last seen (an answer of the same instrument with new text replaces it).
    [[nodiscard]] const CStrA& Identity() const noexcept { return identity_; }
    // The longest message worth judging as an identity line: any identity Initialize took, with room
    // for new text, and at least kMaxIdentityBytes.
    [[nodiscard]] size_t JudgedBytes() const noexcept;

private:
    // What an answer owed is.
    enum class AnswerKind : unsigned char {
        Ordinary,         // an ordinary message
        Identity,         // the answer of an identity query of the driver's (a recovery's, which may
                          // have been lost, or Initialize's)
        CallersIdentity,  // the answer of a caller's line that asked the identity (made nobody's)
    };
    // Answers in order, kept as runs of one kind.
    class Answers {
    public:
        void PushBack(AnswerKind kind, long count = 1);
        void PushFront(AnswerKind kind);
        [[nodiscard]] long Size() const noexcept { return size_; }
        [[nodiscard]] long Ordinary() const noexcept { return ordinary_; }
        [[nodiscard]] long Identities() const noexcept;
        [[nodiscard]] AnswerKind Front() const noexcept { return runs_.front().kind; }
        void PopFront() noexcept;
        // An ordinary answer came: every identity answer before the first ordinary one goes, and it.
        void OrdinaryCame() noexcept;
        // Every identity answer before the first ordinary one goes.
        void PassIdentities() noexcept;
        void Clear() noexcept;

    private:
        struct Run {
            AnswerKind kind;
            long count;
        };
        std::deque<Run> runs_;
        long size_ = 0;
        long ordinary_ = 0;
    };

    // Whether a message is this instrument's identity line; when it is, its text is kept.
    bool RecogniseIdentity(std::string_view message);
    // Whether a message is shaped like an identity line, with an identity known to compare with.
    [[nodiscard]] bool ShapedLikeIdentity(std::string_view message) const noexcept;
    void PushCallerLine(ProgramScan::Asks asks);
    void ClearCallerLines() noexcept;

    long restsOwed_ = 0;
    Answers queue_;
    std::deque<ProgramScan::Asks> callerLines_;
    long callerOrdinary_ = 0;   // of the caller's lines, those whose answer is ordinary
    bool awaitingIdentity_ = false;  // the driver's last query was the identity query
    bool outOfStep_ = false;
    ProgramScan scan_;
    CStrA identity_;  // without trailing line ends
};

// One attempt to get back in step (see the top of this file). The session sends the identity query,
// then reads the link and tells the attempt what each message answered (ReplyState::See); the attempt
// says how long to wait for the next message and, once it is over, how it ended.
class ResyncAttempt {
public:
    enum class Outcome : unsigned char {
        Reading,      // read on, waiting at most WaitMs
        InStep,       // an identity line came while no ordinary answer was owed
        InStepQuiet,  // an identity line while an ordinary answer was owed, and a quiet link after it
        NoAnswer,     // nothing came
        NoIdentity,   // messages came, but not the answer
        NotQuiet,     // an identity line came while an ordinary answer was owed ahead, and the deadline
                      // came before the link had been quiet long enough after it
        Foreign,      // another instrument's identity, in the answer's place or last
    };

    ResyncAttempt(long timeoutMs, Millis now) noexcept;
    // How long to wait for the next message to begin: for a quiet link after a line that may be the
    // answer, else until the deadline.
    [[nodiscard]] long WaitMs(Millis now) const noexcept;
    // The end of every wait of the attempt, a message's rest included.
    [[nodiscard]] Millis Deadline() const noexcept { return deadline_; }
    // A whole message came and answered this.
    void Saw(ReplyState::Sight sight, std::string_view message, Millis now);
    // A message began and did not end by the deadline.
    void Cut() noexcept;
    // A wait ran out with nothing begun.
    void Quiet(Millis now) noexcept;

    [[nodiscard]] Outcome State() const noexcept { return outcome_; }
    // The other instrument's identity line of a Foreign outcome.
    [[nodiscard]] const CStrA& ForeignLine() const noexcept { return foreign_; }
    // How long the attempt has run.
    [[nodiscard]] long ElapsedMs(Millis now) const noexcept { return static_cast<long>(now - start_); }

private:
    // The deadline came: the attempt ends with what it saw.
    void Finish() noexcept;

    long timeout_;
    Millis start_;
    Millis deadline_;
    bool cameAny_ = false;       // a message came, or began
    bool candidate_ = false;     // an unplaced identity line came, nothing ordinary since
    Millis candidateAt_ = 0;
    CStrA foreign_;              // another instrument's identity line, nothing ordinary since
    bool foreignInPlace_ = false;
    Millis foreignAt_ = 0;
    Outcome outcome_ = Outcome::Reading;
};

} // namespace zk
