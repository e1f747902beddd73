#include "io/reply_state.h"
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
const Event CallerEnded{"caller's message ended", [](ReplyState& s) { s.CallerMessageEnded(); }};
const Event DirectCut{"a direct read gave up part way", [](ReplyState& s) { s.DirectMessageCut(); }};
const Event IdentitySent{"identity sent", [](ReplyState& s) { s.IdentitySent(); }};
const Event BackInStep{"back in step", [](ReplyState& s) { s.BackInStep(); }};
const Event Forget{"forget", [](ReplyState& s) { s.Forget(); }};
const Event Known{"identity known", [](ReplyState& s) { s.SetIdentity("ZK,1,SN7,2.0\r\n"); }};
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
// A recovery that failed leaves its answer owed: a stray once the next query goes.
const Event StrayLeft{"a stray left", [](ReplyState& s) { s.IdentitySent(); }};
Event DirectRead(const char* message = "17\n")
{
    return {std::string("direct read of ") + message, [=](ReplyState& s) { (void)s.DirectMessage(message); }};
}
Event DriverRead(const char* message)
{
    return {std::string("driver's read of ") + message, [=](ReplyState& s) { (void)s.DriverMessage(message); }};
}

struct Expected {
    long owed;        // ordinary answers owed
    long identities;  // identity answers owed (the caller's lines aside)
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
// wrong transition of the event it is about.
TEST(ReplyState, EventsAndTheirState)
{
    const struct Row {
        const char* name;
        std::vector<Event> events;
        Expected expected;
    } rows[] = {
        {"a query answered", {QuerySent, MessageEnded}, {0, 0, false, false, false}},
        {"a query whose read failed", {QuerySent}, {1, 0, false, false, false}},
        {"a reply left part way counts once", {QuerySent, MessageCut}, {1, 0, false, false, false}},
        {"a message cut that nobody asked for", {MessageCut}, {1, 0, false, false, false}},
        {"more messages than owed end nothing more", {QuerySent, MessageEnded, MessageEnded}, {0, 0, false, false, false}},
        {"the identity query answered", {Known, IdentityQuerySent, MessageEnded}, {0, 0, false, false, false}},
        // Answers come in order: an ordinary one passes every identity answer owed before it.
        {"a stray drains with the next ordinary message", {Known, IdentitySent, QuerySent, Seen("17\n")}, {0, 0, false, false, false}},
        {"a stray drains with the next query's answer", {Known, IdentitySent, QuerySent, MessageEnded}, {0, 0, false, false, false}},
        {"an identity line answers a stray first", {Known, IdentitySent, QuerySent, DriverRead("ZK,1\n")}, {1, 0, false, false, false}},
        // An identity line answers nothing while an ordinary answer is owed first.
        {"an identity line is no ordinary answer", {Known, QuerySent, Seen("ZK,1\n")}, {1, 0, false, false, false}},
        {"an identity line passes no ordinary answer", {Known, QuerySent, IdentitySent, Seen("ZK,1\n")}, {1, 1, false, false, false}},
        {"the drop took every answer owed", {QuerySent, Seen("17\n"), DropEnded}, {0, 0, false, false, false}},
        {"the drop found fewer", {QuerySent, QuerySent, Seen("17\n"), DropEnded}, {1, 0, false, true, false}},
        {"the drop found a message that did not end", {RestOwed, DropEnded}, {1, 0, false, true, false}},
        {"a drop that took what was owed and cut a message counts its rest", {QuerySent, Seen("17\n"), RestOwed, DropEnded}, {1, 0, false, true, false}},
        {"an identity answer owed keeps no one out of step", {Known, IdentitySent, DropEnded}, {0, 1, false, false, false}},
        // The caller's answers become nobody's: still owed, no longer the caller's to read.
        {"a query makes the caller's answers nobody's", {Direct("A?\n*IDN?\n"), QueryComing}, {1, 1, false, false, false}},
        {"a drop with the caller's answer owed, which came", {Direct("A?\n"), QueryComing, Seen("17\n"), DropEnded}, {0, 0, false, false, false}},
        {"a drop with the caller's answer owed, which did not come", {Direct("A?\n"), QueryComing, DropEnded}, {1, 0, false, true, false}},
        {"a drop that fails keeps what is owed", {QuerySent, DropFailed}, {1, 0, false, true, false}},
        {"a reply that did not fit", {QuerySent, MessageEnded, DidNotFit}, {0, 0, false, true, false}},
        // Part of it may have gone: an answer may come.
        {"a query's write failed", {WriteFailed}, {1, 0, false, true, false}},
        {"a direct query", {Direct("SYST:TEMP?\n")}, {1, 0, true, false, false}},
        {"two direct queries in one line, then one in the next", {Direct("A?;B?\nC?\n")}, {2, 0, true, false, false}},
        {"a direct read takes the caller's answer", {Direct("A?\n"), DirectRead()}, {0, 0, false, false, false}},
        // The driver's answer may have been lost: the caller's line takes the message, the driver's
        // answer stays owed.
        {"a direct read takes its answer with the driver's owed", {QuerySent, Direct("B?\n"), DirectRead()}, {1, 0, false, false, false}},
        {"a direct read takes the driver's answer when the caller has none", {QuerySent, DirectRead()}, {0, 0, false, false, false}},
        {"a direct command", {Direct("OUTP ON\n")}, {0, 0, false, false, false}},
        {"a question mark in quotes", {Direct("DISP:TEXT \"OK?\"\n")}, {0, 0, false, false, false}},
        {"a doubled quote inside quotes", {Direct("DISP:TEXT 'it''s?'\n")}, {0, 0, false, false, false}},
        {"a question mark in definite block data", {Direct("TRAC:DATA #15a?b?c\n")}, {0, 0, false, false, false}},
        {"a line end in definite block data", {Direct("TRAC #13a\nb\n")}, {0, 0, false, false, false}},
        {"a question mark in indefinite block data", {Direct("TRAC:DATA #0a?b\n")}, {0, 0, false, false, false}},
        {"a hash that starts no block", {Direct("DATA #H1F;A?\n")}, {1, 0, true, false, false}},
        {"a block header split over writes", {Direct("TRAC #1"), Direct("3?"), Direct("??\n")}, {0, 0, false, false, false}},
        // The byte that breaks a block's length is text again: here it asks.
        {"a broken block header read on as text", {Direct("DATA #2?\n")}, {1, 0, true, false, false}},
        {"a block's data cut, then its line ended", {Direct("TRAC #15ab"), CallerEnded}, {0, 0, false, true, false}},
        {"a query without its line end", {Direct("SYST:TEMP?")}, {0, 0, false, false, true}},
        {"a query in two writes", {Direct("SYST:"), Direct("VERS?\n")}, {1, 0, true, false, false}},
        {"a query without its line end, then ended", {Direct("SYST:TEMP?"), CallerEnded}, {1, 0, true, false, false}},
        // Whether any byte went is unknown: counted as though all went.
        {"a direct write that failed", {DirectWriteFailed("A?\nB")}, {1, 0, true, true, true}},
        {"a direct read gave up on the caller's answer: its rest is owed", {Direct("A?\nB?\n"), DirectCut}, {2, 0, true, false, false}},
        {"the identity sent with answers owed", {QuerySent, Direct("A?\n"), IdentitySent}, {2, 1, false, false, false}},
        {"back in step", {Known, QuerySent, DidNotFit, IdentitySent, Seen("17\n"), Seen("ZK,1\n"), BackInStep}, {0, 0, false, false, false}},
        // Whichever identity answer the line was, what came before it came or was lost.
        {"back in step with an earlier identity answer owed", {Known, QuerySent, IdentitySent, IdentitySent, BackInStep},
         {0, 0, false, false, false}},
        {"forget", {QuerySent, DidNotFit, Direct("A"), Direct("*IDN?\n"), Forget}, {0, 0, false, false, false}},
    };
    for (const Row& row : rows) {
        ReplyState state;
        for (const Event& e : row.events) e.apply(state);
        SCOPED_TRACE(std::string(row.name) + ": " + Story(row.events));
        EXPECT_EQ(state.Owed(), row.expected.owed);
        EXPECT_EQ(state.IdentitiesOwed(), row.expected.identities);
        EXPECT_EQ(state.CallerRepliesOwed(), row.expected.callerOwes);
        EXPECT_EQ(state.OutOfStep(), row.expected.outOfStep);
        EXPECT_EQ(state.CallerMessageOpen(), row.expected.callerOpen);
    }
}

// What each line of a caller's asks, and so what its answer is: the identity query in every form.
TEST(ReplyState, WhatACallersLineAsks)
{
    const struct Row {
        const char* line;
        Asks asks;
    } rows[] = {
        {"*IDN?", Asks::Identity},
        {"*idn?", Asks::Identity},
        {":*IDN?", Asks::Identity},
        {"  *IDN? ", Asks::Identity},
        {"*CLS; *idn?\r", Asks::Identity},
        {"*IDN?;*OPC?", Asks::IdentityFirst},
        {"*IDN?;*IDN?", Asks::IdentityFirst},
        {"*IDN?;SYST:VERS?", Asks::IdentityFirst},
        {"*OPC?;*IDN?", Asks::Reply},  // its answer starts with "1"
        {"SYST:VERS?", Asks::Reply},
        {"*IDN?X", Asks::Reply},
        {"::*IDN?", Asks::Reply},
        {"DISP:TEXT \"*IDN?\"", Asks::Nothing},
        {"TRAC:DATA #15*IDN?", Asks::Nothing},
        {"TRAC:DATA #0*IDN?", Asks::Nothing},
        {"*RST", Asks::Nothing},
        {"", Asks::Nothing},
    };
    for (const Row& row : rows) {
        ProgramScan scan;
        std::vector<Asks> lines;
        scan.Feed(std::string(row.line) + "\n", [&](Asks asks) { lines.push_back(asks); });
        ASSERT_EQ(lines.size(), 1u) << row.line;
        EXPECT_EQ(int(lines[0]), int(row.asks)) << "line \"" << row.line << "\"";
    }
    // Several lines in one write, and one line over several.
    ProgramScan scan;
    std::vector<Asks> lines;
    for (const char* part : {"*ID", "N?\nA?\n:*I", "DN?;*OPC?\n"}) scan.Feed(part, [&](Asks asks) { lines.push_back(asks); });
    EXPECT_EQ(lines, (std::vector<Asks>{Asks::Identity, Asks::Reply, Asks::IdentityFirst}));
}

// A whole message as each reader judges it: the driver's reads, a caller's direct reads and the reads
// beside the buffers. An identity line answers only an identity answer owed or a query that asked the
// identity.
TEST(ReplyState, WhoseAnswerAMessageIs)
{
    enum class Reader { Driver, Direct, Beside };
    const std::string tooLong = "ZK,1,SN7,2.0," + std::string(300, 'a') + "\n";
    const struct Row {
        const char* name;
        std::vector<Event> events;
        Reader reader;
        const char* message;
        int verdict;  // Verdict, or Sight for the reads beside the buffers
        long owedAfter;
        long identitiesAfter;
    } rows[] = {
        {"an ordinary reply", {Known, QuerySent}, Reader::Driver, "42\n", int(Verdict::Take), 1, 0},
        {"an identity line for another query", {Known, QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 1, 0},
        {"an identity line with new text", {Known, QuerySent}, Reader::Driver, "ZK,1,SN8,2.1 \n", int(Verdict::Skip), 1, 0},
        {"a stray for another query", {Known, StrayLeft, QuerySent}, Reader::Driver, "ZK,1\n", int(Verdict::Skip), 1, 0},
        {"another instrument's identity is a reply like any", {Known, QuerySent}, Reader::Driver, "ZK,2,SN7,2.0\n", int(Verdict::Take), 1, 0},
        {"a reply shaped like an identity", {Known, QuerySent}, Reader::Driver, "SINE,SQUARE,MYWAVE\n", int(Verdict::Take), 1, 0},
        {"the identity query's own read", {Known, IdentityQuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 1},
        {"the identity query's read before the identity is known", {IdentityQuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 1},
        {"nothing to recognise before the identity is known", {QuerySent}, Reader::Driver, "ZK,1,SN7,2.0\n", int(Verdict::Take), 1, 0},
        {"a direct read of an identity line for an ordinary query", {Known, Direct("SYST:TEMP?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 1, 0},
        {"a direct read of the identity for the caller's identity query", {Known, Direct("*IDN?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 0},
        {"a direct read of another identity for the caller's identity query", {Known, Direct("*IDN?\n")}, Reader::Direct, "ACME,9,SN1\n", int(Verdict::Take), 0, 0},
        {"a direct read of the identity for a line with it first", {Known, Direct("*IDN?;*OPC?\n")}, Reader::Direct, "ZK,1,SN7,2.0;1\n", int(Verdict::Take), 0, 0},
        {"a direct read of a bare identity line for a line with it first", {Known, Direct("*IDN?;*OPC?\n")}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0, 0},
        // Found by the simulation: the answer of a line that asked the identity after another query
        // answers no line that asked the identity alone.
        {"a direct read of another line's answer ending with the identity", {Known, Direct("*IDN?\n")}, Reader::Direct, "c7;ZK,1,SN7,2.0\n",
         int(Verdict::Skip), 0, 0},
        {"a direct read of an ordinary message for the caller's identity query", {Known, Direct("*IDN?\n")}, Reader::Direct, "25.5\n", int(Verdict::Skip), 0, 0},
        {"a direct read passes an ordinary answer the driver left", {Known, QuerySent, Direct("*IDN?\n")}, Reader::Direct, "25.5\n", int(Verdict::Skip), 0, 0},
        // Every identity line answers "who is there"; one answer of the two stays owed.
        {"a direct read of the identity with a stray owed", {Known, StrayLeft, Direct("*IDN?\n")},
         Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Take), 0, 1},
        // An answer owed ahead may have been lost: a reply shaped like an identity is the caller's.
        {"a direct read takes a reply shaped like another identity", {Known, Direct("*IDN?\n"), QueryComing, Direct("A?\n")},
         Reader::Direct, "ACME,9\n", int(Verdict::Take), 0, 0},
        {"a driver's read passes another identity owed to a caller's identity query", {Known, Direct("*IDN?\n"), QueryComing, QuerySent},
         Reader::Driver, "ACME,9\n", int(Verdict::Skip), 1, 0},
        {"a driver's read passes another identity owed to its own identity query", {Known, StrayLeft, QuerySent},
         Reader::Driver, "ACME,9\n", int(Verdict::Skip), 1, 0},
        {"a direct read takes its answer past a stray", {Known, StrayLeft, Direct("A?\n")}, Reader::Direct, "31.5\n", int(Verdict::Take), 0, 0},
        {"a direct read with nothing asked takes no identity line", {Known}, Reader::Direct, "ZK,1,SN7,2.0\n", int(Verdict::Skip), 0, 0},
        {"a direct read of an ordinary reply", {Known, Direct("SYST:TEMP?\n")}, Reader::Direct, "31.5\n", int(Verdict::Take), 0, 0},
        {"a direct read drops the rest of an answer it gave up on", {Known, Direct("A?\nB?\n"), DirectCut}, Reader::Direct, "tail\n", int(Verdict::Skip), 1, 0},
        {"beside the buffers: the recovery's answer", {Known, IdentitySent}, Reader::Beside, "ZK,1,SN9,3.0\n", int(Sight::Identity), 0, 0},
        {"beside the buffers: an earlier identity answer, nothing ordinary owed", {Known, IdentitySent, IdentitySent}, Reader::Beside,
         "ZK,1\n", int(Sight::Identity), 0, 1},
        {"beside the buffers: an earlier identity answer before an ordinary one", {Known, IdentitySent, QuerySent, IdentitySent},
         Reader::Beside, "ZK,1\n", int(Sight::Stray), 1, 1},
        {"beside the buffers: a caller's identity answer before an ordinary one", {Known, Direct("*IDN?\nA?\n"), IdentitySent},
         Reader::Beside, "ZK,1\n", int(Sight::Stray), 1, 1},
        {"beside the buffers: an identity line with an ordinary answer first", {Known, QuerySent, IdentitySent}, Reader::Beside, "ZK,1\n", int(Sight::Unplaced), 1, 1},
        {"beside the buffers: an identity line nobody owes", {Known}, Reader::Beside, "ZK,1\n", int(Sight::Identity), 0, 0},
        {"beside the buffers: another instrument in the answer's place", {Known, IdentitySent}, Reader::Beside, "ACME,1,SN7,2.0\n", int(Sight::ForeignAnswer), 0, 0},
        {"beside the buffers: a reply shaped like another identity", {Known, QuerySent, IdentitySent}, Reader::Beside, "ACME,1\n", int(Sight::ForeignReply), 0, 1},
        {"beside the buffers: a reply", {Known, QuerySent}, Reader::Beside, "1,2\n", int(Sight::Ordinary), 0, 0},
        {"beside the buffers: a reply passes the identity answers before it", {Known, IdentitySent, QuerySent}, Reader::Beside, "1,2\n", int(Sight::Ordinary), 0, 0},
        {"beside the buffers: an identity line too long to be one", {Known, IdentitySent}, Reader::Beside, tooLong.c_str(), int(Sight::Ordinary), 0, 0},
        {"beside the buffers: nothing known, nothing foreign", {}, Reader::Beside, "ACME,1,SN7,2.0\n", int(Sight::Ordinary), 0, 0},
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
        EXPECT_EQ(state.IdentitiesOwed(), row.identitiesAfter);
    }
}

// An identity answer of the same instrument with new text is kept, and an identity of any length that
// Initialize took is recognised again.
TEST(ReplyState, TheIdentityKeepsTheInstrumentsNewText)
{
    ReplyState state;
    EXPECT_FALSE(state.IdentityKnown());
    state.SetIdentity("ZK,1,SN7,2.0\r\n");
    EXPECT_TRUE(state.IdentityKnown());
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.0");
    EXPECT_EQ(state.See("ZK,1,SN7,2.1 \n"), Sight::Identity);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    EXPECT_EQ(state.See("ZK,2,SN7,2.1\n"), Sight::ForeignAnswer);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    // An answer holding more than the identity keeps the identity's text as it was.
    EXPECT_EQ(state.See("ZK,1,SN7,2.2;ZK,1,SN7,2.2\n"), Sight::Identity);
    EXPECT_EQ(std::string(state.Identity().view()), "ZK,1,SN7,2.1 ");
    state.SetIdentity("\r\n");
    EXPECT_FALSE(state.IdentityKnown());

    const std::string longIdentity = "Zelkor,1853eY,SN000001,1.00," + std::string(300, 'x');
    state.SetIdentity(longIdentity);
    EXPECT_GT(state.JudgedBytes(), longIdentity.size() + 2);
    EXPECT_EQ(state.See(longIdentity + "\r\n"), Sight::Identity);
    EXPECT_EQ(state.See(longIdentity + "," + std::string(400, 'y') + "\n"), Sight::Ordinary);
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

// ---- one attempt to get back in step ------------------------------------------------------------

// What an attempt sees, at a time from its start (T: one I/O timeout of 1000 ms).
struct Glimpse {
    enum What { Ordinary, ForeignReply, ForeignAnswer, Stray, Identity, Unplaced, Quiet, Cut } what;
    long at;
};
constexpr long T = 1000;

std::string Tell(const std::vector<Glimpse>& glimpses)
{
    static const char* const names[] = {"ordinary", "foreign reply", "foreign answer", "stray", "identity", "unplaced identity", "quiet", "cut"};
    std::string text;
    for (const Glimpse& g : glimpses) text += std::string(text.empty() ? "" : ", ") + names[g.what] + " at " + std::to_string(g.at);
    return text;
}

// Each row: what came when (as ReplyState::See judged it), then how the attempt ended.
TEST(ResyncAttempt, HowAnAttemptEnds)
{
    const struct Row {
        const char* name;
        std::vector<Glimpse> glimpses;
        Outcome outcome;
    } rows[] = {
        {"the answer", {{Glimpse::Identity, 5}}, Outcome::InStep},
        {"the answer behind ordinary messages and a stray", {{Glimpse::Ordinary, 5}, {Glimpse::Stray, 6}, {Glimpse::Identity, 7}}, Outcome::InStep},
        // A line sent on its own before a late reply is not the answer: the reply after it shows it.
        {"an identity line before a late reply, then the answer", {{Glimpse::Unplaced, 200}, {Glimpse::Ordinary, 500}, {Glimpse::Identity, 510}},
         Outcome::InStep},
        // The quiet-time proof of an earlier identity line: the messages ahead were lost.
        {"an unplaced identity line, then a quiet link", {{Glimpse::Unplaced, 5}, {Glimpse::Quiet, 5 + T}}, Outcome::InStepQuiet},
        {"an ordinary message after the identity line shows it was not the answer",
         {{Glimpse::Unplaced, 5}, {Glimpse::Ordinary, 500}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity},
        {"an identity line too late for a quiet timeout", {{Glimpse::Unplaced, 2500}, {Glimpse::Quiet, 3 * T}}, Outcome::NotQuiet},
        {"the quiet counts from the last identity line",
         {{Glimpse::Unplaced, 5}, {Glimpse::Unplaced, 900}, {Glimpse::Quiet, 5 + T}, {Glimpse::Quiet, 900 + T}}, Outcome::InStepQuiet},
        {"nothing came", {{Glimpse::Quiet, 3 * T}}, Outcome::NoAnswer},
        {"ordinary messages only", {{Glimpse::Ordinary, 5}, {Glimpse::Ordinary, 6}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity},
        // The count of identity answers owed errs high: a line taken for a stray may be the answer.
        {"a stray, then a quiet link", {{Glimpse::Stray, 5}, {Glimpse::Quiet, 5 + T}}, Outcome::InStepQuiet},
        {"a stray, then an ordinary message, then the answer", {{Glimpse::Stray, 5}, {Glimpse::Ordinary, 6}, {Glimpse::Identity, 7}},
         Outcome::InStep},

        {"another instrument in the answer's place", {{Glimpse::ForeignAnswer, 5}, {Glimpse::Quiet, 5 + T}}, Outcome::Foreign},
        {"another instrument, then the instrument's own", {{Glimpse::ForeignAnswer, 5}, {Glimpse::Identity, 8}}, Outcome::InStep},
        // After a query that timed out: the reply was lost, the instrument was changed.
        {"another instrument while a reply is owed, nothing after", {{Glimpse::ForeignReply, 5}, {Glimpse::Quiet, 3 * T}}, Outcome::Foreign},
        // A reply shaped like an identity among those ahead, then the answer.
        {"a reply shaped like an identity ahead, then the answer", {{Glimpse::ForeignReply, 5}, {Glimpse::Identity, 6}}, Outcome::InStep},
        {"a reply shaped like an identity ahead, then another reply",
         {{Glimpse::ForeignReply, 5}, {Glimpse::Ordinary, 6}, {Glimpse::Quiet, 3 * T}}, Outcome::NoIdentity},
        {"a message cut at the deadline", {{Glimpse::Cut, 3 * T}}, Outcome::NoIdentity},
        {"an identity line, then a message cut at the deadline", {{Glimpse::Unplaced, 5}, {Glimpse::Cut, 3 * T}}, Outcome::NotQuiet},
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
            case Glimpse::Ordinary: attempt.Saw(Sight::Ordinary, "17\n", now); break;
            case Glimpse::ForeignReply: attempt.Saw(Sight::ForeignReply, "ACME,9\n", now); break;
            case Glimpse::ForeignAnswer: attempt.Saw(Sight::ForeignAnswer, "ACME,9\n", now); break;
            case Glimpse::Stray: attempt.Saw(Sight::Stray, "ZK,1\n", now); break;
            case Glimpse::Identity: attempt.Saw(Sight::Identity, "ZK,1\n", now); break;
            case Glimpse::Unplaced: attempt.Saw(Sight::Unplaced, "ZK,1\n", now); break;
            case Glimpse::Quiet: attempt.Quiet(now); break;
            case Glimpse::Cut: attempt.Cut(); break;
            }
        }
        EXPECT_EQ(int(attempt.State()), int(row.outcome));
    }
}

// How long an attempt waits for the next message: to its deadline, or for a quiet timeout after a line
// that may be the answer, never past the deadline.
TEST(ResyncAttempt, EveryWaitEndsAtTheDeadlineOrTheQuietTimeout)
{
    const Millis start = 5000;
    ResyncAttempt attempt(T, start);
    EXPECT_EQ(attempt.WaitMs(start), 3 * T);
    EXPECT_EQ(attempt.WaitMs(start + 100), 3 * T - 100);
    attempt.Saw(Sight::Unplaced, "ZK,1\n", start + 100);
    EXPECT_EQ(attempt.WaitMs(start + 100), T);
    EXPECT_EQ(attempt.WaitMs(start + 600), T - 500);
    attempt.Saw(Sight::Ordinary, "17\n", start + 2500);  // the line was no answer
    EXPECT_EQ(attempt.WaitMs(start + 2500), 500);
    attempt.Saw(Sight::Identity, "ZK,1\n", start + 2600);
    EXPECT_EQ(attempt.State(), Outcome::InStep);
    EXPECT_EQ(attempt.WaitMs(start + 2600), 0);
    EXPECT_EQ(attempt.ElapsedMs(start + 2600), 2600);

    ResyncAttempt late(T, start);
    late.Saw(Sight::Unplaced, "ZK,1\n", start + 2800);
    EXPECT_EQ(late.WaitMs(start + 2800), 200);  // the deadline comes first
    ResyncAttempt foreign(T, start);
    foreign.Saw(Sight::ForeignAnswer, "ACME,9\n", start + 10);
    EXPECT_EQ(foreign.ForeignLine().view(), "ACME,9\n");
    EXPECT_EQ(foreign.WaitMs(start + 10), T);
}

} // namespace
} // namespace zk::test::io_reply_state
