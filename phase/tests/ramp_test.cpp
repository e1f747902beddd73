// The ramps on a script: the exact sequence of a voltage ramp of one phase and of all phases, a
// falling one, the frequency ramp; the busy state per trigger state; refused arguments and current
// ramps with nothing sent; the ramps and their busy and abort members while simulating.
#include "phase/ramps.h"
#include "phase/tests/class_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <limits>

namespace zk::test::phase_ramp {
namespace {

using P = IIviACPwrOutputPhase;
using S = IIviACPwrOutputPhases;

ScriptedInstrument instrument;

Lines VoltageRamp(Lines selection, const char* level, const char* slew, const char* dwell)
{
    Lines wire = std::move(selection);
    for (const char* line : {"VOLT:MODE LIST", "VOLT:SLEW:MODE LIST", level, slew, dwell, "LIST:STEP AUTO", "LIST:COUN 1",
                             "SOUR:LIST:MODE EOT", "TRIG:SOUR IMM", "OUTP 1", "INIT"})
        wire.push_back(line);
    return wire;
}

TEST(ClassRamps, Sequences)
{
    const struct {
        const char* label;
        const char* object;  // "" for the frequency ramp on the driver
        double start, end, duration;
        Lines wire;
    } cases[] = {
        {"the second phase", "OUTP2", 10.0, 120.0, 2.0,
         VoltageRamp({"INST:COUP NONE", "INST:NSEL 2"}, "SOUR:LIST:VOLT 10,120", "SOUR:LIST:VOLT:SLEW 9.9e+37,55",
                     "SOUR:LIST:DWEL 0.001,2")},
        {"all phases", "AllPhases", 10.0, 120.0, 2.0,
         VoltageRamp({"INST:COUP ALL"}, "SOUR:LIST:VOLT 10,120", "SOUR:LIST:VOLT:SLEW 9.9e+37,55", "SOUR:LIST:DWEL 0.001,2")},
        {"falling", "OUTP1", 120.0, 10.0, 2.0,
         VoltageRamp({"INST:COUP NONE", "INST:NSEL 1"}, "SOUR:LIST:VOLT 120,10", "SOUR:LIST:VOLT:SLEW 9.9e+37,-55",
                     "SOUR:LIST:DWEL 0.001,2")},
        {"flat", "OUTP3", 50.0, 50.0, 0.5,
         VoltageRamp({"INST:COUP NONE", "INST:NSEL 3"}, "SOUR:LIST:VOLT 50,50", "SOUR:LIST:VOLT:SLEW 9.9e+37,0",
                     "SOUR:LIST:DWEL 0.001,0.5")},
        {"the frequency: no selection, no output command", "", 50.0, 60.0, 10.0,
         {"FREQ:MODE LIST", "FREQ:SLEW:MODE LIST", "SOUR:LIST:FREQ 50,60", "SOUR:LIST:FREQ:SLEW 9.9e+37,1", "SOUR:LIST:DWEL 0.001,10",
          "LIST:STEP AUTO", "LIST:COUN 1", "SOUR:LIST:MODE EOT", "TRIG:SOUR IMM", "INIT"}},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IUnknown> object = ObjectNamed(driver.get(), c.object);
        const HRESULT hr = *c.object ? Face<P>(object.get())->RampVoltage(c.start, c.end, c.duration)
                                     : Face<S>(object.get())->RampFrequency(c.start, c.end, c.duration);
        EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), c.wire);
    }
}

// A step that fails ends the ramp: what was sent stays, nothing after it is sent.
TEST(ClassRamps, FirstFailingStepEndsTheRamp)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP1").get());
    // The selection's two commands and the mode go through; the slew mode's write fails.
    instrument.Device().writeResults = {{-1, S_OK}, {-1, S_OK}, {-1, S_OK}, {0, E_FAIL}};
    EXPECT_TRUE(FAILED(phase->RampVoltage(10.0, 120.0, 2.0)));
    EXPECT_EQ(instrument.TakeSent(), (Lines{"INST:COUP NONE", "INST:NSEL 1", "VOLT:MODE LIST"}));
}

// Refused before anything is sent, simulating or not: a duration that is not positive, any value
// that is not finite, and the current ramps.
TEST(ClassRamps, RefusedArgumentsSendNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double start, end, duration;
        const char* value;      // as the message shows it
        const char* parameter;  // the voltage ramp's; the frequency ramp's has "Frequency" for "Voltage"
    } cases[] = {
        {10.0, 120.0, 0.0, "0", "Duration"},         {10.0, 120.0, -2.0, "-2", "Duration"},
        {10.0, 120.0, nan, "nan", "Duration"},       {10.0, 120.0, inf, "inf", "Duration"},
        {nan, 120.0, 2.0, "nan", "StartVoltage"},    {10.0, -inf, 2.0, "-inf", "EndVoltage"},
    };
    auto message = [](const char* value, const char* member, std::string parameter) {
        return std::string("ZelkorACPwr: Invalid value '") + value + "' for method '" + member + "', parameter '" + parameter + "'.";
    };
    for (bool simulate : {false, true}) {
        ComPtr<IUnknown> driver = instrument.Start(simulate, "3501eY");
        ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP2").get());
        ComPtr<S> phases = Face<S>(driver.get());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(simulate ? "simulating: " : "") + c.parameter + " " + c.value);
            EXPECT_EQ(phase->RampVoltage(c.start, c.end, c.duration), kInvalidValue);
            EXPECT_EQ(TakeErrorDescription(), message(c.value, "RampVoltage", c.parameter));
            std::string parameter = c.parameter;
            if (const size_t at = parameter.find("Voltage"); at != std::string::npos) parameter.replace(at, 7, "Frequency");
            EXPECT_EQ(phases->RampFrequency(c.start, c.end, c.duration), kInvalidValue);
            EXPECT_EQ(TakeErrorDescription(), message(c.value, "RampFrequency", parameter));
        }
        EXPECT_EQ(phase->RampCurrent(1.0, 2.0, 3.0), MessageHResult(MSG_METHOD_NOT_SUPPORTED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: method 'RampCurrent'.");
        EXPECT_EQ(phase->AbortCurrentRamp(), MessageHResult(MSG_METHOD_NOT_SUPPORTED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: method 'AbortCurrentRamp'.");
        EXPECT_EQ(instrument.TakeSent(), Lines{});
    }
}

// Busy is the transient system's state Busy only, for every phase and the frequency alike; aborting
// is the transient system's abort, with no selection; a current ramp never runs.
TEST(ClassRamps, BusyAndAbort)
{
    const struct {
        const char* state;
        VARIANT_BOOL busy;
    } states[] = {{"IDLE", VARIANT_FALSE}, {"ARM", VARIANT_FALSE}, {"BUSY", VARIANT_TRUE}, {"WTRIG", VARIANT_FALSE}};
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    for (const auto& s : states) {
        for (const char* object : {"OUTP1", "AllPhases", ""}) {
            SCOPED_TRACE(std::string(s.state) + " asked of " + (*object ? object : "the collection"));
            ComPtr<IUnknown> o = ObjectNamed(driver.get(), object);
            Replies(instrument, {s.state});
            VARIANT_BOOL busy = 7;
            EXPECT_EQ(*object ? Face<P>(o.get())->get_VoltageRampBusy(&busy) : Face<S>(o.get())->get_FrequencyRampBusy(&busy), S_OK)
                << TakeErrorDescription();
            EXPECT_EQ(busy, s.busy);
            EXPECT_EQ(instrument.TakeSent(), Lines{"TRIG:STAT?"});
        }
    }
    Replies(instrument, {"RUNNING"});
    VARIANT_BOOL busy = 7;
    EXPECT_EQ(Face<P>(ObjectNamed(driver.get(), "OUTP2").get())->get_VoltageRampBusy(&busy), kUnexpectedResponse);
    EXPECT_EQ(busy, VARIANT_FALSE);
    EXPECT_EQ(instrument.TakeSent(), Lines{"TRIG:STAT?"});
    EXPECT_EQ(Face<P>(ObjectNamed(driver.get(), "OUTP3").get())->AbortVoltageRamp(), S_OK);
    EXPECT_EQ(Face<S>(driver.get())->AbortFrequencyRamp(), S_OK);
    EXPECT_EQ(instrument.TakeSent(), (Lines{"ABOR", "ABOR"}));
    busy = 7;
    EXPECT_EQ(Face<P>(ObjectNamed(driver.get(), "OUTP1").get())->get_CurrentRampBusy(&busy), S_OK);
    EXPECT_EQ(busy, VARIANT_FALSE);
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

// Simulating, the ramps and aborts succeed and send nothing, the busy members answer false, and the
// driver's own cached settings stay as they were.
TEST(ClassRamps, Simulated)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP1").get());
    ComPtr<S> phases = Face<S>(driver.get());
    EXPECT_EQ(phase->RampVoltage(10.0, 120.0, 2.0), S_OK);
    EXPECT_EQ(phases->RampFrequency(50.0, 60.0, 10.0), S_OK);
    EXPECT_EQ(phase->AbortVoltageRamp(), S_OK);
    EXPECT_EQ(phases->AbortFrequencyRamp(), S_OK);
    VARIANT_BOOL voltage = 7, current = 7, frequency = 7;
    EXPECT_EQ(phase->get_VoltageRampBusy(&voltage), S_OK);
    EXPECT_EQ(phase->get_CurrentRampBusy(&current), S_OK);
    EXPECT_EQ(phases->get_FrequencyRampBusy(&frequency), S_OK);
    EXPECT_EQ(voltage, VARIANT_FALSE);
    EXPECT_EQ(current, VARIANT_FALSE);
    EXPECT_EQ(frequency, VARIANT_FALSE);
    ZelkorACPwrOutputVoltageModeEnum mode = ZelkorACPwrOutputVoltageModeList;
    EXPECT_EQ(Face<IZelkorACPwrOutputVoltage>(driver.get())->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, ZelkorACPwrOutputVoltageModeFixed) << "the ramp stored nothing";
    EXPECT_EQ(phase->get_VoltageRampBusy(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'get_VoltageRampBusy', parameter 'val'.");
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

TEST(ClassRamps, Lists)
{
    const RampLists rising = MakeRampLists(10.0, 120.0, 2.0);
    EXPECT_EQ((std::vector<double>{rising.level[0], rising.level[1], rising.slew[0], rising.slew[1], rising.dwell[0], rising.dwell[1]}),
              (std::vector<double>{10.0, 120.0, 9.9e+37, 55.0, 0.001, 2.0}));
    const RampLists falling = MakeRampLists(120.0, 10.0, 4.0);
    EXPECT_EQ(falling.slew[1], -27.5) << "signed, not the magnitude";
}

} // namespace
} // namespace zk::test::phase_ramp
