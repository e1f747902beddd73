// The output interharmonics interface through COM. Its commands carry a leading colon, and both
// switches are on by default while simulating.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"

namespace zk::test::output_interharmonics {
namespace {

using H = IZelkorACPwrOutputInterharmonics;

// CouplingEnabled and Enabled are separate switches with their own commands, :IHAR:COUP and :IHAR.
// Their distinct names keep their rows apart where the rig groups cases by name.
const Accessor CouplingEnabled = Property<&H::get_CouplingEnabled, &H::put_CouplingEnabled>("CouplingEnabled");
const Accessor Enabled = Property<&H::get_Enabled, &H::put_Enabled>("Enabled");
const Accessor Frequency = Property<&H::get_Frequency, &H::put_Frequency>("Frequency");
const Accessor Reference = Property<&H::get_Reference, &H::put_Reference>("Reference");
const Accessor Voltage = Property<&H::get_Voltage, &H::put_Voltage>("Voltage");

} // namespace

// With the switches on by default, a row that sets VARIANT_TRUE cannot show that simulation stores
// anything. The second Enabled row, which sets VARIANT_FALSE, can, and without it the rig's check
// of the table would fail. Replies contradict the value just set: after ":IHAR 0" the answer "1"
// must read as VARIANT_TRUE. The switches are written as digits, while the replies cover the words
// ON and OFF as well.
const std::vector<PropertyCase> kInterharmonics = {
    {.property = CouplingEnabled, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "1853eY",
     .wire = ":IHAR:COUP 0", .query = ":IHAR:COUP?", .reply = "ON\n", .expected = VARIANT_TRUE},
    {.property = Enabled, .simDefault = VARIANT_TRUE, .value = VARIANT_TRUE, .model = "1853eY",
     .wire = ":IHAR 1", .query = ":IHAR?", .reply = "OFF\n", .expected = VARIANT_FALSE},
    {.property = Enabled, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "1853eY",
     .wire = ":IHAR 0", .query = ":IHAR?", .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = Frequency, .simDefault = 0.0, .value = 150.0, .model = "1853eY",
     .wire = ":IHAR:FREQ 150", .query = ":IHAR:FREQ?", .reply = "2400\n", .expected = 2400.0},
    {.property = Reference, .simDefault = 0.0, .value = 230.0, .model = "1853eY",
     .wire = ":IHAR:REF 230", .query = ":IHAR:REF?", .reply = "115\n", .expected = 115.0},
    // Beyond the 20 % the help text names: the driver enforces no range.
    {.property = Voltage, .simDefault = 0.0, .value = 35.0, .model = "1853eY",
     .wire = ":IHAR:VOLT 35", .query = ":IHAR:VOLT?", .reply = "2.5\n", .expected = 2.5},
};

namespace {

// The tests share this object, but Start points it at a new driver and drops the startup traffic,
// so no sent command carries over from one test to the next.
ScriptedInstrument instrument;

TEST(OutputInterharmonics, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kInterharmonics); }
TEST(OutputInterharmonics, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kInterharmonics); }
TEST(OutputInterharmonics, CommandsAndReplies) { RunExchanges(instrument, kInterharmonics); }
TEST(OutputInterharmonics, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kInterharmonics); }

TEST(OutputInterharmonics, SwitchValuesWithoutAWord)
{
    // Simulating, 2 and 3 are stored and read back unchanged; on the instrument session they are
    // refused. Using two members with different numbers shows that the message takes both from the
    // call.
    RunRefusedValues(instrument, {
        {.property = Enabled, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_Enabled', parameter 'nVal'."},
        {.property = CouplingEnabled, .value = 3,
         .description = "ZelkorACPwr: Invalid value '3' for method 'put_CouplingEnabled', parameter 'nVal'."},
    });
}

TEST(OutputInterharmonics, RepliesItCannotTake)
{
    // "on" differs from the accepted "ON" in case alone, so the match is case-sensitive. The
    // second row runs on the same session, after a failed read.
    RunBadReplies(instrument, {
        {.property = Enabled, .reply = "on\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'on' for enum "
                        "'VARIANT_BOOL'."},
        {.property = Frequency, .reply = "Hz\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_interharmonics
