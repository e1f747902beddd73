#include "io/reply_state.h"
#include "io/tests/reply_state_access.h"
#include "io/tests/readme_figures.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::io_reply_state {
namespace {

using Verdict = ReplyState::Verdict;
using Sight = ReplyState::Sight;
using Asks = ProgramScan::Asks;
using Outcome = ResyncAttempt::Outcome;

// One event of the reply state, by name, so that a row reads as the story it tells.
struct Event {
    std::string name;
    std::function<void(ReplyState&)> apply;
};

const Event QuerySent{"query sent", [](ReplyState& s) { s.QuerySent(false); }};
const Event IdentityQuerySent{"identity query sent", [](ReplyState& s) { s.QuerySent(true); }};
const Event MessageEnded{"message ended", [](ReplyState& s) { s.MessageEnded(); }};
const Event MessageCut{"message cut", [](ReplyState& s) { s.MessageCut(); }};
const Event DidNotFit{"reply did not fit", [](ReplyState& s) { s.ReplyDidNotFit(); }};
const Event WriteFailed{"query write failed", [](ReplyState& s) { s.QueryWriteFailed(); }};
const Event QueryComing{"a query of the driver's comes", [](ReplyState& s) { s.QueryComing(); }};
const Event DropEnded{"the drop ended", [](ReplyState& s) { s.DropEnded(); }};
const Event DropFailed{"drop failed", [](ReplyState& s) { s.DropFailed(); }};
const Event RestOwed{"a message cut beside the buffers", [](ReplyState& s) { s.RestOwed(); }};
// A message cut beside the buffers after `head` came of it.
Event RestOwedOf(std::string head, bool inAttempt = false)
{
    return {"a message cut beside the buffers after " + head + (inAttempt ? " in an attempt" : ""), [=](ReplyState& s) { s.RestOwed(head, inAttempt); }};
}
const Event CallerEnded{"caller's message ended", [](ReplyState& s) { s.CallerMessageEnded(); }};
const Event DirectCut{"a direct read gave up part way", [](ReplyState& s) { s.DirectMessageCut(); }};
// The recovery named another instrument by its line (the latest of another's it read).
Event NamedBy(std::string line)
{
    return {"the recovery named another instrument", [=](ReplyState& s) { s.ForeignNamed(line); }};
}
const Event AloneTaken{"a direct read took an identity line alone", [](ReplyState& s) { s.DirectAloneTaken(); }};
const Event DirectTimedOut{"a direct read found nothing in its time", [](ReplyState& s) { s.DirectReadTimedOut(); }};
const Event DriverTimedOut{"a driver's read found nothing in its time", [](ReplyState& s) { s.DriverReadTimedOut(); }};
// A recovery's sync query of two numbers; SyncOf(n) of n. As in the session, the query the recovery
// goes before has made the caller's lines nobody's first.
const Event SyncSent{"sync query sent", [](ReplyState& s) {
                         s.QueryComing();
                         s.SyncSent(2);
                     }};
Event SyncOf(long numbers)
{
    return {"sync query of " + std::to_string(numbers) + " sent", [=](ReplyState& s) {
                s.QueryComing();
                s.SyncSent(numbers);
            }};
}
const Event BackInStep{"back in step", [](ReplyState& s) { s.BackInStep(); }};
const Event Forget{"forget", [](ReplyState& s) { s.Forget(); }};
const Event Known{"identity known", [](ReplyState& s) { s.SetIdentity("ZK,1,SN7,2.0\r\n"); }};
// A recovery ended at its sync line: the instrument joins the numbers to its identity.
const Event Joins{"the instrument joins its answers", [](ReplyState& s) {
                      s.QueryComing();
                      s.SyncSent(2);
                      (void)s.See("ZK,1;0;0\n");
                      s.BackInStep();
                  }};
// The recovery asks "*IDN?" too, in the same attempt.
const Event AskedIdentityToo{"\"*IDN?\" asked too", [](ReplyState& s) { s.IdentityQuerySent(); }};
// A recovery ended by the instrument's identity alone, at its deadline: the next ends at one at once.
const Event AnswersTheIdentityAlone{"the instrument answers the identity alone", [](ReplyState& s) {
                                        s.QueryComing();
                                        s.SyncSent(2);
                                        (void)s.See("ZK,1\n");
                                        s.IdentityQuerySent();
                                        (void)s.See("ZK,1\n");
                                        s.EndedAtIdentity();
                                    }};
// A recovery of n numbers after one that ended at the identity alone: "*IDN?" right behind its query.
Event SyncAndIdentityOf(long numbers)
{
    return {"sync query of " + std::to_string(numbers) + " and \"*IDN?\" sent", [=](ReplyState& s) {
                s.QueryComing();
                s.SyncSent(numbers);
                s.IdentityQuerySent();
            }};
}
Event Direct(const char* bytes)
{
    return {std::string("direct write of ") + bytes, [=](ReplyState& s) { s.DirectWrite(bytes); }};
}
Event DirectWriteFailed(const char* bytes)
{
    return {std::string("direct write failed of ") + bytes, [=](ReplyState& s) { s.DirectWriteFailed(bytes); }};
}
// Messages seen beside the buffers, or read, their verdict ignored (the judging table checks it).
Event Seen(const char* message)
{
    return {std::string("seen ") + message, [=](ReplyState& s) { (void)s.See(message); }};
}
// Out of step, the session reads what arrived before the next recovery's query goes.
const Event Look{"the look before a recovery's query", [](ReplyState& s) { (void)s.LookBeforeRecovery(); }};
// A recovery that failed leaves its answer owed: a stray once the next query goes.
const Event StrayLeft{"a stray left", [](ReplyState& s) {
                          s.QueryComing();
                          s.SyncSent(2);
                      }};
Event DirectRead(const char* message = "17\n")
{
    return {std::string("direct read of ") + message, [=](ReplyState& s) { (void)s.DirectMessage(message); }};
}
Event DriverRead(const char* message)
{
    return {std::string("driver's read of ") + message, [=](ReplyState& s) { (void)s.DriverMessage(message); }};
}

// Every shape owed, one answer of shape 3 ahead of an ordinary answer owed: a recovery's sync line cut
// beside the buffers (shape 3) and seven lost (4 to 9) take every shape but 2; a recovery of 2 ends at
// its line, taken for the older answer of 2, and the next query's answer is lost. Two recoveries of the
// oldest shape, 3, follow, and the first one's answer is lost.
std::vector<Event> EveryShapeOwedOneAheadOfAnOrdinaryAnswer()
{
    std::vector<Event> events{Known, QuerySent, SyncOf(2)};
    for (long n = 3; n <= kMaxSyncNumbers; ++n) events.push_back(SyncOf(n));
    for (const Event& e : {SyncOf(2), Seen("ZK,1;0;0\n"), BackInStep, QuerySent, SyncOf(3), SyncOf(3)}) events.push_back(e);
    return events;
}
std::vector<Event> Then(std::vector<Event> events, std::initializer_list<Event> more)
{
    events.insert(events.end(), more);
    return events;
}

struct Expected {
    long owed;        // ordinary answers owed
    long identities;  // identity and sync answers owed (the caller's lines aside)
    bool callerOwes;  // lines of the caller's own await their answers
    bool outOfStep;
    bool callerOpen;  // a caller's message waits for its end
};

std::string Story(const std::vector<Event>& events)
{
    std::string story;
    for (const Event& e : events) story += (story.empty() ? "" : ", ") + e.name;
    return story;
}

// Each row: events from a fresh state, then what the state must say. Each row fails on a plausible
// wrong transition of the event it is about. A row's name begins with the rules it checks, by their
// names in io/reply_state.h, here and in the tables below.
TEST(ReplyState, EventsAndTheirState)
{
    const struct Row {
        const char* name;
        std::vector<Event> events;
        Expected expected;
    } rows[] = {
        {"[owed] a query answered", {QuerySent, MessageEnded}, {0, 0, false, false, false}},
        {"[owed] a query whose read failed", {QuerySent}, {1, 0, false, false, false}},
        {"[out-of-step] a query whose read failed, then the next query", {QuerySent, QueryComing}, {1, 0, false, true, false}},
        {"[out-of-step] a query answered, then the next query", {QuerySent, MessageEnded, QueryComing}, {0, 0, false, false, false}},
        {"[owed] a reply left part way counts once", {QuerySent, MessageCut}, {1, 0, false, false, false}},
        {"[rest-first] a message cut that nobody asked for", {MessageCut}, {1, 0, false, false, false}},
        {"[pass] more messages than owed end nothing more", {QuerySent, MessageEnded, MessageEnded}, {0, 0, false, false, false}},
        {"[owed] [identity-first] the identity query answered", {Known, IdentityQuerySent, MessageEnded}, {0, 0, false, false, false}},
        {"[pass] a stray drains with the next ordinary message", {Known, StrayLeft, QuerySent, Seen("17\n")}, {0, 0, false, false, false}},
        {"[pass] a stray drains with the next query's answer", {Known, StrayLeft, QuerySent, MessageEnded}, {0, 0, false, false, false}},
        {"[driver-read] [sync-pass] a sync line answers a stray first", {Known, StrayLeft, QuerySent, DriverRead("ZK,1;0;0\n")}, {1, 0, false, false, false}},
        {"[identity-first] an identity line answers no sync answer", {Known, StrayLeft, QuerySent, DriverRead("ZK,1\n")}, {1, 1, false, false, false}},
        // Another instrument's line in the recovery's place is its answer once the attempt names it: no
        // answer of that shape stays owed to take the shape from the next attempt.
        {"[foreign-sync] another instrument's sync line, named", {Known, SyncSent, Seen("ACME,1;0;0\n"), NamedBy("ACME,1;0;0\n")}, {0, 0, false, false, false}},
        // Its identity alone behind, in the place of the "*IDN?" asked too: both kept answers go, none
        // left owed to take a shape from every attempt after.
        {"[foreign-sync] another instrument's sync line and identity, named",
         {Known, SyncSent, AskedIdentityToo, Seen("ACME,1;0;0\n"), Seen("ACME,1\n"), NamedBy("ACME,1\n")}, {0, 0, false, false, false}},
        // Named at its sync line, the attempt ends with its "*IDN?" owed: another's identity alone coming after is that
        // answer, not one kept owed for a naming that never comes (it would stay owed, then be passed, for ever).
        {"[foreign-sync] [own-answer] another instrument's identity alone after the attempt named its sync line",
         {Known, SyncSent, AskedIdentityToo, Seen("ACME,1;0;0\n"), NamedBy("ACME,1;0;0\n"), Seen("ACME,1\n")}, {0, 0, false, false, false}},
        // From an instrument that answers the identity alone, asked "*IDN?" right behind the sync query:
        // another's identity alone is the sync query's answer, and the "*IDN?"'s is still to come.
        {"[foreign-sync] another instrument's identity alone, \"*IDN?\" asked right behind, named",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ACME,1\n"), NamedBy("ACME,1\n")}, {0, 1, false, false, false}},
        // Behind this instrument's own identity line alone, it is the "*IDN?"'s answer: none stays owed.
        {"[foreign-sync] this instrument's identity alone, then another's, \"*IDN?\" asked right behind, named",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("ACME,1\n"), NamedBy("ACME,1\n")}, {0, 0, false, false, false}},
        // A second of another's behind the first, which took the sync query's place, is the "*IDN?"'s answer ([order]):
        // none stays owed to take a caller's later answer shaped like another identity ("c14,c15").
        {"[foreign-sync] [order] another instrument's identity alone twice, \"*IDN?\" asked right behind, named",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ACME,1\n"), Seen("ACME,1\n"), NamedBy("ACME,1\n")}, {0, 0, false, false, false}},
        {"[foreign-sync] another instrument's sync line, not yet named", {Known, SyncSent, Seen("ACME,1;0;0\n")}, {0, 1, false, false, false}},
        {"[identity-first] an identity line is no ordinary answer", {Known, QuerySent, Seen("ZK,1\n")}, {1, 0, false, false, false}},
        {"[identity-first] an identity line passes no ordinary answer", {Known, QuerySent, SyncSent, Seen("ZK,1\n")}, {1, 1, false, true, false}},
        {"[sync-pass] a sync line passes every ordinary answer before it", {Known, QuerySent, QuerySent, SyncSent, Seen("ZK,1;0;0\n")},
         {0, 0, false, true, false}},
        {"[drop] the drop took every answer owed", {QuerySent, Seen("17\n"), DropEnded}, {0, 0, false, false, false}},
        {"[drop] [out-of-step] the drop found fewer", {QuerySent, QuerySent, Seen("17\n"), DropEnded}, {1, 0, false, true, false}},
        {"[drop] [out-of-step] the drop found a message that did not end", {RestOwed, DropEnded}, {1, 0, false, true, false}},
        {"[drop] [rest-first] a drop that took what was owed and cut a message counts its rest",
         {QuerySent, Seen("17\n"), RestOwed, DropEnded}, {1, 0, false, true, false}},
        {"[drop] a sync answer owed keeps no one out of step", {Known, SyncSent, DropEnded}, {0, 1, false, false, false}},
        {"[nobody's] a query makes the caller's answers nobody's", {Direct("A?\n*IDN?\n"), QueryComing}, {1, 1, false, false, false}},
        {"[nobody's] [drop] a drop with the caller's answer owed, which came",
         {Direct("A?\n"), QueryComing, Seen("17\n"), DropEnded}, {0, 0, false, false, false}},
        {"[nobody's] [drop] a drop with the caller's answer owed, which did not come", {Direct("A?\n"), QueryComing, DropEnded}, {1, 0, false, true, false}},
        {"[out-of-step] a drop that fails keeps what is owed", {QuerySent, DropFailed}, {1, 0, false, true, false}},
        {"[out-of-step] a reply that did not fit", {QuerySent, MessageEnded, DidNotFit}, {0, 0, false, true, false}},
        {"[owed] [out-of-step] a query's write failed", {WriteFailed}, {1, 0, false, true, false}},
        {"[caller-read] a direct query", {Direct("SYST:TEMP?\n")}, {1, 0, true, false, false}},
        {"[order] [caller-read] two direct queries in one line, then one in the next", {Direct("A?;B?\nC?\n")}, {2, 0, true, false, false}},
        {"[caller-read] a direct read takes the caller's answer", {Direct("A?\n"), DirectRead()}, {0, 0, false, false, false}},
        {"[caller-ordinary] a direct read takes its answer with the driver's owed", {QuerySent, Direct("B?\n"), DirectRead()}, {2, 0, false, true, false}},
        {"[pass] a direct read takes the driver's answer when the caller has none", {QuerySent, DirectRead()}, {0, 0, false, false, false}},
        // The next read is the next line's.
        {"[give-up] a direct read that found nothing gives its line up", {Direct("A?\n*IDN?\n"), DirectTimedOut}, {1, 0, true, true, false}},
        {"[alone] [give-up] a direct read takes an identity line alone", {Known, Direct("A?\n"), AloneTaken}, {1, 0, false, true, false}},
        // The next read's message may be the late answer of the line given up: both stay counted.
        {"[give-up] [caller-ordinary] a direct read that found nothing, then the next line's",
         {Direct("A?\nB?\n"), DirectTimedOut, DirectRead()}, {2, 0, false, true, false}},
        {"[later-identity] a direct read takes the identity and more for a later line", {Known, Direct("BAD?\n*IDN?;C8?\n"), DirectRead("ZK,1,SN7,2.0;c8\n")},
         {1, 0, false, true, false}},
        {"[caller-read] a direct command", {Direct("OUTP ON\n")}, {0, 0, false, false, false}},
        {"[caller-read] a question mark in quotes", {Direct("DISP:TEXT \"OK?\"\n")}, {0, 0, false, false, false}},
        {"[caller-read] a query after quoted text", {Direct("DISP:TEXT \"OK\";A?\n")}, {1, 0, true, false, false}},
        {"[caller-read] a doubled quote inside quotes", {Direct("DISP:TEXT 'it''s?'\n")}, {0, 0, false, false, false}},
        {"[caller-read] a question mark in definite block data", {Direct("TRAC:DATA #15a?b?c\n")}, {0, 0, false, false, false}},
        {"[caller-read] a line end in definite block data", {Direct("TRAC #13a\nb\n")}, {0, 0, false, false, false}},
        {"[caller-read] a question mark in indefinite block data", {Direct("TRAC:DATA #0a?b\n")}, {0, 0, false, false, false}},
        {"[caller-read] a hash that starts no block", {Direct("DATA #H1F;A?\n")}, {1, 0, true, false, false}},
        {"[caller-read] a block header split over writes", {Direct("TRAC #1"), Direct("3?"), Direct("??\n")}, {0, 0, false, false, false}},
        // The byte that breaks a block's length is text again: here it asks.
        {"[caller-read] a broken block header read on as text", {Direct("DATA #2?\n")}, {1, 0, true, false, false}},
        {"[caller-write] a query without its line end", {Direct("SYST:TEMP?")}, {0, 0, false, false, true}},
        {"[caller-read] a query in two writes", {Direct("SYST:"), Direct("VERS?\n")}, {1, 0, true, false, false}},
        {"[caller-write] a query without its line end, then ended", {Direct("SYST:TEMP?"), CallerEnded}, {1, 0, true, false, false}},
        // Whether any byte went is unknown: counted as though all went.
        {"[out-of-step] [caller-write] a direct write that failed", {DirectWriteFailed("A?\nB")}, {1, 0, true, true, true}},
        // Counted as begun even where its bytes end a line: whether they all went is unknown.
        {"[out-of-step] [caller-write] a direct write that failed at a line's end", {DirectWriteFailed("A?\n")}, {1, 0, true, true, true}},
        // The line a failed write left unfinished is counted as though every byte went, whoever ends it:
        // the caller's next write, or the driver's line end.
        {"[out-of-step] [caller-write] a direct write that failed inside a line, the caller ending it",
         {DirectWriteFailed("*IDN?"), Direct("\n")}, {0, 0, true, true, false}},
        {"[out-of-step] [caller-write] a direct write that failed inside a line, the driver ending it",
         {DirectWriteFailed("A?"), CallerEnded}, {1, 0, true, true, false}},
        {"[rest-first] a direct read gave up on the caller's answer: its rest is owed", {Direct("A?\nB?\n"), DirectCut}, {2, 0, true, false, false}},
        {"[owed] [nobody's] the sync query sent with answers owed", {QuerySent, Direct("A?\n"), SyncSent}, {2, 1, false, true, false}},
        {"[recovery] back in step", {Known, QuerySent, DidNotFit, SyncSent, Seen("17\n"), Seen("ZK,1;0;0\n"), BackInStep}, {0, 0, false, false, false}},
        // A sync answer still to come stays counted.
        {"[recovery] [errs-high] back in step keeps the sync answers still to come", {Known, QuerySent, SyncOf(2), SyncOf(3), Seen("ZK,1;0;0\n"), BackInStep},
         {0, 1, false, false, false}},
        {"[recovery] back in step with a rest owed", {Known, RestOwed, SyncSent, BackInStep}, {0, 1, false, false, false}},
        // The instrument answers in order: a line an answer the recovery's line passed fits, come behind that
        // line, shows it an earlier answer of its shape (one cut to it: fewer numbers may come).
        {"[settle] [order] behind the line that ended it, an answer that line passed",
         {Known, Direct("*IDN?;C1?\n"), SyncSent, Seen("ZK,1;0;0\n"), BackInStep, Seen("ZK,1;c1\n")}, {0, 0, false, true, false}},
        {"[settle] behind the line that ended it, the answer of its own \"*IDN?\"",
         {Known, Direct("*IDN?;C1?\n"), SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), BackInStep, Seen("ZK,1\n")}, {0, 0, false, false, false}},
        // A sync line may be one the instrument sends on its own (the README): no sign.
        {"[settle] [own-line] behind the line that ended it, a sync line of a shape passed",
         {Known, SyncOf(3), QueryComing, SyncSent, Seen("ZK,1;0;0\n"), BackInStep, Seen("ZK,1;0;0;0\n")}, {0, 0, false, false, false}},
        // The instrument answers in order: an answer an ordinary line passed, come later, shows that line (and those taken
        // behind it) another's, and the answers they were taken for still to come.
        {"[out-of-step] [order] a caller's identity-led answer passed in a drop, come late",
         {Known, Direct("*IDN?;*IDN?\nC2?\n"), QueryComing, Seen("17\n"), Seen("ZK,1;ZK,1\n"), DropEnded}, {0, 0, false, true, false}},
        {"[out-of-step] [order] a caller's sync-shaped answer passed in a drop, come late",
         {Known, Direct("*IDN?;*ESE?;*ESE?\nC2?\n"), QueryComing, Seen("17\n"), Seen("ZK,1;0;0\n"), DropEnded}, {0, 0, false, true, false}},
        {"[out-of-step] a caller's identity-led answer passed in a drop, not come", {Known, Direct("*IDN?;*IDN?\nC2?\n"), QueryComing, Seen("17\n"), DropEnded},
         {0, 0, false, false, false}},
        // Joined by ",", the fields past the identity's are one answer's only where the line asked no "*IDN?" again (that
        // answer would hold an identity's fields too): the instrument's identity with a field more, sent on its own, is no sign.
        {"[out-of-step] [sync] a caller's \"*IDN?;*IDN?\" answer passed in a drop, then the identity with a field more",
         {Known, Direct("*IDN?;*IDN?\nC2?\n"), QueryComing, Seen("17\n"), Seen("ZK,1,SN7,2.0,build 7\n"), DropEnded}, {0, 0, false, false, false}},
        {"[out-of-step] [sync] [order] a caller's \"*IDN?;C1?\" answer passed in a drop, come late joined by \",\"",
         {Known, Direct("*IDN?;C1?\nC2?\n"), QueryComing, Seen("17\n"), Seen("ZK,1,SN7,2.0,c1\n"), DropEnded}, {0, 0, false, true, false}},
        {"[out-of-step] [order] [driver-read] a caller's identity-led answer passed in a drop, come late in a driver's read",
         {Known, Direct("*IDN?;*IDN?\nC2?\n"), QueryComing, Seen("17\n"), DropEnded, QuerySent, DriverRead("ZK,1;ZK,1\n")}, {1, 0, false, true, false}},
        {"[out-of-step] [order] [driver-read] a caller's sync-shaped answer passed in a drop, come late in a driver's read",
         {Known, Direct("*IDN?;*ESE?;*ESE?\nC2?\n"), QueryComing, Seen("17\n"), DropEnded, QuerySent, DriverRead("ZK,1;0;0\n")}, {1, 0, false, true, false}},
        // A message nobody owed behind a line that passed one is a line on its own or an answer the count missed: the line
        // that passed may have been one on its own too, and the answers taken since, with the passed one, still to come.
        {"[out-of-step] [pass] a caller's identity-led answer passed in a drop, then a message nobody owed",
         {Known, Direct("*IDN?;C1?\nC2?\n"), QueryComing, Seen("17\n"), Seen("18\n"), DropEnded}, {0, 0, false, true, false}},
        {"[out-of-step] [pass] a caller's \"*IDN?\" answer passed in a drop, then a message nobody owed at a caller's read",
         {Known, Direct("*IDN?\nC2?\n"), QueryComing, Seen("17\n"), DropEnded, DirectRead("18\n")}, {0, 0, false, true, false}},
        {"[out-of-step] [pass] a message nobody owed, no passed answer to come", {Known, Direct("C2?\n"), QueryComing, Seen("17\n"), Seen("18\n"), DropEnded},
         {0, 0, false, false, false}},
        // Only a line of the passed answer's own shape is that answer: a sync line where a plain "*IDN?"'s answer passed
        // (another shape passed before) may be one the instrument sent on its own (the README), no sign.
        {"[out-of-step] [own-line] a recovery's \"*IDN?\" answer passed, then a sync line of another answer's shape passed",
         {Known, SyncOf(3), QueryComing, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), BackInStep, QuerySent, MessageEnded, QueryComing,
          Seen("ZK,1;0;0\n"), DropEnded},
         {0, 0, false, false, false}},
        {"[out-of-step] [own-line] a caller's \"*IDN?\" answer passed in a drop, then a sync line of another answer's shape passed",
         {Known, SyncOf(3), QueryComing, SyncSent, Seen("ZK,1;0;0\n"), BackInStep, Direct("*IDN?\nC2?\n"), QueryComing, Seen("17\n"),
          Seen("ZK,1;0;0\n"), DropEnded},
         {0, 0, false, false, false}},
        {"[new-link] forget", {QuerySent, DidNotFit, Direct("A"), Direct("*IDN?\n"), Forget}, {0, 0, false, false, false}},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.events) e.apply(state);
        SCOPED_TRACE(std::string(row.name) + ": " + Story(row.events));
        EXPECT_EQ(state.Owed(), row.expected.owed);
        EXPECT_EQ(ReplyStateTestAccess::IdentitiesOwed(state), row.expected.identities);
        EXPECT_EQ(state.CallerRepliesOwed(), row.expected.callerOwes);
        EXPECT_EQ(state.OutOfStep(), row.expected.outOfStep);
        EXPECT_EQ(state.CallerMessageOpen(), row.expected.callerOpen);
    }
}

// [caller-read] What each line of a caller's asks, and so what its answer is: the identity query in
// every form, and how many answers follow the identity in a line that asks it first.
TEST(ReplyState, WhatACallersLineAsks)
{
    const struct Row {
        const char* line;
        Asks asks;
        long more;
    } rows[] = {
        {"*IDN?", Asks::Identity, 0},
        {"*idn?", Asks::Identity, 0},
        {":*IDN?", Asks::Identity, 0},
        {"  *IDN? ", Asks::Identity, 0},
        {"*CLS; *idn?\r", Asks::Identity, 0},
        {"*IDN?;*OPC?", Asks::IdentityFirst, 1},
        {"*IDN?;*IDN?", Asks::IdentityFirst, 1},
        {"*IDN?;SYST:VERS?", Asks::IdentityFirst, 1},
        {"*IDN?;*ESE?;*ESE?", Asks::IdentityFirst, 2},
        {"*IDN?;*RST;*ESE?", Asks::IdentityFirst, 1},  // a command draws no answer
        {"*OPC?;*IDN?", Asks::Reply, 0},  // its answer starts with "1"
        {"SYST:VERS?", Asks::Reply, 0},
        {"*IDN?X", Asks::Reply, 0},
        {"::*IDN?", Asks::Reply, 0},
        {"DISP:TEXT \"*IDN?\"", Asks::Nothing, 0},
        {"TRAC:DATA #15*IDN?", Asks::Nothing, 0},
        {"TRAC:DATA #0*IDN?", Asks::Nothing, 0},
        {"*RST", Asks::Nothing, 0},
        {"", Asks::Nothing, 0},
    };
    for (const Row& row : rows) {
        ProgramScan scan;
        std::vector<ProgramScan::Line> lines;
        scan.Feed(std::string(row.line) + "\n", [&](ProgramScan::Line line) { lines.push_back(line); });
        ASSERT_EQ(lines.size(), 1u) << row.line;
        EXPECT_EQ(int(lines[0].asks), int(row.asks)) << "line \"" << row.line << "\"";
        EXPECT_EQ(lines[0].more, row.more) << "line \"" << row.line << "\"";
    }
    // Several lines in one write, and one line over several.
    ProgramScan scan;
    std::vector<Asks> lines;
    for (const char* part : {"*ID", "N?\nA?\n:*I", "DN?;*OPC?\n"}) scan.Feed(part, [&](ProgramScan::Line line) { lines.push_back(line.asks); });
    EXPECT_EQ(lines, (std::vector<Asks>{Asks::Identity, Asks::Reply, Asks::IdentityFirst}));
}

// A whole message as each reader judges it: the driver's reads, a caller's direct reads and the reads
// beside the buffers.
TEST(ReplyState, WhoseAnswerAMessageIs)
{
    enum class Reader { Driver, Direct, Beside };
    const std::string tooLong = "ZK,1,SN7,2.0," + std::string(300, 'a') + "\n";
    // A caller's line may ask more numbers than a recovery ever does, past the bits of a set of shapes.
    std::string manyQueries = "*IDN?";
    std::string manyNumbers = "ZK,1";
    for (int i = 0; i < 34; ++i) {
        manyQueries += ";*ESE?";
        manyNumbers += ";0";
    }
    manyQueries += "\n";
    manyNumbers += "\n";
    // More queries than a caller's line counts (ProgramScan::kMaxCounted).
    std::string tooManyQueries = "*IDN?", tooManyNumbers = "ZK,1,SN7,2.0";
    for (int i = 0; i < 68; ++i) {
        tooManyQueries += ";*ESE?";
        tooManyNumbers += ";0";
    }
    tooManyQueries += "\n";
    tooManyNumbers += "\n";
    const struct Row {
        const char* name;
        std::vector<Event> events;
        Reader reader;
        const char* message;
        int verdict;  // Verdict, or Sight for the reads beside the buffers
        long owedAfter;
        long identitiesAfter;
    } rows[] = {
        {"[driver-read] an ordinary reply", {Known, QuerySent}, Reader::Driver, "42\n", int(Verdict::Take), 1, 0},
        {"[driver-read] [alone] an identity line for another query", {Known, QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Alone), 1, 0},
        {"[identity] [alone] an identity line with new text", {Known, QuerySent}, Reader::Driver, "ZK,1,SN8,2.1 \n", int(Verdict::Alone), 1, 0},
        {"[driver-read] [sync-pass] a sync line for another query", {Known, StrayLeft, QuerySent}, Reader::Driver, "ZK,1;0;0\n", int(Verdict::Skip), 1, 0},
        {"[driver-read] a sync line nobody owes, for another query", {Known, QuerySent}, Reader::Driver, "ZK,1;0;0\n", int(Verdict::Skip), 1, 0},
        {"[rest-first] [driver-read] a driver's read drops the rest of a message first", {Known, RestOwed, QuerySent}, Reader::Driver, "tail\n",
         int(Verdict::Skip), 1, 0},
        {"[identity-first] [alone] an identity line past a sync answer owed",
         {Known, StrayLeft, QuerySent}, Reader::Driver, "ZK,1\n", int(Verdict::Alone), 1, 1},
        {"[foreign] another instrument's identity is a reply like any", {Known, QuerySent}, Reader::Driver, "ZK,2,SN7,2.0\n", int(Verdict::Take), 1, 0},
        {"[foreign] a reply shaped like an identity", {Known, QuerySent}, Reader::Driver, "SINE,SQUARE,MYWAVE\n", int(Verdict::Take), 1, 0},
        // Only this instrument's identity answers the recovery's "*IDN?" still owed.
        {"[foreign] [identity-first] a reply shaped like another identity, the recovery's \"*IDN?\" answer owed first",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), BackInStep, QuerySent}, Reader::Driver, "SINE,SQUARE,MYWAVE\n", int(Verdict::Take), 1, 1},
        {"[foreign] [pass] beside the buffers: a reply shaped like another identity, the recovery's \"*IDN?\" answer owed first",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), BackInStep, QuerySent}, Reader::Beside, "SINE,SQUARE,MYWAVE\n", int(Sight::Ordinary), 0, 0},
        {"[identity-first] the identity query's own read", {Known, IdentityQuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 1},
        {"[identity] the identity query's read before the identity is known", {IdentityQuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 1},
        {"[identity] nothing to recognise before the identity is known", {QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 1, 0},
        {"[alone] a direct read of an identity line for an ordinary query",
         {Known, Direct("SYST:TEMP?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Alone), 1, 0},
        // The answer ahead may be lost, or taken by another's line: the identity line may be the "*IDN?"'s behind it.
        {"[alone] [errs-high] a direct read drops an identity line for an ordinary query, an identity answer owed behind another",
         {Known, QuerySent, Direct("*IDN?\n"), QueryComing, Direct("SYST:TEMP?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 2, 1},
        {"[later-identity] a direct read of the identity and more units than the later line asked queries", {Known, Direct("BAD?\n*IDN?;C8?\n")},
         Reader::Direct, "ZK,1,SN7,2.0;c8;c9\n", int(Verdict::Take), 1, 0},
        {"[later-identity] a direct read of the identity for a later line that asked it", {Known, Direct("BAD?\n*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n",
         int(Verdict::Take), 1, 0},
        // The lines before the one it answers drew no answer: the first line, and the one asking "C7?".
        {"[later-identity] a direct read of the identity and more for a later line that asked it first", {Known, Direct("BAD?\n*CLS;C7?\n*IDN?;C8?\n")},
         Reader::Direct, "ZK,1,SN7,2.0;c8\n", int(Verdict::Take), 2, 0},
        {"[later-identity] [alone] a direct read of the identity and more that no later line asked", {Known, Direct("BAD?\n*IDN?;C8?;C9?\n")}, Reader::Direct,
         "ZK,1,SN7,2.0;c8\n", int(Verdict::Alone), 1, 0},
        {"[caller-read] a direct read of the identity for the caller's identity query",
         {Known, Direct("*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 0},
        {"[caller-read] [foreign] a direct read of another identity for the caller's identity query",
         {Known, Direct("*IDN?\n")}, Reader::Direct, "ACME,9,SN1\n", int(Verdict::Take), 0, 0},
        {"[caller-read] a direct read of the identity for a line with it first",
         {Known, Direct("*IDN?;*OPC?\n")}, Reader::Direct, "ZK,1,SN7,2.0;1\n", int(Verdict::Take), 0, 0},
        // An instrument that joins its answers by ",": found by the reply simulation, where the caller's
        // read of such a line timed out.
        {"[caller-read] [sync] a direct read of the identity and a number joined by a comma for a line with it first",
         {Known, Direct("*IDN?;*OPC?\n")}, Reader::Direct, "ZK,1,SN7,2.0,1\n", int(Verdict::Take), 0, 0},
        {"[caller-read] [sync] a direct read of the identity and an answer joined by a comma for a line with it first",
         {Known, Direct("*IDN?;C16?\n")}, Reader::Direct, "ZK,1,SN7,2.0,c16\n", int(Verdict::Take), 0, 0},
        {"[caller-read] [sync] a direct read of the identity and numbers joined by commas for a line that asked the identity alone",
         {Known, Direct("*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0,0,0\n", int(Verdict::Skip), 0, 0},
        {"[caller-read] [identity-first] a direct read of a bare identity line for a line with it first",
         {Known, Direct("*IDN?;*OPC?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0, 0},

        {"[caller-read] a direct read of its own answer shaped like a sync line no recovery asked", {Known, StrayLeft, Direct("*IDN?;*OPC?\n")},
         Reader::Direct, "ZK,1;1\n", int(Verdict::Take), 0, 1},
        // The read fails at once: reading on would drop the answers of the caller's later lines, and the
        // reads after it would take later ones.
        {"[recovery-shape] a direct read of a recovery's sync line for a line of that shape gives the line up",
         {Known, StrayLeft, Direct("*IDN?;*ESE?;*ESE?\n")},
         Reader::Direct, "ZK,1;0;0\n", int(Verdict::GivenUp), 0, 1},
        // A caller's earlier line of the shape, made nobody's, is no recovery: its line is that one's.
        {"[recovery-shape] [nobody's] a direct read of the sync-shaped answer of a caller's line made nobody's",
         {Known, Direct("*IDN?;*ESE?;*ESE?\n"), QueryComing,
         Direct("*IDN?;*ESE?;*ESE?\n")}, Reader::Direct, "ZK,1;0;0\n", int(Verdict::Skip), 0, 0},
        // A recovery's sync line nobody counts any more (another instrument's late answer of its shape was
        // taken for it) is no answer of a line that asked fewer numbers.
        {"[caller-read] [sync] a direct read of a sync line nobody counts for a line that asked the identity and one number", {Known, Direct("*IDN?;*OPC?\n")},
         Reader::Direct, "ZK,1;0;0\n", int(Verdict::Skip), 0, 0},
        // The answer of a line that asked the identity after another query answers no line that asked the
        // identity alone.
        {"[caller-read] a direct read of another line's answer ending with the identity", {Known, Direct("*IDN?\n")}, Reader::Direct, "c7;ZK,1,SN7,2.0\n",
         int(Verdict::Skip), 0, 0},
        // Nor one that asked it first: its first unit is no identity.
        {"[caller-read] a direct read of another line's answer ending with the identity, for a line that asked it first", {Known, Direct("*IDN?;*OPC?\n")},
         Reader::Direct, "c7;ZK,1,SN7,2.0\n", int(Verdict::Skip), 0, 0},
        // An identity line with answers after it answers a line that asked the identity first, never one
        // that asked it alone.
        {"[caller-read] a direct read of the identity and an answer after it for the caller's identity query", {Known, Direct("*IDN?\n")},
         Reader::Direct, "ZK,1,SN7,2.0;c7\n", int(Verdict::Skip), 0, 0},
        {"[caller-read] a direct read of an ordinary message for the caller's identity query",
         {Known, Direct("*IDN?\n")}, Reader::Direct, "25.5\n", int(Verdict::Skip), 0, 0},
        {"[caller-read] [pass] a direct read passes an ordinary answer the driver left",
         {Known, QuerySent, Direct("*IDN?\n")}, Reader::Direct, "25.5\n", int(Verdict::Skip), 0, 0},
        // Every identity line answers "who is there"; the sync answer stays owed.
        {"[caller-read] [identity-first] a direct read of the identity with a stray owed", {Known, StrayLeft, Direct("*IDN?\n")},
         Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 1},
        // A reply shaped like an identity is the caller's.
        {"[caller-ordinary] [foreign] a direct read takes a reply shaped like another identity", {Known, Direct("*IDN?\n"), QueryComing, Direct("A?\n")},
         Reader::Direct, "ACME,9\n", int(Verdict::Take), 0, 0},
        // Another instrument's line that fits a caller's line made nobody's is an ordinary line's answer all
        // the same; one that fits a recovery's answer is that answer.
        {"[caller-ordinary] [foreign] a direct read takes another identity with a number a line made nobody's fits",
         {Known, Direct("*IDN?;*OPC?\n"), QueryComing, Direct("A?\n")}, Reader::Direct, "ACME,9;0\n", int(Verdict::Take), 0, 0},
        {"[caller-ordinary] [foreign] a direct read passes another instrument's sync line a recovery awaits",
         {Known, SyncSent, Direct("A?\n")}, Reader::Direct, "ACME,9;0;0\n", int(Verdict::Skip), 1, 1},
        // With a recovery's answer owed behind them, the answers of lines made nobody's come first: another
        // instrument's line that fits one is that answer, with numbers or with a second identity.
        {"[caller-ordinary] [foreign] a direct read passes another identity with numbers a line made nobody's fits, a recovery owed",
         {Known, Direct("*IDN?;*OPC?;*OPC?;*OPC?\n"), SyncSent, Direct("A?\n")}, Reader::Direct, "ACME,9;1;1;1\n", int(Verdict::Skip), 1, 1},
        {"[caller-ordinary] [foreign] a direct read passes two identities a line made nobody's fits, a recovery owed",
         {Known, Direct("*IDN?;*IDN?\n"), SyncSent, Direct("A?\n")}, Reader::Direct, "ACME,9;ACME,9\n", int(Verdict::Skip), 1, 1},
        // One that [sync-pass] keeps from the answer of its shape (a larger one owed ahead) answers nothing owed: ordinary.
        {"[caller-ordinary] [foreign] [sync-pass] a direct read takes another's line of one number a larger answer is owed ahead of",
         {Known, Direct("*IDN?;*ESE?;*ESE?\n*IDN?;*OPC?\n"), SyncOf(3), Direct("C9?;*IDN?\n")}, Reader::Direct, "c9,ACME,9,SN1,2.0\n",
         int(Verdict::Take), 0, 0},
        // Another instrument's identity alone where the recovery's "*IDN?" answer is owed first is that answer
        // (the instrument changed its model) for a caller's line that asked the identity; where a line made
        // nobody's asked the identity first, for a line that asked it too. A line that asked an ordinary answer
        // takes it: that "*IDN?"'s answer may have been lost, and answers joined by "," ("c7,c8") are shaped so.
        {"[caller-ordinary] [foreign] a direct read takes another identity, a recovery's \"*IDN?\" owed ahead",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("A?\n")}, Reader::Direct, "ZK,2,SN7,2.0\n", int(Verdict::Take), 0, 0},
        {"[caller-ordinary] [foreign] a direct read takes \"c7,c8\" in step, a recovery's \"*IDN?\" owed ahead",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), BackInStep, Direct("C7?;C8?\n")}, Reader::Direct, "c7,c8\n", int(Verdict::Take), 0, 0},
        // A line that ends in this instrument's identity joined by "," is the answer of a line that asked it last.
        {"[foreign] [caller-ordinary] a direct read takes \"c1,<identity>\" though a recovery's \"*IDN?\" awaits",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("C1?;*IDN?\n")}, Reader::Direct, "c1,ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 0},
        {"[caller-read] [foreign] a direct identity read passes another identity a recovery's \"*IDN?\" awaits",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("*IDN?\n")}, Reader::Direct, "ZK,2,SN7,2.0\n", int(Verdict::Skip), 0, 0},
        // A caller's line that asked the identity first took its answer: the recovery's "*IDN?", asked before it, was
        // answered or lost ([order]), and "c9,c10" (joined by ",", shaped like another's identity) is the next line's.
        {"[caller-read] [order] a line that asked the identity first ends the recovery's \"*IDN?\" owed ahead of it",
         {Known, SyncSent, AskedIdentityToo, Seen("ZK,1;0;0\n"), BackInStep, Direct("*IDN?;*IDN?\nC9?;C10?\n"),
          DirectRead("ZK,1,SN7,2.0,ZK,1,SN7,2.0\n")}, Reader::Direct, "c9,c10\n", int(Verdict::Take), 0, 0},
        {"[caller-read] [foreign] a direct identity read passes another identity a line made nobody's awaits",
         {Known, Direct("*IDN?\n"), QueryComing, Direct("*IDN?\n")}, Reader::Direct, "ACME,9\n", int(Verdict::Skip), 0, 0},
        {"[driver-read] [foreign] a driver's read passes another identity owed to a caller's identity query",
         {Known, Direct("*IDN?\n"), QueryComing, QuerySent},
         Reader::Driver, "ACME,9\n", int(Verdict::Skip), 1, 0},
        {"[driver-read] [foreign] a driver's read passes another instrument's sync line owed to a recovery", {Known, StrayLeft, QuerySent},
         Reader::Driver, "ACME,9;0;0\n", int(Verdict::Skip), 1, 0},
        {"[caller-ordinary] a direct read takes its answer past a stray",
         {Known, StrayLeft, Direct("A?\n")}, Reader::Direct, "31.5\n", int(Verdict::Take), 0, 0},
        {"[identity-first] a direct read with nothing asked takes no identity line", {Known}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0, 0},
        {"[caller-read] a direct read of an ordinary reply", {Known, Direct("SYST:TEMP?\n")}, Reader::Direct, "31.5\n", int(Verdict::Take), 0, 0},
        // The identity answer of a caller's line made nobody's, owed first, is that line's: never the
        // answer of a later line that asked the identity.
        {"[identity-first] [later-identity] a direct read of the identity owed first to a line made nobody's",
         {Known, Direct("*IDN?\n"), QueryComing, Direct("C1?\n*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 1, 0},
        // By [order] the recovery's "*IDN?" answer came ahead of the caller's identity line or was passed: another
        // instrument's shape after it is the caller's ordinary answer, not that one's.
        {"[caller-read] [foreign] a direct read past a caller's identity line that took a recovery's \"*IDN?\" place",
         {Known, SyncOf(2), AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("*IDN?\nA?\n"), DirectRead("ZK,1,SN7,2.0\n")}, Reader::Direct,
         "ACME,9\n", int(Verdict::Take), 0, 0},
        {"[rest-first] a direct read drops the rest of an answer it gave up on",
         {Known, Direct("A?\nB?\n"), DirectCut}, Reader::Direct, "tail\n", int(Verdict::Skip), 1, 0},
        // One that fits the first answer owed by its fields is that answer, not a later identity query's.
        {"[foreign] beside the buffers: another identity with a field answers the first answer owed",
         {Known, Direct("*IDN?;A?\n"), Direct("*IDN?\n"), SyncSent, AskedIdentityToo}, Reader::Beside, "ZK,2,SN7,2.0,a\n",
         int(Sight::ForeignReply), 0, 3},
        // Its fields are counted past this instrument's identity; another's may have but the four, so a line as long as one
        // with ours of five fields fits an identity answer owed first with one answer more.
        {"[foreign] beside the buffers: another identity of four fields and an answer, ours of five, a caller's \"*IDN?;A?\" first",
         {Event{"identity of five fields known", [](ReplyState& s) { s.SetIdentity("ZK,1,SN7,2.0,build 7\r\n"); }}, Direct("*IDN?;A?\nB?\n"), QueryComing},
         Reader::Beside, "ZK,2,SN7,2.0,a\n", int(Sight::ForeignReply), 1, 0},
        {"[recovery] beside the buffers: the recovery's answer", {Known, SyncSent}, Reader::Beside, "ZK,1,SN9,3.0;+0;0\n", int(Sight::InStep), 0, 0},
        // Its shape shared, the line is the earlier one's unless that one was lost: its own still owed, the
        // deadline tells ([own-answer]); once this ended it, a value could come from the earlier query.
        {"[recovery] [own-answer] beside the buffers: an earlier sync answer, nothing ordinary owed", {Known, SyncSent, SyncSent}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::EarlierShape), 0, 1},
        // So where a line passed that earlier answer since the recovery went out: the answer may still come.
        // Passed before, it was counted come, and the recovery's line ends it at once as ever.
        {"[recovery] [own-answer] [pass] beside the buffers: a sync line, the earlier answer of its shape passed since it went out",
         {Known, SyncSent, QuerySent, SyncSent, Seen("17\n")}, Reader::Beside, "ZK,1;0;0\n", int(Sight::EarlierShape), 0, 0},
        // A sync line of another shape that passed it shows it lost ([order]): the recovery's line is its own.
        {"[recovery] [sync-pass] beside the buffers: a sync line, the earlier answer of its shape passed by another's sync line",
         {Known, SyncOf(2), SyncOf(3), SyncOf(2), Seen("ZK,1;0;0;0\n")}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // Unless the passing line's own shape was passed before it: an identity line alone took its answer, whose
        // line this may be, late; it shows nothing lost, and the recovery's line waits for the deadline.
        {"[recovery] [own-answer] beside the buffers: a sync line, the earlier answer of its shape passed by a line of a passed shape",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Seen("ZK,1\n"), SyncOf(3), SyncOf(2), Seen("ZK,1;0;0;0\n")},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::EarlierShape), 0, 0},
        // One of its own shape that passed a larger answer to take the earlier one may be that larger one cut
        // ([shape]): the earlier answer may still come, so the recovery's line is not yet its own.
        {"[recovery] [own-answer] beside the buffers: a sync line, the earlier answer of its shape taken by a line of its shape past a larger one",
         {Known, SyncOf(3), SyncOf(2), SyncOf(2), Seen("ZK,1;0;0\n")}, Reader::Beside, "ZK,1;0;0\n", int(Sight::EarlierShape), 0, 0},
        // Below answers of more numbers owed, where lines came with fewer numbers than asked (an instrument answering fewer
        // queries than a line asks cuts each larger answer so): each such line answers the first larger one owed not come
        // so ([sync-pass]); while one is left, a line of the recovery's shape may be it, cut ([shape]): it takes that one,
        // and the recovery's own stays owed. Where each came so (the recovery's own too: noted, still owed), or none came so
        // (larger answers lost, as answers are), the line is its own.
        {"[recovery] [shape] beside the buffers: a sync line below two larger answers owed, one line come cut",
         {Known, SyncOf(5), SyncOf(6), Seen("ZK,1;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::Passed), 0, 1},
        {"[recovery] [shape] beside the buffers: a sync line below a larger answer owed, one line come cut",
         {Known, SyncOf(5), Seen("ZK,1;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // The failed attempt's own came cut too, but cut in bytes as well: its whole, judged at its rest, took nothing and
        // noted that one come cut; the note holds, so no larger answer is left for the recovery's line to be.
        {"[recovery] [shape] [rest-first] beside the buffers: a sync line below larger answers owed, the last come cut at a rest",
         {Known, SyncOf(3), SyncOf(4), Seen("ZK,1;0;0\n"), RestOwedOf("Z", true), Seen("K,1;0;0\n"), SyncOf(2)}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // The line come cut answered that larger one: a later line that passes it (another's) takes no other's count with it
        // (a count of lines come cut against the larger answers owed now would hold the passed one twice, and the last one
        // still to come, cut, would end the recovery).
        {"[recovery] [sync-pass] [shape] beside the buffers: a sync line below a larger answer owed, the one come cut passed since",
         {Known, SyncOf(5), SyncOf(6), Seen("ZK,1;0;0\n"), SyncOf(7), Seen("ACME,1;0;0;0;0;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::Passed), 0, 1},
        // Passed by a whole line of more numbers than the recovery's shape: an instrument that sends one cuts no answer to
        // that shape, and the recovery's line is its own.
        {"[recovery] [sync-pass] [shape] beside the buffers: a sync line below a larger answer owed, a line of more numbers come since",
         {Known, SyncOf(5), SyncOf(6), Seen("ZK,1;0;0\n"), SyncOf(7), Seen("ZK,1;0;0;0;0;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::InStep), 0, 0},
        // A shorter line took a larger answer, and that answer then came whole: the shorter one was none cut (a line the
        // instrument sent on its own), the whole one takes nothing, and no take holds to show the instrument cuts answers.
        {"[recovery] [shape] [sync-pass] beside the buffers: a sync line below larger answers owed, the one a shorter line took come whole",
         {Known, SyncOf(3), SyncOf(4), SyncOf(5), Seen("ZK,1;0;0\n"), Seen("ZK,1;0;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // A shorter line noted the recovery's own come cut, and that own answer then came whole and ended the recovery: the
        // note was none either, and no take holds to show the instrument cuts answers.
        {"[recovery] [shape] [sync-pass] beside the buffers: a sync line below a larger answer owed, an earlier own noted cut come whole",
         {Known, SyncOf(3), Seen("ZK,1;0;0\n"), Seen("ZK,1;0;0;0\n"), SyncOf(5), Seen("ZK,1;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::InStep), 0, 0},
        // Another instrument's line cut so answers as this one's: the cut lines of this one after it answer the later ones.
        {"[recovery] [sync-pass] beside the buffers: a sync line below larger answers owed, each come cut, one as another's",
         {Known, SyncOf(5), SyncOf(6), Seen("ACME,1;0;0\n"), Seen("ZK,1;0;0\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        {"[recovery] [shape] beside the buffers: a sync line below larger answers owed, no line come cut",
         {Known, SyncOf(5), SyncOf(6), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // With an ordinary answer owed behind a larger one (a caller's line made nobody's), the recovery's line may be that larger
        // one cut and the ordinary answer still to come: it takes the larger one, and the recovery's own stays owed. An ordinary
        // answer owed ahead of the larger ones came before any of them or was lost ([order]): the line is its own.
        {"[recovery] [shape] beside the buffers: a sync line below larger answers owed, an ordinary answer owed behind them",
         {Known, SyncOf(5), SyncOf(6), Direct("C1?\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::Passed), 1, 2},
        {"[recovery] [shape] beside the buffers: a sync line below a larger answer owed, an ordinary answer owed ahead of it",
         {Known, Direct("C1?\n"), SyncOf(5), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        {"[recovery] [pass] beside the buffers: a sync line, the earlier answer of its shape passed before it went out",
         {Known, SyncSent, QuerySent, Seen("17\n"), SyncSent}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // Not where the line that passed it was of a passed shape: that line may have been the passed answer come late, and
        // then what it passed still comes, its line before the recovery's own ([order]).
        {"[recovery] [shape] beside the buffers: a sync line, the earlier answer of its shape passed by a line of a passed shape, none owed",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Seen("ZK,1\n"), SyncOf(3), Seen("ZK,1;0;0;0\n"), SyncOf(2)},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::EarlierShape), 0, 0},
        // Nor where an identity line alone passed it (it may have come on its own): that answer may still come.
        {"[recovery] [shape] beside the buffers: a sync line, the earlier answer of its shape passed by an identity line alone, none owed",
         {Known, SyncOf(2), AskedIdentityToo, SyncOf(3), AskedIdentityToo, Seen("ZK,1\n"), SyncOf(2)}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::EarlierShape), 0, 0},
        // The instrument answered as another model for a while: a line of that shape shaped like another's identity, which
        // nothing owed took, may be the passed answer; it came, and the shape's line is the recovery's own again.
        {"[recovery] [shape] [foreign] beside the buffers: a sync line, its shape's passed answer come shaped like another's, none owed",
         {Known, SyncOf(2), AskedIdentityToo, SyncOf(3), AskedIdentityToo, Seen("ZK,1\n"), Seen("ZQ,9,SN1,1.0;0;0\n"), SyncOf(2)}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        // Not where an earlier recovery's answer of its shape is owed ahead, the shape passed by an identity line alone
        // that took another's answer of it: that answer's line may still come, and the line before its own be taken.
        {"[recovery] [own-answer] beside the buffers: a sync line, an earlier recovery's answer of its shape owed, the shape passed before",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), SyncAndIdentityOf(2), Seen("ZK,1\n"), SyncOf(2), Seen("ZK,1;0;0\n")},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::EarlierShape), 0, 0},
        {"[sync-pass] beside the buffers: an earlier sync answer before an ordinary one", {Known, SyncOf(2), QuerySent, SyncOf(3)},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::Passed), 1, 1},
        {"[sync-pass] [recovery] beside the buffers: the later sync answer past an ordinary one", {Known, SyncOf(2), QuerySent, SyncOf(3)},
         Reader::Beside, "ZK,1;0;0;0\n", int(Sight::InStep), 0, 0},
        // The line may be the answer of shape 3 ahead of the ordinary one: that answer's late line would
        // leave the ordinary one to come, and the query after it would take it. The attempt fails.
        {"[shape] [recovery] beside the buffers: a reused shape's line, an answer of that shape owed ahead of an ordinary one",
         EveryShapeOwedOneAheadOfAnOrdinaryAnswer(), Reader::Beside, "ZK,1;0;0;0\n", int(Sight::Passed), 1, 9},
        // The next attempt asks shape 3 again, now owed only behind the ordinary answer: a line of it passes
        // the ordinary answer, and the attempt's own, still owed, ends it ([own-answer]; it once ended it
        // at the earlier one's).
        {"[shape] beside the buffers: the line of a shape owed only behind the ordinary answers",
         Then(EveryShapeOwedOneAheadOfAnOrdinaryAnswer(), {Seen("ZK,1;0;0;0\n"), SyncOf(3)}), Reader::Beside, "ZK,1;0;0;0\n",
         int(Sight::EarlierShape), 0, 2},
        {"[sync-pass] beside the buffers: a sync line of no shape owed", {Known, SyncOf(2)}, Reader::Beside, "ZK,1;0;0;0\n", int(Sight::Passed), 0, 1},
        {"[sync-pass] beside the buffers: a sync line nobody owes", {Known}, Reader::Beside, "ZK,1;0;0\n", int(Sight::Passed), 0, 0},
        // An instrument that answers only the first queries of a line sends an earlier recovery's answer
        // with one number: no recovery asks so few, so the line is that answer, not the later caller line's.
        {"[sync-pass] beside the buffers: a line of one number answers a recovery's owed ahead of a caller's *IDN?;*OPC?",
         {Known, SyncOf(2), Direct("*IDN?;*OPC?\n"), SyncOf(3)}, Reader::Beside, "ZK,1;0\n", int(Sight::Passed), 0, 2},
        // Unless an answer of one number was passed since last in step: the line may be that one, late, and
        // the recovery's answer still to come. It answers nothing; the caller's later line keeps its own.
        {"[sync-pass] beside the buffers: a line of one number, that shape passed, leaves a recovery's owed ahead of a caller's *IDN?;*OPC?",
         {Known, Direct("*IDN?;*OPC?\nA?\n"), SyncOf(3), Direct("*IDN?;*OPC?\n"), QueryComing, Seen("17\n")}, Reader::Beside, "ZK,1;0\n",
         int(Sight::WithoutNumbers), 0, 2},
        // Taken for the caller's identity answer, it may still be the recovery's answer from an instrument
        // that answers its identity alone: the recovery asks "*IDN?" too, whatever its last one showed.
        {"[identity-first] [nobody's] [ask-identity] beside the buffers: a caller's identity answer before an ordinary one",
         {Known, Direct("*IDN?\nA?\n"), SyncSent}, Reader::Beside, "ZK,1\n", int(Sight::WithoutNumbers), 1, 1},
        {"[identity-first] [nobody's] [ask-identity] beside the buffers: a caller's identity answer before an ordinary one, the last recovery ended at its sync line",
         {Known, Joins, Direct("*IDN?\nA?\n"), SyncSent}, Reader::Beside, "ZK,1\n", int(Sight::WithoutNumbers), 1, 1},
        {"[sync] [sync-pass] beside the buffers: a caller's answer shaped like a sync line", {Known, Direct("*IDN?;*OPC?\nA?\n"), QueryComing},
         Reader::Beside, "ZK,1;1\n", int(Sight::Passed), 1, 0},
        // A caller's line's shape is no proof: the line may be the answer a line sent on its own passed
        // (still to come), or one of more numbers ahead that came with fewer. It passes no ordinary answer.
        {"[sync-pass] [pass] beside the buffers: a caller's answer of a shape passed, an ordinary answer owed before a later one",
         {Known, Direct("*IDN?;C1?\nA?\nB?\n*IDN?;C2?\n"), QueryComing, Seen("17\n")}, Reader::Beside, "ZK,1;c1\n", int(Sight::Passed), 1, 1},
        {"[sync-pass] beside the buffers: fewer numbers than an answer owed ahead of an ordinary one, a caller's line of them behind",
         {Known, SyncOf(3), Direct("A?\n*IDN?;C1?\n"), QueryComing}, Reader::Beside, "ZK,1;0\n", int(Sight::Passed), 1, 1},
        // Two numbers may be the answer of 3 ahead, cut short: the recovery's "*IDN?" behind it is not lost.
        {"[sync-pass] beside the buffers: fewer numbers than a recovery's owed ahead of its \"*IDN?\" and a caller's line of them",
         {Known, SyncOf(3), AskedIdentityToo, Direct("*IDN?;*OPC?;*OPC?\n"), QueryComing}, Reader::Beside, "ZK,1;0;0\n", int(Sight::Passed), 0, 3},
        // Unless a line of fewer numbers came in that answer's place already (noted come cut): it comes cut no more, and the
        // line is the caller's, past it. Kept owed, the caller's answer took the next recovery's own line cut, and an
        // instrument that cuts every larger line failed each recovery.
        {"[sync-pass] beside the buffers: fewer numbers than a recovery's owed ahead, come cut already, a caller's line of them",
         {Known, SyncOf(3), AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("*IDN?;*OPC?;*OPC?\n"), QueryComing}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::Passed), 0, 0},
        // Unless a line of as many numbers came before: the instrument answers them all, so the line is the caller's answer.
        {"[sync-pass] beside the buffers: fewer numbers than a recovery's owed ahead of a caller's line of them, a longer line come",
         {Known, Seen("ZK,1;0;0;0;0\n"), SyncOf(3), AskedIdentityToo, Direct("*IDN?;*OPC?;*OPC?\n"), QueryComing}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::Passed), 0, 0},
        // So for an identity line with answers after it: a line of two numbers came, so the caller's line of two has
        // two after its identity, and one of a single "*IDN?" again behind it is that later line's answer.
        {"[sync-pass] [identity-first] beside the buffers: one answer after the identity, a caller's line of two ahead, a line of two come",
         {Known, Seen("ZK,1;0;0\n"), Direct("*IDN?;*OPC?;*OPC?\n*IDN?;*IDN?\n"), QueryComing}, Reader::Beside, "ZK,1,SN7,2.0;ZK,1,SN7,2.0\n",
         int(Sight::Passed), 0, 0},
        // Answers after the identity that are not all numbers are no recovery's answer, whole or cut short:
        // the line is the caller's answer, and what was owed before it came or was lost.
        {"[sync-pass] [pass] beside the buffers: a caller's answer of no numbers, a recovery's of more owed ahead of an ordinary one",
         {Known, SyncOf(3), Direct("A?\n*IDN?;C1?\n"), QueryComing}, Reader::Beside, "ZK,1;c1\n", int(Sight::Passed), 0, 0},
        // The rest of a line whose first part a read that timed out took ("K,1") takes the place of the
        // driver's answer owed; a caller's answer shaped like a sync line then matches the caller's later
        // line of its shape, not a recovery's, with the driver's answer still to come.
        {"[errs-high] beside the buffers: a caller's sync-shaped answer after a rest nobody counted",
         {Known, Direct("*IDN?;*OPC?\n"), QueryComing, QuerySent, Direct("*IDN?;*OPC?\n"), SyncSent, Seen("K,1\n")}, Reader::Beside,
         "ZK,1;1\n", int(Sight::Passed), 0, 1},
        {"[ask-identity] beside the buffers: an identity line with an ordinary answer first", {Known, QuerySent, SyncSent}, Reader::Beside, "ZK,1\n",
         int(Sight::WithoutNumbers), 1, 1},
        {"[ask-identity] beside the buffers: an identity line with an ordinary answer first, the last recovery ended at its sync line",
         {Known, Joins, QuerySent, SyncSent}, Reader::Beside, "ZK,1\n", int(Sight::WithoutNumbers), 1, 1},
        {"[ask-identity] beside the buffers: the identity with fewer numbers than asked", {Known, QuerySent, SyncSent}, Reader::Beside, "ZK,1;0\n",
         int(Sight::WithoutNumbers), 1, 1},
        // An instrument that answers at most three queries of a line: two numbers of the four asked, answering
        // nothing owed. A line of a shape passed since last in step may be an earlier answer still coming, or the
        // recovery's own, cut: it asks "*IDN?" all the same, and only the identity-alone count leaves it out. Left
        // unasked, every recovery after a shape passed heard its own answer cut and asked nothing more.
        {"[ask-identity] beside the buffers: the identity with two numbers of four asked", {Known, QuerySent, SyncOf(4)}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::WithoutNumbers), 1, 1},
        {"[ask-identity] beside the buffers: the identity with two numbers of four, a shape passed", {Known, SyncOf(2), SyncOf(3), Seen("ZK,1;0;0;0\n"), QuerySent,
          SyncOf(4)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::WithoutNumbers), 1, 1},
        {"[ask-identity] beside the buffers: two numbers of eight, the shape passed by a caller's answer, an earlier recovery's owed ahead",
         {Known, SyncOf(2), Direct("*IDN?;*IDN?\n"), QueryComing, SyncOf(7), AskedIdentityToo, Seen("ZK,1;ZK,1\n"), SyncOf(8)}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::WithoutNumbers), 0, 3},
        // The identity alone after the recovery's "*IDN?" ends nothing yet: the deadline, with no sync line
        // come, will.
        {"[at-deadline] beside the buffers: an identity line once \"*IDN?\" is asked too",
         {Known, QuerySent, SyncSent, Seen("ZK,1\n"), AskedIdentityToo},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 1, 2},
        // Behind the recovery's sync line (one come late, after its attempt failed), the identity line
        // alone is its "*IDN?"'s answer at once: left owed, it would take the next recovery's own.
        {"[at-deadline] [identity-first] beside the buffers: an identity line behind the recovery's sync line answers its \"*IDN?\"",
         {Known, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1;0;0\n")}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 0, 0},
        // Its sync line was taken for the earlier answer of its shape, passing one of three; that one then came behind it,
        // so the line of its shape was older still ([order]): an identity line alone after its "*IDN?" may be a late one too.
        {"[at-deadline] [order] beside the buffers: an identity line after a line of its shape taken for an earlier one's, a passed answer behind",
         {Known, SyncOf(3), SyncOf(2), SyncAndIdentityOf(2), Seen("ZK,1;0;0\n"), Seen("ZK,1;0;0;0\n")}, Reader::Beside, "ZK,1\n",
         int(Sight::Passed), 0, 2},
        {"[at-deadline] beside the buffers: an identity line after a line of its shape taken for an earlier one's, nothing passed behind",
         {Known, SyncOf(3), SyncOf(2), SyncAndIdentityOf(2), Seen("ZK,1;0;0\n")}, Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        {"[at-deadline] [recovery] beside the buffers: the sync line once \"*IDN?\" is asked too",
         {Known, QuerySent, SyncSent, Seen("ZK,1\n"), AskedIdentityToo},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 1},
        // After a recovery that ended at the identity alone, the second identity line alone ends the next:
        // its sync query's answer, then its "*IDN?"'s.
        {"[identity-alone] beside the buffers: the first identity line alone in the recovery after one that ended at the identity alone",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2)}, Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 1, 2},
        {"[identity-alone] beside the buffers: the second identity line alone in the recovery after one that ended at the identity alone",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1\n")}, Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        {"[identity-alone] beside the buffers: the identity with fewer numbers, then alone, in the recovery after one that ended at the identity alone",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1;0\n")}, Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // An instrument that answers at most three queries of a line: two numbers of the three asked.
        {"[identity-alone] beside the buffers: the identity with two numbers of three, then alone, in the recovery after one that ended at the identity alone",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(3), Seen("ZK,1;0;0\n")}, Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        {"[identity-alone] [recovery] beside the buffers: the sync line answering the recovery after one that ended at the identity alone",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2)}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 1},
        // Lines of the identity alone cannot be told apart: each answers an identity answer owed ahead of
        // the recovery's "*IDN?" first, one each (a caller's, an earlier recovery's, late or lost), and only
        // the lines after them are the recovery's own. A lost one costs a line, never a recovery for good.
        {"[own-answer] [identity-first] beside the buffers: a caller's identity answer owed ahead takes the first identity line",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), SyncAndIdentityOf(2)}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 1, 2},
        {"[own-answer] [identity-alone] beside the buffers: the identity line after the one a caller's identity answer took is the recovery's first",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")}, Reader::Beside, "ZK,1\n",
         int(Sight::IdentityAnswer), 1, 2},
        {"[own-answer] [identity-alone] [recovery] beside the buffers: the recovery's second identity line of its own, a caller's identity answer owed ahead",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("ZK,1\n")}, Reader::Beside, "ZK,1\n",
         int(Sight::InStep), 0, 0},
        // Where the last recovery ended at the identity alone, an earlier recovery's sync query is taken to
        // be answered by an identity line too: its two lines go to its two answers.
        {"[own-answer] [identity-alone] beside the buffers: an earlier recovery's sync query's identity line",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), QuerySent, SyncAndIdentityOf(3)}, Reader::Beside, "ZK,1\n",
         int(Sight::Passed), 1, 3},
        // The earlier sync query's write failed, so the "*IDN?" due right behind it never went: its identity may still come alone.
        {"[own-answer] [identity-alone] beside the buffers: the identity line of an earlier sync query whose write failed",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncOf(2), SyncAndIdentityOf(3)}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 0, 2},
        {"[own-answer] [identity-alone] beside the buffers: an earlier recovery's \"*IDN?\"'s identity line",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), QuerySent, SyncAndIdentityOf(3), Seen("ZK,1\n")}, Reader::Beside, "ZK,1\n",
         int(Sight::Passed), 1, 2},
        {"[own-answer] [identity-alone] beside the buffers: the identity line after an earlier recovery's two is the recovery's first",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), QuerySent, SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("ZK,1\n")}, Reader::Beside,
         "ZK,1\n", int(Sight::IdentityAnswer), 1, 2},
        // The earlier recovery's sync answer, taken by an identity line alone, may still come with its
        // numbers: a line of that shape is not the recovery's own with fewer numbers than it asked.
        {"[own-answer] [identity-alone] beside the buffers: a line of an earlier recovery's passed shape, then the recovery's first identity line",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), QuerySent, SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("ZK,1\n"), Seen("ZK,1;0;0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 1, 2},
        {"[own-answer] [identity-alone] [recovery] beside the buffers: the recovery's second identity line of its own, an earlier recovery's answers owed ahead",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), QuerySent, SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("ZK,1\n"), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // Each answer on a line of its own: the earlier recovery's five lines, then the recovery's own; its
        // second identity line ends it.
        {"[own-answer] [identity-alone] beside the buffers: an earlier recovery's answers on lines of their own, then the recovery's own",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("0\n"), Seen("0\n"), Seen("ZK,1\n"),
          Seen("ZK,1\n"), Seen("0\n"), Seen("0\n"), Seen("0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // A caller's identity answer with a unit that passed an earlier recovery's answers to take its own line's: those
        // may still come, as identity lines alone; two after it are no proof of the recovery's own, only the deadline.
        {"[own-answer] [identity-alone] beside the buffers: two identity lines alone after a caller's answer passed an earlier recovery's",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Direct("*IDN?;*IDN?\n"), SyncAndIdentityOf(3), Seen("ZK,1;ZK,1\n"), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        // A caller's "*IDN?;B?" answer passed by an ordinary line may still come, as an identity line alone too: two
        // such lines are no proof of the recovery's own. Once a line of its shape came that nothing owed took, it did.
        {"[own-answer] [identity-alone] beside the buffers: two identity lines alone after a caller's identity-led answer passed",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?;B?\nA?\n"), QueryComing, Seen("a\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        {"[own-answer] [identity-alone] [recovery] beside the buffers: two identity lines alone after a caller's passed answer came",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?;B?\nA?\n"), QueryComing, Seen("a\n"), Seen("ZK,1;b\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // The same from an instrument that joins its answers by ",": the passed answer's shape is its fields.
        {"[own-answer] [identity-alone] [recovery] beside the buffers: two identity lines alone after a caller's passed answer came joined by a comma",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?;B?\nA?\n"), QueryComing, Seen("a\n"), Seen("ZK,1,b\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        {"[own-answer] [identity-alone] [recovery] beside the buffers: two identity lines alone after a caller's passed number came joined by a comma",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?;*OPC?\nA?\n"), QueryComing, Seen("a\n"), Seen("ZK,1,1\n"), SyncAndIdentityOf(2),
          Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // A caller's plain "*IDN?" answer passed may still come as an identity line alone; once another's identity line
        // came that nothing owed took (the instrument answered as another for a while), it did.
        {"[own-answer] [identity-alone] beside the buffers: two identity lines alone after a caller's \"*IDN?\" answer passed",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), QueryComing, Seen("a\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        {"[own-answer] [identity-alone] [recovery] beside the buffers: two identity lines alone after a caller's passed \"*IDN?\" answer came as another's",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), QueryComing, Seen("a\n"), Seen("ACME,1\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // Another's identity alone in a recovery's sync query's or "*IDN?"'s place keeps the sync answer owed until the
        // naming: that answer is not also one passed that may still come, and the next [identity-alone] recovery ends early.
        {"[foreign-sync] [identity-alone] [recovery] beside the buffers: two identity lines alone after another's identity alone, asked at once",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ACME,1\n"), Seen("ACME,1;0;0\n"),
          Seen("ACME,1\n"), NamedBy("ACME,1\n"), SyncAndIdentityOf(3), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        {"[foreign-sync] [identity-alone] [recovery] beside the buffers: two identity lines alone after another's identity alone, asked after",
         {Known, AnswersTheIdentityAlone, SyncOf(2), AskedIdentityToo, Seen("ACME,1\n"), Seen("ACME,1;0;0\n"),
          Seen("ACME,1\n"), NamedBy("ACME,1\n"), SyncAndIdentityOf(3), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // Its sync line come apart (an identity line, then as many numbers as it asked on lines of their own) before the
        // second: nothing passed comes behind its own answer, so that one is its "*IDN?"'s; fewer numbers say nothing.
        {"[own-answer] [identity-alone] [recovery] beside the buffers: its numbers between two identity lines after a caller's \"*IDN?\" answer passed",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), QueryComing, Seen("a\n"), SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("0\n"),
          Seen("0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // An ordinary answer owed ahead that comes first in the recovery is no line between its two.
        {"[own-answer] [identity-alone] [recovery] beside the buffers: its numbers between two identity lines behind an ordinary answer owed ahead",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), QueryComing, Seen("a\n"), QuerySent, SyncAndIdentityOf(2), Seen("b\n"), Seen("ZK,1\n"),
          Seen("0\n"), Seen("0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // A failed attempt's answers of its shape passed may still come so: the numbers between are no sync line of its own.
        {"[own-answer] [identity-alone] beside the buffers: its numbers between two identity lines while a passed answer of its shape may come",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), QuerySent, Seen("a\n"), SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("0\n"), Seen("0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        {"[own-answer] [identity-alone] beside the buffers: fewer numbers than it asked between two identity lines after a caller's \"*IDN?\" answer passed",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?\nA?\n"), QueryComing, Seen("a\n"), SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        {"[own-answer] [identity-alone] [driver-read] beside the buffers: two identity lines alone after a driver's read dropped a passed answer",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?;B?\nA?\n"), QueryComing, Seen("a\n"), DriverRead("ZK,1;b\n"), SyncAndIdentityOf(2), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // An attempt failed; its two identity lines came late, read with no attempt reading: the first answered its
        // sync query, the second its "*IDN?", so nothing was passed, and the next recovery's two end it as ever.
        {"[identity-alone] beside the buffers: the second identity line alone after a failed attempt's two came late",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("ZK,1\n"), SyncAndIdentityOf(3), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        // As above, but two identity lines with no numbers between them: the numbers that came on lines of
        // their own show the instrument sends them, and these two came on their own; only the deadline ends it.
        {"[identity-alone] beside the buffers: two identity lines alone after numbers came on lines of their own end nothing",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("0\n"), Seen("0\n"), Seen("ZK,1\n"),
          Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        // Each answer on a line of its own; a caller's line made nobody's behind two attempts: the first
        // attempt's identity line, then its three numbers, which pass none of the second's answers to
        // take the caller's; the line after them does.
        {"[pass] [own-answer] beside the buffers: a sync answer's numbers on lines of their own behind its identity line, a caller's answer owed behind",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1\n"),
          Seen("0\n"), Seen("0\n")},
         Reader::Beside, "0\n", int(Sight::Ordinary), 1, 5},
        // The same identity line cut, its rest come (the whole is the identity line), and the numbers behind it
        // split by a failed attempt's deadline: nothing came between on the wire, so they are still its numbers.
        {"[pass] [rest-first] beside the buffers: numbers behind a cut identity line's rest, an attempt failed between, are its own",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), RestOwedOf("Z"),
          Seen("K,1\n"), Seen("0\n"), Event{"the attempt failed", [](ReplyState& s) { s.AttemptFailed(); }}, Seen("0\n")},
         Reader::Beside, "0\n", int(Sight::Ordinary), 1, 6},
        // The same identity line whole, then the caller's line and the answer its read took: that message came between
        // on the wire, so the number after it is no longer the identity line's: it answers an ordinary one owed.
        {"[pass] beside the buffers: a number after the caller's read took its answer is not the identity line's before it",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1\n"),
          Direct("C1?\n"), DirectRead("c1\n")},
         Reader::Beside, "0\n", int(Sight::Ordinary), 1, 2},
        // A recovery's identity line cut before the next recovery's query went; its rest came after it. The numbers
        // behind are that whole line's only as far as the answers owed as it began: the later recovery's own stays owed.
        {"[pass] [rest-first] beside the buffers: numbers behind a rest take no sync answer owed only since its head came",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), Seen("ZK,1,SN7,2.0;0;0;0\n"), RestOwedOf("Z"),
          Event{"the attempt failed", [](ReplyState& s) { s.AttemptFailed(); }}, SyncOf(2), Seen("K,1,SN7,2.0\n"), Seen("14\n")},
         Reader::Beside, "+0\n", int(Sight::Ordinary), 0, 2},
        // An instrument that answers no "*ESE?" sends its identity alone: the line behind it is no number.
        {"[pass] beside the buffers: a line that is no number right behind an identity line that took a sync answer is an answer",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1\n")},
         Reader::Beside, "c13\n", int(Sight::Ordinary), 0, 2},
        {"[pass] beside the buffers: the line after a sync answer's numbers on lines of their own is an answer again",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), SyncAndIdentityOf(2), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1\n"),
          Seen("0\n"), Seen("0\n"), Seen("0\n")},
         Reader::Beside, "50.0\n", int(Sight::Ordinary), 0, 2},
        // The identity line alone was the later sync answer's of three: that one goes, the caller's answer stays owed.
        {"[pass] beside the buffers: a number past those of the sync answer an identity line took is a larger one's",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1\n"),
          Seen("0\n"), Seen("0\n")},
         Reader::Beside, "0\n", int(Sight::Ordinary), 1, 3},
        // A sync answer of three was passed (its line may still come, each answer on a line of its own); the identity
        // line alone took a caller's "*IDN?"'s answer. Two numbers behind it may be the passed answer's, not yet
        // whole: they take no smaller sync answer owed (the recovery's own stays owed).
        {"[pass] beside the buffers: numbers behind an identity line alone take no smaller sync answer while a larger passed may come",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(3), Direct("MEAS:FREQ?\n*IDN?\n"), SyncAndIdentityOf(2), Seen("c13\n"), Seen("ZK,1\n"),
          Seen("0\n")},
         Reader::Beside, "0\n", int(Sight::Ordinary), 0, 2},
        // The rest of a message cut (another answer's identity line) came between: the numbers behind it are not right
        // behind the identity line, and take no larger answer as its own (the recovery's own may be that one).
        {"[pass] [rest-first] beside the buffers: a number behind a rest, past those of the sync answer an identity line took, takes nothing",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), SyncAndIdentityOf(3), SyncAndIdentityOf(4), Seen("ZK,1\n"), Seen("0\n"), Seen("0\n"),
          RestOwed, Seen("K,1\n")},
         Reader::Beside, "0\n", int(Sight::Ordinary), 0, 5},
        // Each answer on a line of its own: an attempt failed, its answers counted owed, and the next one's
        // identity line was taken for that one's "*IDN?"'s. The numbers right behind it show it the
        // recovery's own sync answer: whole, it goes; the identity line after its "*IDN?" still ends it at
        // the deadline. One number line alone (a late ordinary answer) takes nothing.
        {"[pass] beside the buffers: numbers behind an identity line that took an earlier \"*IDN?\"'s answer, a larger one's whole",
         {Known, SyncAndIdentityOf(2), SyncOf(3), Seen("ZK,1\n"), Seen("0\n"), Seen("0\n")}, Reader::Beside, "0\n", int(Sight::Ordinary), 0, 0},
        {"[pass] [at-deadline] beside the buffers: the identity line after its \"*IDN?\", its own answer come whole on lines of their own",
         {Known, SyncAndIdentityOf(2), SyncOf(3), Seen("ZK,1\n"), Seen("0\n"), Seen("0\n"), Seen("0\n"), AskedIdentityToo}, Reader::Beside, "ZK,1\n",
         int(Sight::IdentityAnswer), 0, 1},
        {"[pass] beside the buffers: one number behind an identity line that took an earlier \"*IDN?\"'s answer takes nothing",
         {Known, SyncAndIdentityOf(2), SyncOf(3), Seen("ZK,1\n"), Seen("11\n")}, Reader::Beside, "c12\n", int(Sight::Ordinary), 0, 1},
        // An instrument that answers its identity alone: two attempts heard nothing, a caller's line was
        // made nobody's, the third attempt's answers lost; the earlier attempts' four lines come.
        {"[own-answer] [identity-alone] beside the buffers: the last of two earlier recoveries' identity lines, a caller's answer owed behind them",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1\n"),
          Seen("ZK,1\n"), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::Passed), 1, 2},
        // Two attempts heard nothing (the second asked "*IDN?" too), a caller's line was made nobody's, and
        // the third's answer was lost: the two attempts' sync lines and the second's "*IDN?" answer come.
        {"[own-answer] [identity-first] beside the buffers: an earlier attempt's \"*IDN?\" answer ahead of the recovery's, a caller's answer owed behind it",
         {Known, QuerySent, SyncOf(2), SyncAndIdentityOf(3), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1;0;0\n"), Seen("ZK,1;0;0;0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::Passed), 1, 2},
        {"[own-answer] [at-deadline] beside the buffers: the recovery's identity line once the earlier \"*IDN?\" answer came",
         {Known, QuerySent, SyncOf(2), SyncAndIdentityOf(3), Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(4), Seen("ZK,1;0;0\n"), Seen("ZK,1;0;0;0\n"),
          Seen("ZK,1\n"), Seen("50.0\n")},
         Reader::Beside, "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        // Out of step, a recovery comes before the driver's next query: an identity line read before it (at
        // a caller's write) answers the identity answer owed ahead, passing an ordinary one; in step, nothing.
        {"[identity-first] beside the buffers: out of step before a recovery, an identity line past an ordinary answer owed",
         {Known, QuerySent, Direct("*IDN?\n"), QueryComing}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 0, 0},
        {"[identity-first] beside the buffers: in step, an identity line behind an ordinary answer owed answers nothing",
         {Known, Direct("A?\n*IDN?\n"), QueryComing}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 1, 1},
        // An attempt that asked "*IDN?" at once failed; its two identity lines arrive before the next
        // recovery's query goes: no attempt reads, so neither is a recovery's own, and each answers the
        // failed attempt's answer it fits. The next recovery's identity line after its "*IDN?" is its own.
        {"[own-answer] beside the buffers: a failed attempt's sync query's identity line, read before the next recovery's query",
         {Known, AnswersTheIdentityAlone, DidNotFit, SyncAndIdentityOf(2), Look}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 0, 1},
        {"[own-answer] beside the buffers: a failed attempt's \"*IDN?\"'s identity line, read before the next recovery's query",
         {Known, AnswersTheIdentityAlone, DidNotFit, SyncAndIdentityOf(2), Look, Seen("ZK,1\n")}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 0, 0},
        {"[own-answer] [at-deadline] beside the buffers: the recovery's identity line, a failed attempt's two read before its query",
         {Known, AnswersTheIdentityAlone, DidNotFit, SyncAndIdentityOf(2), Look, Seen("ZK,1\n"), Seen("ZK,1\n"), SyncAndIdentityOf(3)}, Reader::Beside,
         "ZK,1\n", int(Sight::IdentityAnswer), 0, 2},
        // The identity line read before the query took the failed attempt's sync answer, whose line may still
        // come whole: a next recovery of that shape ends at a line of it only at its deadline, as when taken in it.
        {"[own-answer] beside the buffers: a sync line of a shape whose answer an identity line took before the query",
         {Known, AnswersTheIdentityAlone, DidNotFit, SyncAndIdentityOf(2), Look, Seen("ZK,1\n"), SyncAndIdentityOf(2)}, Reader::Beside, "ZK,1;0;0\n",
         int(Sight::EarlierShape), 0, 1},
        // A line of that shape came after the take, answering nothing: the taken answer's numbers came, so the next
        // recovery of that shape takes its own line at once.
        {"[own-answer] beside the buffers: a sync line of a shape an identity line took before the query, whose numbers came",
         {Known, AnswersTheIdentityAlone, DidNotFit, SyncAndIdentityOf(2), Look, Seen("ZK,1\n"), Seen("ZK,1;0;0\n"), SyncAndIdentityOf(2)},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 1},
        // Another instrument's identity alone, ahead of the recovery's own, answers one earlier answer as
        // this instrument's does (a sync query's too where "*IDN?" went right behind it), never two.
        {"[foreign] [own-answer] beside the buffers: another instrument's identity line, an earlier recovery's answers owed ahead",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), SyncAndIdentityOf(3)}, Reader::Beside, "ACME,1,SN7,2.0\n", int(Sight::ForeignReply), 0, 3},
        // A named attempt's "*IDN?" answer owed first, a caller's ordinary answer only behind it: the named instrument's
        // identity alone read before the next query is that answer, not the caller's passing it (to come, it would keep
        // the next [identity-alone] recovery from ending at its own two lines). A list of names there is the caller's.
        {"[foreign] [own-answer] beside the buffers: another's identity line, a named attempt's \"*IDN?\" owed ahead of a caller's answer",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ACME,1;0;0\n"), NamedBy("ACME,1;0;0\n"), Direct("C1?\n"), QueryComing, Look},
         Reader::Beside, "ACME,1\n", int(Sight::ForeignReply), 1, 0},
        {"[foreign] [identity-alone] [recovery] beside the buffers: two identity lines alone after another's took a named attempt's \"*IDN?\"",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ACME,1;0;0\n"), NamedBy("ACME,1;0;0\n"), Direct("C1?\n"), QueryComing, Look,
          Seen("ACME,1\n"), Seen("c1\n"), SyncAndIdentityOf(3), Seen("ZK,1\n")},
         Reader::Beside, "ZK,1\n", int(Sight::InStep), 0, 0},
        {"[foreign] [pass] beside the buffers: a list of names, a named attempt's \"*IDN?\" owed ahead of a caller's answer",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), Seen("ACME,1;0;0\n"), NamedBy("ACME,1;0;0\n"), Direct("C1?\n"), QueryComing, Look},
         Reader::Beside, "SINE,SQUARE,W2\n", int(Sight::Ordinary), 0, 0},
        // A reply shaped like another identity (an error text, a catalog) with an ordinary answer owed ahead
        // is that answer, not another instrument's in the place of the recovery's "*IDN?".
        {"[foreign] [identity-alone] beside the buffers: an error text shaped like an identity, an ordinary answer owed ahead",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2)}, Reader::Beside, "-113,Undefined header 12\n", int(Sight::Ordinary), 0, 2},
        {"[sync] beside the buffers: the recovery's answer joined by commas",
         {Known, SyncSent}, Reader::Beside, "ZK,1,SN7,2.0,0,0\n", int(Sight::InStep), 0, 0},
        {"[sync] beside the buffers: the recovery's answer joined by commas, the identity's text new", {Known, Joins, SyncSent}, Reader::Beside,
         "ZK,1,SN8,2.1,0,0\n", int(Sight::InStep), 0, 0},
        {"[foreign] beside the buffers: another instrument's identity owed to a caller's identity query", {Known, Direct("*IDN?\n"), QueryComing, QuerySent},
         Reader::Beside, "ACME,9\n", int(Sight::ForeignReply), 1, 0},
        {"[foreign] [foreign-sync] beside the buffers: another instrument's sync line in an earlier recovery's place of its shape",
         {Known, SyncSent, QuerySent, SyncSent}, Reader::Beside, "ACME,1;0;0\n", int(Sight::ForeignReply), 1, 1},
        // A caller's answer joined by "," with the identity after one of its own reads as another
        // instrument's identity with a number; with an ordinary answer owed ahead of the answer of its
        // shape it is that ordinary answer.
        {"[foreign] beside the buffers: a caller's answer ending in the identity, joined by commas",
         {Known, Direct("C1?;*IDN?\n*IDN?;*IDN?\n"), QueryComing}, Reader::Beside, "c1,ZK,1,SN7,2.0\n", int(Sight::Ordinary), 0, 1},
        {"[identity-first] [sync] beside the buffers: a caller's identity and answer joined by a comma, made nobody's",
         {Known, Direct("*IDN?;C16?\nA?\n"), QueryComing}, Reader::Beside, "ZK,1,SN7,2.0,c16\n", int(Sight::Passed), 1, 0},
        // Another instrument's identity in the place of the "*IDN?" a recovery asked too keeps the
        // recovery's sync answer owed, and its own line right behind ends it.
        {"[foreign-sync] [ask-identity] beside the buffers: another instrument's identity in the place of the \"*IDN?\" asked too",
         {Known, SyncSent, Seen("ZK,1\n"), AskedIdentityToo}, Reader::Beside, "ACME,9,SN1\n", int(Sight::ForeignSync), 0, 2},
        {"[foreign-sync] [ask-identity] beside the buffers: the recovery's own line right behind another's in the place of its \"*IDN?\"",
         {Known, SyncSent, Seen("ZK,1\n"), AskedIdentityToo, Seen("ACME,9,SN1\n")}, Reader::Beside, "ZK,1;0;0\n", int(Sight::InStep), 0, 1},
        {"[foreign-sync] [sync] beside the buffers: another instrument in the sync line's place, joined by commas", {Known, SyncSent},
         Reader::Beside, "ACME,1,SN7,2.0,0,0\n", int(Sight::ForeignSync), 0, 1},
        // The rest of its own sync line whose head a read that timed out took names no other instrument,
        // its numbers joined by "," as by ";".
        {"[foreign] [sync] beside the buffers: the rest of its own sync line cut in the maker, joined by commas", {Known, SyncSent},
         Reader::Beside, "K,1,SN7,2.0,0,0\n", int(Sight::Ordinary), 0, 1},
        {"[foreign] [sync] beside the buffers: the rest of its own sync line cut in the maker", {Known, SyncSent},
         Reader::Beside, "K,1,SN7,2.0;0;0\n", int(Sight::Ordinary), 0, 1},
        // Its firmware text changed since that line was sent: the maker and model still show it its own.
        {"[foreign] [sync] beside the buffers: the rest of its own sync line of an earlier firmware, cut in the maker",
         {Known, SyncSent}, Reader::Beside, "K,1,SN7,1.9,0,0\n", int(Sight::Ordinary), 0, 1},
        {"[foreign] [sync] beside the buffers: the rest of its own sync line of an earlier firmware, joined by \";\"",
         {Known, SyncSent}, Reader::Beside, "K,1,SN7,1.9;0;0\n", int(Sight::Ordinary), 0, 1},
        {"[foreign-sync] [identity-alone] beside the buffers: another instrument in the identity query's place",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2)},
         Reader::Beside, "ACME,1,SN7,2.0\n", int(Sight::ForeignSync), 0, 2},
        // It answers the caller's line made nobody's, the ordinary answer ahead lost: kept owed, that line
        // would take the answer of the caller's next "*IDN?;*OPC?" ("ZK,1;0", one unit too).
        {"[identity-first] beside the buffers: an identity line with answers after it, an ordinary answer first",
         {Known, QuerySent, Direct("*IDN?;*IDN?\n"), QueryComing, SyncSent}, Reader::Beside, "ZK,1;ZK,1\n", int(Sight::Passed), 0, 1},
        {"[ask-identity] [identity-first] beside the buffers: an identity line is no sync answer",
         {Known, SyncSent}, Reader::Beside, "ZK,1\n", int(Sight::WithoutNumbers), 0, 1},
        {"[identity-first] beside the buffers: an identity line nobody owes", {Known}, Reader::Beside, "ZK,1\n", int(Sight::Passed), 0, 0},
        // An instrument that answers fewer queries than a line asks: the line that passed the larger answer
        // may have been that one cut, and the next line of its shape the answer it took. Counted as the
        // recovery's own identity line without the numbers, it and an earlier "*IDN?"'s answer ended the
        // recovery ([identity-alone] leaves it out); it only asks "*IDN?".
        {"[shape] [ask-identity] beside the buffers: a shape that passed a larger answer, again", {Known, SyncOf(9), SyncOf(2), SyncOf(6), Seen("ZK,1;0;0\n")},
         Reader::Beside, "ZK,1;0;0\n", int(Sight::WithoutNumbers), 0, 1},
        // The recovery's answer stays owed until the attempt names the other instrument: the instrument's
        // own line may come right behind.
        {"[foreign-sync] beside the buffers: another instrument in the sync line's place",
         {Known, SyncSent}, Reader::Beside, "ACME,1,SN7,2.0;0;0\n", int(Sight::ForeignSync), 0, 1},
        {"[foreign-sync] beside the buffers: the instrument's own line right behind another's", {Known, SyncSent, Seen("ACME,1,SN7,2.0;0;0\n")}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        {"[foreign] beside the buffers: another instrument's sync line with an ordinary answer after", {Known, SyncOf(2), QuerySent, SyncOf(3)},
         Reader::Beside, "ACME,1;0;0\n", int(Sight::ForeignReply), 1, 1},
        // A late answer of an earlier recovery, from another instrument, is no answer of the recovery in
        // progress when it has another shape: the attempt goes on for its own.
        {"[foreign] [foreign-sync] beside the buffers: another instrument's answer to an earlier recovery of another shape", {Known, SyncOf(3), SyncOf(2)},
         Reader::Beside, "ACME,1;0;0;0\n", int(Sight::ForeignReply), 0, 1},
        {"[foreign] [pass] beside the buffers: a reply shaped like another identity",
         {Known, QuerySent, SyncSent}, Reader::Beside, "ACME,1\n", int(Sight::Ordinary), 0, 1},
        {"[pass] beside the buffers: a reply", {Known, QuerySent}, Reader::Beside, "1,2\n", int(Sight::Ordinary), 0, 0},
        {"[rest-first] beside the buffers: the rest of a message ahead of a sync answer owed", {Known, SyncSent, RestOwed}, Reader::Beside, "K,1;0;0\n",
         int(Sight::Ordinary), 0, 1},
        // The whole a rest ends answers what was owed as its head came: a drop's cut "c8", the answer of a query before
        // the recovery, is that answer, and the recovery's line may end it ([errs-high] no more).
        {"[rest-first] [pass] beside the buffers: a message cut in a drop answers, whole at its rest, what was owed as it began",
         {Known, QuerySent, RestOwedOf("c"), SyncSent}, Reader::Beside, "8\n", int(Sight::Ordinary), 0, 1},
        // Nothing sent after its head was owed then: it may have been a line sent on its own, never that query's answer.
        {"[rest-first] [errs-high] beside the buffers: a message cut before a query answers nothing of that query's",
         {Known, RestOwedOf("c"), QuerySent}, Reader::Beside, "8\n", int(Sight::Ordinary), 1, 0},
        {"[rest-first] [own-answer] beside the buffers: a message an attempt read cut is no answer of the recovery's own",
         {Known, SyncSent, RestOwedOf("ZK,1;", true)}, Reader::Beside, "0;0\n", int(Sight::Ordinary), 0, 1},
        // An identity line alone may have come on its own: whole, it answers nothing, the "*IDN?" answer staying owed.
        {"[rest-first] [own-line] a driver's read: an identity line a drop cut answers nothing, whole",
         {Known, Direct("*IDN?\n"), QueryComing, RestOwedOf("Z"), QuerySent}, Reader::Driver, "K,1,SN7,2.0\n", int(Verdict::Skip), 1, 1},
        // It may have taken the caller's "*IDN?" answer: another's line is no answer of that one's, but ordinary (the query's).
        {"[errs-high] [foreign] a driver's read: another's identity line, the \"*IDN?\" answer owed maybe taken by a cut identity line",
         {Known, Direct("*IDN?\n"), QueryComing, RestOwedOf("Z"), QuerySent, DriverRead("K,1,SN7,2.0\n")}, Reader::Driver, "ACME,1,SN7,2.0\n",
         int(Verdict::Take), 1, 1},
        // Only that answer: once a reply passed it, another's identity line answers a caller's later "*IDN?" owed first.
        {"[errs-high] [foreign] beside the buffers: another's identity line, the answer a cut identity line maybe took passed",
         {Known, Direct("*IDN?\n"), QueryComing, RestOwedOf("Z"), QuerySent, DriverRead("K,1,SN7,2.0\n"), DriverRead("5\n"), MessageEnded, Direct("*IDN?\nC2?\n"), QueryComing},
         Reader::Beside, "ACME,1,SN7,2.0\n", int(Sight::ForeignReply), 1, 0},
        {"[rest-first] [pass] a driver's read: a message a drop cut answers, whole, the caller's ordinary answer owed ahead",
         {Known, Direct("C1?\n"), QueryComing, RestOwedOf("c"), QuerySent}, Reader::Driver, "1\n", int(Verdict::Skip), 1, 0},
        // The rest of a message a driver's read was in, counted where nothing ordinary is owed, is owed
        // ahead of the identity and sync answers.
        {"[rest-first] [sync-pass] beside the buffers: the recovery's line passes the rest of a driver's message",
         {Known, SyncSent, MessageCut}, Reader::Beside,
         "ZK,1;0;0\n", int(Sight::InStep), 0, 0},
        {"[rest-first] [identity-first] beside the buffers: the rest of a driver's message ahead of an identity answer",
         {Known, Direct("*IDN?\n"), QueryComing, MessageCut},
         Reader::Beside, "ZK,1\n", int(Sight::Passed), 1, 1},
        {"[pass] beside the buffers: a reply passes the sync answers before it",
         {Known, SyncSent, QuerySent}, Reader::Beside, "1,2\n", int(Sight::Ordinary), 0, 0},
        {"[caller-read] a direct read of the identity and more numbers than a line's queries are counted", {Known, Direct(tooManyQueries.c_str())},
         Reader::Direct, tooManyNumbers.c_str(), int(Verdict::Take), 0, 0},
        {"[sync-pass] [recovery] beside the buffers: the answer of a caller's line of 34 numbers is no recovery's of 2",
         {Known, Direct(manyQueries.c_str()), SyncSent}, Reader::Beside, manyNumbers.c_str(), int(Sight::Passed), 0, 1},
        {"[identity] beside the buffers: a line too long to be a sync line", {Known, SyncSent}, Reader::Beside, tooLong.c_str(), int(Sight::Ordinary), 0, 1},
        {"[pass] beside the buffers: a message nobody owes passes nothing", {Known, SyncSent}, Reader::Beside, "17\n", int(Sight::Ordinary), 0, 1},
        {"[identity] [foreign] beside the buffers: nothing known, nothing foreign", {}, Reader::Beside, "ACME,1,SN7,2.0\n", int(Sight::Ordinary), 0, 0},
        // A caller's answers joined by "," that begin with a number name no maker: no recovery's "*IDN?" owed ahead takes them.
        {"[identity] [caller-ordinary] answers joined by \",\" that begin with a number, a recovery's \"*IDN?\" owed",
         {Known, SyncOf(2), AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("A?;B?\n")}, Reader::Direct, "0,c17\n", int(Verdict::Take), 0, 0},
        // A sync line joined by "," is no identity line alone: found by the reply simulation, where one took the
        // recovery's "*IDN?" answer at a caller's read, so its own passed answer never counted come.
        {"[sync-pass] [caller-read] a sync line joined by \",\" at a caller's read takes no recovery's \"*IDN?\" answer",
         {Known, SyncOf(3), AskedIdentityToo, Seen("ZK,1;0;0;0\n"), Direct("A?\n")}, Reader::Direct, "ZK,1,SN7,2.0,0,0\n", int(Verdict::Skip), 1, 1},
        {"[identity] [caller-ordinary] an error-queue entry, a recovery's \"*IDN?\" owed",
         {Known, SyncOf(2), AskedIdentityToo, Seen("ZK,1;0;0\n"), Direct("SYST:ERR?\n")}, Reader::Direct, "-113,Undefined header\n", int(Verdict::Take), 0, 0},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.events) e.apply(state);
        SCOPED_TRACE(std::string(row.name) + ": " + Story(row.events) + ", then " + row.message);
        const int verdict = row.reader == Reader::Driver ? int(state.DriverMessage(row.message))
                            : row.reader == Reader::Direct ? int(state.DirectMessage(row.message))
                                                           : int(state.See(row.message));
        EXPECT_EQ(verdict, row.verdict);
        EXPECT_EQ(state.Owed(), row.owedAfter);
        EXPECT_EQ(ReplyStateTestAccess::IdentitiesOwed(state), row.identitiesAfter);
    }
}

// A recovery of a shape owed ended in step at the earlier answer of that shape (a lost one's late line);
// the lines right behind it, a caller's "*IDN?;C1?" among them, passed every shape but its own, and its
// own line then answered the earlier one's place, leaving its answer counted. A query's answer followed.
std::vector<Event> EveryShapePassedRightBehindARecoverysLine()
{
    std::vector<Event> events{Known, SyncOf(2)};
    for (long n = 3; n <= kMaxSyncNumbers; ++n) events.push_back(SyncOf(n));
    for (const Event& e : {Direct("*IDN?;C1?\n"), QueryComing, SyncOf(2), Seen("ZK,1;0;0\n"), BackInStep, Seen("ZK,1;c1\n"), QuerySent})
        events.push_back(e);
    return events;
}

// The shape of the next sync query; the caller's lines count as they will join the queue.
TEST(ReplyState, TheSyncQueryTakesAShapeNoAnswerOwedHas)
{
    const struct Row {
        const char* name;
        std::vector<Event> events;
        long numbers;
    } rows[] = {
        {"[shape] nothing owed", {Known}, 2},
        {"[shape] a sync answer owed", {Known, SyncOf(2)}, 3},
        {"[shape] a sync answer owed, an ordinary one after it", {Known, SyncOf(2), QuerySent}, 3},
        {"[shape] [nobody's] a sync answer owed, an identity answer after it", {Known, SyncOf(2), Direct("*IDN?\n"), QueryComing}, 3},
        {"[shape] [nobody's] two shapes owed", {Known, SyncOf(2), QuerySent, SyncOf(3), Direct("A?\n"), QueryComing}, 4},
        {"[shape] [sync-pass] a shape freed by its own line, a larger one still owed", {Known, SyncOf(2), SyncOf(3), Seen("ZK,1;0;0\n")}, 4},
        {"[shape] a larger shape owed, whose answer may come with fewer numbers", {Known, SyncOf(3)}, 4},
        {"[shape] nothing free past the largest owed: the fewest free", {Known, SyncOf(9)}, 2},
        {"[shape] a shape passed by the answers after it", {Known, SyncOf(2), QuerySent, Seen("17\n")}, 3},
        {"[shape] a shape passed by the answers after it, then back in step", {Known, SyncOf(2), QuerySent, Seen("17\n"), BackInStep}, 2},
        {"[shape] a shape passed by a later line", {Known, SyncOf(2), SyncOf(3), Seen("ZK,1;0;0;0\n")}, 3},
        {"[shape] a shape passed by a later line, then back in step", {Known, SyncOf(2), SyncOf(3), Seen("ZK,1;0;0;0\n"), BackInStep}, 2},
        // An instrument that answers fewer queries than a line asks may send the passed one's answer cut
        // to the shape of the line that ended the recovery: taken again, the next could end at it.
        {"[shape] a larger shape passed by the line that put the session back in step",
         {Known, SyncOf(6), SyncOf(2), Seen("ZK,1;0;0\n"), BackInStep}, 3},
        // Outside a recovery such a line passes only answers that came or were lost: held taken, its
        // shapes would leave only the shape of a recovery's answer counted ahead of a query's, and each
        // attempt's line would answer the one before's.
        {"[shape] [identity-first] a shape passed by an identity line with answers, back in step",
         {Known, SyncOf(2), SyncOf(3), Direct("*IDN?;C1?\n"), QueryComing, SyncOf(2), Seen("ZK,1;0;0\n"), BackInStep, Seen("ZK,1;c1\n"), QuerySent}, 3},
        {"[shape] every shape but one passed right behind a recovery's line", EveryShapePassedRightBehindARecoverysLine(), 3},
        // A line the instrument sent on its own, counted in the place of a caller's ordinary answer, passed
        // the answer of the caller's line of the recovery's shape, which may come later: taking that shape
        // the next recovery could end early.
        {"[shape] [own-line] a caller's line of that shape passed by a line of its own",
         {Known, Direct("*IDN?;*ESE?;*ESE?\nA?\n"), QueryComing, Seen("U1\n")}, 3},
        {"[shape] a caller's line of that shape passed, then its line came", {Known, Direct("*IDN?;*ESE?;*ESE?\nA?\n"), QueryComing, Seen("ZK,1;0;0\n")}, 2},
        // Out of step, a line of the identity and four fields takes the caller's answer of that shape, but the passed answer of
        // "*IDN?;*IDN?" joined by "," fits it too: that one, late, and the caller's may still come ([identity-first]).
        {"[shape] [identity-first] a caller's line of that shape taken by a line of fields a passed answer fits",
         {Known, DidNotFit, Direct("*IDN?;*IDN?\nA?\n*IDN?;*ESE?;*ESE?\n"), QueryComing, Seen("U1\n"), Seen("ZK,1,SN7,2.0,ZK,1,SN7,2.0\n")}, 3},
        {"[shape] [identity-first] a caller's line of that shape taken by a line of fields, no passed answer",
         {Known, DidNotFit, Direct("A?\n*IDN?;*ESE?;*ESE?\n"), QueryComing, Seen("U1\n"), Seen("ZK,1,SN7,2.0,ZK,1,SN7,2.0\n")}, 2},
        {"[shape] [nobody's] a caller's line of that shape", {Known, Direct("*IDN?;*ESE?;*ESE?\nA?\n"), QueryComing}, 3},
        {"[shape] a caller's line that asked the identity alone takes no shape", {Known, Direct("*IDN?\nA?\n"), QueryComing}, 2},
        {"[shape] [recovery] a caller's line of one number takes none", {Known, Direct("*IDN?;*OPC?\nA?\n"), QueryComing}, 2},
        // The line of one number that took a recovery's answer may be the caller's: the recovery's may still come whole.
        {"[shape] [sync-pass] a recovery's answer taken by a line of one number, a caller's line of one owed",
         {Known, SyncOf(2), Direct("*IDN?;*OPC?\n"), QueryComing, Seen("ZK,1;0\n")}, 3},
        // Not the oldest shape, whose line would again be taken for its answer ahead of the ordinary one.
        {"[shape] every shape taken, the latest passed: one owed only behind the ordinary answer",
         {Known, SyncOf(2), QuerySent, Seen("17\n"), QuerySent, SyncOf(3), SyncOf(4), SyncOf(5), SyncOf(6), SyncOf(7), SyncOf(8), SyncOf(9), SyncOf(2)}, 3},
        {"[shape] every shape taken, one of them owed only behind the ordinary answer",
         Then(EveryShapeOwedOneAheadOfAnOrdinaryAnswer(), {Seen("ZK,1;0;0;0\n")}), 3},
        {"[shape] every shape taken, one owed both ahead of the ordinary answer and behind it",
         {Known, SyncOf(2), SyncOf(3), SyncOf(5), SyncOf(6), SyncOf(7), SyncOf(8), SyncOf(9), QuerySent, SyncOf(3), SyncOf(4)}, 4},
        {"[shape] a shape passed by a caller's sync-shaped line outside a recovery",
         {Known, SyncOf(2), BackInStep, Direct("*IDN?;*ESE?;*ESE?;*ESE?\n"), QueryComing, Seen("ZK,1;0;0;0\n")}, 2},
        {"[shape] [driver-read] a shape passed by a sync line a driver's read drops outside a recovery",
         {Known, SyncOf(2), BackInStep, Direct("*IDN?;*ESE?;*ESE?;*ESE?\n"), QueryComing, QuerySent, DriverRead("ZK,1;0;0;0\n")}, 2},
        // Its line may still come ahead of the ordinary answers: the next shape behind them is taken.
        {"[shape] every shape taken, a shape passed since the session was last in step never reused",
         {Known, SyncOf(2), QuerySent, Seen("17\n"), SyncOf(3), SyncOf(4), SyncOf(5), SyncOf(6), SyncOf(7), SyncOf(8), QuerySent, SyncOf(2), SyncOf(9)}, 9},
        {"[shape] [identity-first] a shape passed by a caller's identity line with answers outside a recovery",
         {Known, SyncOf(2), BackInStep, Direct("*IDN?;C1?\n"), QueryComing, Seen("ZK,1;c1\n")}, 2},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.events) e.apply(state);
        EXPECT_EQ(state.SyncNumbers(), row.numbers) << row.name << ": " << Story(row.events);
    }
    // [shape] Every shape taken, each owed ahead of an ordinary answer.
    ReplyState state;
    state.SetIdentity("ZK,1");
    for (long n = kMinSyncNumbers; n <= kMaxSyncNumbers; ++n) {
        state.SyncSent(n);
        state.QuerySent(false);
    }
    EXPECT_EQ(state.SyncNumbers(), kMaxSyncNumbers);
    // [shape] Every recovery's answer lost, and a query's after them. With the oldest shape used again,
    // each attempt's own line would pass one sync answer owed and leave the lost ordinary one behind the
    // rest: attempt after attempt would fail. The shape whose first answer owed
    // comes latest passes them all: the attempt after it finds its shape owed only behind the ordinary
    // answer. Its line leaves the lost one of its shape owed ([own-answer]): heard alone within one I/O
    // timeout, it ends the attempt at its deadline, in step.
    ReplyState lost;
    lost.SetIdentity("ZK,1");
    for (long n = kMinSyncNumbers; n <= kMaxSyncNumbers; ++n) lost.SyncSent(n);
    lost.QuerySent(false);
    auto ownLine = [](long numbers) {
        std::string line = "ZK,1";
        for (long n = 0; n < numbers; ++n) line += ";0";
        return line + "\n";
    };
    const long first = lost.SyncNumbers();
    lost.SyncSent(first);
    EXPECT_EQ(lost.See(ownLine(first)), ReplyState::Sight::Passed);
    const long second = lost.SyncNumbers();
    lost.SyncSent(second);
    EXPECT_EQ(lost.See(ownLine(second)), ReplyState::Sight::EarlierShape);
    EXPECT_TRUE(lost.HeardOnlyItsOwn(true));
    lost.EndedAtIdentity();
    EXPECT_FALSE(lost.OutOfStep());
    EXPECT_FALSE(lost.AsksIdentityAtOnce());  // it ended at its sync line
    // A line of another shape heard too is an earlier answer, late: its own may be late as well, and the
    // attempt fails with its answers owed.
    ReplyState late;
    late.SetIdentity("ZK,1");
    for (long n = kMinSyncNumbers; n <= kMaxSyncNumbers; ++n) late.SyncSent(n);
    late.QuerySent(false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const long numbers = late.SyncNumbers();
        late.SyncSent(numbers);
        EXPECT_EQ(late.See(ownLine(numbers)), attempt == 0 ? ReplyState::Sight::Passed : ReplyState::Sight::EarlierShape);
    }
    (void)late.See(ownLine(late.SyncNumbers() == kMaxSyncNumbers ? kMinSyncNumbers : kMaxSyncNumbers));
    EXPECT_FALSE(late.HeardOnlyItsOwn(true));
    // [shape] Every shape but one passed right behind a recovery's line, back in step: the next
    // attempt's line is its own, not the earlier answer of that shape still counted.
    ReplyState passed;
    for (const Event& e : EveryShapePassedRightBehindARecoverysLine()) e.apply(passed);
    const long next = passed.SyncNumbers();
    passed.SyncSent(next);
    EXPECT_EQ(passed.See(ownLine(next)), ReplyState::Sight::InStep);
    // [recovery] The sync query's text.
    EXPECT_EQ(std::string(SyncQuery(2).view()), "*IDN?;*ESE?;*ESE?");
    EXPECT_EQ(std::string(SyncQuery(3).view()), "*IDN?;*ESE?;*ESE?;*ESE?");
}

// [identity] New text kept, and an identity of any length that Initialize took recognised again.
TEST(ReplyState, TheIdentityKeepsTheInstrumentsNewText)
{
    ReplyState state;
    EXPECT_FALSE(state.IdentityKnown());
    state.SetIdentity("ZK,1,SN7,2.0\r\n");
    EXPECT_TRUE(state.IdentityKnown());
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.0");
    EXPECT_EQ(state.See("ZK,1,SN7,2.1 \n"), Sight::Passed);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    EXPECT_EQ(state.See("ZK,2,SN7,2.1\n"), Sight::Ordinary);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    // An answer holding more than the identity keeps the identity's text as it was.
    EXPECT_EQ(state.See("ZK,1,SN7,2.2;ZK,1,SN7,2.2\n"), Sight::Passed);
    EXPECT_EQ(state.See("ZK,1,SN7,2.3;0;0\n"), Sight::Passed);
    EXPECT_EQ(state.See("ZK,1,SN7,2.1 ,0,0\n"), Sight::Passed);
    // Nor does a line of more fields (a caller's "*IDN?;C1?" answered by an instrument that joins by ",").
    EXPECT_EQ(state.See("ZK,1,SN7,2.2,c1\n"), Sight::Passed);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    state.SetIdentity("\r\n");
    EXPECT_FALSE(state.IdentityKnown());

    const std::string longIdentity = "Zelkor,1853eY,SN000001,1.00," + std::string(300, 'x');
    state.SetIdentity(longIdentity);
    EXPECT_GT(state.JudgedBytes(), longIdentity.size() + 2);
    state.SyncSent(2);
    EXPECT_EQ(state.See(longIdentity + ";+0;+0\r\n"), Sight::InStep);  // [recovery]
    EXPECT_EQ(state.See(longIdentity + "," + std::string(400, 'y') + "\n"), Sight::Ordinary);
    state.Forget();
    EXPECT_FALSE(state.IdentityKnown());
}

// [identity-alone] How the session takes the next recovery to end, as a failure prints it.
std::string EndsAt(bool identityEnds)
{
    return identityEnds ? "at its sync line or an identity line alone" : "at its sync line, or at its deadline";
}

const Event EndedAtDeadline{"the deadline came, an identity line alone after \"*IDN?\"", [](ReplyState& s) { s.EndedAtIdentity(); }};
// The deadline came with no answer of the attempt's own, as the session ends it ([own-answer]).
void AttemptDeadline(ReplyState& s, bool heardAtOnce)
{
    if (s.HeardOnlyItsOwn(heardAtOnce)) s.EndedAtIdentity();
    else s.AttemptFailed();
}
const Event AttemptFailed{"the deadline came, what came having come at once", [](ReplyState& s) { AttemptDeadline(s, true); }};
const Event AttemptFailedLate{"the deadline came, what came having come late", [](ReplyState& s) { AttemptDeadline(s, false); }};
// Out of step, what arrived before the recovery's query is read first.
const Event LookedBefore{"what arrived read before the recovery's query", [](ReplyState& s) { (void)s.LookBeforeRecovery(); }};

// What a recovery's answer teaches the next: whether it asks "*IDN?" right behind its query, and whether
// an identity line alone ends it. Each row: events, a message judged beside the buffers (none: "") and
// its sight, events after it, then what the state says.
TEST(ReplyState, HowARecoveryEndedShapesTheNext)
{
    const struct Row {
        const char* name;
        std::vector<Event> before;
        const char* message;
        Sight sight;
        std::vector<Event> after;
        bool identityEnds;  // an identity line alone ends the next recovery at once
        bool atOnce;        // the next recovery asks "*IDN?" right behind its query
        long owed;
        long identities;
    } rows[] = {
        {"[ask-identity] [at-deadline] the identity alone: \"*IDN?\" asked too, its answer ends the recovery at the deadline",
         {Known, QuerySent, SyncSent, Seen("ZK,1\n"), AskedIdentityToo}, "ZK,1\n", Sight::IdentityAnswer, {EndedAtDeadline}, true, true, 0, 0},
        {"[at-deadline] the sync line still ends a recovery that asked \"*IDN?\" too",
         {Known, QuerySent, SyncSent, Seen("ZK,1;0\n"), AskedIdentityToo}, "ZK,1,SN7,2.0,0,0\n", Sight::InStep, {BackInStep}, false, false, 0, 1},
        {"[ask-identity] \"*IDN?\" is asked once an attempt", {Known, SyncSent, Seen("ZK,1\n"), AskedIdentityToo}, "ZK,1;0\n", Sight::Passed, {},
         false, false, 0, 2},
        // Two identity lines the instrument sent on its own would end it too: the price of [identity-alone].
        {"[identity-alone] the next recovery ends at its second identity line alone",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1\n")}, "ZK,1\n", Sight::InStep, {BackInStep}, true, true, 0, 0},
        // Its two lines are one text: a line of more fields is a caller's "*IDN?;*IDN?" answered joined by ",", late.
        {"[identity-alone] a second identity line of other fields than the first ends nothing",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1\n")}, "ZK,1,ZK,1\n", Sight::IdentityAnswer, {}, true, true, 1, 2},
        {"[identity-alone] a line of the first identity line's text after one of other fields ends the recovery",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1\n"), Seen("ZK,1,ZK,1\n")}, "ZK,1\n", Sight::InStep, {BackInStep}, true, true, 0, 0},
        // One identity text with numbers joined that the session cannot count (the identity grew a field it cannot learn).
        {"[identity-alone] its sync query's answer of numbers past a field the session does not know, then its identity line",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1,b7,0,0\n")}, "ZK,1,b7\n", Sight::InStep, {BackInStep}, true, true, 0, 0},
        {"[identity-alone] [at-deadline] one that answers no line of several queries: its one identity line ends the recovery at the deadline",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2)}, "ZK,1\n", Sight::IdentityAnswer, {EndedAtDeadline}, true, true, 0, 0},
        {"[identity-alone] a recovery that ends at its sync line shows the instrument joins again",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2)}, "ZK,1;0;0\n", Sight::InStep, {BackInStep}, false, false, 0, 1},
        {"[ask-identity] the identity alone after a recovery that ended at its sync line", {Known, Joins, QuerySent, SyncSent}, "ZK,1\n",
         Sight::WithoutNumbers, {}, false, false, 1, 1},
        {"[identity-alone] a late sync line after a recovery ended at the identity alone teaches nothing", {Known, AnswersTheIdentityAlone},
         "ZK,1;0;0\n", Sight::Passed, {}, true, true, 0, 0},
        // Its answer may hold other queries' numbers.
        {"[identity-alone] [nobody's] a caller's line of the identity and numbers teaches nothing",
         {Known, AnswersTheIdentityAlone, Direct("*IDN?;*OPC?;*STB?\n"), QueryComing}, "ZK,1;1;0\n", Sight::Passed, {}, true, true, 0, 0},
        {"[ask-identity] an attempt that heard no identity has the next ask \"*IDN?\" at once", {Known, QuerySent, SyncSent, AttemptFailed}, "",
         Sight::Passed, {}, false, true, 1, 1},
        // Another's sync line of the recovery's shape shows the answers joined, even where it took an earlier
        // answer owed of that shape (all shapes taken, one reused): the attempt it names has the next send its
        // query alone, as one in the recovery's place does.
        {"[ask-identity] an attempt named by another's sync line of its shape, taken for an earlier answer, has the next ask no \"*IDN?\"",
         {Known, Direct("*IDN?;*ESE?;*ESE?\n"), SyncOf(2)}, "ACME,1;0;0\n", Sight::ForeignReply, {NamedBy("ACME,1;0;0\n")}, false, false, 0, 1},
        {"[ask-identity] one named by another's identity alone has it ask \"*IDN?\" at once",
         {Known, Direct("*IDN?\n"), SyncOf(2)}, "ACME,1\n", Sight::ForeignReply, {NamedBy("ACME,1\n")}, false, true, 0, 1},
        {"[ask-identity] back in step, the next asks \"*IDN?\" only when it hears the identity without the numbers",
         {Known, QuerySent, SyncSent, AttemptFailed, SyncOf(3)}, "ZK,1;0;0;0\n", Sight::InStep, {BackInStep}, false, false, 0, 0},
        {"[new-link] a new link forgets how the last recovery ended", {Known, AnswersTheIdentityAlone, Forget, Known}, "", Sight::Passed, {},
         false, false, 0, 0},
        // An attempt whose identity lines all went to answers owed ahead (lost ones, perhaps, and its own
        // lines among them): were they kept owed, an instrument that answers no line of several queries
        // would have each later attempt's one line take the one before's answer, for good.
        {"[own-answer] an attempt whose identity lines, no more than its own, all went to answers owed ahead ends at them",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Seen("ZK,1\n")}, "ZK,1\n", Sight::Passed,
         {AttemptFailed}, true, true, 0, 0},
        {"[own-answer] an attempt whose identity lines all went to answers owed ahead, but came late, keeps them owed",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Seen("ZK,1\n")}, "ZK,1\n", Sight::Passed,
         {AttemptFailedLate}, true, true, 0, 2},
        {"[own-answer] the identity line of the recovery after it is its own",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("ZK,1\n"), AttemptFailed,
          SyncAndIdentityOf(2)},
         "ZK,1\n", Sight::IdentityAnswer, {}, true, true, 0, 2},
        // A line of more numbers than it asked is an earlier line's answer, late: its own may still come.
        {"[own-answer] an attempt that heard more numbers than it asked, behind an identity taken ahead, keeps its answers owed",
         {Known, IdentityQuerySent, Direct("*IDN?;*ESE?;*ESE?;*ESE?\n"), SyncSent, Seen("ZK,1\n")}, "ZK,1;0;0;0\n", Sight::Passed,
         {AttemptFailed}, false, true, 0, 1},
        // A recovery ended at its sync line, its "*IDN?"'s answer lost, then the next query's; an attempt hears
        // nothing. The next one's identity line goes to that "*IDN?" ahead of the lost answer: were the lost
        // one kept owed, an instrument that answers no line of several queries would fail call after call.
        {"[own-answer] an ordinary answer a failed attempt waited for in vain holds no later attempt",
         {Known, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1;0;0\n"), BackInStep, QuerySent, SyncOf(2), AttemptFailed, SyncAndIdentityOf(3)},
         "ZK,1\n", Sight::Passed, {AttemptFailed}, true, true, 0, 0},
        // The same with the query's read timed out, no attempt between: its answer was waited for in vain too.
        {"[own-answer] an ordinary answer a driver's read waited for in vain holds no later attempt",
         {Known, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1;0;0\n"), BackInStep, QuerySent, DriverTimedOut, SyncAndIdentityOf(3)},
         "ZK,1\n", Sight::Passed, {AttemptFailed}, true, true, 0, 0},
        {"[own-answer] a caller's answer owed since, still to come, does",
         {Known, QuerySent, SyncAndIdentityOf(2), Seen("ZK,1;0;0\n"), BackInStep, QuerySent, SyncOf(2), AttemptFailed,
          Direct("MEAS:FREQ?\n"), SyncAndIdentityOf(3)},
         "ZK,1\n", Sight::Passed, {AttemptFailed}, false, true, 2, 3},
        // A query's write failed (its answer counted owed, none to come) and an attempt waited for it in vain; a
        // caller's answer owed since came first and took its place. What stays counted is as much waited for:
        // were it not, an instrument that answers no line of several queries would fail call after call.
        {"[own-answer] nor one whose answer came, taken for the one waited for in vain",
         {Known, AnswersTheIdentityAlone, WriteFailed, SyncAndIdentityOf(2), AttemptFailed, Direct("C23?\n"), SyncAndIdentityOf(3),
          Seen("c23\n")},
         "ZK,1\n", Sight::Passed, {AttemptFailed}, true, true, 0, 0},
        // The same with the caller's answer read: it may be the answer waited for in vain, the caller's still to
        // come, so both stay counted; but where the one ahead was taken for lost, so is the one counted in its place.
        {"[own-answer] [caller-ordinary] nor a caller's answer read, one waited for in vain ahead of it",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), AttemptFailed, Direct("C16?\n"), DirectRead("c16\n"),
          SyncAndIdentityOf(3)},
         "ZK,1\n", Sight::Passed, {AttemptFailed}, true, true, 0, 0},
        {"[own-answer] an attempt that heard an identity line of its own keeps its answers owed",
         {Known, AnswersTheIdentityAlone, QuerySent, SyncAndIdentityOf(2), SyncAndIdentityOf(3), Seen("ZK,1\n"), Seen("ZK,1\n")}, "ZK,1\n",
         Sight::IdentityAnswer, {AttemptFailed}, true, true, 0, 2},
        // Another instrument's identity (an earlier line's, late) read before the query took the failed attempt's "*IDN?"
        // place, passing its sync answer: from an instrument that answers the identity alone, that answer and the
        // "*IDN?"'s may still come, two identity lines alone that end nothing before the deadline.
        {"[own-answer] [identity-alone] a second identity line alone ends nothing where another's identity passed an attempt's answer",
         {Known, AnswersTheIdentityAlone, DropFailed, SyncAndIdentityOf(3), AttemptFailed, LookedBefore, Seen("ACME,9,SN1\n"), SyncAndIdentityOf(4),
          Seen("ZK,1\n")},
         "ZK,1\n", Sight::IdentityAnswer, {}, true, true, 0, 2},
        // An attempt asked no "*IDN?" and heard nothing; two more asked it at once. Right behind the answer
        // owed ahead of it, the first attempt's answer comes next, each answer on a line of its own: taken for
        // the second's, every later identity line would go one answer behind, a late sync line ending a recovery.
        {"[identity-first] right behind an ordinary answer, an identity line alone begins the sync answer owed next",
         {Known, QuerySent, SyncOf(2), AttemptFailed, SyncAndIdentityOf(3), AttemptFailed, SyncAndIdentityOf(4), Seen("17\n")}, "ZK,1\n",
         Sight::Passed, {Seen("0\n"), Seen("0\n"), Seen("ZK,1\n")}, false, true, 0, 3},
        // With nothing right before it, the sync answer may be lost (an instrument that answers no line of
        // several queries) and the line a later "*IDN?"'s answer, a caller's too.
        {"[identity-first] [own-answer] with no ordinary answer right before, it answers a later \"*IDN?\" as before",
         {Known, SyncOf(2), AttemptFailed, SyncAndIdentityOf(3), AttemptFailed, SyncAndIdentityOf(4)}, "ZK,1\n", Sight::Passed, {}, false,
         true, 0, 3},
        // The recovery asked "*IDN?" behind its sync query: the line may be that query's answer, the sync one lost.
        {"[identity-first] [own-answer] nor a sync answer with \"*IDN?\" owed right behind it",
         {Known, QuerySent, SyncAndIdentityOf(2), AttemptFailed, SyncAndIdentityOf(3), Seen("17\n")}, "ZK,1\n", Sight::Passed, {}, false,
         false, 0, 2},
        // A failed attempt's "*IDN?" answer passed by another's line (a list of names) that answered the driver's query
        // may still come: that line was no such answer, so two identity lines alone end no recovery yet.
        {"[own-answer] [identity-alone] another's line that passed a recovery's \"*IDN?\" answer is not that answer",
         {Known, AnswersTheIdentityAlone, SyncAndIdentityOf(2), AttemptFailed, QuerySent, Seen("SINE,SQUARE,W2\n"), Seen("ZK,1;0;0\n"),
          SyncAndIdentityOf(3), Seen("ZK,1\n")},
         "ZK,1\n", Sight::IdentityAnswer, {}, true, true, 0, 2},
        // Read before the query, a failed attempt's own line came, then one more of its shape, none owed: with no
        // passed answer to have been either, one was its own (the other a line the session could not count).
        {"[shape] [identity-alone] one more line of a failed attempt's shape, no passed answer that line may be, doubts nothing",
         {Known, AnswersTheIdentityAlone, DropFailed, SyncAndIdentityOf(2), AttemptFailed, LookedBefore, Seen("ZK,1;0;0\n"), Seen("ZK,1\n"),
          Seen("+0\n"), Seen("ZK,1;0;0\n"), Seen("ZK,1\n"), SyncAndIdentityOf(3), Seen("ZK,1\n")},
         "ZK,1\n", Sight::InStep, {BackInStep}, true, true, 0, 0},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.before) e.apply(state);
        SCOPED_TRACE(std::string(row.name) + ": " + Story(row.before) + (*row.message ? std::string(", then ") + row.message : "")
                     + (row.after.empty() ? "" : ", then " + Story(row.after)));
        if (*row.message) {
            EXPECT_EQ(int(state.See(row.message)), int(row.sight));
        }
        for (const Event& e : row.after) e.apply(state);
        EXPECT_EQ(EndsAt(ReplyStateTestAccess::IdentityEnds(state)), EndsAt(row.identityEnds)) << "the next recovery ends";
        EXPECT_EQ(state.AsksIdentityAtOnce(), row.atOnce);
        EXPECT_GE(state.SyncNumbers(), kMinSyncNumbers) << "the recovery always asks the numbers";
        EXPECT_EQ(state.Owed(), row.owed);
        EXPECT_EQ(ReplyStateTestAccess::IdentitiesOwed(state), row.identities);
    }
}

// [shape] [own-answer] An instrument that answers at most three queries a line sends each larger sync answer as
// one of two numbers. Read before a recovery's query, such a line took the recovery of two's answer, passing every
// larger one: any of them may have been that line, cut, and the answer it took may still come. The next two recoveries
// reuse two numbers (every shape passed); the second hears two lines of two numbers, taken for the first's answer and
// its own, and fails. With no identity line behind the last (its "*IDN?"'s would follow its own), or with another line
// of two numbers after, none owed (nothing was asked after its own but "*IDN?"), its own may still come: the next
// leaves that shape, and its late line ends nothing. With an identity line behind and no more, that line was its own;
// so was the last of two numbers, none owed, once every query of two numbers or more had a line: none is still to come.
TEST(ReplyState, AFailedAttemptsOwnAnswerTakenByALineOfAPassedShapeMayStillCome)
{
    const struct Case {
        const char* name;
        std::vector<const char*> after;  // what came behind the line that took its own answer
        long next;                       // the shape of the recovery after it
    } cases[] = {
        {"none behind it", {}, 3},
        {"an identity line behind it", {"ZK,1\n"}, 2},
        {"an identity line, then another pair of its shape, none owed", {"ZK,1\n", "ZK,1;0;0\n", "ZK,1\n"}, 3},
        {"as many lines of two as queries of two or more, the last none owed",
         {"ZK,1\n", "ZK,1;0;0\n", "ZK,1\n", "ZK,1;0;0\n", "ZK,1\n", "ZK,1;0;0\n", "ZK,1\n", "ZK,1;0;0\n", "ZK,1\n", "ZK,1;0;0\n",
          "ZK,1\n", "ZK,1;0;0\n", "ZK,1\n", "ZK,1;0;0\n", "ZK,1\n"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyState s;
        for (const Event& e : {Known, DropFailed}) e.apply(s);
        for (long n = 3; n <= kMaxSyncNumbers; ++n) {
            ASSERT_EQ(s.SyncNumbers(), n == 3 ? 2 : n) << "a recovery of every larger shape first";
            for (const Event& e : {SyncAndIdentityOf(n), AttemptFailed}) e.apply(s);
        }
        ASSERT_EQ(s.SyncNumbers(), 2);
        for (const Event& e : {SyncAndIdentityOf(2), AttemptFailed, LookedBefore, Seen("ZK,1;0;0\n"), Seen("ZK,1\n")}) e.apply(s);
        ASSERT_EQ(s.SyncNumbers(), 2) << "every shape passed";
        for (const Event& e : {SyncAndIdentityOf(2), AttemptFailed}) e.apply(s);
        ASSERT_EQ(s.SyncNumbers(), 2);
        SyncAndIdentityOf(2).apply(s);
        EXPECT_EQ(int(s.See("ZK,1;0;0\n")), int(ReplyState::Sight::EarlierShape));
        EXPECT_EQ(int(s.See("ZK,1\n")), int(ReplyState::Sight::Passed));
        EXPECT_EQ(int(s.See("ZK,1;0;0\n")), int(ReplyState::Sight::EarlierShape)) << "maybe a passed answer, late";
        for (const char* message : c.after) (void)s.See(message);
        AttemptFailed.apply(s);
        ASSERT_EQ(s.SyncNumbers(), c.next);
        SyncAndIdentityOf(c.next).apply(s);
        if (c.next == 2) {
            EXPECT_EQ(int(s.See("ZK,1;0;0\n")), int(ReplyState::Sight::InStep));
            continue;
        }
        if (c.after.empty()) {
            EXPECT_EQ(int(s.See("ZK,1\n")), int(ReplyState::Sight::Passed)) << "the failed attempt's \"*IDN?\"'s, late";
        }
        EXPECT_EQ(int(s.See("ZK,1;0;0\n")), int(ReplyState::Sight::Passed)) << "the failed attempt's own, late";
        EXPECT_EQ(int(s.See("ZK,1;0;0;0\n")), int(ReplyState::Sight::InStep));
    }
}

// [caller-write] What a direct write's bytes would ask is told before they go (only a write that asks
// drops what has arrived), without changing the scan.
TEST(ReplyState, DirectQueriesAreCountedBeforeTheyGo)
{
    ReplyState state;
    state.DirectWrite("SYST:");
    EXPECT_EQ(state.DirectQueriesIn("VERS?\n"), 1);
    EXPECT_EQ(state.DirectQueriesIn("VERS?"), 0);  // the line has not ended
    EXPECT_EQ(state.DirectQueriesIn("ERR?\n*IDN?\n"), 2);
    EXPECT_TRUE(state.CallerMessageOpen());
    EXPECT_EQ(state.Owed(), 0);
}

// [caller-write] Where a caller's bytes leave a definite-length block: the data bytes the instrument
// still reads.
TEST(ReplyState, TheBlockACallerLeftOpen)
{
    const struct { const char* bytes; long long left; } cases[] = {
        {"TRAC:DATA #3200abc", 197},
        {"TRAC:DATA #3200", 200},
        {"TRAC:DATA #32", ProgramScan::kLengthUnread},
        {"TRAC:DATA #3", ProgramScan::kLengthUnread},
        {"TRAC:DATA #", 0},         // a "#" alone may still be a number's
        {"TRAC:DATA #15abcde", 0},  // the block is whole
        {"TRAC:DATA #0abc", 0},     // an indefinite block ends at the line end
        {"TRAC:DATA #2?", 0},       // a broken header
    };
    for (const auto& c : cases) {
        ReplyState state;
        state.DirectWrite(c.bytes);
        EXPECT_EQ(state.CallerBlockBytesLeft(), c.left) << c.bytes;
    }
    ReplyState state;
    state.DirectWrite("TRAC:DATA #3200abc");
    state.DirectWrite(std::string(196, 'x'));
    EXPECT_EQ(state.CallerBlockBytesLeft(), 1);
    state.DirectWrite("y");
    EXPECT_EQ(state.CallerBlockBytesLeft(), 0);
    EXPECT_TRUE(state.CallerMessageOpen());
}

// ---- one attempt to get back in step ------------------------------------------------------------

// What an attempt sees, at a time from its start (T: one I/O timeout of 1000 ms).
struct Glimpse {
    enum What { Ordinary, IdentityLine, EarlierSync, WithoutNumbers, IdentityAnswer, InStep, ForeignReply, ForeignSync, Quiet, Cut } what;
    long at;
};
constexpr long T = 1000;

std::string Tell(const std::vector<Glimpse>& glimpses)
{
    static const char* const names[] = {"ordinary",          "identity line",   "earlier sync line", "identity without numbers",
                                        "identity alone after its \"*IDN?\"", "sync line", "foreign reply", "foreign sync line",
                                        "quiet",             "cut"};
    std::string text;
    for (const Glimpse& g : glimpses) text += std::string(text.empty() ? "" : ", ") + names[g.what] + " at " + std::to_string(g.at);
    return text;
}

// Each row: what came when (as ReplyState::See judged it), then how the attempt ended and what it says
// came.
TEST(ResyncAttempt, HowAnAttemptEnds)
{
    const struct Row {
        const char* name;
        std::vector<Glimpse> glimpses;
        Outcome outcome;
        long messages;
    } rows[] = {
        {"[recovery] the answer", {{Glimpse::InStep, 5}}, Outcome::InStep, 1},
        {"[recovery] the answer behind ordinary messages, identity lines and an earlier sync line",
         {{Glimpse::Ordinary, 5}, {Glimpse::IdentityLine, 6}, {Glimpse::IdentityLine, 6}, {Glimpse::EarlierSync, 7}, {Glimpse::InStep, 8}},
         Outcome::InStep, 5},
        // No quiet link proves anything: only the recovery's line does.
        {"[recovery] an identity line, then a quiet link",
         {{Glimpse::IdentityLine, 5}, {Glimpse::Quiet, 5 + T}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity, 1},
        {"[recovery] the identity without numbers, then a quiet link", {{Glimpse::WithoutNumbers, 5}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity, 1},
        // The identity alone after the attempt's "*IDN?" is its answer only at the deadline, no sync line
        // come; the sync line ends the attempt before.
        {"[at-deadline] the identity alone after its \"*IDN?\", then the deadline",
         {{Glimpse::WithoutNumbers, 5}, {Glimpse::IdentityAnswer, 6}, {Glimpse::Quiet, 3 * T}}, Outcome::InStepAtIdentity, 2},
        {"[at-deadline] the identity alone after its \"*IDN?\", then the sync line",
         {{Glimpse::WithoutNumbers, 5}, {Glimpse::IdentityAnswer, 6}, {Glimpse::Ordinary, 400}, {Glimpse::InStep, 500}}, Outcome::InStep, 4},
        {"[at-deadline] the identity alone after its \"*IDN?\", then a message cut at the deadline",
         {{Glimpse::WithoutNumbers, 5}, {Glimpse::IdentityAnswer, 6}, {Glimpse::Cut, 3 * T}}, Outcome::NoIdentity, 3},
        {"[at-deadline] [foreign] the identity alone after its \"*IDN?\", then another instrument",
         {{Glimpse::WithoutNumbers, 5}, {Glimpse::IdentityAnswer, 6}, {Glimpse::ForeignReply, 7}, {Glimpse::Quiet, 3 * T}}, Outcome::Foreign, 3},
        // Its own answer after another instrument's line shows the instrument answers now (a line sent on its
        // own before it, shaped like another's identity, took a caller's "*IDN?" answer's place).
        {"[at-deadline] [foreign] another instrument, then the identity alone after its \"*IDN?\"",
         {{Glimpse::ForeignReply, 5}, {Glimpse::WithoutNumbers, 6}, {Glimpse::IdentityAnswer, 7}, {Glimpse::Quiet, 3 * T}}, Outcome::InStepAtIdentity, 3},
        {"[recovery] nothing came", {{Glimpse::Quiet, 3 * T}}, Outcome::NoAnswer, 0},
        {"[recovery] ordinary messages only", {{Glimpse::Ordinary, 5}, {Glimpse::Ordinary, 6}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity, 2},
        {"[recovery] an earlier sync line only", {{Glimpse::EarlierSync, 5}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity, 1},
        // The attempt fails at the quiet behind the line, not at its deadline.
        {"[foreign-sync] another instrument in the sync line's place", {{Glimpse::ForeignSync, 5}, {Glimpse::Quiet, 5 + kReadmeQuietMs}}, Outcome::Foreign, 1},
        {"[foreign-sync] another instrument's sync line with more right behind, then quiet",
         {{Glimpse::ForeignSync, 5}, {Glimpse::Ordinary, 20}, {Glimpse::Quiet, 20 + kReadmeQuietMs}}, Outcome::Foreign, 2},
        {"[foreign-sync] another instrument's sync line, then the answer right behind",
         {{Glimpse::ForeignSync, 5}, {Glimpse::Ordinary, 20}, {Glimpse::InStep, 30}},
         Outcome::InStep, 3},
        {"[foreign] [recovery] another instrument's identity among what came, nothing after",
         {{Glimpse::ForeignReply, 5}, {Glimpse::Quiet, 3 * T}}, Outcome::Foreign, 1},
        {"[foreign] [recovery] another instrument's identity among what came, then the answer",
         {{Glimpse::ForeignReply, 5}, {Glimpse::InStep, 6}}, Outcome::InStep, 2},
        {"[recovery] [late] a message cut at the deadline", {{Glimpse::Ordinary, 5}, {Glimpse::Cut, 3 * T}}, Outcome::NoIdentity, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + Tell(row.glimpses));
        const Millis start = 5000;
        ResyncAttempt attempt(T, start);
        EXPECT_EQ(attempt.Deadline(), start + 3 * T);
        for (const Glimpse& g : row.glimpses) {
            ASSERT_EQ(attempt.State(), Outcome::Reading) << "still reading before " << g.at;
            const Millis now = start + static_cast<Millis>(g.at);
            switch (g.what) {
            case Glimpse::Ordinary: attempt.Saw(Sight::Ordinary, "17\n"); break;
            case Glimpse::IdentityLine: attempt.Saw(Sight::Passed, "ZK,1\n"); break;
            case Glimpse::EarlierSync: attempt.Saw(Sight::Passed, "ZK,1;0;0\n"); break;
            case Glimpse::WithoutNumbers: attempt.Saw(Sight::WithoutNumbers, "ZK,1\n"); break;
            case Glimpse::IdentityAnswer: attempt.Saw(Sight::IdentityAnswer, "ZK,1\n"); break;
            case Glimpse::InStep: attempt.Saw(Sight::InStep, "ZK,1;0;0;0\n"); break;
            case Glimpse::ForeignReply: attempt.Saw(Sight::ForeignReply, "ACME,9\n"); break;
            case Glimpse::ForeignSync: attempt.Saw(Sight::ForeignSync, "ACME,9;0;0\n"); break;
            case Glimpse::Quiet: attempt.Quiet(now); break;
            case Glimpse::Cut: attempt.Cut("ZK"); break;
            }
        }
        EXPECT_EQ(int(attempt.State()), int(row.outcome));
        EXPECT_EQ(attempt.Messages(), row.messages);
        EXPECT_EQ(attempt.EndedInAMessage(), !row.glimpses.empty() && row.glimpses.back().what == Glimpse::Cut);
    }
}

// [recovery] How long an attempt waits for the next message: to its deadline, never past it; what it
// names.
TEST(ResyncAttempt, EveryWaitEndsAtTheDeadline)
{
    const Millis start = 5000;
    ResyncAttempt attempt(T, start);
    EXPECT_EQ(attempt.WaitMs(start), 3 * T);
    EXPECT_EQ(attempt.WaitMs(start + 100), 3 * T - 100);
    attempt.Saw(Sight::Passed, "ZK,1\n");
    EXPECT_EQ(attempt.WaitMs(start + 2500), 500);
    attempt.Saw(Sight::Ordinary, "17\n");
    EXPECT_EQ(attempt.LastMessage().view(), "17\n");
    attempt.Saw(Sight::InStep, "ZK,1;0;0\n");
    EXPECT_EQ(attempt.State(), Outcome::InStep);
    EXPECT_EQ(attempt.WaitMs(start + 2600), 0);
    EXPECT_EQ(attempt.ElapsedMs(start + 2600), 2600);

    ResyncAttempt foreign(T, start);
    foreign.Saw(Sight::ForeignReply, "ACME,9\n");
    EXPECT_EQ(foreign.ForeignLine().view(), "ACME,9\n");
    EXPECT_EQ(foreign.WaitMs(start + 10), 3 * T - 10);

    // [foreign-sync] Behind another instrument's line in the sync line's place, only what follows at once
    // is read.
    ResyncAttempt behind(T, start);
    behind.Saw(Sight::ForeignSync, "ACME,9;0;0\n");
    EXPECT_EQ(behind.WaitMs(start + 10), kReadmeQuietMs);
    EXPECT_EQ(behind.WaitMs(start + 3 * T - 20), 20);
}

// [ask-identity] The identity without the numbers has the attempt ask "*IDN?" too, once, and only
// while it reads.
TEST(ResyncAttempt, TheIdentityIsAskedOnce)
{
    const Millis start = 5000;
    ResyncAttempt attempt(T, start);
    EXPECT_FALSE(attempt.IdentityQueryDue());
    attempt.Saw(Sight::WithoutNumbers, "ZK,1\n");
    EXPECT_TRUE(attempt.IdentityQueryDue());
    EXPECT_FALSE(attempt.IdentityQueryDue());
    attempt.Saw(Sight::WithoutNumbers, "ZK,1;0\n");
    EXPECT_FALSE(attempt.IdentityQueryDue());
    EXPECT_TRUE(attempt.AskedIdentity());
    ResyncAttempt ended(T, start);
    ended.Saw(Sight::WithoutNumbers, "ZK,1\n");
    ended.Saw(Sight::InStep, "ZK,1;0;0\n");
    EXPECT_FALSE(ended.IdentityQueryDue());
}

} // namespace
} // namespace zk::test::io_reply_state
