// The output interface's own members through COM: output state, DFI, power-on state, protection
// delay, remote inhibit, the TTL trigger output and the output mode; clearing the protection.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"

namespace zk::test::output_output_state {
namespace {

using O = IZelkorACPwrOutput;

// The accessors are defined above kOutputState because its rows copy them, and objects in one file
// are initialized in the order they are defined. Property takes the value type from the getter,
// and PutThrough casts the row's double to that type before calling the setter. A getter and a
// setter of different members would still compile if their types agree, so each pair has to be
// checked by eye.
const Accessor Enabled = Property<&O::get_Enabled, &O::put_Enabled>("Enabled");
const Accessor DFIEnabled = Property<&O::get_DFIEnabled, &O::put_DFIEnabled>("DFIEnabled");
const Accessor DFISource = Property<&O::get_DFISource, &O::put_DFISource>("DFISource");
const Accessor PowerOnState = Property<&O::get_PowerOnState, &O::put_PowerOnState>("PowerOnState");
// A floating-point value, so the accessor's real flag is set; the switches and enumerations around
// it leave it false.
const Accessor ProtectionDelay = Property<&O::get_ProtectionDelay, &O::put_ProtectionDelay>("ProtectionDelay");
const Accessor RemoteInhibitMode = Property<&O::get_RemoteInhibitMode, &O::put_RemoteInhibitMode>("RemoteInhibitMode");
const Accessor TTLTriggerEnabled = Property<&O::get_TTLTriggerEnabled, &O::put_TTLTriggerEnabled>("TTLTriggerEnabled");
const Accessor TTLTriggerMode = Property<&O::get_TTLTriggerMode, &O::put_TTLTriggerMode>("TTLTriggerMode");
const Accessor TTLTriggerSource = Property<&O::get_TTLTriggerSource, &O::put_TTLTriggerSource>("TTLTriggerSource");
const Accessor Mode = Property<&O::get_Mode, &O::put_Mode>("Mode");

} // namespace

// Defined between the two unnamed namespaces: inside one it would be a separate object, and the
// header's extern declaration, which also gives this const its external linkage, would have no
// definition. Where a row's reply differs from its set value, a getter that echoed the last set
// would be caught: DFISource sets OPER, is answered RQS and must return RQS. Switches travel as
// numbers, VARIANT_TRUE being -1, so the row with value 1 is a different input with the same
// command. The -1.0 / 3 row pins the command text to 15 significant digits, while simulating must
// return the whole double.
const std::vector<PropertyCase> kOutputState = {
    {.property = Enabled, .simDefault = VARIANT_FALSE, .value = VARIANT_TRUE, .model = "1853eY",
     .wire = "OUTP 1", .query = "OUTP?", .reply = "ON\n", .expected = VARIANT_TRUE},
    // 1 is a second way of writing true.
    {.property = Enabled, .simDefault = VARIANT_FALSE, .value = 1, .model = "1853eY",
     .wire = "OUTP 1", .query = "OUTP?", .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = Enabled, .simDefault = VARIANT_FALSE, .value = VARIANT_FALSE, .model = "1853eY",
     .wire = "OUTP 0", .query = "OUTP?", .reply = "OFF\n", .expected = VARIANT_FALSE},
    {.property = DFIEnabled, .simDefault = VARIANT_FALSE, .value = VARIANT_TRUE, .model = "1853eY",
     .wire = "OUTP:DFI 1", .query = "OUTP:DFI?", .reply = "0\n", .expected = VARIANT_FALSE},
    {.property = DFISource, .simDefault = ZelkorACPwrDFISourceOff, .value = ZelkorACPwrDFISourceOperation, .model = "1853eY",
     .wire = "OUTP:DFI:SOUR OPER", .query = "OUTP:DFI:SOUR?", .reply = "RQS\n", .expected = ZelkorACPwrDFISourceRQS},
    {.property = DFISource, .simDefault = ZelkorACPwrDFISourceOff, .value = ZelkorACPwrDFISourceQuestionable, .model = "1853eY",
     .wire = "OUTP:DFI:SOUR QUES", .query = "OUTP:DFI:SOUR?", .reply = "ESB\n", .expected = ZelkorACPwrDFISourceESB},
    {.property = PowerOnState, .simDefault = ZelkorACPwrPowerOnStateRST, .value = ZelkorACPwrPowerOnStateRCL0, .model = "1853eY",
     .wire = "OUTP:PON RCL0", .query = "OUTP:PON?", .reply = "RST\n", .expected = ZelkorACPwrPowerOnStateRST},
    {.property = ProtectionDelay, .simDefault = 0.1, .value = 0.25, .model = "1853eY",
     .wire = "OUTP:PROT:DEL 0.25", .query = "OUTP:PROT:DEL?", .reply = "+1.0E-01\n", .expected = 0.1},
    // A negative delay is the instrument's to judge.
    {.property = ProtectionDelay, .simDefault = 0.1, .value = -1.0 / 3, .model = "4101eYC",
     .wire = "OUTP:PROT:DEL -0.333333333333333", .query = "OUTP:PROT:DEL?", .reply = "2\n", .expected = 2.0},
    {.property = RemoteInhibitMode, .simDefault = ZelkorACPwrRemoteInhibitModeOff, .value = ZelkorACPwrRemoteInhibitModeLatching,
     .model = "1853eY", .wire = "OUTP:RI:MODE LATC", .query = "OUTP:RI:MODE?", .reply = "LIVE\n",
     .expected = ZelkorACPwrRemoteInhibitModeLive},
    {.property = TTLTriggerEnabled, .simDefault = VARIANT_FALSE, .value = VARIANT_TRUE, .model = "1853eY",
     .wire = "OUTP:TTLT 1", .query = "OUTP:TTLT?", .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = TTLTriggerMode, .simDefault = ZelkorACPwrTTLTriggerModeTrigger, .value = ZelkorACPwrTTLTriggerModeFunctionStrobe,
     .model = "1853eY", .wire = "OUTP:TTLT:MODE FSTR", .query = "OUTP:TTLT:MODE?", .reply = "TRIG\n",
     .expected = ZelkorACPwrTTLTriggerModeTrigger},
    {.property = TTLTriggerSource, .simDefault = ZelkorACPwrTTLTriggerSourceBOT, .value = ZelkorACPwrTTLTriggerSourceLIST,
     .model = "1853eY", .wire = "OUTP:TTLT:SOUR LIST", .query = "OUTP:TTLT:SOUR?", .reply = "EOT\n",
     .expected = ZelkorACPwrTTLTriggerSourceEOT},
    // The mode has no "OUTP:" root.
    {.property = Mode, .simDefault = ZelkorACPwrOutputModeAC, .value = ZelkorACPwrOutputModeACDC, .model = "1853eY",
     .wire = "MODE ACDC", .query = "MODE?", .reply = "DC\n", .expected = ZelkorACPwrOutputModeDC},
    {.property = Mode, .simDefault = ZelkorACPwrOutputModeAC, .value = ZelkorACPwrOutputModeAC, .model = "1853eY",
     .wire = "MODE AC", .query = "MODE?", .reply = "ACDC\n", .expected = ZelkorACPwrOutputModeACDC},
};

namespace {

// Shared by the tests below. It keeps only a plain pointer to the state of the driver started
// last, so a test must hold the reference Start returned for as long as it calls TakeSent or
// QueueReply.
ScriptedInstrument instrument;

// Simulation uses a row's simDefault and value; the command, query, reply and expected value
// matter when RunExchanges talks to the scripted device.
TEST(OutputState, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kOutputState); }
TEST(OutputState, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kOutputState); }
TEST(OutputState, CommandsAndReplies) { RunExchanges(instrument, kOutputState); }
TEST(OutputState, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kOutputState); }

// Each value lies just outside or beyond what its setter has a word for: Enabled takes -1, 1 and
// 0, so 2 is refused. FromDouble casts through long, so -1 reaches put_RemoteInhibitMode as -1 and
// the text must show it with its sign. ProtectionDelay has no row, since it is sent as a number
// and not looked up as a word.
TEST(OutputState, ValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = Enabled, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_Enabled', parameter 'nVal'."},
        {.property = DFISource, .value = 5,
         .description = "ZelkorACPwr: Invalid value '5' for method 'put_DFISource', parameter 'nVal'."},
        {.property = PowerOnState, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_PowerOnState', parameter 'nVal'."},
        {.property = RemoteInhibitMode, .value = -1,
         .description = "ZelkorACPwr: Invalid value '-1' for method 'put_RemoteInhibitMode', parameter 'nVal'."},
        {.property = TTLTriggerMode, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_TTLTriggerMode', parameter 'nVal'."},
        {.property = TTLTriggerSource, .value = 3,
         .description = "ZelkorACPwr: Invalid value '3' for method 'put_TTLTriggerSource', parameter 'nVal'."},
        {.property = Mode, .value = 3,
         .description = "ZelkorACPwr: Invalid value '3' for method 'put_Mode', parameter 'nVal'."},
    });
}

// GetThrough presets the value to 77, so the zero the runner expects after a failure must have
// been written by the getter itself. kAnyFailure equals S_OK, which means a row can't use S_OK to
// ask for success. The "ac" row fixes that words match by case, as "AC" is the word the driver
// sends. The "2" row shows that a switch reply must be a known value and not merely nonzero, and
// that the quoted text excludes the line end.
TEST(OutputState, RepliesItCannotTake)
{
    RunBadReplies(instrument, {
        {.property = Enabled, .reply = "TRUE\n", .hr = kAnyFailure, .description = nullptr},
        {.property = TTLTriggerEnabled, .reply = "2\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '2' for enum "
                        "'VARIANT_BOOL'."},
        // Each member reads with its own table: a remote-inhibit word is no DFI source.
        {.property = DFISource, .reply = "LATC\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = Mode, .reply = "ac\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = ProtectionDelay, .reply = "OVER\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

// Clearing a latched protection: the bare command outside simulation; while simulating its hook
// sends nothing; before Initialize the not-initialized message.
TEST(OutputState, ClearProtection)
{
    ComPtr<IZelkorACPwrOutput> output;
    // NewDriver is used here because Start would return a driver that is already initialized.
    ComPtr<IUnknown> fresh = NewDriver();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->QueryInterface(IID_IZelkorACPwrOutput, output.put_void()), S_OK);
    EXPECT_EQ(output->ClearProtection(), kNotInitialized);
    // Taken straight after the failing call: the error object belongs to the thread, and a later
    // call could replace it.
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: A connection to the instrument has not been established.");

    for (bool simulate : {true, false}) {
        SCOPED_TRACE(simulate ? "simulating" : "instrument");
        // A new driver for each pass, held to the end of the pass because TakeSent reads state
        // that this reference keeps alive.
        ComPtr<IUnknown> driver = instrument.Start(simulate, "");
        ASSERT_TRUE(driver);
        ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutput, output.put_void()), S_OK);
        // The description is fetched only if the check fails, since the streamed part of a passing
        // EXPECT is not evaluated.
        EXPECT_EQ(output->ClearProtection(), S_OK) << TakeErrorDescription();
        // The whole list is compared, so an extra query after the command fails too, as would
        // anything left over from Initialize.
        EXPECT_EQ(instrument.TakeSent(), simulate ? std::vector<std::string>{} : std::vector<std::string>{"OUTP:PROT:CLE"});
    }
}

} // namespace
} // namespace zk::test::output_output_state
