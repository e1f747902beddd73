// The VISA-COM session end to end: the driver's session over the project's VISA-COM layer, talking
// over real loopback sockets to the simulated source. Its own program (see visacom/CMakeLists.txt):
// it needs the layer registered, and one case runs with the layer unregistered.
#include "io/visacom_session.h"
#include "simsource/sim_source.h"
#include "testsupport/recording_reporter.h"
#include "base/textconv.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>

namespace {

using zk::CStrA;
using zk::CVisaComSession;
using zk::test::RecordingReporter;

constexpr HRESULT kVisaTimeout = static_cast<HRESULT>(0x80040015);
constexpr HRESULT kVisaLocked = static_cast<HRESULT>(0x8004000F);
constexpr HRESULT kVisaInvEvent = static_cast<HRESULT>(0x80040026);
constexpr HRESULT kVisaInvProt = static_cast<HRESULT>(0x80040079);
constexpr long kAttrTimeout = 0x3FFF001A;

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string LastErrorText()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    zk::UniqueBstr text;
    info->GetDescription(text.put());
    info->Release();
    return std::string(zk::AFromBstr(text.get()).view());
}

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
    long GetMaxEnumLength(const CStrA&) override { return 0; }
};

class VisaComSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(source.Start());
        ASSERT_EQ(Hex(session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums)), Hex(S_OK))
            << (reporter.reports.empty() ? "" : reporter.last().detail);
    }
    void TearDown() override
    {
        EXPECT_EQ(session.Close(), S_OK);
        source.Stop();
        CoUninitialize();
    }
    // The one report a refusal made: its message id, inserts and detail.
    std::string LastReport() const
    {
        if (reporter.reports.empty()) return "<none>";
        const auto& r = reporter.last();
        std::string text = std::to_string(r.id) + " [";
        for (const auto& s : r.inserts) text += s + "|";
        return text + "] " + r.detail;
    }

    zk::sim::SimSource source;
    CountingPoller poller;
    RecordingReporter reporter;
    NoEnums enums;
    CVisaComSession session;
};

TEST_F(VisaComSessionTest, OpenSetsUpARawSocketForLineFeedMessages)
{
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
    EXPECT_EQ(timeout, 2000);

    // The direct face hands out counted references; interfaces the layer lacks come back null.
    struct Case { const char* name; std::function<HRESULT(IUnknown**)> get; HRESULT hr; bool present; };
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
        zk::ComPtr<IUnknown> p;
        EXPECT_EQ(Hex(c.get(p.put())), Hex(c.hr)) << c.name;
        EXPECT_EQ(static_cast<bool>(p), c.present) << c.name;
    }

    // The serial set-up's path: the session pointer, asked for ISerial, which a socket lacks.
    zk::ComPtr<IVisaSession> vi;
    ASSERT_EQ(direct->GetIVisaSessionPointer(vi.put()), S_OK);
    zk::ComPtr<ISerial> serial;
    EXPECT_EQ(Hex(vi.query_to(serial.put())), Hex(E_NOINTERFACE));
}

TEST_F(VisaComSessionTest, BufferedQueriesReachTheSourceAndPoll)
{
    EXPECT_EQ(session.WriteString("VOLT 230.5", true, zk::kKeepTimeout), S_OK);
    CStrA reply;
    EXPECT_EQ(session.QueryString("VOLT?", reply, zk::kKeepTimeout), S_OK) << LastReport();
    EXPECT_EQ(reply, "230.5");
    EXPECT_EQ(poller.polls, 2);
    EXPECT_EQ(session.GetDirectIo()->WriteString(CStrA("FREQ 60")), S_OK);
    EXPECT_EQ(session.QueryString("FREQ?", reply, zk::kKeepTimeout), S_OK);
    EXPECT_EQ(reply, "60");
    const auto transcript = source.Transcript();
    const std::vector<std::string> expected = {"VOLT 230.5", "VOLT?", "FREQ 60", "FREQ?"};
    EXPECT_EQ(transcript, expected);
}

TEST_F(VisaComSessionTest, UnbufferedReadsMapCountAndTerminatorStatuses)
{
    source.SetBlock("BIG", std::string(10000, 'x'));
    ASSERT_EQ(session.LowLevelWriteStringNoPoll(CStrA("BIG?\n"), nullptr, zk::kKeepTimeout), S_OK);
    std::string received;
    std::vector<HRESULT> statuses;
    HRESULT hr = S_OK;
    do {
        BYTE chunk[4096];
        long got = -1;
        hr = session.LowLevelReadNoPoll(chunk, 4096, &got, zk::kKeepTimeout);
        ASSERT_TRUE(SUCCEEDED(hr)) << Hex(hr);
        received.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
        statuses.push_back(hr);
    } while (hr == zk::kMoreData && statuses.size() < 10);
    EXPECT_EQ(received, "#510000" + std::string(10000, 'x') + "\n");
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], zk::kMoreData);
    EXPECT_EQ(statuses[2], S_OK) << "the terminator ends the message";
    EXPECT_EQ(poller.polls, 0);

    // The polled form reports the poll's result instead of the more-data status.
    ASSERT_EQ(session.LowLevelWriteStringNoPoll(CStrA("BIG?\n"), nullptr, zk::kKeepTimeout), S_OK);
    BYTE chunk[4096];
    long got = 0;
    EXPECT_EQ(session.LowLevelRead(chunk, 4096, &got, zk::kKeepTimeout), S_OK);
    EXPECT_EQ(poller.polls, 1);
}

TEST_F(VisaComSessionTest, TimeoutArgumentAppliesToOneReadOnly)
{
    ASSERT_EQ(session.SetTimeout(3000), S_OK);
    source.SwallowReplies(1);
    ASSERT_EQ(session.LowLevelWriteStringNoPoll(CStrA("*OPC?\n"), nullptr, zk::kKeepTimeout), S_OK);
    CStrA text;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Hex(session.LowLevelReadStringNoPoll(text, 100, 300)), Hex(kVisaTimeout));
    EXPECT_LT(GetTickCount64() - start, 2000u);
    long timeout = 0;
    EXPECT_EQ(session.GetTimeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 3000);
}

TEST_F(VisaComSessionTest, DirectReadsCollectTheWholeResponse)
{
    source.SetBlock("BIG", std::string(10000, 'y'));
    auto* direct = session.GetDirectIo();
    ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("BIG?\n")).get()), S_OK);
    zk::UniqueSafeArray data;
    EXPECT_EQ(Hex(direct->ReadBytes(data.put())), Hex(0x00040005));
    ASSERT_TRUE(data);
    EXPECT_EQ(data.get()->rgsabound[0].cElements, 10000u + 8u);

    ASSERT_EQ(direct->WriteString(zk::UniqueBstr(zk::BstrFromA("BIG?\n")).get()), S_OK);
    zk::UniqueBstr text;
    EXPECT_EQ(Hex(direct->ReadString(text.put())), Hex(0x00040005));
    EXPECT_EQ(SysStringLen(text.get()), 10000u + 8u);

    zk::UniqueSafeArray bytes(SafeArrayCreateVector(VT_UI1, 0, 5));
    std::memcpy(bytes.get()->pvData, "*CLS\n", 5);
    LONGLONG written = 0;
    SAFEARRAY* psa = bytes.get();
    EXPECT_EQ(direct->WriteBytes(&psa, &written), S_OK);
    EXPECT_EQ(written, 5);
    ASSERT_TRUE(source.WaitForReplies(2, 2000));
}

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
    struct Case { const char* name; std::function<HRESULT()> call; DWORD id; std::string inserts; std::string detail; };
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
        {"ReadStatusByte null", [&] { return session.ReadStatusByte(nullptr); }, zk::MSG_NULL_POINTER, "ReadStatusBte|psStatusByte|", ""},
        {"GetLastStatus null", [&] { return session.GetLastStatus(nullptr); }, zk::MSG_NULL_POINTER, "GetLastStatus|pStatus|", ""},
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(source.Transcript().size(), 0u) << "nothing reached the device";
}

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
        const std::string text = LastErrorText();
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
        EXPECT_TRUE(reporter.reports.empty()) << c.name << ": VISA-COM failures pass unreported";
    }
    EXPECT_EQ(session.GetLowLevelIo()->AssertTrigger(0), S_OK);
    ASSERT_EQ(session.SetProtocol(3), S_OK);
    long protocol = -1;
    EXPECT_EQ(session.GetProtocol(&protocol), S_OK);
    EXPECT_EQ(protocol, 3);
    EXPECT_EQ(Hex(session.SetProtocol(1)), Hex(static_cast<HRESULT>(0x8004001E))) << "the layer has no fast data channel";
}

TEST_F(VisaComSessionTest, AttributesKeepTheirBitsAndRefuseNarrowing)
{
    EXPECT_EQ(session.SetAttribute(kAttrTimeout, static_cast<USHORT>(0xFFFF)), S_OK);
    long timeout = 0;
    EXPECT_EQ(session.GetTimeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 65535) << "0xFFFF travels zero-extended";
    ULONG wide = 0;
    EXPECT_EQ(session.GetAttribute(kAttrTimeout, &wide), S_OK);
    EXPECT_EQ(wide, 65535u);

    ASSERT_EQ(session.SetTimeout(300), S_OK);
    BYTE narrow = 7;
    reporter.clear();
    EXPECT_EQ(Hex(session.GetAttribute(kAttrTimeout, &narrow)), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.last().detail, "GetAttribute could not convert attribute with ID 1073676314 to a UINT8 value.");
    EXPECT_EQ(narrow, 7) << "the out value stays";
    CStrA resourceClass;
    EXPECT_EQ(session.GetAttribute(static_cast<long>(0xBFFF0001), resourceClass), S_OK);
    EXPECT_EQ(resourceClass, "SOCKET");
}

TEST_F(VisaComSessionTest, LocksKeepAnotherSessionOut)
{
    CVisaComSession other;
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
    EXPECT_EQ(key, "bench");
    EXPECT_EQ(Hex(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout)), Hex(kVisaLocked));
    ASSERT_EQ(other.Lock(1, 0, "bench", key), S_OK);
    EXPECT_EQ(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout), S_OK);
    EXPECT_EQ(session.Unlock(), S_OK);
    EXPECT_EQ(other.Unlock(), S_OK);
    // An owner that forgets Close: destruction closes the VISA-COM session and gives its lock back.
    {
        CVisaComSession forgotten;
        RecordingReporter r;
        ASSERT_EQ(forgotten.Initialize(source.Resource().c_str(), &otherPoller, &r, &enums), S_OK);
        ASSERT_EQ(forgotten.Lock(0, 0, "", key), S_OK);
        EXPECT_EQ(Hex(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout)), Hex(kVisaLocked));
    }
    EXPECT_EQ(other.LowLevelWriteStringNoPoll(CStrA("*CLS\n"), &written, zk::kKeepTimeout), S_OK);
    EXPECT_EQ(other.Close(), S_OK);
}

TEST_F(VisaComSessionTest, InitializeRefusesASecondOpenAndReportsUnknownResources)
{
    reporter.clear();
    EXPECT_EQ(Hex(session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums)),
              Hex(zk::MessageHResult(zk::MSG_ALREADY_INITIALIZED)));
    CStrA reply;
    EXPECT_EQ(session.QueryString("*OPC?", reply, zk::kKeepTimeout), S_OK) << "the first open is untouched";

    struct Case { const char* descriptor; };
    const Case cases[] = {{"GPIB0::5::INSTR"}, {"TCPIP0::127.0.0.1::1::SOCKET"}, {"nonsense"}};
    for (const Case& c : cases) {
        CVisaComSession failed;
        RecordingReporter r;
        EXPECT_EQ(Hex(failed.Initialize(c.descriptor, &poller, &r, &enums)), Hex(zk::MessageHResult(zk::MSG_IO_ERROR)))
            << c.descriptor;
        ASSERT_EQ(r.reports.size(), 1u) << c.descriptor;
        EXPECT_EQ(r.last().detail, "Failed to open VISA resource.") << c.descriptor;
        zk::ComPtr<IFormattedIO488> fio;
        EXPECT_EQ(failed.GetDirectIo()->GetIFormattedIO488Pointer(fio.put()), S_FALSE) << c.descriptor;
        EXPECT_EQ(failed.Close(), S_OK) << c.descriptor;
    }
}

// These run only from the "visacom_session_without_layer" test, which unregisters the layer around
// them (from the build's bin folder) and registers it again afterwards.
TEST(VisaComSessionWithoutLayer, DISABLED_InitializeNamesTheMissingComponent)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    CountingPoller poller;
    NoEnums enums;
    {
        CVisaComSession session;
        RecordingReporter reporter;
        const HRESULT hr = session.Initialize("TCPIP0::127.0.0.1::5025::SOCKET", &poller, &reporter, &enums);
        EXPECT_EQ(Hex(hr), Hex(REGDB_E_CLASSNOTREG));
        EXPECT_TRUE(reporter.reports.empty()) << "set as COM error information, not reported";
        EXPECT_EQ(LastErrorText(),
                  "Could not create instance of VISA-COM Global Resource Manager Component. Make sure it is installed properly.");
        EXPECT_EQ(session.Close(), S_OK);
    }

    // Now the resource manager alone: the open succeeds and the formatted I/O object is missing.
    HMODULE layer = LoadLibraryW(L"VisaComLite.dll");
    ASSERT_TRUE(layer) << "run from the build's bin folder";
    auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(layer, "DllRegisterServer")));
    ASSERT_TRUE(registerServer);
    ASSERT_EQ(registerServer(), S_OK);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}"), ERROR_SUCCESS);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}");
    zk::sim::SimSource source;
    ASSERT_TRUE(source.Start());
    {
        CVisaComSession session;
        RecordingReporter reporter;
        const HRESULT hr = session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums);
        EXPECT_EQ(Hex(hr), Hex(REGDB_E_CLASSNOTREG));
        EXPECT_EQ(LastErrorText(),
                  "Could not create instance of VISA-COM FormattedIO488 Component. Make sure this component is properly installed.");
        // The failed open keeps what it acquired until Close, which closes and releases all of it.
        zk::ComPtr<IMessage> message;
        EXPECT_EQ(session.GetDirectIo()->GetIMessagePointer(message.put()), S_OK);
        EXPECT_TRUE(message);
        message = nullptr;
        EXPECT_EQ(session.Close(), S_OK);
        EXPECT_EQ(session.GetDirectIo()->GetIMessagePointer(message.put()), S_OK);
        EXPECT_FALSE(message);
    }
    source.Stop();
    CoUninitialize();
}

} // namespace
