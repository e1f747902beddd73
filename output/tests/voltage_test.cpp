// The output voltage interface through COM: defaults, simulated round trips, the exact commands and
// the replies, the vocabulary's refusals.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <clocale>
#include <cstdio>

namespace zk::test::output_voltage {
namespace {

using V = IZelkorACPwrOutputVoltage;

const Accessor ALCMode = Property<&V::get_ALCMode, &V::put_ALCMode>("ALCMode");
const Accessor ACLevel = Property<&V::get_ACLevel, &V::put_ACLevel>("ACLevel");
const Accessor TriggeredLevel = Property<&V::get_TriggeredLevel, &V::put_TriggeredLevel>("TriggeredLevel");
const Accessor OVPLevel = Property<&V::get_OVPLevel, &V::put_OVPLevel>("OVPLevel");
const Accessor SlewRate = Property<&V::get_SlewRate, &V::put_SlewRate>("SlewRate");
const Accessor TriggeredSlewRate = Property<&V::get_TriggeredSlewRate, &V::put_TriggeredSlewRate>("TriggeredSlewRate");
const Accessor Mode = Property<&V::get_Mode, &V::put_Mode>("Mode");
const Accessor Range = Property<&V::get_Range, &V::put_Range>("Range");
// Mode and SlewMode share one enum and one default, so swapping their methods would still compile.
// Their different commands, "VOLT:MODE" and "VOLT:SLEW:MODE", are what would show the mistake.
const Accessor SlewMode = Property<&V::get_SlewMode, &V::put_SlewMode>("SlewMode");
const Accessor DCLevel = Property<&V::get_DCLevel, &V::put_DCLevel>("DCLevel");
const Accessor DCOffset = Property<&V::get_DCOffset, &V::put_DCOffset>("DCOffset");
// The command of this number extends that of ReferenceMode: "VOLT:REF" takes a word,
// "VOLT:REF:FSC" a number.
const Accessor ReferenceLevel = Property<&V::get_ReferenceLevel, &V::put_ReferenceLevel>("ReferenceLevel");
const Accessor ReferenceMode = Property<&V::get_ReferenceMode, &V::put_ReferenceMode>("ReferenceMode");

} // namespace

// The numbers probe the wire format, which matches printf's "%.15g". 1.0 / 3 is cut to 15 digits;
// 1e15 is the first power of ten to need an exponent and goes out as "1e+15"; 0.0001 stays plain,
// while 0.00001 becomes "1e-05". A change of precision or notation breaks these rows first. The
// replies vary on purpose too: " REG " has blanks around the word, and "+1.2050E+02" has a sign
// and an exponent. ACLevel must stay the first real property unless the thread test in
// socket_test.cpp may read another one.
const std::vector<PropertyCase> kVoltage = {
    {.property = ALCMode, .simDefault = ZelkorACPwrALCModeOff, .value = ZelkorACPwrALCModeRegulated, .model = "1853eY",
     .wire = "VOLT:ALC REG", .query = "VOLT:ALC?", .reply = " REG \n", .expected = ZelkorACPwrALCModeRegulated},
    {.property = ACLevel, .simDefault = 0.0, .value = 1.0 / 3, .model = "1853eY",
     .wire = "VOLT 0.333333333333333", .query = "VOLT?", .reply = "+1.2050E+02\n", .expected = 120.5},
    {.property = TriggeredLevel, .simDefault = 0.0, .value = 120.5, .model = "951e",
     .wire = "VOLT:TRIG 120.5", .query = "VOLT:TRIG?", .reply = "230\n", .expected = 230.0},
    {.property = OVPLevel, .simDefault = 600.0, .value = 250.0, .model = "1853eY",
     .wire = "VOLT:PROT 250", .query = "VOLT:PROT?", .reply = "600\n", .expected = 600.0},
    {.property = SlewRate, .simDefault = 9.9e+37, .value = 2.5e+37, .model = "1853eY",
     .wire = "VOLT:SLEW 2.5e+37", .query = "VOLT:SLEW?", .reply = "9.9E+37\n", .expected = 9.9e+37},
    {.property = TriggeredSlewRate, .simDefault = 0.0, .value = 1e15, .model = "1853eY",
     .wire = "VOLT:SLEW:TRIG 1e+15", .query = "VOLT:SLEW:TRIG?", .reply = "1000\n", .expected = 1000.0},
    {.property = Mode, .simDefault = ZelkorACPwrOutputVoltageModeFixed, .value = ZelkorACPwrOutputVoltageModeList,
     .model = "1853eY", .wire = "VOLT:MODE LIST", .query = "VOLT:MODE?", .reply = "STEP\n",
     .expected = ZelkorACPwrOutputVoltageModeStep},
    {.property = Range, .simDefault = 150.0, .value = 300.0, .model = "1853eY",
     .wire = "VOLT:RANG 300", .query = "VOLT:RANG?", .reply = "300\n", .expected = 300.0},
    {.property = SlewMode, .simDefault = ZelkorACPwrOutputVoltageModeFixed, .value = ZelkorACPwrOutputVoltageModePulse,
     .model = "1853eY", .wire = "VOLT:SLEW:MODE PULS", .query = "VOLT:SLEW:MODE?", .reply = "FIX\n",
     .expected = ZelkorACPwrOutputVoltageModeFixed},
    {.property = DCLevel, .simDefault = 0.0, .value = -12.25, .model = "1853eY",
     .wire = "VOLT:DC -12.25", .query = "VOLT:DC?", .reply = "-12.25\n", .expected = -12.25},
    {.property = DCOffset, .simDefault = 0.0, .value = 0.0001, .model = "1853eY",
     .wire = "VOLT:OFFS 0.0001", .query = "VOLT:OFFS?", .reply = "0.00001\n", .expected = 0.00001},
    {.property = ReferenceLevel, .simDefault = 0.0, .value = 0.00001, .model = "1853eY",
     .wire = "VOLT:REF:FSC 1e-05", .query = "VOLT:REF:FSC?", .reply = "10\n", .expected = 10.0},
    {.property = ReferenceMode, .simDefault = ZelkorACPwrReferenceSourceInternal,
     .value = ZelkorACPwrReferenceSourceRPVoltage, .model = "1853eY", .wire = "VOLT:REF RPV", .query = "VOLT:REF?",
     .reply = "EXT\n", .expected = ZelkorACPwrReferenceSourceExternal},
};

namespace {

ScriptedInstrument instrument;

TEST(OutputVoltage, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kVoltage); }
// Six of the numeric properties start at 0.0, and Mode and SlewMode both start at Fixed, so
// matching defaults say nothing about whether two properties share an entry.
TEST(OutputVoltage, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kVoltage); }
TEST(OutputVoltage, CommandsAndReplies) { RunExchanges(instrument, kVoltage); }

// A host program may run under a comma-decimal locale; the wire text never follows it.
TEST(OutputVoltage, CommandsAndRepliesUnderACommaDecimalLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The returned pointer refers to storage that a later setlocale call may overwrite, so the
    // name is copied before the locale changes.
    const std::string restore = previous ? previous : "C";
    // The second name is tried when the first is unknown. A failed setlocale leaves the locale as
    // it was, so this exit has nothing to restore.
    if (!std::setlocale(LC_ALL, "German_Germany.1252") && !std::setlocale(LC_ALL, "de-DE")) {
        FAIL() << "no comma-decimal locale on this system";
    }
    char probe[16];
    // Accepting a locale name does not prove that it writes a comma. Without this probe the
    // exchanges below could pass under a decimal point and show nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    if (std::string(probe) != "0,5") {
        // FAIL returns from the test at once, so the locale has to be put back before it.
        std::setlocale(LC_ALL, restore.c_str());
        FAIL() << "the locale does not write a decimal comma";
    }
    // Formatting that followed the locale would send "VOLT:TRIG 120,5", and parsing that followed
    // it would stop at the point in "+1.2050E+02" and yield 1 instead of 120.5. A fatal assertion
    // inside the runner returns from the runner alone, so the restore below is still reached.
    RunExchanges(instrument, kVoltage);
    // The locale belongs to the whole process; left in place, it would carry over into the tests
    // that run after this one.
    std::setlocale(LC_ALL, restore.c_str());
}
TEST(OutputVoltage, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kVoltage); }

TEST(OutputVoltage, ValuesWithoutAWord)
{
    // The four enum properties each have a row, since each is checked under its own method name.
    // The -1 shows that a negative number is refused as well and is quoted with its sign.
    RunRefusedValues(instrument, {
        {.property = ALCMode, .value = 7,
         .description = "ZelkorACPwr: Invalid value '7' for method 'put_ALCMode', parameter 'nVal'."},
        {.property = Mode, .value = -1,
         .description = "ZelkorACPwr: Invalid value '-1' for method 'put_Mode', parameter 'nVal'."},
        {.property = SlewMode, .value = 4,
         .description = "ZelkorACPwr: Invalid value '4' for method 'put_SlewMode', parameter 'nVal'."},
        {.property = ReferenceMode, .value = 3,
         .description = "ZelkorACPwr: Invalid value '3' for method 'put_ReferenceMode', parameter 'nVal'."},
    });
}

TEST(OutputVoltage, RepliesItCannotTake)
{
    // Words and numbers fail with the same code but different second lines: a word is quoted
    // together with its enum, while "ERR" for a level is reported as not matching the read format.
    // "NAN" needs a row of its own because C's strtod accepts it as a number. Large values as such
    // are fine: the table reads "9.9E+37", whereas "1E+999" lies beyond the largest double, about
    // 1.8E+308.
    RunBadReplies(instrument, {
        {.property = ALCMode, .reply = "reg\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'reg' for enum "
                        "'ZelkorACPwrALCModeEnum'."},
        // Each member reads with its own table: a word of the frequency modes is no voltage mode.
        {.property = Mode, .reply = "SENS\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = ACLevel, .reply = "ERR\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nThe response does not match the read format."},
        // A number that overflows a double, or no number at all, is no value.
        {.property = ACLevel, .reply = "1E+999\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = TriggeredLevel, .reply = "NAN\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = Range, .reply = "\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

} // namespace
} // namespace zk::test::output_voltage
