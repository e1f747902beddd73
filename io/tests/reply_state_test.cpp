#include "io/reply_state.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::io_reply_state {
namespace {

// One event of the reply state, by name, so that a row reads as the story it tells.
struct Event {
    const char* name;
    std::function<void(ReplyState&)> apply;
};

const Event QuerySent{"query sent", [](ReplyState& s) { s.QuerySent(); }};
const Event MessageEnded{"message ended", [](ReplyState& s) { s.MessageEnded(); }};
const Event MessageCut{"message cut", [](ReplyState& s) { s.MessageCut(); }};
const Event DidNotFit{"reply did not fit", [](ReplyState& s) { s.ReplyDidNotFit(); }};
const Event WriteFailed{"query write failed", [](ReplyState& s) { s.QueryWriteFailed(); }};
const Event DropFailed{"drop failed", [](ReplyState& s) { s.DropFailed(); }};
const Event DirectRead{"direct read", [](ReplyState& s) { s.DirectRead(); }};
const Event DirectWriteFailed{"direct write failed", [](ReplyState& s) { s.DirectWriteFailed(); }};
const Event CallerEnded{"caller's message ended", [](ReplyState& s) { s.CallerMessageEnded(); }};
const Event IdentitySent{"identity sent", [](ReplyState& s) { s.IdentitySent(); }};
const Event IdentitySeen{"identity seen", [](ReplyState& s) { s.IdentitySeen(); }};
const Event Forget{"forget", [](ReplyState& s) { s.Forget(); }};
Event Dropped(long ended, bool cut)
{
    return {"dropped", [=](ReplyState& s) { s.Dropped(ended, cut); }};
}
Event Direct(const char* bytes)
{
    return {"direct write", [=](ReplyState& s) { s.DirectWrite(bytes); }};
}

struct Expected {
    long owed;
    bool callerOwes;  // replies of the caller's own queries are owed
    bool outOfStep;
    bool callerOpen;  // a caller's message waits for its end
};

// Each row: events from a fresh state, then what the state must say.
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
        {"a drop that fails keeps what is owed", {QuerySent, DropFailed}, {1, false, true, false}},
        {"a reply that did not fit", {QuerySent, MessageEnded, DidNotFit}, {0, false, true, false}},
        {"a query's write failed", {WriteFailed}, {0, false, true, false}},
        {"a direct query", {Direct("SYST:TEMP?\n")}, {1, true, false, false}},
        {"two direct queries in one line, then one in the next", {Direct("A?;B?\nC?\n")}, {2, true, false, false}},
        {"a direct read takes the caller's reply first", {QuerySent, Direct("A?\n"), DirectRead}, {1, false, false, false}},
        {"a direct read takes the driver's reply when the caller has none", {QuerySent, DirectRead}, {0, false, false, false}},
        {"a direct command", {Direct("OUTP ON\n")}, {0, false, false, false}},
        {"a question mark in quotes", {Direct("DISP:TEXT \"OK?\"\n")}, {0, false, false, false}},
        {"a doubled quote inside quotes", {Direct("DISP:TEXT 'it''s?'\n")}, {0, false, false, false}},
        {"a question mark in definite block data", {Direct("TRAC:DATA #15a?b?c\n")}, {0, false, false, false}},
        {"a line end in definite block data", {Direct("TRAC #13a\nb\n")}, {0, false, false, false}},
        {"a question mark in indefinite block data", {Direct("TRAC:DATA #0a?b\n")}, {0, false, false, false}},
        {"a hash that starts no block", {Direct("DATA #H1F;A?\n")}, {1, true, false, false}},
        {"a block header split over writes", {Direct("TRAC #1"), Direct("3?"), Direct("??\n")}, {0, false, false, false}},
        {"a block's data cut, then its line ended", {Direct("TRAC #15ab"), CallerEnded}, {0, false, true, false}},
        {"a query without its line end", {Direct("SYST:TEMP?")}, {0, false, false, true}},
        {"a query in two writes", {Direct("SYST:"), Direct("VERS?\n")}, {1, true, false, false}},
        {"a query without its line end, then ended", {Direct("SYST:TEMP?"), CallerEnded}, {1, true, false, false}},
        {"a direct write that failed", {DirectWriteFailed}, {0, false, true, true}},
        {"the identity sent with replies owed", {QuerySent, Direct("A?\n"), IdentitySent}, {3, false, false, false}},
        {"the identity seen", {QuerySent, DidNotFit, IdentitySent, IdentitySeen}, {0, false, false, false}},
        {"an attempt that failed keeps its answer owed", {DidNotFit, IdentitySent}, {1, false, true, false}},
        {"forget", {QuerySent, DidNotFit, Direct("A"), Forget}, {0, false, false, false}},
    };
    for (const Row& row : rows) {
        ReplyState state;
        std::string story;
        for (const Event& e : row.events) {
            e.apply(state);
            story += std::string(story.empty() ? "" : ", ") + e.name;
        }
        SCOPED_TRACE(std::string(row.name) + ": " + story);
        EXPECT_EQ(state.Owed(), row.expected.owed);
        EXPECT_EQ(state.CallerRepliesOwed(), row.expected.callerOwes);
        EXPECT_EQ(state.OutOfStep(), row.expected.outOfStep);
        EXPECT_EQ(state.CallerMessageOpen(), row.expected.callerOpen);
    }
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

// The identity: its answer is recognised with or without line ends; none is recognised before it is
// known, and an empty answer is none.
TEST(ReplyState, TheIdentityIsRecognisedByItsAnswerOnly)
{
    ReplyState state;
    EXPECT_FALSE(state.IdentityKnown());
    EXPECT_FALSE(state.IsIdentity(""));
    state.SetIdentity("*IDN?", "ZK,1,SN7,2.0\r\n");
    EXPECT_TRUE(state.IdentityKnown());
    EXPECT_EQ(std::string(state.IdentityQuery().view()), "*IDN?");
    EXPECT_TRUE(state.IsIdentity("ZK,1,SN7,2.0\n"));
    EXPECT_TRUE(state.IsIdentity("ZK,1,SN7,2.0"));
    EXPECT_FALSE(state.IsIdentity("ZK,1,SN7,2.0,"));
    EXPECT_FALSE(state.IsIdentity("ZK,1"));
    state.SetIdentity("*IDN?", "\r\n");
    EXPECT_FALSE(state.IdentityKnown());
    state.SetIdentity("*IDN?", "ZK,1");
    state.Forget();
    EXPECT_FALSE(state.IdentityKnown());
}

} // namespace
} // namespace zk::test::io_reply_state
