// The output phase-angle interface through COM.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"

namespace zk::test::output_phase {
namespace {

using P = IZelkorACPwrOutputPhase;

// The accessor carries its value as a double, enum members included, so one shape of table row
// serves both the mode and the angles. The string names the property in failure traces; which
// methods are called is settled by the template arguments alone.
const Accessor Mode = Property<&P::get_Mode, &P::put_Mode>("Mode");
const Accessor Value = Property<&P::get_Value, &P::put_Value>("Value");
const Accessor TriggeredValue = Property<&P::get_TriggeredValue, &P::put_TriggeredValue>("TriggeredValue");

} // namespace

// Each row's reply differs from the value it sets, so a getter that handed back the last set value
// would fail: 240 goes out as "PHAS 240", while "+1.2000E+02" comes back as 120. simDefault is the
// value before any put, so both Value rows give 0.0 whatever the row above has set. The table
// stands outside the unnamed namespaces because socket_test.cpp runs it too.
const std::vector<PropertyCase> kPhase = {
    {.property = Mode, .simDefault = ZelkorACPwrWaveformModeFixed, .value = ZelkorACPwrWaveformModeList,
     .model = "1853eY", .wire = "PHAS:MODE LIST", .query = "PHAS:MODE?", .reply = "STEP\n",
     .expected = ZelkorACPwrWaveformModeStep},
    {.property = Mode, .simDefault = ZelkorACPwrWaveformModeFixed, .value = ZelkorACPwrWaveformModePulse,
     .model = "1853eY", .wire = "PHAS:MODE PULS", .query = "PHAS:MODE?", .reply = "FIX\n",
     .expected = ZelkorACPwrWaveformModeFixed},
    {.property = Value, .simDefault = 0.0, .value = 240.0, .model = "1853eY",
     .wire = "PHAS 240", .query = "PHAS?", .reply = "+1.2000E+02\n", .expected = 120.0},
    // No wrapping into 0-360: the angle goes out as given.
    {.property = Value, .simDefault = 0.0, .value = 400.0, .model = "1853eY",
     .wire = "PHAS 400", .query = "PHAS?", .reply = "-0.5\n", .expected = -0.5},
    {.property = TriggeredValue, .simDefault = 0.0, .value = -90.0, .model = "1853eY",
     .wire = "PHAS:TRIG -90", .query = "PHAS:TRIG?", .reply = "0.333333333333333\n", .expected = 0.333333333333333},
};

namespace {

ScriptedInstrument instrument;

TEST(OutputPhase, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kPhase); }
// Value and TriggeredValue both start at 0, so the defaults alone could not tell two stored
// entries from one shared entry.
TEST(OutputPhase, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kPhase); }
TEST(OutputPhase, CommandsAndReplies) { RunExchanges(instrument, kPhase); }
TEST(OutputPhase, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kPhase); }

TEST(OutputPhase, ValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = Mode, .value = 4,
         .description = "ZelkorACPwr: Invalid value '4' for method 'put_Mode', parameter 'nVal'."},
        {.property = Mode, .value = 9,
         .description = "ZelkorACPwr: Invalid value '9' for method 'put_Mode', parameter 'nVal'."},
    });
}

TEST(OutputPhase, RepliesItCannotTake)
{
    // Words match by exact case: "STEP" is read as a mode in the table above, "step" is refused.
    // The "DEG" row carries no description, just the result code.
    RunBadReplies(instrument, {
        {.property = Mode, .reply = "step\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'step' for enum "
                        "'ZelkorACPwrWaveformModeEnum'."},
        {.property = Value, .reply = "DEG\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_phase
