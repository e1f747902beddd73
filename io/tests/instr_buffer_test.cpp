/*
 * Drives CInstrBuffer, the read and write buffer between formatted I/O and an instrument link,
 * against a scripted device and checks the bytes, statuses, device calls and error reports that
 * result. A script lists what each device read brings and with which status; kMoreData means the
 * message goes on, S_OK that it ended. Reads empty a buffered chunk before they ask the device
 * again, and writes gather until their message ends or the buffer overflows. A ReplyState shared
 * with the buffer carries the identity text, the replies still owed and a caller's unfinished
 * direct write, so the order of commands, reads, flushes and discards decides what a later call
 * sees. Most tests are tables: each row gets its own Rig, so that no state passes from one row to
 * the next.
 */
#include "io/reply_state.h"
#include "io/instr_buffer.h"
#include "io/tests/scripted_device.h"
#include "io/tests/session_side.h"
#include "testsupport/recording_reporter.h"
#include "io/tests/readme_figures.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace zk::test::io_instr_buffer {
namespace {

// A buffer over a scripted device, inside a member call so that "current member" reports have a name.
struct Rig {
    // Lengths are passed beside the pointers, so "" gives a terminator of length 0, which several
    // rows use for "no terminator". Both strings are parameters and die when the constructor
    // returns; a buffer that held on to their pointers would compare against dead memory in the
    // tests below.
    explicit Rig(std::string readTerm = "\n", std::string writeTerm = "\n")
        : buffer(&device, &session.reporter, replies, time, readTerm.data(), static_cast<long>(readTerm.size()),
                 writeTerm.data(), static_cast<long>(writeTerm.size()))
    {
    }
    // The order of these members matters: the buffer is given the addresses of, or references to,
    // the device, the reporter, the replies and the time, so it comes last, to be built after them
    // and destroyed before them. The call is opened on the session and needs it built first.
    FakeSession session;
    ScopedCall call{session, "put_Level", "IZelkorACPwrTest.Level"};
    ScriptedDevice device;
    ReplyState replies;
    TestSessionSide time;
    CInstrBuffer buffer;

    const std::vector<ReportRecord>& reports() const { return session.reporter.reports; }
};

// Letters in a cycle of 26 from first on, so the text holds no line feed that could pass for a
// terminator. As 4096 is no multiple of 26, the chunks of a long text differ at their start: in
// Bytes(10000) the first begins with 'a', the second (4096 = 157 * 26 + 14) with 'o', the third
// with 'c'. Swapped or repeated chunks therefore fail the comparison.
std::string Bytes(size_t n, char first = 'a')
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 26);
    return s;
}

// Casts without copying: the pointer holds as long as the string lives and is not changed.
const BYTE* B(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// ---- reading character by character -----------------------------------------------------------

struct CharStep {
    char c;
    // kMoreData as long as a character of the message is still to be delivered or may come, S_OK
    // together with the last one.
    HRESULT status;
};

struct CharCase {
    const char* name;
    const char* readTerm;
    std::vector<DeviceRead> script;
    std::vector<CharStep> steps;
    // Device reads after all the steps. It shows that characters come out of the buffered chunk
    // and that the device is asked again when that chunk is used up.
    size_t deviceReads;
};

// The status has to look past the hidden terminator: in "1.5\n" the '5' already comes with S_OK,
// since nothing but the line feed is left. Hiding needs the whole terminator at the end of the
// chunk that ends the message. With "\r\n" split as "7\r" and "\n", the '\r' was handed out before
// the next chunk showed what it belonged to, so both bytes are delivered.
TEST(InstrBufferRead, CharactersArriveWithTheMessageStatusAndTheTerminatorHidden)
{
    const CharCase cases[] = {
        {.name = "terminator hidden at the end",
         .readTerm = "\n",
         .script = {{"1.5\n", S_OK}},
         .steps = {{'1', kMoreData}, {'.', kMoreData}, {'5', S_OK}},
         .deviceReads = 1},
        {.name = "message over two chunks",
         .readTerm = "\n",
         .script = {{"AB", kMoreData}, {"C\n", S_OK}},
         .steps = {{'A', kMoreData}, {'B', kMoreData}, {'C', S_OK}},
         .deviceReads = 2},
        {.name = "line feed inside a chunk that goes on is data",
         .readTerm = "\n",
         .script = {{"A\n", kMoreData}, {"B\n", S_OK}},
         .steps = {{'A', kMoreData}, {'\n', kMoreData}, {'B', S_OK}},
         .deviceReads = 2},
        {.name = "two-byte terminator split over two chunks is delivered",
         .readTerm = "\r\n",
         .script = {{"7\r", kMoreData}, {"\n", S_OK}},
         .steps = {{'7', kMoreData}, {'\r', kMoreData}, {'\n', S_OK}},
         .deviceReads = 2},
        {.name = "two-byte terminator whole in the last chunk is hidden",
         .readTerm = "\r\n",
         .script = {{"7", kMoreData}, {"8\r\n", S_OK}},
         .steps = {{'7', kMoreData}, {'8', S_OK}},
         .deviceReads = 2},
        {.name = "no read terminator: the line feed is data",
         .readTerm = "",
         .script = {{"5\n", S_OK}},
         .steps = {{'5', kMoreData}, {'\n', S_OK}},
         .deviceReads = 1},
        {.name = "a different terminator is not hidden",
         .readTerm = "\n",
         .script = {{"5;", S_OK}},
         .steps = {{'5', kMoreData}, {';', S_OK}},
         .deviceReads = 1},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.readTerm);
        rig.device.reads.assign(c.script.begin(), c.script.end());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            char got = '?';
            const HRESULT hr = rig.buffer.ReadChar(&got);
            EXPECT_EQ(got, c.steps[i].c) << "step " << i;
            EXPECT_EQ(hr, c.steps[i].status) << "step " << i;
        }
        // Checked before the extra read below, so that a read too many in the steps and one caused
        // by the extra character can be told apart.
        EXPECT_EQ(rig.device.readCounts.size(), c.deviceReads);
        EXPECT_TRUE(rig.device.Drained());
        // The message has been read to its end: more characters are refused at once, without a
        // device read that would only wait for the timeout.
        char extra = '?';
        // Pins two things callers see at the end: the character is overwritten with '\0' instead
        // of keeping '?', and the refusal makes no report.
        EXPECT_EQ(rig.buffer.ReadChar(&extra), E_UNEXPECTED);
        EXPECT_EQ(extra, '\0');
        EXPECT_EQ(rig.device.readCounts.size(), c.deviceReads);
        EXPECT_TRUE(rig.reports().empty());
    }
}

// Here the end of the message comes before its first character, so ReadChar has nothing to pair
// with S_OK and fails. The counted read afterwards is still about the same, finished message: it
// returns S_OK with 0 bytes, and the device read count stays at 1.
TEST(InstrBufferRead, AMessageOfOnlyTheTerminatorHasNoCharacter)
{
    Rig rig;
    rig.device.Script({{"\n", S_OK}});
    char c = '?';
    EXPECT_EQ(rig.buffer.ReadChar(&c), E_UNEXPECTED);
    EXPECT_EQ(c, '\0');
    BYTE bytes[4];
    long n = -1;
    EXPECT_EQ(rig.buffer.Read(bytes, 4, &n, false), S_OK);  // a counted read just gets nothing
    EXPECT_EQ(n, 0);
    EXPECT_EQ(rig.device.readCounts.size(), 1u);
}

// ---- reading blocks ---------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::vector<DeviceRead> script;
    long count;
    // True asks the read to drop what is left of the message after the count is met. The status is
    // then S_OK even where the request took a part, as in "ab" of a message that goes on.
    bool discardRest;
    std::string expected;
    HRESULT status;
    std::vector<long> readCounts;  // the counts the device was asked for
};

// A read goes on over refills until the count is met or the message ends: 10000 bytes asked of
// 4096 + 4096 + 3 give 8195 and S_OK. Discarding uses device reads of 1000 bytes instead of 4096:
// after "ab" the buffered 'c' is dropped, the 1500 bytes take two reads (1000 and 500) and "end\n"
// a third, hence 4096, 1000, 1000, 1000.
TEST(InstrBufferRead, ReadsFillTheRequestAcrossRefillsAndStopAtTheEnd)
{
    const std::string big = Bytes(4096);
    const ReadCase cases[] = {
        {.name = "count 0 on an empty buffer makes no device read",
         .script = {}, .count = 0, .discardRest = false, .expected = "", .status = S_OK, .readCounts = {}},
        {.name = "stops early at the end of the message",
         .script = {{"hello\n", S_OK}}, .count = 100, .discardRest = false, .expected = "hello", .status = S_OK,
         .readCounts = {4096}},
        {.name = "part of a message leaves more data",
         .script = {{"hello\n", S_OK}}, .count = 3, .discardRest = false, .expected = "hel", .status = kMoreData,
         .readCounts = {4096}},
        {.name = "whole buffer of a message that goes on",
         .script = {{big, kMoreData}}, .count = 4096, .discardRest = false, .expected = big, .status = kMoreData,
         .readCounts = {4096}},
        {.name = "three chunks in one read",
         .script = {{big, kMoreData}, {big, kMoreData}, {"xyz\n", S_OK}}, .count = 10000, .discardRest = false,
         .expected = big + big + "xyz", .status = S_OK, .readCounts = {4096, 4096, 4096}},
        {.name = "the rest of a long message is discarded",
         .script = {{"abc", kMoreData}, {Bytes(1500), kMoreData}, {"end\n", S_OK}}, .count = 2, .discardRest = true,
         .expected = "ab", .status = S_OK, .readCounts = {4096, 1000, 1000, 1000}},
        {.name = "discarding at the end of a message reads nothing more",
         .script = {{"abc\n", S_OK}}, .count = 1, .discardRest = true, .expected = "a", .status = S_OK,
         .readCounts = {4096}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.reads.assign(c.script.begin(), c.script.end());
        std::string got(static_cast<size_t>(c.count) + 1, '\0');
        // Starts at a value no read gives back, so a count that was not written shows up in the
        // comparison.
        long n = -1;
        EXPECT_EQ(rig.buffer.Read(reinterpret_cast<BYTE*>(got.data()), c.count, &n, c.discardRest), c.status);
        // A count left at -1 would turn into a huge size_t in the cast; clamped to 0 it fails as
        // an ordinary mismatch instead of throwing.
        got.resize(static_cast<size_t>(std::max(n, 0L)));
        EXPECT_EQ(got.size(), c.expected.size());
        // Compared through EXPECT_TRUE because EXPECT_EQ would print both strings in full, more
        // than 8000 characters in the longest row. The first 40 are enough to see what went wrong.
        EXPECT_TRUE(got == c.expected) << Printable(got.substr(0, 40));
        EXPECT_EQ(rig.device.readCounts, c.readCounts);
        EXPECT_TRUE(rig.device.Drained());
    }
}

// When the request takes exactly the 4096 buffered bytes, the chunk's own status answers "more
// follows" without a look at the device. Refilling at once could make a caller who has all it
// asked for wait for a timeout. The second device read comes with the 'Z', when a character is
// really wanted.
TEST(InstrBufferRead, AFullChunkThatGoesOnRefillsOnlyWhenMoreIsWanted)
{
    Rig rig;
    const std::string big = Bytes(4096);
    rig.device.Script({{big, kMoreData}, {"Z\n", S_OK}});
    std::string got(4096, '\0');
    long n = 0;
    ASSERT_EQ(rig.buffer.Read(reinterpret_cast<BYTE*>(got.data()), 4096, &n, false), kMoreData);
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(rig.device.readCounts.size(), 1u);
    char c = 0;
    EXPECT_EQ(rig.buffer.ReadChar(&c), S_OK);
    EXPECT_EQ(c, 'Z');
    EXPECT_EQ(rig.device.readCounts.size(), 2u);
}

// The 'b' empties the chunk yet still comes with kMoreData, as the chunk said the message goes on.
// The third ReadChar has to ask the device and gets the timeout. If that failure marked the
// message as ended, the fourth call would be refused with E_UNEXPECTED instead of reading "c\n".
TEST(InstrBufferRead, AFailedRefillKeepsTheReadStateAndPassesTheDeviceStatus)
{
    Rig rig;
    rig.device.Script({{"ab", kMoreData}, {"", kDeviceTimeout}, {"c\n", S_OK}});
    char c = 0;
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    EXPECT_EQ(rig.buffer.ReadChar(&c), kDeviceTimeout);
    EXPECT_TRUE(rig.reports().empty());  // device failures pass unreported
    // The message still goes on: the next read tries again.
    EXPECT_EQ(rig.buffer.ReadChar(&c), S_OK);
    EXPECT_EQ(c, 'c');
}

// After the '1' the first message is at its end and another ReadChar would be refused. Each row
// shows one step that lifts this, so that the next read asks the device for a new message and gets
// '2'.
TEST(InstrBufferRead, ANewMessageIsReadAfterACommandOrAFlushOrANewSessionRead)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer; a row that needed state
        // of its own could not be written this way.
        void (*between)(CInstrBuffer&);
    } cases[] = {
        {"command sent", [](CInstrBuffer& b) { EXPECT_EQ(b.WriteText("MEAS?", nullptr, true), S_OK); }},
        {"read flushed", [](CInstrBuffer& b) { EXPECT_EQ(b.FlushRead(), S_OK); }},
        {"session read begins", [](CInstrBuffer& b) { b.BeginRead(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.Script({{"1\n", S_OK}, {"2\n", S_OK}});
        char ch = 0;
        ASSERT_EQ(rig.buffer.ReadChar(&ch), S_OK);
        EXPECT_EQ(ch, '1');
        c.between(rig.buffer);
        EXPECT_EQ(rig.buffer.ReadChar(&ch), S_OK);
        EXPECT_EQ(ch, '2');
        EXPECT_TRUE(rig.device.Drained());
    }
}

// What a command leaves of the last response answers nothing: a whole message's rest is dropped at
// once; a message whose end has not come is dropped as far as it arrived and stays owed.
TEST(InstrBufferRead, ACommandDropsWhatIsLeftOfTheLastResponse)
{
    struct Case {
        const char* name;
        // The one chunk from which a single character is taken before the command goes out; the
        // '2' behind it is what the command must drop.
        DeviceRead before;
        // Whether one reply is still counted as owed after the command. The new query's own answer
        // is not in this count: after "MEAS?" it is 0 where the old message had ended.
        bool owed;
    } cases[] = {
        {"the message had ended", {"12\n", S_OK}, false},
        {"the message went on", {"12", kMoreData}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.Script({c.before});
        char ch = 0;
        ASSERT_EQ(rig.buffer.ReadChar(&ch), kMoreData);
        EXPECT_EQ(rig.buffer.WriteText("MEAS?", nullptr, true), S_OK);
        EXPECT_EQ(rig.replies.Owed(), c.owed ? 1 : 0);
        // Scripted after the command, so the '3' can come from nowhere but a new device read. The
        // owed count does not make the buffer skip a message by itself: with one reply owed,
        // ReadChar still takes the next bytes the device gives.
        rig.device.Script({{"3\n", S_OK}});
        EXPECT_EQ(rig.buffer.ReadChar(&ch), S_OK);
        EXPECT_EQ(ch, '3');
        EXPECT_TRUE(rig.device.Drained());
    }
}

// A message that is the instrument's identity answers only the identity query: a read for another
// query drops it when another message follows it (the instrument sent it on its own) and reads that
// one in its place; when nothing follows within the settle, it is what came, and the read fails
// saying so. A recovery's sync line is dropped. Only a message's first read is judged: the same text
// later in a message is data.
TEST(InstrBufferRead, AnIdentityLineAnswersOnlyTheIdentityQuery)
{
    // Maker and model decide here, as the identity is "ZK,1,SN7": "ZK,1,SN8,9.9 " shares "ZK" and
    // "1" and is dropped, while "ZK,2" has another model and is taken as the reply. "ZK,1,TEXT"
    // cannot be told from an identity line either, so a real answer of that shape fails the read
    // when nothing follows it.
    const struct Case {
        const char* name;
        bool identityQuery;  // the read is for the identity query itself
        std::vector<DeviceRead> script;
        std::string read;  // what the read took; empty: the read fails saying what came
    } cases[] = {
        {"an identity line", false, {{"ZK,1,SN7\n", S_OK}, {"42\n", S_OK}}, "42"},
        {"the same instrument's new text", false, {{"ZK,1,SN8,9.9 \n", S_OK}, {"42\n", S_OK}}, "42"},
        {"several identity lines", false, {{"ZK,1,SN7\n", S_OK}, {"ZK,1,SN7\n", S_OK}, {"42\n", S_OK}}, "42"},
        {"an identity line alone", false, {{"ZK,1,SN7\n", S_OK}, {"", kDeviceTimeout}}, ""},
        {"a healthy answer that begins with the maker and the model", false, {{"ZK,1,TEXT\n", S_OK}, {"", kDeviceTimeout}}, ""},
        {"a sync line", false, {{"ZK,1,SN7;0\n", S_OK}, {"42\n", S_OK}}, "42"},
        {"the identity query's own answer", true, {{"ZK,1,SN7\n", S_OK}}, "ZK,1,SN7"},
        {"another instrument's line is a reply", false, {{"ZK,2\n", S_OK}}, "ZK,2"},
        {"a message that goes on is judged by nobody", false, {{"ZK,1", kMoreData}, {",SN7\n", S_OK}}, "ZK,1,SN7"},
        {"a later chunk shaped like the identity is data", false, {{"7,", kMoreData}, {"ZK,1,SN7\n", S_OK}}, "7,ZK,1,SN7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.replies.SetIdentity("ZK,1,SN7");
        // Has to come before the read: it is what tells the buffer whether an identity line would
        // be the expected answer or one to drop.
        rig.replies.QuerySent(c.identityQuery);
        rig.device.Script(std::initializer_list<DeviceRead>{});
        rig.device.reads.insert(rig.device.reads.end(), c.script.begin(), c.script.end());
        BYTE text[32] = {};
        long got = 0;
        long total = 0;
        HRESULT hr = S_OK;
        do {
            // Each round appends behind what has come and leaves the last of the 32 bytes unused.
            // The longest reply, "7,ZK,1,SN7", has 10 characters, so no row fills the request and
            // one call reaches the end of its message.
            hr = rig.buffer.Read(text + total, 31 - total, &got, false);
            total += got;
        } while (hr == kMoreData);
        EXPECT_TRUE(rig.device.Drained());
        if (c.read.empty()) {
            // Its answer may still come: the session gets back in step before its next query.
            EXPECT_EQ(hr, MessageHResult(MSG_UNEXPECTED_RESPONSE));
            ASSERT_FALSE(rig.reports().empty());
            // The script's text without its last byte, the line feed: the report quotes the line
            // as the reader sees it, terminator hidden.
            EXPECT_EQ(rig.reports().back().detail, "The instrument sent '" + c.script[0].bytes.substr(0, c.script[0].bytes.size() - 1)
                                                       + "', a line that names the instrument as its identity does, where the answer to the query was expected.");
            // The line did not count as the answer, so the query's reply stays owed and the link
            // is out of step. Rows that took a reply end with 0 owed and in step, as checked
            // below.
            EXPECT_EQ(rig.replies.Owed(), 1);
            EXPECT_TRUE(rig.replies.OutOfStep());
            // The settle's wait for a message behind it is one byte's, and short.
            EXPECT_EQ(rig.device.readCounts.back(), 1);
            EXPECT_EQ(rig.device.readTimeouts.back(), kReadmeQuietMs);
            continue;
        }
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(total)), c.read);
        EXPECT_EQ(rig.replies.Owed(), 0);
        EXPECT_FALSE(rig.replies.OutOfStep());
    }
}

// Dropping an identity line does not start the read's wait again: the next device read waits only what
// is left of the timeout the first one had.
TEST(InstrBufferRead, ADroppedIdentityLineKeepsTheReadsDeadline)
{
    Rig rig;
    rig.replies.SetIdentity("ZK,1,SN7");
    rig.replies.QuerySent(false);
    rig.device.Script({{"ZK,1,SN7\n", S_OK}, {"ZK,1,SN7\n", S_OK}, {"42\n", S_OK}});
    // Each device read takes 700 ms of the 2000.
    struct Ticking final : ISessionSide {
        Millis now = 1000;
        // The clock moves with each call, not with the device reads. The expected waits below
        // therefore also fix how often the buffer asks for the time: one more NowMs on the read
        // path would take 700 ms from each later wait.
        Millis NowMs() noexcept override { return now += 700; }
        long ReadTimeoutMs() noexcept override { return 2000; }
        void DropArrivedBeforeCallerLineEnds() noexcept override {}
        std::vector<long> redescribed;
        // Records the time it is given and hands the status back unchanged, so that the caller's
        // kDeviceTimeout can still be checked after it went through here.
        HRESULT RedescribeTimeout(HRESULT hr, long wholeMs) noexcept override
        {
            redescribed.push_back(wholeMs);
            return hr;
        }
    } ticking;
    // A buffer of its own, because the one in the rig is bound to the rig's time. It shares the
    // rig's device and replies, so the identity and the query set above apply to it.
    CInstrBuffer buffer(&rig.device, &rig.session.reporter, rig.replies, ticking, "\n", 1, "\n", 1);
    BYTE text[8] = {};
    long got = 0;
    EXPECT_EQ(buffer.Read(text, 8, &got, false), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(got)), "42");
    // The start read at 1700; the lines dropped at 2400 and 3100: 1300 ms left, then 600. After each,
    // one byte within the settle shows another message follows, and the rest of it has what is left.
    EXPECT_EQ(rig.device.readTimeouts, (std::vector<long>{kKeepTimeout, kReadmeQuietMs, 1300, kReadmeQuietMs, 600}));
    // Each look for a following message found one and the last read succeeded, so no timeout was
    // there to describe.
    EXPECT_TRUE(ticking.redescribed.empty());

    // A read that then runs out is described by the whole time it waited, not by its last wait.
    ReplyState replies;
    replies.SetIdentity("ZK,1,SN7");
    replies.QuerySent(false);
    // The identity line is dropped because the "4" follows it. That message goes on, and its next
    // chunk times out in a shortened wait. The recorded time is nevertheless 2000, the whole of
    // ReadTimeoutMs.
    rig.device.Script({{"ZK,1,SN7\n", S_OK}, {"4", kMoreData}, {"", kDeviceTimeout}});
    CInstrBuffer again(&rig.device, &rig.session.reporter, replies, ticking, "\n", 1, "\n", 1);
    EXPECT_EQ(again.Read(text, 8, &got, false), kDeviceTimeout);
    EXPECT_EQ(ticking.redescribed, (std::vector<long>{2000}));
}

// The counterpart of the "session read begins" row: BeginRead lets go of a message that was read
// to its end, but here the '2' is still waiting. Dropping it would lose part of a response that a
// caller reads in several calls.
TEST(InstrBufferRead, BeginReadKeepsUnreadBytesOfTheCurrentMessage)
{
    Rig rig;
    rig.device.Script({{"12\n", S_OK}});
    char c = 0;
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    rig.buffer.BeginRead();
    EXPECT_EQ(rig.buffer.ReadChar(&c), S_OK);
    EXPECT_EQ(c, '2');
}

// ---- push-back --------------------------------------------------------------------------------

TEST(InstrBufferRead, PushBackReturnsTheByteJustRead)
{
    struct Case {
        const char* name;
        const char* readTerm;
        std::vector<DeviceRead> script;
        // Characters read before the push-back; the last of them is the one that has to come
        // again.
        int readsBefore;
        char again;
        // The status must be the same as at the first reading. In "abc\n" the 'c' took the hidden
        // line feed with it, so a step back by one buffer position would land on the terminator;
        // the push-back has to return to the 'c' and give S_OK with it again, also where the
        // terminator has two bytes.
        HRESULT againStatus;
    } cases[] = {
        {"inside the message", "\n", {{"abc\n", S_OK}}, 2, 'b', kMoreData},
        {"last byte, terminator consumed with it", "\n", {{"abc\n", S_OK}}, 3, 'c', S_OK},
        {"last byte, two-byte terminator", "\r\n", {{"ab\r\n", S_OK}}, 2, 'b', S_OK},
        {"last byte without terminator", "\n", {{"ab", S_OK}}, 2, 'b', S_OK},
        {"first byte of a second chunk", "\n", {{"a", kMoreData}, {"bc\n", S_OK}}, 2, 'b', kMoreData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.readTerm);
        rig.device.reads.assign(c.script.begin(), c.script.end());
        char ch = 0;
        // Takes both success codes, as kMoreData and S_OK come in turn depending on the row.
        for (int i = 0; i < c.readsBefore; ++i) ASSERT_TRUE(SUCCEEDED(rig.buffer.ReadChar(&ch)));
        ASSERT_EQ(rig.buffer.UnreadChar(), S_OK);
        ch = 0;
        EXPECT_EQ(rig.buffer.ReadChar(&ch), c.againStatus);
        EXPECT_EQ(ch, c.again);
        EXPECT_TRUE(rig.device.Drained());
        EXPECT_TRUE(rig.reports().empty());
    }
}

// A new buffer has no byte to step back to. Unlike a device failure, which passes unreported, this
// refusal is reported, and its text says that the buffer has not been read from.
TEST(InstrBufferRead, PushBackWithNothingReadFromTheChunkIsReported)
{
    Rig rig;
    EXPECT_EQ(rig.buffer.UnreadChar(), MessageHResult(MSG_OUT_OF_MEMORY));
    ASSERT_EQ(rig.reports().size(), 1u);
    EXPECT_EQ(rig.reports()[0].detail, "Can't push character back into read buffer.  Buffer has not been read from.");
}

// ---- binary reads -----------------------------------------------------------------------------

TEST(InstrBufferBinary, BufferedBytesAreDataAndTheTerminationCharacterIsRestored)
{
    Rig rig;
    rig.device.Script({{"#13ab\n", S_OK}});
    char c = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    BYTE data[3] = {};
    long n = 0;
    EXPECT_EQ(rig.buffer.ReadBinary(data, 3, &n, false), S_OK);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "ab\n");
    EXPECT_EQ(rig.device.switches, (std::vector<std::string>{"term off", "term on"}));
    EXPECT_TRUE(rig.device.termCharEnabled);
}

// With the buffer empty, the device is asked for just the 3 bytes wanted, not for 4096, so nothing
// beyond the request is taken from the link. The fourth scripted byte stays with the device, and
// the later ReadChar fetches it as part of the same message.
TEST(InstrBufferBinary, MissingBytesAreReadStraightIntoTheCallersMemory)
{
    Rig rig;
    rig.device.termCharEnabled = false;  // nothing to switch
    rig.device.Script({{"#0", kMoreData}, {std::string("\x01\n\x02\x03", 4), kMoreData}});
    char c = 0;
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    BYTE data[3] = {};
    long n = 0;
    EXPECT_EQ(rig.buffer.ReadBinary(data, 3, &n, false), kMoreData);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), std::string("\x01\n\x02", 3));
    EXPECT_EQ(rig.device.readCounts, (std::vector<long>{4096, 3}));
    EXPECT_TRUE(rig.device.switches.empty());
    // The rest of that message is continued by ordinary reads.
    EXPECT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    EXPECT_EQ(c, '\x03');
}

// The first chunk came with S_OK, so a request for 10 bytes ends with the 3 that are buffered, and
// a second request gives 0 bytes and S_OK. Asking the device in either case would wait for data
// that the finished message does not have.
TEST(InstrBufferBinary, NoDeviceReadAfterTheMessageEnded)
{
    Rig rig;
    rig.device.termCharEnabled = false;
    rig.device.Script({{"#0ab\n", S_OK}});
    char c = 0;
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    BYTE data[10] = {};
    long n = 0;
    EXPECT_EQ(rig.buffer.ReadBinary(data, 10, &n, false), S_OK);
    EXPECT_EQ(n, 3);  // "ab" and the line feed that ends an indefinite block
    EXPECT_EQ(rig.buffer.ReadBinary(data, 10, &n, false), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(rig.device.readCounts.size(), 1u);
}

// One result serves both switches, so the failing call shows that the way back is tried even when
// the way out failed. That call takes nothing: the next one still delivers "bc", right behind the
// 'a'. Its discard then drops "def" from the buffer and reads "rest\n" from the device.
TEST(InstrBufferBinary, SwitchingBackFailureWinsOverSuccessAndDiscardFlushes)
{
    Rig rig;
    rig.device.Script({{"abcdef", kMoreData}, {"rest\n", S_OK}});
    char c = 0;
    ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
    rig.device.setTermCharResult = E_ACCESSDENIED;
    BYTE data[2] = {};
    long n = 0;
    // Switching off failed: nothing is read, and switching on is still attempted.
    EXPECT_EQ(rig.buffer.ReadBinary(data, 2, &n, true), E_ACCESSDENIED);
    EXPECT_EQ(rig.device.switches, (std::vector<std::string>{"term off", "term on"}));
    rig.device.setTermCharResult = S_OK;
    EXPECT_EQ(rig.buffer.ReadBinary(data, 2, &n, true), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 2), "bc");
    EXPECT_TRUE(rig.device.Drained());  // the discard read the rest of the message
}

// ---- block data -------------------------------------------------------------------------------

// A definite-length block read the way the formatted and typed readers do: the header character by
// character, then its data with ReadBlockData, then the rest of the message flushed. The device
// reads are scripted as a socket or a serial port deliver them: a read with the termination
// character on stops at the first line feed and reports the end of the message (S_OK).
struct BlockCase {
    const char* name;
    std::vector<DeviceRead> script;  // the whole exchange, the flush's reads included
    long header;                     // characters of the header
    long length;                     // the data bytes asked for
    // kMoreData when all the data came but the end of the message has not been seen, S_OK when the
    // message ended with or before the data, or the device's failure.
    HRESULT hr;
    std::string data;                // what ReadBlockData delivered
    std::vector<long> readCounts;    // every device read, the flush's included
};

// A line feed at the end of a chunk proves nothing inside a block, even with S_OK. "#15ab\n"
// leaves 3 of 5 bytes in the buffer, so the device is asked for the 2 missing ones. In the serial
// row 2 of 7 are buffered, then 5 are asked and 2 come, then 3 are asked and come. An S_OK chunk
// without a line feed is a real end: "#15ab" gives 2 bytes and S_OK, so a caller has to compare
// the count with the length.
TEST(InstrBufferBlock, DataIsReadToItsLengthAndATerminatorByteEndsNothing)
{
    const BlockCase cases[] = {
        {.name = "a line feed in the data stopped the first read",
         .script = {{"#15ab\n", S_OK}, {"cd", kMoreData}, {"\n", S_OK}},
         .header = 3, .length = 5, .hr = kMoreData, .data = "ab\ncd", .readCounts = {4096, 2, 1000}},
        {.name = "the first data byte is a line feed, hidden behind the header",
         .script = {{"#13\n", S_OK}, {"ab", kMoreData}, {"\n", S_OK}},
         .header = 3, .length = 3, .hr = kMoreData, .data = "\nab", .readCounts = {4096, 2, 1000}},
        {.name = "the last data byte is a line feed: the block's own terminator follows",
         .script = {{"#13ab\n", S_OK}, {"\n", S_OK}},
         .header = 3, .length = 3, .hr = kMoreData, .data = "ab\n", .readCounts = {4096, 1000}},
        {.name = "a serial port stops every read at a line feed, whatever the setting",
         .script = {{"#17a\n", S_OK}, {"\r\n", S_OK}, {std::string("\0b\n", 3), S_OK}, {"\n", S_OK}},
         .header = 3, .length = 7, .hr = kMoreData, .data = std::string("a\n\r\n\0b\n", 7),
         .readCounts = {4096, 5, 3, 1000}},
        {.name = "the whole block and its terminator in one read",
         .script = {{"#13a\rc\n", S_OK}},
         .header = 3, .length = 3, .hr = S_OK, .data = "a\rc", .readCounts = {4096}},
        {.name = "a message that really ended (END, no line feed) stops the data short",
         .script = {{"#15ab", S_OK}},
         .header = 3, .length = 5, .hr = S_OK, .data = "ab", .readCounts = {4096}},
        {.name = "the device times out before the announced length",
         .script = {{"#15ab\n", S_OK}, {"", kDeviceTimeout}},
         .header = 3, .length = 5, .hr = kDeviceTimeout, .data = "ab\n", .readCounts = {4096, 2}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.reads.assign(c.script.begin(), c.script.end());
        char h = 0;
        for (long i = 0; i < c.header; ++i) ASSERT_TRUE(SUCCEEDED(rig.buffer.ReadChar(&h))) << "header character " << i;
        std::string data(static_cast<size_t>(c.length), '#');
        long n = -1;
        EXPECT_EQ(rig.buffer.ReadBlockData(reinterpret_cast<BYTE*>(data.data()), c.length, &n), c.hr);
        // After a timeout the count still tells how much arrived: "ab\n" is checked there as well,
        // beside the failure status.
        data.resize(static_cast<size_t>(std::max(n, 0L)));
        EXPECT_EQ(Printable(data), Printable(c.data));
        EXPECT_EQ(rig.device.switches, (std::vector<std::string>{"term off", "term on"}));
        // Left out after a failure: the script is used up by then, and a flush of the open message
        // would add a device read to the expected counts.
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(rig.buffer.FlushRead(), S_OK);
        }
        EXPECT_EQ(rig.device.readCounts, c.readCounts);
        EXPECT_TRUE(rig.device.Drained()) << "the message's rest went with the flush";
    }
}

// ---- discarding -------------------------------------------------------------------------------

TEST(InstrBufferRead, FlushReadTouchesTheDeviceOnlyWhenTheMessageGoesOn)
{
    {
        Rig rig;
        EXPECT_EQ(rig.buffer.FlushRead(), S_OK);  // never read: no device read
        EXPECT_TRUE(rig.device.readCounts.empty());
    }
    {
        Rig rig;
        rig.device.Script({{"1,2", kMoreData}, {Bytes(2500), S_OK}});
        char c = 0;
        ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
        EXPECT_EQ(rig.buffer.FlushRead(), S_OK);
        EXPECT_EQ(rig.device.readCounts, (std::vector<long>{4096, 1000, 1000, 1000}));
        EXPECT_TRUE(rig.device.Drained());
    }
    {
        Rig rig;
        rig.device.Script({{"1,2", kMoreData}, {"", kDeviceTimeout}});
        char c = 0;
        ASSERT_EQ(rig.buffer.ReadChar(&c), kMoreData);
        EXPECT_EQ(rig.buffer.FlushRead(), kDeviceTimeout);
        // Emptied anyway; the next read starts a new message.
        rig.device.Script({{"9\n", S_OK}});
        EXPECT_EQ(rig.buffer.ReadChar(&c), S_OK);
        EXPECT_EQ(c, '9');
    }
}

// ---- writes -----------------------------------------------------------------------------------

enum class Op { Text, Binary, FlushEnd, FlushNoEnd };
struct WriteStep {
    Op op;
    std::string bytes;
    // Used by the Text and Binary steps; the two flush steps name their end in the operation and
    // leave this unread.
    bool flushAndEnd;
};

struct WriteCase {
    const char* name;
    const char* writeTerm;
    std::vector<WriteStep> steps;
    // Each device write with its bytes and whether END went with it.
    std::vector<DeviceWrite> sent;
};

// A full buffer is held back until another byte follows, because until then it may be the last
// chunk, the one that must carry END. So 4096 bytes leave as one write of 4097 with the
// terminator, which needs room beyond the capacity, and 10000 bytes leave as 4096, 4096 and 1808
// plus the line feed. A trailing line feed counts as the end when it was written as text; as
// binary data it is content and the terminator is added behind it.
TEST(InstrBufferWrite, MessagesLeaveInChunksAndEndWithEndAndOneTerminator)
{
    const std::string b4096 = Bytes(4096), b10000 = Bytes(10000);
    const WriteCase cases[] = {
        {.name = "text ending in a line feed gets no second one",
         .writeTerm = "\n",
         .steps = {{Op::Text, "*RST\n", true}},
         .sent = {{"*RST\n", true}}},
        {.name = "text without it gets the terminator",
         .writeTerm = "\n",
         .steps = {{Op::Text, "*RST", true}},
         .sent = {{"*RST\n", true}}},
        {.name = "nothing is sent until the message ends",
         .writeTerm = "\n",
         .steps = {{Op::Text, "VOLT ", false}, {Op::Text, "230", false}, {Op::FlushEnd, "", false}},
         .sent = {{"VOLT 230\n", true}}},
        {.name = "an empty message is never sent",
         .writeTerm = "\n",
         .steps = {{Op::FlushEnd, "", false}, {Op::FlushNoEnd, "", false}, {Op::Text, "", true}},
         .sent = {}},
        {.name = "10000 bytes: two full chunks without END, the rest with END",
         .writeTerm = "\n",
         .steps = {{Op::Text, b10000, true}},
         .sent = {{b10000.substr(0, 4096), false}, {b10000.substr(4096, 4096), false},
                  {b10000.substr(8192) + "\n", true}}},
        {.name = "a message that fills the buffer exactly still ends with END",
         .writeTerm = "\n",
         .steps = {{Op::Text, b4096, true}},
         .sent = {{b4096 + "\n", true}}},
        {.name = "a full buffer waits for the end of its message",
         .writeTerm = "\n",
         .steps = {{Op::Text, b4096, false}, {Op::FlushEnd, "", false}},
         .sent = {{b4096 + "\n", true}}},
        {.name = "a full buffer goes out when more bytes follow",
         .writeTerm = "\n",
         .steps = {{Op::Text, b4096, false}, {Op::Text, "!", true}},
         .sent = {{b4096, false}, {"!\n", true}}},
        {.name = "empty terminator appends nothing",
         .writeTerm = "",
         .steps = {{Op::Text, "*RST", true}},
         .sent = {{"*RST", true}}},
        {.name = "two-byte terminator not doubled",
         .writeTerm = "\r\n",
         .steps = {{Op::Text, "*CLS\r\n", true}},
         .sent = {{"*CLS\r\n", true}}},
        {.name = "a data byte equal to the terminator is data",
         .writeTerm = "\n",
         .steps = {{Op::Text, "TRAC #12", false}, {Op::Binary, "\x01\n", true}},
         .sent = {{"TRAC #12\x01\n\n", true}}},
        {.name = "text after data ends the message itself",
         .writeTerm = "\n",
         .steps = {{Op::Binary, "\x01\x02", false}, {Op::Text, "\n", true}},
         .sent = {{"\x01\x02\n", true}}},
        {.name = "a chunk sent without END: its message still gets the end",
         .writeTerm = "\n",
         .steps = {{Op::Text, "ABC", false}, {Op::FlushNoEnd, "", false}, {Op::FlushEnd, "", false}},
         .sent = {{"ABC", false}, {"\n", true}}},
        {.name = "a chunk that ended with the terminator needs nothing more",
         .writeTerm = "\n",
         .steps = {{Op::Text, "ABC\n", false}, {Op::FlushNoEnd, "", false}, {Op::FlushEnd, "", false}},
         .sent = {{"ABC\n", false}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig("\n", c.writeTerm);
        for (const WriteStep& s : c.steps) {
            long n = -1;
            // Text and Binary go through different calls although both take bytes: the buffer has
            // to know which kind came last to judge whether a final terminator byte ends the
            // message.
            switch (s.op) {
            case Op::Text:
                EXPECT_EQ(rig.buffer.Write(B(s.bytes), static_cast<long>(s.bytes.size()), &n, s.flushAndEnd), S_OK);
                // The count covers the caller's bytes alone: "*RST" gives 4 although 5 bytes leave
                // with the terminator.
                EXPECT_EQ(n, static_cast<long>(s.bytes.size()));
                break;
            case Op::Binary:
                EXPECT_EQ(rig.buffer.WriteBinary(B(s.bytes), static_cast<long>(s.bytes.size()), &n, s.flushAndEnd), S_OK);
                break;
            case Op::FlushEnd: EXPECT_EQ(rig.buffer.FlushWrite(true), S_OK); break;
            case Op::FlushNoEnd: EXPECT_EQ(rig.buffer.FlushWrite(false), S_OK); break;
            }
        }
        EXPECT_EQ(rig.device.writes, c.sent);
        EXPECT_TRUE(rig.device.sendEnd);  // switched back on after every chunk
        EXPECT_TRUE(rig.reports().empty());
    }
}

// Of 5000 bytes, 4096 leave as a chunk without END and need the switch; the other 904 end the
// message and leave with the setting as it was. Where sending END was already off, it is not
// switched, and so not turned on afterwards against the setting found.
TEST(InstrBufferWrite, SendEndIsSwitchedOffOnlyAroundChunks)
{
    Rig rig;
    const std::string b = Bytes(5000);
    ASSERT_EQ(rig.buffer.Write(B(b), 5000, nullptr, true), S_OK);
    EXPECT_EQ(rig.device.switches, (std::vector<std::string>{"end off", "end on"}));

    Rig off;
    off.device.sendEnd = false;  // already off: left alone
    ASSERT_EQ(off.buffer.Write(B(b), 5000, nullptr, false), S_OK);
    EXPECT_TRUE(off.device.switches.empty());
}

// The device reports success but took 10 of the 11 bytes, the ten of the text plus the line feed.
// That mismatch is turned into an I/O error. The byte left over is thrown away: sent with the next
// flush, a stray line feed would go out as a message of its own.
TEST(InstrBufferWrite, AShortDeviceWriteIsReportedAndEmptiesTheBuffer)
{
    Rig rig;
    rig.device.writeResults.push_back({10, S_OK});
    long n = -1;
    const std::string text = "VOLT 230.5";
    EXPECT_EQ(rig.buffer.Write(B(text), 10, &n, true), MessageHResult(MSG_IO_ERROR));
    ASSERT_EQ(rig.reports().size(), 1u);
    EXPECT_EQ(rig.reports()[0].id, MSG_IO_ERROR);
    EXPECT_EQ(rig.reports()[0].detail, "Flush of formatted I/O write buffer only successfully sent 10 of 11 bytes to the device.");
    EXPECT_EQ(rig.buffer.FlushWrite(true), S_OK);
    EXPECT_EQ(rig.device.writes.size(), 1u);  // nothing was left to send
}

// Here the device itself failed, so its status is passed on without a report, unlike the short
// write above. The failed text is dropped and not repeated.
TEST(InstrBufferWrite, AFailedDeviceWriteLeavesNothingWaiting)
{
    Rig rig;
    rig.device.writeResults.push_back({-1, kDeviceTimeout});
    EXPECT_EQ(rig.buffer.WriteText("OUTP ON", nullptr, true), kDeviceTimeout);
    EXPECT_TRUE(rig.reports().empty());
    EXPECT_EQ(rig.buffer.FlushWrite(true), S_OK);
    EXPECT_TRUE(rig.device.writes.empty()) << "nothing of the failed message is sent later";
    // Part of its line may be at the instrument: the next message starts with its line end alone.
    EXPECT_EQ(rig.buffer.WriteText("*RST", nullptr, true), S_OK);
    EXPECT_EQ(rig.device.writes, (std::vector<DeviceWrite>{{"\n", true}, {"*RST\n", true}}));
    // The lone line end is sent once: this second message goes out by itself, which makes three
    // writes in all.
    EXPECT_EQ(rig.buffer.WriteText("*CLS", nullptr, true), S_OK);
    EXPECT_EQ(rig.device.writes.back(), (DeviceWrite{"*CLS\n", true}));
    EXPECT_EQ(rig.device.writes.size(), 3u);
}

// What matters is whether any byte of the message has left. "TRAC:DATA " is still in the buffer
// and vanishes without a trace. Of 4097 bytes, 4096 went out when the last one came; that one is
// dropped, and the instrument holds an open line, which would swallow "*RST" if it were not ended
// first.
TEST(InstrBufferWrite, DiscardingDropsTheWaitingBytesAndEndsAMessageThatWentOutInPart)
{
    const std::string b4097 = Bytes(4097);
    struct Case {
        const char* name;
        std::string waiting;  // written without END before the discard
        std::vector<DeviceWrite> sent;
    } cases[] = {
        {"nothing sent yet: nothing at all goes out", "TRAC:DATA ", {{"*RST\n", true}}},
        {"a chunk went out: the line is ended before the next command",
         b4097, {{b4097.substr(0, 4096), false}, {"\n", true}, {"*RST\n", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.buffer.Write(B(c.waiting), static_cast<long>(c.waiting.size()), nullptr, false), S_OK);
        rig.buffer.DiscardWrite();
        EXPECT_EQ(rig.buffer.WriteText("*RST", nullptr, true), S_OK);
        EXPECT_EQ(rig.device.writes, c.sent);
        EXPECT_TRUE(rig.device.sendEnd);
    }
}

// A caller's direct write that left its message without an end: our next message goes out after the
// write terminator alone, which ends the caller's message as it was; a caller's message that ended,
// or one whose end cannot be sent, gets nothing of ours glued to it.
TEST(InstrBufferWrite, OurNextMessageEndsACallersOpenMessageFirst)
{
    struct Case {
        const char* name;
        const char* direct;         // the caller's bytes, already on the link
        HRESULT endResult;          // of the device write that ends them
        HRESULT hr;                 // of our command
        std::vector<DeviceWrite> sent;
        // A query in the caller's bytes counts as one owed reply, whether its line end was the
        // caller's or ours: "SYST:TEMP?" gives 1 in both forms and "OUTP ON" gives 0.
        long owed;                  // replies owed after our command
        // Called for where our line end completes a caller's query, since that is what makes the
        // instrument answer it. It is not called for a command, nor for a line the caller ended.
        int drops = 0;              // the session asked to drop what arrived before the line's end
    } cases[] = {
        {"a query without its line end", "SYST:TEMP?", S_OK, S_OK, {{"\n", true}, {"VOLT 1\n", true}}, 1, 1},
        {"a command without its line end", "OUTP ON", S_OK, S_OK, {{"\n", true}, {"VOLT 1\n", true}}, 0},
        {"a whole line", "SYST:TEMP?\n", S_OK, S_OK, {{"VOLT 1\n", true}}, 1},
        {"the end cannot be sent", "SYST:", kDeviceTimeout, kDeviceTimeout, {}, 0},
        // Inside a block's data the instrument would read our line end and command as data.
        {"a block's data open", "TRAC:DATA #3200abc", S_OK, MessageHResult(MSG_IO_ERROR), {}, 0},
        {"a block's length open", "TRAC:DATA #32", S_OK, MessageHResult(MSG_IO_ERROR), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.replies.DirectWrite(c.direct);
        // Queued just for a failing row. A queued result goes to the first device write, which is
        // the line end here, so "VOLT 1" is not tried after it.
        if (FAILED(c.endResult)) rig.device.writeResults.push_back({-1, c.endResult});
        EXPECT_EQ(rig.buffer.WriteText("VOLT 1", nullptr, true), c.hr);
        EXPECT_EQ(rig.device.writes, c.sent);
        EXPECT_EQ(rig.replies.Owed(), c.owed);
        EXPECT_EQ(rig.time.drops, c.drops);
        // On failure the caller's message stays marked as open, so the next command meets the same
        // check; on success our line end, or the caller's own, has closed it.
        EXPECT_EQ(rig.replies.CallerMessageOpen(), FAILED(c.hr));
    }
}

// A block a caller's direct write left open: the failure says what the instrument still reads, its
// cause reported first, for the I/O error's insert (the failure beneath it) to name.
TEST(InstrBufferWrite, ABlockLeftOpenSaysWhatTheInstrumentWaitsFor)
{
    // The numbers come from the block header: in "#3200abc" the 3 announces three digits, they say
    // 200, and 3 bytes have come, which leaves 197. "#12a" announces 2 and has 1, so the text
    // speaks of "1 more data byte" in the singular. After "#4" none of the four length digits is
    // there, so no count can be given.
    const struct { const char* direct; const char* detail; } cases[] = {
        {"TRAC:DATA #3200abc", "A direct write stopped inside a block: the instrument waits for 197 more data bytes. "
                               "Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call."},
        {"TRAC:DATA #12a", "A direct write stopped inside a block: the instrument waits for 1 more data byte. "
                           "Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call."},
        {"TRAC:DATA #4", "A direct write stopped inside the length of a block: the instrument waits for the rest of "
                         "its length and its data. Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direct);
        Rig rig;
        rig.replies.DirectWrite(c.direct);
        EXPECT_EQ(rig.buffer.WriteText("VOLT 1", nullptr, true), MessageHResult(MSG_IO_ERROR));
        // The order is part of the check: the cause comes first, and the I/O error that is
        // returned comes second.
        ASSERT_EQ(rig.reports().size(), 2u);
        EXPECT_EQ(rig.reports()[0].id, 0u) << "the cause, a plain error";
        EXPECT_EQ(rig.reports()[0].detail, "A direct write left a block open");
        EXPECT_EQ(rig.reports()[1].id, static_cast<DWORD>(MSG_IO_ERROR));
        EXPECT_EQ(rig.reports()[1].detail, c.detail);
        EXPECT_TRUE(rig.device.writes.empty());
    }
}

// 4097 bytes without an end force one chunk out, and that chunk needs END off. Whichever step
// fails, "end on" has to follow, or later messages would go out without END. When switching off
// fails, the chunk is not sent at all, as it would carry an END in the middle of the message.
TEST(InstrBufferWrite, SendEndIsRestoredWhateverFails)
{
    struct Case {
        const char* name;
        HRESULT writeResult;     // of the chunk sent without END
        HRESULT setEndResult;    // of switching send-END
        HRESULT hr;
        std::vector<std::string> switches;
    } cases[] = {
        {"chunk write fails", kDeviceTimeout, S_OK, kDeviceTimeout, {"end off", "end on"}},
        {"send-END cannot be switched off", S_OK, E_ACCESSDENIED, E_ACCESSDENIED, {"end off", "end on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.writeResults.push_back({-1, c.writeResult});
        rig.device.setSendEndResult = c.setEndResult;
        const std::string b = Bytes(4097);
        EXPECT_EQ(rig.buffer.Write(B(b), 4097, nullptr, false), c.hr);
        EXPECT_EQ(rig.device.switches, c.switches);
        EXPECT_TRUE(rig.device.writes.empty());
        // Nothing of the failed message waits for the next end of message.
        rig.device.setSendEndResult = S_OK;
        // In the second row the device write was not reached and its queued result is still there;
        // left in place, it would be applied to a later write.
        rig.device.writeResults.clear();
        EXPECT_EQ(rig.buffer.FlushWrite(true), S_OK);
        EXPECT_TRUE(rig.device.writes.empty());
    }
}

// The three calls build one message, as the first two do not end it: "CURR 5", a blank, then the
// converted text and the line feed.
TEST(InstrBufferWrite, TextFormsConvertAndCount)
{
    Rig rig;
    long n = -1;
    EXPECT_EQ(rig.buffer.WriteText("CURR 5", &n, false), S_OK);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(rig.buffer.WriteChar(' ', false), S_OK);
    // A BSTR carries its length and may hold a NUL: these are 10 characters, with the NUL third.
    // Conversion stops there, so "ignored" is not sent and the count is 2. U+00B5 becomes the
    // single byte 0xB5.
    UniqueBstr wide(SysAllocStringLen(L"\u00b5A\0ignored", 10));
    EXPECT_EQ(rig.buffer.WriteBstr(wide.get(), &n, true), S_OK);
    EXPECT_EQ(n, 2);  // converted bytes up to the NUL
    // The literal is split because 'A' is a hexadecimal digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(rig.device.writes, (std::vector<DeviceWrite>{{"CURR 5 \xb5" "A\n", true}}));
}

// The refused rows ask for the end of the message too, and still nothing reaches the device: type
// and count are checked before a byte is taken over. The count may be smaller than the array: 2 of
// its 3 elements send "AB".
TEST(InstrBufferWrite, SafeArraysAreCheckedBeforeUse)
{
    Rig rig;
    UniqueSafeArray bytes(SafeArrayCreateVector(VT_UI1, 0, 3));
    {
        BYTE* p = nullptr;
        ASSERT_EQ(SafeArrayAccessData(bytes.get(), reinterpret_cast<void**>(&p)), S_OK);
        p[0] = 'A', p[1] = 'B', p[2] = 'C';
        SafeArrayUnaccessData(bytes.get());
    }
    UniqueSafeArray shorts(SafeArrayCreateVector(VT_I2, 0, 3));
    struct Case {
        const char* name;
        SAFEARRAY* psa;
        long count;
        HRESULT hr;
        const char* parameter;
        const char* detail;
    } cases[] = {
        {"wrong element type", shorts.get(), 1, MessageHResult(MSG_INVALID_VALUE), "psa", "SAFEARRAY was not of the expected type."},
        {"count beyond the elements", bytes.get(), 4, MessageHResult(MSG_INVALID_VALUE), "count", "Count exceeds the elements of the SAFEARRAY."},
        {"negative count", bytes.get(), -1, MessageHResult(MSG_INVALID_VALUE), "count", "Count exceeds the elements of the SAFEARRAY."},
        {"null array", nullptr, 0, MessageHResult(MSG_NULL_POINTER), "psa", "SAFEARRAY is NULL."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One rig serves all the rows here, so the reports of the row before have to go for the
        // count of 1 to hold.
        rig.session.reporter.clear();
        long n = -1;
        EXPECT_EQ(rig.buffer.WriteSafeArray(c.psa, c.count, &n, true), c.hr);
        // Set to 0 on a refusal too; a caller that looks at the count alone does not see the old
        // -1.
        EXPECT_EQ(n, 0);
        ASSERT_EQ(rig.reports().size(), 1u);
        EXPECT_EQ(rig.reports()[0].detail, c.detail);
        // The last insert names the parameter at fault: "count" for 4 or -1 against 3 elements,
        // "psa" for the array itself.
        EXPECT_EQ(rig.reports()[0].inserts.back(), c.parameter);
    }
    EXPECT_TRUE(rig.device.writes.empty());
    long n = -1;
    EXPECT_EQ(rig.buffer.WriteSafeArray(bytes.get(), 2, &n, true), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(rig.device.writes, (std::vector<DeviceWrite>{{"AB\n", true}}));
}

// ---- out parameters and null pointers ---------------------------------------------------------

TEST(InstrBuffer, NullPointersAreReportedWithTheParameterName)
{
    struct Case {
        const char* name;
        HRESULT (*call)(CInstrBuffer&);
        const char* parameter;
    } cases[] = {
        {"Read", [](CInstrBuffer& b) { return b.Read(nullptr, 1, nullptr, false); }, "pBuf"},
        {"ReadBytes", [](CInstrBuffer& b) { return b.ReadBytes(nullptr, 1, nullptr, false); }, "pBuf"},
        {"ReadChar", [](CInstrBuffer& b) { return b.ReadChar(nullptr); }, "pBuf"},
        {"ReadBinary", [](CInstrBuffer& b) { return b.ReadBinary(nullptr, 1, nullptr, false); }, "pBuf"},
        {"ReadToBstr", [](CInstrBuffer& b) { return b.ReadToBstr(nullptr, 1, false); }, "pbstrBuf"},
        {"ReadToSafeArray", [](CInstrBuffer& b) { return b.ReadToSafeArray(nullptr, 1, false); }, "ppsaBuf"},
        {"Write", [](CInstrBuffer& b) { return b.Write(nullptr, 1, nullptr, true); }, "pBuf"},
        {"WriteBinary", [](CInstrBuffer& b) { return b.WriteBinary(nullptr, 1, nullptr, true); }, "pBuf"},
        {"WriteText", [](CInstrBuffer& b) { return b.WriteText(nullptr, nullptr, true); }, "pBuf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        EXPECT_EQ(c.call(rig.buffer), MessageHResult(MSG_NULL_POINTER));
        ASSERT_EQ(rig.reports().size(), 1u);
        // The first insert is the member that is running, taken from the call the Rig opened; the
        // second is the parameter.
        EXPECT_EQ(rig.reports()[0].inserts, (std::vector<std::string>{"put_Level", c.parameter}));
        EXPECT_TRUE(rig.device.readCounts.empty());
    }
    Rig rig;
    // The size getters answer with the plain COM code and leave no report, unlike the calls above.
    EXPECT_EQ(rig.buffer.GetReadBufferSize(nullptr), E_POINTER);
    EXPECT_EQ(rig.buffer.GetWriteBufferSize(nullptr), E_POINTER);
    EXPECT_TRUE(rig.reports().empty());
}

// The raw bytes sit in the BSTR one after another, so its length has to be taken in bytes: for
// these three, SysStringLen would count whole wide characters and say 1. Each later read starts
// with BeginRead, because the message before it was read to its end.
TEST(InstrBufferRead, BstrAndSafeArrayReadsHoldWhatArrived)
{
    Rig rig;
    rig.device.Script({{"ABC\n", S_OK}, {"XYZ\n", S_OK}});
    UniqueBstr text;
    EXPECT_EQ(rig.buffer.ReadToBstr(text.put(), 10, false), S_OK);
    ASSERT_TRUE(text);
    EXPECT_EQ(SysStringByteLen(text.get()), 3u);  // the raw bytes, not widened
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.get()), 3), "ABC");

    rig.buffer.BeginRead();
    UniqueSafeArray array;
    EXPECT_EQ(rig.buffer.ReadToSafeArray(array.put(), 10, false), S_OK);
    ASSERT_TRUE(array);
    LONG upper = -1;
    EXPECT_EQ(SafeArrayGetUBound(array.get(), 1, &upper), S_OK);
    // The array asked for could hold 10 elements; the last index is 2, so a caller can take the
    // length from the array without a separate count.
    EXPECT_EQ(upper, 2);  // shrunk to the three bytes
    BYTE* p = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array.get(), reinterpret_cast<void**>(&p)), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 3), "XYZ");
    SafeArrayUnaccessData(array.get());

    // A failed read hands out nothing.
    rig.buffer.BeginRead();
    rig.device.Script({{"", kDeviceTimeout}});
    // A pointer that is not null and not valid, so that the check below proves the call cleared
    // it. Left alone, it would be destroyed by a caller as if it were an array.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(rig.buffer.ReadToSafeArray(&none, 10, false), kDeviceTimeout);
    EXPECT_EQ(none, nullptr);
}

// ---- sizes and terminators ----------------------------------------------------------------------

TEST(InstrBufferSize, ResizingFlushesTheSelectedSideAndChangesItsCapacity)
{
    struct Case {
        const char* name;
        long selector;
        long size;
        HRESULT hr;
        long readCapacity;
        long writeCapacity;
        std::vector<DeviceWrite> sent;
        // The read that brought "1,2,3" is counted, so 1 means that resizing did not touch the
        // device.
        size_t devicesReads;
    } cases[] = {
        {"unknown selector changes nothing", 3, 100, S_OK, 4096, 4096, {}, 1},
        {"read side", 0, 100, S_OK, 100, 4096, {}, 2},
        {"write side", 1, 100, S_OK, 4096, 100, {{"VOLT 1\n", true}}, 1},
        {"both", 2, 100, S_OK, 100, 100, {{"VOLT 1\n", true}}, 2},
        {"size 0 is refused", 2, 0, MessageHResult(MSG_INVALID_VALUE), 4096, 4096, {}, 1},
        {"negative size is refused", 1, -5, MessageHResult(MSG_INVALID_VALUE), 4096, 4096, {}, 1},
        {"unallocatable size keeps the old storage", 0, 0x7FFFFFF0, MessageHResult(MSG_OUT_OF_MEMORY), 4096, 4096, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.device.Script({{"1,2,3", kMoreData}, {"4\n", S_OK}});
        char ch = 0;
        ASSERT_EQ(rig.buffer.ReadChar(&ch), kMoreData);  // a message half read
        ASSERT_EQ(rig.buffer.WriteText("VOLT 1", nullptr, false), S_OK);  // a command waiting
        // For a refused size the checks below expect no write and no further device read. The size
        // has to be checked and the new storage obtained before either side is flushed, or a
        // failed call would already have lost the half-read message.
        EXPECT_EQ(rig.buffer.SetBufferSize(c.selector, c.size), c.hr);
        long r = 0, w = 0;
        EXPECT_EQ(rig.buffer.GetReadBufferSize(&r), S_OK);
        EXPECT_EQ(rig.buffer.GetWriteBufferSize(&w), S_OK);
        EXPECT_EQ(r, c.readCapacity);
        EXPECT_EQ(w, c.writeCapacity);
        EXPECT_EQ(rig.device.writes, c.sent);
        EXPECT_EQ(rig.device.readCounts.size(), c.devicesReads);
        if (FAILED(c.hr)) {
            // The old storage still serves: the half-read message and the waiting command are intact.
            EXPECT_EQ(rig.buffer.ReadChar(&ch), kMoreData);
            EXPECT_EQ(ch, ',');
            EXPECT_EQ(rig.buffer.FlushWrite(true), S_OK);
            EXPECT_EQ(rig.device.writes, (std::vector<DeviceWrite>{{"VOLT 1\n", true}}));
        }
    }
}

// Chunks follow the set capacity: nine letters at 4 give "ABCD" and "EFGH" without END and then
// "I". The terminator is not counted against the capacity.
TEST(InstrBufferSize, ASmallWriteCapacityMakesSmallChunks)
{
    Rig rig;
    ASSERT_EQ(rig.buffer.SetBufferSize(1, 4), S_OK);
    ASSERT_EQ(rig.buffer.WriteText("ABCDEFGHI", nullptr, true), S_OK);
    EXPECT_EQ(rig.device.writes, (std::vector<DeviceWrite>{{"ABCD", false}, {"EFGH", false}, {"I\n", true}}));
}

// The capacity is also the size of the device reads: six bytes at 2 come as "12", "34" and "5\n",
// and the line feed is hidden in the last chunk. One Read call still gathers all five characters.
TEST(InstrBufferSize, ASmallReadCapacityRefillsPerChunk)
{
    Rig rig;
    ASSERT_EQ(rig.buffer.SetBufferSize(0, 2), S_OK);
    rig.device.Script({{"12345\n", S_OK}});
    std::string got(10, '\0');
    long n = 0;
    EXPECT_EQ(rig.buffer.Read(reinterpret_cast<BYTE*>(got.data()), 10, &n, false), S_OK);
    EXPECT_EQ(got.substr(0, static_cast<size_t>(n)), "12345");
    EXPECT_EQ(rig.device.readCounts, (std::vector<long>{2, 2, 2}));
}

// The write terminator is looked up when the message ends, not when its text is stored:
// "SYST:ERR?" was written under "\n" and leaves with "\r\n".
TEST(InstrBufferTerminators, ReplacingThemKeepsWaitingBytesAndAppliesToTheNextMessage)
{
    Rig rig;
    ASSERT_EQ(rig.buffer.WriteText("SYST:ERR?", nullptr, false), S_OK);
    ASSERT_EQ(rig.buffer.SetWriteTerminator("\r\n", 2), S_OK);
    ASSERT_EQ(rig.buffer.FlushWrite(true), S_OK);
    EXPECT_EQ(rig.device.writes, (std::vector<DeviceWrite>{{"SYST:ERR?\r\n", true}}));

    ASSERT_EQ(rig.buffer.SetReadTerminator("\r\n", 2), S_OK);
    rig.device.Script({{"0\r\n", S_OK}});
    char c = 0;
    EXPECT_EQ(rig.buffer.ReadChar(&c), S_OK);
    EXPECT_EQ(c, '0');

    // A full write buffer still has room for the longer terminator.
    const std::string b = Bytes(4096);
    // The room kept behind a full buffer must follow the terminator's length: 4096 bytes plus two
    // leave as a single write of 4098. With room for one byte, the last chunk would have to be
    // split or would overrun.
    ASSERT_EQ(rig.buffer.Write(B(b), 4096, nullptr, true), S_OK);
    EXPECT_EQ(rig.device.writes.back(), (DeviceWrite{b + "\r\n", true}));
}

TEST(InstrBuffer, StartsBigEndianAndKeepsTheFlag)
{
    Rig rig;
    EXPECT_TRUE(rig.buffer.GetInstrumentBigEndian());
    rig.buffer.SetInstrumentBigEndian(false);
    EXPECT_FALSE(rig.buffer.GetInstrumentBigEndian());
}

// ---- safe-array shape check -----------------------------------------------------------------------

TEST(ValidateSafeArray, ShapeChecksInOrderWithAndWithoutReporter)
{
    UniqueSafeArray bytes(SafeArrayCreateVector(VT_UI1, 0, 2));
    UniqueSafeArray shorts(SafeArrayCreateVector(VT_I2, 0, 2));
    UniqueSafeArray oneBased(SafeArrayCreateVector(VT_UI1, 1, 2));
    // Each bound is the number of elements, then the lower bound: two by two, both from 0, so that
    // nothing but the number of dimensions is wrong.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    UniqueSafeArray twoDims(SafeArrayCreate(VT_UI1, 2, bounds));
    struct Case {
        const char* name;
        SAFEARRAY* psa;
        VARTYPE expected;
        HRESULT withReporter;
        HRESULT withoutReporter;
        // Null where the array is accepted and no report may be made.
        const char* detail;
    } cases[] = {
        {"null", nullptr, VT_UI1, MessageHResult(MSG_NULL_POINTER), E_POINTER, "SAFEARRAY is NULL."},
        {"two dimensions", twoDims.get(), VT_UI1, MessageHResult(MSG_INVALID_VALUE), E_INVALIDARG, "SAFEARRAY is not one-dimensional."},
        {"lower bound 1", oneBased.get(), VT_UI1, MessageHResult(MSG_INVALID_VALUE), E_INVALIDARG, "SAFEARRAY is not zero-based."},
        {"lower bound checked before type", oneBased.get(), VT_I2, MessageHResult(MSG_INVALID_VALUE), E_INVALIDARG, "SAFEARRAY is not zero-based."},
        {"wrong type", shorts.get(), VT_UI1, MessageHResult(MSG_INVALID_VALUE), E_INVALIDARG, "SAFEARRAY was not of the expected type."},
        {"any type", shorts.get(), VT_NULL, S_OK, S_OK, nullptr},
        {"right type", bytes.get(), VT_UI1, S_OK, S_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession session;
        ScopedCall call(session, "put_Data", "IZelkorACPwrTest.Data");
        EXPECT_EQ(ValidateSafeArray(c.psa, c.expected, &session.reporter), c.withReporter);
        // Without a reporter the same faults come back as plain COM codes, E_POINTER or
        // E_INVALIDARG. This call also runs before the reports are counted, so the single report
        // expected below belongs to the call above.
        EXPECT_EQ(ValidateSafeArray(c.psa, c.expected, nullptr), c.withoutReporter);
        if (c.detail) {
            ASSERT_EQ(session.reporter.reports.size(), 1u);
            EXPECT_EQ(session.reporter.reports[0].detail, c.detail);
            EXPECT_EQ(session.reporter.reports[0].inserts.back(), "psa");
        } else {
            EXPECT_TRUE(session.reporter.reports.empty());
        }
    }
}

} // namespace
} // namespace zk::test::io_instr_buffer
