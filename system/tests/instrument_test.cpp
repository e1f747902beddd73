// The instrument interface through COM: defaults, simulated round trips, the exact commands (the
// active phase's differ by model family) and the replies, the vocabulary's refusals.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"

namespace zk::test::system_instrument {
namespace {

using I = IZelkorACPwrInstrument;

const Accessor OutputsCoupled = Property<&I::get_OutputsCoupled, &I::put_OutputsCoupled>("OutputsCoupled");
const Accessor ActivePhase = Property<&I::get_ActivePhase, &I::put_ActivePhase>("ActivePhase");
const Accessor Mode = Property<&I::get_Mode, &I::put_Mode>("Mode");

} // namespace

const std::vector<PropertyCase> kInstrument = {
    {.property = OutputsCoupled, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "3501eY",
     .wire = "INST:COUP NONE", .query = "INST:COUP?", .reply = "ALL\n", .expected = VARIANT_TRUE},
    // The Compact e/eY Series names the output; every other family numbers it.
    {.property = ActivePhase, .simDefault = ZelkorACPwrOutputPhase1, .value = ZelkorACPwrOutputPhase2, .model = "951e",
     .wire = "INST:SEL OUTP2", .query = "INST:SEL?", .reply = "OUTP3\n", .expected = ZelkorACPwrOutputPhase3},
    {.property = ActivePhase, .simDefault = ZelkorACPwrOutputPhase1, .value = ZelkorACPwrOutputPhase2, .model = "3501eY",
     .wire = "INST:NSEL 2", .query = "INST:NSEL?", .reply = "3\n", .expected = ZelkorACPwrOutputPhase3},
    {.property = Mode, .simDefault = ZelkorACPwrInstrumentModeThreePhase, .value = ZelkorACPwrInstrumentModeSinglePhase,
     .model = "ZQ42-1", .wire = "SYST:CONF:NOUT 1", .query = "SYST:CONF:NOUT?", .reply = "+3\n",
     .expected = ZelkorACPwrInstrumentModeThreePhase},
};

namespace {

ScriptedInstrument instrument;

TEST(Instrument, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kInstrument); }
TEST(Instrument, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kInstrument); }
TEST(Instrument, CommandsAndReplies) { RunExchanges(instrument, kInstrument); }
TEST(Instrument, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kInstrument); }

TEST(Instrument, ValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = Mode, .value = ZelkorACPwrInstrumentModeTwoPhase,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_Mode', parameter 'nVal'."},
        {.property = ActivePhase, .value = 3,
         .description = "ZelkorACPwr: Invalid value '3' for method 'put_ActivePhase', parameter 'nVal'."},
        {.property = OutputsCoupled, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_OutputsCoupled', parameter 'nVal'."},
    });
}

TEST(Instrument, RepliesItCannotTake)
{
    // Without a model the numbered words apply: an output's name is no phase of theirs.
    RunBadReplies(instrument, {
        {.property = ActivePhase, .reply = "OUTP3\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'OUTP3' for enum "
                        "'ZelkorACPwrOutputPhaseEnum'."},
        {.property = OutputsCoupled, .reply = "1\n", .hr = kUnexpectedResponse, .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '1' for enum 'VARIANT_BOOL'."},
    });
    // A mode reply without a word falls back to the phase limit (tested against the simulated source).
}

} // namespace
} // namespace zk::test::system_instrument
