// Which message answers which query: the rules of keeping the session in step with its instrument, in
// one place. The session (io_session.cpp), the instrument buffer and the direct reads tell ReplyState
// what they did and what they read, and ResyncAttempt what a recovery saw; they keep no rule of their
// own. Every transition is in reply_state.cpp.
//
// The instrument, as the rules take it (IEEE 488.2 over a message link):
//  - it answers the queries of one line in one message, the units' answers joined by ";", and its
//    lines in the order it read them;
//  - it may answer late, by any amount, or not at all (a query interrupted, an answer lost, an
//    erroneous query that draws none), and it may cut a message and send its rest later;
//  - it may send its identity line on its own at any moment (as at power-up);
//  - it sends no other line on its own while a query waits for its answer: such a line cannot be told
//    from the answer (the README names it among the caller's cases).
//
// Kinds of message, told apart by their text alone:
//  - an identity line names this instrument: its maker and model as Initialize read them
//    (io/identity_line.h; serial number, firmware and padding may change). It answers an identity
//    query ("*IDN?") and nothing else;
//  - a sync line is an identity line followed by k numbers ("<identity>;0;0"): the answer to a line that
//    asks the identity and then k number queries, as the recovery's query does ("*IDN?;*ESE?;*SRE?").
//    No instrument sends one on its own, so it proves where it stands in the order;
//  - any other message is ordinary. A line shaped like an identity that names another maker or model
//    (an unquoted catalog, an error text) is ordinary too, except where an identity answer is owed
//    first, or where its shape is a sync line's that an answer owed expects: there it is that answer,
//    from another instrument.
//
// The answers owed (queue_): the answers that may still come and that no read is waiting for, in the
// order the instrument sends them, each ordinary, an identity answer, or a sync answer of k numbers
// (a recovery's, or a caller's line that asked the identity first among k + 1 queries): a driver's
// query whose read failed, stopped part way or never ran (counted from its write until a read took
// its answer), a recovery's query not answered yet, and the caller's lines once a query of the
// driver's has made them nobody's. What keeps it true:
//  - an ordinary message answers the first ordinary answer owed, and every identity or sync answer
//    owed before it is gone: it came, or it never will (answers come in order). With no ordinary
//    answer owed it answers nothing and passes nothing: a line sent on its own, another instrument's
//    identity among them, says nothing of what is still to come;
//  - a sync line of k numbers answers the first sync answer of k owed, and everything owed before that
//    one came or was lost; when no answer owed expects it, it answers nothing (a recovery's answer
//    whose count was settled: see below);
//  - an identity line answers the first answer owed if that one is an identity answer (a caller's line
//    that asked the identity among others, when its line has as many units), and nothing otherwise:
//    the instrument sent it on its own. Either way it counts as no reply;
//  - the queue errs high: an answer the instrument lost stays owed until a later message passes it.
//    A sync answer too many costs the next recovery another shape of query, an ordinary one a wait.
//    It errs low only by a message nobody could count: the rest of one whose first part a read of the
//    driver's took and lost (VISA-COM hands back nothing of a read that times out) answers an answer
//    owed in its place; the recovery's sync line still ends with everything before it.
// The rests owed (restsOwed_): the rests of messages a read beside the buffers or a direct read gave
// up on part way. Unlike an answer owed, a rest is the next thing on the link (a message already
// begun), so every reader drops the rests first.
// The caller's lines (callerLines_) are kept apart, oldest first, with what each asks (its answer:
// ProgramScan::Asks), while the caller may still read them. A direct read takes its oldest line's
// answer: an identity line for a line that asked the identity (with the other answers behind a ";" for
// a line that asked it among other queries); any other message for a line that did not, except a
// sync line an answer owed expects, and an identity line where an identity answer is owed first. An
// identity line for a line that did not ask it is the answer of the caller's first later line whose
// answer it is (that asked the identity alone, or first among no more queries than the units after
// it), the lines before that one having drawn no answer (erroneous queries); with no such line, it
// is the read's answer only when no other message follows it within kSettleQuietMs (else the
// instrument sent it on its own). A read that finds no answer in its time gives its line up: its
// answer, should it still come, is nobody's. The driver's answers owed come before the caller's,
// but may have been lost: an ordinary message is the caller's answer when its line asked an ordinary
// one (the driver's answer stays owed, and one that comes later than the drop before the caller's
// lines reaches the caller's read, as the README says). The driver's next query makes the caller's
// lines nobody's: they join the queue.
//
// A driver's read takes the first ordinary message. It drops a rest, a sync line and an identity line
// that answers an identity answer owed first; an identity line that answers nothing is dropped when
// another message follows it within kSettleQuietMs, and otherwise is what came: the read fails saying
// so (a query of the driver's never gets an identity for its answer).
//
// Out of step (outOfStep_): the next message may not be the next query's answer: a read of the
// driver's failed or stopped before its message ended (its answer, or its rest, may still come), a
// reply did not fit its query, an ordinary answer owed did not come within the drop's wait-out, a
// write or a drop failed. Only a recovery clears it.
//
// Getting back in step (ResyncAttempt): before the driver's next query the session sends the sync
// query, the identity query followed by k number queries ("*IDN?;*ESE?;*SRE?": mandatory IEEE 488.2
// queries that answer at once and change nothing; k is at least two, so that a caller's common
// "*IDN?;*OPC?" never has its shape), and reads until its sync line. That line comes after everything
// owed before the query, so every ordinary answer owed came or was lost: the session is in step, with
// no wait and no guess. k is chosen so that no answer owed has the same shape (an earlier attempt's,
// whose answer may still come; a caller's line made nobody's), nor one passed since the session was
// last in step (a line the instrument sent on its own, counted in an ordinary answer's place, passes
// the answers before that one while they may still come; so may a sync line or an identity line with
// answers after it during a recovery, where such a count has put it in another's place): a line of
// that shape then is the recovery's own answer, and only such a line shows the session in step.
// Outside a recovery (back in step, or never out of it), such a line passes only answers that came or
// were lost, and their shapes stay free: a recovery that reused a shape leaves its own answer and the
// earlier ones of that shape counted, and the lines right behind its answer pass them; held taken,
// they left every shape taken and each later attempt's line taken for the one before's. A line of
// another shape answers the answer owed that asked it, and everything ahead of that one. A caller's
// line of the recovery's shape while the recovery's answer is owed loses its answer to the recovery
// (the README says so): a direct read of that line gives it up at the recovery's line, before the
// answers of the caller's later lines come, which reading on would drop as not its. When every shape
// up to kMaxSyncNumbers is taken, one owed only behind every ordinary
// answer owed is reused: its line, whichever of those answers it is, leaves nothing ordinary owed. With
// none such, the one whose first answer owed comes latest: its line may then be taken for that
// answer, ahead of an ordinary one, and the attempt fail, never take a wrong line; it passes the most
// answers owed, lost ones among them, so the next attempt finds a shape free. A sync line naming
// another maker or model in the place of the recovery's own answer is another instrument's: the
// attempt fails naming it once the link is quiet for kSettleQuietMs behind it, and so does every
// attempt until the instrument answers as itself again (another instrument's answer to an earlier
// recovery is named only if the attempt ends without its own). The line may be a late answer to an
// earlier line of its shape that the count missed (an earlier session's answer took that one's place):
// the recovery's answer stays owed while lines come right behind it, so the instrument's own answer
// among such late answers still ends the attempt in step; once the link is quiet the line was the
// answer, and it goes. In step, what arrives right behind the answer is dropped until the link is quiet
// for kSettleQuietMs. An attempt has one deadline, kResyncTimeouts I/O
// timeouts after its query. Without the sync line by then it fails, saying what came, and what it did
// not see stays owed.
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
// How many number queries a sync query asks after the identity: at least two, so that a caller's
// "*IDN?;*OPC?" is never taken for it, at most kMaxSyncNumbers (see the top of this file).
inline constexpr long kMinSyncNumbers = 2;
inline constexpr long kMaxSyncNumbers = 9;
// After an identity line that answers nothing of a read's, the read waits this long for another
// message: one that begins shows the line came on its own; none, that it was the answer.
inline constexpr long kSettleQuietMs = 50;

// The recovery's query: the identity query followed by `numbers` number queries, "*ESE?" and "*SRE?"
// in turn (mandatory IEEE 488.2 queries that answer at once and change nothing).
[[nodiscard]] CStrA SyncQuery(long numbers);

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
    // A line that has ended: what it asks and, when it asks the identity first, how many queries
    // follow it (the units its answer holds after the identity, counted up to kMaxCounted).
    struct Line {
        Asks asks = Asks::Nothing;
        long more = 0;
    };
    static constexpr long kMaxCounted = 64;
    // Takes bytes as the instrument reads them; onLine(Line) for every line they end.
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
    Line EndLine() noexcept;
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
    long queries_ = 0;            // the line's units that ask, counted to kMaxCounted + 1
    bool firstIsIdentity_ = false;
};

class ReplyState {
public:
    // What a read does with a whole message it began with.
    enum class Verdict : unsigned char {
        Take,   // the read's answer
        Skip,   // no answer of this read's: dropped, and the read goes on
        Alone,  // an identity line that answers nothing owed: dropped when another message follows it
                // within kSettleQuietMs; else it is what came (a direct read takes it with
                // DirectAloneTaken, a driver's read fails saying so)
        GivenUp,  // a direct read's: a recovery's sync line of its line's shape, taken for the recovery's
                  // answer, may have been its line's; the line is given up and the read fails at once
    };
    // A whole message read beside the buffers (the drop, a recovery), and what it answered.
    enum class Sight : unsigned char {
        Ordinary,      // the first ordinary answer owed (or an unexpected one), or a rest
        Identity,      // an identity line answering an identity answer owed first (with answers after it,
                       // the first of its shape)
        Unplaced,      // an identity or sync line that answers nothing owed
        Sync,          // a sync line answering a sync answer owed, with ordinary answers still owed
        InStep,        // a sync line of the last sync query's shape answering a sync answer owed, nothing
                       // ordinary owed any more
        ForeignReply,  // another instrument's identity taken for an answer owed that expects an
                       // identity: ordinary answers still owed after it, or a later one of its shape
        ForeignSync,   // another instrument's sync line of the last sync query's shape answering the
                       // last sync answer owed of that shape, nothing ordinary owed any more: the
                       // recovery's answer, from another instrument
        WithoutNumbers,  // this instrument's identity without the numbers a recovery asked, answering
                         // nothing owed, before the instrument has shown how it answers: the recovery
                         // asks the identity alone too
    };
    // How the instrument answers a line that asks its identity and then numbers, as far as the session
    // has seen: the recovery asks what it answers.
    enum class AnswerForm : unsigned char {
        Unknown,       // not seen yet: the recovery asks for the numbers, and for the identity alone too
                       // once the identity comes without them
        Joined,        // its identity and the numbers in one line, joined by ";" or ","
        IdentityOnly,  // its identity without them (it knows no such query, or sends each answer on a
                       // line of its own): the recovery asks the identity alone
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
    // A query of the driver's comes next: the caller's lines become nobody's, and a reply of the
    // driver's that no read took leaves the session out of step.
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
    // The identity line DirectMessage found alone is the read's answer. It may have been sent on its
    // own: the line's answer stays counted, and the driver's next query gets back in step.
    void DirectAloneTaken();
    // A direct read gave up on a message part way: that answer is over, its rest is owed.
    void DirectMessageCut();
    // A direct read found no answer in its time: its line is given up, the answer nobody's (counted,
    // and the driver's next query gets back in step).
    void DirectReadTimedOut();
    // The session ended the caller's message with the write terminator.
    void CallerMessageEnded();

    // ---- getting back in step ----
    // The instrument's identity answer, as Initialize read it (line ends aside); empty: none to
    // recognise.
    void SetIdentity(std::string_view answer);
    // How many numbers the next sync query asks (see the top of this file); 0: the identity query alone.
    [[nodiscard]] long SyncNumbers() const noexcept;
    // The recovery's sync query of `numbers` is about to go out (part of it may go even when the write
    // fails).
    void SyncSent(long numbers);
    // The recovery asks the identity alone too, after its sync query, in the same attempt (Sight::
    // WithoutNumbers): "*IDN?" is about to go out.
    void IdentityAloneSent();
    [[nodiscard]] AnswerForm Form() const noexcept { return form_; }
    // A recovery's sync line came with nothing ordinary owed: no ordinary answer is owed, no rest;
    // the sync and identity answers still to come stay counted.
    void BackInStep() noexcept;
    // A recovery failed naming another instrument: its line was the recovery's answer after all (while
    // lines came right behind it, the answer stayed owed, so that the instrument's own could end it).
    void ForeignNamed() noexcept;
    // A new link, or none: nothing owed, nothing to recognise.
    void Forget() noexcept;

    // ---- questions ----
    // The ordinary messages owed: the rests, the queue's ordinary answers and the caller's lines'.
    [[nodiscard]] long Owed() const noexcept { return restsOwed_ + queue_.Ordinary() + callerOrdinary_; }
    // The identity and sync answers owed in the queue (the caller's lines aside).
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
    // for new text and a sync query's numbers, and at least kMaxIdentityBytes.
    [[nodiscard]] size_t JudgedBytes() const noexcept;

private:
    // What an answer owed is.
    enum class AnswerKind : unsigned char {
        Ordinary,  // an ordinary message
        Identity,  // an identity line with `more` units after it: the answer of an identity query of the
                   // driver's (0), or of a caller's line that asked the identity (alone: 0, first among
                   // several: the queries after it), made nobody's
        Sync,      // a sync line of `more` numbers: a recovery's
    };
    // A message as the rules tell it apart.
    struct Judged {
        enum class Kind : unsigned char { Ordinary, Identity, Sync, Foreign } kind = Kind::Ordinary;
        long units = 0;    // the units after the identity
        long numbers = 0;  // those units, when each is a number (a sync line's shape); else 0
    };
    // Answers in order, kept as runs of one kind and shape.
    class Answers {
    public:
        void PushBack(AnswerKind kind, long more = 0, long count = 1);
        void PushFront(AnswerKind kind);
        // The last answer owed goes when it is a sync answer of `numbers`.
        void PopLastSync(long numbers) noexcept;
        [[nodiscard]] long Size() const noexcept { return size_; }
        [[nodiscard]] long Ordinary() const noexcept { return ordinary_; }
        [[nodiscard]] long Identities() const noexcept { return size_ - ordinary_; }
        // An ordinary message came: every identity and sync answer before the first ordinary one
        // goes, and it; nothing when no ordinary answer is owed.
        void OrdinaryCame() noexcept;
        // Every identity and sync answer before the first ordinary one goes.
        void PassIdentities() noexcept;
        // A sync line of `numbers` came: the first answer owed that expects it goes, and everything
        // before it, noted as passed when `notePassed` (see PopRun). False when none expects it.
        bool SyncCame(long numbers, bool notePassed) noexcept;
        // Whether a sync line of `numbers` answers one of the answers owed.
        [[nodiscard]] bool ExpectsSync(long numbers) const noexcept;
        // Whether the answer owed that a sync line of `numbers` answers is a recovery's.
        [[nodiscard]] bool RecoveryExpects(long numbers) const noexcept;
        // An identity line with `units` after it came: when the first answer owed is an identity
        // answer of that many units, it goes. False otherwise.
        bool IdentityCame(long units) noexcept;
        // An identity line with `units` after it (never sent on its own) came: the first identity
        // answer owed of that many units goes, and everything before it, noted as passed when
        // `notePassed`. False when none is owed.
        bool IdentityWithUnitsCame(long units, bool notePassed) noexcept;
        // Every ordinary answer goes; the identity and sync answers stay, in order.
        void DropOrdinary() noexcept;
        // The shape for a new sync query: the fewest numbers no answer owed expects and no answer
        // passed since ForgetPassed had; when all up to kMaxSyncNumbers are taken, one owed only behind
        // every ordinary answer owed, else the one whose first answer owed comes latest.
        [[nodiscard]] long FreeSyncShape() const noexcept;
        // The session is back in step: no answer passed before can still come.
        void ForgetPassed() noexcept;
        void Clear() noexcept;

    private:
        struct Run {
            AnswerKind kind;
            long more;
            long count;
        };
        static bool TakesSync(const Run& run, long numbers) noexcept;
        void PopFront() noexcept;
        // The first run goes, passed by a later answer; its shape stays taken when `notePassed`.
        void PopRun(bool notePassed) noexcept;
        std::deque<Run> runs_;
        long size_ = 0;
        long ordinary_ = 0;
        unsigned passedShapes_ = 0;  // bit n: an answer of n numbers passed by a line maybe in another's place
    };
    // A caller's line that awaits its answer.
    struct CallerLine {
        ProgramScan::Asks asks;
        long more;
    };

    // How the rules tell this message apart; an identity line of this instrument's with new text
    // (and nothing after it) is kept as its text, and one with numbers joined after it shows how the
    // instrument answers.
    Judged Judge(std::string_view message);
    // A sync line, or an identity line alone answering a recovery's "*IDN?", came and answered a
    // recovery's query: the session is in step when nothing ordinary is owed any more.
    Sight RecoveryAnswered(long numbers) noexcept;
    // This instrument's identity line without the numbers the recovery asked, answering nothing owed:
    // the recovery asks the identity alone, while the form of the instrument's answers is unknown.
    [[nodiscard]] Sight Unplaced(const Judged& j) const noexcept;
    // A recovery's "*IDN?" alone awaits its answer.
    [[nodiscard]] bool IdentityAloneAsked() const noexcept { return recovering_ && (recoveryShapes_ & 1u) != 0; }
    void PushCallerLine(ProgramScan::Line line);
    void ClearCallerLines() noexcept;
    // The oldest caller line goes unanswered: its answer, should it come, is nobody's, and the session
    // is out of step (whether it comes is unknown).
    void GiveUpOldestCallerLine();
    void PopCallerLine() noexcept;

    long restsOwed_ = 0;
    Answers queue_;
    std::deque<CallerLine> callerLines_;
    long callerOrdinary_ = 0;        // of the caller's lines, those whose answer is ordinary
    long syncShape_ = 0;             // the numbers of the last sync query sent
    unsigned recoveryShapes_ = 0;    // bit n: the recovery under way asked n numbers (0: the identity alone)
    long inStepBy_ = -1;             // the numbers of the line that last showed the session in step
    AnswerForm form_ = AnswerForm::Unknown;
    long foreignKept_ = -1;          // another instrument's line of this shape left the answer owed
    bool awaitingIdentity_ = false;  // the driver's last query was the identity query
    bool driverReplyOwed_ = false;   // the driver's last query's reply has not ended yet
    bool outOfStep_ = false;
    // A recovery went out and no line has put the session back in step since: a line the instrument
    // never sends on its own may be counted in another's place, and what it passes may still come.
    bool recovering_ = false;
    ProgramScan scan_;
    CStrA identity_;  // without trailing line ends
};

// One attempt to get back in step (see the top of this file). The session sends the sync query, then
// reads the link and tells the attempt what each message answered (ReplyState::See); the attempt says
// how long to wait for the next message and, once it is over, how it ended.
class ResyncAttempt {
public:
    enum class Outcome : unsigned char {
        Reading,     // read on, waiting at most WaitMs
        InStep,      // the sync line came, nothing ordinary owed before it
        NoAnswer,    // nothing came
        NoIdentity,  // messages came, but not the sync line
        Foreign,     // another instrument's identity, in the sync line's place or among what came
    };

    ResyncAttempt(long timeoutMs, Millis now) noexcept;
    // How long to wait for the next message to begin: until the deadline, or kSettleQuietMs behind
    // another instrument's line in the sync line's place.
    [[nodiscard]] long WaitMs(Millis now) const noexcept;
    // The end of every wait of the attempt, a message's rest included.
    [[nodiscard]] Millis Deadline() const noexcept { return deadline_; }
    // A whole message came and answered this.
    void Saw(ReplyState::Sight sight, std::string_view message) noexcept;
    // Whether the identity query alone goes out now, in this attempt (true once, after Saw of
    // Sight::WithoutNumbers).
    [[nodiscard]] bool AsksIdentityAlone() noexcept;
    // The attempt asked the identity alone too.
    [[nodiscard]] bool AskedIdentityAlone() const noexcept { return identityAloneAsked_; }
    // A message began and did not end by the deadline.
    void Cut() noexcept;
    // A wait ran out with nothing begun.
    void Quiet(Millis now) noexcept;

    [[nodiscard]] Outcome State() const noexcept { return outcome_; }
    // The other instrument's identity line of a Foreign outcome.
    [[nodiscard]] const CStrA& ForeignLine() const noexcept { return foreign_; }
    // What came: how many messages (a cut one included), and the last whole one.
    [[nodiscard]] long Messages() const noexcept { return messages_; }
    [[nodiscard]] const CStrA& LastMessage() const noexcept { return last_; }
    // A message was still arriving when the deadline came.
    [[nodiscard]] bool EndedInAMessage() const noexcept { return cut_; }
    // How long the attempt has run.
    [[nodiscard]] long ElapsedMs(Millis now) const noexcept { return static_cast<long>(now - start_); }

private:
    // The deadline came: the attempt ends with what it saw.
    void Finish() noexcept;

    Millis start_;
    Millis deadline_;
    long messages_ = 0;
    bool cut_ = false;
    CStrA last_;
    CStrA foreign_;  // another instrument's identity line, the latest
    Outcome outcome_ = Outcome::Reading;
    bool lookingBehind_ = false;  // another instrument's sync line came: reading what follows it at once
    bool identityAloneWanted_ = false;
    bool identityAloneAsked_ = false;
};

} // namespace zk
