// The driver as a COM client sees it: creation, the interface map, identity, the member frame's
// failures with their error objects, the option string, the session life cycle, release without
// Close, and calls from several threads and from an STA.
#include "base/resource.h"
#include "com_test_support.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"
#include "ZelkorACPwr/IZelkorACPwrStatus.h"
#include "ZelkorACPwr/IZelkorACPwrStatusOperation.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionable.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStandardEvent.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerSynchronous.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"
#include "ZelkorACPwr/IZelkorACPwrWattHourMeter.h"
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <limits>
#include <ocidl.h>
#include <thread>
#include <vector>

namespace zk::test::module_driver_com {
namespace {

constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x8004701D);
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058);
constexpr HRESULT kBadOptionValue = static_cast<HRESULT>(0x8004704C);
constexpr HRESULT kAlreadyInitialized = static_cast<HRESULT>(0x80047061);
constexpr HRESULT kCannotChangeSimulation = static_cast<HRESULT>(0x80047062);
constexpr HRESULT kMethodNotSupported = static_cast<HRESULT>(0x80047011);
constexpr HRESULT kValueNotSupported = static_cast<HRESULT>(0x80047013);
constexpr HRESULT kIdQueryFailed = static_cast<HRESULT>(0x8004705E);
constexpr char kNotInitializedText[] = "ZelkorACPwr: A connection to the instrument has not been established.";

UniqueBstr Bstr(const wchar_t* s) { return UniqueBstr(SysAllocString(s)); }

// The test's own ASCII literals, for failure messages.
std::string Ascii(const wchar_t* s)
{
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s);
    return out;
}

class DriverCom : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr,
                                                  driver.put_void()));
    }
    void TearDown() override
    {
        driver.reset();
        CoUninitialize();
    }
    HRESULT InitSimulated(const wchar_t* options = L"Simulate=true")
    {
        auto resource = Bstr(L"GPIB0::5::INSTR");
        auto opts = Bstr(options);
        return driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, opts.get());
    }
    template <typename I>
    ComPtr<I> As(const IID& iid)
    {
        ComPtr<I> p;
        EXPECT_HRESULT_SUCCEEDED(driver.query_to(iid, p.put_void()));
        return p;
    }
    std::string GetText(HRESULT (IIviDriverIdentity::*getter)(BSTR*))
    {
        auto identity = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
        UniqueBstr text;
        HRESULT hr = (identity.get()->*getter)(text.put());
        return SUCCEEDED(hr) ? Narrow(text.get()) : "<failed>";
    }
    ComPtr<IZelkorACPwr> driver;
};

// ---- creation ----

TEST_F(DriverCom, ProgIdsNameTheDriverClassAndThePhaseClassHasNoFactory)
{
    struct Case { const wchar_t* progId; const CLSID* clsid; } cases[] = {
        {L"ZelkorACPwr.ZelkorACPwr", &CLSID_ZelkorACPwr},
        {L"ZelkorACPwr.ZelkorACPwr.1", &CLSID_ZelkorACPwr},
        {L"ZelkorACPwr.OutputPhase", &CLSID_ZelkorACPwrOutputPhase},
    };
    for (const Case& c : cases) {
        CLSID clsid;
        ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(c.progId, &clsid)) << Ascii(c.progId);
        EXPECT_TRUE(IsEqualCLSID(clsid, *c.clsid)) << Ascii(c.progId);
    }
    CLSID byProgId;
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"ZelkorACPwr.ZelkorACPwr", &byProgId));
    ComPtr<IIviDriver> other;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(byProgId, nullptr, CLSCTX_INPROC_SERVER, IID_IIviDriver, other.put_void()));
    ComPtr<IUnknown> phase;
    EXPECT_EQ(CoCreateInstance(CLSID_ZelkorACPwrOutputPhase, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, phase.put_void()),
              CLASS_E_CLASSNOTAVAILABLE);
}

// ---- the interface map ----

const IID* const kMapInterfaces[] = {
    &IID_ISupportErrorInfo, &IID_IProvideClassInfo, &IID_IProvideClassInfo2, &IID_IZelkorACPwr, &IID_IIviDriver,
    &IID_IIviDriverOperation, &IID_IIviDriverIdentity, &IID_IIviComponentIdentity, &IID_IIviDriverUtility,
    &IID_IIviACPwr, &IID_IIviACPwrOutputPhases, &IID_IIviACPwrArbWaveform, &IID_IIviACPwrExternalSync,
    &IID_IZelkorACPwrDisplay, &IID_IZelkorACPwrSystem, &IID_IZelkorACPwrInstrument, &IID_IZelkorACPwrLimits,
    &IID_IZelkorACPwrWattHourMeter, &IID_IZelkorACPwrMeasurement, &IID_IZelkorACPwrCalibration,
    &IID_IZelkorACPwrMeasurementArray, &IID_IZelkorACPwrMeasurementHarmonics, &IID_IZelkorACPwrOutput,
    &IID_IZelkorACPwrOutputCurrent, &IID_IZelkorACPwrOutputFrequency, &IID_IZelkorACPwrOutputWaveform,
    &IID_IZelkorACPwrOutputPhase, &IID_IZelkorACPwrOutputWaveformArbitrary, &IID_IZelkorACPwrOutputPulse,
    &IID_IZelkorACPwrOutputVoltage, &IID_IZelkorACPwrOutputList, &IID_IZelkorACPwrStatus,
    &IID_IZelkorACPwrStatusOperation, &IID_IZelkorACPwrStatusQuestionable, &IID_IZelkorACPwrStatusStandardEvent,
    &IID_IZelkorACPwrStatusStatusByte, &IID_IZelkorACPwrStatusQuestionablePhaseSpecific, &IID_IZelkorACPwrTrigger,
    &IID_IZelkorACPwrTriggerTransient, &IID_IZelkorACPwrTriggerSynchronous, &IID_IZelkorACPwrTriggerAcquisition,
    &IID_IZelkorACPwrDO160, &IID_IZelkorACPwrDO160Normal, &IID_IZelkorACPwrDO160Emergency,
    &IID_IZelkorACPwrDO160Abnormal, &IID_IZelkorACPwrMIL704, &IID_IZelkorACPwrMIL704SteadyState,
    &IID_IZelkorACPwrMIL704Transient, &IID_IZelkorACPwrMIL704Abnormal, &IID_IZelkorACPwrMIL704Emergency,
    &IID_IZelkorACPwrMS704, &IID_IZelkorACPwrMS704SteadyState, &IID_IZelkorACPwrMS704Abnormal,
    &IID_IZelkorACPwrMS704Emergency, &IID_IZelkorACPwrMS704PowerFail, &IID_IZelkorACPwrMS704Transfer,
    &IID_IZelkorACPwrOutputImpedance, &IID_IZelkorACPwrSystemPowerOnSetup, &IID_IZelkorACPwrOutputInterharmonics,
};

TEST_F(DriverCom, EveryMapInterfaceIsReachableAndSupportsErrorInfo)
{
    EXPECT_EQ(std::size(kMapInterfaces), 59u);
    auto sei = As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    ComPtr<IUnknown> identity;
    ASSERT_HRESULT_SUCCEEDED(driver.query_to(IID_IUnknown, identity.put_void()));
    for (const IID* iid : kMapInterfaces) {
        ComPtr<IUnknown> p;
        ASSERT_HRESULT_SUCCEEDED(driver.query_to(*iid, p.put_void())) << GuidText(*iid);
        ComPtr<IUnknown> back;
        ASSERT_HRESULT_SUCCEEDED(p.query_to(IID_IUnknown, back.put_void()));
        EXPECT_EQ(back.get(), identity.get()) << "one object behind " << GuidText(*iid);
        const HRESULT expected = IsEqualIID(*iid, IID_ISupportErrorInfo) ? S_FALSE : S_OK;
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*iid), expected) << GuidText(*iid);
    }
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    ComPtr<IUnknown> marshal;
    EXPECT_HRESULT_SUCCEEDED(driver.query_to(IID_IMarshal, marshal.put_void())) << "free-threaded marshaler";
}

TEST_F(DriverCom, SharedEntriesAnswerOneTable)
{
    struct Case { const IID* a; const IID* b; const char* what; } cases[] = {
        {&IID_IZelkorACPwr, &IID_IIviDriver, "root and IIviDriver"},
        {&IID_IIviDriverIdentity, &IID_IIviComponentIdentity, "identity and component identity"},
        {&IID_IProvideClassInfo2, &IID_IProvideClassInfo, "class info"},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> a, b;
        ASSERT_HRESULT_SUCCEEDED(driver.query_to(*c.a, a.put_void())) << c.what;
        ASSERT_HRESULT_SUCCEEDED(driver.query_to(*c.b, b.put_void())) << c.what;
        EXPECT_EQ(a.get(), b.get()) << c.what;
    }
}

TEST_F(DriverCom, ClassInfoComesFromTheTypeLibrary)
{
    auto info = As<IProvideClassInfo2>(IID_IProvideClassInfo2);
    ComPtr<ITypeInfo> type;
    ASSERT_HRESULT_SUCCEEDED(info->GetClassInfo(type.put()));
    TYPEATTR* attr = nullptr;
    ASSERT_HRESULT_SUCCEEDED(type->GetTypeAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_ZelkorACPwr));
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    type->ReleaseTypeAttr(attr);
    GUID g;
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g), E_FAIL);
    EXPECT_TRUE(IsEqualGUID(g, GUID_NULL));
    EXPECT_EQ(info->GetGUID(7, &g), E_INVALIDARG);
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
}

// An outer object that aggregates the driver and hands out its interfaces.
class Outer final : public IUnknown {
public:
    virtual ~Outer() = default;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
    IUnknown* inner = nullptr;
};

TEST_F(DriverCom, AggregatedDriverAnswersForItsOuterObject)
{
    Outer outer;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                              reinterpret_cast<void**>(&outer.inner)));
    ComPtr<IUnknown> wrong;
    EXPECT_EQ(CoCreateInstance(CLSID_ZelkorACPwr, &outer, CLSCTX_INPROC_SERVER, IID_IIviDriver, wrong.put_void()),
              CLASS_E_NOAGGREGATION) << "an aggregated object hands out IUnknown first";
    {
        ComPtr<IIviDriver> d;
        ASSERT_HRESULT_SUCCEEDED(outer.QueryInterface(IID_IIviDriver, d.put_void()));
        ComPtr<IUnknown> identity;
        ASSERT_HRESULT_SUCCEEDED(d.query_to(IID_IUnknown, identity.put_void()));
        EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
        ComPtr<IIviDriverOperation> op;
        ASSERT_HRESULT_SUCCEEDED(d->get_DriverOperation(op.put()));
        auto resource = Bstr(L"");
        auto options = Bstr(L"Simulate=true");
        EXPECT_HRESULT_SUCCEEDED(d->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()));
        EXPECT_HRESULT_SUCCEEDED(d->Close());
    }
    EXPECT_EQ(outer.refs, 1u) << "the inner object's interfaces count on the outer object";
    outer.inner->Release();
    outer.inner = nullptr;
}

// ---- before Initialize ----

TEST_F(DriverCom, ChildGettersWorkBeforeInitializeAndAnswerTheSameObject)
{
    using Getter = std::function<HRESULT(IUnknown**)>;
    IZelkorACPwr* d = driver.get();
    auto acpwr = As<IIviACPwr>(IID_IIviACPwr);
    struct Case { const char* name; const IID* iid; Getter get; } cases[] = {
        {"get_DriverOperation", &IID_IIviDriverOperation, [&](IUnknown** o) { return d->get_DriverOperation(reinterpret_cast<IIviDriverOperation**>(o)); }},
        {"get_Identity", &IID_IIviDriverIdentity, [&](IUnknown** o) { return d->get_Identity(reinterpret_cast<IIviDriverIdentity**>(o)); }},
        {"get_Utility", &IID_IIviDriverUtility, [&](IUnknown** o) { return d->get_Utility(reinterpret_cast<IIviDriverUtility**>(o)); }},
        {"get_Display", &IID_IZelkorACPwrDisplay, [&](IUnknown** o) { return d->get_Display(reinterpret_cast<IZelkorACPwrDisplay**>(o)); }},
        {"get_System", &IID_IZelkorACPwrSystem, [&](IUnknown** o) { return d->get_System(reinterpret_cast<IZelkorACPwrSystem**>(o)); }},
        {"get_Instrument", &IID_IZelkorACPwrInstrument, [&](IUnknown** o) { return d->get_Instrument(reinterpret_cast<IZelkorACPwrInstrument**>(o)); }},
        {"get_Limits", &IID_IZelkorACPwrLimits, [&](IUnknown** o) { return d->get_Limits(reinterpret_cast<IZelkorACPwrLimits**>(o)); }},
        {"get_WattHourMeter", &IID_IZelkorACPwrWattHourMeter, [&](IUnknown** o) { return d->get_WattHourMeter(reinterpret_cast<IZelkorACPwrWattHourMeter**>(o)); }},
        {"get_Measurement", &IID_IZelkorACPwrMeasurement, [&](IUnknown** o) { return d->get_Measurement(reinterpret_cast<IZelkorACPwrMeasurement**>(o)); }},
        {"get_Calibration", &IID_IZelkorACPwrCalibration, [&](IUnknown** o) { return d->get_Calibration(reinterpret_cast<IZelkorACPwrCalibration**>(o)); }},
        {"get_Output", &IID_IZelkorACPwrOutput, [&](IUnknown** o) { return d->get_Output(reinterpret_cast<IZelkorACPwrOutput**>(o)); }},
        {"get_Status", &IID_IZelkorACPwrStatus, [&](IUnknown** o) { return d->get_Status(reinterpret_cast<IZelkorACPwrStatus**>(o)); }},
        {"get_Trigger", &IID_IZelkorACPwrTrigger, [&](IUnknown** o) { return d->get_Trigger(reinterpret_cast<IZelkorACPwrTrigger**>(o)); }},
        {"get_DO160", &IID_IZelkorACPwrDO160, [&](IUnknown** o) { return d->get_DO160(reinterpret_cast<IZelkorACPwrDO160**>(o)); }},
        {"get_MIL704", &IID_IZelkorACPwrMIL704, [&](IUnknown** o) { return d->get_MIL704(reinterpret_cast<IZelkorACPwrMIL704**>(o)); }},
        {"get_MS704", &IID_IZelkorACPwrMS704, [&](IUnknown** o) { return d->get_MS704(reinterpret_cast<IZelkorACPwrMS704**>(o)); }},
        {"get_OutputPhases", &IID_IIviACPwrOutputPhases, [&](IUnknown** o) { return acpwr->get_OutputPhases(reinterpret_cast<IIviACPwrOutputPhases**>(o)); }},
        {"get_ArbWaveform", &IID_IIviACPwrArbWaveform, [&](IUnknown** o) { return acpwr->get_ArbWaveform(reinterpret_cast<IIviACPwrArbWaveform**>(o)); }},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> child;
        ASSERT_HRESULT_SUCCEEDED(c.get(child.put())) << c.name;
        ComPtr<IUnknown> expected;
        ASSERT_HRESULT_SUCCEEDED(driver.query_to(*c.iid, expected.put_void()));
        EXPECT_EQ(child.get(), expected.get()) << c.name << " hands out the object's own interface";

        EXPECT_EQ(c.get(nullptr), kNullPointer) << c.name;
        ErrorObject e = TakeError();
        EXPECT_EQ(e.description, std::string("ZelkorACPwr: Null pointer passed for method '") + c.name + "', parameter 'val'.")
            << c.name;
    }
}

TEST_F(DriverCom, FixedIdentityAnswersBeforeInitialize)
{
    struct Case { const char* name; HRESULT (IIviDriverIdentity::*get)(BSTR*); std::string expected; } cases[] = {
        {"Description", &IIviDriverIdentity::get_Description, "IVI Driver for Zelkor A/C Power Sources [Compiled for 64-bit.]"},
        {"Revision", &IIviDriverIdentity::get_Revision, "1.1.6.0"},
        {"Vendor", &IIviDriverIdentity::get_Vendor, "Zelkor"},
        {"Identifier", &IIviDriverIdentity::get_Identifier, "ZelkorACPwr"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetText(c.get), c.expected) << c.name;
    const std::string models = GetText(&IIviDriverIdentity::get_SupportedInstrumentModels);
    EXPECT_EQ(models.substr(0, 7), "1853eY,");
    EXPECT_EQ(models.substr(models.size() - 12), ",ORV-A34603L");
    EXPECT_EQ(std::count(models.begin(), models.end(), ','), 122);
    EXPECT_EQ(models.find(", "), std::string::npos);
    auto identity = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
    long major = -1, minor = -1;
    EXPECT_HRESULT_SUCCEEDED(identity->get_SpecificationMajorVersion(&major));
    EXPECT_HRESULT_SUCCEEDED(identity->get_SpecificationMinorVersion(&minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    VARIANT_BOOL initialized = VARIANT_TRUE;
    EXPECT_HRESULT_SUCCEEDED(driver->get_Initialized(&initialized));
    EXPECT_EQ(initialized, VARIANT_FALSE);
}

TEST_F(DriverCom, MembersBeforeInitializeFailWithTheirInterfaceId)
{
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    auto id = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
    auto util = As<IIviDriverUtility>(IID_IIviDriverUtility);
    VARIANT_BOOL b;
    UniqueBstr s;
    struct Case { const char* name; const IID* iid; std::function<HRESULT()> call; } cases[] = {
        {"Close", &IID_IIviDriver, [&] { return driver->Close(); }},
        {"get_Simulate", &IID_IIviDriverOperation, [&] { return op->get_Simulate(&b); }},
        {"put_Cache", &IID_IIviDriverOperation, [&] { return op->put_Cache(VARIANT_TRUE); }},
        {"InvalidateAllAttributes", &IID_IIviDriverOperation, [&] { return op->InvalidateAllAttributes(); }},
        {"get_GroupCapabilities", &IID_IIviDriverIdentity, [&] { return id->get_GroupCapabilities(s.put()); }},
        {"get_InstrumentModel", &IID_IIviDriverIdentity, [&] { return id->get_InstrumentModel(s.put()); }},
        {"LockObject", &IID_IIviDriverUtility, [&] { return util->LockObject(); }},
        {"Reset", &IID_IIviDriverUtility, [&] { return util->Reset(); }},
        // A null pointer is not even looked at before the initialized check.
        {"get_Cache(null)", &IID_IIviDriverOperation, [&] { return op->get_Cache(nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), kNotInitialized) << c.name;
        ErrorObject e = TakeError();
        EXPECT_TRUE(e.present) << c.name;
        EXPECT_EQ(e.description, kNotInitializedText) << c.name;
        EXPECT_EQ(GuidText(e.iid), GuidText(*c.iid)) << c.name;
        EXPECT_EQ(e.source, "ZelkorACPwr.ZelkorACPwr.1") << c.name;
        EXPECT_EQ(e.helpFile, "") << c.name;
        EXPECT_EQ(e.helpContext, 0u) << c.name;
    }
}

TEST_F(DriverCom, NullPointersNameTheMemberTheParameterAndTheDeclaringInterface)
{
    ASSERT_HRESULT_SUCCEEDED(InitSimulated());
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    auto id = As<IIviDriverIdentity>(IID_IIviDriverIdentity);
    auto util = As<IIviDriverUtility>(IID_IIviDriverUtility);
    long code = 0;
    UniqueBstr text;
    struct Case { const char* what; std::function<HRESULT()> call; const IID* iid; const char* member; const char* param; } cases[] = {
        {"get_Simulate", [&] { return op->get_Simulate(nullptr); }, &IID_IIviDriverOperation, "get_Simulate", "val"},
        {"get_Vendor through the driver identity", [&] { return id->get_Vendor(nullptr); }, &IID_IIviComponentIdentity, "get_Vendor", "val"},
        {"GetNextInterchangeWarning", [&] { return op->GetNextInterchangeWarning(nullptr); }, &IID_IIviDriverOperation, "GetNextInterchangeWarning", "pbstrWarning"},
        {"SelfTest, both null", [&] { return util->SelfTest(nullptr, nullptr); }, &IID_IIviDriverUtility, "SelfTest", "TestResult"},
        {"SelfTest, message null", [&] { return util->SelfTest(&code, nullptr); }, &IID_IIviDriverUtility, "SelfTest", "TestMessage"},
        {"ErrorQuery, code null", [&] { return util->ErrorQuery(nullptr, text.put()); }, &IID_IIviDriverUtility, "ErrorQuery", "ErrorCode"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), kNullPointer) << c.what;
        ErrorObject e = TakeError();
        EXPECT_EQ(e.description, std::string("ZelkorACPwr: Null pointer passed for method '") + c.member + "', parameter '" + c.param + "'.") << c.what;
        EXPECT_EQ(GuidText(e.iid), GuidText(*c.iid)) << c.what;
    }
}

// ---- the option string ----

struct OptionCase {
    const wchar_t* options;
    HRESULT hr;
    // After a successful Initialize:
    VARIANT_BOOL simulate, rangeCheck, queryStatus, cache;
    const char* driverSetup;
    const char* model;
    const char* error;   // the description of a failure; null: any description
};

// Initialize went on to open the instrument session, which fails here (no GPIB in this prefix; whether
// a VISA-COM layer is registered decides the message).
constexpr HRESULT kSessionOpenFails = static_cast<HRESULT>(0x8000FFFE);

#define NUM_PHASES_TAKES "NumPhases takes 1 (single-phase) or 3 (three-phase), written NumPhases=3 or NumPhases:3."
const OptionCase kOptionCases[] = {
    {L"Simulate=true", S_OK, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, "", "1853eY", nullptr},
    {L"Simulate = True ,  RangeCheck=vi_false, QueryInstrStatus=1", S_OK, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE, "", "1853eY", nullptr},
    {L"SIMULATE=VI_TRUE, Cache=, Cache=0", S_OK, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, "", "1853eY", nullptr},
    {L"Simulate=true, RangeCheck=true DRIVERSETUP=Model:1853eY", S_OK, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, "Model:1853eY", "1853eY", nullptr},
    {L"Simulate=true, driversetup =Model=951e, NumPhases:3", S_OK, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, "Model=951e, NumPhases:3", "951e", nullptr},
    // Pairs apply in the order written: the later one wins.
    {L"Simulate=true, Cache=false, CACHE=true", S_OK, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, "", "1853eY", nullptr},
    {L"Simulate=yes", kBadOptionValue, 0, 0, 0, 0, nullptr, nullptr, "ZelkorACPwr: The 'yes' value in the option string is unknown."},
    // Simulate after the keyword is a DriverSetup key: no simulation, and no instrument session here.
    {L"DriverSetup=Model=1853eY, Simulate=true", kSessionOpenFails, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {L"Simulate=true, InterchangeCheck=true", kBadOptionValue, 0, 0, 0, 0, nullptr, nullptr,
     "ZelkorACPwr: The 'True' value in the option string is unknown.\r\nInterchange checking is not supported by the driver."},
    // NumPhases takes 1 or 3: the refused value is the insert, the detail says what is taken.
    {L"Simulate=true, DriverSetup=NumPhases:2", kBadOptionValue, 0, 0, 0, 0, nullptr, nullptr,
     "ZelkorACPwr: The '2' value in the option string is unknown.\r\n" NUM_PHASES_TAKES},
    {L"Simulate=true, DriverSetup=Model=951e, NumPhases=0", kBadOptionValue, 0, 0, 0, 0, nullptr, nullptr,
     "ZelkorACPwr: The '0' value in the option string is unknown.\r\n" NUM_PHASES_TAKES},
    {L"Simulate=true, DriverSetup=numphases=three", kBadOptionValue, 0, 0, 0, 0, nullptr, nullptr,
     "ZelkorACPwr: The 'three' value in the option string is unknown.\r\n" NUM_PHASES_TAKES},
    {L"Simulate=true, DriverSetup=Trace=maybe", kBadOptionValue, 0, 0, 0, 0, nullptr, nullptr,
     "ZelkorACPwr: The 'maybe' value in the option string is unknown."},
};
#undef NUM_PHASES_TAKES

TEST_F(DriverCom, OptionStringCases)
{
    for (const OptionCase& c : kOptionCases) {
        const std::string input = Ascii(c.options);
        ComPtr<IZelkorACPwr> fresh;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr, fresh.put_void()));
        driver = fresh;
        const HRESULT hr = InitSimulated(c.options);
        if (c.hr == kSessionOpenFails) {
            EXPECT_TRUE(FAILED(hr)) << input;
        } else {
            EXPECT_EQ(hr, c.hr) << input;
        }
        if (FAILED(hr)) {
            const std::string description = TakeError().description;
            if (c.error) {
                EXPECT_EQ(description, c.error) << input;
            }
            VARIANT_BOOL initialized = VARIANT_TRUE;
            EXPECT_HRESULT_SUCCEEDED(driver->get_Initialized(&initialized));
            EXPECT_EQ(initialized, VARIANT_FALSE) << input;
            continue;
        }
        auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
        struct Flag { const char* name; HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*); VARIANT_BOOL expected; } flags[] = {
            {"Simulate", &IIviDriverOperation::get_Simulate, c.simulate},
            {"RangeCheck", &IIviDriverOperation::get_RangeCheck, c.rangeCheck},
            {"QueryInstrumentStatus", &IIviDriverOperation::get_QueryInstrumentStatus, c.queryStatus},
            {"Cache", &IIviDriverOperation::get_Cache, c.cache},
        };
        for (const Flag& f : flags) {
            VARIANT_BOOL v = 7;
            EXPECT_HRESULT_SUCCEEDED((op.get()->*f.get)(&v)) << input << " " << f.name;
            EXPECT_EQ(v, f.expected) << input << " " << f.name;
        }
        UniqueBstr setup;
        EXPECT_HRESULT_SUCCEEDED(op->get_DriverSetup(setup.put()));
        EXPECT_EQ(Narrow(setup.get()), c.driverSetup) << input;
        EXPECT_EQ(GetText(&IIviDriverIdentity::get_InstrumentModel), c.model) << input;
        EXPECT_HRESULT_SUCCEEDED(driver->Close()) << input;
    }
}

// ---- the session life cycle ----

TEST_F(DriverCom, InitializeCloseAndInitializeAgain)
{
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    ASSERT_HRESULT_SUCCEEDED(InitSimulated(L"Simulate=true, RangeCheck=false, DriverSetup=Model=951e"));
    EXPECT_EQ(InitSimulated(), kAlreadyInitialized);
    EXPECT_EQ(TakeError().description, "ZelkorACPwr: The driver is already initialized.");
    EXPECT_EQ(GetText(&IIviDriverIdentity::get_InstrumentModel), "951e") << "the first session still works";

    ASSERT_HRESULT_SUCCEEDED(driver->Close());
    EXPECT_EQ(driver->Close(), kNotInitialized);
    VARIANT_BOOL v = VARIANT_TRUE;
    EXPECT_HRESULT_SUCCEEDED(driver->get_Initialized(&v));
    EXPECT_EQ(v, VARIANT_FALSE);

    // The defaults apply anew and the DriverSetup of the first session is gone, but not the model it
    // configured: a new configuration that names none keeps it.
    ASSERT_HRESULT_SUCCEEDED(InitSimulated());
    EXPECT_HRESULT_SUCCEEDED(op->get_RangeCheck(&v));
    EXPECT_EQ(v, VARIANT_TRUE);
    UniqueBstr setup;
    EXPECT_HRESULT_SUCCEEDED(op->get_DriverSetup(setup.put()));
    EXPECT_EQ(Narrow(setup.get()), "");
    EXPECT_EQ(GetText(&IIviDriverIdentity::get_InstrumentModel), "951e");
    EXPECT_HRESULT_SUCCEEDED(driver->get_Initialized(&v));
    EXPECT_EQ(v, VARIANT_TRUE);

    auto none = Bstr(L"");
    ComPtr<IZelkorACPwr> other;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr, other.put_void()));
    EXPECT_EQ(other->Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, none.get()), static_cast<HRESULT>(0x80047010));
    EXPECT_EQ(TakeError().description, "ZelkorACPwr: Invalid value '0' for method 'Initialize', parameter 'ResourceName'.");
    auto opts = Bstr(L"Simulate=true, DriverSetup=Model=NoSuchModel");
    EXPECT_EQ(other->Initialize(none.get(), VARIANT_TRUE, VARIANT_FALSE, opts.get()), kIdQueryFailed);
    EXPECT_EQ(TakeError().description, "ZelkorACPwr: Instrument ID query failed.\r\nUnrecognized model: NoSuchModel.");
    // The refused model stays configured: a configuration that names none keeps the model it had.
    EXPECT_EQ(other->Initialize(none.get(), VARIANT_TRUE, VARIANT_FALSE, Bstr(L"Simulate=true").get()), kIdQueryFailed);
    EXPECT_EQ(TakeError().description, "ZelkorACPwr: Instrument ID query failed.\r\nUnrecognized model: NoSuchModel.");
    EXPECT_HRESULT_SUCCEEDED(other->Initialize(none.get(), VARIANT_TRUE, VARIANT_FALSE,
                                               Bstr(L"Simulate=true, DriverSetup=Model=951e").get()))
        << "an empty resource name is accepted while simulating";
}

TEST_F(DriverCom, OptionPropertiesFollowTheirRules)
{
    ASSERT_HRESULT_SUCCEEDED(InitSimulated());
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    auto util = As<IIviDriverUtility>(IID_IIviDriverUtility);
    VARIANT_BOOL v = 0;

    EXPECT_EQ(op->put_Simulate(VARIANT_FALSE), kCannotChangeSimulation);
    EXPECT_EQ(TakeError().description, "ZelkorACPwr: The simulation state cannot be changed.");
    EXPECT_HRESULT_SUCCEEDED(op->get_Simulate(&v));
    EXPECT_EQ(v, VARIANT_TRUE);
    EXPECT_HRESULT_SUCCEEDED(op->put_Simulate(VARIANT_TRUE));

    EXPECT_EQ(op->put_InterchangeCheck(VARIANT_TRUE), kValueNotSupported);
    EXPECT_EQ(TakeError().description,
              "ZelkorACPwr: Does not support this class-compliant feature: Enumeration value 'VARIANT_TRUE' passed as the "
              "value for parameter 'val' in method 'put_InterchangeCheck'.");
    EXPECT_HRESULT_SUCCEEDED(op->put_InterchangeCheck(VARIANT_FALSE));

    EXPECT_HRESULT_SUCCEEDED(op->put_RecordCoercions(1));
    EXPECT_HRESULT_SUCCEEDED(op->get_RecordCoercions(&v));
    EXPECT_EQ(v, VARIANT_TRUE) << "a VARIANT_BOOL of 1 counts as true";

    struct Unsupported { const char* method; std::function<HRESULT()> call; } unsupported[] = {
        {"ClearInterchangeWarnings", [&] { return op->ClearInterchangeWarnings(); }},
        {"ResetInterchangeCheck", [&] { return op->ResetInterchangeCheck(); }},
        {"LockObject", [&] { return util->LockObject(); }},
        {"UnlockObject", [&] { return util->UnlockObject(); }},
    };
    for (const auto& u : unsupported) {
        EXPECT_EQ(u.call(), kMethodNotSupported) << u.method;
        EXPECT_EQ(TakeError().description,
                  std::string("ZelkorACPwr: Does not support this class-compliant feature: method '") + u.method + "'.");
    }
    UniqueBstr warning(SysAllocString(L"stale"));
    BSTR raw = warning.release();
    EXPECT_EQ(op->GetNextInterchangeWarning(&raw), kMethodNotSupported);
    EXPECT_EQ(raw, nullptr) << "the out value is a null string";
    UniqueBstr record;
    EXPECT_HRESULT_SUCCEEDED(op->GetNextCoercionRecord(record.put()));
    EXPECT_EQ(Narrow(record.get()), "");

    long code = -1;
    UniqueBstr message;
    EXPECT_HRESULT_SUCCEEDED(util->SelfTest(&code, message.put()));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Narrow(message.get()), "Selftest passed");
    EXPECT_HRESULT_SUCCEEDED(util->ErrorQuery(&code, message.put()));
    EXPECT_EQ(Narrow(message.get()), "No error.");
    EXPECT_HRESULT_SUCCEEDED(util->Reset());
    EXPECT_HRESULT_SUCCEEDED(util->ResetWithDefaults());
    EXPECT_HRESULT_SUCCEEDED(op->get_RecordCoercions(&v));
    EXPECT_EQ(v, VARIANT_FALSE) << "ResetWithDefaults restores the options of Initialize";

    EXPECT_EQ(GetText(&IIviDriverIdentity::get_InstrumentManufacturer), "Zelkor");
    EXPECT_EQ(GetText(&IIviDriverIdentity::get_InstrumentFirmwareRevision), "Sim1.1.6.0");
    EXPECT_EQ(GetText(&IIviDriverIdentity::get_GroupCapabilities).substr(0, 29), "IviACPwrBase,IviACPwrMeasurem");
}

TEST_F(DriverCom, TraceRecordsEveryMemberCallUntilClose)
{
    wchar_t dir[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
    const std::wstring path = std::wstring(dir) + L"zk_core_trace.xml";
    DeleteFileW(path.c_str());
    const std::wstring options = L"Simulate=true, DriverSetup=Trace=true, TraceName=" + path;
    ASSERT_HRESULT_SUCCEEDED(InitSimulated(options.c_str()));
    auto op = As<IIviDriverOperation>(IID_IIviDriverOperation);
    VARIANT_BOOL v;
    ASSERT_HRESULT_SUCCEEDED(op->get_Simulate(&v));
    EXPECT_EQ(op->put_Simulate(VARIANT_FALSE), kCannotChangeSimulation);
    ASSERT_HRESULT_SUCCEEDED(driver->Close());

    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string text(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    for (const char* member : {"get_Simulate", "put_Simulate", "Close", "IIviDriverOperation"})
        EXPECT_NE(text.find(member), std::string::npos) << member << " in\n" << text.substr(0, 2000);
    DeleteFileW(path.c_str());
}

// ---- lifetime and threads ----

HRESULT DllCanUnloadNowOfTheDriver()
{
    HMODULE dll = GetModuleHandleW(L"ZelkorACPwr.dll");
    if (!dll) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    return fn ? fn() : E_FAIL;
}

// The simulated measurement arrays come from the library's own string resources.
TEST_F(DriverCom, SimulatedMeasurementArraysComeFromTheLibrarysStrings)
{
    ASSERT_HRESULT_SUCCEEDED(InitSimulated());
    auto array = As<IZelkorACPwrMeasurementArray>(IID_IZelkorACPwrMeasurementArray);
    for (bool measure : {false, true}) {
        SCOPED_TRACE(measure ? "Measure" : "Fetch");
        UniqueSafeArray values;
        ASSERT_EQ(measure ? array->Measure(ZelkorACPwrArrayMeasurementVoltage, 0, values.put())
                          : array->Fetch(ZelkorACPwrArrayMeasurementVoltage, values.put()),
                  S_OK);
        ASSERT_TRUE(values);
        LONG upper = -1;
        EXPECT_EQ(SafeArrayGetUBound(values.get(), 1, &upper), S_OK);
        ASSERT_EQ(upper, 4);
        const float* data = static_cast<const float*>(values.get()->pvData);
        EXPECT_EQ(std::vector<float>(data, data + 5), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    }
}

TEST_F(DriverCom, ReleaseWithoutCloseFreesEverything)
{
    ASSERT_HRESULT_SUCCEEDED(InitSimulated(L"Simulate=true, DriverSetup=NumPhases=3"));
    EXPECT_EQ(DllCanUnloadNowOfTheDriver(), S_FALSE) << "the driver and its four phases are alive";
    driver.reset();
    EXPECT_EQ(DllCanUnloadNowOfTheDriver(), S_OK) << "no object of the library is left";
}

// Calls on one object never overlap, from free threads and from an apartment thread alike. Each call
// below fails, and its error object carries the interface of the running member, taken from the
// driver's call-context stack: calls that ran beside each other would share that stack, and an error
// would carry another thread's interface (or find the stack empty).
template <class I, HRESULT (STDMETHODCALLTYPE I::*Put)(double)>
HRESULT PutThrough(IUnknown* object, double value)
{
    ComPtr<I> i;
    const HRESULT hr = object->QueryInterface(__uuidof(I), i.put_void());
    return FAILED(hr) ? hr : (i.get()->*Put)(value);
}

TEST_F(DriverCom, CallsFromSeveralThreadsAreSerialised)
{
    ASSERT_HRESULT_SUCCEEDED(InitSimulated());
    IGlobalInterfaceTable* rawGit = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&rawGit)));
    ComPtr<IGlobalInterfaceTable> git = ComPtr<IGlobalInterfaceTable>::Attach(rawGit);
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(git->RegisterInterfaceInGlobal(driver.get(), IID_IZelkorACPwr, &cookie));

    struct Member {
        HRESULT (*put)(IUnknown*, double);
        const IID* iid;
        const char* name;
    } const members[] = {
        {&PutThrough<IZelkorACPwrOutputVoltage, &IZelkorACPwrOutputVoltage::put_ACLevel>, &IID_IZelkorACPwrOutputVoltage, "put_ACLevel"},
        {&PutThrough<IZelkorACPwrOutputFrequency, &IZelkorACPwrOutputFrequency::put_Value>, &IID_IZelkorACPwrOutputFrequency, "put_Value"},
        {&PutThrough<IZelkorACPwrOutputCurrent, &IZelkorACPwrOutputCurrent::put_Level>, &IID_IZelkorACPwrOutputCurrent, "put_Level"},
        {&PutThrough<IZelkorACPwrOutputPulse, &IZelkorACPwrOutputPulse::put_Period>, &IID_IZelkorACPwrOutputPulse, "put_Period"},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::atomic<int> failures{0};
    auto work = [&](DWORD apartment, const Member& member) {
        if (FAILED(CoInitializeEx(nullptr, apartment))) {
            ++failures;
            return;
        }
        {
            ComPtr<IIviDriverOperation> op;
            ComPtr<IZelkorACPwr> mine;
            if (FAILED(git->GetInterfaceFromGlobal(cookie, IID_IZelkorACPwr, mine.put_void())) ||
                FAILED(mine.query_to(IID_IIviDriverOperation, op.put_void()))) {
                ++failures;
            } else {
                const std::string expected =
                    std::string("ZelkorACPwr: Invalid value 'nan' for method '") + member.name + "', parameter 'val'.";
                for (int i = 0; i < 300; ++i) {
                    VARIANT_BOOL v;
                    if (FAILED(op->put_Cache(i % 2 ? VARIANT_TRUE : VARIANT_FALSE))) ++failures;
                    if (FAILED(op->get_Simulate(&v)) || v != VARIANT_TRUE) ++failures;
                    if (FAILED(op->InvalidateAllAttributes())) ++failures;
                    if (member.put(mine.get(), nan) != static_cast<HRESULT>(0x80047010)) {
                        ++failures;
                        continue;
                    }
                    const ErrorObject error = TakeError();
                    if (error.description != expected || !IsEqualGUID(error.iid, *member.iid)) ++failures;
                }
            }
        }
        CoUninitialize();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) threads.emplace_back(work, COINIT_MULTITHREADED, members[i % 4]);
    threads.emplace_back(work, COINIT_APARTMENTTHREADED, members[3]);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_HRESULT_SUCCEEDED(git->RevokeInterfaceFromGlobal(cookie));
}

} // namespace
} // namespace zk::test::module_driver_com
