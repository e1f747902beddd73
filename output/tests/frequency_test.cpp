// The output frequency interface through COM.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"

namespace zk::test::output_frequency {
namespace {

using F = IZelkorACPwrOutputFrequency;

// Checks the frequency, its slew rate, their triggered values and the two mode properties through
// the same rig and the same kinds of test as the other output interfaces. The accessors feed the
// table of cases, which the first four tests replay in simulation, over the scripted wire and for
// calls the frame must refuse. The last two tests hold values and replies outside each property's
// vocabulary. Mode and SlewMode use different enums, so much of the work here is showing that
// their word lists do not mix.
const Accessor Value = Property<&F::get_Value, &F::put_Value>("Value");
const Accessor Mode = Property<&F::get_Mode, &F::put_Mode>("Mode");
const Accessor SlewRate = Property<&F::get_SlewRate, &F::put_SlewRate>("SlewRate");
const Accessor SlewMode = Property<&F::get_SlewMode, &F::put_SlewMode>("SlewMode");
const Accessor TriggeredSlewRate = Property<&F::get_TriggeredSlewRate, &F::put_TriggeredSlewRate>("TriggeredSlewRate");
const Accessor TriggeredValue = Property<&F::get_TriggeredValue, &F::put_TriggeredValue>("TriggeredValue");

} // namespace

// The first reply, 400.0 HZ, shows that text after the number is tolerated. The slew rate is
// written with more digits than the format keeps, so 0.123456789012345678 must leave as
// 0.123456789012346, rounded at the fifteenth digit. Mode appears twice so that more of its words
// are covered in both directions. Note that the simulated default is 50 for the value but 60 for
// the triggered value.
const std::vector<PropertyCase> kFrequency = {
    {.property = Value, .simDefault = 50.0, .value = 60.0, .model = "1853eY",
     .wire = "FREQ 60", .query = "FREQ?", .reply = "  400.0 HZ\n", .expected = 400.0},
    {.property = Mode, .simDefault = ZelkorACPwrOuputFrequencyModeFixed, .value = ZelkorACPwrOuputFrequencyModeExternal,
     .model = "1853eY", .wire = "FREQ:MODE EXT", .query = "FREQ:MODE?", .reply = "SENS\n",
     .expected = ZelkorACPwrOuputFrequencyModeSense},
    {.property = Mode, .simDefault = ZelkorACPwrOuputFrequencyModeFixed, .value = ZelkorACPwrOuputFrequencyModeSense,
     .model = "951e", .wire = "FREQ:MODE SENS", .query = "FREQ:MODE?", .reply = "LIST\n",
     .expected = ZelkorACPwrOuputFrequencyModeList},
    {.property = SlewRate, .simDefault = 9.9e+37, .value = 0.123456789012345678, .model = "1853eY",
     .wire = "FREQ:SLEW 0.123456789012346", .query = "FREQ:SLEW?", .reply = "9.9e+37\n", .expected = 9.9e+37},
    {.property = SlewMode, .simDefault = ZelkorACPwrOutputFrequencySlewModeFixed,
     .value = ZelkorACPwrOutputFrequencySlewModeList, .model = "1853eY", .wire = "FREQ:SLEW:MODE LIST",
     .query = "FREQ:SLEW:MODE?", .reply = "PULS\n", .expected = ZelkorACPwrOutputFrequencySlewModePulse},
    {.property = TriggeredSlewRate, .simDefault = 9.9e+37, .value = 0.001, .model = "1853eY",
     .wire = "FREQ:SLEW:TRIG 0.001", .query = "FREQ:SLEW:TRIG?", .reply = "12.5\n", .expected = 12.5},
    {.property = TriggeredValue, .simDefault = 60.0, .value = 400.0, .model = "1853eY",
     .wire = "FREQ:TRIG 400", .query = "FREQ:TRIG?", .reply = "50\n", .expected = 50.0},
};

namespace {

// The instrument is shared by the tests below and sits in an unnamed namespace, so the object of
// the same name in another test file does not clash with it at link time.
ScriptedInstrument instrument;

TEST(OutputFrequency, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kFrequency); }
TEST(OutputFrequency, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kFrequency); }
TEST(OutputFrequency, CommandsAndReplies) { RunExchanges(instrument, kFrequency); }
TEST(OutputFrequency, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kFrequency); }

// The setters take enum parameters, but a COM client can pass any integer, so the number has to be
// checked at run time. The value 4 is good for Mode, where it is sent as SENS, and must still be
// refused for SlewMode; a vocabulary shared by both would let it through.
TEST(OutputFrequency, ValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = Mode, .value = 6,
         .description = "ZelkorACPwr: Invalid value '6' for method 'put_Mode', parameter 'nVal'."},
        // The slew modes stop at the list: sensing is a frequency mode only.
        {.property = SlewMode, .value = ZelkorACPwrOuputFrequencyModeSense,
         .description = "ZelkorACPwr: Invalid value '4' for method 'put_SlewMode', parameter 'nVal'."},
    });
}

// Each reply is close to one that works: sens differs from SENS only in case, EXT is a word of the
// frequency mode but not of the slew mode, and none has no leading number, unlike 400.0 HZ. All
// three must give the unexpected-response error rather than a default value.
TEST(OutputFrequency, RepliesItCannotTake)
{
    RunBadReplies(instrument, {
        {.property = Mode, .reply = "sens\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'sens' for enum "
                        "'ZelkorACPwrOuputFrequencyModeEnum'."},
        {.property = SlewMode, .reply = "EXT\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = Value, .reply = "none\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_frequency
