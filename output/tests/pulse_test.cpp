// The output pulse interface through COM.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"

namespace zk::test::output_pulse {
namespace {

using P = IZelkorACPwrOutputPulse;

// Count is bound as a real number, like the duty cycle and the times, which is why 2.5 can reach
// the wire at all. HoldMode is the one property here that is translated to and from words.
const Accessor Count = Property<&P::get_Count, &P::put_Count>("Count");
const Accessor DutyCycle = Property<&P::get_DutyCycle, &P::put_DutyCycle>("DutyCycle");
const Accessor Period = Property<&P::get_Period, &P::put_Period>("Period");
const Accessor Width = Property<&P::get_Width, &P::put_Width>("Width");
const Accessor HoldMode = Property<&P::get_HoldMode, &P::put_HoldMode>("HoldMode");

} // namespace

// The simulated defaults agree with each other: 0.01667 / 0.03334 is 0.5, the 50 percent of
// DutyCycle, so a change to one calls for a look at the other two. Row order matters as well: the
// thread test in socket_test.cpp takes the first row with a real property, here Count with
// "PULS:COUN?". The first HoldMode row sets the default itself, so it takes the second one to show
// that a simulated put is kept.
const std::vector<PropertyCase> kPulse = {
    {.property = Count, .simDefault = 1.0, .value = 3.0, .model = "1853eY",
     .wire = "PULS:COUN 3", .query = "PULS:COUN?", .reply = "+3.00000E+00\n", .expected = 3.0},
    // A fractional count is the instrument's to judge.
    {.property = Count, .simDefault = 1.0, .value = 2.5, .model = "1853eY",
     .wire = "PULS:COUN 2.5", .query = "PULS:COUN?", .reply = "1\n", .expected = 1.0},
    {.property = DutyCycle, .simDefault = 50.0, .value = 25.0, .model = "1853eY",
     .wire = "PULS:DCYC 25", .query = "PULS:DCYC?", .reply = "25\n", .expected = 25.0},
    {.property = Period, .simDefault = 0.03334, .value = 0.05, .model = "1853eY",
     .wire = "PULS:PER 0.05", .query = "PULS:PER?", .reply = "0.1\n", .expected = 0.1},
    {.property = Width, .simDefault = 0.01667, .value = 0.005, .model = "1853eY",
     .wire = "PULS:WIDT 0.005", .query = "PULS:WIDT?", .reply = "0.002\n", .expected = 0.002},
    {.property = HoldMode, .simDefault = ZelkorACPwrPulseHoldModeWidth, .value = ZelkorACPwrPulseHoldModeWidth,
     .model = "1853eY", .wire = "PULS:HOLD WIDT", .query = "PULS:HOLD?", .reply = "DCYC\n",
     .expected = ZelkorACPwrPulseHoldModeDutyCycle},
    {.property = HoldMode, .simDefault = ZelkorACPwrPulseHoldModeWidth, .value = ZelkorACPwrPulseHoldModeDutyCycle,
     .model = "1853eY", .wire = "PULS:HOLD DCYC", .query = "PULS:HOLD?", .reply = "WIDT\n",
     .expected = ZelkorACPwrPulseHoldModeWidth},
};

namespace {

ScriptedInstrument instrument;

TEST(OutputPulse, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kPulse); }
TEST(OutputPulse, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kPulse); }
// The two HoldMode rows cross over, so both words are checked in both directions: WIDT out and
// DCYC in, then DCYC out and WIDT in.
TEST(OutputPulse, CommandsAndReplies) { RunExchanges(instrument, kPulse); }
TEST(OutputPulse, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kPulse); }

TEST(OutputPulse, ValuesWithoutAWord)
{
    // A hold mode travels as a word, so a number without one has no command text to send. The
    // caller gets the number back in the message.
    RunRefusedValues(instrument, {
        {.property = HoldMode, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_HoldMode', parameter 'nVal'."},
        {.property = HoldMode, .value = 5,
         .description = "ZelkorACPwr: Invalid value '5' for method 'put_HoldMode', parameter 'nVal'."},
    });
}

TEST(OutputPulse, RepliesItCannotTake)
{
    // The table accepts "DCYC", so it is the lower case that fails here. The message quotes the
    // reply without its line feed.
    RunBadReplies(instrument, {
        {.property = HoldMode, .reply = "dcyc\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'dcyc' for enum "
                        "'ZelkorACPwrPulseHoldModeEnum'."},
        {.property = Count, .reply = "COUN\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_pulse
