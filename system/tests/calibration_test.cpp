// Calibration through COM: the simulated values (fixed reads, two cached properties, the members that
// have no simulated answer), the exact commands, the dates as one quoted string, and the reads' own
// hook: query, settling pause, one number; a failed write returns before the pause.
#include "system/tests/calibration_calls.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"

namespace zk::test::system_calibration {
namespace {

using I = IZelkorACPwrCalibration;

const Accessor PhaseCoefficient = Property<&I::get_PhaseCalibrationCoefficient, &I::put_PhaseCalibrationCoefficient>(
    "PhaseCalibrationCoefficient");
const Accessor ExternalGain = Property<&I::get_ExternalGain, &I::put_ExternalGain>("ExternalGain");

} // namespace

const std::vector<PropertyCase> kCalibration = {
    {.property = PhaseCoefficient, .simDefault = 0.0, .value = 0.5, .model = "", .wire = "CAL:PHAS 0.5", .query = "CAL:PHAS?",
     .reply = "0.25\n", .expected = 0.25},
    // The help string's 0 to 4095 is the instrument's to enforce.
    {.property = ExternalGain, .simDefault = 0.0, .value = 5000, .model = "", .wire = "CAL:EXT 5000", .query = "CAL:EXT?",
     .reply = "4095\n", .expected = 4095},
};

const std::vector<CalibrationRead> kCalibrationReads = {
    {"get_CurrentCalibrationCoefficient", &I::get_CurrentCalibrationCoefficient, -2473.26, "CAL:MEAS:CURR?", true},
    {"get_SinglePhaseCurrentCalibrationCoefficient", &I::get_SinglePhaseCurrentCalibrationCoefficient, -2473.26,
     "CAL:MEAS:CURR:SPH?", true},
    {"get_ActualVoltageCalibrationCoefficient", &I::get_ActualVoltageCalibrationCoefficient, 150.25, "CAL:MEAS:VOLT?", true},
    {"get_ExternalInputVoltage", &I::get_ExternalInputVoltage, 0.0, "CAL:MEAS:EXT:FSC?", true},
    {"get_ExternalOffset", &I::get_ExternalOffset, 0.0, "CAL:MEAS:EXT:OFFS:DC?", true},
    {"get_OutputVoltageCalibrationCoefficient", &I::get_OutputVoltageCalibrationCoefficient, 74.0, "CAL:VOLT?", false},
    {"get_PhaseCalibrationCoefficient", &I::get_PhaseCalibrationCoefficient, 0.0, "CAL:PHAS?", false},
    {"get_ExternalGain", &I::get_ExternalGain, 0.0, "CAL:EXT?", false},
};

namespace {

HRESULT WithText(I* c, HRESULT (STDMETHODCALLTYPE I::*m)(BSTR), const wchar_t* text)
{
    UniqueBstr b(SysAllocString(text));
    return (c->*m)(b.get());
}

} // namespace

// Four members have no simulated answer: they reach the session, which simulation never opens.
const std::vector<CalibrationCall> kCalibrationCalls = {
    {"CalibrateCurrent", [](I* c) { return c->CalibrateCurrent(); }, "CAL:MEAS:CURR", S_OK},
    {"CalibrateVoltage", [](I* c) { return c->CalibrateVoltage(); }, "CAL:MEAS:VOLT", S_OK},
    {"Save", [](I* c) { return c->Save(); }, "CAL:SAVE", S_OK},
    {"put_Password", [](I* c) { return c->put_Password(4711.25); }, "CAL:PASS 4711.25", S_OK},
    {"SetCurrentCalibrationDate", [](I* c) { return WithText(c, &I::SetCurrentCalibrationDate, L"2026-12-14"); },
     "CAL:LAST \"2026-12-14\"", kNotInitialized},
    // A date's quote is doubled: the date stays one string and adds no command.
    {"SetNextCalibrationDate", [](I* c) { return WithText(c, &I::SetNextCalibrationDate, L"2027-12-14\"; CAL:SAVE"); },
     "CAL:NEXT \"2027-12-14\"\"; CAL:SAVE\"", kNotInitialized},
    {"SetCurrentCalibrationDate", [](I* c) { return WithText(c, &I::SetCurrentCalibrationDate, L""); }, "CAL:LAST \"\"",
     kNotInitialized},
    {"CalibrateExternalInput", [](I* c) { return c->CalibrateExternalInput(115); }, "CAL:MEAS:EXT:FSC 115", kNotInitialized},
    {"ZeroExternalOffset", [](I* c) { return c->ZeroExternalOffset(); }, "CAL:MEAS:EXT:OFFS:DC 0", kNotInitialized},
};

ComPtr<I> Calibration(IUnknown* driver)
{
    ComPtr<I> calibration;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwrCalibration, calibration.put_void()), S_OK);
    return calibration;
}

namespace {

ScriptedInstrument instrument;

// The scripted driver, its settling pauses counted and the family pattern as the test sets it.
struct CountingBench {
    ComPtr<IUnknown> unknown;
    ScriptedState* driver = nullptr;

    CountingBench()
    {
        unknown = NewDriver();
        if (!unknown) return;
        driver = &StateOf(unknown.get());
        driver->familyPattern = false;
        ScriptPhaseStart(driver->session.device);
        EXPECT_EQ(InitializeDriver(unknown.get(), "Simulate=false"), S_OK) << TakeErrorDescription();
        driver->session.device.writes.clear();
        driver->pauses.clear();
    }
    std::vector<DeviceWrite>& Writes() { return driver->session.device.writes; }
};

TEST(Calibration, SimulatedPropertiesRoundTrip) { RunSimulatedDefaultsAndRoundTrips(instrument, kCalibration); }
TEST(Calibration, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kCalibration); }
TEST(Calibration, CommandsAndReplies) { RunExchanges(instrument, kCalibration); }
TEST(Calibration, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kCalibration); }
TEST(Calibration, NumbersThatAreNotFinite) { RunNonFiniteValues(instrument, kCalibration); }

TEST(Calibration, SimulatedReadsAnswerTheirFixedValues)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "");
    ASSERT_TRUE(driver);
    ComPtr<I> calibration = Calibration(driver.get());
    // The setters change none of the fixed values, and the password shows nowhere.
    EXPECT_EQ(calibration->put_Password(-2473.26), S_OK);
    EXPECT_EQ(calibration->put_PhaseCalibrationCoefficient(74.0), S_OK);
    EXPECT_EQ(calibration->put_ExternalGain(150.25), S_OK);
    const double stored[] = {74.0, 150.25};
    for (const CalibrationRead& r : kCalibrationReads) {
        SCOPED_TRACE(r.name);
        double v = -1;
        EXPECT_EQ((calibration.get()->*r.get)(&v), S_OK);
        if (r.get == &I::get_PhaseCalibrationCoefficient) EXPECT_EQ(v, stored[0]);
        else if (r.get == &I::get_ExternalGain) EXPECT_EQ(v, stored[1]);
        else EXPECT_EQ(v, r.simulated);
    }
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

TEST(Calibration, SimulatedMethodsWithAndWithoutASimulatedAnswer)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "");
    ASSERT_TRUE(driver);
    ComPtr<I> calibration = Calibration(driver.get());
    for (const CalibrationCall& c : kCalibrationCalls) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(c.call(calibration.get()), c.simulated);
        EXPECT_EQ(TakeErrorDescription(), c.simulated == S_OK ? ""
                                          : "ZelkorACPwr: A connection to the instrument has not been established.");
    }
    // A null date is refused before anything, simulating or not.
    EXPECT_EQ(calibration->SetCurrentCalibrationDate(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'SetCurrentCalibrationDate', parameter 'Date'.");
    EXPECT_EQ(calibration->SetNextCalibrationDate(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'SetNextCalibrationDate', parameter 'Date'.");
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

TEST(Calibration, MethodCommands)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    ComPtr<I> calibration = Calibration(driver.get());
    for (const CalibrationCall& c : kCalibrationCalls) {
        EXPECT_EQ(c.call(calibration.get()), S_OK) << c.name << ": " << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.wire}) << c.name;
    }
    EXPECT_EQ(calibration->SetCurrentCalibrationDate(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'SetCurrentCalibrationDate', parameter 'Date'.");
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "a null date sends nothing";
    // A date with a line break is refused before anything goes out.
    EXPECT_EQ(WithText(calibration.get(), &I::SetNextCalibrationDate, L"2027\nCAL:SAVE"), kInvalidValue);
    EXPECT_EQ(TakeErrorDescription(),
              "ZelkorACPwr: Invalid value '2027\\nCAL:SAVE' for method 'SetNextCalibrationDate', parameter 'Date'.");
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

TEST(Calibration, ReadsWaitBetweenQueryAndReplyUnlessThePatternMatched)
{
    for (bool pattern : {false, true}) {
        CountingBench bench;
        ASSERT_TRUE(bench.driver);
        bench.driver->familyPattern = pattern;
        ComPtr<I> calibration = Calibration(bench.unknown.get());
        for (const CalibrationRead& r : kCalibrationReads) {
            SCOPED_TRACE(std::string(r.name) + (pattern ? ", pattern matched" : ""));
            bench.driver->pauses.clear();
            bench.driver->session.device.Script({{"12.5\n", S_OK}});
            double v = -1;
            EXPECT_EQ((calibration.get()->*r.get)(&v), S_OK) << TakeErrorDescription();
            EXPECT_EQ(v, 12.5);
            EXPECT_EQ(bench.driver->pauses, (r.settles && !pattern ? std::vector<DWORD>{500} : std::vector<DWORD>{}));
            ASSERT_EQ(bench.Writes().size(), 1u);
            EXPECT_EQ(bench.Writes()[0], (DeviceWrite{std::string(r.query) + "\n", true}));
            bench.Writes().clear();
        }
    }
}

TEST(Calibration, AFailedReadEndsTheCallWithTheValueCleared)
{
    CountingBench bench;
    ASSERT_TRUE(bench.driver);
    ComPtr<I> calibration = Calibration(bench.unknown.get());
    // The write fails: no pause, nothing read (the scripted reply stays).
    bench.driver->session.device.writeResults.push_back({0, kDeviceTimeout});
    bench.driver->session.device.Script({{"1.5\n", S_OK}});
    double v = -1;
    EXPECT_TRUE(FAILED(calibration->get_CurrentCalibrationCoefficient(&v)));
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(bench.driver->pauses, std::vector<DWORD>{});
    EXPECT_FALSE(bench.driver->session.device.Drained()) << "nothing was read";
    // The reply that stayed may answer the failed query (what the device took of it is unknown): the
    // next call's drop takes it, and the call reads its own.
    bench.driver->session.device.Script({{"2.5\n", S_OK}});
    EXPECT_EQ(calibration->get_ExternalOffset(&v), S_OK);
    EXPECT_EQ(v, 2.5);
    // A reply that is no number: the unexpected-response message, the value cleared, after the pause.
    bench.driver->pauses.clear();
    bench.driver->session.device.Script({{"abc\n", S_OK}});
    v = -1;
    EXPECT_EQ(calibration->get_ExternalInputVoltage(&v), kUnexpectedResponse);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(bench.driver->pauses, std::vector<DWORD>{500});
    // A read that times out.
    bench.driver->session.device.Script({{"", kDeviceTimeout}});
    v = -1;
    EXPECT_TRUE(FAILED(calibration->get_ActualVoltageCalibrationCoefficient(&v)));
    EXPECT_EQ(v, 0.0);
}

} // namespace
} // namespace zk::test::system_calibration
