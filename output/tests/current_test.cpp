// The output current interface through COM: the current limit and the overcurrent protection.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"

namespace zk::test::output_current {
namespace {

using C = IZelkorACPwrOutputCurrent;

// Checks the current limit and the overcurrent protection by running one table of cases through
// the shared test rig. Each accessor joins a property's getter and setter, the table pairs it with
// simulated and wire values, and the Run functions replay the table against a scripted instrument.
// Two further tests cover values and replies that must be refused. The accessors have to stay
// above the table, because objects at namespace scope in one source file are initialized in order
// of definition.
const Accessor Level = Property<&C::get_Level, &C::put_Level>("Level");
const Accessor ProtectionDelay = Property<&C::get_ProtectionDelay, &C::put_ProtectionDelay>("ProtectionDelay");
const Accessor ProtectionEnabled = Property<&C::get_ProtectionEnabled, &C::put_ProtectionEnabled>("ProtectionEnabled");

} // namespace

// Writing and reading are separate halves of a case: value must produce wire, while query answered
// by reply must give expected, which need not equal the value written. In the second case -1/3
// goes out with fifteen digits, and the reply with leading spaces, a plus sign and an exponent
// reads as 0.45.
const std::vector<PropertyCase> kCurrent = {
    {.property = Level, .simDefault = 2.77, .value = 1.5, .model = "1853eY",
     .wire = "CURR 1.5", .query = "CURR?", .reply = "2.77\n", .expected = 2.77},
    {.property = Level, .simDefault = 2.77, .value = -1.0 / 3, .model = "4101eYC",
     .wire = "CURR -0.333333333333333", .query = "CURR?", .reply = "  +4.5E-1\n", .expected = 0.45},
    {.property = ProtectionDelay, .simDefault = 0.1, .value = 0.25, .model = "1853eY",
     .wire = "CURR:PROT:DEL 0.25", .query = "CURR:PROT:DEL?", .reply = "0.1\n", .expected = 0.1},
    {.property = ProtectionEnabled, .simDefault = VARIANT_FALSE, .value = VARIANT_TRUE, .model = "1853eY",
     .wire = "CURR:PROT:STAT 1", .query = "CURR:PROT:STAT?", .reply = "1\n", .expected = VARIANT_TRUE},
    // 1 is a second way of writing true; the reply still reads as VARIANT_TRUE, not 1.
    {.property = ProtectionEnabled, .simDefault = VARIANT_FALSE, .value = 1, .model = "1853eY",
     .wire = "CURR:PROT:STAT 1", .query = "CURR:PROT:STAT?", .reply = "ON\n", .expected = VARIANT_TRUE},
    {.property = ProtectionEnabled, .simDefault = VARIANT_FALSE, .value = VARIANT_FALSE, .model = "1853eY",
     .wire = "CURR:PROT:STAT 0", .query = "CURR:PROT:STAT?", .reply = "OFF\n", .expected = VARIANT_FALSE},
};

namespace {

// One scripted instrument serves all the tests in this file, so a test must not rely on what an
// earlier one left in it.
ScriptedInstrument instrument;

TEST(OutputCurrent, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kCurrent); }
TEST(OutputCurrent, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kCurrent); }
TEST(OutputCurrent, CommandsAndReplies) { RunExchanges(instrument, kCurrent); }
TEST(OutputCurrent, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kCurrent); }

// The switch accepts 0, 1 and -1 (VARIANT_TRUE). The values 2 and -2 lie just outside on either
// side, which shows that nonzero does not simply count as true. The message must name the setter
// and the refused number.
TEST(OutputCurrent, SwitchValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = ProtectionEnabled, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_ProtectionEnabled', parameter 'nVal'."},
        {.property = ProtectionEnabled, .value = -2,
         .description = "ZelkorACPwr: Invalid value '-2' for method 'put_ProtectionEnabled', parameter 'nVal'."},
    });
}

// Reply words are case-sensitive: ON is accepted in the table above, yet on is refused here. For
// the level, OVER fails because no number can be read from it.
TEST(OutputCurrent, RepliesItCannotTake)
{
    RunBadReplies(instrument, {
        {.property = ProtectionEnabled, .reply = "on\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'on' for enum "
                        "'VARIANT_BOOL'."},
        // Longer than any word of the switch: the reader refuses it before the vocabulary sees it.
        {.property = ProtectionEnabled, .reply = "TRUE\n", .hr = kAnyFailure, .description = nullptr},
        {.property = Level, .reply = "OVER\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_current
