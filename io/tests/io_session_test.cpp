#include "io/reply_state.h"
#include "io/io_session.h"
#include "io/tests/session_rig.h"
#include "base/resource.h"
#include "io/tests/readme_figures.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::io_io_session {
namespace {

const HRESULT kNotInitialized = MessageHResult(MSG_NOT_INITIALIZED);

// ---- lifetime -------------------------------------------------------------------------------------

TEST(IoSessionLifetime, InitializeRefusesMissingServicesAndKeepsTheBuffer)
{
    SessionRig rig;
    ASSERT_EQ(rig.session.WriteString("VOLT 1", false, kKeepTimeout), S_OK);  // waiting in the buffer
    EXPECT_EQ(rig.session.Initialize("x", nullptr, &rig.context.reporter, &rig.enums), E_POINTER);
    EXPECT_EQ(rig.session.Initialize("x", &rig.poller, nullptr, &rig.enums), E_POINTER);
    EXPECT_EQ(rig.session.Initialize("x", &rig.poller, &rig.context.reporter, nullptr), E_POINTER);
    EXPECT_EQ(rig.session.FlushWrite(true, kKeepTimeout), S_OK);
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"VOLT 1\n", true}}));
}

TEST(IoSessionLifetime, WithoutABufferEveryOperationFailsAsNotInitialized)
{
    struct Case {
        const char* name;
        std::function<HRESULT(CIoSession&)> call;
    } cases[] = {
        {"FlushRead", [](CIoSession& s) { return s.FlushRead(kKeepTimeout); }},
        {"FlushWrite", [](CIoSession& s) { return s.FlushWrite(true, kKeepTimeout); }},
        {"SetBufferSize", [](CIoSession& s) { return s.SetBufferSize(2, 100); }},
        {"GetReadBufferSize", [](CIoSession& s) { long n; return s.GetReadBufferSize(&n); }},
        {"PollInstrumentStatus", [](CIoSession& s) { return s.PollInstrumentStatus(); }},
        {"Printf", [](CIoSession& s) { return s.Printf("*RST"); }},
        {"Scanf", [](CIoSession& s) { long v; return s.Scanf("%ld", &v); }},
        {"Queryf", [](CIoSession& s) { long v; return s.Queryf("*ESR?", "%ld", &v); }},
        {"WriteString", [](CIoSession& s) { return s.WriteString("*RST", true, kKeepTimeout); }},
        {"ReadString", [](CIoSession& s) { CStrA t; return s.ReadString(t, kKeepTimeout); }},
        {"Read char", [](CIoSession& s) { char c; return s.Read(&c, kKeepTimeout); }},
        {"WriteNumber", [](CIoSession& s) { return s.WriteNumber(1.5, true, kKeepTimeout); }},
        {"ReadNumber", [](CIoSession& s) { long v; return s.ReadNumber(&v, true, kKeepTimeout); }},
        {"ReadList", [](CIoSession& s) { SAFEARRAY* a = nullptr; return s.ReadList(&a, 4, ",", kKeepTimeout); }},
        {"WriteIEEEBlock", [](CIoSession& s) { BYTE b = 1; return s.WriteIEEEBlock(&b, 1, true, kKeepTimeout); }},
        {"LowLevelRead", [](CIoSession& s) { BYTE b; long n; return s.LowLevelRead(&b, 1, &n, kKeepTimeout); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Never initialized: no reporter to report to, just the status.
        TestSession fresh;
        EXPECT_EQ(c.call(fresh), kNotInitialized);
        // Closed: the same, and the device is never touched.
        SessionRig rig;
        ASSERT_EQ(rig.session.Close(), S_OK);
        EXPECT_EQ(c.call(rig.session), kNotInitialized);
        EXPECT_TRUE(rig.device().writes.empty());
        EXPECT_TRUE(rig.device().readCounts.empty());
        EXPECT_EQ(rig.poller.polls, 0);
    }
}

TEST(IoSessionLifetime, InitializingAgainDropsWhatTheOldBufferHeld)
{
    SessionRig rig;
    rig.device().Script({{"1,2", kMoreData}});
    char c = 0;
    ASSERT_EQ(rig.session.ReadNoPoll(&c, kKeepTimeout), kMoreData);  // a response half read
    ASSERT_EQ(rig.session.WriteString("VOLT 5", false, kKeepTimeout), S_OK);
    ASSERT_EQ(rig.session.Initialize("x", &rig.poller, &rig.context.reporter, &rig.enums), S_OK);
    EXPECT_EQ(rig.session.FlushWrite(true, kKeepTimeout), S_OK);
    EXPECT_TRUE(rig.device().writes.empty());
    rig.device().Script({{"9\n", S_OK}});
    EXPECT_EQ(rig.session.ReadNoPoll(&c, kKeepTimeout), S_OK);
    EXPECT_EQ(c, '9');
}

TEST(IoSessionLifetime, CloseDropsPendingDataAndKeepsTheTerminators)
{
    SessionRig rig;
    rig.session.SetWriteTerminator("\r\n");
    ASSERT_EQ(rig.session.WriteString("OUTP ON", false, kKeepTimeout), S_OK);
    ASSERT_EQ(rig.session.Close(), S_OK);
    EXPECT_TRUE(rig.device().writes.empty());
    EXPECT_EQ(rig.session.GetWriteTerminator(), "\r\n");
    ASSERT_EQ(rig.session.Initialize("x", &rig.poller, &rig.context.reporter, &rig.enums), S_OK);
    ASSERT_EQ(rig.session.WriteString("*CLS", true, kKeepTimeout), S_OK);
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"*CLS\r\n", true}}));
}

// ---- the status poll --------------------------------------------------------------------------

struct PollCase {
    const char* name;
    std::vector<DeviceRead> script;
    std::function<HRESULT(CIoSession&)> call;
    int polls;
};

TEST(IoSessionPoll, CompleteExchangesPollAndOthersDoNot)
{
    const PollCase cases[] = {
        {"WriteString with END", {}, [](CIoSession& s) { return s.WriteString("*RST", true, kKeepTimeout); }, 1},
        {"WriteString without END", {}, [](CIoSession& s) { return s.WriteString("*RST", false, kKeepTimeout); }, 0},
        {"WriteStringNoPoll", {}, [](CIoSession& s) { return s.WriteStringNoPoll("*RST", true, kKeepTimeout); }, 0},
        {"Write bytes with END", {}, [](CIoSession& s) { return s.Write(reinterpret_cast<const BYTE*>("A"), 1, nullptr, true, kKeepTimeout); }, 1},
        {"Write char without END", {}, [](CIoSession& s) { return s.Write('A', false, kKeepTimeout); }, 0},
        {"WriteNumber with END", {}, [](CIoSession& s) { return s.WriteNumber("VOLT ", 1.0, true, kKeepTimeout); }, 1},
        {"WriteList without END", {}, [](CIoSession& s) { const long v[] = {1}; return s.WriteList(v, 1, ",", false, kKeepTimeout); }, 0},
        {"Read char", {{"AB\n", S_OK}}, [](CIoSession& s) { char c; return s.Read(&c, kKeepTimeout); }, 1},
        {"Read bytes to the end", {{"AB\n", S_OK}}, [](CIoSession& s) { BYTE b[1]; return s.Read(b, 1, nullptr, true, kKeepTimeout); }, 1},
        {"Read bytes leaving the rest", {{"AB\n", S_OK}}, [](CIoSession& s) { BYTE b[1]; return s.Read(b, 1, nullptr, false, kKeepTimeout); }, 0},
        {"ReadString", {{"AB\n", S_OK}}, [](CIoSession& s) { CStrA t; return s.ReadString(t, kKeepTimeout); }, 1},
        {"QueryString", {{"AB\n", S_OK}}, [](CIoSession& s) { CStrA t; return s.QueryString("*IDN?", t, kKeepTimeout); }, 1},
        {"QueryStringNoPoll", {{"AB\n", S_OK}}, [](CIoSession& s) { CStrA t; return s.QueryStringNoPoll("*IDN?", t, kKeepTimeout); }, 0},
        {"ReadNumber BYTE leaving the rest", {{"1\n", S_OK}}, [](CIoSession& s) { BYTE v; return s.ReadNumber(&v, false, kKeepTimeout); }, 0},
        {"ReadNumber short leaving the rest", {{"1\n", S_OK}}, [](CIoSession& s) { short v; return s.ReadNumber(&v, false, kKeepTimeout); }, 0},
        {"ReadNumber long leaving the rest", {{"1\n", S_OK}}, [](CIoSession& s) { long v; return s.ReadNumber(&v, false, kKeepTimeout); }, 0},
        {"ReadNumber float leaving the rest", {{"1\n", S_OK}}, [](CIoSession& s) { float v; return s.ReadNumber(&v, false, kKeepTimeout); }, 0},
        {"ReadNumber double leaving the rest", {{"1\n", S_OK}}, [](CIoSession& s) { double v; return s.ReadNumber(&v, false, kKeepTimeout); }, 0},
        {"ReadNumber to the end", {{"1\n", S_OK}}, [](CIoSession& s) { double v; return s.ReadNumber(&v, true, kKeepTimeout); }, 1},
        {"QueryNumber to the end", {{"1\n", S_OK}}, [](CIoSession& s) { double v; return s.QueryNumber("MEAS?", &v, true, kKeepTimeout); }, 1},
        {"ReadList", {{"1,2\n", S_OK}}, [](CIoSession& s) { long v[2]; return s.ReadList(v, 2, nullptr, ",", kKeepTimeout); }, 1},
        {"ReadIEEEBlock leaving the rest", {{"#11A\n", S_OK}}, [](CIoSession& s) { BYTE b[1]; return s.ReadIEEEBlock(b, 1, nullptr, false, false, kKeepTimeout); }, 0},
        {"ReadIEEEBlock to the end", {{"#11A\n", S_OK}}, [](CIoSession& s) { BYTE b[1]; return s.ReadIEEEBlock(b, 1, nullptr, false, true, kKeepTimeout); }, 1},
        {"LowLevelRead", {{"A", S_OK}}, [](CIoSession& s) { BYTE b[4]; long n; return s.LowLevelRead(b, 4, &n, kKeepTimeout); }, 1},
        {"failed read", {{"", kDeviceTimeout}}, [](CIoSession& s) { CStrA t; return s.ReadString(t, kKeepTimeout); }, 0},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().reads.assign(c.script.begin(), c.script.end());
        const HRESULT hr = c.call(rig.session);
        EXPECT_EQ(rig.poller.polls, c.polls) << "status " << std::hex << hr;
        EXPECT_TRUE(rig.device().Drained());
    }
}

TEST(IoSessionPoll, AFailedPollFailsTheOperation)
{
    SessionRig rig;
    rig.poller.result = MessageHResult(MSG_INSTRUMENT_STATUS);
    EXPECT_EQ(rig.session.WriteString("*RST", true, kKeepTimeout), MessageHResult(MSG_INSTRUMENT_STATUS));
    EXPECT_EQ(rig.device().writes.size(), 1u);
}

// ---- the timeout override -----------------------------------------------------------------------

TEST(IoSessionTimeout, APerCallTimeoutIsAppliedAndRestoredAlsoOnFailure)
{
    struct Case {
        const char* name;
        long timeout;
        std::vector<DeviceRead> script;
        HRESULT hr;
        std::vector<std::string> log;
    } cases[] = {
        {"-2 keeps the timeout", kKeepTimeout, {{"A\n", S_OK}}, S_OK, {}},
        {"below -2 keeps it too", -5, {{"A\n", S_OK}}, S_OK, {}},
        {"5000 for the call", 5000, {{"A\n", S_OK}}, S_OK, {"get", "set 5000", "set 2000"}},
        {"-1 for the call", -1, {{"A\n", S_OK}}, S_OK, {"get", "set -1", "set 2000"}},
        {"restored after a failure", 5000, {{"", kDeviceTimeout}}, kDeviceTimeout, {"get", "set 5000", "set 2000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().reads.assign(c.script.begin(), c.script.end());
        CStrA text;
        EXPECT_EQ(rig.session.ReadStringNoPoll(text, c.timeout), c.hr);
        EXPECT_EQ(rig.session.timeoutLog, c.log);
        EXPECT_EQ(rig.session.timeout, 2000);
    }
}

TEST(IoSessionTimeout, WhenTheTimeoutCannotBeChangedTheOperationDoesNotRun)
{
    struct Case {
        const char* name;
        HRESULT get;
        HRESULT set;
        std::vector<std::string> log;
    } cases[] = {
        {"cannot read the timeout", E_ACCESSDENIED, S_OK, {"get"}},
        {"cannot set the timeout", S_OK, E_ACCESSDENIED, {"get", "set 5000", "set 2000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.session.getTimeoutResult = c.get;
        rig.session.setTimeoutResult = c.set;
        EXPECT_EQ(rig.session.WriteString("INIT", true, 5000), E_ACCESSDENIED);
        EXPECT_TRUE(rig.device().writes.empty());
        EXPECT_EQ(rig.poller.polls, 0);
        EXPECT_EQ(rig.session.timeoutLog, c.log);
    }
}

TEST(IoSessionTimeout, CommandFormsApplyTheTimeoutToEachStep)
{
    SessionRig rig;
    rig.device().Script({{"1.5\n", S_OK}});
    double v = 0;
    EXPECT_EQ(rig.session.QueryNumber("MEAS?", &v, true, 5000), S_OK);
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(rig.session.timeoutLog,
              (std::vector<std::string>{"get", "set 5000", "set 2000", "get", "set 5000", "set 2000"}));
    EXPECT_EQ(rig.poller.timeoutAtPoll, (std::vector<long>{2000}));  // after the override ended
}

// ---- strings ------------------------------------------------------------------------------------

TEST(IoSessionStrings, QueryStringSendsTheCommandAndReturnsTheWholeResponse)
{
    SessionRig rig;
    rig.device().Script({{"ZELKOR,ACP-3000,1234,1.0\n", S_OK}});
    CStrA id;
    EXPECT_EQ(rig.session.QueryString("*IDN?", id, kKeepTimeout), S_OK);
    EXPECT_EQ(id, "ZELKOR,ACP-3000,1234,1.0");
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"*IDN?\n", true}}));
    EXPECT_EQ(rig.poller.polls, 1);
}

TEST(IoSessionStrings, ALongResponseArrivesInChunksOfTheReadCapacity)
{
    SessionRig rig;
    std::string reply(9999, 'x');
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>('a' + i % 26);
    rig.device().Script({{reply + "\n", S_OK}});
    CStrA text;
    EXPECT_EQ(rig.session.ReadStringNoPoll(text, kKeepTimeout), S_OK);
    EXPECT_EQ(text.size(), 9999u);
    EXPECT_TRUE(text.view() == reply);
    EXPECT_EQ(rig.device().readCounts, (std::vector<long>{4096, 4096, 4096}));
}

TEST(IoSessionStrings, AResponseThatAnnouncesMoreButSendsNothingEndsTheRead)
{
    SessionRig rig;
    rig.device().Script({{"AB", kMoreData}, {"", kMoreData}, {"", kMoreData}, {"", kMoreData}, {"", kMoreData}});
    CStrA text;
    EXPECT_EQ(rig.session.ReadStringNoPoll(text, kKeepTimeout), MessageHResult(MSG_UNEXPECTED_RESPONSE));
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(rig.device().readCounts.size(), 4u) << "the read goes on after a read that brought nothing";
}

TEST(IoSessionStrings, BstrFormsConvertWithTheAnsiCodePage)
{
    SessionRig rig;
    rig.device().Script({{"5\xb5" "A\n", S_OK}});
    UniqueBstr reply;
    EXPECT_EQ(rig.session.QueryString("CURR?", reply.put(), kKeepTimeout), S_OK);
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::wstring(reply.get()), L"5\u00b5A");
    UniqueBstr command(SysAllocString(L"DISP:TEXT \"\u00b5\""));
    EXPECT_EQ(rig.session.WriteString(command.get(), true, kKeepTimeout), S_OK);
    EXPECT_EQ(rig.device().writes.back(), (DeviceWrite{"DISP:TEXT \"\xb5\"\n", true}));

    EXPECT_EQ(rig.session.ReadString(static_cast<BSTR*>(nullptr), kKeepTimeout), MessageHResult(MSG_NULL_POINTER));
    EXPECT_EQ(rig.reports().back().inserts, (std::vector<std::string>{"put_Level", "pbstrResult"}));
}

TEST(IoSessionStrings, CharacterReadsTakeOneCharacterEachAndRefuseAnEmptyResponse)
{
    SessionRig rig;
    rig.device().Script({{"OK\n", S_OK}, {"\n", S_OK}});
    char c = 0;
    EXPECT_EQ(rig.session.ReadNoPoll(&c, kKeepTimeout), kMoreData);
    EXPECT_EQ(c, 'O');
    EXPECT_EQ(rig.session.Read(&c, kKeepTimeout), S_OK);
    EXPECT_EQ(c, 'K');
    EXPECT_EQ(rig.poller.polls, 1);
    // The next response is only its terminator: no character for the caller to take.
    EXPECT_EQ(rig.session.Read(&c, kKeepTimeout), MessageHResult(MSG_UNEXPECTED_RESPONSE));
    EXPECT_EQ(c, '\0');
    EXPECT_EQ(rig.poller.polls, 1);
    EXPECT_TRUE(rig.device().Drained());
}

TEST(IoSessionStrings, TextWaitsWithoutEndAndLeavesWithTheFlush)
{
    SessionRig rig;
    EXPECT_EQ(rig.session.WriteString("SOUR:VOLT ", false, kKeepTimeout), S_OK);
    EXPECT_EQ(rig.session.WriteString(CStrA(std::string_view("12\0" "3", 4)), false, kKeepTimeout), S_OK);
    EXPECT_TRUE(rig.device().writes.empty());
    EXPECT_EQ(rig.poller.polls, 0);
    EXPECT_EQ(rig.session.FlushWrite(true, kKeepTimeout), S_OK);
    // The 8-bit string form sends every byte, an embedded NUL included.
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{std::string("SOUR:VOLT 12\0" "3\n", 15), true}}));
}

TEST(IoSessionStrings, TerminatorsGoToTheBufferAndToTheNextOne)
{
    TestSession session;
    FakeSession context;
    CountingPoller poller(session);
    NoEnums enums;
    session.SetReadTerminator("\r\n");  // before Initialize: handed to the new buffer
    ASSERT_EQ(session.Initialize("x", &poller, &context.reporter, &enums), S_OK);
    session.device.Script({{"OK\r\n", S_OK}});
    CStrA text;
    EXPECT_EQ(session.ReadStringNoPoll(text, kKeepTimeout), S_OK);
    EXPECT_EQ(text, "OK");
    session.SetWriteTerminator(";");
    EXPECT_EQ(session.WriteStringNoPoll("A", true, kKeepTimeout), S_OK);
    EXPECT_EQ(session.device.writes, (std::vector<DeviceWrite>{{"A;", true}}));
    EXPECT_EQ(session.GetReadTerminator(), "\r\n");
}

TEST(IoSessionStrings, SizesAndByteOrderReachTheBuffer)
{
    SessionRig rig;
    ASSERT_EQ(rig.session.SetBufferSize(2, 512), S_OK);
    long r = 0, w = 0;
    EXPECT_EQ(rig.session.GetReadBufferSize(&r), S_OK);
    EXPECT_EQ(rig.session.GetWriteBufferSize(&w), S_OK);
    EXPECT_EQ(r, 512);
    EXPECT_EQ(w, 512);
    EXPECT_TRUE(rig.session.GetInstrumentBigEndian());
    rig.session.SetInstrumentBigEndian(false);
    EXPECT_FALSE(rig.session.GetInstrumentBigEndian());
}

// ---- formatted operations -----------------------------------------------------------------------

TEST(IoSessionFormatted, PrintfSendsOneMessageWithOneTerminator)
{
    struct Case {
        const char* name;
        const char* format;
        std::vector<DeviceWrite> sent;
    } cases[] = {
        {"terminator appended", "*RST", {{"*RST\n", true}}},
        {"literal line feed not doubled", "*RST\n", {{"*RST\n", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        EXPECT_EQ(rig.session.Printf(c.format), S_OK);
        EXPECT_EQ(rig.device().writes, c.sent);
        EXPECT_EQ(rig.poller.polls, 1);
    }
    SessionRig rig;
    EXPECT_EQ(rig.session.PrintfNoPoll("VOLT %ld", 230L), S_OK);
    EXPECT_TRUE(rig.device().writes.empty());
    EXPECT_EQ(rig.session.FlushWrite(true, kKeepTimeout), S_OK);
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"VOLT 230\n", true}}));
    EXPECT_EQ(rig.poller.polls, 0);
}

TEST(IoSessionFormatted, ScanfDiscardsTheRestAndScanfNoPollLeavesIt)
{
    SessionRig rig;
    rig.device().Script({{"1,2,3\n", S_OK}});
    long a = 0, b = 0;
    HRESULT hr = rig.session.ScanfNoPoll("%ld", &a);
    EXPECT_EQ(hr, kMoreData);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(rig.session.Scanf(",%ld", &b), S_OK);  // the same response goes on
    EXPECT_EQ(b, 2);
    EXPECT_EQ(rig.poller.polls, 1);
    rig.device().Script({{"7\n", S_OK}});
    EXPECT_EQ(rig.session.Scanf("%ld", &a), S_OK);  // ",3" went with the first Scanf
    EXPECT_EQ(a, 7);
}

TEST(IoSessionFormatted, QueryfDropsOldInputAndDiscardsItsRestBeforeThePoll)
{
    SessionRig rig;
    rig.poller.askEsr = true;
    // A response left half read by an earlier no-poll read.
    rig.device().Script({{"9,9", kMoreData}, {",9\n", S_OK}});
    long stale = 0;
    EXPECT_EQ(rig.session.ScanfNoPoll("%ld", &stale), kMoreData);
    rig.device().Script({{"230.5,1.2\n", S_OK}, {"0\n", S_OK}});
    double volts = 0;
    EXPECT_EQ(rig.session.Queryf("MEAS:VOLT? %ld", "%lf", 1L, &volts), S_OK);
    EXPECT_EQ(volts, 230.5);
    EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"MEAS:VOLT? 1\n", true}, {"*ESR?\n", true}}));
    // The rest of the old response was still owed: waited for, one I/O timeout at most.
    EXPECT_EQ(rig.session.discards, (std::vector<long>{2000, 0}));
    // The poll read its own answer, not ",1.2".
    EXPECT_EQ(rig.poller.esrReplies, (std::vector<std::string>{"0"}));
    EXPECT_TRUE(rig.device().Drained());
}

TEST(IoSessionFormatted, QueryfReadsIntoTheArgumentsAfterTheWriteFormats)
{
    struct Case {
        const char* name;
        std::function<HRESULT(CIoSession&, long*)> query;
        const char* sent;
    } cases[] = {
        {"no arguments", [](CIoSession& s, long* v) { return s.Queryf("*ESR?", "%ld", v); }, "*ESR?\n"},
        {"percent sign", [](CIoSession& s, long* v) { return s.Queryf("A? 5%%", "%ld", v); }, "A? 5%\n"},
        {"one integer", [](CIoSession& s, long* v) { return s.Queryf("B? %ld", "%ld", 7L, v); }, "B? 7\n"},
        {"two values", [](CIoSession& s, long* v) { return s.Queryf("C? %ld,%0.15lg", "%ld", 1L, 2.5, v); }, "C? 1,2.5\n"},
        {"width from an argument", [](CIoSession& s, long* v) { return s.Queryf("D?%*ld", "%ld", 4, 3L, v); }, "D?   3\n"},
        {"string", [](CIoSession& s, long* v) { return s.Queryf("E? %s", "%ld", "X", v); }, "E? X\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.device().Script({{"42\n", S_OK}});
        long v = 0;
        const HRESULT hr = c.query(rig.session, &v);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(v, 42);
        EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{c.sent, true}}));
    }
}

TEST(IoSessionFormatted, QueryfWithTimeoutPollsUnderItsTimeout)
{
    SessionRig rig;
    rig.device().Script({{"1\n", S_OK}, {"2\n", S_OK}});
    long v = 0;
    HRESULT hr = rig.session.QueryfWithTimeout("A?", "%ld", 7000, &v);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(rig.session.Queryf("B?", "%ld", &v), S_OK);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(rig.poller.timeoutAtPoll, (std::vector<long>{7000, 2000}));
}

TEST(IoSessionFormatted, AResponseThatDoesNotFitIsAnUnexpectedResponse)
{
    SessionRig rig;
    rig.device().Script({{"OFF\n", S_OK}});
    long v = 0;
    const HRESULT hr = rig.session.Scanf("%ld", &v);
    EXPECT_EQ(hr, MessageHResult(MSG_UNEXPECTED_RESPONSE));
    EXPECT_EQ(rig.poller.polls, 0);
}

// ---- a reply answers only its own query ---------------------------------------------------------

// [drop] A first exchange that goes wrong in some way, then a query through each query form: it gets its
// own answer. No identity is known here: the drop is all there is. The script holds what the device
// sends; a reply still owed is its next message.
TEST(IoSessionSync, AQueryAfterAFaultGetsItsOwnAnswer)
{
    using Query = std::function<HRESULT(CIoSession&, std::string*)>;
    const struct Form {
        const char* name;
        Query query;
    } forms[] = {
        {"Queryf", [](CIoSession& s, std::string* v) { long n = 0; const HRESULT hr = s.Queryf("N?", "%ld", &n); *v = std::to_string(n); return hr; }},
        {"QueryString", [](CIoSession& s, std::string* v) { CStrA t; const HRESULT hr = s.QueryString("N?", t, kKeepTimeout); *v = t.c_str(); return hr; }},
        {"QueryNumber", [](CIoSession& s, std::string* v) { long n = 0; const HRESULT hr = s.QueryNumber("N?", &n, true, kKeepTimeout); *v = std::to_string(n); return hr; }},
        {"QueryList", [](CIoSession& s, std::string* v) {
             long n[2] = {}, got = 0;
             const HRESULT hr = s.QueryList("N?", n, 2, &got, ",", kKeepTimeout);
             *v = std::to_string(n[0]);
             return hr;
         }},
        {"WriteQueryNoPoll and ReadString", [](CIoSession& s, std::string* v) {
             CStrA t;
             HRESULT hr = s.WriteQueryNoPoll("N?", kKeepTimeout);
             if (SUCCEEDED(hr)) hr = s.ReadString(t, kKeepTimeout);
             *v = t.c_str();
             return hr;
         }},
    };
    const struct Fault {
        const char* name;
        std::function<void(SessionRig&)> first;  // the faulted exchange, with its script
        std::vector<long> waits;                 // the waits of the query forms' input drop
    } faults[] = {
        {"answered in time", [](SessionRig& r) {
             r.device().Script({{"5\n", S_OK}});
             long n = 0;
             EXPECT_EQ(r.session.Queryf("A?", "%ld", &n), S_OK);
         }, {0, 0}},
        {"a reply that does not fit, left half read", [](SessionRig& r) {
             r.device().Script({{"OFF,99\n", S_OK}});
             long n = 0;
             EXPECT_EQ(r.session.Queryf("A?", "%ld", &n), MessageHResult(MSG_UNEXPECTED_RESPONSE));
         }, {0, 0}},
        {"a read that timed out", [](SessionRig& r) {
             r.device().Script({{"", kDeviceTimeout}, {"17\n", S_OK}});  // the late reply comes after
             CStrA t;
             EXPECT_EQ(r.session.QueryString("A?", t, kKeepTimeout), kDeviceTimeout);
         }, {0, 2000, 0}},
        {"a long reply read only in part", [](SessionRig& r) {
             r.device().Script({{"1,2,", kMoreData}, {"3,4\n", S_OK}});
             long n = 0;
             EXPECT_EQ(r.session.QueryfNoPoll("A?", "%ld", &n), kMoreData);
         }, {0, 2000, 0}},
        {"a query that went out and was never read", [](SessionRig& r) {
             r.device().Script({{"17\n", S_OK}});
             EXPECT_EQ(r.session.WriteQueryNoPoll("A?", kKeepTimeout), S_OK);
         }, {0, 2000, 0}},
        {"a reply half read, then a command", [](SessionRig& r) {
             r.device().Script({{"7,8\n", S_OK}});
             long n = 0;
             EXPECT_EQ(r.session.QueryfNoPoll("A?", "%ld", &n), kMoreData);
             EXPECT_EQ(r.session.WriteString("VOLT 1", true, kKeepTimeout), S_OK);
         }, {0, 0}},
    };
    for (const Form& form : forms) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(form.name) + " after " + fault.name);
            SessionRig rig;
            fault.first(rig);
            rig.device().Script({{"42\n", S_OK}});
            std::string value;
            EXPECT_EQ(form.query(rig.session, &value), S_OK);
            EXPECT_EQ(value, "42");
            EXPECT_EQ(rig.session.discards, fault.waits);
            EXPECT_TRUE(rig.device().Drained());
        }
    }
}

// Getting back in step, over the scripted device: each row makes a fault, then runs queries of "N?"
// in turn, each with what the device sends from then on, the query's result and, where the row is
// about time, the most virtual time it may take; at the end the device has received exactly `writes`
// (from the fault on) and has nothing more to send. A timeout in a script is a wait that runs out
// there: after the sync line it is the quiet link that ends the settle. The recovery asks
// "*IDN?;*ESE?;*ESE?" (kSync) and its answer is the sync line "ZK,1;0;0" (kSyncLine); while an earlier
// attempt's answer is still owed, "*IDN?;*ESE?;*ESE?;*ESE?" (kSync3) and "ZK,1;0;0;0" (kSyncLine3).
// The identity is "ZK,1" unless the row gives another or says none is known. The I/O timeout is
// 2000 ms. A row's name begins with the rules it checks, by their names in io/reply_state.h.
TEST(IoSessionSync, GettingBackInStepThroughTheIdentity)
{
    const HRESULT kResyncFailed = MessageHResult(MSG_IO_TIMEOUT);
    const HRESULT kUnexpected = MessageHResult(MSG_UNEXPECTED_RESPONSE);
    const DeviceRead kQuiet{"", kDeviceTimeout};
    const std::string kSync = "*IDN?;*ESE?;*ESE?\n";
    const DeviceRead kSyncLine{"ZK,1;0;0\n", S_OK};
    const std::string kSync3 = "*IDN?;*ESE?;*ESE?;*ESE?\n";
    const DeviceRead kSyncLine3{"ZK,1;0;0;0\n", S_OK};
    const std::string kIdentityAlone = "*IDN?\n";
    const DeviceRead kIdentityLine{"ZK,1\n", S_OK};
    const auto syncOf = [](long numbers) { return std::string(SyncQuery(numbers).view()) + "\n"; };
    const std::string longIdentity = "Zelkor,1853eY,SN000001,1.00," + std::string(280, 'x');
    auto timedOutQuery = [](SessionRig& r) {
        r.device().Script({{"", kDeviceTimeout}});
        CStrA t;
        EXPECT_EQ(r.session.QueryString("A?", t, kKeepTimeout), kDeviceTimeout);
    };
    auto replyThatDoesNotFit = [](SessionRig& r) {
        r.device().Script({{"OFF\n", S_OK}});
        long n = 0;
        EXPECT_EQ(r.session.Queryf("A?", "%ld", &n), MessageHResult(MSG_UNEXPECTED_RESPONSE));
    };
    // A recovery the instrument answered with the sync line: it joins the numbers to its identity.
    auto joined = [&](SessionRig& r) {
        r.session.NoteReplyMismatch();
        r.device().Script({kSyncLine, kQuiet, {"42\n", S_OK}});
        CStrA t;
        EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), S_OK);
    };
    struct Query {
        std::vector<DeviceRead> script;
        HRESULT hr;       // S_OK: the query reads "42", which the script must end with
        long maxMs = -1;  // the virtual time the query may take; -1: not checked
    };
    const struct Case {
        const char* name;
        std::function<void(SessionRig&)> fault;
        std::vector<Query> queries;
        std::vector<std::string> writes;
        bool identityKnown = true;
        std::string identity = "ZK,1";
    } cases[] = {
        // A read of the driver's that timed out: the late reply comes before the sync line.
        {"[out-of-step] [recovery] a reply owed that comes late", timedOutQuery,
         {{{{"17\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}},
        // A lost reply costs nothing more: the sync line comes at once, and the settle after it.
        {"[recovery] [settle] a reply lost", timedOutQuery,
         {{{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}}, {"A?\n", kSync, "N?\n"}},
        {"[out-of-step] [recovery] a reply that does not fit its query", replyThatDoesNotFit,
         {{{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}}, {"A?\n", kSync, "N?\n"}},
        {"[out-of-step] a reply that does not fit, marked by the caller",
         [](SessionRig& r) { r.device().Script({{"9\n", S_OK}}); CStrA t; (void)r.session.QueryString("A?", t, kKeepTimeout); r.session.NoteReplyMismatch(); },
         {{{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}},
        {"[settle] a line right behind the sync line is dropped with it", replyThatDoesNotFit,
         {{{kSyncLine, {"777\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}},
        {"[settle] a line 40 ms behind the sync line is dropped with it", replyThatDoesNotFit,
         {{{kSyncLine, Later(40), {"777\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}},
        // A line cut as the attempt's time runs out: its rest comes before the next answer, and is
        // waited for before the next query goes.
        {"[settle] [rest-first] a line cut in the settle after the sync line", replyThatDoesNotFit,
         {{{kSyncLine, {"7", kMoreData}, {"", kDeviceTimeout}}, kResyncFailed}, {{{"77\n", S_OK}, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, "N?\n"}},
        // The first answer lost: the next query asks again, in a shape of its own, and its answer comes.
        {"[errs-high] [shape] the sync line lost", replyThatDoesNotFit,
         {{{}, kResyncFailed, 6000}, {{kSyncLine3, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        {"[recovery] [errs-high] the sync line garbled", replyThatDoesNotFit,
         {{{{"Z#K\n", S_OK}}, kUnexpected}, {{kSyncLine3, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        // Both answers come, late: the first answers the first attempt, the second ends the resync.
        {"[sync-pass] [shape] the sync line late, after the next query asked again", replyThatDoesNotFit,
         {{{}, kResyncFailed}, {{kSyncLine, kSyncLine3, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        // The first attempt's answer alone proves nothing of the second's: the second waits for its own,
        // and the third asks more numbers than the second, whose answer may come with fewer.
        {"[recovery] [shape] the sync line late, the next attempt's lost", replyThatDoesNotFit,
         {{{}, kResyncFailed}, {{kSyncLine}, kUnexpected}, {{{"ZK,1;0;0;0;0\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "N?\n"}},
        // The first attempt's line comes in the next query's read.
        {"[driver-read] a sync line nobody owes, in the next query's read", replyThatDoesNotFit,
         {{{}, kResyncFailed}, {{kSyncLine3, kQuiet, kSyncLine, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        // In step, a reply then late: the next recovery asks the first shape again, none being owed.
        {"[shape] in step, then a late reply", replyThatDoesNotFit,
         {{{}, kResyncFailed}, {{kSyncLine3, kQuiet, {"", kDeviceTimeout}}, kDeviceTimeout},
          {{{"17\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n", kSync, "N?\n"}},
        {"[caller-read] the sync line reaching a caller's direct read",
         [&](SessionRig& r) {
             replyThatDoesNotFit(r);
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), MessageHResult(MSG_IO_TIMEOUT));
             r.device().Script({{"ZK,1;0;0\n", S_OK}, {"31.5\n", S_OK}});
             r.session.DirectWrite("SYST:TEMP?\n");
             EXPECT_EQ(r.session.DirectRead(), "31.5\n");
         },
         {{{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "SYST:TEMP?\n", kSync, kIdentityAlone, "N?\n"}},
        // A caller's identity answer, never read, answers nothing: no wait, no resync.
        {"[nobody's] [driver-read] a direct identity query never read, its answer late",
         [](SessionRig& r) { r.session.DirectWrite("*IDN?\n"); },
         {{{{"ZK,1\n", S_OK}, {"42\n", S_OK}}, S_OK, 0}}, {"*IDN?\n", "N?\n"}},
        {"[nobody's] [identity-first] a direct identity query among others never read, its answer late",
         [](SessionRig& r) { r.session.DirectWrite("*IDN?;*OPC?\n"); },
         {{{{"ZK,1;1\n", S_OK}, {"42\n", S_OK}}, S_OK, 0}}, {"*IDN?;*OPC?\n", "N?\n"}},
        // The caller's answers, read in order, with the recovery's sync line and an identity line of
        // the instrument's own dropped between them.
        {"[caller-read] [alone] direct identity queries in every form, read in order",
         [&](SessionRig& r) {
             replyThatDoesNotFit(r);
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), MessageHResult(MSG_IO_TIMEOUT));
             r.session.DirectWrite("*IDN?;*OPC?\n:*idn?\nSYST:TEMP?\n");
             r.device().Script({{"ZK,1;0;0\n", S_OK}, {"ZK,1;1\n", S_OK}, {"ZK,1\n", S_OK}, {"ZK,1\n", S_OK}, {"31.5\n", S_OK}});
             EXPECT_EQ(r.session.DirectRead(), "ZK,1;1\n");
             EXPECT_EQ(r.session.DirectRead(), "ZK,1\n");
             EXPECT_EQ(r.session.DirectRead(), "31.5\n");
         },
         {{{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, "*IDN?;*OPC?\n:*idn?\nSYST:TEMP?\n", kSync, kIdentityAlone, "N?\n"}},
        {"[own-line] [alone] an identity line on its own, read for a query", [](SessionRig&) {},
         {{{{"ZK,1\n", S_OK}, {"42\n", S_OK}}, S_OK}}, {"N?\n"}},
        // The sync line, coming first, still ends the recovery (the identity's answer right behind it is
        // dropped in the settle).
        {"[answer-form] [settle] an identity line on its own ahead of a late reply", timedOutQuery,
         {{{{"ZK,1\n", S_OK}, {"25.5\n", S_OK}, kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kIdentityAlone, "N?\n"}},
        {"[answer-form] [settle] an identity line on its own behind a late reply", timedOutQuery,
         {{{{"25.5\n", S_OK}, {"ZK,1\n", S_OK}, kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kIdentityAlone, "N?\n"}},
        {"[answer-form] [settle] an identity line on its own during the resync, ahead of its answer", replyThatDoesNotFit,
         {{{{"ZK,1\n", S_OK}, kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, kIdentityAlone, "N?\n"}},
        // A reply lost and an identity line of the instrument's own in its place, the last recovery ended
        // at its sync line: "*IDN?" is asked too whatever the last recovery showed, and the sync line
        // ends the recovery, no quiet link.
        {"[ask-identity] [own-line] a reply lost, an identity line on its own in its place", [&](SessionRig& r) { joined(r); timedOutQuery(r); },
         {{{{"ZK,1\n", S_OK}, kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}},
         {kSync, "N?\n", "A?\n", kSync, kIdentityAlone, "N?\n"}},
        // The instrument's answer to the recovery in each form an instrument may give it: joined by ",",
        // the identity with fewer numbers, the identity alone, each answer on a line of its own. The last
        // three ask "*IDN?" too and, with no sync line by the deadline, end at its answer; from then on
        // the recovery asks "*IDN?" right behind its sync query and ends at an identity line at once.
        {"[sync] [order] the sync line joined by commas", timedOutQuery,
         {{{{"ZK,1,0,0\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}}, {"A?\n", kSync, "N?\n"}},
        // An instrument that answers no line of several queries (one that takes "*IDN?" only as a line
        // of its own): the attempt after a silent one asks "*IDN?" too, right behind its query.
        // Its one identity line ends each recovery at the deadline.
        {"[ask-identity] [identity-alone] an instrument that answers only \"*IDN?\" alone", timedOutQuery,
         {{{}, kResyncFailed, 3 * 2000}, {{kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000},
          {{{"", kDeviceTimeout}}, kDeviceTimeout}, {{kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, "N?\n"}},
        // A line of its own in the identity's place, the instrument's late answers behind it: the sync
        // line, coming before the deadline, ends the recovery, never the identity line.
        {"[at-deadline] [own-line] an identity line on its own, \"*IDN?\" asked, then the late answers", timedOutQuery,
         {{{kIdentityLine, kIdentityLine, {"17\n", S_OK}, kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kIdentityAlone, "N?\n"}},
        {"[ask-identity] [identity-alone] the identity with fewer numbers than asked", timedOutQuery,
         {{{{"ZK,1;0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000},
          {{{"", kDeviceTimeout}}, kDeviceTimeout}, {{{"ZK,1;0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}},
         {"A?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, "N?\n"}},
        {"[ask-identity] [identity-alone] the identity alone", timedOutQuery,
         {{{kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000},
          {{{"", kDeviceTimeout}}, kDeviceTimeout}, {{{"17\n", S_OK}, kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, "N?\n"}},
        {"[ask-identity] [identity-alone] [order] each answer on a line of its own", timedOutQuery,
         {{{kIdentityLine, {"0\n", S_OK}, {"0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000},
          {{{"", kDeviceTimeout}}, kDeviceTimeout},
          {{kIdentityLine, {"0\n", S_OK}, {"0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}},
         {"A?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, "N?\n"}},
        // The instrument's answers change form: an instrument taken to answer with its identity alone
        // that joins the numbers again ends its recovery at its sync line, and the next asks nothing more;
        // one that joined and then answers with its identity alone is asked "*IDN?" too, and ends at it.
        {"[identity-alone] joining again after a recovery ended at the identity alone", timedOutQuery,
         {{{kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000},
          {{{"", kDeviceTimeout}}, kDeviceTimeout}, {{kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs},
          {{{"", kDeviceTimeout}}, kDeviceTimeout}, {{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK, kReadmeQuietMs}},
         {"A?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, "N?\n"}},
        {"[ask-identity] [at-deadline] the identity alone after a recovery ended at the sync line", [&](SessionRig& r) { joined(r); timedOutQuery(r); },
         {{{kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {kSync, "N?\n", "A?\n", kSync, kIdentityAlone, "N?\n"}},
        // Each answer on a line of its own, learned, then a lost reply: the first attempt's answers come
        // late, together with the second's, 10 ms either side of the second attempt's deadline. The first
        // attempt's lines go to its answers, the second's sync query's identity line ends the recovery at
        // the deadline, and what follows it at once is dropped past the deadline too.
        {"[own-answer] [settle] [identity-alone] two attempts' answers on lines of their own, together at the deadline", timedOutQuery,
         {{{kIdentityLine, {"0\n", S_OK}, {"0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000},
          {{{"", kDeviceTimeout}}, kDeviceTimeout},
          {{}, kResyncFailed},
          {{Later(3 * 2000 - 10), kIdentityLine, {"0\n", S_OK}, {"0\n", S_OK}, kIdentityLine, kIdentityLine, Later(20), {"0\n", S_OK},
            {"0\n", S_OK}, {"0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}},
           S_OK, 3 * 2000 + kReadmeQuietMs}},
         {"A?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, kSync3, kIdentityAlone, "N?\n"}},
        {"[settle] [at-deadline] a line right behind the identity line that ended a recovery, past its deadline", timedOutQuery,
         {{{kIdentityLine, Later(3 * 2000 - 20), kIdentityLine, Later(30), {"777\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK,
           3 * 2000 + kReadmeQuietMs}},
         {"A?\n", kSync, kIdentityAlone, "N?\n"}},
        // A line cut as the time runs out behind such an identity line: it may be the recovery's own
        // numbers, each on a line of its own, still coming, so the next query gets back in step first.
        {"[settle] [at-deadline] [rest-first] a line cut in the settle after the identity line", timedOutQuery,
         {{{kIdentityLine, Later(3 * 2000 - 20), kIdentityLine, Later(30), {"7", kMoreData}, {"", kDeviceTimeout}}, kResyncFailed},
          {{{"77\n", S_OK}, kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kIdentityAlone, kSync, kIdentityAlone, "N?\n"}},
        // A caller's "*IDN?;B?" passed by a late reply; the recovery ends at its deadline at its identity lines, and
        // in the settle that caller's answer shows the end an earlier answer's (it failed), the recovery's own sync
        // line right behind. That line came: the next recovery asks its shape again and ends at its own line.
        {"[settle] [recovery] a recovery the settle shows failed keeps what the settle read", [&](SessionRig& r) {
             r.session.DirectWrite("*IDN?;B?\n");
             timedOutQuery(r);
         },
         {{{{"a\n", S_OK}, kIdentityLine, Later(3 * 2000 - 20), kIdentityLine, Later(30), {"ZK,1;b\n", S_OK}, Later(10), kSyncLine, kQuiet},
           kResyncFailed},
          {{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"*IDN?;B?\n", "A?\n", kSync, kIdentityAlone, kSync, "N?\n"}},
        // Attempts of two to nine numbers heard nothing, a caller's "B?" unread before the last; the next asks nine again.
        // A line of nine is taken for the earlier one's, passing all but that one's "*IDN?", which the first identity line
        // takes; the second ends it at its deadline, but a passed answer of three comes behind in the settle: that line
        // was older still ([order]), and the recovery fails.
        {"[settle] [at-deadline] a passed answer in the settle behind a line of its shape taken for an earlier one's", [&](SessionRig& r) {
             timedOutQuery(r);
             CStrA t;
             for (int i = 0; i < 7; ++i) EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
             r.session.DirectWrite("B?\n");
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
         },
         {{{{"ZK,1;0;0;0;0;0;0;0;0;0\n", S_OK}, Later(3 * 2000 - 20), kIdentityLine, kIdentityLine, Later(30), kSyncLine3, kQuiet}, kResyncFailed}},
         {"A?\n", kSync, kSync3, kIdentityAlone, syncOf(4), kIdentityAlone, syncOf(5), kIdentityAlone, syncOf(6), kIdentityAlone, syncOf(7),
          kIdentityAlone, syncOf(8), kIdentityAlone, "B?\n", syncOf(9), kIdentityAlone, syncOf(9), kIdentityAlone}},
        // Two attempts heard nothing; the caller's query, unread, answered late; the third attempt's sync
        // answer lost. The first two attempts' sync lines and the second's "*IDN?" answer come together:
        // that identity line is the earlier "*IDN?"'s, so the attempt fails at its deadline, and the next
        // ends at its own sync line behind the caller's answer and the third's "*IDN?" answer.
        {"[own-answer] [identity-first] an earlier attempt's \"*IDN?\" answer late, a caller's query unread behind it",
         [&](SessionRig& r) {
             timedOutQuery(r);
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
             r.session.DirectWrite("MEAS:FREQ?\n");
         },
         {{{Later(10), kSyncLine, kSyncLine3, kIdentityLine}, kUnexpected},
          {{{"50.0\n", S_OK}, kIdentityLine, {"ZK,1;0;0;0;0;0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "MEAS:FREQ?\n", "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone,
          "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "N?\n"}},
        // An instrument that answers only "*IDN?" alone, three attempts unanswered: the first it answers
        // again has its one line go to an earlier attempt's answer, no more than its own answers: it ends
        // at it at the deadline.
        {"[own-answer] an instrument that answers only \"*IDN?\" alone, its answers lost three attempts long", timedOutQuery,
         {{{}, kResyncFailed}, {{}, kResyncFailed}, {{}, kResyncFailed}, {{kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?;*ESE?\n",
          kIdentityAlone, "N?\n"}},
        // The same on instruments that answer only the first queries of a line: two numbers joined, or one
        // on a line of its own, whatever the recovery asked; more numbers than it asked are not its own.
        {"[own-answer] an instrument that answers only the first three queries of a line, its answers lost three attempts long",
         timedOutQuery,
         {{{}, kResyncFailed}, {{}, kResyncFailed}, {{}, kResyncFailed}, {{kSyncLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?;*ESE?\n",
          kIdentityAlone, "N?\n"}},
        {"[own-answer] an instrument that answers only the first two queries of a line, each on a line of its own", timedOutQuery,
         {{{}, kResyncFailed}, {{}, kResyncFailed}, {{}, kResyncFailed},
          {{kIdentityLine, {"0\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?;*ESE?\n",
          kIdentityAlone, "N?\n"}},
        {"[own-answer] more numbers than the recovery asked are an earlier answer's", timedOutQuery,
         {{{}, kResyncFailed}, {{}, kResyncFailed}, {{}, kResyncFailed}, {{kSyncLine, {"0\n", S_OK}, kIdentityLine, kQuiet}, kUnexpected}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?;*ESE?\n",
          kIdentityAlone}},
        // The same on one that answers its identity alone, learned: two attempts' answers come late, with a
        // caller's query unread behind them, the third attempt's lost. The four identity lines go to the
        // two earlier attempts' answers; the caller's answer and the third attempt's come before the
        // fourth's own, which asks a shape none of them had: their lines of numbers may still come.
        {"[own-answer] [identity-alone] an instrument that answers its identity alone: earlier attempts' answers late, a caller's query unread",
         [&](SessionRig& r) {
             timedOutQuery(r);
             r.device().Script({kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}});
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), S_OK);
             r.device().Script({{"", kDeviceTimeout}});
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kDeviceTimeout);
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
             r.session.DirectWrite("MEAS:FREQ?\n");
         },
         {{{Later(10), kIdentityLine, kIdentityLine, kIdentityLine, kIdentityLine}, kUnexpected},
          {{{"50.0\n", S_OK}, kIdentityLine, kIdentityLine, kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kIdentityAlone, "N?\n", "N?\n", kSync, kIdentityAlone, kSync3, kIdentityAlone, "MEAS:FREQ?\n",
          "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "*IDN?;*ESE?;*ESE?;*ESE?;*ESE?;*ESE?\n", kIdentityAlone, "N?\n"}},
        {"[identity] the sync line with new text", replyThatDoesNotFit,
         {{{{"ZK,1,SN2,3.0 ;+0;0\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}},
        {"[identity] an identity longer than 256 bytes", replyThatDoesNotFit,
         {{{{longIdentity + ";0;0\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}, true, longIdentity},
        {"[foreign-sync] another instrument's identity fails the call until the instrument's own comes", replyThatDoesNotFit,
         {{{{"ZK,2;0;0\n", S_OK}, kQuiet}, kUnexpected, kReadmeQuietMs}, {{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync, "N?\n"}},
        // After a reopen another instrument's late answers to lines the count missed still come, one of
        // the recovery's shape among them: the instrument's own line right behind ends the attempt.
        {"[foreign-sync] another instrument's late sync line with the instrument's own answer right behind", replyThatDoesNotFit,
         {{{{"ZK,2;0;0\n", S_OK}, {"17\n", S_OK}, {"ZK,2;0;0;0\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, "N?\n"}},
        // An identity alone of another's in the place of the recovery's "*IDN?", the instrument's own right
        // behind: a late answer (a catalog, an error text), the attempt ends at its deadline.
        {"[foreign-sync] [at-deadline] another identity in the place of \"*IDN?\", the instrument's own right behind", replyThatDoesNotFit,
         {{{kIdentityLine, {"ACME,9,SN1\n", S_OK}, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {"A?\n", kSync, kIdentityAlone, "N?\n"}},
        // Another's identity alone, a caller's "*IDN?" answer, names it; of the recovery's line nothing came,
        // which shows nothing of the instrument's answer form: the next asks "*IDN?" right behind its query.
        {"[foreign] [ask-identity] another instrument's identity alone, nothing of the recovery's line",
         [&](SessionRig& r) { replyThatDoesNotFit(r); r.session.DirectWrite("*IDN?\n"); },
         {{{{"ZK,2\n", S_OK}}, kUnexpected}, {{kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK, 3 * 2000}},
         {"A?\n", "*IDN?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        {"[foreign-sync] another instrument's identity after a query that timed out, every attempt", timedOutQuery,
         {{{{"ZK,2;0;0\n", S_OK}, kQuiet}, kUnexpected}, {{{"ZK,2;0;0\n", S_OK}, kQuiet}, kUnexpected},
          {{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync, kSync, "N?\n"}},
        {"[recovery] [errs-high] answers but no sync line", replyThatDoesNotFit,
         {{{{"17\n", S_OK}}, kUnexpected}, {{kSyncLine3, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        {"[drop] a reply in flight at the drop is dropped whole",
         [](SessionRig& r) { r.session.arrived = {{"777", kMoreData}}; r.device().Script({{"1\n", S_OK}}); },
         {{{{"42\n", S_OK}}, S_OK}}, {"N?\n"}},
        {"[drop] [rest-first] a reply in flight that does not end",
         [](SessionRig& r) { r.session.arrived = {{"777", kMoreData}}; r.device().Script({{"", kDeviceTimeout}}); },
         {{{{"1\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {kSync, "N?\n"}},
        {"[out-of-step] a drop that fails keeps the replies owed",
         [&](SessionRig& r) { r.session.DirectWrite("A?\n"); r.session.arrived = {{"", E_FAIL}}; },
         {{{{"17\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "N?\n"}},
        // Part of the failed line may be at the instrument: the line end alone goes first.
        {"[owed] [out-of-step] a query whose write failed",
         [](SessionRig& r) {
             r.device().writeResults.push_back({2, E_FAIL});
             CStrA t;
             EXPECT_EQ(r.session.QueryString("A?", t, kKeepTimeout), E_FAIL);
         },
         {{{{"17\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"\n", kSync, "N?\n"}},
        // Its reply is waited for and dropped, and no resync is needed.
        {"[caller-write] [drop] a direct query without its line end",
         [](SessionRig& r) { r.session.DirectWrite("SYST:TEMP?"); },
         {{{{"31.5\n", S_OK}, {"42\n", S_OK}}, S_OK}}, {"SYST:TEMP?", "\n", "N?\n"}},
        // Out of step, a caller's message in two writes: both go out as they are, the sync query only
        // after the caller's line has ended, with the caller's reply ahead of its answer.
        {"[caller-write] out of step, then a direct query in two writes",
         [&](SessionRig& r) { replyThatDoesNotFit(r); r.session.DirectWrite("SYST:"); r.session.DirectWrite("VERS?\n"); },
         {{{{"1999.0\n", S_OK}, kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", "SYST:", "VERS?\n", kSync, "N?\n"}},
        {"[caller-read] a question mark inside block data asks nothing",
         [](SessionRig& r) { r.session.DirectWrite("TRAC:DATA #15a?b?c\n"); r.session.DirectWrite("TRAC:DATA #0?\n"); },
         {{{{"42\n", S_OK}}, S_OK}}, {"TRAC:DATA #15a?b?c\n", "TRAC:DATA #0?\n", "N?\n"}},
        // The instrument reads whatever follows as its data.
        {"[caller-write] a block a direct write left open",
         [](SessionRig& r) { r.session.DirectWrite("TRAC:DATA #3200abc"); },
         {{{}, MessageHResult(MSG_IO_ERROR)}, {{}, MessageHResult(MSG_IO_ERROR)}},
         {"TRAC:DATA #3200abc"}},
        {"[caller-write] a block a direct write left open, then finished",
         [](SessionRig& r) {
             r.session.DirectWrite("TRAC:DATA #3200abc");
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), MessageHResult(MSG_IO_ERROR));
             r.session.DirectWrite(std::string(197, 'x'));
         },
         {{{{"42\n", S_OK}}, S_OK}}, {"TRAC:DATA #3200abc", std::string(197, 'x'), "\n", "N?\n"}},
        // No rule of reply_state.h says this: with no identity known, out of step, there is no recovery.
        {"nothing to recognise before the identity is known", replyThatDoesNotFit,
         {{{{"42\n", S_OK}}, S_OK}}, {"A?\n", "N?\n"}, false},
        // With nothing to recognise the drop's wait-out is all there is: a reply that never came is
        // waited for once, and forgotten.
        {"[drop] nothing to recognise: a reply that never came is waited for once", timedOutQuery,
         {{{kQuiet, {"42\n", S_OK}}, S_OK}, {{{"42\n", S_OK}}, S_OK, 0}}, {"A?\n", "N?\n", "N?\n"}, false},
        // An identity line that reached the machine before the recovery's query is no answer to it: read
        // before the query goes out, it answers nothing, and the attempt hears nothing of its own.
        {"[own-answer] [ask-identity] an identity line arrived before the recovery's query",
         [&](SessionRig& r) { timedOutQuery(r); r.session.NoteReplyMismatch(); r.session.arrived = {{"ZK,1\n", S_OK}}; },
         {{{kQuiet}, kResyncFailed}, {{{"17\n", S_OK}, kSyncLine3, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", kSync, kSync3, kIdentityAlone, "N?\n"}},
        // Its sync line the instrument sent on its own, arrived before the recovery's query, is no answer
        // to it: the answer that came after the query, another instrument's, fails the attempt.
        {"[own-answer] [foreign-sync] a sync line arrived before the recovery's query, another's after it",
         [&](SessionRig& r) { r.session.NoteReplyMismatch(); r.session.arrived = {kSyncLine}; },
         {{{{"ACME,9,SN1;0;0\n", S_OK}, kQuiet}, kUnexpected}}, {kSync}},
        // Out of step before any recovery, an identity line that arrived answers the first identity answer owed
        // (a caller's), passing the driver's reply that may be lost, as it would in the attempt: the next
        // caller's then takes the attempt's first line, and its "*IDN?"'s identity line ends it at the deadline.
        {"[identity-first] [own-answer] an identity line arrived before the recovery's query answers a caller's",
         [&](SessionRig& r) { timedOutQuery(r); r.session.DirectWrite("*IDN?\n*IDN?\n"); r.session.arrived = {kIdentityLine}; },
         {{{Later(2100), kIdentityLine, kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"A?\n", "*IDN?\n*IDN?\n", kSync, kIdentityAlone, "N?\n"}},
        // Another instrument's identity line, late for a failed recovery's "*IDN?", arrived before the next
        // recovery's query: no attempt reads it to fail, so it answers that "*IDN?" and keeps nothing owed; the
        // instrument's one identity line after the next one's query and "*IDN?" then ends it at the deadline.
        {"[own-answer] [foreign-sync] another's identity arrived before the recovery's query, for an earlier one's",
         [&](SessionRig& r) {
             r.session.NoteReplyMismatch();
             r.device().Script({kQuiet, {"ACME,9,SN1;0;0;0\n", S_OK}, kQuiet});
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kResyncFailed);
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), kUnexpected);
             r.session.arrived = {{"ACME,9,SN1\n", S_OK}};
         },
         {{{Later(2100), kIdentityLine, kQuiet, {"42\n", S_OK}}, S_OK}},
         {kSync, kSync3, kIdentityAlone, kSync3, kIdentityAlone, "N?\n"}},
        // A line the instrument sent on its own before the driver ended the caller's line cannot answer
        // that line: the instrument answers a line only once it has its end.
        {"[caller-write] [own-line] a line on its own before the caller's open line is ended by a query",
         [](SessionRig& r) { r.session.DirectWrite("SYST:TEMP?"); r.session.arrived = {{"U1\n", S_OK}}; },
         {{{{"31.5\n", S_OK}, {"42\n", S_OK}}, S_OK}}, {"SYST:TEMP?", "\n", "N?\n"}},
        {"[caller-write] [own-line] a line on its own before the caller's open line is ended by a command",
         [](SessionRig& r) {
             r.session.DirectWrite("SYST:TEMP?");
             r.session.arrived = {{"U1\n", S_OK}};
             EXPECT_EQ(r.session.WriteString("VOLT 1", true, kKeepTimeout), S_OK);
         },
         {{{{"31.5\n", S_OK}, {"42\n", S_OK}}, S_OK}}, {"SYST:TEMP?", "\n", "VOLT 1\n", "N?\n"}},
        // A block left open refuses the query before the caller's lines become nobody's: the caller
        // still reads its own answer once it has finished the block.
        {"[caller-write] [nobody's] a caller's identity query, then a block left open, then finished",
         [](SessionRig& r) {
             r.session.DirectWrite("*IDN?\n");
             r.session.DirectWrite("TRAC:DATA #15ab");
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), MessageHResult(MSG_IO_ERROR));
             r.session.DirectWrite("cde\n");
             r.device().Script({{"ZK,1\n", S_OK}});
             EXPECT_EQ(r.session.DirectRead(), "ZK,1\n");
         },
         {{{{"42\n", S_OK}}, S_OK}}, {"*IDN?\n", "TRAC:DATA #15ab", "cde\n", "N?\n"}},
        {"[rest-first] the rest of an answer a caller's read gave up on",
         [](SessionRig& r) {
             r.session.DirectWrite("SYST:TEMP?\nSYST:VERS?\n");
             r.device().Script({{"31", kMoreData}, {"", kDeviceTimeout}});
             EXPECT_EQ(r.session.DirectRead(), "<timeout>");
             r.device().Script({{".5\n", S_OK}, {"1999.0\n", S_OK}});
             EXPECT_EQ(r.session.DirectRead(), "1999.0\n");
         },
         {{{{"42\n", S_OK}}, S_OK}}, {"SYST:TEMP?\nSYST:VERS?\n", "N?\n"}},
        // A caller's read took a late answer of a line it had given up, in the place of its own line's:
        // the answers owed stay counted where they may come, so an earlier recovery's late sync line
        // is no sign of being in step while the caller's own answer is still on its way.
        {"[caller-ordinary] [recovery] a caller's answer still owed behind an earlier recovery's sync line",
         [&](SessionRig& r) {
             r.session.DirectWrite("C1?\n");
             r.device().Script({{"", kDeviceTimeout}});
             EXPECT_EQ(r.session.DirectRead(), "<timeout>");
             r.session.NoteReplyMismatch();
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), MessageHResult(MSG_IO_TIMEOUT));
             // The caller's write waits for nothing: the late answer of the line given up is the read's.
             r.device().Script({{"c1\n", S_OK}});
             r.session.DirectWrite("C2?\n");
             EXPECT_EQ(r.session.DirectRead(), "c1\n");
         },
         {{{kSyncLine, {"c2\n", S_OK}, {"ZK,1;0;0;0\n", S_OK}, kQuiet, {"42\n", S_OK}}, S_OK}},
         {"C1?\n", kSync, "C2?\n", kSync3, kIdentityAlone, "N?\n"}},
        // A recovery's answer lost, then a caller's identity query answered by another instrument, which
        // answers no identity query while the lost answer stands ahead of it: the next recovery takes
        // another shape than the lost one's, so that its own answer passes the identity answer too, and
        // the reply shaped like an identity that follows is the query's.
        {"[foreign] [shape] a reply shaped like an identity after a caller's identity query behind a lost recovery answer",
         [&](SessionRig& r) {
             replyThatDoesNotFit(r);
             CStrA t;
             EXPECT_EQ(r.session.QueryString("N?", t, kKeepTimeout), MessageHResult(MSG_IO_TIMEOUT));
             r.session.DirectWrite("*IDN?\n");
             r.device().Script({{"ACME,9,SN1\n", S_OK}, {"ZK,1;0;0;0\n", S_OK}, kQuiet, {"SINE,SQUARE,MYWAVE\n", S_OK}});
             EXPECT_EQ(r.session.QueryString("CAT?", t, kKeepTimeout), S_OK);
             EXPECT_EQ(std::string(t.view()), "SINE,SQUARE,MYWAVE");
         },
         {{{{"42\n", S_OK}}, S_OK}}, {"A?\n", kSync, "*IDN?\n", kSync3, kIdentityAlone, "CAT?\n", "N?\n"}},
        // A read that looked behind an identity line for another message took the first byte of one,
        // and its time ran out before the rest: the rest comes as a message of its own, and answers
        // nothing (here a line the instrument sent on its own), so the drop before the caller's query
        // still takes the answer owed, and the caller's read gets its own.
        {"[alone] [rest-first] the rest of a message whose first byte a read took behind an identity line",
         [](SessionRig& r) {
             r.device().Script({{"ZK,1\n", S_OK}, {"U", kMoreData}, {"", kDeviceTimeout}});
             CStrA t;
             EXPECT_EQ(r.session.QueryString("A?", t, kKeepTimeout), kDeviceTimeout);
             r.session.arrived = {{"5\n", S_OK}, {"17\n", S_OK}};
             r.device().Script({{"b\n", S_OK}});
             r.session.DirectWrite("B?\n");
             EXPECT_EQ(r.session.DirectRead(), "b\n");
         },
         {{{kSyncLine, kQuiet, {"42\n", S_OK}}, S_OK}}, {"A?\n", "B?\n", kSync, "N?\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        if (c.identityKnown) rig.session.SetIdentity(CStrA(c.identity) + "\r\n");
        c.fault(rig);
        for (size_t i = 0; i < c.queries.size(); ++i) {
            SCOPED_TRACE("query " + std::to_string(i + 1));
            const Query& q = c.queries[i];
            rig.device().reads.insert(rig.device().reads.end(), q.script.begin(), q.script.end());
            CStrA value;
            const Millis start = rig.session.clock.now;
            EXPECT_EQ(rig.session.QueryString("N?", value, kKeepTimeout), q.hr);
            if (SUCCEEDED(q.hr)) {
                EXPECT_EQ(std::string(value.view()), "42");
            }
            if (q.maxMs >= 0) {
                EXPECT_LE(rig.session.clock.now - start, static_cast<Millis>(q.maxMs));
            }
            EXPECT_TRUE(rig.device().Drained()) << rig.device().reads.size() << " reads left";
        }
        std::vector<std::string> writes;
        for (const DeviceWrite& w : rig.device().writes) writes.push_back(w.bytes);
        EXPECT_EQ(writes, c.writes);
        EXPECT_TRUE(rig.session.arrived.empty());
    }
}

// What a failed attempt to get back in step says: why the query was not sent, and what came. The
// attempt follows a reply that did not fit, or a query that timed out (its reply then owed ahead of
// the sync line).
TEST(IoSessionSync, AFailedResyncSaysWhatCame)
{
    const struct {
        const char* name;
        bool afterTimeout;
        std::vector<DeviceRead> script;
        DWORD id;
        const char* detail;
        const wchar_t* thread;  // the description left on the thread for the message's insert; null: none checked
        bool askedIdentity = false;  // the recovery asked "*IDN?" after its sync query
    } cases[] = {
        {"[recovery] nothing", false, {}, MSG_IO_TIMEOUT, "The instrument has not answered an earlier query; this one was not sent.",
         L"No answer to \"*IDN?;*ESE?;*ESE?\" in 6000 ms"},
        {"[recovery] nothing, after a query that timed out", true, {}, MSG_IO_TIMEOUT,
         "The instrument has not answered an earlier query; this one was not sent.", L"No answer to \"*IDN?;*ESE?;*ESE?\" in 6000 ms"},
        {"[recovery] answers, no sync line", false, {{"17\n", S_OK}, {"OFF\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument sent 2 messages, the last 'OFF', but no answer to \"*IDN?;*ESE?;*ESE?\" in 6000 ms; this query was not sent.", nullptr},
        // The rest of its own identity, its head taken by a read that timed out, names no other instrument.
        {"[foreign] the rest of its identity", false, {{"K,1,SN7;0;0\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument sent 1 message, 'K,1,SN7;0;0', but no answer to \"*IDN?;*ESE?;*ESE?\" in 6000 ms; this query was not sent.",
         nullptr},
        {"[foreign] the rest of its identity, the numbers joined by commas", false, {{"K,1,SN7,0,0\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument sent 1 message, 'K,1,SN7,0,0', but no answer to \"*IDN?;*ESE?;*ESE?\" in 6000 ms; this query was not sent.",
         nullptr},
        // The recovery says that the answer to the "*IDN?" it asked too did not come either.
        {"[ask-identity] its identity line alone", true, {{"ZK,1,SN7\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument sent 1 message, 'ZK,1,SN7', but no answer to \"*IDN?;*ESE?;*ESE?\", nor to the \"*IDN?\" asked after it, in 6000 ms;"
         " this query was not sent.",
         nullptr, true},
        // [settle] The answer came, and a message right behind it was still arriving at the deadline.
        {"[settle] a message still arriving behind the answer at the deadline", false,
         {{"ZK,1,SN7;0;0\n", S_OK}, {"7", kMoreData}, {"", kDeviceTimeout}}, MSG_IO_TIMEOUT,
         "The instrument was still sending when the time to get back in step ran out; this query was not sent.",
         L"The answer to \"*IDN?;*ESE?;*ESE?\" came, and a message behind it was still arriving 6000 ms after it went out"},
        // Never quiet to the settle's end: a message that began as the last one ended is still arriving.
        {"[settle] a message begun as the settle ends, the link never quiet", false,
         {Later(5990), {"ZK,1,SN7;0;0\n", S_OK}, Later(40), {"U1\n", S_OK}, Later(20), {"U2\n", S_OK}, kTogether, {"U", kMoreData},
          {"", kDeviceTimeout}},
         MSG_IO_TIMEOUT, "The instrument was still sending when the time to get back in step ran out; this query was not sent.",
         L"The answer to \"*IDN?;*ESE?;*ESE?\" came, and a message behind it was still arriving 6050 ms after it went out"},
        // The instrument talking on: a line begun as the deadline came, its rest past it, ends the attempt; the next
        // line, begun past the deadline, is no longer read in it.
        {"[recovery] a line whose rest came past the deadline, the instrument talking on", false,
         {Later(5990), {"17\n", S_OK}, kTogether, Later(20), {"U1\n", S_OK}, kTogether, Later(20), {"U2\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument sent 2 messages, the last 'U1', but no answer to \"*IDN?;*ESE?;*ESE?\" in 6010 ms; this query was not sent.", nullptr},
        {"[recovery] [late] a message still arriving at the deadline", false, {{"17\n", S_OK}, {"1", kMoreData}, {"", kDeviceTimeout}},
         MSG_UNEXPECTED_RESPONSE,
         "The instrument sent 2 messages, the last '17', but no answer to \"*IDN?;*ESE?;*ESE?\" in 6000 ms (one was still arriving when "
         "the time ran out); this query was not sent.",
         nullptr},
        {"[foreign-sync] another identity", false, {{"ACME,9,\x01;0;0\n", S_OK}, {"ACME,9,SN1;0;0\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument answers \"*IDN?\" with another identity, 'ACME,9,SN1', where it gave 'ZK,1,SN7'; this query was not sent.",
         nullptr},
        {"[foreign-sync] another identity, after a query that timed out", true, {{"ACME,9,SN1;0;0\n", S_OK}}, MSG_UNEXPECTED_RESPONSE,
         "The instrument answers \"*IDN?\" with another identity, 'ACME,9,SN1', where it gave 'ZK,1,SN7'; this query was not sent.",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        rig.session.SetIdentity("ZK,1,SN7\r\n");
        CStrA value;
        std::vector<DeviceWrite> writes;
        if (c.afterTimeout) {
            rig.device().Script({{"", kDeviceTimeout}});
            EXPECT_EQ(rig.session.QueryString("A?", value, kKeepTimeout), kDeviceTimeout);
            writes.push_back({"A?\n", true});
        } else {
            rig.session.NoteReplyMismatch();
        }
        writes.push_back({"*IDN?;*ESE?;*ESE?\n", true});
        if (c.askedIdentity) writes.push_back({"*IDN?\n", true});
        rig.device().reads.insert(rig.device().reads.end(), c.script.begin(), c.script.end());
        EXPECT_EQ(rig.session.QueryString("N?", value, kKeepTimeout), MessageHResult(c.id));
        ASSERT_FALSE(rig.reports().empty());
        EXPECT_EQ(rig.reports().back().id, c.id);
        EXPECT_EQ(rig.reports().back().detail, c.detail);
        EXPECT_EQ(rig.device().writes, writes);
        if (c.thread) {
            IErrorInfo* raw = nullptr;
            ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
            ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
            UniqueBstr description;
            ASSERT_EQ(info->GetDescription(description.put()), S_OK);
            EXPECT_STREQ(description.get(), c.thread);
        }
    }
}

// A recovery that found nothing: its sync answer ("ZK,1;0;0") is owed, and the session out of step.
void FailARecovery(SessionRig& rig)
{
    rig.session.SetIdentity("ZK,1\r\n");
    rig.session.NoteReplyMismatch();
    CStrA value;
    EXPECT_EQ(rig.session.QueryString("N?", value, kKeepTimeout), MessageHResult(MSG_IO_TIMEOUT));
}

// [foreign] After a recovery whose earlier answer was lost, a reply shaped like an identity (a catalog,
// an error text) is the next query's: a recovery in step leaves no identity answer owed that could
// claim it.
TEST(IoSessionSync, AReplyShapedLikeAnIdentityAfterALostRecoveryAnswer)
{
    const DeviceRead kQuiet{"", kDeviceTimeout};
    SessionRig rig;
    FailARecovery(rig);
    CStrA value;
    rig.device().Script({{"ZK,1;0;0;0\n", S_OK}, kQuiet, {"SINE,SQUARE,MYWAVE\n", S_OK}});
    EXPECT_EQ(rig.session.QueryString("CAT?", value, kKeepTimeout), S_OK);
    EXPECT_EQ(std::string(value.view()), "SINE,SQUARE,MYWAVE");
    // Another instrument answering the caller's identity query is no answer of the driver's.
    rig.session.DirectWrite("*IDN?\n");
    rig.device().Script({{"ACME,9,SN1\n", S_OK}, {"42\n", S_OK}});
    EXPECT_EQ(rig.session.QueryString("N?", value, kKeepTimeout), S_OK);
    EXPECT_EQ(std::string(value.view()), "42");
    EXPECT_TRUE(rig.device().Drained());
}

// [initialize] Initialize's identity over a link that may carry what an earlier session left on its
// way (a serial port keeps it).
TEST(IoSessionIdentity, InitializeTakesTheLastIdentityLineBeforeTheLinkIsQuiet)
{
    const DeviceRead kQuiet{"", kDeviceTimeout};
    const struct Row {
        const char* name;
        std::vector<DeviceRead> arrived;  // on the machine before the query
        std::vector<DeviceRead> script;
        HRESULT hr;
        const char* answer;
        const char* other;
    } rows[] = {
        {"the answer", {}, {{"ZK,1,SN7\n", S_OK}, kQuiet}, S_OK, "ZK,1,SN7", ""},
        {"a line left on the link before the query is dropped", {{"SINE,SQUARE,MYWAVE\n", S_OK}}, {{"ZK,1,SN7\n", S_OK}, kQuiet},
         S_OK, "ZK,1,SN7", ""},
        {"a catalog still on its way, then the answer", {}, {{"SINE,SQUARE,MYWAVE\n", S_OK}, {"ZK,1,SN7\n", S_OK}, kQuiet}, S_OK, "ZK,1,SN7", ""},
        {"an error text still on its way, then the answer", {}, {{"-113,Undefined header\n", S_OK}, {"ZK,1,SN7\n", S_OK}, kQuiet}, S_OK,
         "ZK,1,SN7", "-113,Undefined header"},
        {"an identity-shaped line, another line, then the answer", {},
         {{"SINE,SQUARE,W2\n", S_OK}, {"c4\n", S_OK}, {"ZK,1,SN7\n", S_OK}, kQuiet}, S_OK, "ZK,1,SN7", "c4"},
        {"an identity of any length", {}, {{"ZK,1," + std::string(300, 's') + "\n", S_OK}, kQuiet}, S_OK, "", ""},
        {"a recovery's answer still on its way, then the answer", {}, {{"ZK,1,SN7;0;0\n", S_OK}, {"ZK,1,SN7\n", S_OK}, kQuiet}, S_OK,
         "ZK,1,SN7", "ZK,1,SN7;0;0"},
        {"a recovery's answer alone", {}, {{"ZK,1,SN7;0;0\n", S_OK}, kQuiet}, kDeviceTimeout, "", "ZK,1,SN7;0;0"},
        {"no identity-shaped line", {}, {{"17\n", S_OK}, kQuiet}, kDeviceTimeout, "", "17"},
        {"an identity-shaped line, then another line, then nothing", {}, {{"SINE,SQUARE,W2\n", S_OK}, {"c4\n", S_OK}, kQuiet},
         kDeviceTimeout, "", "c4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionRig rig;
        rig.session.arrived.insert(rig.session.arrived.end(), row.arrived.begin(), row.arrived.end());
        rig.device().reads.insert(rig.device().reads.end(), row.script.begin(), row.script.end());
        CStrA answer, other;
        const Millis start = rig.session.clock.now;
        EXPECT_EQ(rig.session.QueryIdentity(answer, other), row.hr);
        if (row.hr == S_OK) {
            if (*row.answer) {
                EXPECT_EQ(std::string(answer.view()), row.answer);
            } else {
                EXPECT_EQ(answer.size(), 305u);
            }
        }
        EXPECT_EQ(std::string(other.view()), row.other);
        EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"*IDN?\n", true}}));
        EXPECT_TRUE(rig.device().Drained());
        // On a healthy instrument: its exchange and the quiet moment after it; the session in step, its
        // next query goes out alone ([out-of-step]).
        if (row.hr == S_OK) {
            EXPECT_LE(rig.session.clock.now - start, static_cast<Millis>(kReadmeQuietMs));
            rig.session.SetIdentity(answer);
            rig.device().Script({{"42\n", S_OK}});
            CStrA value;
            EXPECT_EQ(rig.session.QueryString("N?", value, kKeepTimeout), S_OK);
            EXPECT_EQ(rig.device().writes, (std::vector<DeviceWrite>{{"*IDN?\n", true}, {"N?\n", true}}));
        }
    }
}

// [initialize] An instrument that keeps sending, a line every 30 ms, its identity among them:
// Initialize fails naming the identity and the last line, at its timeout and a quiet wait after it at
// most.
TEST(IoSessionIdentity, AnInstrumentThatKeepsTalkingAfterItsIdentity)
{
    SessionRig rig;
    rig.device().Script({{"@@ 0\n", S_OK}, Later(30), {"ZK,1,SN7\n", S_OK}});
    for (int n = 1; n < 80; ++n) rig.device().Script({Later(30), {"@@ " + std::to_string(n) + "\n", S_OK}});
    CStrA answer, other;
    const Millis start = rig.session.clock.now;
    EXPECT_EQ(rig.session.QueryIdentity(answer, other), MessageHResult(MSG_UNEXPECTED_RESPONSE));
    ASSERT_FALSE(rig.reports().empty());
    const std::string detail = rig.reports().back().detail;
    EXPECT_EQ(detail.rfind("The instrument went on sending after \"*IDN?\" (the last line '@@ ", 0), 0u) << detail;
    EXPECT_NE(detail.find("an identity among them, 'ZK,1,SN7'), the link never quiet for 50 ms: which line answered cannot be told."),
              std::string::npos)
        << detail;
    EXPECT_TRUE(other.empty());
    EXPECT_LE(rig.session.clock.now - start, static_cast<Millis>(2000 + kReadmeQuietMs));
}

// [initialize] A line that begins in the quiet after the timeout and is still arriving when that quiet
// ends is cut there: Initialize fails within its bound rather than waiting for the line's end.
TEST(IoSessionIdentity, ALineStillArrivingWhenTheQuietEndsIsCut)
{
    SessionRig rig;
    rig.device().Script({{"@@ 0\n", S_OK}});
    for (int n = 1; n < 67; ++n) rig.device().Script({Later(30), {"@@ " + std::to_string(n) + "\n", S_OK}});
    rig.device().Script({Later(30), {"@@ 6", kMoreData}, {"", kDeviceTimeout}});
    CStrA answer, other;
    const Millis start = rig.session.clock.now;
    EXPECT_EQ(rig.session.QueryIdentity(answer, other), MessageHResult(MSG_UNEXPECTED_RESPONSE));
    ASSERT_FALSE(rig.reports().empty());
    EXPECT_EQ(rig.reports().back().detail.rfind("The instrument went on sending after \"*IDN?\" (the last line '@@ 6'", 0), 0u)
        << rig.reports().back().detail;
    EXPECT_EQ(rig.session.clock.now - start, static_cast<Millis>(2000 + kReadmeQuietMs));
}

// [initialize] A new connection: no quiet wait after the first identity line, and lines behind it are
// not read.
TEST(IoSessionIdentity, ANewConnectionTakesTheFirstIdentityLine)
{
    SessionRig rig;
    rig.session.FreshLink();
    rig.device().Script({{"@@ 0\n", S_OK}, {"ZK,1,SN7\n", S_OK}, {"@@ 1\n", S_OK}});
    CStrA answer, other;
    const Millis start = rig.session.clock.now;
    EXPECT_EQ(rig.session.QueryIdentity(answer, other), S_OK);
    EXPECT_EQ(std::string(answer.view()), "ZK,1,SN7");
    EXPECT_EQ(rig.session.clock.now, start);
    EXPECT_EQ(rig.device().reads.size(), 1u);
}

// [recovery] [settle] Every wait for the rest of a message in the resync and its settle ends at the
// deadline of the attempt, so that bytes arriving late cannot stretch it.
TEST(IoSessionSync, EveryWaitOfAnAttemptEndsAtItsDeadline)
{
    const DeviceRead kQuiet{"", kDeviceTimeout};
    SessionRig rig;
    rig.session.SetIdentity("ZK,1\r\n");
    rig.device().Script({{"", kDeviceTimeout}});
    CStrA t;
    EXPECT_EQ(rig.session.QueryString("A?", t, kKeepTimeout), kDeviceTimeout);
    // The reply owed may still come: no drop waits for it, the resync reads a late reply, its sync
    // line and a quiet link. The look at what arrived before its query goes out waits for nothing.
    rig.device().Script({{"17\n", S_OK}, {"ZK,1;0;0\n", S_OK}, kQuiet, {"42\n", S_OK}});
    rig.session.restDeadlines.clear();
    const Millis start = rig.session.clock.now;
    EXPECT_EQ(rig.session.QueryString("N?", t, kKeepTimeout), S_OK);
    const std::vector<Millis>& d = rig.session.restDeadlines;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], start);
    for (size_t i = 1; i < d.size(); ++i) EXPECT_EQ(d[i], start + 3 * 2000) << "read " << i;
}

// [drop] [out-of-step] Talk while the caller's open line waits for its end is listened to once, for the call's one
// wait-out (one I/O timeout and 10 s more): the query's own drop does not listen again, nor wait again for the answer
// owed to that line when it has not come as the talk ends; the recovery goes out right behind the caller's line end.
TEST(IoSessionSync, TalkBeforeTheCallersLineEndsIsListenedToOnce)
{
    struct Case {
        const char* what;
        int talk;          // lines 30 ms apart
        DeviceRead after;  // what comes as the talk ends, before the line's answer
        Millis bound;
    };
    const Case cases[] = {
        {"an instrument that never pauses", 400, {"@@ rest\n", S_OK}, 2000 + kMaxDropMs + kReadmeQuietMs},
        {"the line's answer 1.5 s after the talk", 370, Later(1500), 2000 + kMaxDropMs + 3 * 2000 + kReadmeQuietMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRig rig;
        rig.session.SetIdentity("ZK,1\r\n");
        rig.session.DirectWrite("C1?");
        for (int n = 0; n < c.talk; ++n) rig.device().Script({kTogether, Later(30), {"@@ " + std::to_string(n) + "\n", S_OK}});
        const Millis start = rig.session.clock.now;
        rig.device().Script({c.after, {"c1\n", S_OK}, {"ZK,1;0;0\n", S_OK}, {"", kDeviceTimeout}, {"42\n", S_OK}});
        CStrA t;
        EXPECT_EQ(rig.session.QueryString("N?", t, kKeepTimeout), S_OK);
        EXPECT_EQ(std::string(t.view()), "42");
        ASSERT_GE(rig.device().writes.size(), 3u);
        EXPECT_EQ(rig.device().writes[1].bytes, "\n");
        EXPECT_EQ(rig.device().writes[2].bytes.rfind("*IDN?;*ESE?;*ESE?", 0), 0u) << rig.device().writes[2].bytes;
        EXPECT_LE(rig.session.clock.now - start, static_cast<Millis>(c.bound));
    }
}

// [drop] [rest-first] An instrument that talks through a query's own drop to its cap puts the session out
// of step. The last message heard was whole and nothing had begun behind it: no rest is owed, and the
// recovery's sync line, come right behind, ends the recovery.
TEST(IoSessionSync, ADropCutOffAtItsCapLeavesNoRest)
{
    SessionRig rig;
    rig.session.SetIdentity("ZK,1\r\n");
    for (int n = 0; n < 400; ++n) rig.device().Script({kTogether, Later(30), {"@@ " + std::to_string(n) + "\n", S_OK}});
    rig.device().Script({{"ZK,1;0;0\n", S_OK}, {"", kDeviceTimeout}, {"42\n", S_OK}});
    CStrA t;
    EXPECT_EQ(rig.session.QueryString("N?", t, kKeepTimeout), S_OK);
    EXPECT_EQ(std::string(t.view()), "42");
    ASSERT_EQ(rig.device().writes.size(), 2u);
    EXPECT_EQ(rig.device().writes[0].bytes, "*IDN?;*ESE?;*ESE?\n");
}

// [caller-read] [give-up] A caller's direct read has one wait: the messages it drops do not start it
// again.
TEST(IoSessionSync, ADirectReadHasOneDeadline)
{
    SessionRig rig;
    FailARecovery(rig);
    rig.session.DirectWrite("SYST:TEMP?\n*IDN?\n");
    rig.device().Script({{"ZK,1;0;0\n", S_OK}});
    const Millis start = rig.session.clock.now;
    EXPECT_EQ(rig.session.DirectRead(), "<timeout>");
    EXPECT_EQ(rig.session.clock.now - start, 2000u);
    // The reads' first waits: the whole timeout, then what was left of it (no time passed in between).
    EXPECT_EQ(rig.session.discards.back(), 2000);
    EXPECT_EQ(rig.session.restDeadlines.back(), start + 2000);
    // The line is given up: the next read is the next line's.
    rig.device().Script({{"ZK,1\n", S_OK}});
    EXPECT_EQ(rig.session.DirectRead(), "ZK,1\n");
}

// [recovery-shape] The read leaves the answer of the caller's next line to the next read (reading on,
// it dropped it, and the read after took a later line's).
TEST(IoSessionSync, ADirectReadGivesUpALineOfTheRecoverysShape)
{
    SessionRig rig;
    FailARecovery(rig);
    rig.session.DirectWrite("*IDN?;*ESE?;*ESE?\nC1?\n");
    rig.device().Script({{"ZK,1;0;0\n", S_OK}, {"c1\n", S_OK}});
    const Millis start = rig.session.clock.now;
    EXPECT_EQ(rig.session.DirectRead(), "<timeout>");
    EXPECT_EQ(rig.session.clock.now, start);
    EXPECT_EQ(rig.session.DirectRead(), "c1\n");
    EXPECT_TRUE(rig.device().Drained());
}

// A caller's read of an identity line that answers nothing the read waits for.
TEST(IoSessionSync, ADirectReadOfAnIdentityLine)
{
    const DeviceRead kQuiet{"", kDeviceTimeout};
    const struct Row {
        const char* name;
        const char* lines;
        std::vector<DeviceRead> script;
        std::vector<std::string> reads;
        long maxMs = -1;  // the virtual time the reads may take; -1: not checked
    } rows[] = {
        {"[alone] followed by the answer", "SYST:TEMP?\n", {{"ZK,1\n", S_OK}, {"31.5\n", S_OK}}, {"31.5\n"}},
        // Taken once the link is quiet behind it, not at the read's timeout.
        {"[alone] alone: a healthy answer that repeats the identity", "SYST:TEXT?\n", {{"ZK,1,TEXT\n", S_OK}, kQuiet}, {"ZK,1,TEXT\n"}, kReadmeQuietMs},
        {"[later-identity] an erroneous query, then the identity query", "BAD?\n*IDN?\n", {{"ZK,1,SN7\n", S_OK}}, {"ZK,1,SN7\n"}},
        {"[later-identity] an erroneous query, the identity query, then another", "BAD?\n*IDN?\nSYST:TEMP?\n", {{"ZK,1\n", S_OK}, {"31.5\n", S_OK}},
         {"ZK,1\n", "31.5\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionRig rig;
        rig.session.SetIdentity("ZK,1\r\n");
        rig.session.DirectWrite(row.lines);
        rig.device().reads.insert(rig.device().reads.end(), row.script.begin(), row.script.end());
        const Millis start = rig.session.clock.now;
        for (const std::string& expected : row.reads) EXPECT_EQ(rig.session.DirectRead(), expected);
        if (row.maxMs >= 0) {
            EXPECT_LE(rig.session.clock.now - start, static_cast<Millis>(row.maxMs));
        }
        EXPECT_TRUE(rig.device().Drained());
    }
}

} // namespace
} // namespace zk::test::io_io_session
