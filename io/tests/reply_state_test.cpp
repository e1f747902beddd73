#include "io/reply_state.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::io_reply_state {
namespace {

using Verdict = ReplyState::Verdict;
using Seen = ReplyState::Seen;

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
const Event WriteFailed{"query write failed", [](ReplyState& s) { s.QueryWriteFailed(false); }};
const Event IdentityWriteFailed{"identity query's write failed", [](ReplyState& s) { s.QueryWriteFailed(true); }};
const Event DropFailed{"drop failed", [](ReplyState& s) { s.DropFailed(); }};
const Event DirectWriteFailed{"direct write failed", [](ReplyState& s) { s.DirectWriteFailed(); }};
const Event CallerEnded{"caller's message ended", [](ReplyState& s) { s.CallerMessageEnded(); }};
const Event IdentitySent{"identity sent", [](ReplyState& s) { s.IdentitySent(); }};
const Event BackInStep{"back in step", [](ReplyState& s) { s.BackInStep(); }};
const Event AfterQuiet{"back in step after a quiet link", [](ReplyState& s) { s.BackInStepAfterQuiet(); }};
const Event AssumeInStep{"in step with nothing to recognise", [](ReplyState& s) { s.AssumeInStep(); }};
const Event Forget{"forget", [](ReplyState& s) { s.Forget(); }};
const Event Known{"identity known", [](ReplyState& s) { s.SetIdentity("ZK,1,SN7,2.0\r\n"); }};
Event Dropped(long ended, bool cut)
{
    return {"dropped " + std::to_string(ended) + (cut ? " and one cut" : ""), [=](ReplyState& s) { s.Dropped(ended, cut); }};
}
Event Direct(const char* bytes)
{
    return {"direct write", [=](ReplyState& s) { s.DirectWrite(bytes); }};
}
// Reads that took a whole message, their verdict ignored (the judging table checks it).
Event DirectRead(const char* message = "17\n")
{
    return {std::string("direct read of ") + message, [=](ReplyState& s) { (void)s.DirectMessage(message); }};
}
Event DriverRead(const char* message)
{
    return {std::string("driver's read of ") + message, [=](ReplyState& s) { (void)s.DriverMessage(message); }};
}
Event SeenBeside(const char* message)
{
    return {std::string("seen beside the buffers: ") + message, [=](ReplyState& s) { (void)s.SeeMessage(message); }};
}

struct Expected {
    long owed;
    bool callerOwes;  // replies of the caller's own queries are owed
    bool outOfStep;
    bool callerOpen;  // a caller's message waits for its end
    long identities = 0;  // identity answers that may still come, among the replies owed
    long strays = 0;      // and by no reply owed
};

std::string Story(const std::vector<Event>& events)
{
    std::string story;
    for (const Event& e : events) story += (story.empty() ? "" : ", ") + e.name;
    return story;
}

// Each row: events from a fresh state, then what the state must say. Each row fails on a plausible
// wrong transition of the event it is about.
TEST(ReplyState, EventsAndTheirState)
{
    const struct Row {
        const char* name;
        std::vector<Event> events;
        Expected expected;
    } rows[] = {
        {"a query answered", {QuerySent, MessageEnded}, {0, false, false, false}},
        {"a query whose read failed", {QuerySent}, {1, false, false, false}},
        {"a reply left part way counts once", {QuerySent, MessageCut}, {1, false, false, false}},
        {"a message cut that nobody asked for", {MessageCut}, {1, false, false, false}},
        {"more messages than owed end nothing more", {QuerySent, MessageEnded, MessageEnded}, {0, false, false, false}},
        {"the drop took every reply owed", {QuerySent, Dropped(1, false)}, {0, false, false, false}},
        {"the drop found fewer", {QuerySent, QuerySent, Dropped(1, false)}, {1, false, true, false}},
        {"the drop found a message that did not end", {Dropped(0, true)}, {1, false, true, false}},
        {"a drop that took what was owed and a message that did not end", {QuerySent, Dropped(1, true)}, {1, false, true, false}},
        // The caller's replies become the driver's: still owed, no longer the caller's to read.
        {"a drop with the caller's reply owed, which came", {Direct("A?\n"), Dropped(1, false)}, {0, false, false, false}},
        {"a drop with the caller's reply owed, which did not come", {Direct("A?\n"), Dropped(0, false)}, {1, false, true, false}},
        {"a drop that fails keeps what is owed", {QuerySent, DropFailed}, {1, false, true, false}},
        {"a failed drop keeps the caller's replies, as the driver's", {Direct("A?\n"), Direct("B?\n"), DropFailed}, {2, false, true, false}},
        {"a reply that did not fit", {QuerySent, MessageEnded, DidNotFit}, {0, false, true, false}},
        {"a query's write failed", {WriteFailed}, {0, false, true, false}},
        {"a direct query", {Direct("SYST:TEMP?\n")}, {1, true, false, false}},
        {"two direct queries in one line, then one in the next", {Direct("A?;B?\nC?\n")}, {2, true, false, false}},
        {"a direct read takes the caller's reply first", {QuerySent, Direct("A?\n"), DirectRead()}, {1, false, false, false}},
        {"a direct read takes the driver's reply when the caller has none", {QuerySent, DirectRead()}, {0, false, false, false}},
        {"a direct command", {Direct("OUTP ON\n")}, {0, false, false, false}},
        {"a question mark in quotes", {Direct("DISP:TEXT \"OK?\"\n")}, {0, false, false, false}},
        {"a doubled quote inside quotes", {Direct("DISP:TEXT 'it''s?'\n")}, {0, false, false, false}},
        {"a question mark in definite block data", {Direct("TRAC:DATA #15a?b?c\n")}, {0, false, false, false}},
        {"a line end in definite block data", {Direct("TRAC #13a\nb\n")}, {0, false, false, false}},
        {"a question mark in indefinite block data", {Direct("TRAC:DATA #0a?b\n")}, {0, false, false, false}},
        {"a hash that starts no block", {Direct("DATA #H1F;A?\n")}, {1, true, false, false}},
        {"a block header split over writes", {Direct("TRAC #1"), Direct("3?"), Direct("??\n")}, {0, false, false, false}},
        // The byte that breaks a block's length is text again: here it asks.
        {"a broken block header read on as text", {Direct("DATA #2?\n")}, {1, true, false, false}},
        {"a block's data cut, then its line ended", {Direct("TRAC #15ab"), CallerEnded}, {0, false, true, false}},
        {"a query without its line end", {Direct("SYST:TEMP?")}, {0, false, false, true}},
        {"a query in two writes", {Direct("SYST:"), Direct("VERS?\n")}, {1, true, false, false}},
        {"a query without its line end, then ended", {Direct("SYST:TEMP?"), CallerEnded}, {1, true, false, false}},
        {"a direct write that failed", {DirectWriteFailed}, {0, false, true, true}},
        {"the identity sent with replies owed", {QuerySent, Direct("A?\n"), IdentitySent}, {3, false, false, false, 1}},
        {"the identity seen", {QuerySent, DidNotFit, IdentitySent, BackInStep}, {0, false, false, false, 0}},
        {"nothing to recognise", {QuerySent, DidNotFit, AssumeInStep}, {0, false, false, false}},
        {"an attempt that failed keeps its answer owed", {DidNotFit, IdentitySent}, {1, false, true, false, 1}},
        {"forget", {QuerySent, DidNotFit, Direct("A"), Direct("*IDN?\n"), Forget}, {0, false, false, false}},
        // Identity answers owed: every identity query, the driver's and the caller's, until its answer.
        {"the driver's identity query", {IdentityQuerySent}, {1, false, false, false, 1}},
        {"the driver's identity query whose write failed", {IdentityWriteFailed}, {0, false, true, false, 1}},
        {"a caller's identity query", {Direct("*IDN?\n")}, {1, true, false, false, 1}},
        {"a caller's identity query after a command, any case", {Direct("*CLS; *idn?\r\n")}, {1, true, false, false, 1}},
        {"a caller's identity query in two writes", {Direct("*ID"), Direct("N?\n")}, {1, true, false, false, 1}},
        {"an identity query ended by the driver", {Direct("*IDN?"), CallerEnded}, {1, true, false, false, 1}},
        {"an identity query beside another is no identity line", {Direct("*IDN?;SYST:VERS?\n")}, {1, true, false, false, 0}},
        {"an identity query's text in quotes", {Direct("DISP:TEXT \"*IDN?\"\n")}, {0, false, false, false, 0}},
        {"a longer header is no identity query", {Direct("*IDN?X\n")}, {1, true, false, false, 0}},
        {"the identity's answer among dropped lines", {Known, IdentitySent, SeenBeside("ZK,1,SN7,2.0\n")}, {1, false, false, false, 0}},
        {"the identity's answer taken by the caller", {Known, Direct("*IDN?\n"), DirectRead("ZK,1,SN7,2.0\n")}, {0, false, false, false, 0}},
        {"the identity's answer read by the identity query", {Known, IdentityQuerySent, DriverRead("ZK,1,SN7,2.0\n")}, {1, false, false, false, 0}},
        {"a drop keeps the caller's identity answers counted", {Direct("*IDN?\n"), Dropped(0, false)}, {1, false, true, false, 1}},
        {"a drop that took every reply owed", {Direct("*IDN?\n"), Dropped(1, false)}, {0, false, false, false, 0}},
        // The answers come in order: with the resync's own in its place, nothing before it can still come.
        {"back in step with the answer in its place", {Known, IdentitySent, IdentitySent, SeenBeside("ZK,1\n"), BackInStep}, {0, false, false, false, 0}},
        {"back in step after a quiet link", {Known, IdentitySent, IdentitySent, SeenBeside("ZK,1\n"), AfterQuiet}, {0, false, false, false, 0, 1}},
        {"strays add up", {Known, IdentitySent, AfterQuiet, IdentitySent, AfterQuiet}, {0, false, false, false, 0, 2}},
        {"a stray among the dropped lines", {Known, IdentitySent, AfterQuiet, QuerySent, SeenBeside("ZK,1\n")}, {1, false, false, false, 0, 0}},
        {"a stray before the identity query's own answer", {Known, IdentitySent, AfterQuiet, IdentityQuerySent, DriverRead("ZK,1\n")}, {1, false, false, false, 0, 1}},
        {"nothing to recognise leaves the answers not seen as strays", {IdentitySent, AssumeInStep}, {0, false, false, false, 0, 1}},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.events) e.apply(state);
        SCOPED_TRACE(std::string(row.name) + ": " + Story(row.events));
        EXPECT_EQ(state.Owed(), row.expected.owed);
        EXPECT_EQ(state.CallerRepliesOwed(), row.expected.callerOwes);
        EXPECT_EQ(state.OutOfStep(), row.expected.outOfStep);
        EXPECT_EQ(state.CallerMessageOpen(), row.expected.callerOpen);
        EXPECT_EQ(state.IdentitiesOwed(), row.expected.identities);
        EXPECT_EQ(state.StrayIdentities(), row.expected.strays);
    }
}

// A line that names the instrument as its identity did answers only an identity query: the judging of
// whole messages by the driver's reads, the caller's direct reads and the reads beside the buffers.
TEST(ReplyState, IdentityLinesAnswerOnlyTheIdentityQuery)
{
    enum class Reader { Driver, Direct, Beside };
    const std::string tooLong = "ZK,1,SN7,2.0," + std::string(300, 'a') + "\n";
    const struct Row {
        const char* name;
        std::vector<Event> events;
        Reader reader;
        const char* message;
        int verdict;  // Verdict, or Seen for the reads beside the buffers
        long identitiesAfter;  // identity answers that may still come, strays included
    } rows[] = {
        {"an ordinary reply", {Known, QuerySent}, Reader::Driver, "42\n", int(Verdict::Take), 0},
        {"a stray", {Known, IdentitySent, AfterQuiet, QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0},
        {"a stray with new text", {Known, IdentitySent, AfterQuiet, QuerySent}, Reader::Driver, "ZK,1,SN8,2.1 \n", int(Verdict::Skip), 0},
        {"an identity line when none may come", {Known, QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Mismatch), 0},
        {"an identity line after the answer came in its place", {Known, IdentitySent, BackInStep, QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Mismatch), 0},
        {"another instrument's identity is a reply like any", {Known, IdentitySent, AfterQuiet, QuerySent}, Reader::Driver, "ZK,2,SN7,2.0\n", int(Verdict::Take), 1},
        {"the identity query's own read", {Known, IdentityQuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0},
        {"the identity query's read before the identity is known", {IdentityQuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0},
        {"nothing to recognise before the identity is known", {QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0},
        {"a direct read of the driver's identity answer", {Known, IdentitySent, Direct("SYST:TEMP?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0},
        {"a direct read after the caller's identity query", {Known, IdentitySent, Direct("*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 1},
        {"a direct read of a stray", {Known, IdentitySent, AfterQuiet, Direct("SYST:TEMP?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0},
        {"a direct read after the caller's identity query, a stray ahead", {Known, IdentitySent, AfterQuiet, Direct("*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 1},
        {"a direct read of an identity line nobody owes", {Known, Direct("SYST:TEMP?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0},
        {"a direct read of an ordinary reply", {Known, IdentitySent, Direct("SYST:TEMP?\n")}, Reader::Direct, "31.5\n", int(Verdict::Take), 1},
        {"beside the buffers: the identity", {Known, IdentitySent}, Reader::Beside, "ZK,1,SN9,3.0\n", int(Seen::Identity), 0},
        {"beside the buffers: a stray", {Known, IdentitySent, AfterQuiet}, Reader::Beside, "ZK,1,SN9,3.0\n", int(Seen::Stray), 0},
        {"beside the buffers: another instrument", {Known, IdentitySent}, Reader::Beside, "ACME,1,SN7,2.0\n", int(Seen::Foreign), 1},
        {"beside the buffers: a reply", {Known, IdentitySent}, Reader::Beside, "1,2\n", int(Seen::Other), 1},
        {"beside the buffers: an identity line too long to be one", {Known, IdentitySent}, Reader::Beside,
         tooLong.c_str(), int(Seen::Other), 1},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.events) e.apply(state);
        SCOPED_TRACE(std::string(row.name) + ": " + Story(row.events) + ", then " + row.message);
        const int verdict = row.reader == Reader::Driver ? int(state.DriverMessage(row.message))
                            : row.reader == Reader::Direct ? int(state.DirectMessage(row.message))
                                                           : int(state.SeeMessage(row.message));
        EXPECT_EQ(verdict, row.verdict);
        EXPECT_EQ(state.IdentitiesOwed() + state.StrayIdentities(), row.identitiesAfter);
    }
}

// An identity answer of the same instrument with new text is kept: the next one is compared with it.
TEST(ReplyState, TheIdentityKeepsTheInstrumentsNewText)
{
    ReplyState state;
    EXPECT_FALSE(state.IdentityKnown());
    state.SetIdentity("ZK,1,SN7,2.0\r\n");
    EXPECT_TRUE(state.IdentityKnown());
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.0");
    state.IdentitySent();
    EXPECT_EQ(state.SeeMessage("ZK,1,SN7,2.1 \n"), Seen::Identity);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    EXPECT_EQ(state.SeeMessage("ZK,2,SN7,2.1\n"), Seen::Foreign);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    state.SetIdentity("\r\n");
    EXPECT_FALSE(state.IdentityKnown());
    state.SetIdentity("ZK,1");
    state.Forget();
    EXPECT_FALSE(state.IdentityKnown());
}

// What a direct write's bytes would ask is told before they go, without changing the scan.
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

// Where a caller's bytes leave a definite-length block: the data bytes the instrument still reads.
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

} // namespace
} // namespace zk::test::io_reply_state
