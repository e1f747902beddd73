// Store loading against our configuration server as registered in the prefix: what a resource name
// resolves to, what the driver reads from sessions and modules, and how bad stores fail.
#include "core/config_store.h"
#include "configserver/tests/store_files.h"
#include "base/textconv.h"
#include "testsupport/recording_reporter.h"
#include "IviConfigServer.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::core_config_store {
namespace {

constexpr const char* kNoModule = "Software module could not be loaded from the IVI Configuration Store.";

constexpr const char* kModule =
    "<Name>ZelkorACPwr</Name><Prefix>ZelkorACPwr</Prefix>"
    "<PhysicalNames><IviPhysicalName><Name>OutputPhase!!OUTP1</Name><RCName>OutputPhase</RCName></IviPhysicalName>"
    "<IviPhysicalName><Name>OUTP2</Name><RCName>OutputPhase</RCName></IviPhysicalName></PhysicalNames>"
    "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents>"
    "<IviString><Name>Model</Name><Value>1856eY</Value></IviString>"
    "</DataComponents></IviStructure></DataComponents>";

// A session whose Configurable Initial Settings hold the given components.
std::string Session(std::string_view name, std::string_view body, std::string_view settings = "")
{
    std::string xml = "<IviDriverSession><Name>";
    xml += name;
    xml += "</Name>";
    xml += body;
    xml += "<DataComponents><IviStructure><Name>Configurable Initial Settings</Name><DataComponents>";
    xml += settings;
    xml += "</DataComponents></IviStructure></DataComponents></IviDriverSession>";
    return xml;
}

std::string VirtualNames(std::string_view names)
{
    return "<VirtualNames>" + std::string(names) + "</VirtualNames>";
}

std::string Ranged(std::string_view name, std::string_view mapTo, std::string_view ranges)
{
    std::string xml = "<IviVirtualName><Name>";
    xml += name;
    xml += "</Name><MapTo>";
    xml += mapTo;
    xml += "</MapTo><VirtualRanges>";
    xml += ranges;
    xml += "</VirtualRanges></IviVirtualName>";
    return xml;
}

std::string Range(long min, long max, long start)
{
    return "<IviVirtualRange><Min>" + std::to_string(min) + "</Min><Max>" + std::to_string(max) +
           "</Max><StartingPhysicalIndex>" + std::to_string(start) + "</StartingPhysicalIndex></IviVirtualRange>";
}

class ConfigStoreLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        // Held for the test: the process-default location lives as long as the server stays loaded.
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(kConfigStoreClsid, nullptr, CLSCTX_INPROC_SERVER, kConfigStoreIid,
                                                  locations.put_void()));
        // No master store unless a test names one.
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", L"C:\\no-such-folder\\IviConfigurationStore.xml");
    }
    void TearDown() override
    {
        UseStore(L"");
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", nullptr);
        locations.reset();
        CoUninitialize();
    }

    void UseStore(const std::wstring& path)
    {
        UniqueBstr location(SysAllocString(path.c_str()));
        ASSERT_HRESULT_SUCCEEDED(locations->put_ProcessDefaultLocation(location.get()));
    }
    void UseStoreText(const std::string& xml) { UseStore(WriteStoreFile(L"loading.xml", xml)); }

    HRESULT Load(const wchar_t* resourceName, const CLSID& storeClass = kConfigStoreClsid)
    {
        UniqueBstr name(SysAllocString(resourceName));
        return LoadStoreConfiguration(name.get(), "ZelkorACPwr", reporter, config, storeClass);
    }

    ComPtr<IIviConfigStore> locations;
    RecordingReporter reporter;
    StoreConfiguration config;
};

// Without a store the resource name is a VISA descriptor and nothing else is read; the failed
// attempt leaves no error object behind.
TEST_F(ConfigStoreLoading, WithoutAStoreTheResourceNameIsTheDescriptor)
{
    const CLSID unregistered = {0x5e1f0c3a, 0x1d2b, 0x4c5d, {0x9e, 0x8f, 0x7a, 0x6b, 0x5c, 0x4d, 0x3e, 0x2f}};
    const std::wstring malformed = WriteStoreFile(L"malformed.xml", "<IviConfigStore><DriverSessions>");
    const std::wstring master = WriteStoreFile(L"master.xml", StoreXml(kModule, Session("Bench", "")));
    const struct {
        const char* label;
        const CLSID* storeClass;
        std::wstring processDefault;
        const wchar_t* master;  // null: the fixture's missing master file
    } cases[] = {
        {"server not registered", &unregistered, L"", nullptr},
        {"no location has a file", &kConfigStoreClsid, L"", nullptr},
        {"process default missing", &kConfigStoreClsid, malformed + L".none", master.c_str()},
        {"process default malformed", &kConfigStoreClsid, malformed, master.c_str()},
    };
    for (const auto& c : cases) {
        UseStore(c.processDefault);
        if (c.master) SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", c.master);
        reporter.clear();
        SetErrorInfo(0, nullptr);
        ASSERT_HRESULT_SUCCEEDED(Load(L"Bench", *c.storeClass)) << c.label;
        EXPECT_EQ(config.source, StoreSource::None) << c.label;
        EXPECT_EQ(config.resourceDescriptor, "Bench") << c.label;
        EXPECT_TRUE(config.logicalName.empty()) << c.label;
        EXPECT_TRUE(config.initialSettings.empty()) << c.label;
        EXPECT_TRUE(reporter.reports.empty()) << c.label;
        EXPECT_EQ(ThreadErrorDescription(), "") << c.label;
        SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", L"C:\\no-such-folder\\IviConfigurationStore.xml");
    }
}

// The process-default location wins over the master; the master serves when no default is set.
TEST_F(ConfigStoreLoading, LoadsFromProcessDefaultElseMaster)
{
    const std::wstring first = WriteStoreFile(L"default.xml", StoreXml(kModule, Session("FromDefault", "")));
    const std::wstring second = WriteStoreFile(L"master.xml", StoreXml(kModule, Session("FromMaster", "")));
    SetEnvironmentVariableW(L"ZK_IVI_MASTER_STORE", second.c_str());
    const struct { const wchar_t* processDefault; const wchar_t* name; StoreSource source; } cases[] = {
        {first.c_str(), L"FromDefault", StoreSource::DriverSession},
        {first.c_str(), L"FromMaster", StoreSource::SoftwareModule},
        {L"", L"FromMaster", StoreSource::DriverSession},
    };
    for (const auto& c : cases) {
        UseStore(c.processDefault);
        ASSERT_HRESULT_SUCCEEDED(Load(c.name));
        EXPECT_EQ(config.source, c.source) << std::string(c.name, c.name + wcslen(c.name));
    }
}

TEST_F(ConfigStoreLoading, ResolvesLogicalAndSessionNamesToTheSession)
{
    UseStoreText(StoreXml(kModule,
                          Session("Bench", "<SoftwareModule>ZelkorACPwr</SoftwareModule><HardwareAsset>AC1</HardwareAsset>"
                                           "<DriverSetup>Model:1853eY; Trace=true</DriverSetup>") +
                              Session("NoAsset", "<SoftwareModule>ZelkorACPwr</SoftwareModule>"),
                          "<LogicalNames><IviLogicalName><Name>ACSource</Name><Session>Bench</Session></IviLogicalName>"
                          "</LogicalNames>"));
    const struct { const wchar_t* name; const char* logical; const char* descriptor; const char* setup; } cases[] = {
        {L"ACSource", "ACSource", "GPIB0::5::INSTR", "Model:1853eY; Trace=true"},
        {L"acsource", "acsource", "GPIB0::5::INSTR", "Model:1853eY; Trace=true"},
        {L"Bench", "Bench", "GPIB0::5::INSTR", "Model:1853eY; Trace=true"},
        {L"NoAsset", "NoAsset", "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_HRESULT_SUCCEEDED(Load(c.name)) << c.logical;
        EXPECT_EQ(config.source, StoreSource::DriverSession) << c.logical;
        EXPECT_EQ(config.logicalName, c.logical);
        EXPECT_EQ(config.resourceDescriptor, c.descriptor) << c.logical;
        EXPECT_EQ(config.driverSetup, c.setup) << c.logical;
        // The session's module gives the physical names, not its initial settings.
        EXPECT_EQ(ResolveRepCapName(config, "OutputPhase", "OUTP1", "none"), "OutputPhase") << c.logical;
        EXPECT_FALSE(Find(config.initialSettings, "model")) << c.logical;
    }
    EXPECT_TRUE(reporter.reports.empty());
}

// The store file is UTF-8; the driver's 8-bit strings are in the thread's ANSI code page (1252 here).
TEST_F(ConfigStoreLoading, NarrowsStoreTextThroughTheAnsiCodePage)
{
    ASSERT_EQ(GetACP(), 1252u) << "the expected texts are those of ANSI code page 1252";
    UseStoreText(StoreXml(kModule, Session("S\xC3\xBC" "d", "<DriverSetup>Model:Caf\xC3\xA9</DriverSetup>")));
    ASSERT_HRESULT_SUCCEEDED(Load(L"S\u00FCd"));
    EXPECT_EQ(config.logicalName, "S\xFC" "d");
    EXPECT_EQ(config.driverSetup, "Model:Caf\xE9");
}

// Each row sets one flag to the opposite of the driver's default; the others keep theirs.
TEST_F(ConfigStoreLoading, ReadsEachSessionFlag)
{
    const StoreOptionFlags defaults;
    const struct { const char* element; bool StoreOptionFlags::*flag; } cases[] = {
        {"Cache", &StoreOptionFlags::cache},
        {"InterchangeCheck", &StoreOptionFlags::interchangeCheck},
        {"QueryInstrStatus", &StoreOptionFlags::queryInstrStatus},
        {"RangeCheck", &StoreOptionFlags::rangeCheck},
        {"RecordCoercions", &StoreOptionFlags::recordCoercions},
        {"Simulate", &StoreOptionFlags::simulate},
    };
    for (const auto& c : cases) {
        const bool flipped = !(defaults.*c.flag);
        const std::string element = std::string("<") + c.element + ">" + (flipped ? "true" : "false") + "</" + c.element + ">";
        UseStoreText(StoreXml(kModule, Session("S", element)));
        ASSERT_HRESULT_SUCCEEDED(Load(L"S")) << c.element;
        for (const auto& other : cases) {
            const bool expected = other.flag == c.flag ? flipped : defaults.*other.flag;
            EXPECT_EQ(config.flags.*other.flag, expected) << "set " << c.element << ", read " << other.element;
        }
    }
}

TEST_F(ConfigStoreLoading, ReadsInitialSettingsByTrimmedLowerCaseName)
{
    UseStoreText(StoreXml(kModule, Session("S", "",
        "<IviString><Name>Model</Name><Value>1853eY</Value></IviString>"
        "<IviInteger><Name>  Phase Count </Name><Value>3</Value></IviInteger>"
        "<IviReal><Name>Limit</Name><Value>12.5</Value></IviReal>"
        "<IviBoolean><Name>FAST</Name><Value>true</Value></IviBoolean>"
        "<IviStructure><Name>Nested</Name></IviStructure>"
        "<IviAPIReference><Name>Api</Name><Value>IIviDriver</Value></IviAPIReference>"
        "<IviString><Name>model</Name><Value>1856eY</Value></IviString>")));
    ASSERT_HRESULT_SUCCEEDED(Load(L"S"));
    const struct { const char* name; VARTYPE vt; const char* text; long integer; double real; bool flag; } cases[] = {
        {"model", VT_BSTR, "1856eY", 0, 0, false},  // the later component of one name replaces the earlier
        {"phase count", VT_I4, nullptr, 3, 0, false},
        {"limit", VT_R8, nullptr, 0, 12.5, false},
        {"fast", VT_BOOL, nullptr, 0, 0, true},
    };
    for (const auto& c : cases) {
        const UniqueVariant* value = Find(config.initialSettings, c.name);
        ASSERT_TRUE(value) << c.name;
        ASSERT_EQ(V_VT(value), c.vt) << c.name;
        switch (c.vt) {
        case VT_BSTR: EXPECT_EQ(AFromBstr(V_BSTR(value)), c.text) << c.name; break;
        case VT_I4: EXPECT_EQ(V_I4(value), c.integer) << c.name; break;
        case VT_R8: EXPECT_EQ(V_R8(value), c.real) << c.name; break;
        default: EXPECT_EQ(V_BOOL(value) != VARIANT_FALSE, c.flag) << c.name; break;
        }
    }
    EXPECT_EQ(config.initialSettings.size(), std::size(cases)) << "structures and API references are not stored";
}

// A resource name that is no session: a descriptor, with the settings and physical names of the
// driver's software module; a store without that module fails with message 2.
TEST_F(ConfigStoreLoading, FallsBackToTheDriversSoftwareModule)
{
    UseStoreText(StoreXml(kModule, Session("Bench", "")));
    ASSERT_HRESULT_SUCCEEDED(Load(L"TCPIP0::10.0.0.5::INSTR"));
    EXPECT_EQ(config.source, StoreSource::SoftwareModule);
    EXPECT_EQ(config.resourceDescriptor, "TCPIP0::10.0.0.5::INSTR");
    EXPECT_TRUE(config.logicalName.empty());
    const UniqueVariant* model = Find(config.initialSettings, "model");
    ASSERT_TRUE(model);
    EXPECT_EQ(AFromBstr(V_BSTR(model)), "1856eY");
    EXPECT_EQ(ResolveRepCapName(config, "", "OUTP2", "none"), "none");
    EXPECT_EQ(config.physicalNames.size(), 2u);

    UseStoreText(StoreXml("<Name>OtherDriver</Name>", Session("Bench", "")));
    reporter.clear();
    const HRESULT hr = Load(L"GPIB0::1::INSTR");
    EXPECT_EQ(hr, MessageHResult(MSG_CANNOT_RECOVER));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.last().id, MSG_CANNOT_RECOVER);
    EXPECT_EQ(reporter.last().detail, kNoModule);
}

// A failing store call ends the load with the server's own code and error object; the driver adds no
// message of its own. A settings component that is not a structure is simply no settings.
TEST_F(ConfigStoreLoading, StoreFailuresArriveWithTheServersError)
{
    const std::string noSettings = "<IviDriverSession><Name>Bare</Name></IviDriverSession>";
    const std::string stringSettings =
        "<IviDriverSession><Name>Flat</Name><DataComponents><IviString><Name>Configurable Initial Settings</Name>"
        "<Value>x</Value></IviString></DataComponents></IviDriverSession>";
    UseStoreText(StoreXml(kModule, noSettings + stringSettings));

    ASSERT_HRESULT_SUCCEEDED(Load(L"Flat"));
    EXPECT_TRUE(config.initialSettings.empty());

    const HRESULT hr = Load(L"Bare");
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80048101));
    EXPECT_EQ(ThreadErrorDescription(), "The collection has no item named 'Configurable Initial Settings'.");
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(ConfigStoreLoading, ExpandsVirtualNamesAndTheirRanges)
{
    UseStoreText(StoreXml(kModule, Session("S", VirtualNames(
        Ranged("Ph", "OUTP", Range(1, 3, 1)) + Ranged("Src", "OUTP", Range(1, 3, 4)) +
        Ranged("Two", "P", Range(0, 0, 7) + Range(5, 6, 0)) +
        "<IviVirtualName><Name>Main</Name><MapTo>OutputPhase!!OUTP1</MapTo></IviVirtualName>"
        "<IviVirtualName><Name>Plain</Name><MapTo>OUTP2</MapTo></IviVirtualName>"))));
    ASSERT_HRESULT_SUCCEEDED(Load(L"S"));
    const struct { const char* name; const char* physical; bool known; } cases[] = {
        {"Ph1", "OUTP1", true}, {"ph2", "OUTP2", true}, {"PH3", "OUTP3", true}, {"Ph4", "Ph4", false},
        {"Ph0", "Ph0", false}, {"Src1", "OUTP4", true}, {"Src3", "OUTP6", true},
        {"Two0", "P7", true}, {"Two5", "P0", true}, {"Two6", "P1", true},
        {"Main", "OUTP1", true},  // only the part after the first "!!"
        {"plain", "OUTP2", true}, {"Unknown", "Unknown", false},
        {"OutputPhase!!OUTP1", "OUTP1", false},  // a path of a physical name is no virtual name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveVirtualName(config, c.name), c.physical) << c.name;
        EXPECT_EQ(IsVirtualName(config, c.name), c.known) << c.name;
    }
    const struct { const char* physical; const char* name; } reverse[] = {
        {"outp6", "Src3"}, {"P7", "Two0"}, {"OUTP9", "OUTP9"},
    };
    for (const auto& c : reverse) {
        EXPECT_EQ(LookupMappedName(config, c.physical), c.name) << c.physical;
    }
}

// Ranges are input the driver does not control: each row must fail quickly with message 2 and the
// detail given, never loop for long or wrap around.
TEST_F(ConfigStoreLoading, RefusesHostileRangesAsConfigurationErrors)
{
    const std::string tooMany = "The virtual names of the driver session expand to more than 10000 names in the IVI "
                                "Configuration Store.";
    const auto bad = [](const char* numbers) {
        return std::string("Virtual name 'Ph' has an invalid range in the IVI Configuration Store (") + numbers + ").";
    };
    const struct { const char* label; std::string ranges; std::string detail; } cases[] = {
        {"max below min", Range(5, 1, 1), bad("Min 5, Max 1, StartingPhysicalIndex 1")},
        {"negative min", Range(-3, 1, 1), bad("Min -3, Max 1, StartingPhysicalIndex 1")},
        {"negative start", Range(1, 3, -1), bad("Min 1, Max 3, StartingPhysicalIndex -1")},
        {"physical index past 32 bits", Range(0, 10, 2147483640), bad("Min 0, Max 10, StartingPhysicalIndex 2147483640")},
        {"widest range", Range(-2147483647 - 1, 2147483647, 0), bad("Min -2147483648, Max 2147483647, StartingPhysicalIndex 0")},
        {"whole positive range", Range(0, 2147483647, 0), tooMany},
        {"one past the cap", Range(1, 10001, 1), tooMany},
        {"ranges that add up past the cap", Range(1, 6000, 1) + Range(6001, 12000, 1), tooMany},
    };
    for (const auto& c : cases) {
        UseStoreText(StoreXml(kModule, Session("S", VirtualNames(Ranged("Ph", "OUTP", c.ranges)))));
        reporter.clear();
        const DWORD start = GetTickCount();
        const HRESULT hr = Load(L"S");
        EXPECT_EQ(hr, MessageHResult(MSG_CANNOT_RECOVER)) << c.label;
        ASSERT_EQ(reporter.reports.size(), 1u) << c.label;
        EXPECT_EQ(reporter.last().id, MSG_CANNOT_RECOVER) << c.label;
        EXPECT_EQ(reporter.last().detail, c.detail) << c.label;
        EXPECT_LT(GetTickCount() - start, 5000u) << c.label << " took too long";
    }
}

TEST_F(ConfigStoreLoading, AcceptsRangesUpToTheCap)
{
    UseStoreText(StoreXml(kModule, Session("S", VirtualNames(
        Ranged("Ph", "OUTP", Range(1, 9999, 2147473648)) +
        "<IviVirtualName><Name>Last</Name><MapTo>OUTP1</MapTo></IviVirtualName>"))));
    ASSERT_HRESULT_SUCCEEDED(Load(L"S"));
    EXPECT_EQ(config.virtualNames.size(), kMaxVirtualNames);
    EXPECT_EQ(ResolveVirtualName(config, "Ph9999"), "OUTP2147483646");
    EXPECT_EQ(ResolveVirtualName(config, "Last"), "OUTP1");
}

// Each load starts from nothing: a second load through another name keeps nothing of the first.
TEST_F(ConfigStoreLoading, EachLoadStartsEmpty)
{
    UseStoreText(StoreXml(kModule,
                          Session("A", "<HardwareAsset>AC1</HardwareAsset><Simulate>true</Simulate><DriverSetup>x</DriverSetup>" +
                                           VirtualNames(Ranged("Ph", "OUTP", Range(1, 2, 1))),
                                  "<IviString><Name>Only</Name><Value>a</Value></IviString>") +
                              Session("B", "")));
    ASSERT_HRESULT_SUCCEEDED(Load(L"A"));
    ASSERT_HRESULT_SUCCEEDED(Load(L"B"));
    EXPECT_EQ(config.logicalName, "B");
    EXPECT_TRUE(config.resourceDescriptor.empty());
    EXPECT_FALSE(config.flags.simulate);
    EXPECT_TRUE(config.driverSetup.empty());
    EXPECT_TRUE(config.virtualNames.empty());
    EXPECT_TRUE(config.reverseNames.empty());
    EXPECT_TRUE(config.initialSettings.empty());
}

// ---- a hostile store -------------------------------------------------------------------------------

// A late-bound store object whose members are given by the test: a member answers a fixed value or
// runs a function of its one argument. A name it was not given is unknown, as on any IDispatch.
class FakeObject final : public IDispatch {
public:
    using Getter = std::function<HRESULT(const VARIANT* argument, VARIANT* result)>;

    static ComPtr<FakeObject> Make() { return ComPtr<FakeObject>::Attach(new FakeObject()); }

    FakeObject& On(const wchar_t* name, Getter getter)
    {
        members_.push_back({name, std::move(getter)});
        return *this;
    }
    FakeObject& Long(const wchar_t* name, long value)
    {
        return On(name, [value](const VARIANT*, VARIANT* r) { V_VT(r) = VT_I4; V_I4(r) = value; return S_OK; });
    }
    FakeObject& Text(const wchar_t* name, const wchar_t* value)
    {
        return On(name, [value](const VARIANT*, VARIANT* r) {
            V_VT(r) = VT_BSTR;
            V_BSTR(r) = SysAllocString(value);
            return S_OK;
        });
    }
    FakeObject& Bool(const wchar_t* name, bool value)
    {
        return On(name, [value](const VARIANT*, VARIANT* r) {
            V_VT(r) = VT_BOOL;
            V_BOOL(r) = value ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    FakeObject& Object(const wchar_t* name, ComPtr<FakeObject> object)
    {
        return On(name, [object](const VARIANT*, VARIANT* r) {
            V_VT(r) = VT_DISPATCH;
            V_DISPATCH(r) = object.get();
            if (object) object->AddRef();
            return S_OK;
        });
    }
    // A collection: Count answers count, Item(i) the i-th of items (by index only).
    FakeObject& Items(long count, std::vector<ComPtr<FakeObject>> items)
    {
        Long(L"Count", count);
        return On(L"Item", [items](const VARIANT* index, VARIANT* r) {
            if (!index || V_VT(index) != VT_I4 || V_I4(index) < 1 || static_cast<size_t>(V_I4(index)) > items.size())
                return E_INVALIDARG;
            V_VT(r) = VT_DISPATCH;
            V_DISPATCH(r) = items[V_I4(index) - 1].get();
            V_DISPATCH(r)->AddRef();
            return S_OK;
        });
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != kConfigStoreIid) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG ref = InterlockedDecrement(&ref_);
        if (ref == 0) delete this;
        return static_cast<ULONG>(ref);
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { ADD_FAILURE() << "unexpected GetTypeInfoCount"; return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { ADD_FAILURE() << "unexpected GetTypeInfo"; return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1) return E_INVALIDARG;
        for (size_t i = 0; i < members_.size(); ++i) {
            if (_wcsicmp(members_[i].name.c_str(), names[0]) == 0) {
                ids[0] = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id < 1 || static_cast<size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
        UniqueVariant ignored;
        return members_[id - 1].getter(params && params->cArgs ? &params->rgvarg[0] : nullptr, result ? result : &ignored);
    }

private:
    FakeObject() = default;
    ~FakeObject() = default;
    struct Member {
        std::wstring name;
        Getter getter;
    };
    std::vector<Member> members_;
    LONG ref_ = 1;
};

// Hands out one prepared store, registered for the process under a class of its own.
class FakeStoreFactory final : public IClassFactory {
public:
    ComPtr<FakeObject> store;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        return store->QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

constexpr CLSID kFakeStoreClsid = {0x2b9e6f1d, 0x8c4a, 0x4e7b, {0xa1, 0x3d, 0x5f, 0x60, 0x72, 0x84, 0x96, 0xa8}};

// One session with one virtual name, one initial setting and one physical name; each part can be
// replaced by a row of the tests below.
struct FakeParts {
    ComPtr<FakeObject> virtualNames = FakeObject::Make();
    ComPtr<FakeObject> settingsList = FakeObject::Make();
    ComPtr<FakeObject> physicalNames = FakeObject::Make();
};

ComPtr<FakeObject> FakeStore(const FakeParts& parts)
{
    auto settings = FakeObject::Make();
    settings->Text(L"Type", L"Structure").Object(L"DataComponents", parts.settingsList);
    auto components = FakeObject::Make();
    components->On(L"Item", [settings](const VARIANT* key, VARIANT* r) {
        if (!key || V_VT(key) != VT_BSTR || wcscmp(V_BSTR(key), L"Configurable Initial Settings") != 0) return E_INVALIDARG;
        V_VT(r) = VT_DISPATCH;
        V_DISPATCH(r) = settings.get();
        settings->AddRef();
        return S_OK;
    });
    auto module = FakeObject::Make();
    module->Object(L"PhysicalNames", parts.physicalNames);
    auto session = FakeObject::Make();
    session->Object(L"VirtualNames", parts.virtualNames).Object(L"HardwareAsset", nullptr)
        .Bool(L"Cache", true).Bool(L"InterchangeCheck", false).Bool(L"QueryInstrStatus", false)
        .Bool(L"RangeCheck", true).Bool(L"RecordCoercions", false).Bool(L"Simulate", true)
        .Text(L"DriverSetup", L"").Object(L"DataComponents", components).Object(L"SoftwareModule", module);
    auto store = FakeObject::Make();
    store->Text(L"ProcessDefaultLocation", L"").Text(L"MasterLocation", L"fake.xml")
        .On(L"Deserialize", [](const VARIANT*, VARIANT*) { return S_OK; })
        .Object(L"GetDriverSession", session);
    return store;
}

ComPtr<FakeObject> Setting(const wchar_t* name, const wchar_t* type)
{
    auto setting = FakeObject::Make();
    setting->Text(L"Name", name).Text(L"Type", type);
    return setting;
}

class HostileStore : public ConfigStoreLoading {
protected:
    void SetUp() override
    {
        ConfigStoreLoading::SetUp();
        ASSERT_HRESULT_SUCCEEDED(CoRegisterClassObject(kFakeStoreClsid, &factory, CLSCTX_INPROC_SERVER,
                                                       REGCLS_MULTIPLEUSE, &cookie));
    }
    void TearDown() override
    {
        CoRevokeClassObject(cookie);
        factory.store.reset();
        ConfigStoreLoading::TearDown();
    }
    HRESULT LoadFake(const FakeParts& parts)
    {
        factory.store = FakeStore(parts);
        reporter.clear();
        return Load(L"Fake", kFakeStoreClsid);
    }

    FakeStoreFactory factory;
    DWORD cookie = 0;
};

TEST_F(HostileStore, AWellBehavedFakeLoads)
{
    FakeParts parts;
    auto name = FakeObject::Make();
    name->Text(L"Name", L"Ph").Text(L"MapTo", L"OUTP1").Object(L"VirtualRanges", nullptr);
    parts.virtualNames->Items(1, {name});
    auto setting = Setting(L"Model", L"String");
    setting->Text(L"Value", L"1853eY");
    parts.settingsList->Items(1, {setting});
    auto physical = FakeObject::Make();
    physical->Text(L"Name", L"OUTP1").Text(L"RCName", L"OutputPhase");
    parts.physicalNames->Items(1, {physical});
    ASSERT_HRESULT_SUCCEEDED(LoadFake(parts));
    EXPECT_EQ(config.source, StoreSource::DriverSession);
    EXPECT_TRUE(config.flags.simulate);
    EXPECT_EQ(ResolveVirtualName(config, "ph"), "OUTP1");
    EXPECT_TRUE(Find(config.initialSettings, "model"));
    EXPECT_EQ(config.physicalNames.size(), 1u);
}

// Counts the loader will not walk: refused with message 2 before anything is asked of the items
// (the fakes hold no items at all).
TEST_F(HostileStore, RefusesCountsItWillNotWalk)
{
    const struct { const char* label; long count; ComPtr<FakeObject> FakeParts::*part; const char* detail; } cases[] = {
        {"negative virtual names", -1, &FakeParts::virtualNames,
         "The IVI Configuration Store reported a collection of -1 items."},
        {"huge settings", 2147483647, &FakeParts::settingsList,
         "The IVI Configuration Store reported a collection of 2147483647 items."},
        {"huge physical names", kMaxStoreItems + 1, &FakeParts::physicalNames,
         "The IVI Configuration Store reported a collection of 100001 items."},
    };
    for (const auto& c : cases) {
        FakeParts parts;
        parts.virtualNames->Items(0, {});
        parts.settingsList->Items(0, {});
        parts.physicalNames->Items(0, {});
        (parts.*c.part) = FakeObject::Make();
        (parts.*c.part)->Items(c.count, {});
        EXPECT_EQ(LoadFake(parts), MessageHResult(MSG_CANNOT_RECOVER)) << c.label;
        ASSERT_EQ(reporter.reports.size(), 1u) << c.label;
        EXPECT_EQ(reporter.last().detail, c.detail) << c.label;
    }
}

// A setting whose type names a value type but whose object has no Value fails with E_POINTER; other
// types are not asked for a value at all.
TEST_F(HostileStore, ValueTypeWithoutValueFaceIsAPointerError)
{
    const struct { const wchar_t* type; HRESULT hr; } cases[] = {
        {L"String", E_POINTER}, {L"integer", E_POINTER}, {L"REAL", E_POINTER}, {L"Boolean", E_POINTER},
        {L"Structure", S_OK}, {L"APIReference", S_OK}, {L"Date", S_OK},
    };
    for (const auto& c : cases) {
        FakeParts parts;
        parts.virtualNames->Items(0, {});
        parts.physicalNames->Items(0, {});
        parts.settingsList->Items(1, {Setting(L"Faceless", c.type)});
        EXPECT_EQ(LoadFake(parts), c.hr) << std::string(c.type, c.type + wcslen(c.type));
        EXPECT_TRUE(config.initialSettings.empty());
    }
}

} // namespace
} // namespace zk::test::core_config_store
