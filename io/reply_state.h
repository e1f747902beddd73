// The reply rules: which message answers which query, so that an answer reaches only the query that asked for it. Each
// rule is stated here once, under its name in brackets; the code that applies it and the test rows and simulation counts
// that check it give that name. The session (io_session.cpp) and the instrument buffer read the link and tell ReplyState,
// ResyncAttempt and IdentityChoice what came; they keep no rule of their own.
//
// The instrument, as the rules take it:
// [order]       It answers a line's queries in one message, its lines in the order it read them (";"
//               joins the answers; some instruments use ",", or send each answer on a line of its own).
// [late]        It may answer late by any amount or never, and may cut a message and send its rest later.
// [own-line]    It may send its identity line on its own at any moment (as at power-up). Any other line
//               it sends on its own while a query waits cannot be told from the answer (README).
//
// What a message is, by its text alone:
// [identity]    An identity line names this instrument by the maker and model Initialize read (io/identity_line.h); new
//               serial, firmware or padding text is kept as the identity. A line longer than JudgedBytes is ordinary.
// [sync]        A sync line is an identity line with k numbers joined by ";" (or by ",", past the identity's own fields,
//               which answer no line that asks "*IDN?" again): the answer to the identity query and then k number queries.
// [foreign]     A line shaped like another maker's or model's identity is ordinary, except where an answer owed that it
//               fits comes first (alone, in a recovery: [identity-first]; an ordinary owed, only the one last named's): another's
//               answer. Else it is ordinary (a cut identity or sync line's rest; one ending in "," and this instrument's identity).
//
// The answers owed: those that may still come and no read waits for, in the order they come.
// [owed]        A driver's query is owed from its write (one that failed part way too) until a read takes
//               its answer; a recovery's until its line comes; a caller's line once it is nobody's.
// [pass]        An ordinary message answers the first ordinary answer owed, passing the answers before it; with none owed,
//               nothing. Numbers right behind an identity line alone (or its rest) that took an answer ("*IDN?"'s too) are
//               its own (past as many: a larger one's owed first, as a rest's head came, or passed, once whole): no answer.
// [sync-pass]   A sync line answers the first answer owed of its shape (of one number, unless passed: a recovery's first), passing
//               all before (a caller's: none behind one not come cut longer than any line; none ordinary if passed); one of fewer
//               numbers than asked (another's too) if none of more came, the first larger not come cut (own: noted); else none.
// [identity-first] An identity line alone answers only an identity answer owed first (out of step, so in and before a
//               recovery: the first owed ahead of the recovery's own, passing what is before it: [own-answer]; right behind
//               an ordinary answer, a sync answer next with no "*IDN?" behind it); elsewhere it may have come
//               on its own and answers nothing. One with answers after it answers as a sync line does.
// [errs-high]   A lost answer stays owed until a later one passes it, as one a cut identity alone may have taken, but no
//               other's line takes that ([foreign]). The count errs low by a message whose head a read that timed out took.
// [rest-first]  The rest of a message a read gave up on part way is the next message: every reader drops it first. One cut
//               beside the buffers answers, whole, only answers owed as it began (no recovery's own; identity alone: none).
// [new-link]    A new link, or none, carries nothing owed and nothing learned.
//
// Reads:
// [driver-read] A driver's read takes the first ordinary message; it drops rests, sync lines and
//               identity lines that answer an identity answer owed first.
// [alone]       An identity line that answers nothing of a read's is dropped when another message begins within kAloneQuietMs
//               behind it, or at a caller's read while an identity answer is owed (it may be that one: [errs-high]); else a
//               driver's read fails saying what came, and a caller's read takes it and gives its line up.
// [caller-read] The caller's lines wait apart, oldest first, with what each asks (ProgramScan). A caller's read takes its oldest
//               line's answer: an identity line for a line that asked the identity (with its other answers for one that asked it
//               first), any other message for one that did not, except a sync line an answer owed expects and an identity line that
//               answers an identity answer owed first (taken for a line's identity, it ends that answer: [order]).
// [caller-ordinary] A caller's line that asked an ordinary answer takes one even with a driver's answer or a
//               recovery's "*IDN?"'s owed ahead (lost, maybe): an ordinary one stays owed, out of step. Another
//               instrument's line is its answer too, while no recovery's sync answer is owed ([foreign]).
// [later-identity] An identity line where the oldest line asked none answers the first later line that asked it (alone, or
//               first among no more queries than its units): the lines before drew no answer and are given up.
// [give-up]     A read finding no answer in its time gives its line up: its answer nobody's, counted owed, the session out of step.
// [recovery-shape] A caller's line of a recovery's shape, read while that recovery's answer is owed, is
//               given up at the recovery's line and its read fails.
// [nobody's]    The driver's next query makes the caller's lines nobody's, their answers owed behind the driver's.
// [caller-write] A caller's bytes go out as written, at once; before the caller's first query since the driver's exchanges
//               only what has arrived is dropped. The driver's next message ends a line the caller left open with the write
//               terminator alone; a block left open refuses it. A write that failed counts as though every byte went.
//
// Getting back in step:
// [out-of-step] The next message may not be the next query's answer: a driver's read failed or stopped part way, a reply did not
//               fit, an ordinary answer owed did not come within the drop, a write or a drop failed, a caller's line was given up,
//               a passed answer came late, or one nobody owed while it may (what passed it was another's). Only recovery clears it.
// [drop]        In step, before a driver's query, what no query waits for is dropped: what has arrived,
//               a message begun (to its end), the ordinary answers owed (waited for to one I/O timeout past the call's start).
// [recovery]    Out of step, the session sends the sync query before its next query: "*IDN?" and k times "*ESE?"
//               (SyncQuery). An attempt has one deadline, kResyncTimeouts I/O timeouts; without an answer of its own it
//               fails saying what came, and what it did not see stays owed. With no identity known, only the drop is made.
// [own-answer]  A recovery is in step only at an answer of its own, arrived after its query (what arrived before is read first, as
//               in a recovery no attempt reads: another's line answers what it fits): its sync line, after everything owed before
//               it, once nothing ordinary is owed; or, where it asked "*IDN?" too, an identity line alone with no answer it may be
//               owed ahead (an earlier "*IDN?"'s and the sync query's it was due behind; a caller's "*IDN?"'s; none behind its sync
//               line come apart, its numbers on lines of their own: [order]). An attempt that heard within one I/O timeout only
//               lines that answers counted owed take (those may be lost), no more numbers than it asked (fewer joined too), nothing
//               ordinary owed but what a failed attempt or a timed-out read awaited in vain (taken for lost), ends at its deadline.
// [shape]       k is the fewest numbers (at least kMinSyncNumbers) that no answer owed has (past all owed first: fewer numbers may
//               come; below them, once since last in step a line came with fewer numbers than asked, of a shape sent oftener than
//               asked, and one such took one whose whole has not come since (a whole line so takes none as cut), or an ordinary
//               answer owed follows one not come cut, its own the only one of k owed, a line of k answers one first: [sync-pass])
//               nor passed since last in step (nor one a line of one number, or of fields a passed one fits, took: it may come).
//               All taken: one owed only behind every ordinary answer owed, else the one whose first answer owed comes latest (none
//               owed: the fewest not doubted). The attempt may fail, never take a wrong line: while a passed answer may come, an
//               identity line alone or a line of a passed shape passes nothing for sure (that shape doubted), nor takes a failed
//               attempt's own for sure (no identity line after it; one of its shape after, none owed, while fewer lines of as many
//               numbers or more came than were asked).
// [settle]      What follows the line that ended a recovery is dropped until the link is quiet for kSettleQuietMs, up to
//               that past the deadline; one arriving then behind identity: out of step. An identity line with answers
//               (not numbers alone) of a shape passed since last in step shows that line an earlier one's: it failed.
// [foreign-sync] Another instrument's sync line in the recovery's place fails the attempt, naming it, once
//               the link is quiet for kForeignQuietMs behind it (a line right behind shows it a late answer).
// [ask-identity] A recovery asks "*IDN?" too, once: when the instrument's identity comes without the numbers (alone, with fewer, or
//               they on lines of their own) answering nothing owed; and right behind its query after a failed attempt that heard no
//               identity of the instrument's nor another's sync line, or a recovery ended at the identity alone ([identity-alone]).
// [at-deadline] Its sync line still ends such a recovery. With none by the deadline, an identity line of its own ([own-answer])
//               after its "*IDN?" was that query's answer, whatever came before, unless a line of its shape taken for an
//               earlier one's follows or precedes a passed answer ([order]; in the settle too); behind its sync line, at once.
// [identity-alone] After a recovery that ended so, the next also ends at its second identity line of its own without the
//               numbers, of one text (its sync query's answer, then its "*IDN?"'s), unless numbers came in it on lines of
//               their own behind an identity line and none between its two (the instrument sends them). One ending at its
//               sync line shows the instrument joins them again. Two identity lines the instrument sends on its own can
//               end it (README). One that answers no line of several queries sends one: each recovery ends at the deadline.
//
// Initialize:
// [initialize]  Initialize's "*IDN?" is answered by a line shaped like an identity, without ";", within one I/O timeout. A new
//               connection: its first such line. A link that may carry an earlier session's lines (a serial port): the last such
//               line before the link is quiet for kInitializeQuietMs; one never quiet behind its lines by then fails Initialize.
//
// No lock: the session's callers serialise (the driver's member frame holds its lock).
#pragma once
#include "base/cstr.h"
#include "io/clock.h"
#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <string_view>

namespace zk {

// [recovery] How long one attempt to get back in step may take, in I/O timeouts: an instrument that
// is slow once answers within one more, and a call is not held much longer than a few of its own.
inline constexpr long kResyncTimeouts = 3;
// [recovery] [shape] How many number queries a sync query asks after the identity: more than a caller's "*IDN?;*OPC?" answers.
inline constexpr long kMinSyncNumbers = 2;
inline constexpr long kMaxSyncNumbers = 9;
// How long the link must stay quiet behind a line to show what the line was, one constant a rule.
inline constexpr long kAloneQuietMs = 50;       // [alone]
inline constexpr long kSettleQuietMs = 50;      // [settle]
inline constexpr long kForeignQuietMs = 50;     // [foreign-sync]
inline constexpr long kInitializeQuietMs = 50;  // [initialize]

// The wait behind a line for another message to begin: the rule's quiet, within what is left of the
// read's time (negative: no limit).
[[nodiscard]] constexpr long LookBehindMs(long quietMs, long leftMs) noexcept { return leftMs < 0 ? quietMs : std::min(quietMs, leftMs); }

// [recovery] The recovery's query: the identity query followed by `numbers` times "*ESE?" (mandatory, answered at once, changing
// nothing; one query repeated, so that an instrument answers all or none); 0: the "*IDN?" it asks too ([ask-identity]).
[[nodiscard]] CStrA SyncQuery(long numbers);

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
    struct Line { Asks asks = Asks::Nothing; long more = 0; bool again = false; };  // again: "*IDN?" asked again after the first
    static constexpr long kMaxCounted = 64;
    // Takes bytes as the instrument reads them; onLine(Line) for every line they end.
    template <typename OnLine>
    void Feed(std::string_view bytes, OnLine&& onLine)
    {
        for (char c : bytes) if (Step(c)) onLine(EndLine());
    }
    // The lines with a query these bytes would end, the scan itself unchanged.
    [[nodiscard]] long QueriesIn(std::string_view bytes) const noexcept;
    // Ends the line in progress (at its line end, or at a terminator sent after it): what it asked.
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
    bool firstIsIdentity_ = false, again_ = false;
};

class ReplyState {
public:
    // What a read does with a whole message it began with.
    enum class Verdict : unsigned char {
        Take,     // the read's answer
        Skip,     // no answer of this read's: dropped, and the read goes on
        Alone,    // [alone] an identity line that answers nothing owed: dropped when another message
                  // begins within kAloneQuietMs; else what came (DirectAloneTaken for a caller's read)
        GivenUp,  // [recovery-shape] a caller's read gives its line up at a recovery's line of its shape
    };
    // What a whole message read beside the buffers (the drop, a recovery, a skipped direct message) tells a recovery.
    enum class Sight : unsigned char {
        Ordinary,        // an ordinary message (or a rest): [pass]
        Passed,          // an identity or sync line that ends nothing: it answered an answer owed, or none
        WithoutNumbers,  // [ask-identity] this instrument's identity without the numbers a recovery asked
        IdentityAnswer,  // [at-deadline] this instrument's identity alone after the recovery's "*IDN?"
        EarlierShape,    // [at-deadline] a sync line of the recovery's shape taken for an earlier one's
        InStep,          // [recovery] the recovery's own line, nothing ordinary owed any more
        ForeignReply,    // [foreign] another instrument's identity taken for an answer owed
        ForeignSync,     // [foreign-sync] another instrument's line in the recovery's place
    };

    // ---- the driver's exchanges ----
    void QuerySent(bool asksIdentity);  // [owed] A query of the driver's went out whole.
    // A read of the driver's ended a message it took.
    void MessageEnded() noexcept;
    // [out-of-step] A message of the driver's reads was left before its end: its rest is owed.
    void MessageCut();
    // [out-of-step] A reply did not fit its query: the session may be a reply behind.
    void ReplyDidNotFit() noexcept;
    // [owed] A query's write failed after bytes went: an answer is counted owed, out of step.
    void QueryWriteFailed();
    // [driver-read] A whole message a read of the driver's began with.
    [[nodiscard]] Verdict DriverMessage(std::string_view message);
    void DriverReadTimedOut() noexcept { queue_.OrdinaryWaitedOut(); }  // [own-answer] no answer came in a driver's read's time

    // ---- the drop before a query, recoveries ----
    // [nobody's] A query of the driver's comes next; a reply of the driver's that no read took leaves the session out of step.
    void QueryComing();
    // A whole message read beside the buffers, and what it answered.
    [[nodiscard]] Sight See(std::string_view message);
    // [rest-first] A message began beside the buffers and did not end.
    void RestOwed(std::string_view head = {}, bool inAttempt = false) { cutHead_ = CStrA(restsOwed_++ == 0 ? head : std::string_view()), headOwed_ = queue_.Identities() + queue_.Ordinary() - (inAttempt ? (IdentityQueryOwed() ? 2 : 1) : 0); }
    // [drop] The drop ended: ordinary answers still owed leave the session out of step.
    void DropEnded() noexcept { if (restsOwed_ + queue_.Ordinary() > 0) outOfStep_ = true; }
    // The drop failed: what waits is unknown.
    void DropFailed() noexcept { outOfStep_ = true; }

    // ---- the caller's direct I/O ----
    void DirectWrite(std::string_view bytes);  // [caller-write] The caller's bytes went out.
    // A direct write of these bytes failed: some may have gone, so they count as sent, the message begun; out of step.
    void DirectWriteFailed(std::string_view bytes);
    // [caller-read] A whole message a direct read took.
    [[nodiscard]] Verdict DirectMessage(std::string_view message);
    // [alone] [give-up] The identity line DirectMessage found alone is the read's answer.
    void DirectAloneTaken();
    // [rest-first] A direct read gave up on a message part way: its rest is owed.
    void DirectMessageCut();
    // [give-up] A direct read found no answer in its time.
    void DirectReadTimedOut();
    // [caller-write] The session ended the caller's message with the write terminator.
    void CallerMessageEnded();

    // ---- getting back in step ----
    // [identity] The instrument's identity answer, as Initialize read it; empty: none to recognise.
    void SetIdentity(std::string_view answer);
    // [shape] How many numbers the next sync query asks.
    [[nodiscard]] long SyncNumbers() const noexcept;
    // [recovery] The recovery's sync query of `numbers` is about to go out (part of it may go even when the write fails).
    void SyncSent(long numbers);
    // [ask-identity] The recovery's "*IDN?" is about to go out, in the same attempt.
    void IdentityQuerySent();
    // [at-deadline] [own-answer] The attempt's deadline came with no sync line, an identity line alone after
    // its "*IDN?" (or what HeardOnlyItsOwn accepts): its answer, its sync line too if that is what it took.
    void EndedAtIdentity() noexcept { queue_.Drop(false); inStepBy_ = std::max(inStepBy_, 0L); BackInStep(); }
    // [ask-identity] An attempt failed, no answer of its own among what came ([shape]: its own, taken by a line of a passed shape, may come).
    void AttemptFailed() noexcept { askIdentityNext_ = askIdentityNext_ || (recoveryShapes_ & 1u) == 0; queue_.OrdinaryWaitedOut(); if (inStepBy_ > 0 && shapeLast_ && IdentityQueryOwed()) queue_.OwnMayCome(inStepBy_); }
    // [own-answer] The deadline came with no answer of its own: whether what came within one I/O timeout
    // (heardAtOnce) may all be its own, the rest taken for earlier ones': then it ends at them (EndedAtIdentity).
    [[nodiscard]] bool HeardOnlyItsOwn(bool heardAtOnce) const noexcept;
    // [ask-identity] Whether the attempt asks "*IDN?" too, right behind its sync query.
    [[nodiscard]] bool AsksIdentityAtOnce() const noexcept { return identityEnds_ || askIdentityNext_; }
    // [recovery] The recovery's line came with nothing ordinary owed.
    void BackInStep() noexcept;
    // [foreign-sync] The attempt failed naming another instrument by `line`: that was the recovery's answer.
    void ForeignNamed(std::string_view line);
    // [new-link] A new link, or none: nothing owed, nothing known.
    void Forget() noexcept;

    // ---- questions ----
    // The ordinary messages owed: the rests, the queue's ordinary answers and the caller's lines'.
    [[nodiscard]] long Owed() const noexcept { return restsOwed_ + queue_.Ordinary() + callerOrdinary_; }
    [[nodiscard]] bool CallerRepliesOwed() const noexcept { return !callerLines_.empty(); }
    [[nodiscard]] bool OutOfStep() const noexcept { return outOfStep_; }
    [[nodiscard]] bool LateBehind() const noexcept { return lateBehind_; }  // [at-deadline] a passed answer behind a line of its shape taken for an earlier one's
    // [own-answer] Out of step, what arrived before the recovery's query is read now, as in a recovery with no attempt reading.
    bool LookBeforeRecovery() noexcept { return looking_ = outOfStep_; }
    [[nodiscard]] bool CallerMessageOpen() const noexcept { return !scan_.AtBoundary(); }
    // The caller's line in progress asks a query (it has no end yet).
    [[nodiscard]] bool CallerLineAsks() const noexcept { return scan_.LineAsks(); }
    // See ProgramScan::BlockBytesLeft: a block of the caller's the instrument still reads.
    [[nodiscard]] long long CallerBlockBytesLeft() const noexcept { return scan_.BlockBytesLeft(); }
    [[nodiscard]] long DirectQueriesIn(std::string_view bytes) const noexcept { return scan_.QueriesIn(bytes); }
    [[nodiscard]] bool IdentityKnown() const noexcept { return !identity_.empty(); }
    // [identity] The identity answer as last seen.
    [[nodiscard]] const CStrA& Identity() const noexcept { return identity_; }
    // The longest message worth judging as an identity line: any identity Initialize took, with room
    // for new text and a sync query's numbers, and at least kMaxIdentityBytes.
    [[nodiscard]] size_t JudgedBytes() const noexcept;

private:
    friend class ReplyStateTestAccess;
    // What an answer owed is.
    enum class AnswerKind : unsigned char {
        Ordinary,  // an ordinary message
        Identity,  // an identity line with `more` units after it: a driver's identity query (0), or a
                   // caller's line that asked the identity (alone: 0; first among several: the rest)
        Sync,      // a sync line of `more` numbers: a recovery's (0: the "*IDN?" it asked too)
    };
    // A message as the rules tell it apart.
    struct Judged {
        enum class Kind : unsigned char { Ordinary, Identity, Sync, Foreign } kind = Kind::Ordinary;
        long units = 0;    // the units after the identity
        long numbers = 0;  // the numbers joined after it (a sync line's shape); else 0
        long fields = 0;   // a line without ";": its fields past the identity's own (units + fields: its answers, ";" or "," joined)
    };
    // The answers owed in order, kept as runs of one kind and shape.
    class Answers {
    public:
        void PushBack(AnswerKind kind, long more = 0, long count = 1, bool again = false);
        void PushFront(AnswerKind kind);
        // [foreign-sync] The last sync answer owed of `numbers` goes.
        void PopLastSync(long numbers) noexcept;
        [[nodiscard]] long Ordinary() const noexcept { return ordinary_; }
        // [own-answer] The ordinary answers owed now were waited for through a whole attempt: the first so many.
        void OrdinaryWaitedOut() noexcept { waitedOut_ = ordinary_; }
        [[nodiscard]] long WaitedOut() const noexcept { return waitedOut_; }
        [[nodiscard]] long Identities() const noexcept { return size_ - ordinary_; }
        // [pass] An ordinary message came; false when it answered nothing. [own-answer] It may be a later one's: as many stay waited out.
        bool OrdinaryCame() noexcept;
        // [pass] Every identity and sync answer before the first ordinary one goes.
        void PassIdentities() noexcept;
        // [sync-pass] A sync line of `numbers` came: the first answer owed that expects it goes and
        // everything before it, noted as passed when `notePassed` ([shape]). False when none expects it.
        bool SyncCame(long numbers, bool notePassed, long most = 0) noexcept;  // most: the numbers of the longest line come
        // [pass] A number line past the `seen` of the answer an identity line alone took: that line was the next larger sync
        // answer's, owed ahead of any ordinary one, which goes and all before it once whole; or a passed one's. False: none such.
        bool MoreNumbersCame(long seen) noexcept;
        [[nodiscard]] long LargerSyncAt(long seen) const noexcept { long at = 0; for (const Run& r : runs_) { if (r.kind == AnswerKind::Ordinary) return -1; if (r.kind == AnswerKind::Sync && r.more > seen) return at; at += r.count; } return -1; }  // [rest-first] the answers owed before the one such a line would take (-1: none)
        [[nodiscard]] bool ExpectsSync(long numbers, bool whole = false) const noexcept { return std::any_of(runs_.begin(), runs_.end(), [&](const Run& run) { return TakesSync(run, numbers) && (!whole || run.cut < run.count); }); }  // whole: one not noted come cut
        // [sync-pass] A line of fewer numbers in a recovery of `own`: the first larger answer owed not come cut came so (its own: noted).
        long CutCame(long numbers, long own) noexcept;  // the numbers of the one taken (-own: noted), 0: none
        void KeepCuts(const Answers& whole) noexcept { for (size_t i = 0; i < runs_.size() && i < whole.runs_.size(); ++i) runs_[i].cut = whole.runs_[i].cut; }  // [sync-pass] the notes a copy made, taking none
        [[nodiscard]] bool PassedMayCome(long numbers) const noexcept { return PassedShape(numbers) && passedIdentity_[numbers] > 0; }  // [own-answer] a passed answer of `numbers` whose identity may still come
        [[nodiscard]] bool PassedIdentity() const noexcept { return std::any_of(passedIdentity_.begin(), passedIdentity_.end(), [](long n) { return n > 0; }); }
        void Unpass(long units) noexcept { passedIdentity_[units] -= passedIdentity_[units] > 0 ? 1 : 0; }  // [foreign-sync] one passed is kept owed
        bool PassedCame(long units, bool alone = false, bool joined = false) noexcept { const bool came = (alone || PassedShape(units)) && passedIdentity_[units] > 0 && (!joined || ((joinable_ >> units) & 1u) != 0); passedIdentity_[units] -= came ? 1 : 0; doubtShapes_ &= ~(PassedShape(units) ? 1u << units : 0u); return came; }  // [own-answer] one of its shape nothing owed took (true: [out-of-step]); that shape's doubt goes
        [[nodiscard]] unsigned FirstSync() const noexcept { return !runs_.empty() && runs_.front().kind == AnswerKind::Sync && runs_.front().more > 0 && (runs_.size() < 2 || !TakesSync(runs_[1], 0)) ? 1u << runs_.front().more : 0u; }  // [identity-first] bit n: a sync answer of n first, no "*IDN?" behind it
        [[nodiscard]] bool PassedShape(long numbers, bool doubted = false) const noexcept { return numbers > 0 && numbers <= kMaxSyncNumbers && (((doubted ? doubtShapes_ : passedShapes_) >> numbers) & 1u) != 0; }
        // [own-answer] An identity line without ";", `fields` past the identity's own, came: the first answer
        // owed that it answers goes and everything before it; the numbers of a sync answer taken, -1: none.
        long IdentityQueryAnswered(long fields, unsigned asked, bool notePassed) noexcept;
        // [own-answer] The answers owed such a line may be (in a recovery that asked "*IDN?", its own last).
        [[nodiscard]] long IdentityQueriesOwed(long fields, unsigned asked) const noexcept;
        // [recovery-shape] Whether the answer owed that a sync line of `numbers` answers is a recovery's.
        [[nodiscard]] bool RecoveryExpects(long numbers) const noexcept;
        [[nodiscard]] bool RecoveryOwed() const noexcept { return std::any_of(runs_.begin(), runs_.end(), [](const Run& r) { return r.kind == AnswerKind::Sync && r.more > 0; }); }
        // [foreign] Whether an ordinary answer owed comes before the first one a sync line of `numbers` answers.
        [[nodiscard]] bool OrdinaryBeforeSync(long numbers) const noexcept;
        [[nodiscard]] bool OrdinaryPastLarger(long n) const noexcept { bool larger = false, ordinary = false; long same = 0; for (const Run& r : runs_) same += TakesSync(r, n) ? r.count : 0, larger = larger || (same == 0 && r.kind == AnswerKind::Sync && r.more > n && r.cut < r.count), ordinary = ordinary || (larger && same == 0 && r.kind == AnswerKind::Ordinary); return ordinary && same == 1; }  // [shape] the one answer owed of n (a recovery's own) behind an ordinary one behind a larger one not come cut
        // [identity-first] An identity line with `units` after it came: the first answer owed goes when it is an
        // identity answer of that many units (or, for this instrument's, a recovery's "*IDN?"'s). For a line joined by ","
        // with `fields` past the identity's own: an identity answer of no more units than those (`numbers`: no "*IDN?"'s).
        bool IdentityCame(long units, bool ours = true, long fields = 0, long numbers = 0) noexcept;
        // [identity-first] An identity line with `units` (> 0) after it: answers as a sync line does ([sync-pass] `most`).
        bool IdentityWithUnitsCame(long units, bool notePassed, long most) noexcept;
        // [recovery] Every ordinary answer goes, the others staying in order; or [own-answer] every identity and sync answer goes.
        void Drop(bool ordinary) noexcept;
        // [shape] The shape for a new sync query.
        [[nodiscard]] long FreeSyncShape() const noexcept;
        // [shape] Back in step at a line of `kept` numbers: none passed comes now but one of more, cut to as many.
        unsigned ForgetPassed(long kept = 0) noexcept { passedIdentity_.fill(0), doubtShapes_ = joinable_ = 0, maybeTaken_ = false; return std::exchange(passedShapes_, kept > 0 && (passedShapes_ >> (kept + 1)) != 0 ? 1u << kept : 0); }
        void Clear() noexcept { runs_.clear(); size_ = ordinary_ = waitedOut_ = 0; ForgetPassed(); }

        void OwnMayCome(long n) noexcept { if (!ExpectsSync(n) && std::any_of(passedIdentity_.begin() + n, passedIdentity_.end() - 1, [](long c) { return c > 0; })) passedShapes_ |= 1u << n, doubtShapes_ |= 1u << n, passedIdentity_[n] = std::max(passedIdentity_[n], 1L); }  // [shape] a failed attempt's own, taken by a line of its shape with no identity line behind it (or one more of its shape after, none owed), may come only while a passed one as large (maybe cut) may have been that line
        void MaybeTaken() noexcept { maybeTaken_ = true; }  // [errs-high] a cut identity line alone may have taken the first identity answer owed
    private:
        struct Run { AnswerKind kind; long more, count, cut = 0; bool again = false; };  // [sync-pass] cut: of the first so many a line of fewer numbers came
        static bool TakesSync(const Run& run, long numbers) noexcept;
        static bool AnswersIdentity(const Run& run, long fields, unsigned asked) noexcept;
        // The first answer owed that `takes` accepts goes and everything before it; false when none does.
        template <typename Takes> bool PassTo(Takes takes, bool notePassed, long units = 0, bool numbers = true, long most = 0) noexcept;
        void PopFront(bool keepWaited = false) noexcept;
        // The first run goes, passed by a later answer; its shape stays taken when `notePassed`.
        void PopRun(bool notePassed) noexcept;
        std::deque<Run> runs_;
        long size_ = 0;
        long ordinary_ = 0;
        long waitedOut_ = 0;  // of the first ordinary answers owed, those a failed attempt waited for
        unsigned passedShapes_ = 0, doubtShapes_ = 0, joinable_ = 0;  // bit n: an answer of n numbers passed by a line maybe in another's place; the second: by a line of a passed shape (maybe that answer, late) or an identity line alone (maybe on its own); joinable_: of an identity answer passed whose line asked no "*IDN?" again ([sync])
        std::array<long, kMaxSyncNumbers + 2> passedIdentity_{}; bool maybeTaken_ = false;  // by units (more: last), the answers that begin with an identity passed: they may still come; [errs-high] a maybe
    };
    // [caller-read] A caller's line that awaits its answer.
    struct CallerLine { ProgramScan::Asks asks; long more; bool again; };

    // [identity] [sync] [foreign] How the rules tell this message apart; keeps the instrument's new text.
    Judged Judge(std::string_view message);
    // [recovery] A sync line, or an identity line alone answering a recovery's "*IDN?", answered a
    // recovery's query: in step when it is the recovery's own and nothing ordinary is owed any more.
    Sight RecoveryAnswered(long numbers) noexcept;
    // [ask-identity] An identity or sync line that answered nothing owed (of a passed shape too: "*IDN?" tells whose).
    [[nodiscard]] Sight Unplaced(const Judged& j) const noexcept;
    // A recovery's "*IDN?" awaits its answer.
    [[nodiscard]] bool IdentityQueryOwed() const noexcept { return recovering_ && (recoveryShapes_ & 1u) != 0; }
    // [own-answer] Of the answers an identity line may be, the recovery's own: its "*IDN?"'s once asked, and its
    // sync query's where it asked "*IDN?" right behind it; none before its query goes (a failed attempt's are earlier).
    [[nodiscard]] long OwnIdentityAnswers() const noexcept { return IdentityQueryOwed() && !looking_ ? 1 + ((askedAtOnce_ >> syncShape_) & 1u) : 0; }
    // [at-deadline] [identity-alone] This instrument's identity line alone while the recovery's "*IDN?"
    // and its sync line await their answers.
    Sight IdentityAfterQuery(std::string_view message);
    // [foreign] Another instrument's line; Ordinary when it answers no answer owed.
    Sight SeeForeign(const Judged& j, unsigned syncNext, std::string_view text);
    // [foreign] Whether another instrument's line with numbers answers the sync answer owed of its shape: a recovery's
    // anywhere, another only where it comes first and [sync-pass] lets it take that (a caller's "c1,<identity>" reads as one).
    bool CutLine(long numbers) noexcept { const long took = queue_.CutCame(numbers, syncShape_); cutTook_ |= took != 0 ? 1u << std::abs(took) : 0u; return took > 0; }  // [sync-pass] true: it took one
    [[nodiscard]] bool ForeignFitsSync(const Judged& j) const { return j.numbers > 0 && queue_.ExpectsSync(j.numbers) && (queue_.RecoveryExpects(j.numbers) || !queue_.OrdinaryBeforeSync(j.numbers)) && Answers(queue_).SyncCame(j.numbers, false); }
    // [recovery-shape] A sync line an answer owed expects, at a caller's read.
    Verdict DirectSyncLine(const Judged& j, std::string_view message);
    // [later-identity] This instrument's identity line where the caller's oldest line asked an ordinary answer.
    Verdict DirectIdentityForALaterLine(const Judged& j);
    // [caller-read] Whether the message is the answer of the caller's oldest line.
    [[nodiscard]] bool AnswersOldestLine(const Judged& j, std::string_view message) const noexcept;
    // [caller-ordinary] The caller's oldest line took its answer.
    void OldestLineAnswered();
    void PushCallerLine(ProgramScan::Line line);
    void ClearCallerLines() noexcept;
    // [give-up] The oldest caller line goes unanswered: its answer, should it come, is nobody's.
    void GiveUpOldestCallerLine();
    void PopCallerLine() noexcept;
    bool RestCame(std::string_view rest);  // [rest-first] the whole judged on a copy counts what it took, or stays owed

    long restsOwed_ = 0, headOwed_ = 0; CStrA cutHead_;  // [rest-first] the first part of the message the one rest owed ends; the answers it may take
    Answers queue_;
    std::deque<CallerLine> callerLines_;
    long callerOrdinary_ = 0;        // of the caller's lines, those whose answer is ordinary
    long syncShape_ = 0;             // the numbers of the last sync query sent
    unsigned recoveryShapes_ = 0;    // bit n: the recovery under way asked n numbers (0: its "*IDN?")
    unsigned askedAtOnce_ = 0;       // [own-answer] bit n: the recovery of n numbers was due to ask "*IDN?" right behind
    long inStepBy_ = -1;             // the numbers of the line that last put the session in step (0: an identity line)
    unsigned foreignKept_ = 0, settlePassed_ = 0, lookTook_ = 0, cutTook_ = 0;  // [sync-pass] cutTook_ bit n: an answer of n a shorter line took (or noted) and no whole line of n came since; [foreign-sync] bit n: the recovery's answer of n numbers, kept owed; [settle] a shape passed since last in step, to the next query; [own-answer] a sync answer's shape an identity line took before the query
    bool askIdentityNext_ = false, identityEnds_ = false;  // [ask-identity] an attempt failed hearing no identity of the instrument's; [identity-alone] the last recovery ended at an identity line alone
    long identityLines_ = 0; CStrA firstIdentity_, named_;  // [identity-alone] the recovery's identity lines without its numbers; the first alone's text; [foreign] the identity last named
    long takenAhead_ = 0, ordinaryHeard_ = 0, mostNumbers_ = 0; std::array<long, kMaxSyncNumbers + 2> linesAsked_{}; bool cutSeen_ = false;  // [own-answer] those that went to answers owed ahead of its own; the numbers it heard; [sync-pass] the most in a line of the link's; [shape] per shape, sync queries less lines; since last in step, a line of fewer numbers than asked, of more lines of its shape than its queries
    bool sharedShape_ = false, shapeLast_ = false;  // [own-answer] an answer of the recovery's shape was owed ahead of it: none passed, an earlier recovery's, or one taken before its query (lookTook_); none owed, one doubted while a passed answer may come; [shape] the last line of its shape had no identity line alone behind it
    long numbersBehind_ = -1, numbersSeen_ = 0, ownWhole_ = 0, numbersApart_ = 0, numbersBetween_ = 0;  // [pass] a sync answer's numbers still to come on lines of their own (-1: none), and come; the recovery's own came so (they may be another's: its sync line still ends it); [identity-alone] numbers came so in it, none since its first identity line; the numbers alone right behind that (-1: another line)
    bool afterOrdinary_ = false, lateBehind_ = false;  // [identity-first] the message before took an ordinary answer owed; [at-deadline] a passed answer came behind a line of its shape taken for an earlier one's
    bool awaitingIdentity_ = false, driverReplyOwed_ = false;  // the driver's last query was the identity query; its reply has not ended yet
    bool outOfStep_ = false, looking_ = false;  // the second: [own-answer] what arrived before the recovery's query is read
    bool recovering_ = false;  // [shape] a recovery went out and no line has put the session back in step since
    ProgramScan scan_;
    CStrA identity_;  // without trailing line ends
};

// [recovery] One attempt to get back in step. The session sends the sync query, then reads the link and
// tells the attempt what each message answered (ReplyState::See); the attempt says how long to wait,
// when to ask "*IDN?" too, and how it ended.
class ResyncAttempt {
public:
    enum class Outcome : unsigned char {
        Reading,     // read on, waiting at most WaitMs
        InStep,      // the recovery's line came, nothing ordinary owed before it
        InStepAtIdentity,  // [at-deadline] the deadline came with no sync line, an identity line alone
                           // after the attempt's "*IDN?": ReplyState::EndedAtIdentity
        NoAnswer,    // nothing came
        NoIdentity,  // messages came, but not the recovery's line
        Foreign,     // [foreign-sync] another instrument's identity in the line's place or among what came
    };

    ResyncAttempt(long timeoutMs, Millis now) noexcept;
    // How long to wait for the next message to begin: until the deadline, or kForeignQuietMs behind
    // another instrument's line in the recovery's place.
    [[nodiscard]] long WaitMs(Millis now) const noexcept;
    // The end of every wait of the attempt, a message's rest included.
    [[nodiscard]] Millis Deadline() const noexcept { return deadline_; }
    // A whole message came and answered this.
    void Saw(ReplyState::Sight sight, std::string_view message) noexcept;
    // [ask-identity] The attempt asks "*IDN?" too, once: IdentityQueryDue says when it goes out.
    void AskIdentity() noexcept;
    // [ask-identity] Whether "*IDN?" goes out now (true once, after Sight::WithoutNumbers or AskIdentity).
    [[nodiscard]] bool IdentityQueryDue() noexcept;
    [[nodiscard]] bool AskedIdentity() const noexcept { return identityAsked_; }
    // A message began and did not end by the deadline: `part` came of it.
    void Cut(std::string_view part) noexcept;
    // A wait ran out with nothing begun.
    void Quiet(Millis now) noexcept;

    [[nodiscard]] Outcome State() const noexcept { return outcome_; }
    // The other instrument's identity line of a Foreign outcome.
    [[nodiscard]] const CStrA& ForeignLine() const noexcept { return foreign_; }
    // What came: how many messages (a cut one included), and the last whole one (none: what came of the cut one).
    [[nodiscard]] long Messages() const noexcept { return messages_; }
    [[nodiscard]] const CStrA& LastMessage() const noexcept { return last_; }
    // A message was still arriving when the deadline came.
    [[nodiscard]] bool EndedInAMessage() const noexcept { return cut_; }
    [[nodiscard]] long ElapsedMs(Millis now) const noexcept { return static_cast<long>(now - start_); }

private:
    // The deadline came, or the link went quiet behind another instrument's line.
    void Finish() noexcept;

    Millis start_, deadline_;
    long messages_ = 0;
    bool cut_ = false;
    CStrA last_;
    CStrA foreign_;  // another instrument's identity line, the latest
    Outcome outcome_ = Outcome::Reading;
    bool lookingBehind_ = false;  // another instrument's line in the recovery's place: what follows at once
    bool identityDue_ = false, identityAsked_ = false;  // its "*IDN?" is to go out; it went
    bool identityAnswered_ = false;  // [at-deadline] an identity line alone came after it
};

// [initialize] Initialize's identity: the session writes "*IDN?", then reads the link and tells the choice what came;
// the choice says how long to wait for the next message and, once it has chosen, which line answered or why none did.
class IdentityChoice {
public:
    enum class Outcome : unsigned char {
        Reading,     // read on, waiting at most WaitMs
        Taken,       // Answer() is the identity
        NoAnswer,    // nothing shaped like an identity came; Other() the last line that came, if any
        KeptTalking, // the link was never quiet behind the lines: which one answered cannot be told
    };

    // freshLink: a new connection, which carries nothing of an earlier session.
    IdentityChoice(bool freshLink, long timeoutMs, Millis now) noexcept;
    // How long to wait for the next message to begin.
    [[nodiscard]] long WaitMs(Millis now) const noexcept;
    [[nodiscard]] Millis End() const noexcept { return deadline_ + kInitializeQuietMs; }  // a message still arriving then is cut
    // A whole message came.
    void Saw(std::string_view message, Millis now);
    // A message began and did not end in its time, `part` of it come: its rest is owed (the session tells ReplyState).
    void Cut(std::string_view part);
    // A wait ran out with nothing begun.
    void Quiet(Millis now) noexcept;

    [[nodiscard]] Outcome State() const noexcept { return outcome_; }
    // The identity taken, without its line ends.
    [[nodiscard]] const CStrA& Answer() const noexcept { return answer_; }
    // The last line that came and was no identity, or what came of one cut (empty: none).
    [[nodiscard]] const CStrA& Other() const noexcept { return other_; }
    // An identity a line after it showed was not the answer (empty: none).
    [[nodiscard]] const CStrA& Refuted() const noexcept { return refuted_; }

private:
    bool fresh_;
    Millis deadline_;
    Millis candidateAt_ = 0;  // when the candidate identity came
    Millis lastAt_ = 0;       // when the last whole line came
    bool lookedPast_ = false; // past the deadline, the one look behind the last line was made
    CStrA answer_;            // the candidate identity, until a line after it refutes it
    CStrA other_;
    CStrA refuted_;
    Outcome outcome_ = Outcome::Reading;
};

} // namespace zk
