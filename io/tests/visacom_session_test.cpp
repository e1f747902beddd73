// The VISA-COM session end to end: the driver's session over the project's VISA-COM layer, talking
// over real loopback sockets to the simulated source. Its own program (see visacom/CMakeLists.txt):
// it needs the layer registered, and one case runs with the layer unregistered.
#include "io/visacom_session.h"
#include "simsource/sim_source.h"
#include "io/tests/scripted_device.h"
#include "testsupport/com_error_text.h"
#include "testsupport/recording_reporter.h"
#include "testsupport/visa_com_fakes.h"
#include "base/textconv.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

namespace zk::test::io_visacom_session {
namespace {

using zk::CStrA;
using zk::CVisaComSession;
using zk::test::Hex;
using zk::test::LastErrorText;
using zk::test::RecordingReporter;

// The casts are needed because these values have the top bit set and do not fit a signed 32-bit
// integer as written.
constexpr HRESULT kVisaTimeout = static_cast<HRESULT>(0x80040015);
constexpr HRESULT kVisaLocked = static_cast<HRESULT>(0x8004000F);
constexpr HRESULT kVisaInvEvent = static_cast<HRESULT>(0x80040026);
constexpr HRESULT kVisaInvProt = static_cast<HRESULT>(0x80040079);
// Reports print this id in decimal, as 1073676314.
constexpr long kAttrTimeout = 0x3FFF001A;

// Counts the status polls the session makes after its operations. It succeeds each time, so a
// polled call that went well returns S_OK.
class CountingPoller : public zk::IInstrErrorPoller {
public:
    HRESULT PollInstrumentStatus() override { ++polls; return S_OK; }
    int polls = 0;
};

// Enum words are not needed by these exchanges; any request for one is a test failure.
class NoEnums : public zk::IEnumFormatter {
public:
    HRESULT FormatEnum(const CStrA& type, long, CStrA&) override { ADD_FAILURE() << "FormatEnum " << type.c_str(); return E_FAIL; }
    HRESULT ParseEnum(const CStrA& type, const CStrA&, long*) override { ADD_FAILURE() << "ParseEnum " << type.c_str(); return E_FAIL; }
    // Answers quietly, unlike the two conversions above: asking for a length does not fail the
    // test.
    long GetMaxEnumLength(const CStrA&) override { return 0; }
};

// Opens one real session to a simulated source for each test. Start-up runs COM, source, session,
// and tear-down runs the reverse, because the session holds COM pointers and a connection to the
// source.
class VisaComSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED rather than S_OK, because a thread that already has COM initialised gets
        // S_FALSE. Either result must be balanced by the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // The source must be running before its resource string is used to open the session.
        ASSERT_TRUE(source.Start());
        ASSERT_EQ(Hex(session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums)), Hex(S_OK))
            << (reporter.reports.empty() ? "" : reporter.last().detail);
    }
    void TearDown() override
    {
        // The session object itself is destroyed after TearDown, when COM is already shut down, so
        // its interface pointers have to be released here.
        EXPECT_EQ(session.Close(), S_OK);
        source.Stop();
        CoUninitialize();
    }
    // The one report a refusal made: its message id, inserts and detail.
    std::string LastReport() const
    {
        // Tests stream this text into failure messages on success and failure alike, so it must
        // cope with no report at all.
        if (reporter.reports.empty()) return "<none>";
        const auto& r = reporter.last();
        // Gives, for an id of 12 with inserts a and b, "12 [a|b|] detail". The bar after each
        // insert keeps an empty insert visible.
        std::string text = std::to_string(r.id) + " [";
        for (const auto& s : r.inserts) text += s + "|";
        return text + "] " + r.detail;
    }

    // The order of these members matters: the session is declared last and so destroyed first,
    // while the poller, reporter and enum formatter it was given pointers to still exist.
    zk::sim::SimSource source;
    CountingPoller poller;
    RecordingReporter reporter;
    NoEnums enums;
    CVisaComSession session;
};

TEST_F(VisaComSessionTest, OpenSetsUpARawSocketForLineFeedMessages)
{
    // The out values start at something other than the expected result, so a getter that returns
    // S_OK without writing is caught.
    char term = 0;
    bool termEnabled = false, sendEnd = false;
    long type = -1, timeout = 0;
    CStrA sessionClass, name;
    EXPECT_EQ(session.GetTerminationCharacter(&term), S_OK);
    EXPECT_EQ(session.GetTerminationCharacterEnabled(&termEnabled), S_OK);
    EXPECT_EQ(session.GetSendEndEnabled(&sendEnd), S_OK);
    EXPECT_EQ(session.GetSessionInfo()->GetInterfaceType(&type), S_OK);
    EXPECT_EQ(session.GetSessionInfo()->GetSessionClass(sessionClass), S_OK);
    EXPECT_EQ(session.GetSessionInfo()->GetResourceName(name), S_OK);
    EXPECT_EQ(session.GetTimeout(&timeout), S_OK);
    EXPECT_EQ(term, '\n');
    EXPECT_TRUE(termEnabled);
    EXPECT_TRUE(sendEnd);
    EXPECT_EQ(type, zk::kVisaIntfTcpip);
    EXPECT_EQ(sessionClass, "SOCKET");
    EXPECT_EQ(name, source.Resource().c_str());
    // The timeout in milliseconds that a newly opened session has before anything calls
    // SetTimeout.
    EXPECT_EQ(timeout, 2000);

    // The direct face hands out counted references; interfaces the layer lacks come back null.
    struct Case { const char* name; std::function<HRESULT(IUnknown**)> get; HRESULT hr; bool present; };
    // The casts to IUnknown** let one table hold getters of different interface types; they work
    // because a COM interface pointer can be used as its IUnknown base. An interface the socket
    // lacks is S_OK with a null pointer, not an error, so callers must test the pointer.
    auto* direct = session.GetDirectIo();
    const Case cases[] = {
        {"IVisaSession", [&](IUnknown** p) { return direct->GetIVisaSessionPointer(reinterpret_cast<IVisaSession**>(p)); }, S_OK, true},
        {"IFormattedIO488", [&](IUnknown** p) { return direct->GetIFormattedIO488Pointer(reinterpret_cast<IFormattedIO488**>(p)); }, S_OK, true},
        {"IMessage", [&](IUnknown** p) { return direct->GetIMessagePointer(reinterpret_cast<IMessage**>(p)); }, S_OK, true},
        {"IEventManager", [&](IUnknown** p) { return direct->GetIEventManagerPointer(reinterpret_cast<IEventManager**>(p)); }, S_OK, true},
        {"IRegister", [&](IUnknown** p) { return direct->GetIRegisterPointer(reinterpret_cast<IRegister**>(p)); }, S_OK, false},
        {"ISharedRegister", [&](IUnknown** p) { return direct->GetISharedRegisterPointer(reinterpret_cast<ISharedRegister**>(p)); }, S_OK, false},
        {"IAsyncMessage", [&](IUnknown** p) { return direct->GetIAsyncMessagePointer(reinterpret_cast<IAsyncMessage**>(p)); }, S_OK, false},
    };
    for (const Case& c : cases) {
        // A new ComPtr per row releases the counted reference at the end of the iteration;
        // otherwise the getters would leave references that keep the VISA-COM objects alive after
        // Close.
        zk::ComPtr<IUnknown> p;
        EXPECT_EQ(Hex(c.get(p.put())), Hex(c.hr)) << c.name;
        EXPECT_EQ(static_cast<bool>(p), c.present) << c.name;
    }

    // The serial set-up's path: the session pointer, asked for ISerial, which a socket lacks.
    zk::ComPtr<IVisaSession> vi;
    ASSERT_EQ(direct->GetIVisaSessionPointer(vi.put()), S_OK);
    zk::ComPtr<ISerial> serial;
    // Unlike the getters above, a plain query for a missing interface fails with E_NOINTERFACE.
    EXPECT_EQ(Hex(vi.query_to(serial.put())), Hex(E_NOINTERFACE));
}

// Mixes buffered session calls with a direct write on the same connection and checks that the
// source receives the lines in call order.
TEST_F(VisaComSessionTest, BufferedQueriesReachTheSourceAndPoll)
{
    EXPECT_EQ(session.WriteString("VOLT 230.5", true, zk::kKeepTimeout), S_OK);
    CStrA reply;
    EXPECT_EQ(session.QueryString("VOLT?", reply, zk::kKeepTimeout), S_OK) << LastReport();
    EXPECT_EQ(reply, "230.5");
    // One poll for the write and one for the query, which counts as a single operation although it
    // both sends and reads.
    EXPECT_EQ(poller.polls, 2);
    // The direct face sends the text as it is given, so the caller supplies the line end that
    // session.WriteString adds by itself.
    EXPECT_EQ(session.GetDirectIo()->WriteString(zk::UniqueBstr(zk::BstrFromA("FREQ 60\n")).get()), S_OK);
    EXPECT_EQ(session.QueryString("FREQ?", reply, zk::kKeepTimeout), S_OK);
    EXPECT_EQ(reply, "60");
    const auto transcript = source.Transcript();
    // The source records lines without their line ends.
    const std::vector<std::string> expected = {"VOLT 230.5", "VOLT?", "FREQ 60", "FREQ?"};
    EXPECT_EQ(transcript, expected);
}

// The reply to BIG? is 7 header bytes, 10000 data bytes and a line end, 10008 in all. Read in
// pieces of 4096 it arrives as 4096, 4096 and 1816 bytes, so two reads fill the buffer and the
// third ends at the line end.
TEST_F(VisaComSessionTest, UnbufferedReadsMapCountAndTerminatorStatuses)
{
    source.SetBlock("BIG", std::string(10000, 'x'));
    // The count of bytes written is optional; null means the caller does not want it.
    ASSERT_EQ(session.LowLevelWriteStringNoPoll(CStrA("BIG?\n"), nullptr, zk::kKeepTimeout), S_OK);
    std::string received;
    std::vector<HRESULT> statuses;
    HRESULT hr = S_OK;
    do {
        BYTE chunk[4096];
        long got = -1;
        hr = session.LowLevelReadNoPoll(chunk, 4096, &got, zk::kKeepTimeout);
        // kMoreData is a success code, so SUCCEEDED lets it through and the loop condition tells
        // it apart from the end of the message.
        ASSERT_TRUE(SUCCEEDED(hr)) << Hex(hr);
        received.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
        // The size limit in the loop condition stops a session that keeps reporting more data from
        // hanging the test.
        statuses.push_back(hr);
    } while (hr == zk::kMoreData && statuses.size() < 10);
    EXPECT_EQ(received, "#510000" + std::string(10000, 'x') + "\n");
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], zk::kMoreData);
    EXPECT_EQ(statuses[2], S_OK) << "the terminator ends the message";
    // The NoPoll forms leave the poller alone, even across several reads.
    EXPECT_EQ(poller.polls, 0);

    // The polled form reports the poll's result instead of the more-data status.
    ASSERT_EQ(session.LowLevelWriteStringNoPoll(CStrA("BIG?\n"), nullptr, zk::kKeepTimeout), S_OK);
    BYTE chunk[4096];
    long got = 0;
    // This read also fills its 4096 bytes with more of the reply to come, yet returns S_OK. A
    // caller who needs to know whether data remains must use the NoPoll form.
    EXPECT_EQ(session.LowLevelRead(chunk, 4096, &got, zk::kKeepTimeout), S_OK);
    EXPECT_EQ(poller.polls, 1);
}

// Block data holding the bytes that end or split a line. The termination character is on for a
// socket, so the layer's reads stop at every line feed, in the data too: the data is read to its
// announced length all the same, and the next query gets its own reply, not the rest of the block.
TEST_F(VisaComSessionTest, BlockDataIsReadWholeWhateverBytesItHolds)
{
    // Four ways to fetch the same block. Each sends the query, reads the reply and hands the data
    // back as a string, so one loop can compare them.
    struct Path {
        const char* name;
        std::function<HRESULT(CVisaComSession&, std::string&)> read;
    } paths[] = {
        {"typed read into an array", [](CVisaComSession& s, std::string& data) {
             RETURN_IF_FAILED(s.WriteString("TRAC:DATA?", true, zk::kKeepTimeout));
             // Larger than the longest block below, which has 6 bytes, so the buffer size does not
             // limit the read.
             BYTE bytes[64];
             long actual = 0;
             RETURN_IF_FAILED(s.ReadIEEEBlock(bytes, 64, &actual, false, true, zk::kKeepTimeout));
             data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(actual));
             return S_OK;
         }},
        {"typed read into a safe array", [](CVisaComSession& s, std::string& data) {
             RETURN_IF_FAILED(s.WriteString("TRAC:DATA?", true, zk::kKeepTimeout));
             SAFEARRAY* psa = nullptr;
             RETURN_IF_FAILED(s.ReadIEEEBlock(&psa, zk::kIoElementByte, false, true, zk::kKeepTimeout));
             // The read allocates the array and passes ownership to the caller; the holder
             // destroys it once the bytes have been copied out.
             zk::UniqueSafeArray array(psa);
             data.assign(static_cast<const char*>(array.get()->pvData), array.get()->rgsabound[0].cElements);
             return S_OK;
         }},
        {"formatted query into an array", [](CVisaComSession& s, std::string& data) {
             BYTE bytes[64];
             // Works in both directions: the capacity of the array goes in, and the number of
             // elements read comes out.
             int32_t count = 64;
             RETURN_IF_FAILED(s.Queryf("TRAC:DATA?", "%#b", &count, bytes));
             data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
             return S_OK;
         }},
        {"formatted query into a safe array", [](CVisaComSession& s, std::string& data) {
             SAFEARRAY* psa = nullptr;
             RETURN_IF_FAILED(s.Queryf("TRAC:DATA?", "%$Sb", &psa));
             zk::UniqueSafeArray array(psa);
             data.assign(static_cast<const char*>(array.get()->pvData), array.get()->rgsabound[0].cElements);
             return S_OK;
         }},
    };
    // Line feeds inside, at the start and at the end of the data, then a block made only of
    // control bytes. The explicit lengths are needed because some blocks contain a zero byte.
    const std::string blocks[] = {
        std::string("a\nb\r\0c", 6),
        std::string("\nfirst", 6),
        std::string("last\r\n", 6),
        std::string("\n\r\0\n", 4),
    };
    for (const Path& p : paths) {
        for (const std::string& block : blocks) {
            SCOPED_TRACE(std::string(p.name) + ", block " + zk::test::Printable(block));
            // The session is shared by all sixteen combinations, so bytes left over from one round
            // would spoil a later one too.
            source.SetBlock("TRAC:DATA", block);
            std::string data;
            EXPECT_EQ(Hex(p.read(session, data)), Hex(S_OK)) << LastReport();
            // Printable makes control bytes readable in a failure message.
            EXPECT_EQ(zk::test::Printable(data), zk::test::Printable(block));
            CStrA identity;
            // Checks that the block's own line end was consumed. If it were left behind, this
            // query would read it as an empty reply.
            EXPECT_EQ(session.QueryString("*IDN?", identity, zk::kKeepTimeout), S_OK) << LastReport();
            EXPECT_EQ(identity, "Zelkor,1853eY,SN000001,1.00") << "the next query's own reply";
        }
    }
}

TEST_F(VisaComSessionTest, TimeoutArgumentAppliesToOneReadOnly)
{
    // Set well above the 300 ms passed to the read, so the elapsed time shows which of the two was
    // used.
    ASSERT_EQ(session.SetTimeout(3000), S_OK);
    // The source drops the answer to the next query, which leaves the read nothing to receive
    // until its time is up.
    source.SwallowReplies(1);
    ASSERT_EQ(session.LowLevelWriteStringNoPoll(CStrA("*OPC?\n"), nullptr, zk::kKeepTimeout), S_OK);
    CStrA text;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Hex(session.LowLevelReadStringNoPoll(text, 100, 300)), Hex(kVisaTimeout));
    // The 2000 ms limit lies between the 300 ms argument and the session's 3000 ms, with room for
    // a slow machine.
    EXPECT_LT(GetTickCount64() - start, 2000u);
    long timeout = 0;
    EXPECT_EQ(session.GetTimeout(&timeout), S_OK);
    // The session's own timeout has to come back even though the read failed; otherwise later
    // calls would run with 300 ms.
    EXPECT_EQ(timeout, 3000);
}

// Direct reads take no size from the caller. They collect up to the line end and return the reply
// as sent, block header and line end included.
TEST_F(VisaComSessionTest, DirectReadsCollectTheWholeResponse)
{
    source.SetBlock("BIG", std::string(10000, 'y'));
    auto* direct = session.GetDirectIo();
    ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("BIG?\n")).get()), S_OK);
    zk::UniqueSafeArray data;
    // The top bit is clear, so this is a success code and not an error. Direct callers should test
    // with SUCCEEDED, since a complete reply does not come back as S_OK.
    EXPECT_EQ(Hex(direct->ReadBytes(data.put())), Hex(0x00040005));
    ASSERT_TRUE(data);
    // The extra 8 are the 7 characters of "#510000" and the line end.
    EXPECT_EQ(data.get()->rgsabound[0].cElements, 10000u + 8u);

    ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("BIG?\n")).get()), S_OK);
    zk::UniqueBstr text;
    EXPECT_EQ(Hex(direct->ReadString(text.put())), Hex(0x00040005));
    EXPECT_EQ(SysStringLen(text.get()), 10000u + 8u);

    zk::UniqueSafeArray bytes(SafeArrayCreateVector(VT_UI1, 0, 5));
    std::memcpy(bytes.get()->pvData, "*CLS\n", 5);
    LONGLONG written = 0;
    // WriteBytes takes the address of a SAFEARRAY pointer. Passing a copy leaves ownership with
    // the holder, which frees the array at the end.
    SAFEARRAY* psa = bytes.get();
    EXPECT_EQ(direct->WriteBytes(&psa, &written), S_OK);
    EXPECT_EQ(written, 5);
    ASSERT_TRUE(source.WaitForReplies(2, 2000));
}

// A direct read that finds no line end in 64 MiB gives the table's failure once it has read that much,
// well within its one I/O timeout (a read that asked for bytes past the cap once waited for them until
// its time ran out, and failed as a timeout): the line end just past the cap, or none at all. The rest
// of that message answers nothing, and the next read gets its own answer.
TEST_F(VisaComSessionTest, ADirectReadFindingNoLineEndIn64MiBFailsAsTooLong)
{
    constexpr long kTimeoutMs = 20000;
    // The length exceeds the cap by 36 characters, so the line end lies just past the point where
    // the read must give up.
    const std::string tooLong(static_cast<size_t>(zk::kMaxResponseBytes) + 36, 'x');
    const struct {
        const char* name;
        zk::sim::SimSource::Fault fault;
    } rows[] = {
        {"its line end 36 bytes past 64 MiB", {.kind = zk::sim::SimSource::FaultKind::Replace, .text = tooLong}},
        {"no line end", {.kind = zk::sim::SimSource::FaultKind::LaterLine, .text = tooLong, .keep = tooLong.size(), .restMs = 60000}},
    };
    // One generous timeout covers moving 64 MiB over the loopback; the test then requires the
    // failure to come before it expires.
    ASSERT_EQ(session.SetTimeout(kTimeoutMs), S_OK);
    auto* direct = session.GetDirectIo();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fault must be armed before the query that triggers it is sent.
        source.ArmFault("SYST:VERS?", row.fault);
        ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("SYST:VERS?\n")).get()), S_OK);
        zk::UniqueBstr text;
        // The one with no line end follows the query's own answer, and goes ahead of the next query's.
        if (row.fault.kind == zk::sim::SimSource::FaultKind::LaterLine) {
            // In this row the query is answered normally first, so that answer is taken out of the
            // way. The wait after it makes sure the endless line is already on its way when the
            // second query is sent.
            ASSERT_EQ(Hex(direct->ReadString(text.put())), Hex(0x00040005));
            ASSERT_TRUE(source.WaitForLaterLinesSending(kTimeoutMs));
            ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("SYST:VERS?\n")).get()), S_OK);
        }
        // Drops earlier reports, so the detail checked below belongs to the overlong read.
        reporter.clear();
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(Hex(direct->ReadString(text.put())), Hex(zk::MessageHResult(zk::MSG_UNEXPECTED_RESPONSE)));
        const ULONGLONG took = GetTickCount64() - start;
        // Separates giving up at the cap from running out of time: the latter would take at least
        // the full 20000 ms.
        EXPECT_LT(took, static_cast<ULONGLONG>(kTimeoutMs)) << "the read took " << took << " ms";
        ASSERT_FALSE(reporter.reports.empty());
        EXPECT_EQ(reporter.last().detail, "The response is longer than the session accepts.");
        ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("SYST:VERS?\n")).get()), S_OK);
        // The session has to discard the rest of the overlong message, or this read would return a
        // run of x characters instead.
        EXPECT_EQ(Hex(direct->ReadString(text.put())), Hex(0x00040005));
        // Direct reads keep the line end, so the seven characters are a six-character answer plus
        // "\n".
        EXPECT_EQ(SysStringLen(text.get()), 7u) << "the next read got its own answer";
    }
}

// Covers arguments and operations the session turns down by itself. Each must produce exactly one
// report, return the HRESULT of that report's message id and send nothing.
TEST_F(VisaComSessionTest, RefusalsAreReportedBeforeVisaComIsCalled)
{
    auto* memory = session.GetMemoryIo();
    auto* lowLevel = session.GetLowLevelIo();
    auto* events = session.GetEventManager();
    auto* direct = session.GetDirectIo();
    const std::string registerText = "The VISA-COM session does not support register-based operations.";
    const std::string asyncText = "The VISA-COM session does not support asynchronous messaging operations.";
    BYTE byte = 0;
    ULONGLONG offset = 0;
    CStrA key;
    // The inserts are joined with a bar after each one: "In16|psVal|" stands for two inserts, and
    // "|" for one that is empty.
    struct Case { const char* name; std::function<HRESULT()> call; DWORD id; std::string inserts; std::string detail; };
    // The rows also fix which check comes first. In16 and ReadAsync with a null pointer report the
    // null pointer, although the operation is unsupported as well; In64 reports the missing
    // support even when its pointer is null.
    const Case cases[] = {
        {"In16 null", [&] { return memory->In16(0, 0, nullptr); }, zk::MSG_NULL_POINTER, "In16|psVal|", ""},
        {"In8", [&] { return memory->In8(0, 0, &byte); }, zk::MSG_IO_ERROR, "|", registerText},
        {"In64", [&] { return memory->In64(0, 0, nullptr); }, zk::MSG_IO_ERROR, "|", registerText},
        {"MoveOut8 buffer", [&] { return memory->MoveOut8(0, 0, 1, &byte); }, zk::MSG_IO_ERROR, "|", registerText},
        {"Move", [&] { return memory->Move(0, 0, 3, 0, 0, 3, 1); }, zk::MSG_IO_ERROR, "|", registerText},
        {"AllocateMemory", [&] { return memory->AllocateMemory(16, &offset); }, zk::MSG_IO_ERROR, "|",
         "The VISA-COM session does not support shared memory register-based operations."},
        {"ReadAsync null", [&] { return lowLevel->ReadAsync(nullptr, 1, nullptr); }, zk::MSG_NULL_POINTER, "ReadAsync|pBuf|", ""},
        {"ReadAsync", [&] { return lowLevel->ReadAsync(&byte, 1, nullptr); }, zk::MSG_IO_ERROR, "|", asyncText},
        {"WriteAsync bytes", [&] { return lowLevel->WriteAsync(&byte, 1, nullptr); }, zk::MSG_IO_ERROR, "|", asyncText},
        {"AssertTrigger 4", [&] { return lowLevel->AssertTrigger(4); }, zk::MSG_IO_ERROR, "|", "Unsupported VISA trigger protocol."},
        {"SetProtocol 5", [&] { return session.SetProtocol(5); }, zk::MSG_IO_ERROR, "|", "Unsupported VISA I/O protocol."},
        {"Lock mode 2", [&] { return session.Lock(2, 0, "", key); }, zk::MSG_IO_ERROR, "|", "Unsupported VISA session access mode."},
        {"EnableEvent 3", [&] { return events->EnableEvent(3, 0, 0); }, zk::MSG_IO_ERROR, "|", "Unsupported VISA event type."},
        {"EnableEvent mech 4", [&] { return events->EnableEvent(1, 4, 0); }, zk::MSG_IO_ERROR, "|", "Unsupported VISA event mechanism."},
        {"WriteString null", [&] { return direct->WriteString(static_cast<BSTR>(nullptr)); }, zk::MSG_NULL_POINTER, "WriteString|bstrData|", ""},
        {"GetLastStatus null", [&] { return session.GetLastStatus(nullptr); }, zk::MSG_NULL_POINTER, "GetLastStatus|pStatus|", ""},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that the count of one below applies to this call alone.
        reporter.clear();
        const HRESULT hr = c.call();
        ASSERT_EQ(reporter.reports.size(), 1u) << c.name;
        const auto& r = reporter.last();
        std::string inserts;
        for (const auto& s : r.inserts) inserts += s + "|";
        EXPECT_EQ(r.id, c.id) << c.name;
        EXPECT_EQ(Hex(hr), Hex(zk::MessageHResult(c.id))) << c.name;
        EXPECT_EQ(inserts, c.inserts) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
    // Transcript holds the lines the source received, so an empty one covers every row at once.
    EXPECT_EQ(source.Transcript().size(), 0u) << "nothing reached the device";
}

// The session has its own small numbers for event types, mechanisms and protocols, which it
// converts before calling VISA-COM. Mechanism 0 becomes 1, mechanism 1 becomes 2 and trigger
// protocol 3 becomes 5. The layer refuses these calls, and its error text shows the converted
// values.
TEST_F(VisaComSessionTest, ConvertedCodesReachVisaCom)
{
    // The layer names what it received in its refusals, so the conversion shows through.
    struct Case { const char* name; std::function<HRESULT()> call; HRESULT hr; const char* text; };
    const Case cases[] = {
        {"EnableEvent trigger/handler", [&] { return session.GetEventManager()->EnableEvent(1, 1, 0); }, kVisaInvEvent,
         "Event type 0xBFFF200A with mechanism 2"},
        {"EnableEvent service request/queue", [&] { return session.GetEventManager()->EnableEvent(2, 0, 0); }, kVisaInvEvent,
         "Event type 0x3FFF200B with mechanism 1"},
        {"AssertTrigger sync", [&] { return session.GetLowLevelIo()->AssertTrigger(3); }, kVisaInvProt, "protocol 5"},
    };
    for (const Case& c : cases) {
        reporter.clear();
        EXPECT_EQ(Hex(c.call()), Hex(c.hr)) << c.name;
        // Read directly after the call, because the text comes from COM's error information for
        // the thread and a later COM call could replace it.
        const std::string text = LastErrorText();
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
        // Errors from the layer travel as its HRESULT and COM error text. The reporter is used for
        // refusals the session makes itself, so handling both would name one failure twice.
        EXPECT_TRUE(reporter.reports.empty()) << c.name << ": VISA-COM failures pass unreported";
    }
    EXPECT_EQ(session.GetLowLevelIo()->AssertTrigger(0), S_OK);
    ASSERT_EQ(session.SetProtocol(3), S_OK);
    long protocol = -1;
    EXPECT_EQ(session.GetProtocol(&protocol), S_OK);
    // The getter converts back: the caller sees the session's number 3, not VISA-COM's.
    EXPECT_EQ(protocol, 3);
    // Protocol 1 is a value the session accepts and converts, so the failure comes from the layer
    // and is not the "Unsupported VISA I/O protocol." refusal given for 5.
    EXPECT_EQ(Hex(session.SetProtocol(1)), Hex(static_cast<HRESULT>(0x8004001E))) << "the layer has no fast data channel";
}

TEST_F(VisaComSessionTest, AttributesKeepTheirBitsAndRefuseNarrowing)
{
    // As a signed 16-bit value 0xFFFF is -1. Widening it with its sign would set a wrong timeout,
    // so the value must arrive as 65535.
    EXPECT_EQ(session.SetAttribute(kAttrTimeout, static_cast<USHORT>(0xFFFF)), S_OK);
    long timeout = 0;
    EXPECT_EQ(session.GetTimeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 65535) << "0xFFFF travels zero-extended";
    ULONG wide = 0;
    EXPECT_EQ(session.GetAttribute(kAttrTimeout, &wide), S_OK);
    EXPECT_EQ(wide, 65535u);

    // 300 is above 255, the largest value a BYTE holds, so the read into a BYTE below has to be
    // refused rather than cut to 44.
    ASSERT_EQ(session.SetTimeout(300), S_OK);
    // A recognisable start value, to show that a refused conversion does not touch the caller's
    // variable.
    BYTE narrow = 7;
    reporter.clear();
    EXPECT_EQ(Hex(session.GetAttribute(kAttrTimeout, &narrow)), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.last().detail, "GetAttribute could not convert attribute with ID 1073676314 to a UINT8 value.");
    EXPECT_EQ(narrow, 7) << "the out value stays";
    CStrA resourceClass;
    // The cast keeps the bits of an id whose top bit is set, which a 32-bit long can hold only as
    // a negative number.
    EXPECT_EQ(session.GetAttribute(static_cast<long>(0xBFFF0001), resourceClass), S_OK);
    EXPECT_EQ(resourceClass, "SOCKET");
}

// Two sessions to the same resource take turns. Lock mode 0 shuts the other session out entirely;
// mode 1 admits a session that takes the lock with the same key.
TEST_F(VisaComSessionTest, LocksKeepAnotherSessionOut)
{
    CVisaComSession other;
    // The second session gets its own poller and reporter, so its activity stays out of the
    // fixture's counts and reports.
    CountingPoller otherPoller;
    RecordingReporter otherReporter;
    ASSERT_EQ(other.Initialize(source.Resource().c_str(), &otherPoller, &otherReporter, &enums), S_OK);
    CStrA key;
    ASSERT_EQ(session.Lock(0, 0, "", key), S_OK);
    long written = 0;
    EXPECT_EQ(Hex(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout)), Hex(kVisaLocked));
    EXPECT_EQ(session.Unlock(), S_OK);
    EXPECT_EQ(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout), S_OK);
    ASSERT_EQ(session.Lock(1, 0, "bench", key), S_OK);
    // The key the lock was granted under is returned; for a key chosen by the caller it is the
    // same text.
    EXPECT_EQ(key, "bench");
    // A shared lock does not let others in by itself: the second session is refused until it has
    // taken the lock with the key "bench", as the next lines do.
    EXPECT_EQ(Hex(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout)), Hex(kVisaLocked));
    ASSERT_EQ(other.Lock(1, 0, "bench", key), S_OK);
    EXPECT_EQ(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout), S_OK);
    // Both sessions hold the shared lock and each must give back its own.
    EXPECT_EQ(session.Unlock(), S_OK);
    EXPECT_EQ(other.Unlock(), S_OK);
    // An owner that forgets Close: destruction closes the VISA-COM session and gives its lock back.
    {
        // The inner scope ends the session's life without a Close. The write is refused inside the
        // scope and accepted after it, which shows that the destructor released the lock.
        CVisaComSession forgotten;
        RecordingReporter r;
        ASSERT_EQ(forgotten.Initialize(source.Resource().c_str(), &otherPoller, &r, &enums), S_OK);
        ASSERT_EQ(forgotten.Lock(0, 0, "", key), S_OK);
        EXPECT_EQ(Hex(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout)), Hex(kVisaLocked));
    }
    EXPECT_EQ(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout), S_OK);
    // TearDown closes the fixture's session only, so this one is closed here while COM and the
    // source are still up.
    EXPECT_EQ(other.Close(), S_OK);
}

TEST_F(VisaComSessionTest, InitializeRefusesASecondOpenAndReportsUnknownResources)
{
    reporter.clear();
    // A second open on a live session must fail before it touches the connection; the query below
    // proves that the first one still works.
    EXPECT_EQ(Hex(session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums)),
              Hex(zk::MessageHResult(zk::MSG_ALREADY_INITIALIZED)));
    CStrA reply;
    EXPECT_EQ(session.QueryString("*OPC?", reply, zk::kKeepTimeout), S_OK) << "the first open is untouched";

    struct Case { const char* descriptor; };
    // Three kinds of failure with one outcome: an interface other than the socket, a well-formed
    // address that cannot be opened, and text that is no resource name.
    const Case cases[] = {{"GPIB0::5::INSTR"}, {"TCPIP0::127.0.0.1::1::SOCKET"}, {"nonsense"}};
    for (const Case& c : cases) {
        CVisaComSession failed;
        RecordingReporter r;
        EXPECT_EQ(Hex(failed.Initialize(c.descriptor, &poller, &r, &enums)), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)))
            << c.descriptor;
        ASSERT_EQ(r.reports.size(), 1u) << c.descriptor;
        EXPECT_EQ(r.last().detail, "Failed to open VISA resource.") << c.descriptor;
        zk::ComPtr<IFormattedIO488> fio;
        // After a failed open this getter returns S_FALSE with no pointer, whereas on an open
        // session a missing optional interface gives S_OK and null.
        EXPECT_EQ(failed.GetDirectIo()->GetIFormattedIO488Pointer(fio.put()), S_FALSE) << c.descriptor;
        // Close must be harmless after a failed open, so callers can clean up the same way in both
        // cases.
        EXPECT_EQ(failed.Close(), S_OK) << c.descriptor;
    }
}

} // namespace
} // namespace zk::test::io_visacom_session

namespace zk {

// Lets the tests put fakes where the session keeps its optional interface pointers, which a socket
// session leaves null. It stands directly in zk because a class in this file's unnamed namespace
// could not be named from the session's own header.
class VisaComSessionTestAccess {
public:
    static void Attach(CVisaComSession& s, IRegister* r, ISharedRegister* shared, IAsyncMessage* async)
    {
        s.register_ = r;
        s.sharedRegister_ = shared;
        s.async_ = async;
    }
};

} // namespace zk

namespace zk::test::io_visacom_session {
namespace {

// Fakes of the optional VISA-COM interfaces (base classes in testsupport/visa_com_fakes.h). Each
// records the calls it expects as text and fails the test on any other member.
using zk::test::FakeBase;
using zk::test::FakeVisaSessionBase;

// Stands in for register access. Its reads return fixed values with the top bit set, which makes a
// wrong widening or sign conversion in the session visible, and the recorded text shows the
// arguments after the session converted them.
class FakeRegister : public FakeVisaSessionBase<IRegister> {
public:
    LONG moveInLength = -1;  // elements MoveIn hands back; -1: as many as asked for
    STDMETHODIMP In8(short s, LONG o, BYTE* v) override { Record("In8(%d,0x%lX)", s, o); *v = 0xAB; return S_OK; }
    // -2 has the bits 0xFFFE, the value an unsigned 16-bit caller should see.
    STDMETHODIMP In16(short s, LONG o, short* v) override { Record("In16(%d,0x%lX)", s, o); *v = -2; return S_OK; }
    STDMETHODIMP In32(short s, LONG o, LONG* v) override { Record("In32(%d,0x%lX)", s, o); *v = -3; return S_OK; }
    STDMETHODIMP Out8(short s, LONG o, BYTE v) override { Record("Out8(%d,0x%lX,%d)", s, o, v); return S_OK; }
    STDMETHODIMP Out16(short s, LONG o, short v) override { Record("Out16(%d,0x%lX,%d)", s, o, v); return S_OK; }
    STDMETHODIMP Out32(short s, LONG o, LONG v) override { Record("Out32(%d,0x%lX,%ld)", s, o, v); return S_OK; }
    STDMETHODIMP MoveIn8(short s, LONG o, LONG n, SAFEARRAY** p) override { return MoveIn("MoveIn8", VT_UI1, s, o, n, p); }
    STDMETHODIMP MoveIn16(short s, LONG o, LONG n, SAFEARRAY** p) override { return MoveIn("MoveIn16", VT_I2, s, o, n, p); }
    STDMETHODIMP MoveIn32(short s, LONG o, LONG n, SAFEARRAY** p) override { return MoveIn("MoveIn32", VT_I4, s, o, n, p); }
    STDMETHODIMP MoveOut8(short s, LONG o, LONG n, SAFEARRAY** p) override { return MoveOut("MoveOut8", s, o, n, p); }
    STDMETHODIMP MoveOut16(short s, LONG o, LONG n, SAFEARRAY** p) override { return MoveOut("MoveOut16", s, o, n, p); }
    STDMETHODIMP MoveOut32(short s, LONG o, LONG n, SAFEARRAY** p) override { return MoveOut("MoveOut32", s, o, n, p); }
    STDMETHODIMP Move(short ss, LONG so, short sw, short ds, LONG dO, short dw, LONG n) override
    {
        Record("Move(%d,0x%lX,%d,%d,0x%lX,%d,%ld)", ss, so, sw, ds, dO, dw, n);
        return S_OK;
    }
    // VARIANT_TRUE is -1, so the session must turn it into a bool rather than pass the number on.
    STDMETHODIMP get_SourceBigEndian(VARIANT_BOOL* v) override { Record("get_SourceBigEndian"); *v = VARIANT_TRUE; return S_OK; }
    STDMETHODIMP put_SourceBigEndian(VARIANT_BOOL v) override { Record("put_SourceBigEndian(%d)", v); return S_OK; }
    STDMETHODIMP get_DestinationBigEndian(VARIANT_BOOL*) override ZK_FAKE_UNEXPECTED(get_DestinationBigEndian)
    STDMETHODIMP put_DestinationBigEndian(VARIANT_BOOL) override ZK_FAKE_UNEXPECTED(put_DestinationBigEndian)
    STDMETHODIMP get_SourceIncrement(LONG*) override ZK_FAKE_UNEXPECTED(get_SourceIncrement)
    STDMETHODIMP put_SourceIncrement(LONG) override ZK_FAKE_UNEXPECTED(put_SourceIncrement)
    STDMETHODIMP get_DestinationIncrement(LONG* v) override { Record("get_DestinationIncrement"); *v = 4; return S_OK; }
    STDMETHODIMP put_DestinationIncrement(LONG) override ZK_FAKE_UNEXPECTED(put_DestinationIncrement)

private:
    HRESULT MoveIn(const char* name, VARTYPE vt, short s, LONG o, LONG n, SAFEARRAY** p)
    {
        Record("%s(%d,0x%lX,%ld)", name, s, o, n);
        // A shorter length than asked for imitates a layer that returns too little, for testing
        // the session's check.
        const LONG length = moveInLength >= 0 ? moveInLength : n;
        *p = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(length));
        // Element i holds bytes 0x11 * (i + 1) so a copy shows where each element landed.
        auto* bytes = static_cast<BYTE*>((*p)->pvData);
        // The loop runs over bytes, and dividing by the element size gives all bytes of one
        // element the same value. For 16-bit elements, bytes 18 and 19 belong to element 9 and
        // hold 0x11 * 10 = 0xAA, so the word reads 0xAAAA.
        for (ULONG i = 0; i < static_cast<ULONG>(length) * (*p)->cbElements; ++i) bytes[i] = static_cast<BYTE>(0x11 * (i / (*p)->cbElements + 1));
        return S_OK;
    }
    HRESULT MoveOut(const char* name, short s, LONG o, LONG n, SAFEARRAY** p)
    {
        // Records the size of the array as well as the count, so a session that passes the right
        // count with a wrongly sized array is noticed: 3 longs must show as 12 bytes.
        Record("%s(%d,0x%lX,%ld,%lu bytes)", name, s, o, n, (*p)->rgsabound[0].cElements * (*p)->cbElements);
        return S_OK;
    }
};

// Stands in for shared memory. The offset it allocates has the top bit set and is therefore
// negative as a LONG, which exposes how the session widens it to 64 bits.
class FakeSharedRegister : public FakeBase<ISharedRegister> {
public:
    STDMETHODIMP AllocateMemory(LONG size, LONG* offset) override { Record("AllocateMemory(%ld)", size); *offset = static_cast<LONG>(0x80000010); return S_OK; }
    STDMETHODIMP FreeMemory(LONG offset) override { Record("FreeMemory(0x%lX)", offset); return S_OK; }
};

// Stands in for asynchronous messages. Writes are accepted and answered with job number 7; a call
// to its ReadAsync fails the test, because the session has to refuse reads before reaching
// VISA-COM.
class FakeAsyncMessage : public FakeVisaSessionBase<IAsyncMessage> {
public:
    STDMETHODIMP ReadAsync(LONG, LONG*) override ZK_FAKE_UNEXPECTED(ReadAsync)
    STDMETHODIMP WriteAsync(SAFEARRAY** p, LONG n, LONG* job) override
    {
        // Shows the requested count next to the number of elements in the array, which should
        // agree.
        Record("WriteAsync(%ld of %lu)", n, (*p)->rgsabound[0].cElements);
        *job = 7;
        return S_OK;
    }
    STDMETHODIMP Terminate(LONG) override ZK_FAKE_UNEXPECTED(Terminate)
};

// The same live session as the base fixture, with fakes attached for the interfaces a socket
// lacks, so that register and asynchronous calls get past the "does not support" refusals.
class VisaComSessionRegisterTest : public VisaComSessionTest {
protected:
    void SetUp() override
    {
        // The session must be open first: the fakes are attached to it afterwards.
        VisaComSessionTest::SetUp();
        zk::VisaComSessionTestAccess::Attach(session, &reg, &shared, &async);
        reporter.clear();
    }
    void TearDown() override
    {
        // The fakes belong to this derived class and are destroyed before the base class's
        // session. They are detached first, so that neither Close nor the session's destructor
        // uses them.
        zk::VisaComSessionTestAccess::Attach(session, nullptr, nullptr, nullptr);
        VisaComSessionTest::TearDown();
    }
    FakeRegister reg;
    FakeSharedRegister shared;
    FakeAsyncMessage async;
};

// Checks what the session does between its caller and VISA-COM: it tests the arguments, converts
// address spaces and widths to VISA-COM's numbers, and either makes one call or refuses with none.
TEST_F(VisaComSessionRegisterTest, ArgumentsAreCheckedAndConvertedInOrder)
{
    auto* memory = session.GetMemoryIo();
    const std::string offsetText = "Address space offset is greater than the 32-bit maximum value supported by VISA-COM.";
    BYTE b = 0;
    USHORT w = 0;
    ULONG l = 0;
    ULONGLONG q = 0;
    // detail "" with an empty call list: the call reached VISA-COM as `call`.
    struct Case { const char* name; std::function<HRESULT()> run; std::string detail; std::string call; };
    // Space 0 becomes 1, 10 becomes 16 and 11 becomes 9; width 0 becomes 1 and 2 becomes 4.
    // Offsets stop at 0x7FFFFFFF because VISA-COM takes a signed LONG. "Move dest offset first"
    // has both a bad space and a bad offset and expects the offset text, so offsets are checked
    // before spaces.
    const Case cases[] = {
        {"In8 top offset", [&] { return memory->In8(0, 0x7FFFFFFF, &b); }, "", "In8(1,0x7FFFFFFF)"},
        {"In8 offset past 31 bits", [&] { return memory->In8(0, 0x80000000ULL, &b); }, offsetText, ""},
        {"In16 PXI allocated", [&] { return memory->In16(11, 0x10, &w); }, "", "In16(9,0x10)"},
        {"In32 BAR5", [&] { return memory->In32(10, 0x20, &l); }, "", "In32(16,0x20)"},
        {"In32 space 12", [&] { return memory->In32(12, 0, &l); }, "Unsupported VISA address space.", ""},
        {"In64", [&] { return memory->In64(0, 0, &q); }, "The VISA-COM session does not support 64-bit register-based operations.", ""},
        {"Out16 keeps its bits", [&] { return memory->Out16(4, 8, 0xFFFF); }, "", "Out16(10,0x8,-1)"},
        {"Move width 3", [&] { return memory->Move(0, 0, 0, 1, 0, 3, 4); }, "Unsupported VISA data width.", ""},
        {"Move dest offset first", [&] { return memory->Move(12, 0, 3, 0, 0x80000000ULL, 0, 4); }, offsetText, ""},
        {"Move", [&] { return memory->Move(0, 4, 0, 2, 8, 2, 3); }, "", "Move(1,0x4,1,3,0x8,4,3)"},
        {"MoveAsync", [&] { return memory->MoveAsync(0, 0, 0, 0, 0, 0, 1, nullptr); },
         "The VISA-COM session does not support the MoveAsync operation.", ""},
        {"AllocateMemory too big", [&] { return memory->AllocateMemory(0x100000000ULL, &q); }, offsetText, ""},
        {"FreeMemory", [&] { return memory->FreeMemory(0x40); }, "", "FreeMemory(0x40)"},
        {"SetSourceBigEndian", [&] { return memory->SetSourceBigEndian(true); }, "", "put_SourceBigEndian(-1)"},
    };
    for (const Case& c : cases) {
        reporter.clear();
        // Both fakes are cleared, since a row may reach either of them.
        reg.calls.clear();
        shared.calls.clear();
        const HRESULT hr = c.run();
        // The two call lists are joined so that one check covers both fakes: exactly one call on
        // success, none at all on a refusal.
        std::vector<std::string> calls = reg.calls;
        calls.insert(calls.end(), shared.calls.begin(), shared.calls.end());
        if (c.detail.empty()) {
            EXPECT_EQ(Hex(hr), Hex(S_OK)) << c.name << ": " << LastReport();
            ASSERT_EQ(calls.size(), 1u) << c.name;
            EXPECT_EQ(calls[0], c.call) << c.name;
        } else {
            EXPECT_EQ(Hex(hr), Hex(zk::MessageHResult(zk::MSG_IO_ERROR))) << c.name;
            EXPECT_EQ(reporter.reports.empty() ? "" : reporter.last().detail, c.detail) << c.name;
            EXPECT_TRUE(calls.empty()) << c.name << ": " << (calls.empty() ? "" : calls[0]);
        }
    }
    EXPECT_EQ(memory->In8(0, 0, &b), S_OK);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(memory->In16(0, 0, &w), S_OK);
    // The fake's short -2 arrives with its bits unchanged, as 0xFFFE.
    EXPECT_EQ(w, 0xFFFE);
    bool bigEndian = false;
    EXPECT_EQ(memory->GetSourceBigEndian(&bigEndian), S_OK);
    EXPECT_TRUE(bigEndian);
    long increment = 0;
    EXPECT_EQ(memory->GetDestinationIncrement(&increment), S_OK);
    EXPECT_EQ(increment, 4);
    EXPECT_EQ(memory->AllocateMemory(0x100, &q), S_OK);
    // The fake's LONG 0x80000010 is negative, so widening it to 64 bits fills the upper half with
    // ones. Callers comparing offsets must expect this form.
    EXPECT_EQ(q, 0xFFFFFFFF80000010ULL) << "VISA-COM's 32-bit offset arrives sign-extended";
}

// Block moves pass through a SAFEARRAY inside the session, so the count, the element width and the
// array's real length have to agree before anything is copied.
TEST_F(VisaComSessionRegisterTest, BlockMovesCopyExactlyTheirElements)
{
    auto* memory = session.GetMemoryIo();
    // Two words more than the move asks for; they keep their fill value unless the copy runs too
    // far.
    USHORT words[12];
    std::fill(std::begin(words), std::end(words), 0xEEEE);
    ASSERT_EQ(memory->MoveIn16(0, 0, 10, words), S_OK) << LastReport();
    EXPECT_EQ(words[0], 0x1111);
    // Element 9 is filled with 0x11 * 10 = 0xAA in both bytes, so the last requested word did
    // arrive.
    EXPECT_EQ(words[9], 0xAAAA);
    EXPECT_EQ(words[10], 0xEEEE) << "20 bytes for 10 words, nothing more";

    // VISA-COM answering with fewer elements than asked for is a failure, not an over-read.
    reg.moveInLength = 4;
    reporter.clear();
    // The fake hands back 4 of the 10 words. Copying 10 regardless would read past the end of its
    // array.
    EXPECT_EQ(Hex(memory->MoveIn16(0, 0, 10, words)), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)));
    EXPECT_EQ(reporter.last().detail, "MoveIn16 returned fewer elements than requested.");
    // Back to returning the full count, which the next move needs.
    reg.moveInLength = -1;

    // This overload passes the array on instead of copying it, and the holder becomes its owner.
    zk::UniqueSafeArray owned;
    ASSERT_EQ(memory->MoveIn32(0, 0, 3, owned), S_OK);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned.get()->rgsabound[0].cElements, 3u);

    const ULONG longs[3] = {1, 2, 3};
    reg.calls.clear();
    ASSERT_EQ(memory->MoveOut32(1, 0x100, 3, longs), S_OK);
    ASSERT_EQ(reg.calls.size(), 1u);
    // Space 1 has become 2, and the array made from the caller's buffer holds 3 * 4 = 12 bytes.
    EXPECT_EQ(reg.calls[0], "MoveOut32(2,0x100,3,12 bytes)");

    // A caller's array shorter than its count never reaches VISA-COM.
    zk::UniqueSafeArray shortArray(SafeArrayCreateVector(VT_UI1, 0, 2));
    reg.calls.clear();
    reporter.clear();
    // The array has 2 elements and the count says 5, so the call is refused before VISA-COM could
    // read beyond the array.
    EXPECT_EQ(Hex(memory->MoveOut8(0, 0, 5, shortArray.get())), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)));
    EXPECT_TRUE(reg.calls.empty());
    EXPECT_EQ(reporter.last().detail, "MoveOut8 was given a SAFEARRAY that does not hold count elements of its width.");
}

// Writes can run asynchronously because the data is known when they start. Reads into a caller's
// buffer stay refused even though the asynchronous interface is attached here.
TEST_F(VisaComSessionRegisterTest, AsynchronousWritesGoOutAndReadsAreRefused)
{
    auto* lowLevel = session.GetLowLevelIo();
    const BYTE data[5] = {'*', 'C', 'L', 'S', '\n'};
    long job = 0;
    EXPECT_EQ(lowLevel->WriteAsync(data, 5, &job), S_OK);
    // The job number comes from the fake, which shows that the session passes it through to the
    // caller.
    EXPECT_EQ(job, 7);
    ASSERT_EQ(async.calls.size(), 1u);
    EXPECT_EQ(async.calls[0], "WriteAsync(5 of 5)");
    BYTE buffer[16];
    reporter.clear();
    EXPECT_EQ(Hex(lowLevel->ReadAsync(buffer, 16, &job)), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)));
    EXPECT_EQ(reporter.last().detail,
              "Asynchronous reads into a caller buffer are not supported: VISA-COM cannot deliver their data.");
}

// These run only from the "visacom_session_without_layer" test, which unregisters the layer around
// them (from the build's bin folder) and registers it again afterwards.
TEST(VisaComSessionWithoutLayer, DISABLED_InitializeNamesTheMissingComponent)
{
    // No fixture is used, because its SetUp needs the layer registered to open a session.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    CountingPoller poller;
    NoEnums enums;
    {
        // The inner scope destroys the session before the registration is changed below. The open
        // already fails on creating the resource manager, so the address in the descriptor is
        // never contacted.
        CVisaComSession session;
        RecordingReporter reporter;
        const HRESULT hr = session.Initialize("TCPIP0::127.0.0.1::5025::SOCKET", &poller, &reporter, &enums);
        EXPECT_EQ(Hex(hr), Hex(REGDB_E_CLASSNOTREG));
        // A missing component is described through COM error information, so a caller has to read
        // that text; the reporter stays silent.
        EXPECT_TRUE(reporter.reports.empty()) << "set as COM error information, not reported";
        EXPECT_EQ(LastErrorText(),
                  "Could not create instance of VISA-COM Global Resource Manager Component. Make sure it is installed properly.");
        EXPECT_EQ(session.Close(), S_OK);
    }

    // Now the resource manager alone: the open succeeds and the formatted I/O object is missing.
    HMODULE layer = LoadLibraryW(L"VisaComLite.dll");
    ASSERT_TRUE(layer) << "run from the build's bin folder";
    // GetProcAddress returns a generic function pointer; going through void* converts it to the
    // real signature without a function-type cast warning.
    auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(layer, "DllRegisterServer")));
    ASSERT_TRUE(registerServer);
    // Registers the whole layer again, after which a single class is removed. That leaves the
    // resource manager working with the formatted I/O object missing.
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}"), ERROR_SUCCESS);
    // The result is not tested: the key may already have gone together with its tree.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}");
    // Unlike the first half, this open does reach the resource, so a source has to be listening.
    zk::sim::SimSource source;
    ASSERT_TRUE(source.Start());
    {
        CVisaComSession session;
        RecordingReporter reporter;
        const HRESULT hr = session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums);
        // The same HRESULT as before; the error text alone tells which component is missing.
        EXPECT_EQ(Hex(hr), Hex(REGDB_E_CLASSNOTREG));
        EXPECT_EQ(LastErrorText(),
                  "Could not create instance of VISA-COM FormattedIO488 Component. Make sure this component is properly installed.");
        // The failed open keeps what it acquired until Close, which closes and releases all of it.
        zk::ComPtr<IMessage> message;
        EXPECT_EQ(session.GetDirectIo()->GetIMessagePointer(message.put()), S_OK);
        EXPECT_TRUE(message);
        // Gives up the test's own reference before Close, so the reference held by the session is
        // the last one it has to release.
        message = nullptr;
        EXPECT_EQ(session.Close(), S_OK);
        // After Close the getter still succeeds but returns null, which shows that the session let
        // go of the interface.
        EXPECT_EQ(session.GetDirectIo()->GetIMessagePointer(message.put()), S_OK);
        EXPECT_FALSE(message);
    }
    // The session's scope has ended by now, so the source stops and COM shuts down with no session
    // left using either.
    source.Stop();
    CoUninitialize();
}

} // namespace
} // namespace zk::test::io_visacom_session
