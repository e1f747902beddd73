// Initialize, Close and the instrument operations end to end: the driver object in this process, its
// I/O session through the VISA-COM layer registered in the prefix, the simulated AC source on a
// loopback socket, and the configuration server reading store files this test writes. The source's
// transcript shows the exact lines the driver sent; its fault injection makes each step fail.
#include "core/driver.h"
#include "module/driver_factory.h"
#include "module/tests/test_drivers.h"
#include "module/phase_class.h"
#include "contracts/message_ids.h"
#include "io/iio_session.h"
#include "simsource/sim_source.h"
#include "base/textconv.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zk::test::core_session {
namespace {

using Lines = std::vector<std::string>;

std::string ErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR description = nullptr;
    (void)info->GetDescription(&description);
    info->Release();
    std::string text = description ? AFromBstr(description).c_str() : "";
    SysFreeString(description);
    return text;
}

std::string Text(HRESULT (IIviDriverIdentity::*get)(BSTR*), IIviDriverIdentity* identity)
{
    BSTR value = nullptr;
    if (FAILED((identity->*get)(&value))) return "<failed>";
    std::string text = AFromBstr(value).c_str();
    SysFreeString(value);
    return text;
}

std::string Show(const Lines& lines)
{
    std::string text = "{";
    for (const std::string& l : lines) text += " \"" + l + "\"";
    return text + " }";
}

// What Initialize sends to start the phase objects on the default model, whose outputs are named:
// each phase selected, then all phases coupled, each reading its over-voltage protection levels;
// with the status query, every line is followed by its poll.
const Lines kPhaseLevelQueries = {"VOLT:PROT? MAX", "VOLT:PROT?"};
Lines PhaseStart(bool statusQuery = false)
{
    Lines lines;
    auto add = [&](const std::string& line) {
        lines.push_back(line);
        if (statusQuery) lines.push_back("*ESR?");
    };
    for (int n = 1; n <= 3; ++n) {
        add("INST:COUP NONE");
        add("INST:SEL OUTP" + std::to_string(n));
        for (const std::string& q : kPhaseLevelQueries) add(q);
    }
    add("INST:COUP ALL");
    for (const std::string& q : kPhaseLevelQueries) add(q);
    return lines;
}

// The lines each single phase sends.
const size_t kPerPhase = 2 + kPhaseLevelQueries.size();

Lines FirstLines(const Lines& lines, size_t count) { return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)); }

// The lines in order.
Lines Then(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

constexpr const wchar_t kNoStore[] = L"C:\\no-such-folder\\IviConfigurationStore.xml";

// A failure of the I/O session itself (a timeout, a dropped link): the session's own HRESULT and
// description, whatever they are, but never the unexpected-response message.
constexpr HRESULT kSessionFails = 1;

void ExpectResult(HRESULT hr, HRESULT expected, const std::string& description)
{
    if (expected == kSessionFails) {
        EXPECT_TRUE(FAILED(hr)) << description;
        EXPECT_NE(hr, MessageHResult(MSG_UNEXPECTED_RESPONSE)) << description;
        EXPECT_NE(description, "");
    } else {
        EXPECT_EQ(hr, expected) << description;
    }
}

// A Windows path for a file of the build tree.
std::wstring BuildPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* p = unixPath; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

// A class object from a DLL of the build, as COM would load it for the class.
HRESULT ClassObjectFromDll(const char* unixPath, REFCLSID clsid, IClassFactory** factory)
{
    // Stays loaded: objects of it may outlive the test. Its own imports (the driver's IviCShared.dll)
    // are looked for beside it, as COM loads an in-process server.
    HMODULE dll = LoadLibraryExW(BuildPath(unixPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    if (!get) return HRESULT_FROM_WIN32(GetLastError());
    return get(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
}

// The configuration server's class object, registered in this process for the test: the driver
// creates the store by its class identifier as it would from the registry.
class ConfigServerInProcess {
public:
    ConfigServerInProcess()
    {
        ComPtr<IClassFactory> factory;
        if (FAILED(ClassObjectFromDll(ZK_CONFIGSERVER_DLL, kConfigStoreClsid, factory.put()))) return;
        if (SUCCEEDED(CoRegisterClassObject(kConfigStoreClsid, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                            &cookie_)))
            registered_ = true;
    }
    ~ConfigServerInProcess()
    {
        if (registered_) CoRevokeClassObject(cookie_);
    }
    bool registered() const { return registered_; }

private:
    DWORD cookie_ = 0;
    bool registered_ = false;
};

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", kNoStore);
        configServer = std::make_unique<ConfigServerInProcess>();
        ASSERT_TRUE(configServer->registered());
        Restart();
        NewDriver();
    }
    void TearDown() override
    {
        root.reset();
        driver = nullptr;
        source.reset();
        configServer.reset();
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", nullptr);
        CoUninitialize();
    }

    // A new source with no faults and an empty transcript.
    void Restart()
    {
        source = std::make_unique<sim::SimSource>();
        ASSERT_TRUE(source->Start());
    }
    void NewDriver()
    {
        root.reset();
        ComPtr<IUnknown> object;
        pauses.clear();
        ASSERT_HRESULT_SUCCEEDED(NewPausingDriver([this](DWORD milliseconds) { pauses.push_back(milliseconds); }, object.put()));
        ASSERT_HRESULT_SUCCEEDED(object->QueryInterface(IID_IZelkorACPwr, root.put_void()));
        driver = &DriverOf(root.get());
    }
    HRESULT Init(const std::string& options, bool idQuery = false, bool reset = false, std::string resource = {})
    {
        if (resource.empty()) resource = source->Resource();
        UniqueBstr name(BstrFromA(resource));
        UniqueBstr text(BstrFromA(options));
        return root->Initialize(name.get(), idQuery ? VARIANT_TRUE : VARIANT_FALSE, reset ? VARIANT_TRUE : VARIANT_FALSE,
                                text.get());
    }
    // A new driver on the session "Bench" of the store at `store`, or, without it, simulated.
    HRESULT InitStoredOrSimulated(bool stored, const std::wstring& store)
    {
        NewDriver();
        if (!stored) return Init("Simulate=true");
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", store.c_str());
        return Init("", false, false, "Bench");
    }
    // The lines the source received, once those the driver sent without expecting a reply arrived.
    Lines Sent(size_t atLeast = 0)
    {
        Lines sent = source->Transcript();
        for (int waited = 0; sent.size() < atLeast && waited < 2000; waited += 5) {
            Sleep(5);
            sent = source->Transcript();
        }
        source->ClearTranscript();
        return sent;
    }
    bool Initialized()
    {
        VARIANT_BOOL v = VARIANT_TRUE;
        EXPECT_HRESULT_SUCCEEDED(root->get_Initialized(&v));
        return v != VARIANT_FALSE;
    }
    template <class I>
    ComPtr<I> As(REFIID iid)
    {
        ComPtr<I> i;
        EXPECT_HRESULT_SUCCEEDED(root->QueryInterface(iid, i.put_void()));
        return i;
    }

    std::unique_ptr<ConfigServerInProcess> configServer;
    std::unique_ptr<sim::SimSource> source;
    ComPtr<IZelkorACPwr> root;
    CDriver* driver = nullptr;
    std::vector<DWORD> pauses;  // the driver's settling waits, recorded instead of slept
};

// ---- Initialize and Close ----

TEST_F(Session, InitializeSendsItsStepsInOrder)
{
    const struct {
        const char* options;
        bool reset;
        Lines wire;
        std::vector<DWORD> pauses;
    } cases[] = {
        {"", false, Then({{"*IDN?"}, PhaseStart()}), {}},
        {"QueryInstrStatus=true", false, Then({{"*CLS", "*ESR?", "*IDN?", "*ESR?"}, PhaseStart(true)}), {}},
        {"", true, Then({{"*IDN?"}, PhaseStart(), {"*RST", "*OPC?"}}), {500}},
        {"QueryInstrStatus=true", true,
         Then({{"*CLS", "*ESR?", "*IDN?", "*ESR?"}, PhaseStart(true), {"*RST", "*ESR?", "*OPC?", "*ESR?"}}), {500}},
        // The tree's start sends the instrument mode a DriverSetup key asks for, before the phases start.
        {"DriverSetup=NumPhases=3", false, Then({{"*IDN?", "SYST:CONF:NOUT 3"}, PhaseStart()}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.reset ? " with reset" : ""));
        Restart();
        NewDriver();
        ASSERT_EQ(Init(c.options, true, c.reset), S_OK) << ErrorDescription();
        EXPECT_EQ(Sent(c.wire.size()), c.wire);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_TRUE(Initialized());
        EXPECT_TRUE(driver->IsIoOpen());
        EXPECT_EQ(root->Close(), S_OK);
        EXPECT_FALSE(driver->IsIoOpen());
        EXPECT_EQ(Sent(), Lines{}) << "Close sends nothing";
    }
}

TEST_F(Session, CloseAndInitializeAgainOnTheSameObject)
{
    ASSERT_EQ(Init("QueryInstrStatus=true, DriverSetup=BaudRate=4800"), S_OK) << ErrorDescription();
    EXPECT_EQ(Init(""), MessageHResult(MSG_ALREADY_INITIALIZED));
    EXPECT_TRUE(driver->IsIoOpen()) << "the refused second Initialize leaves the first session working";
    Sent(4);
    ASSERT_EQ(root->Close(), S_OK);
    EXPECT_EQ(root->Close(), MessageHResult(MSG_NOT_INITIALIZED));
    EXPECT_EQ(ErrorDescription(), "ZelkorACPwr: A connection to the instrument has not been established.");

    // A new start: the defaults again (no status query, no DriverSetup keys).
    ASSERT_EQ(Init(""), S_OK) << ErrorDescription();
    EXPECT_EQ(Sent(1), Then({{"*IDN?"}, PhaseStart()}));
    EXPECT_EQ(driver->GetDriverSetupOption("BaudRate"), "");
    auto identity = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
    EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, identity.get()), "1853eY");
    EXPECT_EQ(root->Close(), S_OK);

    // Simulated after a real session: the model stays the instrument's, nothing is sent.
    source->SetIdentity("Zelkor,4101eY,SN7,2.5");
    ASSERT_EQ(Init(""), S_OK);
    ASSERT_EQ(root->Close(), S_OK);
    Sent(1);
    ASSERT_EQ(Init("Simulate=true"), S_OK) << ErrorDescription();
    EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, identity.get()), "4101eY");
    EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentManufacturer, identity.get()), "Zelkor");
    EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity.get()), "Sim1.1.6.0");
    EXPECT_FALSE(driver->IsIoOpen());
    EXPECT_EQ(root->Close(), S_OK);
    Sleep(50);
    EXPECT_EQ(Sent(), Lines{});
}

// Close closes the instrument session even after the client switched simulation on.
TEST_F(Session, CloseAfterSwitchingToSimulationClosesTheSession)
{
    ASSERT_EQ(Init(""), S_OK) << ErrorDescription();
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    ASSERT_EQ(op->put_Simulate(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(driver->IsIoOpen());
    ASSERT_EQ(root->Close(), S_OK);
    EXPECT_FALSE(driver->IsIoOpen());
}

TEST_F(Session, Identification)
{
    const HRESULT kIdFailed = MessageHResult(MSG_ID_QUERY_FAILED);
    const HRESULT kNoIdentity = MessageHResult(MSG_UNEXPECTED_RESPONSE);
    const struct {
        const char* reply;
        bool idQuery;
        HRESULT hr;
        const char* manufacturer;
        const char* model;
        const char* serial;
        const char* firmware;
        bool pattern;
    } cases[] = {
        {"Zelkor,1853eY,SN000001,1.00", true, S_OK, "Zelkor", "1853eY", "SN000001", "1.00", false},
        {"Zelkor,1853eY AC SOURCE,SN1,1.0", true, S_OK, "Zelkor", "1853eY", "SN1", "1.0", false},
        {"Zelkor,4101eYC,SN1,1.0", true, S_OK, "Zelkor", "4101eYC", "SN1", "1.0", false},
        {"Zelkor,ORV-A641L,SN1,1.0", true, S_OK, "Zelkor", "ORV-A641L", "SN1", "1.0", false},
        {" Zelkor , 1853eY , SN1 , 1.0 , extra", true, S_OK, "Zelkor", "1853eY", "SN1", "1.0", false},
        {"Zelkor,1853eY", true, S_OK, "Zelkor", "1853eY", "", "", false},
        {"Zelkor,ORV1234A2B,SN1,1.0", true, S_OK, "Zelkor", "ORV1234A2B", "SN1", "1.0", true},
        {"Zelkor,orv0001a3,SN1,1.0", true, S_OK, "Zelkor", "orv0001a3", "SN1", "1.0", true},
        {"Zelkor,ORV12345A2,SN1,1.0", true, kIdFailed, "Zelkor", "ORV12345A2", "SN1", "1.0", false},
        {"Zelkor,PS9000,SN1,1.0", true, kIdFailed, "Zelkor", "PS9000", "SN1", "1.0", false},
        {"Zelkor,PS9000,SN1,1.0", false, S_OK, "Zelkor", "PS9000", "SN1", "1.0", false},
        {"Zelkor,,123,1.0", true, kIdFailed, "Zelkor", "", "123", "1.0", false},
        {"Zelkor,4101eY,\"SN9\",2.7", true, S_OK, "Zelkor", "4101eY", "\"SN9\"", "2.7", false},
        // An error-queue entry is no identity either: no maker is a number.
        {"-113,Undefined header", true, kNoIdentity, "", "", "", "", false},
        // A line without fields is no identity answer (a late reply of an earlier session, an
        // enumeration word, looks so): Initialize reads on, and fails naming the line it got.
        {"Zelkor", true, kNoIdentity, "", "", "", "", false},
        {"Zelkor", false, kNoIdentity, "", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("reply \"") + c.reply + "\"" + (c.idQuery ? " with ID query" : ""));
        source->SetIdentity(c.reply);
        NewDriver();
        const HRESULT hr = Init("", c.idQuery);
        EXPECT_EQ(hr, c.hr);
        if (FAILED(hr)) {
            const std::string description = ErrorDescription();
            if (hr == kNoIdentity) {
                EXPECT_EQ(description, std::string("ZelkorACPwr: Unexpected response from the instrument.\r\n"
                                                   "The instrument answered '") + c.reply + "' to *IDN?, which is not an identity.");
            } else {
                EXPECT_EQ(description, std::string("ZelkorACPwr: Instrument ID query failed.\r\nUnrecognized model: ") + c.model +
                                           ". The driver took '" + c.reply + "' as the instrument's identity.");
            }
            EXPECT_FALSE(Initialized());
            EXPECT_FALSE(driver->IsIoOpen());
        }
        EXPECT_EQ(driver->IdentificationReply(), hr == kNoIdentity ? "" : c.reply);
        EXPECT_EQ(driver->Manufacturer(), c.manufacturer);
        EXPECT_EQ(driver->ConfiguredModel(), c.model);
        EXPECT_EQ(driver->SerialNumber(), c.serial);
        EXPECT_EQ(driver->FirmwareRevision(), c.firmware);
        EXPECT_EQ(MatchedFamilyPattern(root.get()), c.pattern);
        if (SUCCEEDED(hr)) {
            auto identity = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
            EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentManufacturer, identity.get()), c.manufacturer);
            EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, identity.get()), c.model);
            EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity.get()), c.firmware);
            EXPECT_EQ(root->Close(), S_OK);
        }
        source->ClearTranscript();
    }
}

// A failure at any step leaves the object not initialized with its session closed; the same object
// then starts cleanly.
TEST_F(Session, FailureAtEachStepClosesTheSession)
{
    const struct {
        const char* label;
        const char* options;
        bool idQuery, reset;
        std::function<void(sim::SimSource&)> fault;
        HRESULT hr;
        const char* description;  // its start
        Lines wire;
    } cases[] = {
        {"the status poll after *CLS finds a command error", "QueryInstrStatus=true", false, false,
         [](sim::SimSource& s) { s.SetGarbageReply("32"); }, MessageHResult(MSG_INSTRUMENT_STATUS),
         "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s).", {"*CLS", "*ESR?"}},
        {"the link drops after *CLS", "QueryInstrStatus=true", false, false,
         [](sim::SimSource& s) { s.DropConnectionAfterLines(1); }, MessageHResult(MSG_INSTRUMENT_STATUS),
         "ZelkorACPwr: Instrument error detected.", {"*CLS"}},
        {"*IDN? is not answered", "", false, false, [](sim::SimSource& s) { s.SwallowReplies(1); }, kSessionFails, "",
         {"*IDN?"}},
        {"the link drops at *IDN?", "", false, false, [](sim::SimSource& s) { s.DropConnectionAfterLines(1); },
         kSessionFails, "", {"*IDN?"}},
        {"the model is unknown", "", true, false, [](sim::SimSource& s) { s.SetIdentity("Zelkor,PS9000,1,1"); },
         MessageHResult(MSG_ID_QUERY_FAILED), "ZelkorACPwr: Instrument ID query failed.\r\nUnrecognized model: PS9000. The driver took 'Zelkor,PS9000,1,1' as the "
         "instrument's identity.", {"*IDN?"}},
        {"the tree refuses NumPhases", "DriverSetup=NumPhases=2", false, false, [](sim::SimSource&) {},
         MessageHResult(MSG_BAD_OPTION_VALUE),
         "ZelkorACPwr: The '2' value in the option string is unknown.\r\n"
         "NumPhases takes 1 (single-phase) or 3 (three-phase), written NumPhases=3 or NumPhases:3.", {"*IDN?"}},
        {"*OPC? answers garbage", "", false, true,
         [](sim::SimSource& s) {
             s.AddCommand({.pattern = "*OPC", .query = true,
                           .handler = [](sim::SimSource&, const sim::Command&, std::string* r) { *r = "busy"; }});
         },
         MessageHResult(MSG_RESET_FAILED), "ZelkorACPwr: Instrument reset failed.", Then({{"*IDN?"}, PhaseStart(), {"*RST", "*OPC?"}})},
        {"the link drops at *RST", "", false, true,
         [](sim::SimSource& s) { s.DropConnectionAfterLines(static_cast<int>(2 + PhaseStart().size())); },
         MessageHResult(MSG_RESET_FAILED), "ZelkorACPwr: Instrument reset failed.", Then({{"*IDN?"}, PhaseStart(), {"*RST"}})},
        {"the second phase's first level query is not answered", "", false, false,
         [](sim::SimSource& s) { s.DropConnectionAfterLines(static_cast<int>(1 + kPerPhase + 3)); }, kSessionFails, "",
         Then({{"*IDN?"}, FirstLines(PhaseStart(), kPerPhase + 3)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        NewDriver();
        c.fault(*source);
        const HRESULT hr = Init(c.options, c.idQuery, c.reset);
        const std::string description = ErrorDescription();
        ExpectResult(hr, c.hr, description);
        EXPECT_EQ(description.substr(0, strlen(c.description)), c.description) << description;
        EXPECT_FALSE(Initialized());
        EXPECT_FALSE(driver->IsIoOpen());
        EXPECT_EQ(driver->ChildCount(), 0u) << "no phase objects are left";
        EXPECT_EQ(Sent(c.wire.size()), c.wire);
        EXPECT_EQ(root->Close(), MessageHResult(MSG_NOT_INITIALIZED));

        Restart();
        EXPECT_EQ(Init(""), S_OK) << "the same object starts again: " << ErrorDescription();
        EXPECT_EQ(root->Close(), S_OK);
    }
}

// The trace file a failed Initialize started ends with that Initialize's record; the next start opens
// a new one.
TEST_F(Session, FailedInitializeEndsItsTraceFile)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::string path = AFromBstr(UniqueBstr(SysAllocString(temp)).get()).c_str() + std::string("zk-init-trace-") +
                             std::to_string(GetCurrentProcessId()) + ".xml";
    const std::string setup = ", DriverSetup=Trace=true, TraceName=" + path;
    source->SetIdentity("Zelkor,PS9000,1,1");
    EXPECT_EQ(Init("QueryInstrStatus=false" + setup, true), MessageHResult(MSG_ID_QUERY_FAILED));
    EXPECT_EQ(driver->GetTraceWriter()->GetState(), TraceWriter::kClosed);
    EXPECT_FALSE(driver->IsIoOpen());

    source->SetIdentity("Zelkor,1853eY,1,1");
    ASSERT_EQ(Init("QueryInstrStatus=false" + setup, true), S_OK) << ErrorDescription();
    EXPECT_TRUE(driver->GetTraceWriter()->IsOpen());
    EXPECT_EQ(root->Close(), S_OK);
    EXPECT_EQ(driver->GetTraceWriter()->GetState(), TraceWriter::kClosed);
    DeleteFileA(path.c_str());
}

// SelfTest and ErrorQuery record their out arguments by their declared names.
TEST_F(Session, MethodsTraceTheirOutArguments)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::string path = AFromBstr(UniqueBstr(SysAllocString(temp)).get()).c_str() + std::string("zk-out-trace-") +
                             std::to_string(GetCurrentProcessId()) + ".xml";
    ASSERT_EQ(Init("Simulate=true, DriverSetup=Trace=true, TraceName=" + path), S_OK) << ErrorDescription();
    auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
    long number = -1;
    UniqueBstr message;
    EXPECT_EQ(utility->SelfTest(&number, message.put()), S_OK);
    EXPECT_EQ(utility->ErrorQuery(&number, message.put()), S_OK);
    ASSERT_EQ(root->Close(), S_OK);

    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    DeleteFileA(path.c_str());
    const struct { const char* method; const char* first; const char* second; } cases[] = {
        {"SelfTest", "TestResult", "TestMessage"},
        {"ErrorQuery", "ErrorCode", "ErrorMessage"},
    };
    for (const auto& c : cases) {
        const size_t start = text.find(std::string("Name=\"") + c.method + "\"");
        ASSERT_NE(start, std::string::npos) << c.method;
        const std::string record = text.substr(start, text.find("</Method>", start) - start);
        for (const char* name : {c.first, c.second}) {
            const size_t at = record.find(std::string("Name=\"") + name + "\"");
            ASSERT_NE(at, std::string::npos) << c.method << " records " << name << " in " << record;
            const size_t tagStart = record.rfind('<', at);
            const std::string tag = record.substr(tagStart, record.find('>', at) - tagStart);
            EXPECT_NE(tag.find("Direction=\"Out\""), std::string::npos) << tag;
        }
    }
}

TEST_F(Session, ResourcesThatCannotBeOpened)
{
    const struct { const char* resource; const char* options; } cases[] = {
        {"TCPIP0::127.0.0.1::1::SOCKET", ""},  // nothing listens there
        {"NOSUCH0::5::INSTR", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("resource \"") + c.resource + "\"");
        NewDriver();
        UniqueBstr name(BstrFromA(c.resource));
        UniqueBstr options(BstrFromA(c.options));
        EXPECT_TRUE(FAILED(root->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, options.get())));
        EXPECT_NE(ErrorDescription(), "");
        EXPECT_FALSE(Initialized());
        EXPECT_FALSE(driver->IsIoOpen());
    }
}

// The driver DLL as built (its own message table, type library and class factory) starts a session
// with the instrument as a client would: created through its class object.
TEST_F(Session, TheDriverDllTalksToTheInstrument)
{
    ComPtr<IClassFactory> factory;
    ASSERT_HRESULT_SUCCEEDED(ClassObjectFromDll(ZK_DRIVER_DLL, CLSID_ZelkorACPwr, factory.put()));
    ComPtr<IZelkorACPwr> client;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(nullptr, IID_IZelkorACPwr, client.put_void()));
    UniqueBstr resource(BstrFromA(source->Resource()));
    UniqueBstr options(BstrFromA("QueryInstrStatus=true"));
    ASSERT_EQ(client->Initialize(resource.get(), VARIANT_TRUE, VARIANT_TRUE, options.get()), S_OK) << ErrorDescription();
    EXPECT_EQ(Sent(8), Then({{"*CLS", "*ESR?", "*IDN?", "*ESR?"}, PhaseStart(true), {"*RST", "*ESR?", "*OPC?", "*ESR?"}}));
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    ASSERT_HRESULT_SUCCEEDED(client->QueryInterface(IID_IZelkorACPwrOutputVoltage, voltage.put_void()));
    source->SetSetting("VOLT", "115.25");
    double level = 0;
    EXPECT_EQ(voltage->get_ACLevel(&level), S_OK) << ErrorDescription();
    EXPECT_EQ(level, 115.25);
    EXPECT_EQ(Sent(2), (Lines{"VOLT?", "*ESR?"}));
    source->SetGarbageReply("32");
    EXPECT_EQ(voltage->put_ACLevel(120.0), MessageHResult(MSG_INSTRUMENT_STATUS));
    EXPECT_EQ(ErrorDescription(), "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s).");
    EXPECT_EQ(client->Close(), S_OK);
    EXPECT_EQ(client->Close(), MessageHResult(MSG_NOT_INITIALIZED));
    EXPECT_EQ(ErrorDescription(), "ZelkorACPwr: A connection to the instrument has not been established.");
}

// ---- a serial resource ----

// The lines the pseudo-terminal instrument received, each with the port's settings when it arrived:
// "line<TAB>speed<TAB>data bits<TAB>parity<TAB>stop bits<TAB>flow control".
Lines SerialLog()
{
    const std::wstring path = BuildPath(ZK_PTY_STATE "/lines.log");
    Lines lines;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The resource is COM19, a pseudo-terminal the test fixture links into the prefix.
TEST_F(Session, SerialResourceGetsItsLineSettings)
{
    const HRESULT kRefused = MessageHResult(MSG_BAD_OPTION_VALUE);
    const struct { const char* options; HRESULT hr; const char* settings; const char* error; } cases[] = {
        {"", S_OK, "9600\t8\tnone\t1\tnone", nullptr},
        {"DriverSetup=BaudRate= 19200 ", S_OK, "19200\t8\tnone\t1\tnone", nullptr},
        {"DriverSetup=BaudRate=115200", S_OK, "115200\t8\tnone\t1\tnone", nullptr},
        {"DriverSetup=BaudRate=fast", kRefused, nullptr,
         "ZelkorACPwr: The 'fast' value in the option string is unknown.\r\nBaudRate must be a positive whole number."},
        {"DriverSetup=BaudRate=0", kRefused, nullptr,
         "ZelkorACPwr: The '0' value in the option string is unknown.\r\nBaudRate must be a positive whole number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("options \"") + c.options + "\"");
        NewDriver();
        const size_t before = SerialLog().size();
        EXPECT_EQ(Init(c.options, true, false, "ASRL19::INSTR"), c.hr) << ErrorDescription();
        EXPECT_EQ(driver->IsIoOpen(), SUCCEEDED(c.hr));
        const Lines log = SerialLog();
        const Lines sent(log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())), log.end());
        if (SUCCEEDED(c.hr)) {
            Lines expected;
            for (const std::string& line : Then({{"*IDN?"}, PhaseStart()})) expected.push_back(line + "\t" + c.settings);
            EXPECT_EQ(sent, expected);
            EXPECT_EQ(root->Close(), S_OK);
        } else {
            EXPECT_EQ(ErrorDescription(), c.error);
            EXPECT_EQ(sent, Lines{}) << "a refused set-up sends nothing";
            EXPECT_FALSE(Initialized());
        }
    }
}

// A serial port ends every read at a line feed, whatever the termination-character setting: block
// data holding one is read on to its announced length, and the next query gets its own reply.
TEST_F(Session, SerialBlockDataHoldingLineFeedsIsReadWhole)
{
    ASSERT_EQ(Init("", false, false, "ASRL19::INSTR"), S_OK) << ErrorDescription();
    IIoSession& io = driver->Io();
    ASSERT_EQ(io.WriteString("TRAC:DATA?", true, kKeepTimeout), S_OK);
    BYTE data[16] = {};
    long actual = 0;
    EXPECT_EQ(io.ReadIEEEBlock(data, 16, &actual, false, true, kKeepTimeout), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(actual)), std::string("a\nb\r\0c", 6));
    CStrA identity;
    EXPECT_EQ(io.QueryString("*IDN?", identity, kKeepTimeout), S_OK);
    EXPECT_EQ(identity, "Zelkor,1853eY,SN9,1.0");
    EXPECT_EQ(root->Close(), S_OK);
}

// A reply that comes after its read timed out, over the serial link: the next query gets back in step
// first (the late reply comes before the answer to "*IDN?;*ESE?;*ESE?") and gets its own answer, and so
// does the one after it.
TEST_F(Session, SerialLateReplyAnswersNoLaterQuery)
{
    ASSERT_EQ(Init("", false, false, "ASRL19::INSTR"), S_OK) << ErrorDescription();
    ComPtr<IZelkorACPwrSystem> system;
    ASSERT_EQ(root->QueryInterface(IID_IZelkorACPwrSystem, system.put_void()), S_OK);
    ASSERT_EQ(system->put_IOTimeout(500), S_OK);
    UniqueBstr version;
    EXPECT_TRUE(FAILED(system->get_SCPIVersion(version.put()))) << "read " << AFromBstr(version.get()).c_str();
    long chassis = 0;
    EXPECT_EQ(system->get_ChassisCount(&chassis), S_OK) << ErrorDescription();
    EXPECT_EQ(chassis, 4);
    double temperature = 0;
    EXPECT_EQ(system->get_Temperature(&temperature), S_OK) << ErrorDescription();
    EXPECT_EQ(temperature, 31.5);
    EXPECT_EQ(root->Close(), S_OK);
}

// ---- Reset, Disable, SelfTest and ErrorQuery ----

enum class Op { Reset, Disable, SelfTest, ErrorQuery };

TEST_F(Session, InstrumentOperations)
{
    const HRESULT kUnexpected = MessageHResult(MSG_UNEXPECTED_RESPONSE);
    const struct {
        const char* label;
        Op op;
        std::function<void(sim::SimSource&)> fault;
        HRESULT hr;
        Lines wire;
        std::vector<DWORD> pauses;
        long number;          // TestResult or ErrorCode
        const char* message;  // TestMessage or ErrorMessage; null: none
    } cases[] = {
        {"reset", Op::Reset, [](sim::SimSource&) {}, S_OK, {"*RST", "*OPC?"}, {500}, 0, nullptr},
        {"reset, *OPC? garbage", Op::Reset, [](sim::SimSource& s) { s.SetGarbageReply("busy"); }, kUnexpected,
         {"*RST", "*OPC?"}, {500}, 0, nullptr},
        {"reset, link dropped at *RST", Op::Reset, [](sim::SimSource& s) { s.DropConnectionAfterLines(1); }, kSessionFails,
         {"*RST"}, {500}, 0, nullptr},
        {"disable", Op::Disable, [](sim::SimSource&) {}, S_OK, {"*RST", "*OPC?"}, {500}, 0, nullptr},
        {"self test passed", Op::SelfTest, [](sim::SimSource&) {}, S_OK, {"*TST?"}, {10000}, 0, "Selftest passed"},
        {"self test failed", Op::SelfTest, [](sim::SimSource& s) { s.SetSetting("*TST", "5"); }, S_OK, {"*TST?"},
         {10000}, 5, "Selftest failed"},
        {"self test garbage", Op::SelfTest, [](sim::SimSource& s) { s.SetGarbageReply("fail"); }, kUnexpected,
         {"*TST?"}, {10000}, 0, nullptr},
        {"self test, link dropped", Op::SelfTest, [](sim::SimSource& s) { s.DropConnectionAfterLines(1); }, kSessionFails,
         {"*TST?"}, {10000}, 0, nullptr},
        {"error query, empty queue", Op::ErrorQuery, [](sim::SimSource&) {}, S_OK, {":SYST:ERR?"}, {}, 0, "No error"},
        {"error query, an error", Op::ErrorQuery, [](sim::SimSource& s) { s.SetGarbageReply("-100,\"Command error\""); },
         S_OK, {":SYST:ERR?"}, {}, -100, "Command error"},
        {"error query, blanks and quotes", Op::ErrorQuery,
         [](sim::SimSource& s) { s.SetGarbageReply("-222, \" Data out of range \" "); }, S_OK, {":SYST:ERR?"}, {}, -222,
         "Data out of range"},
        {"error query, no comma", Op::ErrorQuery, [](sim::SimSource& s) { s.SetGarbageReply("5"); }, kUnexpected,
         {":SYST:ERR?"}, {}, 0, nullptr},
        {"error query, no number", Op::ErrorQuery, [](sim::SimSource& s) { s.SetGarbageReply("none,\"x\""); },
         kUnexpected, {":SYST:ERR?"}, {}, 0, nullptr},
        {"error query, link dropped", Op::ErrorQuery, [](sim::SimSource& s) { s.DropConnectionAfterLines(1); },
         kSessionFails, {":SYST:ERR?"}, {}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        NewDriver();
        ASSERT_EQ(Init(""), S_OK) << ErrorDescription();
        Sent(1);
        pauses.clear();
        c.fault(*source);
        auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
        long number = 77;
        BSTR message = SysAllocString(L"old");
        HRESULT hr = E_FAIL;
        switch (c.op) {
        case Op::Reset: hr = utility->Reset(); break;
        case Op::Disable: hr = utility->Disable(); break;
        case Op::SelfTest: hr = utility->SelfTest(&number, &message); break;
        case Op::ErrorQuery: hr = utility->ErrorQuery(&number, &message); break;
        }
        ExpectResult(hr, c.hr, ErrorDescription());
        EXPECT_EQ(Sent(c.wire.size()), c.wire);
        EXPECT_EQ(pauses, c.pauses);
        if (c.op == Op::SelfTest || c.op == Op::ErrorQuery) {
            EXPECT_EQ(number, c.number);
            if (c.message) {
                EXPECT_EQ(message ? AFromBstr(message) : CStrA("<null>"), c.message);
            } else {
                EXPECT_EQ(message, nullptr) << "the old text is freed and nothing replaces it";
            }
        }
        SysFreeString(message);
    }
}

// ResetWithDefaults resets the instrument and, only when that worked, restores the options of Initialize.
TEST_F(Session, ResetWithDefaultsRestoresOptionsOnlyAfterAReset)
{
    const struct { const char* label; const char* opcReply; HRESULT hr; VARIANT_BOOL rangeCheck; } cases[] = {
        {"the reset completes", nullptr, S_OK, VARIANT_TRUE},
        {"the reset fails", "busy", MessageHResult(MSG_UNEXPECTED_RESPONSE), VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        NewDriver();
        ASSERT_EQ(Init(""), S_OK) << ErrorDescription();
        Sent(1);
        auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
        ASSERT_EQ(op->put_RangeCheck(VARIANT_FALSE), S_OK);
        if (c.opcReply) source->SetGarbageReply(c.opcReply);
        auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
        EXPECT_EQ(utility->ResetWithDefaults(), c.hr) << ErrorDescription();
        EXPECT_EQ(Sent(2), (Lines{"*RST", "*OPC?"}));
        VARIANT_BOOL v = 7;
        EXPECT_EQ(op->get_RangeCheck(&v), S_OK);
        EXPECT_EQ(v, c.rangeCheck);
    }
}

// The reset waits for "*OPC?" with its own completion timeout, then the session's timeout applies again.
TEST_F(Session, ResetCompletionTimeout)
{
    ASSERT_EQ(Init(""), S_OK) << ErrorDescription();
    long before = 0;
    ASSERT_HRESULT_SUCCEEDED(driver->Io().GetTimeout(&before));
    ASSERT_LT(before, 4500) << "the session's own timeout must be shorter for this test to tell them apart";
    source->SwallowReplies(1);
    auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
    const ULONGLONG start = GetTickCount64();
    const HRESULT hr = utility->Reset();
    ExpectResult(hr, kSessionFails, ErrorDescription());
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GE(waited, 4500u);
    long after = 0;
    ASSERT_HRESULT_SUCCEEDED(driver->Io().GetTimeout(&after));
    EXPECT_EQ(after, before);
}

// A reply slower than the session's timeout still arrives in time for the operations with their own:
// the self test (15 s) and the reset's completion query (5 s); the error query has none.
TEST_F(Session, SlowRepliesWithinTheOperationsOwnTimeouts)
{
    ASSERT_EQ(Init(""), S_OK) << ErrorDescription();
    Sent(1);
    long sessionTimeout = 0;
    ASSERT_HRESULT_SUCCEEDED(driver->Io().GetTimeout(&sessionTimeout));
    ASSERT_LT(sessionTimeout, 3000);
    source->SetReplyDelay(static_cast<unsigned>(sessionTimeout) + 1000);
    auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
    long number = -1;
    UniqueBstr message;
    EXPECT_EQ(utility->SelfTest(&number, message.put()), S_OK) << ErrorDescription();
    EXPECT_EQ(number, 0);
    EXPECT_EQ(utility->Reset(), S_OK) << ErrorDescription();
    const HRESULT hr = utility->ErrorQuery(&number, message.put());
    ExpectResult(hr, kSessionFails, ErrorDescription());
    source->SetReplyDelay(0);
    long after = 0;
    ASSERT_HRESULT_SUCCEEDED(driver->Io().GetTimeout(&after));
    EXPECT_EQ(after, sessionTimeout);
}

// ErrorQuery reads the queue without the status poll and leaves the option as it was.
TEST_F(Session, ErrorQueryDoesNotPoll)
{
    ASSERT_EQ(Init("QueryInstrStatus=true"), S_OK) << ErrorDescription();
    Sent(4);
    auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
    long code = 1;
    UniqueBstr message;
    EXPECT_EQ(utility->ErrorQuery(&code, message.put()), S_OK);
    EXPECT_EQ(Sent(1), Lines{":SYST:ERR?"});
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(op->get_QueryInstrumentStatus(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
}

// After each exchange with the status query on, "*ESR?" decides: the error bits fail the member, and
// so does an answer that is no number (it is no "0" in disguise).
TEST_F(Session, StatusPollAfterEachExchange)
{
    const HRESULT kStatus = MessageHResult(MSG_INSTRUMENT_STATUS);
    const HRESULT kUnexpected = MessageHResult(MSG_UNEXPECTED_RESPONSE);
    const char* kStatusText = "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s).";
    const char* kNoNumberText =
        "ZelkorACPwr: Unexpected response from the instrument.\r\nThe answer to \"*ESR?\" is not a number.";
    const struct { const char* esr; HRESULT hr; const char* text; } cases[] = {
        {"0", S_OK, nullptr},          {"1", S_OK, nullptr},          {"128", S_OK, nullptr},
        {"+129", S_OK, nullptr},       {" 0 ", S_OK, nullptr},
        {"4", kStatus, kStatusText},   {"8", kStatus, kStatusText},   {"16", kStatus, kStatusText},
        {"32", kStatus, kStatusText},  {"+36", kStatus, kStatusText}, {" 32", kStatus, kStatusText},
        {"", kUnexpected, kNoNumberText},     {"idle", kUnexpected, kNoNumberText},
        {"32abc", kUnexpected, kNoNumberText}, {"1.0", kUnexpected, kNoNumberText},
        {"+", kUnexpected, kNoNumberText},
    };
    ASSERT_EQ(Init("QueryInstrStatus=true"), S_OK) << ErrorDescription();
    Sent(4);
    auto voltage = As<IZelkorACPwrOutputVoltage>(IID_IZelkorACPwrOutputVoltage);
    bool refused = false;  // the last answer was no number: the session gets back in step first
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("*ESR? answers \"") + c.esr + "\"");
        source->SetGarbageReply(c.esr);
        const HRESULT hr = voltage->put_ACLevel(1.5);
        EXPECT_EQ(hr, c.hr);
        if (c.text) {
            EXPECT_EQ(ErrorDescription(), c.text);
        }
        if (refused) {
            EXPECT_EQ(Sent(3), (Lines{"VOLT 1.5", "*IDN?;*ESE?;*ESE?", "*ESR?"}));
        } else {
            EXPECT_EQ(Sent(2), (Lines{"VOLT 1.5", "*ESR?"}));
        }
        refused = c.hr == kUnexpected;
    }
    // Without the option nothing follows the command.
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    ASSERT_EQ(op->put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
    EXPECT_EQ(voltage->put_ACLevel(2.0), S_OK);
    Sleep(50);
    EXPECT_EQ(Sent(1), Lines{"VOLT 2"});
}

// ---- the simulated source as the instrument a newcomer tries ----
//
// The source as it comes, no reply or fault set by the test: it passes its self test, refuses a level
// outside its limits as the instrument does (an error on its queue, the execution error bit, the level
// kept), and measures what it was set to. The driver checks no value, whatever RangeCheck says: the
// refused value goes out as given, and only the status poll tells the caller at once.

// Calls a member of the named output phase (an IviACPwr phase name, "OUTP1" to "OUTP3").
HRESULT OnPhase(IZelkorACPwr* root, const char* name, const std::function<HRESULT(IIviACPwrOutputPhase*)>& call)
{
    ComPtr<IIviACPwrOutputPhases> phases;
    RETURN_IF_FAILED(root->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()));
    UniqueBstr text(BstrFromA(name));
    ComPtr<IIviACPwrOutputPhase> phase;
    RETURN_IF_FAILED(phases->get_Item(text.get(), phase.put()));
    return call(phase.get());
}

// Calls a member of one of the driver's interfaces.
template <class I>
HRESULT OnDriver(IZelkorACPwr* root, REFIID iid, const std::function<HRESULT(I*)>& call)
{
    ComPtr<I> face;
    RETURN_IF_FAILED(root->QueryInterface(iid, face.put_void()));
    return call(face.get());
}

TEST_F(Session, TheSourcePassesItsSelfTest)
{
    const struct {
        const char* options;
        Lines wire;  // with the status query, the read's poll and the self test's own
    } cases[] = {
        {"", {"*TST?"}},
        {"QueryInstrStatus=true", {"*TST?", "*ESR?", "*ESR?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Restart();
        NewDriver();
        ASSERT_EQ(Init(c.options), S_OK) << ErrorDescription();
        Sent(1);
        pauses.clear();
        auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
        long result = 77;
        UniqueBstr message;
        EXPECT_EQ(utility->SelfTest(&result, message.put()), S_OK) << ErrorDescription();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(message ? AFromBstr(message.get()) : CStrA("<null>"), "Selftest passed");
        EXPECT_EQ(Sent(c.wire.size()), c.wire);
        EXPECT_EQ(pauses, std::vector<DWORD>{10000}) << "the driver's wait for the self test, not the timeout's";
    }
}

// Each level set in range, then out of it: with the status poll the call fails with the instrument's
// status, without it the call succeeds; either way the value went out, the source kept the level it
// had, and ErrorQuery reads the source's error once.
TEST_F(Session, TheSourceRefusesLevelsOutsideItsLimits)
{
    const HRESULT kStatus = MessageHResult(MSG_INSTRUMENT_STATUS);
    const char* kStatusText = "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s).";
    using V = IZelkorACPwrOutputVoltage;
    using F = IZelkorACPwrOutputFrequency;
    using C = IZelkorACPwrOutputCurrent;
    const struct Level {
        const char* label;
        std::function<HRESULT(IZelkorACPwr*, double)> put;
        double good;
        double bad;
        const char* key;  // where the source keeps the level
        int output;       // of the output that keeps it
        const char* kept;  // as the source keeps the good value
        const char* sent;  // the refused value's command
    } levels[] = {
        // The driver's own members first: they address the selected output, all of them while the
        // outputs are coupled as Initialize leaves them; a phase member then selects its own.
        {"the AC level above 300 V",
         [](IZelkorACPwr* r, double v) { return OnDriver<V>(r, IID_IZelkorACPwrOutputVoltage, [v](V* i) { return i->put_ACLevel(v); }); },
         230.0, 300.5, "VOLT", 1, "230", "VOLT 300.5"},
        {"the frequency above 1 kHz",
         [](IZelkorACPwr* r, double v) {
             return OnDriver<IIviACPwrOutputPhases>(r, IID_IIviACPwrOutputPhases, [v](IIviACPwrOutputPhases* i) { return i->put_Frequency(v); });
         },
         400.0, 1200.0, "FREQ", 1, "400", "FREQ 1200"},
        {"the frequency below 16 Hz",
         [](IZelkorACPwr* r, double v) { return OnDriver<F>(r, IID_IZelkorACPwrOutputFrequency, [v](F* i) { return i->put_Value(v); }); },
         16.0, 10.0, "FREQ", 1, "16", "FREQ 10"},
        {"the current limit above 5 A",
         [](IZelkorACPwr* r, double v) { return OnDriver<C>(r, IID_IZelkorACPwrOutputCurrent, [v](C* i) { return i->put_Level(v); }); },
         4.5, 6.0, "CURR", 1, "4.5", "CURR 6"},
        {"OUTP2's voltage level above 300 V",
         [](IZelkorACPwr* r, double v) { return OnPhase(r, "OUTP2", [v](IIviACPwrOutputPhase* p) { return p->put_VoltageLevel(v); }); },
         120.0, 400.0, "VOLT", 2, "120", "VOLT 400"},
        {"OUTP3's voltage level below 0 V",
         [](IZelkorACPwr* r, double v) { return OnPhase(r, "OUTP3", [v](IIviACPwrOutputPhase* p) { return p->put_VoltageLevel(v); }); },
         115.5, -1.0, "VOLT", 3, "115.5", "VOLT -1"},
        {"OUTP3's current limit below 0 A",
         [](IZelkorACPwr* r, double v) { return OnPhase(r, "OUTP3", [v](IIviACPwrOutputPhase* p) { return p->put_CurrentLimit(v); }); },
         2.0, -0.5, "CURR", 3, "2", "CURR -0.5"},
    };
    const struct {
        const char* options;
        HRESULT refused;
    } sessions[] = {
        {"QueryInstrStatus=false, RangeCheck=true", S_OK},
        {"QueryInstrStatus=true, RangeCheck=true", kStatus},
        {"QueryInstrStatus=true, RangeCheck=false", kStatus},
    };
    for (const auto& session : sessions) {
        Restart();
        NewDriver();
        ASSERT_EQ(Init(session.options), S_OK) << ErrorDescription();
        auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
        // The source's error queue through ErrorQuery, each entry followed by ";". Being a query, it
        // also comes after every command the call before it sent.
        auto errors = [&] {
            std::string all;
            for (int i = 0; i < 5; ++i) {
                long code = 77;
                UniqueBstr message;
                EXPECT_EQ(utility->ErrorQuery(&code, message.put()), S_OK) << ErrorDescription();
                if (code == 0) break;
                all += std::to_string(code) + " " + (message ? AFromBstr(message.get()).c_str() : "<null>") + ";";
            }
            return all;
        };
        for (const Level& level : levels) {
            SCOPED_TRACE(std::string(level.label) + ", " + session.options);
            ASSERT_EQ(level.put(root.get(), level.good), S_OK) << ErrorDescription();
            EXPECT_EQ(errors(), "");
            EXPECT_EQ(source->OutputSetting(level.output, level.key), level.kept);
            Sent();
            const HRESULT hr = level.put(root.get(), level.bad);
            EXPECT_EQ(hr, session.refused) << ErrorDescription();
            if (FAILED(hr)) {
                EXPECT_EQ(ErrorDescription(), kStatusText);
            }
            EXPECT_EQ(errors(), "-222 Data out of range;");
            const Lines sent = Sent();
            EXPECT_NE(std::find(sent.begin(), sent.end(), level.sent), sent.end()) << "sent " << Show(sent);
            EXPECT_EQ(source->OutputSetting(level.output, level.key), level.kept) << "the source kept its level";
        }
    }
}

// The readings follow what the source was set to: after "FREQ 400" every output measures 400 Hz,
// each output its own voltage and the current its load draws; a refused level changes no reading.
TEST_F(Session, TheSourceMeasuresWhatItWasSetTo)
{
    ASSERT_EQ(Init("QueryInstrStatus=true"), S_OK) << ErrorDescription();
    auto phases = As<IIviACPwrOutputPhases>(IID_IIviACPwrOutputPhases);
    auto level = [&](const char* name, double v) { return OnPhase(root.get(), name, [v](IIviACPwrOutputPhase* p) { return p->put_VoltageLevel(v); }); };
    ASSERT_EQ(level("OUTP1", 110.0), S_OK) << ErrorDescription();
    ASSERT_EQ(level("OUTP2", 120.0), S_OK) << ErrorDescription();
    ASSERT_EQ(level("OUTP3", 130.0), S_OK) << ErrorDescription();
    // Set while the last phase member left OUTP3 selected on its own: still every output's frequency.
    ASSERT_EQ(phases->put_Frequency(400.0), S_OK) << ErrorDescription();
    // Refused: the readings stay.
    EXPECT_EQ(phases->put_Frequency(2000.0), MessageHResult(MSG_INSTRUMENT_STATUS));
    EXPECT_EQ(level("OUTP2", 350.0), MessageHResult(MSG_INSTRUMENT_STATUS));

    auto fetch = [&](const char* name, IviACPwrMeasurementTypeEnum type) {
        return [=, this](double* v) { return OnPhase(root.get(), name, [&](IIviACPwrOutputPhase* p) { return p->FetchMeasurement(type, v); }); };
    };
    auto ownMeasurement = [&](bool acquire, ZelkorACPwrMeasurementEnum what) {
        return [=, this](double* v) {
            return OnDriver<IZelkorACPwrMeasurement>(root.get(), IID_IZelkorACPwrMeasurement, [&](IZelkorACPwrMeasurement* m) {
                return acquire ? m->Measure(what, 1000, v) : m->Fetch(what, v);
            });
        };
    };
    const struct {
        const char* label;
        std::function<HRESULT(double*)> read;
        double expected;
    } readings[] = {
        {"OUTP1's frequency", fetch("OUTP1", IviACPwrMeasurementTypeFrequency), 400.0},
        {"OUTP2's frequency", fetch("OUTP2", IviACPwrMeasurementTypeFrequency), 400.0},
        {"OUTP3's frequency", fetch("OUTP3", IviACPwrMeasurementTypeFrequency), 400.0},
        {"the frequency fetched", ownMeasurement(false, ZelkorACPwrMeasurementFrequency), 400.0},
        {"the frequency measured", ownMeasurement(true, ZelkorACPwrMeasurementFrequency), 400.0},
        {"OUTP1's voltage", fetch("OUTP1", IviACPwrMeasurementTypeVoltageRmsLN), 110.0},
        {"OUTP2's voltage", fetch("OUTP2", IviACPwrMeasurementTypeVoltageRmsLN), 120.0},
        {"OUTP3's voltage", fetch("OUTP3", IviACPwrMeasurementTypeVoltageRmsLN), 130.0},
        {"OUTP2's current on the source's 10 ohm load", fetch("OUTP2", IviACPwrMeasurementTypeCurrentRms), 12.0},
    };
    for (const auto& r : readings) {
        double value = -1;
        EXPECT_EQ(r.read(&value), S_OK) << r.label << ": " << ErrorDescription();
        EXPECT_EQ(value, r.expected) << r.label;
    }
}

// ---- the configuration store ----

std::wstring WriteStore(const std::string& xml)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return {};
    const std::wstring path = std::wstring(temp) + L"zk-session-store-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    const BOOL ok = WriteFile(file, xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == xml.size() ? path : std::wstring();
}

// A store with one asset (the source) and the session "Bench" with the given elements and settings.
std::string Store(const std::string& resource, const std::string& module, const std::string& session,
                  const std::string& settings)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IviConfigStore><SoftwareModules><IviSoftwareModule><Name>" +
           module + "</Name><Prefix>" + module +
           "</Prefix></IviSoftwareModule></SoftwareModules>"
           "<HardwareAssets><IviHardwareAsset><Name>AC1</Name><IOResourceDescriptor>" +
           resource +
           "</IOResourceDescriptor></IviHardwareAsset></HardwareAssets><DriverSessions><IviDriverSession>"
           "<Name>Bench</Name><SoftwareModule>" +
           module + "</SoftwareModule><HardwareAsset>AC1</HardwareAsset>" + session +
           "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents>" + settings +
           "</DataComponents></IviStructure></DataComponents></IviDriverSession></DriverSessions></IviConfigStore>\n";
}

TEST_F(Session, LogicalNameFromTheStore)
{
    const char* kModelSetting = "<IviString><Name> Model </Name><Value>1201e</Value></IviString>";
    const struct {
        const char* label;
        std::string session;
        std::string settings;
        const char* options;
        bool simulate, rangeCheck, cache;
        const char* model;
        const char* baudRate;
        Lines wire;
    } cases[] = {
        {"the session's flags", "<Simulate>true</Simulate><RangeCheck>false</RangeCheck><Cache>false</Cache>", "", "",
         true, false, false, "1853eY", "", {}},
        {"the option string wins over the session", "<Simulate>true</Simulate><RangeCheck>false</RangeCheck>", "",
         "Simulate=false, RangeCheck=true", false, true, true, "1853eY", "", Then({{"*IDN?"}, PhaseStart()})},
        {"the session's status query", "<QueryInstrStatus>true</QueryInstrStatus>", "", "", false, true, true, "1853eY",
         "", Then({{"*CLS", "*ESR?", "*IDN?", "*ESR?"}, PhaseStart(true)})},
        {"DriverSetup model", "<Simulate>true</Simulate><DriverSetup>Model=951e, BaudRate=19200</DriverSetup>", "", "",
         true, true, true, "951e", "19200", {}},
        {"the initial setting overrides the session's DriverSetup",
         "<Simulate>true</Simulate><DriverSetup>Model=951e, BaudRate=19200</DriverSetup>", kModelSetting, "", true,
         true, true, "1201e", "19200", {}},
        {"the option string's DriverSetup replaces the session's as a whole",
         "<Simulate>true</Simulate><DriverSetup>Model=951e, BaudRate=19200</DriverSetup>", kModelSetting,
         "DriverSetup=Model=4101e", true, true, true, "4101e", "", {}},
        {"what the session's DriverSetup set stays unless the option string's sets it again",
         "<Simulate>true</Simulate><DriverSetup>Model=951e, BaudRate=19200</DriverSetup>", "",
         "DriverSetup=BaudRate=4800", true, true, true, "951e", "4800", {}},
        {"the instrument's identification overrides every configured model",
         "<DriverSetup>Model=951e</DriverSetup>", kModelSetting, "", false, true, true, "1853eY", "", Then({{"*IDN?"}, PhaseStart()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        const std::wstring path = WriteStore(Store(source->Resource(), "ZelkorACPwr", c.session, c.settings));
        ASSERT_FALSE(path.empty());
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", path.c_str());
        NewDriver();
        ASSERT_EQ(Init(c.options, true, false, "Bench"), S_OK) << ErrorDescription();
        auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
        struct Flag { const char* name; HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*); bool expected; } flags[] = {
            {"Simulate", &IIviDriverOperation::get_Simulate, c.simulate},
            {"RangeCheck", &IIviDriverOperation::get_RangeCheck, c.rangeCheck},
            {"Cache", &IIviDriverOperation::get_Cache, c.cache},
        };
        for (const Flag& f : flags) {
            VARIANT_BOOL v = 7;
            EXPECT_EQ((op.get()->*f.get)(&v), S_OK);
            EXPECT_EQ(v != VARIANT_FALSE, f.expected) << f.name;
        }
        UniqueBstr text;
        EXPECT_EQ(op->get_LogicalName(text.put()), S_OK);
        EXPECT_EQ(AFromBstr(text.get()), "Bench");
        EXPECT_EQ(op->get_IoResourceDescriptor(text.put()), S_OK);
        EXPECT_EQ(AFromBstr(text.get()), source->Resource().c_str());
        auto identity = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
        EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, identity.get()), c.model);
        EXPECT_EQ(driver->GetDriverSetupOption("BaudRate"), c.baudRate);
        EXPECT_EQ(Sent(c.wire.size()), c.wire) << Show(c.wire);
        EXPECT_EQ(root->Close(), S_OK);
    }
}

TEST_F(Session, InitialSettingsFromTheStore)
{
    const std::string settings =
        "<IviInteger><Name>  Phase Count </Name><Value>3</Value></IviInteger>"
        "<IviReal><Name>Limit</Name><Value>12.5</Value></IviReal>"
        "<IviBoolean><Name>FAST</Name><Value>true</Value></IviBoolean>"
        "<IviString><Name>Label</Name><Value>42</Value></IviString>"
        "<IviStructure><Name>Nested</Name><DataComponents></DataComponents></IviStructure>";
    const std::wstring path = WriteStore(Store(source->Resource(), "ZelkorACPwr", "<Simulate>true</Simulate>", settings));
    SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", path.c_str());
    ASSERT_EQ(Init("", false, false, "Bench"), S_OK) << ErrorDescription();
    long count = 0;
    EXPECT_TRUE(driver->GetInitialSettingLong("PHASE COUNT", &count));
    EXPECT_EQ(count, 3);
    double limit = 0;
    EXPECT_TRUE(driver->GetInitialSettingDouble("limit", &limit));
    EXPECT_EQ(limit, 12.5);
    bool fast = false;
    EXPECT_TRUE(driver->GetInitialSettingBool("fast", &fast));
    EXPECT_TRUE(fast);
    CStrA label;
    EXPECT_TRUE(driver->GetInitialSettingString("label", &label));
    EXPECT_EQ(label, "42");
    EXPECT_TRUE(driver->GetInitialSettingLong("label", &count)) << "a string converts when it can";
    EXPECT_EQ(count, 42);
    EXPECT_FALSE(driver->GetInitialSettingString("phase count", &label)) << "only strings answer as strings";
    VARIANT v;
    EXPECT_FALSE(driver->GetInitialSetting("nested", &v)) << "a structure is not a setting";
    EXPECT_FALSE(driver->GetInitialSetting("missing", &v));
    EXPECT_EQ(root->Close(), S_OK);
}

TEST_F(Session, StoreWithoutTheDriversModuleRefusesADescriptor)
{
    const std::wstring path = WriteStore(Store(source->Resource(), "OtherDriver", "", ""));
    SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", path.c_str());
    EXPECT_EQ(Init(""), MessageHResult(MSG_CANNOT_RECOVER));
    EXPECT_EQ(ErrorDescription(),
              "ZelkorACPwr: Unrecoverable failure.\r\nSoftware module could not be loaded from the IVI Configuration Store.");
    EXPECT_FALSE(Initialized());
    EXPECT_FALSE(driver->IsIoOpen());
    Sleep(50);
    EXPECT_EQ(Sent(), Lines{}) << "no session was opened";
}


// The collection finds a phase by its name (trimmed, through the session's virtual names, in any
// letter case) and names a position by the module's configured physical names.
TEST_F(Session, PhaseNamesThroughTheStore)
{
    const HRESULT kUnknownName = MessageHResult(MSG_UNKNOWN_PHYSICAL_NAME);
    std::string xml = Store(source->Resource(), "ZelkorACPwr",
                            "<Simulate>true</Simulate><VirtualNames><IviVirtualName><Name>PhaseB</Name><MapTo>OUTP2</MapTo>"
                            "</IviVirtualName><IviVirtualName><Name>PhaseD</Name><MapTo>OUTP4</MapTo></IviVirtualName>"
                            "</VirtualNames>", "");
    const std::string physical = "<PhysicalNames><IviPhysicalName><Name>OutputPhase!!OUTP3</Name><RCName>Third</RCName>"
                                 "</IviPhysicalName></PhysicalNames>";
    xml.insert(xml.find("</Prefix>") + strlen("</Prefix>"), physical);
    const std::wstring path = WriteStore(xml);
    ASSERT_FALSE(path.empty());
    // Names longer than the hook's own buffer take the long way.
    const std::string longBlanks = std::string(70, ' ') + "PhaseB";
    const std::string longName = "OUTP1" + std::string(70, 'X');
    // A name that finds no phase: message 36, its detail what was asked for and the names there are.
    const std::string longShown = "'OUTP1" + std::string(59, 'X') + "...'";
    const struct {
        const char* name;  // null: a null BSTR
        const char* plain;  // the phase found without the store's names; null: message 36
        const char* configured;  // with them
        std::string refused;  // the detail's first sentence, where either refuses it
        const char* refusedConfigured = nullptr;  // with the store's names, when it differs
    } items[] = {
        {" outp2 ", "OUTP2", "OUTP2", ""},
        {"\tOUTP1\r\n", "OUTP1", "OUTP1", ""},
        {"ALLPHASES", "AllPhases", "AllPhases", ""},
        {"PhaseB", nullptr, "OUTP2", "'PhaseB' names no output phase."},
        {"phaseb", nullptr, "OUTP2", "'phaseb' names no output phase."},
        {"PhaseA", nullptr, nullptr, "'PhaseA' names no output phase."},
        {"", nullptr, nullptr, "No phase name was given."},
        {nullptr, nullptr, nullptr, "No phase name was given."},
        {"!!", nullptr, nullptr, "'!!' names no output phase."},
        {"OUTP4", nullptr, nullptr, "'OUTP4' names no output phase."},
        {"OutputPhase!!OUTP4", nullptr, nullptr, "'OutputPhase!!OUTP4' names no output phase."},
        {longBlanks.c_str(), nullptr, "OUTP2", "'PhaseB' names no output phase."},
        {longName.c_str(), nullptr, nullptr, longShown + " names no output phase."},
        {"phased", nullptr, nullptr, "'phased' names no output phase.",
         "'phased' is the session's virtual name for 'OUTP4', which names no output phase."},
    };
    const std::string kRefusal = "ZelkorACPwr: Unknown physical repeated capability selector.\r\n";
    const std::string kPhases = " The phases are OUTP1, OUTP2, OUTP3 and AllPhases, in any letter case";
    const struct {
        long index;
        const char* plain;  // null: message 8
        const char* configured;
    } names[] = {{0, nullptr, nullptr}, {1, "OUTP1", "OUTP1"}, {3, "OUTP3", "Third"}, {4, "AllPhases", "AllPhases"}, {5, nullptr, nullptr}};
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "with the store's names" : "without a store");
        ASSERT_EQ(InitStoredOrSimulated(configured, path), S_OK) << ErrorDescription();
        auto phases = As<IIviACPwrOutputPhases>(IID_IIviACPwrOutputPhases);
        for (const auto& c : items) {
            std::string shown = c.name ? c.name : "<null>";
            SCOPED_TRACE("get_Item(\"" + shown + "\")");
            const char* expected = configured ? c.configured : c.plain;
            UniqueBstr text(c.name ? BstrFromA(c.name) : nullptr);
            ComPtr<IIviACPwrOutputPhase> phase;
            const HRESULT hr = phases->get_Item(text.get(), phase.put());
            if (!expected) {
                EXPECT_EQ(hr, kUnknownName);
                EXPECT_EQ(ErrorDescription(),
                          kRefusal + (configured && c.refusedConfigured ? c.refusedConfigured : c.refused) + kPhases +
                              (configured ? "; the session's virtual name is PhaseB for OUTP2." : "."));
                EXPECT_FALSE(phase);
                continue;
            }
            ASSERT_EQ(hr, S_OK) << ErrorDescription();
            EXPECT_EQ(static_cast<ZelkorACPwrOutputPhase*>(phase.get())->Name(), expected);
        }
        for (const auto& c : names) {
            SCOPED_TRACE("get_Name(" + std::to_string(c.index) + ")");
            const char* expected = configured ? c.configured : c.plain;
            UniqueBstr name;
            const HRESULT hr = phases->get_Name(c.index, name.put());
            if (!expected) {
                EXPECT_EQ(hr, MessageHResult(MSG_INVALID_VALUE));
                EXPECT_EQ(ErrorDescription(), "ZelkorACPwr: Invalid value '" + std::to_string(c.index) +
                                                  "' for method 'get_Name', parameter 'Index'.");
                continue;
            }
            EXPECT_EQ(hr, S_OK) << ErrorDescription();
            EXPECT_EQ(AFromBstr(name.get()), expected);
        }
        long count = 0;
        EXPECT_EQ(phases->get_Count(&count), S_OK);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(root->Close(), S_OK);
        ComPtr<IIviACPwrOutputPhase> phase;
        UniqueBstr text(BstrFromA("OUTP1"));
        EXPECT_EQ(phases->get_Item(text.get(), phase.put()), MessageHResult(MSG_NOT_INITIALIZED));
    }
}

// The phases have one level: a name of more, its levels split by ':' ("OUTP1:OUTP3", a range written
// with a colon), is refused for their count (message 32) whatever its first level names, the name
// shown as given; blank levels name nothing, so a name of one level after all is looked up as any. A
// virtual name of the store is matched whole before the levels are counted: one that holds a ':' finds
// its phase, and is refused for its levels only where the session has no such name.
TEST_F(Session, PhaseNamesOfMoreLevelsThanThePhasesHave)
{
    const std::string xml = Store(source->Resource(), "ZelkorACPwr",
                            "<Simulate>true</Simulate><VirtualNames><IviVirtualName><Name>Colon:Name</Name>"
                            "<MapTo>OUTP1</MapTo></IviVirtualName></VirtualNames>", "");
    const std::wstring path = WriteStore(xml);
    ASSERT_FALSE(path.empty());
    const std::string kTake = " levels; the output phases take 1, a phase's name alone.";
    const std::string kPhases = " names no output phase. The phases are OUTP1, OUTP2, OUTP3 and AllPhases, in any letter case";
    const std::string kStoredNames = "; the session's virtual name is Colon:Name for OUTP1.";
    struct Outcome {
        const char* phase;  // the phase found; null: refused with hr and description
        HRESULT hr;
        std::string description;
    };
    const auto levels = [&](const std::string& shown, int count) {
        return Outcome{nullptr, MessageHResult(MSG_INVALID_NUMBER_OF_LEVELS),
                       "ZelkorACPwr: The number of levels in the selector is not valid for the 'OutputPhase' repeated "
                       "capability.\r\n" + shown + " has " + std::to_string(count) + kTake};
    };
    const auto unknown = [&](const std::string& shown, bool stored) {
        return Outcome{nullptr, MessageHResult(MSG_UNKNOWN_PHYSICAL_NAME),
                       "ZelkorACPwr: Unknown physical repeated capability selector.\r\n" + shown + kPhases +
                           (stored ? kStoredNames : ".")};
    };
    const Outcome found{"OUTP1", S_OK, ""};
    const std::string longName = "OUTP1:" + std::string(70, 'X');
    const std::string longShown = "'OUTP1:" + std::string(58, 'X') + "...'";
    const struct {
        std::string name;
        Outcome plain;   // without a store
        Outcome stored;  // with the store's virtual name
    } items[] = {
        {"OUTP1:OUTP3", levels("'OUTP1:OUTP3'", 2), levels("'OUTP1:OUTP3'", 2)},
        {" OUTP2 : x :y\t", levels("'OUTP2 : x :y'", 3), levels("'OUTP2 : x :y'", 3)},
        {"OUTP1::OUTP3", levels("'OUTP1::OUTP3'", 2), levels("'OUTP1::OUTP3'", 2)},
        {longName, levels(longShown, 2), levels(longShown, 2)},
        {"OUTP1:", unknown("'OUTP1:'", false), unknown("'OUTP1:'", true)},
        {": :", unknown("': :'", false), unknown("': :'", true)},
        {"Colon:Name", levels("'Colon:Name'", 2), found},
        {" colon:NAME\t", levels("'colon:NAME'", 2), found},
        {"Colon:Name:OUTP2", levels("'Colon:Name:OUTP2'", 3), levels("'Colon:Name:OUTP2'", 3)},
        {"OUTP2:OutputPhase!!OUTP3", levels("'OUTP2:OutputPhase!!OUTP3'", 2), levels("'OUTP2:OutputPhase!!OUTP3'", 2)},
        {"Colon", unknown("'Colon'", false), unknown("'Colon'", true)},
    };
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "with the store's names" : "without a store");
        ASSERT_EQ(InitStoredOrSimulated(stored, path), S_OK) << ErrorDescription();
        auto phases = As<IIviACPwrOutputPhases>(IID_IIviACPwrOutputPhases);
        for (const auto& c : items) {
            SCOPED_TRACE("get_Item(\"" + c.name + "\")");
            const Outcome& expected = stored ? c.stored : c.plain;
            UniqueBstr text(BstrFromA(c.name.c_str()));
            ComPtr<IIviACPwrOutputPhase> phase;
            const HRESULT hr = phases->get_Item(text.get(), phase.put());
            if (expected.phase) {
                ASSERT_EQ(hr, S_OK) << ErrorDescription();
                EXPECT_EQ(static_cast<ZelkorACPwrOutputPhase*>(phase.get())->Name(), expected.phase);
                continue;
            }
            EXPECT_EQ(hr, expected.hr);
            EXPECT_EQ(ErrorDescription(), expected.description);
            EXPECT_FALSE(phase);
        }
    }
}

} // namespace
} // namespace zk::test::core_session
