// The power-on setup through COM: defaults, simulated round trips, the exact commands and replies of
// the seventeen settings, their words (the relay state's run against its values, the output
// configuration's long forms, the switches' "ON" and "OFF"), the vocabulary's refusals.
#include "system/tests/system_tables.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"

namespace zk::test::system_power_on_setup {
namespace {

using I = IZelkorACPwrSystemPowerOnSetup;

// One accessor for each of the seventeen settings, and each is used by at least one row of
// kPowerOnSetup. A new setting needs both an accessor here and a row there before the runs below
// cover it.
const Accessor Clock = Property<&I::get_Clock, &I::put_Clock>("Clock");
const Accessor RelayHold = Property<&I::get_RelayHold, &I::put_RelayHold>("RelayHold");
// The constants are shortened, but the string stays the full property name, as the method names in
// the expected messages do: a bad value for ALC is reported for 'put_ALCEnabled'.
const Accessor PeakCurrent = Property<&I::get_PeakCurrentProtectionEnabled, &I::put_PeakCurrentProtectionEnabled>(
    "PeakCurrentProtectionEnabled");
// The level and the mode of the reference share a command stem: PONS:REF:FSC carries the number,
// PONS:REF alone the source. Their rows pin the whole command, so swapping the two shows up.
const Accessor ReferenceLevel = Property<&I::get_ReferenceLevel, &I::put_ReferenceLevel>("ReferenceLevel");
const Accessor ReferenceMode = Property<&I::get_ReferenceMode, &I::put_ReferenceMode>("ReferenceMode");
const Accessor ALC = Property<&I::get_ALCEnabled, &I::put_ALCEnabled>("ALCEnabled");
const Accessor CurrentLimit = Property<&I::get_CurrentLimit, &I::put_CurrentLimit>("CurrentLimit");
const Accessor Frequency = Property<&I::get_Frequency, &I::put_Frequency>("Frequency");
// Written in one form and read in two: three phases go out as "THR", while the reply "THREE" is
// understood as well.
const Accessor OutputConfiguration = Property<&I::get_OutputConfiguration, &I::put_OutputConfiguration>("OutputConfiguration");
// The one switch here that is an enumeration of its own and not a VARIANT_BOOL. Its On is 0, so
// passing the number straight through would send the opposite state.
const Accessor RelayState = Property<&I::get_OutputRelayState, &I::put_OutputRelayState>("OutputRelayState");
const Accessor OverCurrentMode = Property<&I::get_OverCurrentMode, &I::put_OverCurrentMode>("OverCurrentMode");
const Accessor PhaseAngle = Property<&I::get_PhaseAngle, &I::put_PhaseAngle>("PhaseAngle");
const Accessor Sense = Property<&I::get_Sense, &I::put_Sense>("Sense");
const Accessor VoltageLevel = Property<&I::get_VoltageLevel, &I::put_VoltageLevel>("VoltageLevel");
const Accessor VoltageMode = Property<&I::get_VoltageMode, &I::put_VoltageMode>("VoltageMode");
// The enumeration's values are not volts: the 500 range has the value 5. The words therefore come
// from a mapping, and a reply such as "400" cannot simply be converted to a number and returned.
const Accessor VoltageRange = Property<&I::get_VoltageRange, &I::put_VoltageRange>("VoltageRange");
// A plain integer with no list of words, so a reply fails only when it is not a number.
const Accessor WaveformGroup = Property<&I::get_WaveformGroup, &I::put_WaveformGroup>("WaveformGroup");

} // namespace

// The model is empty in every row, as no command here is tested per model family. Settings with
// more than one spelling have several rows: three each for ALC and the relay state, two for the
// output configuration. In the middle relay row, Off (1) is sent as "0" and the reply "1" then
// reads as On (0), which shows that the value comes from the reply and not from the last write.
// The reference level's reply "+5.000000E+00" shows that exponents are accepted when reading,
// though none are written.
const std::vector<PropertyCase> kPowerOnSetup = {
    {.property = Clock, .simDefault = ZelkorACPwrPowerOnClockModeStandalone, .value = ZelkorACPwrPowerOnClockModeAuxiliary,
     .model = "", .wire = "PONS:CLOC AUX", .query = "PONS:CLOC?", .reply = "MAST\n", .expected = ZelkorACPwrPowerOnClockModeMaster},
    // Numbers go out with no trailing zeros and no exponent.
    {.property = RelayHold, .simDefault = 0.2, .value = 0.35, .model = "", .wire = "PONS:REL 0.35", .query = "PONS:REL?",
     .reply = "0.2\n", .expected = 0.2},
    {.property = PeakCurrent, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "", .wire = "PONS:PEAK:CURR 0",
     .query = "PONS:PEAK:CURR?", .reply = "ON\n", .expected = VARIANT_TRUE},
    {.property = ReferenceLevel, .simDefault = 0.0, .value = 7.5, .model = "", .wire = "PONS:REF:FSC 7.5", .query = "PONS:REF:FSC?",
     .reply = "+5.000000E+00\n", .expected = 5.0},
    {.property = ReferenceMode, .simDefault = ZelkorACPwrReferenceSourceInternal, .value = ZelkorACPwrReferenceSourceRPVoltage,
     .model = "", .wire = "PONS:REF RPV", .query = "PONS:REF?", .reply = "EXT\n", .expected = ZelkorACPwrReferenceSourceExternal},
    // The switches: VARIANT_TRUE and 1 are both written "1"; "1" and "ON" read as VARIANT_TRUE (-1), never 1.
    {.property = ALC, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "", .wire = "PONS:ALC 0", .query = "PONS:ALC?",
     .reply = "OFF\n", .expected = VARIANT_FALSE},
    {.property = ALC, .simDefault = VARIANT_TRUE, .value = 1, .model = "", .wire = "PONS:ALC 1", .query = "PONS:ALC?",
     .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = ALC, .simDefault = VARIANT_TRUE, .value = VARIANT_TRUE, .model = "", .wire = "PONS:ALC 1", .query = "PONS:ALC?",
     .reply = "ON\n", .expected = VARIANT_TRUE},
    {.property = CurrentLimit, .simDefault = 0.0, .value = 12.5, .model = "", .wire = "PONS:CURR 12.5", .query = "PONS:CURR?",
     .reply = "10\n", .expected = 10.0},
    {.property = Frequency, .simDefault = 0.0, .value = 400, .model = "", .wire = "PONS:FREQ 400", .query = "PONS:FREQ?",
     .reply = "50\n", .expected = 50.0},
    // The output configuration reads its long forms too.
    {.property = OutputConfiguration, .simDefault = ZelkorACPwrPowerOnOutputConfigurationOnePhase,
     .value = ZelkorACPwrPowerOnOutputConfigurationThreePhase, .model = "", .wire = "PONS:NOUT THR", .query = "PONS:NOUT?",
     .reply = "THREE\n", .expected = ZelkorACPwrPowerOnOutputConfigurationThreePhase},
    {.property = OutputConfiguration, .simDefault = ZelkorACPwrPowerOnOutputConfigurationOnePhase,
     .value = ZelkorACPwrPowerOnOutputConfigurationLast, .model = "", .wire = "PONS:NOUT LAST", .query = "PONS:NOUT?",
     .reply = "ONE\n", .expected = ZelkorACPwrPowerOnOutputConfigurationOnePhase},
    // The relay state's words run against its values: On (0) is "1", Off (1) is "0".
    {.property = RelayState, .simDefault = ZelkorACPwrRelayStateOn, .value = ZelkorACPwrRelayStateOn, .model = "",
     .wire = "PONS:OUTP 1", .query = "PONS:OUTP?", .reply = "ON\n", .expected = ZelkorACPwrRelayStateOn},
    {.property = RelayState, .simDefault = ZelkorACPwrRelayStateOn, .value = ZelkorACPwrRelayStateOff, .model = "",
     .wire = "PONS:OUTP 0", .query = "PONS:OUTP?", .reply = "1\n", .expected = ZelkorACPwrRelayStateOn},
    {.property = RelayState, .simDefault = ZelkorACPwrRelayStateOn, .value = ZelkorACPwrRelayStateOff, .model = "",
     .wire = "PONS:OUTP 0", .query = "PONS:OUTP?", .reply = "OFF\n", .expected = ZelkorACPwrRelayStateOff},
    {.property = OverCurrentMode, .simDefault = ZelkorACPwrProtectionModeConstantCurrent, .value = ZelkorACPwrProtectionModeConstantVoltage,
     .model = "", .wire = "PONS:OLO CVOL", .query = "PONS:OLO?", .reply = "CCUR\n", .expected = ZelkorACPwrProtectionModeConstantCurrent},
    // No range test: the instrument refuses what it does not take.
    {.property = PhaseAngle, .simDefault = 0.0, .value = 1000.0, .model = "", .wire = "PONS:PHAS 1000", .query = "PONS:PHAS?",
     .reply = "-120\n", .expected = -120.0},
    {.property = Sense, .simDefault = ZelkorACPwrVoltageSenseInternal, .value = ZelkorACPwrVoltageSenseExternal, .model = "",
     .wire = "PONS:SENS EXT", .query = "PONS:SENS?", .reply = "INT\n", .expected = ZelkorACPwrVoltageSenseInternal},
    {.property = VoltageLevel, .simDefault = 0.0, .value = 115, .model = "", .wire = "PONS:VOLT 115", .query = "PONS:VOLT?",
     .reply = "230.5\n", .expected = 230.5},
    {.property = VoltageMode, .simDefault = ZelkorACPwrOutputModeAC, .value = ZelkorACPwrOutputModeACDC, .model = "",
     .wire = "PONS:VOLT:MODE ACDC", .query = "PONS:VOLT:MODE?", .reply = "DC\n", .expected = ZelkorACPwrOutputModeDC},
    {.property = VoltageRange, .simDefault = ZelkorACPwrVoltageRange150, .value = ZelkorACPwrVoltageRange300, .model = "",
     .wire = "PONS:VRAN 300", .query = "PONS:VRAN?", .reply = "400\n", .expected = ZelkorACPwrVoltageRange400},
    {.property = WaveformGroup, .simDefault = 0, .value = 7, .model = "", .wire = "PONS:WGR 7", .query = "PONS:WGR?",
     .reply = "2\n", .expected = 2},
};

namespace {

// One instrument serves all the tests of this file. The unnamed namespace keeps it apart from the
// objects of the same name in the other test files.
ScriptedInstrument instrument;

TEST(PowerOnSetup, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kPowerOnSetup); }
// Defaults alone could not reveal two settings sharing one stored entry, since the reference
// level, current limit, frequency, phase angle and voltage level all start at 0.0. Their rows
// write 7.5, 12.5, 400, 1000 and 115, so a mix-up gives a wrong number.
TEST(PowerOnSetup, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kPowerOnSetup); }
TEST(PowerOnSetup, CommandsAndReplies) { RunExchanges(instrument, kPowerOnSetup); }
TEST(PowerOnSetup, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kPowerOnSetup); }
// Applies to the floating-point settings of the table, such as the relay hold and the voltage
// level. The display has no such run because its table holds only a switch and an enumeration.
TEST(PowerOnSetup, NumbersThatAreNotFinite) { RunNonFiniteValues(instrument, kPowerOnSetup); }

// The messages quote the number that was passed, not the name of the constant:
// ZelkorACPwrVoltageRange500 appears as '5'. For the relay state only 0 and 1 have words, so 2 is
// refused just as it is for a switch.
TEST(PowerOnSetup, ValuesWithoutAWord)
{
    // A range the instrument has no word for is stored while simulating and refused otherwise.
    RunRefusedValues(instrument, {
        {.property = VoltageRange, .value = ZelkorACPwrVoltageRange500,
         .description = "ZelkorACPwr: Invalid value '5' for method 'put_VoltageRange', parameter 'nVal'."},
        {.property = ALC, .value = 2, .description = "ZelkorACPwr: Invalid value '2' for method 'put_ALCEnabled', parameter 'nVal'."},
        {.property = RelayState, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_OutputRelayState', parameter 'nVal'."},
    });
}

// Replies are compared as whole words: "1500" is not taken for the 150 range it begins with. The
// waveform group's "two" fails as a number and not as a word, and its row gives the result code
// without a message text.
TEST(PowerOnSetup, RepliesItCannotTake)
{
    // The quoted value is the reply without its line end: "on\n" is reported as 'on'. The
    // enumeration named after it is the property's type, so a switch reports 'VARIANT_BOOL'.
    RunBadReplies(instrument, {
        // Words are matched with their case.
        {.property = ALC, .reply = "on\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'on' for enum 'VARIANT_BOOL'."},
        // "250" names a range of the enumeration, but no word of the instrument's.
        {.property = VoltageRange, .reply = "250\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '250' for enum "
                        "'ZelkorACPwrVoltageRangeEnum'."},
        {.property = VoltageRange, .reply = "1500\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '1500' for enum 'ZelkorACPwrVoltageRangeEnum'."},
        {.property = WaveformGroup, .reply = "two\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::system_power_on_setup
