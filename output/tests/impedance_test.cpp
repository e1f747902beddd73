// The output impedance interface through COM. Its switch is written and read only as "0" and "1".
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"

namespace zk::test::output_impedance {
namespace {

using Z = IZelkorACPwrOutputImpedance;

// The name is more than a label: the rig builds expected error texts from it, such as
// 'get_Enabled', and groups table rows by it, so it must match the COM member exactly.
const Accessor Enabled = Property<&Z::get_Enabled, &Z::put_Enabled>("Enabled");
const Accessor Resistive = Property<&Z::get_Resistive, &Z::put_Resistive>("Resistive");
const Accessor Inductive = Property<&Z::get_Inductive, &Z::put_Inductive>("Inductive");

} // namespace

// Replies in the numeric rows differ from the value just set (250 is written, 1000 is read), so a
// getter that returned a remembered value would fail. The third row sets 1 rather than
// VARIANT_TRUE, which is -1: both go out as "1", and its reply shows that blanks around the digit
// are accepted.
const std::vector<PropertyCase> kImpedance = {
    {.property = Enabled, .simDefault = VARIANT_FALSE, .value = VARIANT_TRUE, .model = "1853eY",
     .wire = "OUTP:IMP 1", .query = "OUTP:IMP?", .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = Enabled, .simDefault = VARIANT_FALSE, .value = VARIANT_FALSE, .model = "1853eY",
     .wire = "OUTP:IMP 0", .query = "OUTP:IMP?", .reply = "0\n", .expected = VARIANT_FALSE},
    {.property = Enabled, .simDefault = VARIANT_FALSE, .value = 1, .model = "1853eY",
     .wire = "OUTP:IMP 1", .query = "OUTP:IMP?", .reply = " 1 \n", .expected = VARIANT_TRUE},
    {.property = Resistive, .simDefault = 0.0, .value = 250.0, .model = "1853eY",
     .wire = "OUTP:IMP:REAL 250", .query = "OUTP:IMP:REAL?", .reply = "1000\n", .expected = 1000.0},
    {.property = Inductive, .simDefault = 0.0, .value = 1200.0, .model = "1853eY",
     .wire = "OUTP:IMP:REAC 1200", .query = "OUTP:IMP:REAC?", .reply = "0.5\n", .expected = 0.5},
};

namespace {

ScriptedInstrument instrument;

TEST(OutputImpedance, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kImpedance); }
// The rows are set in table order, so the last Enabled row wins: simulation must give back 1 as it
// was stored, not turned into -1.
TEST(OutputImpedance, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kImpedance); }
TEST(OutputImpedance, CommandsAndReplies) { RunExchanges(instrument, kImpedance); }
TEST(OutputImpedance, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kImpedance); }

TEST(OutputImpedance, SwitchValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = Enabled, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_Enabled', parameter 'nVal'."},
    });
}

TEST(OutputImpedance, RepliesItCannotTake)
{
    // The one-character "2" gets as far as the vocabulary, so its exact message is checked.
    // kAnyFailure accepts any failing result, and a null description leaves the text unchecked.
    RunBadReplies(instrument, {
        {.property = Enabled, .reply = "2\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '2' for enum "
                        "'VARIANT_BOOL'."},
        // Unlike most switches of the driver, this one has no "ON"/"OFF"; being longer than its words,
        // they are refused by the reader before the vocabulary sees them.
        {.property = Enabled, .reply = "ON\n", .hr = kAnyFailure, .description = nullptr},
        {.property = Enabled, .reply = "OFF\n", .hr = kAnyFailure, .description = nullptr},
        {.property = Resistive, .reply = "mOhm\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_impedance
