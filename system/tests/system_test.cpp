// The system, instrument and limits interfaces in simulation, through COM: the built-in values, the
// refusals of direct I/O and of the module queries, and the simulated voltage ranges.
#include "output/tests/output_rig.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"
#include <functional>

namespace zk::test::system_system {
namespace {

constexpr HRESULT kIoError = static_cast<HRESULT>(0x80044214);

ScriptedInstrument instrument;

template <class I>
ComPtr<I> As(IUnknown* driver)
{
    ComPtr<I> i;
    EXPECT_EQ(driver->QueryInterface(__uuidof(I), i.put_void()), S_OK);
    return i;
}

std::string Text(BSTR b) { return b ? std::string(AFromBstr(b).view()) : std::string("<null>"); }

TEST(SystemSimulated, RefusesDirectIoAndTheModuleQueries)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    SAFEARRAY* bytes = nullptr;
    BSTR text = nullptr;
    long timeout = 0;
    LONGLONG written = 0;
    short word = 0;
    UniqueSafeArray buffer(SafeArrayCreateVector(VT_UI1, 0, 3));
    SAFEARRAY* in = buffer.get();
    UniqueBstr command(BstrFromA("*IDN?"));
    const std::string kDirect = "ZelkorACPwr: I/O error: .\r\nDirect I/O operations are not available in simulation mode.";
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT hr;
        std::string description;
    };
    const Row rows[] = {
        {"ReadBytes", [&] { return s->ReadBytes(&bytes); }, kIoError, kDirect},
        {"ReadString", [&] { return s->ReadString(&text); }, kIoError, kDirect},
        {"WriteBytes", [&] { return s->WriteBytes(&in, &written); }, kIoError, kDirect},
        {"WriteString", [&] { return s->WriteString(command.get()); }, kIoError, kDirect},
        {"get_IOTimeout", [&] { return s->get_IOTimeout(&timeout); }, kIoError, kDirect},
        {"put_IOTimeout", [&] { return s->put_IOTimeout(5000); }, kIoError, kDirect},
        {"GetModulesPresent", [&] { return s->GetModulesPresent(1, &word); }, kNotInitialized, ""},
        {"GetModulesStatus", [&] { return s->GetModulesStatus(1, &word); }, kNotInitialized, ""},
        {"GetAllModulesPresent", [&] { return s->GetAllModulesPresent(&bytes); }, kNotInitialized, ""},
        {"GetAllModulesStatus", [&] { return s->GetAllModulesStatus(&bytes); }, kNotInitialized, ""},
        // A null buffer pointer is named before anything reads through it.
        {"WriteBytes(null)", [&] { return s->WriteBytes(nullptr, &written); }, kNullPointer,
         "ZelkorACPwr: Null pointer passed for method 'WriteBytes', parameter 'Buffer'."},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.call(), r.hr) << r.name;
        const std::string description = TakeErrorDescription();
        if (!r.description.empty()) {
            EXPECT_EQ(description, r.description) << r.name;
        }
        EXPECT_EQ(bytes, nullptr) << r.name;
        EXPECT_EQ(text, nullptr) << r.name;
    }
    IFormattedIO488* io = reinterpret_cast<IFormattedIO488*>(1);
    EXPECT_EQ(s->get_DirectIO(&io), S_FALSE);
    EXPECT_EQ(io, nullptr);
    EXPECT_TRUE(instrument.TakeSent().empty());
}

TEST(SystemSimulated, BuiltInValuesAndStoredSettings)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    EXPECT_EQ(s->Clear(), S_OK);
    EXPECT_EQ(s->SaveState(3), S_OK);
    EXPECT_EQ(s->RecallState(3), S_OK);
    EXPECT_EQ(s->PowerOnReset(), S_OK);
    EXPECT_EQ(s->WaitForOperationComplete(5000), S_OK);
    long h = 7, m = 8, sec = 9;
    EXPECT_EQ(s->GetAccumulatedTime(&h, &m, &sec), S_OK);
    EXPECT_EQ(h + m + sec, 0);
    double t = 0;
    EXPECT_EQ(s->get_Temperature(&t), S_OK);
    EXPECT_EQ(t, 25.0);
    long chassis = 0;
    EXPECT_EQ(s->get_ChassisCount(&chassis), S_OK);
    EXPECT_EQ(chassis, 1);
    UniqueBstr text;
    EXPECT_EQ(s->get_Configuration(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "LANG,NOUT,ADV,DO160,MIL704,0,WHM,0,0,0,ABD,0,0,OPT2,OPT1,OPT0,LAN,1853eY");
    EXPECT_EQ(s->get_InstalledOptions(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "LANG,NOUT,ADV,DO160,MIL704,0,WHM,0,0,0,ABD,0,0,OPT2,OPT1,OPT0,LAN,1853eY");
    EXPECT_EQ(s->get_SCPIVersion(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "1991.0");
    EXPECT_EQ(s->get_Date(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "");
    EXPECT_EQ(s->put_Date(UniqueBstr(BstrFromA("31/12/99 \"x\"")).get()), S_OK);
    EXPECT_EQ(s->get_Date(text.put()), S_OK);
    EXPECT_EQ(Text(text.get()), "31/12/99 \"x\"");
    VARIANT_BOOL psc = VARIANT_TRUE;
    EXPECT_EQ(s->get_PowerOnStatusClearEnabled(&psc), S_OK);
    EXPECT_EQ(psc, VARIANT_FALSE);
    EXPECT_EQ(s->put_PowerOnStatusClearEnabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(s->get_PowerOnStatusClearEnabled(&psc), S_OK);
    EXPECT_EQ(psc, VARIANT_TRUE);
    EXPECT_TRUE(instrument.TakeSent().empty());
}

TEST(SystemSimulated, PowerOnSetupIsTheSameObjectBeforeInitialize)
{
    ComPtr<IUnknown> driver = NewDriver();
    ComPtr<IZelkorACPwrSystem> s = As<IZelkorACPwrSystem>(driver.get());
    ComPtr<IZelkorACPwrSystemPowerOnSetup> setup;
    EXPECT_EQ(s->get_PowerOnSetup(setup.put()), S_OK);
    ComPtr<IUnknown> a, b;
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->QueryInterface(IID_IUnknown, a.put_void()), S_OK);
    EXPECT_EQ(driver->QueryInterface(IID_IUnknown, b.put_void()), S_OK);
    EXPECT_EQ(a.get(), b.get());
}

TEST(LimitsSimulated, ConstantsAndAFreshRangeArray)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "PLV27");
    ComPtr<IZelkorACPwrLimits> l = As<IZelkorACPwrLimits>(driver.get());
    struct Row {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IZelkorACPwrLimits::*get)(double*);
        double value;
    };
    const Row rows[] = {{"MaxCurrent", &IZelkorACPwrLimits::get_MaxCurrent, 5.0},
                        {"MaxFrequency", &IZelkorACPwrLimits::get_MaxFrequency, 1000.0},
                        {"MinFrequency", &IZelkorACPwrLimits::get_MinFrequency, 16.0},
                        {"PhaseMode", &IZelkorACPwrLimits::get_PhaseMode, 120.0},
                        {"MaxOVPLevel", &IZelkorACPwrLimits::get_MaxOVPLevel, 600.0}};
    for (const Row& r : rows) {
        double v = -1;
        EXPECT_EQ((l.get()->*r.get)(&v), S_OK) << r.name;
        EXPECT_EQ(v, r.value) << r.name;
    }
    // An array passed in is destroyed and replaced.
    SAFEARRAY* ranges = SafeArrayCreateVector(VT_R8, 0, 5);
    EXPECT_EQ(l->GetVoltageRanges(&ranges), S_OK);
    ASSERT_NE(ranges, nullptr);
    UniqueSafeArray owned(ranges);
    ASSERT_EQ(ranges->rgsabound[0].cElements, 2u);
    EXPECT_EQ(static_cast<double*>(ranges->pvData)[0], 150.0);
    EXPECT_EQ(static_cast<double*>(ranges->pvData)[1], 300.0);
    EXPECT_TRUE(instrument.TakeSent().empty()) << "not even the output mode";
}

} // namespace
} // namespace zk::test::system_system
