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
//    identity query ("*IDN?"). Anywhere else it answers nothing: it is dropped and counts as no reply,
//    so an identity answer that comes late (a failed recovery's, a caller's unread one, a stray the
//    instrument sends on its own) never needs waiting for and never has to drain;
//  - any other message is ordinary: the answer to the oldest line still owed one, or the rest of a
//    message cut. A line shaped like an identity that names another maker or model (an unquoted
//    catalog, an error text) is ordinary too, except in a recovery (below).
//
// The state, and what keeps each part true:
//  - driverOwed_: ordinary messages that may still come and that no read waits for: the answer of a
//    driver's query whose read failed, stopped part way or never ran (counted from its write until a
//    read ends a message), and the caller's answers once a query of the driver's made them nobody's.
//    Every ordinary message the drop, a recovery or a read takes brings it down by one; an identity
//    line never does. It errs high (an answer the instrument lost stays counted), so the drop waits
//    its wait-out in vain and a recovery settles the rest.
//  - restsOwed_: rests of messages a caller's direct read gave up on part way. They come before any
//    answer asked after them, so a direct read drops them first; the drop counts them with the rest.
//  - callerLines_: the caller's lines (direct writes) with a query, whose answers no direct read has
//    taken, oldest first, each marked by what its answer is (io: ProgramScan::Asks). A direct read
//    takes the oldest line's answer: an identity line only for a line that asked the identity, and for
//    a line that asked it among other queries only with the others' answers behind a ";"; anything
//    else for a line that did not. The driver's next query makes them nobody's: their ordinary answers
//    join driverOwed_, their identity answers are forgotten.
//  - outOfStep_: the next message may not be the next query's answer (an ordinary message owed did not
//    come within the drop's wait-out, a reply did not fit its query, a write or a drop failed). Only a
//    recovery clears it, and only the drop's finding every message owed keeps it clear.
//  - awaitingIdentity_: the driver's last query was the identity query, whose read takes any line
//    shaped like an identity (before Initialize has read the identity there is nothing to compare).
//
// Getting back in step (ResyncAttempt): before the driver's next query the session sends "*IDN?"
// behind the ordinary messages owed ("ahead") and reads until it can tell its answer. The answers
// come in order, so:
//  - an ordinary message is one of those ahead;
//  - an identity line once every message ahead has come leaves nothing ordinary before the next
//    query's answer (it is the answer, or one sent on its own with the answer still to come, which
//    then answers nothing): in step;
//  - an identity line while messages ahead are still missing is the answer only if they were lost. It
//    counts once the link has stayed quiet for one I/O timeout after it, and an ordinary message in
//    that time shows it was not (the answer comes last). This is the one guess of the rules: an
//    identity line sent on its own, with an earlier answer more than an I/O timeout behind it, is
//    taken for the answer (the README names the case);
//  - a line shaped like an identity that names another maker or model, in the answer's place, is
//    another instrument's answer: unless the instrument's own comes within a quiet I/O timeout, the
//    attempt fails naming it; so does every attempt until the instrument answers as itself again.
// An attempt has one deadline, kResyncTimeouts I/O timeouts after its query. Without the answer by
// then it fails, saying what came, and the messages ahead not seen stay owed. A message cut at the
// deadline counts as one more to come (its rest), whatever it was.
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
            if (Step(c)) onLine(LineEnded());
    }
    // The lines with a query these bytes would end, the scan itself unchanged.
    [[nodiscard]] long QueriesIn(std::string_view bytes) const noexcept;
    // The line in progress is ended from outside (a terminator sent after it).
    Asks EndLine() noexcept;
    // A write stopped somewhere in its bytes: a line counts as begun.
    void MarkBegun() noexcept { begun_ = true; }
    // Whether no line has begun since the last line end.
    [[nodiscard]] bool AtBoundary() const noexcept { return !begun_; }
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
    // Takes one byte; true when it ended a line (LineEnded then tells what the line asked).
    bool Step(char c) noexcept;
    Asks LineEnded() noexcept;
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
    // A whole message read beside the buffers (the drop, a recovery), by its text.
    enum class Kind : unsigned char {
        Ordinary,  // any message but the two below
        Identity,  // an identity line of this instrument
        Foreign,   // shaped like an identity line, naming another maker or model
    };

    // ---- the driver's exchanges ----
    // A query of the driver's went out whole: its answer is owed until a read ends a message.
    void QuerySent(bool asksIdentity) noexcept;
    // A read of the driver's ended a message.
    void MessageEnded() noexcept;
    // A message of the driver's reads was left before its end (a read failed part way, a new command
    // dropped the rest): its rest is owed.
    void MessageCut() noexcept;
    // A reply did not fit its query: the session may be a reply behind.
    void ReplyDidNotFit() noexcept;
    // A query's write failed part way or before it: whether the instrument read enough of it to answer
    // is unknown, so an answer is counted owed.
    void QueryWriteFailed() noexcept;
    // A whole message a read of the driver's began with (its first device read ended it).
    [[nodiscard]] Verdict DriverMessage(std::string_view message);

    // ---- the drop before a query, recoveries ----
    // The kind of a whole message read beside the buffers; an identity line's new text is kept.
    [[nodiscard]] Kind Classify(std::string_view message);
    // The drop took `ordinary` ordinary messages; `cut`: it left one that began and did not end.
    void Dropped(long ordinary, bool cut) noexcept;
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
    void DirectMessageCut() noexcept;
    // The session ended the caller's message with the write terminator.
    void CallerMessageEnded();

    // ---- getting back in step ----
    // The instrument's identity answer, as Initialize read it (line ends aside); empty: none to
    // recognise.
    void SetIdentity(std::string_view answer);
    // The recovery's identity query is about to go out: the caller's answers become nobody's. Returns
    // the ordinary messages that come before its answer.
    [[nodiscard]] long IdentitySent() noexcept;
    // A recovery found the answer: nothing ordinary is owed.
    void BackInStep() noexcept;
    // A recovery failed; these ordinary messages it did not see may still come.
    void StillOwed(long ordinary) noexcept;
    // Out of step before the identity is known: the drop took what waited, and with nothing to
    // recognise that is all there is.
    void AssumeInStep() noexcept;
    // A new link, or none: nothing owed, nothing to recognise.
    void Forget() noexcept;

    // ---- questions ----
    // The ordinary messages owed: the driver's, the rests, and the caller's lines' ordinary answers.
    [[nodiscard]] long Owed() const noexcept { return driverOwed_ + restsOwed_ + callerLines_.Ordinary(); }
    [[nodiscard]] bool CallerRepliesOwed() const noexcept { return !callerLines_.Empty(); }
    [[nodiscard]] bool OutOfStep() const noexcept { return outOfStep_; }
    [[nodiscard]] bool CallerMessageOpen() const noexcept { return !scan_.AtBoundary(); }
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
    // The caller's lines awaiting direct reads, oldest first, kept as runs of one kind.
    class CallerLines {
    public:
        void Push(ProgramScan::Asks asks);
        [[nodiscard]] bool Empty() const noexcept { return runs_.empty(); }
        [[nodiscard]] ProgramScan::Asks Oldest() const noexcept { return runs_.front().asks; }
        void PopOldest() noexcept;
        [[nodiscard]] long Ordinary() const noexcept { return ordinary_; }
        void Clear() noexcept;

    private:
        struct Run {
            ProgramScan::Asks asks;
            long count;
        };
        std::deque<Run> runs_;
        long ordinary_ = 0;
    };

    // Whether a message is this instrument's identity line; when it is, its text is kept.
    bool RecogniseIdentity(std::string_view message);
    // The caller's lines become nobody's: their ordinary answers are owed to no read.
    void CallerLinesToDriver() noexcept;

    long driverOwed_ = 0;
    long restsOwed_ = 0;
    CallerLines callerLines_;
    bool awaitingIdentity_ = false;
    bool outOfStep_ = false;
    ProgramScan scan_;
    CStrA identity_;  // without trailing line ends
};

// One attempt to get back in step (see the top of this file). The session sends the identity query
// behind `ahead` ordinary messages, then reads the link and tells the attempt what came; the attempt
// says how long to wait for the next message and, once it is over, how it ended.
class ResyncAttempt {
public:
    enum class Outcome : unsigned char {
        Reading,       // read on, waiting at most WaitMs
        InStep,        // the identity line came once every message ahead had come
        InStepQuiet,   // an identity line while some were missing, and a quiet link after it
        NoAnswer,      // nothing came
        NoIdentity,    // ordinary messages came, no identity line
        NotQuiet,      // an identity line came while some were missing, and the deadline came before
                       // the link had been quiet long enough after it
        Foreign,       // another instrument's identity, in the answer's place or last
    };

    ResyncAttempt(long ahead, long timeoutMs, Millis now) noexcept;
    // How long to wait for the next message to begin: for a quiet link after a line that may be the
    // answer, else until the deadline.
    [[nodiscard]] long WaitMs(Millis now) const noexcept;
    // The end of every wait of the attempt, a message's rest included.
    [[nodiscard]] Millis Deadline() const noexcept { return deadline_; }
    // A whole message of this kind came.
    void Saw(ReplyState::Kind kind, std::string_view message, Millis now);
    // A message began and did not end by the deadline.
    void Cut() noexcept;
    // A wait ran out with nothing begun.
    void Quiet(Millis now) noexcept;

    [[nodiscard]] Outcome State() const noexcept { return outcome_; }
    // After a failed attempt: the ordinary messages that may still come (those ahead not seen, and the
    // rest of one cut).
    [[nodiscard]] long StillOwed() const noexcept;
    // The other instrument's identity line of a Foreign outcome.
    [[nodiscard]] const CStrA& ForeignLine() const noexcept { return foreign_; }
    // How long the attempt has run.
    [[nodiscard]] long ElapsedMs(Millis now) const noexcept { return static_cast<long>(now - start_); }

private:
    // The deadline came: the attempt ends with what it saw.
    void Finish() noexcept;

    long ahead_;
    long seen_ = 0;            // ordinary messages that came
    long timeout_;
    Millis start_;
    Millis deadline_;
    bool cut_ = false;
    bool identityCame_ = false;  // an identity line came, and nothing ordinary since
    bool candidate_ = false;   // an identity line came while some were missing, nothing ordinary since
    Millis candidateAt_ = 0;
    CStrA foreign_;            // another instrument's identity line, nothing ordinary since
    bool foreignInPlace_ = false;
    Millis foreignAt_ = 0;
    Outcome outcome_ = Outcome::Reading;
};

} // namespace zk
