/*
 * These tests compare the enum converters with two hand-written tables, one for enumerations and
 * one for booleans. Each converter is looked up by type name and member name, then asked to turn a
 * value into an instrument word and a word back into a value, with the model name passed on every
 * call. InScope decides which rows apply to a model, and ExpectedMembersByType derives the member
 * order that the lookup tests expect. Pointer comparisons check that a member keeps one converter,
 * whichever getter, spelling or thread asks for it.
 */
#include "models/enum_vocabulary.h"
#include "ZelkorACPwr/types.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace zk::test::models_enum_vocabulary {
namespace {

// A few words, as constant data: the tables below hold hundreds of rows, and a vector per row made
// this unit one of the slowest of the build.
class Words {
public:
    // The constructor is left implicit so that a table row can give its words as a plain braced
    // list. With no default constructor in the class, an empty pair of braces also lands here and
    // gives zero words. Only the pointers are stored, which works because the tables pass string
    // literals, and those live as long as the program.
    constexpr Words(std::initializer_list<const char*> list)
    {
        // Words keep the order in which they are listed, and that order matters: the first is the
        // one a converter must write, while the later ones only have to be understood when read. A
        // list longer than kMax keeps its first kMax words and drops the rest without an error.
        for (const char* w : list)
            if (count_ < kMax) items_[count_++] = w;
    }
    // Together with end() this lets a row's words be used in a range-based for loop and passed as
    // an iterator pair to std::set::insert.
    const char* const* begin() const { return items_; }
    // The end follows the number of words stored, not the array size, so unused null slots are
    // never visited and an empty list gives a loop that does not run.
    const char* const* end() const { return items_ + count_; }
    // An empty list is meaningful in the enumeration table: it marks a value that exists but that
    // the converter must refuse to write.
    bool empty() const { return count_ == 0; }
    // For an empty list this gives a null pointer, because the array starts out zeroed. The
    // enumeration test therefore checks empty() first; the boolean test can call it directly since
    // each boolean row has words for both states.
    const char* front() const { return items_[0]; }

private:
    // The longest list in the tables has two words, so there is room to spare. Raise this before
    // adding a row with more than four, or the surplus words would go untested.
    static constexpr size_t kMax = 4;
    // Zeroed at the start, so slots past count_ hold null rather than garbage.
    const char* items_[kMax] = {};
    // Number of slots in use, and also the index where the next word goes; it never exceeds kMax.
    size_t count_ = 0;
};

// One value of one member's vocabulary. scope: "" every model; a family name: that family's models;
// "!" and a family name: every model outside that family. No words: the value cannot be written.
struct VocabularyRow {
    // Full enumeration name, spelled exactly as the type is, including odd spellings such as
    // OuputFrequencyMode. It must begin with ZelkorACPwr and end with Enum, because the alias test
    // cuts off both parts by length and the typed-getter test compares it with a name built by a
    // macro.
    const char* type;
    // Interface and property joined by a dot. One type can serve several members, so type and
    // member together form the key of a vocabulary; the tests group rows by that pair.
    const char* member;
    // Must be a real string, never null, since InScope builds a string_view from it. When the
    // words of a value depend on the model, give one row for the family and one with "!" for the
    // rest, so that exactly one of the two applies to any model.
    const char* scope;
    // The enumerator's number, which need not match a number in the word. OutputRelayState value 0
    // is written as "1", and ActivePhase value 0 is also written as "1" outside the compact
    // family.
    long value;
    // The first word is the expected output and all of them are accepted as input. They cannot be
    // derived from the enumerator name: PhaseSynchronization value 0 is named Once in the table
    // but its word is NONE.
    Words words;
};

// A boolean member needs one row for both states and has no scope, so its words are expected to be
// the same for every model. Both lists must hold at least one word, because the test takes the
// front of each.
struct BoolRow {
    const char* member;
    Words trueWords;
    Words falseWords;
};

// The expected vocabulary, written out independently of the driver's tables, member by member in
// lookup order.
// clang-format off
const VocabularyRow kVocabularyRows[] = {
    {.type = "ZelkorACPwrOutputModeEnum", .member = "IZelkorACPwrOutput.Mode", .scope = "", .value = 0 /* ZelkorACPwrOutputModeAC */, .words = {"AC"}},
    {.type = "ZelkorACPwrOutputModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageMode", .scope = "", .value = 0 /* ZelkorACPwrOutputModeAC */, .words = {"AC"}},
    {.type = "ZelkorACPwrOutputModeEnum", .member = "IZelkorACPwrOutput.Mode", .scope = "", .value = 1 /* ZelkorACPwrOutputModeDC */, .words = {"DC"}},
    {.type = "ZelkorACPwrOutputModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageMode", .scope = "", .value = 1 /* ZelkorACPwrOutputModeDC */, .words = {"DC"}},
    {.type = "ZelkorACPwrOutputModeEnum", .member = "IZelkorACPwrOutput.Mode", .scope = "", .value = 2 /* ZelkorACPwrOutputModeACDC */, .words = {"ACDC"}},
    {.type = "ZelkorACPwrOutputModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageMode", .scope = "", .value = 2 /* ZelkorACPwrOutputModeACDC */, .words = {"ACDC"}},
    {.type = "ZelkorACPwrDFISourceEnum", .member = "IZelkorACPwrOutput.DFISource", .scope = "", .value = 0 /* ZelkorACPwrDFISourceQuestionable */, .words = {"QUES"}},
    {.type = "ZelkorACPwrDFISourceEnum", .member = "IZelkorACPwrOutput.DFISource", .scope = "", .value = 1 /* ZelkorACPwrDFISourceOperation */, .words = {"OPER"}},
    {.type = "ZelkorACPwrDFISourceEnum", .member = "IZelkorACPwrOutput.DFISource", .scope = "", .value = 2 /* ZelkorACPwrDFISourceESB */, .words = {"ESB"}},
    {.type = "ZelkorACPwrDFISourceEnum", .member = "IZelkorACPwrOutput.DFISource", .scope = "", .value = 3 /* ZelkorACPwrDFISourceRQS */, .words = {"RQS"}},
    {.type = "ZelkorACPwrDFISourceEnum", .member = "IZelkorACPwrOutput.DFISource", .scope = "", .value = 4 /* ZelkorACPwrDFISourceOff */, .words = {"OFF"}},
    {.type = "ZelkorACPwrPowerOnStateEnum", .member = "IZelkorACPwrOutput.PowerOnState", .scope = "", .value = 0 /* ZelkorACPwrPowerOnStateRST */, .words = {"RST"}},
    {.type = "ZelkorACPwrPowerOnStateEnum", .member = "IZelkorACPwrOutput.PowerOnState", .scope = "", .value = 1 /* ZelkorACPwrPowerOnStateRCL0 */, .words = {"RCL0"}},
    {.type = "ZelkorACPwrRemoteInhibitModeEnum", .member = "IZelkorACPwrOutput.RemoteInhibitMode", .scope = "", .value = 0 /* ZelkorACPwrRemoteInhibitModeLatching */, .words = {"LATC"}},
    {.type = "ZelkorACPwrRemoteInhibitModeEnum", .member = "IZelkorACPwrOutput.RemoteInhibitMode", .scope = "", .value = 1 /* ZelkorACPwrRemoteInhibitModeLive */, .words = {"LIVE"}},
    {.type = "ZelkorACPwrRemoteInhibitModeEnum", .member = "IZelkorACPwrOutput.RemoteInhibitMode", .scope = "", .value = 2 /* ZelkorACPwrRemoteInhibitModeOff */, .words = {"OFF"}},
    {.type = "ZelkorACPwrTTLTriggerModeEnum", .member = "IZelkorACPwrOutput.TTLTriggerMode", .scope = "", .value = 0 /* ZelkorACPwrTTLTriggerModeTrigger */, .words = {"TRIG"}},
    {.type = "ZelkorACPwrTTLTriggerModeEnum", .member = "IZelkorACPwrOutput.TTLTriggerMode", .scope = "", .value = 1 /* ZelkorACPwrTTLTriggerModeFunctionStrobe */, .words = {"FSTR"}},
    {.type = "ZelkorACPwrTTLTriggerSourceEnum", .member = "IZelkorACPwrOutput.TTLTriggerSource", .scope = "", .value = 0 /* ZelkorACPwrTTLTriggerSourceBOT */, .words = {"BOT"}},
    {.type = "ZelkorACPwrTTLTriggerSourceEnum", .member = "IZelkorACPwrOutput.TTLTriggerSource", .scope = "", .value = 1 /* ZelkorACPwrTTLTriggerSourceEOT */, .words = {"EOT"}},
    {.type = "ZelkorACPwrTTLTriggerSourceEnum", .member = "IZelkorACPwrOutput.TTLTriggerSource", .scope = "", .value = 2 /* ZelkorACPwrTTLTriggerSourceLIST */, .words = {"LIST"}},
    {.type = "ZelkorACPwrALCModeEnum", .member = "IZelkorACPwrOutputVoltage.ALCMode", .scope = "", .value = 0 /* ZelkorACPwrALCModeOn */, .words = {"ON"}},
    {.type = "ZelkorACPwrALCModeEnum", .member = "IZelkorACPwrOutputVoltage.ALCMode", .scope = "", .value = 1 /* ZelkorACPwrALCModeOff */, .words = {"OFF"}},
    {.type = "ZelkorACPwrALCModeEnum", .member = "IZelkorACPwrOutputVoltage.ALCMode", .scope = "", .value = 2 /* ZelkorACPwrALCModeRegulated */, .words = {"REG"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.Mode", .scope = "", .value = 0 /* ZelkorACPwrOutputVoltageModeFixed */, .words = {"FIX"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.SlewMode", .scope = "", .value = 0 /* ZelkorACPwrOutputVoltageModeFixed */, .words = {"FIX"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.Mode", .scope = "", .value = 1 /* ZelkorACPwrOutputVoltageModeStep */, .words = {"STEP"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.SlewMode", .scope = "", .value = 1 /* ZelkorACPwrOutputVoltageModeStep */, .words = {"STEP"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.Mode", .scope = "", .value = 2 /* ZelkorACPwrOutputVoltageModePulse */, .words = {"PULS"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.SlewMode", .scope = "", .value = 2 /* ZelkorACPwrOutputVoltageModePulse */, .words = {"PULS"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.Mode", .scope = "", .value = 3 /* ZelkorACPwrOutputVoltageModeList */, .words = {"LIST"}},
    {.type = "ZelkorACPwrOutputVoltageModeEnum", .member = "IZelkorACPwrOutputVoltage.SlewMode", .scope = "", .value = 3 /* ZelkorACPwrOutputVoltageModeList */, .words = {"LIST"}},
    {.type = "ZelkorACPwrReferenceSourceEnum", .member = "IZelkorACPwrOutputVoltage.ReferenceMode", .scope = "", .value = 0 /* ZelkorACPwrReferenceSourceInternal */, .words = {"INT"}},
    {.type = "ZelkorACPwrReferenceSourceEnum", .member = "IZelkorACPwrSystemPowerOnSetup.ReferenceMode", .scope = "", .value = 0 /* ZelkorACPwrReferenceSourceInternal */, .words = {"INT"}},
    {.type = "ZelkorACPwrReferenceSourceEnum", .member = "IZelkorACPwrOutputVoltage.ReferenceMode", .scope = "", .value = 1 /* ZelkorACPwrReferenceSourceExternal */, .words = {"EXT"}},
    {.type = "ZelkorACPwrReferenceSourceEnum", .member = "IZelkorACPwrSystemPowerOnSetup.ReferenceMode", .scope = "", .value = 1 /* ZelkorACPwrReferenceSourceExternal */, .words = {"EXT"}},
    {.type = "ZelkorACPwrReferenceSourceEnum", .member = "IZelkorACPwrOutputVoltage.ReferenceMode", .scope = "", .value = 2 /* ZelkorACPwrReferenceSourceRPVoltage */, .words = {"RPV"}},
    {.type = "ZelkorACPwrReferenceSourceEnum", .member = "IZelkorACPwrSystemPowerOnSetup.ReferenceMode", .scope = "", .value = 2 /* ZelkorACPwrReferenceSourceRPVoltage */, .words = {"RPV"}},
    {.type = "ZelkorACPwrOuputFrequencyModeEnum", .member = "IZelkorACPwrOutputFrequency.Mode", .scope = "", .value = 0 /* ZelkorACPwrOuputFrequencyModeFixed */, .words = {"FIX"}},
    {.type = "ZelkorACPwrOuputFrequencyModeEnum", .member = "IZelkorACPwrOutputFrequency.Mode", .scope = "", .value = 1 /* ZelkorACPwrOuputFrequencyModeStep */, .words = {"STEP"}},
    {.type = "ZelkorACPwrOuputFrequencyModeEnum", .member = "IZelkorACPwrOutputFrequency.Mode", .scope = "", .value = 2 /* ZelkorACPwrOuputFrequencyModePulse */, .words = {"PULS"}},
    {.type = "ZelkorACPwrOuputFrequencyModeEnum", .member = "IZelkorACPwrOutputFrequency.Mode", .scope = "", .value = 3 /* ZelkorACPwrOuputFrequencyModeList */, .words = {"LIST"}},
    {.type = "ZelkorACPwrOuputFrequencyModeEnum", .member = "IZelkorACPwrOutputFrequency.Mode", .scope = "", .value = 4 /* ZelkorACPwrOuputFrequencyModeSense */, .words = {"SENS"}},
    {.type = "ZelkorACPwrOuputFrequencyModeEnum", .member = "IZelkorACPwrOutputFrequency.Mode", .scope = "", .value = 5 /* ZelkorACPwrOuputFrequencyModeExternal */, .words = {"EXT"}},
    {.type = "ZelkorACPwrOutputFrequencySlewModeEnum", .member = "IZelkorACPwrOutputFrequency.SlewMode", .scope = "", .value = 0 /* ZelkorACPwrOutputFrequencySlewModeFixed */, .words = {"FIX"}},
    {.type = "ZelkorACPwrOutputFrequencySlewModeEnum", .member = "IZelkorACPwrOutputFrequency.SlewMode", .scope = "", .value = 1 /* ZelkorACPwrOutputFrequencySlewModeStep */, .words = {"STEP"}},
    {.type = "ZelkorACPwrOutputFrequencySlewModeEnum", .member = "IZelkorACPwrOutputFrequency.SlewMode", .scope = "", .value = 2 /* ZelkorACPwrOutputFrequencySlewModePulse */, .words = {"PULS"}},
    {.type = "ZelkorACPwrOutputFrequencySlewModeEnum", .member = "IZelkorACPwrOutputFrequency.SlewMode", .scope = "", .value = 3 /* ZelkorACPwrOutputFrequencySlewModeList */, .words = {"LIST"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputWaveform.Mode", .scope = "", .value = 0 /* ZelkorACPwrWaveformModeFixed */, .words = {"FIX"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputPhase.Mode", .scope = "", .value = 0 /* ZelkorACPwrWaveformModeFixed */, .words = {"FIX"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputWaveform.Mode", .scope = "", .value = 1 /* ZelkorACPwrWaveformModeStep */, .words = {"STEP"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputPhase.Mode", .scope = "", .value = 1 /* ZelkorACPwrWaveformModeStep */, .words = {"STEP"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputWaveform.Mode", .scope = "", .value = 2 /* ZelkorACPwrWaveformModePulse */, .words = {"PULS"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputPhase.Mode", .scope = "", .value = 2 /* ZelkorACPwrWaveformModePulse */, .words = {"PULS"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputWaveform.Mode", .scope = "", .value = 3 /* ZelkorACPwrWaveformModeList */, .words = {"LIST"}},
    {.type = "ZelkorACPwrWaveformModeEnum", .member = "IZelkorACPwrOutputPhase.Mode", .scope = "", .value = 3 /* ZelkorACPwrWaveformModeList */, .words = {"LIST"}},
    {.type = "ZelkorACPwrPulseHoldModeEnum", .member = "IZelkorACPwrOutputPulse.HoldMode", .scope = "", .value = 0 /* ZelkorACPwrPulseHoldModeWidth */, .words = {"WIDT"}},
    {.type = "ZelkorACPwrPulseHoldModeEnum", .member = "IZelkorACPwrOutputPulse.HoldMode", .scope = "", .value = 1 /* ZelkorACPwrPulseHoldModeDutyCycle */, .words = {"DCYC"}},
    {.type = "ZelkorACPwrListStepModeEnum", .member = "IZelkorACPwrOutputList.StepMode", .scope = "", .value = 0 /* ZelkorACPwrListStepModeOnce */, .words = {"ONCE"}},
    {.type = "ZelkorACPwrListStepModeEnum", .member = "IZelkorACPwrOutputList.StepMode", .scope = "", .value = 1 /* ZelkorACPwrListStepModeAuto */, .words = {"AUTO"}},
    {.type = "ZelkorACPwrDisplayModeEnum", .member = "IZelkorACPwrDisplay.Mode", .scope = "", .value = 0 /* ZelkorACPwrDisplayModeNormal */, .words = {"NORM"}},
    {.type = "ZelkorACPwrDisplayModeEnum", .member = "IZelkorACPwrDisplay.Mode", .scope = "", .value = 1 /* ZelkorACPwrDisplayModeText */, .words = {"TEXT"}},
    {.type = "ZelkorACPwrInstrumentModeEnum", .member = "IZelkorACPwrInstrument.Mode", .scope = "", .value = 0 /* ZelkorACPwrInstrumentModeSinglePhase */, .words = {"1", "+1"}},
    {.type = "ZelkorACPwrInstrumentModeEnum", .member = "IZelkorACPwrInstrument.Mode", .scope = "", .value = 1 /* ZelkorACPwrInstrumentModeThreePhase */, .words = {"3", "+3"}},
    {.type = "ZelkorACPwrInstrumentModeEnum", .member = "IZelkorACPwrInstrument.Mode", .scope = "", .value = 2 /* ZelkorACPwrInstrumentModeTwoPhase */, .words = {}},
    {.type = "ZelkorACPwrOutputPhaseEnum", .member = "IZelkorACPwrInstrument.ActivePhase", .scope = "Compact e/eY Series", .value = 0 /* ZelkorACPwrOutputPhase1 */, .words = {"OUTP1"}},
    {.type = "ZelkorACPwrOutputPhaseEnum", .member = "IZelkorACPwrInstrument.ActivePhase", .scope = "!Compact e/eY Series", .value = 0 /* ZelkorACPwrOutputPhase1 */, .words = {"1"}},
    {.type = "ZelkorACPwrOutputPhaseEnum", .member = "IZelkorACPwrInstrument.ActivePhase", .scope = "Compact e/eY Series", .value = 1 /* ZelkorACPwrOutputPhase2 */, .words = {"OUTP2"}},
    {.type = "ZelkorACPwrOutputPhaseEnum", .member = "IZelkorACPwrInstrument.ActivePhase", .scope = "!Compact e/eY Series", .value = 1 /* ZelkorACPwrOutputPhase2 */, .words = {"2"}},
    {.type = "ZelkorACPwrOutputPhaseEnum", .member = "IZelkorACPwrInstrument.ActivePhase", .scope = "Compact e/eY Series", .value = 2 /* ZelkorACPwrOutputPhase3 */, .words = {"OUTP3"}},
    {.type = "ZelkorACPwrOutputPhaseEnum", .member = "IZelkorACPwrInstrument.ActivePhase", .scope = "!Compact e/eY Series", .value = 2 /* ZelkorACPwrOutputPhase3 */, .words = {"3"}},
    {.type = "ZelkorACPwrPowerOnClockModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.Clock", .scope = "", .value = 0 /* ZelkorACPwrPowerOnClockModeStandalone */, .words = {"STAN"}},
    {.type = "ZelkorACPwrPowerOnClockModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.Clock", .scope = "", .value = 1 /* ZelkorACPwrPowerOnClockModeMaster */, .words = {"MAST"}},
    {.type = "ZelkorACPwrPowerOnClockModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.Clock", .scope = "", .value = 2 /* ZelkorACPwrPowerOnClockModeAuxiliary */, .words = {"AUX"}},
    {.type = "ZelkorACPwrPowerOnOutputConfigurationEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OutputConfiguration", .scope = "", .value = 0 /* ZelkorACPwrPowerOnOutputConfigurationOnePhase */, .words = {"ONEP", "ONE"}},
    {.type = "ZelkorACPwrPowerOnOutputConfigurationEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OutputConfiguration", .scope = "", .value = 1 /* ZelkorACPwrPowerOnOutputConfigurationThreePhase */, .words = {"THR", "THREE"}},
    {.type = "ZelkorACPwrPowerOnOutputConfigurationEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OutputConfiguration", .scope = "", .value = 2 /* ZelkorACPwrPowerOnOutputConfigurationLast */, .words = {"LAST"}},
    {.type = "ZelkorACPwrRelayStateEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OutputRelayState", .scope = "", .value = 0 /* ZelkorACPwrRelayStateOn */, .words = {"1", "ON"}},
    {.type = "ZelkorACPwrRelayStateEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OutputRelayState", .scope = "", .value = 1 /* ZelkorACPwrRelayStateOff */, .words = {"0", "OFF"}},
    {.type = "ZelkorACPwrProtectionModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OverCurrentMode", .scope = "", .value = 0 /* ZelkorACPwrProtectionModeConstantCurrent */, .words = {"CCUR"}},
    {.type = "ZelkorACPwrProtectionModeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.OverCurrentMode", .scope = "", .value = 1 /* ZelkorACPwrProtectionModeConstantVoltage */, .words = {"CVOL"}},
    {.type = "ZelkorACPwrVoltageSenseEnum", .member = "IZelkorACPwrSystemPowerOnSetup.Sense", .scope = "", .value = 0 /* ZelkorACPwrVoltageSenseInternal */, .words = {"INT"}},
    {.type = "ZelkorACPwrVoltageSenseEnum", .member = "IZelkorACPwrSystemPowerOnSetup.Sense", .scope = "", .value = 1 /* ZelkorACPwrVoltageSenseExternal */, .words = {"EXT"}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 0 /* ZelkorACPwrVoltageRange150 */, .words = {"150"}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 1 /* ZelkorACPwrVoltageRange200 */, .words = {"200"}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 2 /* ZelkorACPwrVoltageRange300 */, .words = {"300"}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 3 /* ZelkorACPwrVoltageRange400 */, .words = {"400"}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 4 /* ZelkorACPwrVoltageRange250 */, .words = {}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 5 /* ZelkorACPwrVoltageRange500 */, .words = {}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 6 /* ZelkorACPwrVoltageRange156 */, .words = {}},
    {.type = "ZelkorACPwrVoltageRangeEnum", .member = "IZelkorACPwrSystemPowerOnSetup.VoltageRange", .scope = "", .value = 7 /* ZelkorACPwrVoltageRange312 */, .words = {}},
    {.type = "ZelkorACPwrMeasurementCouplingEnum", .member = "IZelkorACPwrMeasurement.CouplingMode", .scope = "", .value = 0 /* ZelkorACPwrMeasurementCouplingAC */, .words = {"AC"}},
    {.type = "ZelkorACPwrMeasurementCouplingEnum", .member = "IZelkorACPwrMeasurement.CouplingMode", .scope = "", .value = 1 /* ZelkorACPwrMeasurementCouplingDC */, .words = {"DC"}},
    {.type = "ZelkorACPwrMeasurementDataFormatEnum", .member = "IZelkorACPwrMeasurementArray.DataFormat", .scope = "", .value = 0 /* ZelkorACPwrMeasurementDataFormatASCII */, .words = {"ASC"}},
    {.type = "ZelkorACPwrMeasurementDataFormatEnum", .member = "IZelkorACPwrMeasurementArray.DataFormat", .scope = "", .value = 1 /* ZelkorACPwrMeasurementDataFormatBinary */, .words = {"BIN"}},
    {.type = "ZelkorACPwrTriggerStateEnum", .member = "IZelkorACPwrTrigger.State", .scope = "", .value = 0 /* ZelkorACPwrTriggerStateIdle */, .words = {"IDLE"}},
    {.type = "ZelkorACPwrTriggerStateEnum", .member = "IZelkorACPwrTrigger.State", .scope = "", .value = 1 /* ZelkorACPwrTriggerStateArmed */, .words = {"ARM"}},
    {.type = "ZelkorACPwrTriggerStateEnum", .member = "IZelkorACPwrTrigger.State", .scope = "", .value = 2 /* ZelkorACPwrTriggerStateBusy */, .words = {"BUSY"}},
    {.type = "ZelkorACPwrTriggerStateEnum", .member = "IZelkorACPwrTrigger.State", .scope = "", .value = 3 /* ZelkorACPwrTriggerStateWaiting */, .words = {"WTRIG"}},
    {.type = "ZelkorACPwrPhaseSynchronizationModeEnum", .member = "IZelkorACPwrTrigger.PhaseSynchronization", .scope = "", .value = 0 /* ZelkorACPwrPhaseSynchronizationModeOnce */, .words = {"NONE"}},
    {.type = "ZelkorACPwrPhaseSynchronizationModeEnum", .member = "IZelkorACPwrTrigger.PhaseSynchronization", .scope = "", .value = 1 /* ZelkorACPwrPhaseSynchronizationModeAll */, .words = {"ALL"}},
    {.type = "ZelkorACPwrTransientTriggerSourceEnum", .member = "IZelkorACPwrTriggerTransient.Source", .scope = "", .value = 0 /* ZelkorACPwrTransientTriggerSourceBus */, .words = {"BUS"}},
    {.type = "ZelkorACPwrTransientTriggerSourceEnum", .member = "IZelkorACPwrTriggerTransient.Source", .scope = "", .value = 1 /* ZelkorACPwrTransientTriggerSourceExternal */, .words = {"EXT", "EXTERNAL"}},
    {.type = "ZelkorACPwrTransientTriggerSourceEnum", .member = "IZelkorACPwrTriggerTransient.Source", .scope = "", .value = 2 /* ZelkorACPwrTransientTriggerSourceImmediate */, .words = {"IMM", "IMMEDIATE"}},
    {.type = "ZelkorACPwrSynchronizingTriggerSourceEnum", .member = "IZelkorACPwrTriggerSynchronous.Source", .scope = "", .value = 0 /* ZelkorACPwrSynchronizingTriggerSourceImmediate */, .words = {"IMM", "IMMEDIATE"}},
    {.type = "ZelkorACPwrSynchronizingTriggerSourceEnum", .member = "IZelkorACPwrTriggerSynchronous.Source", .scope = "", .value = 1 /* ZelkorACPwrSynchronizingTriggerSourcePhase */, .words = {"PHAS", "PHASE"}},
    {.type = "ZelkorACPwrAcquisitionTriggerSourceEnum", .member = "IZelkorACPwrTriggerAcquisition.Source", .scope = "", .value = 0 /* ZelkorACPwrAcquisitionTriggerSourceBus */, .words = {"BUS"}},
    {.type = "ZelkorACPwrAcquisitionTriggerSourceEnum", .member = "IZelkorACPwrTriggerAcquisition.Source", .scope = "", .value = 1 /* ZelkorACPwrAcquisitionTriggerSourceExternal */, .words = {"EXT"}},
    {.type = "ZelkorACPwrAcquisitionTriggerSourceEnum", .member = "IZelkorACPwrTriggerAcquisition.Source", .scope = "", .value = 2 /* ZelkorACPwrAcquisitionTriggerSourceTTL */, .words = {"TTLT"}},
    {.type = "ZelkorACPwrAcquisitionTriggerSourceEnum", .member = "IZelkorACPwrTriggerAcquisition.Source", .scope = "", .value = 3 /* ZelkorACPwrAcquisitionTriggerSourceSynchronize */, .words = {"SYNC"}},
    {.type = "ZelkorACPwrDO160TestStandardEnum", .member = "IZelkorACPwrDO160.Standard", .scope = "", .value = 0 /* ZelkorACPwrDO160TestStandardRTCA */, .words = {"RTCA"}},
    {.type = "ZelkorACPwrDO160TestStandardEnum", .member = "IZelkorACPwrDO160.Standard", .scope = "", .value = 1 /* ZelkorACPwrDO160TestStandardRTCA2 */, .words = {"RTCA2"}},
    {.type = "ZelkorACPwrDO160TestStandardEnum", .member = "IZelkorACPwrDO160.Standard", .scope = "", .value = 2 /* ZelkorACPwrDO160TestStandardEuroCAE */, .words = {"EUR", "EUROCAE"}},
    {.type = "ZelkorACPwrDO160TestStandardEnum", .member = "IZelkorACPwrDO160.Standard", .scope = "", .value = 3 /* ZelkorACPwrDO160TestStandardAirbus */, .words = {"AIRB", "AIRBUS"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 0 /* ZelkorACPwrDO160EquipmentGroupACF */, .words = {"ACF"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 1 /* ZelkorACPwrDO160EquipmentGroupANF */, .words = {"ANF"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 2 /* ZelkorACPwrDO160EquipmentGroupAWF */, .words = {"AWF"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 3 /* ZelkorACPwrDO160EquipmentGroup1 */, .words = {"1"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 4 /* ZelkorACPwrDO160EquipmentGroup2 */, .words = {"2"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 5 /* ZelkorACPwrDO160EquipmentGroup3 */, .words = {"3"}},
    {.type = "ZelkorACPwrDO160EquipmentGroupEnum", .member = "IZelkorACPwrDO160.Group", .scope = "", .value = 6 /* ZelkorACPwrDO160EquipmentGroupNotApplicable */, .words = {"N/A"}},
    {.type = "ZelkorACPwrMIL704TestStandardEnum", .member = "IZelkorACPwrMIL704.Version", .scope = "", .value = 0 /* ZelkorACPwrMIL704TestStandardD */, .words = {"D"}},
    {.type = "ZelkorACPwrMIL704TestStandardEnum", .member = "IZelkorACPwrMIL704.Version", .scope = "", .value = 1 /* ZelkorACPwrMIL704TestStandardE */, .words = {"E"}},
    {.type = "ZelkorACPwrMIL704TestStandardEnum", .member = "IZelkorACPwrMIL704.Version", .scope = "", .value = 2 /* ZelkorACPwrMIL704TestStandardF */, .words = {"F"}},
    {.type = "ZelkorACPwrMS704TestFrequencyEnum", .member = "IZelkorACPwrMS704.Frequency", .scope = "", .value = 0 /* ZelkorACPwrMS704TestFrequency60Hz */, .words = {"60"}},
    {.type = "ZelkorACPwrMS704TestFrequencyEnum", .member = "IZelkorACPwrMS704.Frequency", .scope = "", .value = 1 /* ZelkorACPwrMS704TestFrequency360Hz */, .words = {"360"}},
    {.type = "ZelkorACPwrMS704TestFrequencyEnum", .member = "IZelkorACPwrMS704.Frequency", .scope = "", .value = 2 /* ZelkorACPwrMS704TestFrequency400Hz */, .words = {"400"}},
    {.type = "ZelkorACPwrMS704TestFrequencyEnum", .member = "IZelkorACPwrMS704.Frequency", .scope = "", .value = 3 /* ZelkorACPwrMS704TestFrequency600Hz */, .words = {"600"}},
    {.type = "ZelkorACPwrMS704TestFrequencyEnum", .member = "IZelkorACPwrMS704.Frequency", .scope = "", .value = 4 /* ZelkorACPwrMS704TestFrequency800Hz */, .words = {"800"}},
    {.type = "ZelkorACPwrMS704TestGroupEnum", .member = "IZelkorACPwrMS704.Group", .scope = "", .value = 0 /* ZelkorACPwrMS704TestGroupSAC */, .words = {"SAC"}},
    {.type = "ZelkorACPwrMS704TestGroupEnum", .member = "IZelkorACPwrMS704.Group", .scope = "", .value = 1 /* ZelkorACPwrMS704TestGroupTAC */, .words = {"TAC"}},
    {.type = "ZelkorACPwrMS704TestGroupEnum", .member = "IZelkorACPwrMS704.Group", .scope = "", .value = 2 /* ZelkorACPwrMS704TestGroupSVF */, .words = {"SVF"}},
    {.type = "ZelkorACPwrMS704TestGroupEnum", .member = "IZelkorACPwrMS704.Group", .scope = "", .value = 3 /* ZelkorACPwrMS704TestGroupTVF */, .words = {"TVF"}},
    {.type = "ZelkorACPwrMS704TestGroupEnum", .member = "IZelkorACPwrMS704.Group", .scope = "", .value = 4 /* ZelkorACPwrMS704TestGroupSXF */, .words = {"SXF"}},
    {.type = "ZelkorACPwrMS704TestStandardEnum", .member = "IZelkorACPwrMS704.Revision", .scope = "", .value = 0 /* ZelkorACPwrMS704TestStandardA */, .words = {"A"}},
    {.type = "ZelkorACPwrMS704TestStandardEnum", .member = "IZelkorACPwrMS704.Revision", .scope = "", .value = 1 /* ZelkorACPwrMS704TestStandardB */, .words = {"B"}},
    {.type = "ZelkorACPwrMS704TestStandardEnum", .member = "IZelkorACPwrMS704.Revision", .scope = "", .value = 2 /* ZelkorACPwrMS704TestStandardC */, .words = {"C"}},
    {.type = "ZelkorACPwrMS704TestStandardEnum", .member = "IZelkorACPwrMS704.Revision", .scope = "", .value = 3 /* ZelkorACPwrMS704TestStandardD */, .words = {"D"}},
    {.type = "ZelkorACPwrMS704TestStandardEnum", .member = "IZelkorACPwrMS704.Revision", .scope = "", .value = 4 /* ZelkorACPwrMS704TestStandardE */, .words = {"E"}},
    {.type = "ZelkorACPwrMS704TestStandardEnum", .member = "IZelkorACPwrMS704.Revision", .scope = "", .value = 5 /* ZelkorACPwrMS704TestStandardF */, .words = {"F"}},
    {.type = "ZelkorACPwrMS704StepModeEnum", .member = "IZelkorACPwrMS704.StepMode", .scope = "", .value = 0 /* ZelkorACPwrMS704StepModeSingle */, .words = {"SING"}},
    {.type = "ZelkorACPwrMS704StepModeEnum", .member = "IZelkorACPwrMS704.StepMode", .scope = "", .value = 1 /* ZelkorACPwrMS704StepModeContinuous */, .words = {"CONT"}},
};
// Word sets differ between members, so one member's row cannot stand in for another's: some accept
// only digits, others also ON and OFF, and OutputsCoupled uses ALL and NONE with no digits at all.
// The first word is again the one to be written. Members missing from this table are covered by
// the test of the default converter.
const BoolRow kBoolRows[] = {
    {.member = "IZelkorACPwrDisplay.Enabled", .trueWords = {"1"}, .falseWords = {"0"}},
    {.member = "IZelkorACPwrSystem.PowerOnStatusClearEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrInstrument.OutputsCoupled", .trueWords = {"ALL"}, .falseWords = {"NONE"}},
    {.member = "IZelkorACPwrWattHourMeter.Enabled", .trueWords = {"1"}, .falseWords = {"0"}},
    {.member = "IZelkorACPwrOutput.Enabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrOutput.DFIEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrOutput.TTLTriggerEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrOutputCurrent.ProtectionEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrTriggerTransient.InitContinuousEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrTriggerAcquisition.InitContinuousEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrOutputImpedance.Enabled", .trueWords = {"1"}, .falseWords = {"0"}},
    {.member = "IZelkorACPwrSystemPowerOnSetup.PeakCurrentProtectionEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrSystemPowerOnSetup.ALCEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrOutputInterharmonics.CouplingEnabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
    {.member = "IZelkorACPwrOutputInterharmonics.Enabled", .trueWords = {"1", "ON"}, .falseWords = {"0", "OFF"}},
};
// clang-format on

bool InScope(const char* scope, const char* model)
{
    // A view avoids copying the scope text, which matters a little here because the first test
    // calls this for each pair of rows and each model.
    const std::string_view s(scope);
    // This check has to come first, as front() on an empty view is undefined.
    if (s.empty()) return true;
    // The "!" is only a marker in front of the family name and is cut off before the lookup, so
    // the family table never sees it.
    const bool negated = s.front() == '!';
    const std::string_view family = negated ? s.substr(1) : s;
    // Comparing with negated flips the answer for "!" scopes. For a model inside the compact
    // family, "Compact e/eY Series" gives true != false, so the row applies, while "!Compact e/eY
    // Series" gives true != true, so it does not. For a model the family table does not place
    // there, the two results swap.
    return GetModelFamilyTable().IsModelInFamily(model, family) != negated;
}

// Every supported model plus the names a session can also report: none yet, and an unknown one.
std::vector<const char*> AllModels()
{
    // Both extra names go through the same scope test as real models, so the driver must answer
    // for them too instead of failing on a name it does not know.
    std::vector<const char*> models{"", "UnknownModel"};
    // The models come from the driver's own list, so a newly supported model is tested without a
    // change here. The vector keeps pointers rather than copies, which means the names must
    // outlive it.
    for (const ModelFamilyPair& row : GetSupportedModelRows()) models.push_back(row.model);
    return models;
}

// Each row is tried with each model. If the row applies, its value must become the first word and
// each of its words must come back as the value; if it does not apply, its words must be refused
// unless another row makes them valid for that model.
TEST(EnumVocabulary, EveryRowBothDirectionsForEveryModel)
{
    // Built once before the loops, since the list does not depend on the row.
    const std::vector<const char*> models = AllModels();
    for (const VocabularyRow& row : kVocabularyRows) {
        // One converter is fetched per row and used for all models, because the model is an
        // argument of each conversion and not part of the lookup.
        IEnumCommandConverter* converter = FindEnumCommandConverter(row.type, row.member);
        // Stops the whole test, since every later step would call through the null pointer. The
        // message names the type and member that have no converter.
        ASSERT_NE(converter, nullptr) << row.type << " / " << row.member;
        // The words this member accepts for a model, to tell another scope's words apart.
        for (const char* model : models) {
            // Rebuilt for each model because scopes can change the answer. For ActivePhase it
            // holds OUTP1, OUTP2 and OUTP3 for a compact model, and 1, 2 and 3 for the others.
            std::set<std::string> accepted;
            // Type and member are compared by content, since two equal literals need not share an
            // address. Values are ignored on purpose: a word counts as accepted if any value of
            // the same member uses it, even when the current row stands for a different value.
            for (const VocabularyRow& other : kVocabularyRows)
                if (!std::strcmp(other.type, row.type) && !std::strcmp(other.member, row.member) && InScope(other.scope, model))
                    accepted.insert(other.words.begin(), other.words.end());

            // Put together up front so that each failure message shows the member, value and
            // model; the quotes keep the empty model name visible.
            const std::string where = std::string(row.member) + " value " + std::to_string(row.value) + " model '" + model + "'";
            if (InScope(row.scope, model)) {
                // The starting text is a marker. If the value cannot be written, the converter
                // must return false and also leave the caller's string as it was, and an empty
                // string at the start could not show that.
                CStrA word("untouched");
                const bool written = converter->ToCommand(model, row.value, word);
                // Success is expected exactly when the row has words. Instrument.Mode value 2 has
                // none, so writing it must fail for every model even though the value is listed.
                EXPECT_EQ(written, !row.words.empty()) << where;
                // Only the first word may be produced. Instrument.Mode value 0 has the words "1"
                // and "+1": it must be written as "1", although the loop below expects both to be
                // read as 0.
                EXPECT_EQ(word, row.words.empty() ? "untouched" : row.words.front()) << where;
                for (const char* w : row.words) {
                    // No row uses -99, so a converter that reports success without storing a
                    // result is caught by the comparison that follows.
                    long value = -99;
                    EXPECT_TRUE(converter->FromCommand(model, w, &value)) << where << " word " << w;
                    EXPECT_EQ(value, row.value) << where << " word " << w;
                }
            } else {
                // Reached only for rows with a scope, which at present are those of ActivePhase. A
                // compact model must refuse "1", and a model outside the family must refuse
                // "OUTP1".
                for (const char* w : row.words) {
                    // A word can be foreign to this row and still be valid for the model through
                    // another row of the same member, so such words are passed over. The two
                    // ActivePhase sets share no word, so nothing is skipped with the current
                    // table.
                    if (accepted.count(w)) continue;
                    long value = -99;
                    EXPECT_FALSE(converter->FromCommand(model, w, &value)) << where << " foreign word " << w;
                    // A refused word must leave the output untouched, so a caller's earlier value
                    // survives a failed read.
                    EXPECT_EQ(value, -99) << where;
                }
            }
        }
    }
}

// Takes the highest listed value of each member and probes around and far beyond it. Gaps inside
// the listed range are not its concern; rows with an empty word list cover those in the test
// above.
TEST(EnumVocabulary, ValuesOutsideTheTablesCannotBeWritten)
{
    // Keyed by type and member together, because members of one type have vocabularies of their
    // own.
    std::map<std::pair<std::string, std::string>, long> highest;
    for (const VocabularyRow& row : kVocabularyRows) {
        // A new key starts at 0. That is harmless as a starting maximum, since the smallest value
        // in the table is 0.
        long& h = highest[{row.type, row.member}];
        h = std::max(h, row.value);
    }
    for (const auto& [key, top] : highest) {
        IEnumCommandConverter* converter = FindEnumCommandConverter(key.first, key.second);
        ASSERT_NE(converter, nullptr) << key.second;
        // For OutputVoltage.Mode the highest value is 3, so 4 is the first value past the end.
        // 65536 has only zeros in its low 16 bits, so a converter that narrowed its argument would
        // take it for the valid value 0. The last probe is the smallest long where long has 32
        // bits, and a large positive number where it has 64. Every element has to be a long, or
        // the braced list would have no common type.
        for (long value : {-1L, top + 1, 65536L, 0x7FFFFFFFL, static_cast<long>(0x80000000UL)}) {
            // Declared inside the loop so that each probe starts from the marker and cannot
            // inherit a word left by an earlier one.
            CStrA word("untouched");
            EXPECT_FALSE(converter->ToCommand("4101e", value, word)) << key.second << " value " << value;
            EXPECT_EQ(word, "untouched");
        }
    }
}

// The reported length has to cover each scope and each accepted word, not just the words that get
// written. ActivePhase must report 5 because of OUTP1, though other models use a single digit, and
// TriggerTransient.Source must report 9 for IMMEDIATE, though it writes IMM.
TEST(EnumVocabulary, LongestWordCoversEveryTableOfTheMember)
{
    std::map<std::pair<std::string, std::string>, long> longest;
    for (const VocabularyRow& row : kVocabularyRows) {
        // The reference creates the entry even for a row without words, so such a row adds nothing
        // to the maximum but its member is still checked.
        long& l = longest[{row.type, row.member}];
        // strlen leaves out the terminating zero, so the expected length is in characters only.
        // The cast gives std::max two arguments of the same type.
        for (const char* w : row.words) l = std::max(l, static_cast<long>(std::strlen(w)));
    }
    for (const auto& [key, length] : longest)
        EXPECT_EQ(FindEnumCommandConverter(key.first, key.second)->GetMaxCommandLength(), length) << key.second;
}

// The members of each type, in lookup order, from the expected rows.
std::map<std::string, std::vector<std::string>> ExpectedMembersByType()
{
    // The outer map sorts the types by name, but each inner list keeps the order of the table.
    // That order carries meaning: the first member is the one an empty member name must select.
    std::map<std::string, std::vector<std::string>> members;
    for (const VocabularyRow& row : kVocabularyRows) {
        auto& list = members[row.type];
        // Rows are grouped by value, so the members of one type alternate and come up again for
        // each value. OutputVoltageMode lists Mode, SlewMode, Mode, SlewMode and so on, and the
        // search reduces this to Mode, SlewMode. Reordering the first rows of a type would
        // therefore change what the lookup tests expect.
        if (std::find(list.begin(), list.end(), row.member) == list.end()) list.push_back(row.member);
    }
    return members;
}

// Checks one enumeration type through its typed getter and ticks it off. The two containers belong
// to the calling test and carry results from type to type: expected shrinks as types are
// confirmed, and seen collects all the converters met so far. An ASSERT in here leaves only this
// function, so the type then stays in expected and the caller's final check fails as well.
template <typename T>
void CheckTypedGetter(const char* typeName, std::map<std::string, std::vector<std::string>>& expected, std::set<const void*>& seen)
{
    const std::vector<const char*> listed = GetVocabularyMembers<T>();
    // Copied into strings so that the comparison below looks at the text and not at the addresses
    // of the names.
    const std::vector<std::string> actual(listed.begin(), listed.end());
    // Compares order as well as content. Indexing a type that has no rows creates an empty entry,
    // which then differs from any members the driver lists.
    EXPECT_EQ(actual, expected[typeName]) << typeName;
    // Needed before actual.front() is used further down, which is undefined on an empty vector.
    ASSERT_FALSE(actual.empty()) << typeName;
    for (const std::string& member : actual) {
        IEnumCommandConverter* converter = GetEnumCommandConverter<T>(member);
        ASSERT_NE(converter, nullptr) << member;
        // The typed getter and the lookup by type name must end at the same object, not merely at
        // two that behave alike.
        EXPECT_EQ(converter, FindEnumCommandConverter(typeName, member)) << member;
        // The set is shared by all types, so this also catches one converter serving members of
        // different types.
        EXPECT_TRUE(seen.insert(converter).second) << member << " shares a converter";  // one per member
        // Asking a second time must return the stored object; a getter that built a new one for
        // each call would fail here.
        EXPECT_EQ(GetEnumCommandConverter<T>(member), converter) << member << " built again";
    }
    // An empty member name means the first member in lookup order, here taken from the driver's
    // own list.
    EXPECT_EQ(GetEnumCommandConverter<T>(""), GetEnumCommandConverter<T>(actual.front())) << typeName;
    // For enumerations an unknown member has no converter. Booleans behave differently and fall
    // back to a default one, as a later test shows.
    EXPECT_EQ(GetEnumCommandConverter<T>("IZelkorACPwrNoSuch.Member"), nullptr) << typeName;
    // Reached only if no ASSERT fired. Whatever is left in expected at the end is a type whose
    // rows were never confirmed through a getter.
    expected.erase(typeName);
}

// Runs the check above for each type in the driver's macro list, then makes sure that the list and
// the table cover the same types.
TEST(EnumVocabulary, OneConverterPerMemberFromEachTypedGetter)
{
    auto expected = ExpectedMembersByType();
    std::set<const void*> seen;
// The macro list calls this once per type with the bare name. ALCMode becomes
// CheckTypedGetter<ZelkorACPwrALCModeEnum> with the text "ZelkorACPwrALCModeEnum", so the type and
// the string cannot drift apart.
#define ZK_CHECK(Name) CheckTypedGetter<ZelkorACPwr##Name##Enum>("ZelkorACPwr" #Name "Enum", expected, seen);
    ZK_ENUM_VOCABULARY_TYPES(ZK_CHECK)
#undef ZK_CHECK
    EXPECT_TRUE(expected.empty()) << expected.size() << " expected types have no getter";
    // The table has 37 types, four of which have two members, which makes 41 type and member
    // pairs. Update the number when a member is added. Booleans are not part of this count.
    EXPECT_EQ(seen.size(), 41u);
}

// Letter case may differ, but a shortened name or one with a trailing blank must find nothing. A
// member is searched only within its own type, so IZelkorACPwrOutput.Mode is unknown to
// WaveformMode although OutputMode has it.
TEST(EnumVocabulary, MemberNamesIgnoreCaseButMustBeWhole)
{
    struct Case {
        const char* type;
        const char* name;
        const char* sameAs;  // null: no converter
    };
    // The rows with an empty name pin down the default member of a type, and the boolean one
    // relies on Display.Enabled coming first. No boolean row expects null, because an unlisted
    // boolean member still gets a converter.
    const Case cases[] = {
        {"ZelkorACPwrOutputVoltageModeEnum", "izelkoracpwroutputvoltage.slewmode", "IZelkorACPwrOutputVoltage.SlewMode"},
        {"ZelkorACPwrOutputVoltageModeEnum", "IZELKORACPWROUTPUTVOLTAGE.MODE", "IZelkorACPwrOutputVoltage.Mode"},
        {"ZelkorACPwrOutputVoltageModeEnum", "", "IZelkorACPwrOutputVoltage.Mode"},
        {"ZelkorACPwrOutputVoltageModeEnum", "IZelkorACPwrOutputVoltage.Mod", nullptr},
        {"ZelkorACPwrOutputVoltageModeEnum", "IZelkorACPwrOutputVoltage.Mode ", nullptr},
        {"ZelkorACPwrWaveformModeEnum", "IZelkorACPwrOutput.Mode", nullptr},
        {"ZelkorACPwrWaveformModeEnum", "", "IZelkorACPwrOutputWaveform.Mode"},
        {"ZelkorACPwrDisplayModeEnum", "IZelkorACPwrOutput.Mode", nullptr},
        {"ZelkorACPwrDisplayModeEnum", "", "IZelkorACPwrDisplay.Mode"},
        {"VARIANT_BOOL", "IZELKORACPWROUTPUT.ENABLED", "IZelkorACPwrOutput.Enabled"},
        {"VARIANT_BOOL", "", "IZelkorACPwrDisplay.Enabled"},
    };
    for (const Case& c : cases) {
        IEnumCommandConverter* found = FindEnumCommandConverter(c.type, c.name);
        if (c.sameAs) {
            // Checked separately because the comparison below would also hold if both lookups
            // returned null.
            EXPECT_NE(found, nullptr) << c.type << " '" << c.name << "'";
            EXPECT_EQ(found, FindEnumCommandConverter(c.type, c.sameAs)) << c.type << " '" << c.name << "'";
        } else {
            EXPECT_EQ(found, nullptr) << c.type << " '" << c.name << "'";
        }
    }
    // The two voltage-mode members write the same words through converters of their own.
    EXPECT_NE(FindEnumCommandConverter("ZelkorACPwrOutputVoltageModeEnum", "IZelkorACPwrOutputVoltage.Mode"),
              FindEnumCommandConverter("ZelkorACPwrOutputVoltageModeEnum", "IZelkorACPwrOutputVoltage.SlewMode"));
}

// A type can be named with or without the prefix and with or without the Enum ending, in any
// letter case, and all forms must lead to one converter. Anything else around or missing from the
// name must find nothing.
TEST(EnumVocabulary, TypeNamesByEveryAlias)
{
    auto expected = ExpectedMembersByType();
    for (const auto& [typeName, members] : expected) {
        // Cuts off the 11 letters of the prefix and the 4 of "Enum". ZelkorACPwrALCModeEnum has 22
        // letters, so this takes 7 from position 11 and gives ALCMode.
        const std::string name = typeName.substr(std::strlen("ZelkorACPwr"), typeName.size() - std::strlen("ZelkorACPwr") - 4);
        IEnumCommandConverter* canonical = FindEnumCommandConverter(typeName, members.front());
        // The loop variable is a copy because the body turns it into lower case, and the elements
        // of a braced list are constant.
        for (std::string alias : {name, "ZelkorACPwr" + name + "Enum", "ZelkorACPwr" + name, name + "Enum"}) {
            EXPECT_EQ(FindEnumCommandConverter(alias, members.front()), canonical) << alias;
            // The parameter is an unsigned char because std::tolower is undefined for negative
            // values, which a plain char can hold.
            std::transform(alias.begin(), alias.end(), alias.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(FindEnumCommandConverter(alias, members.front()), canonical) << alias;
        }
        // Type names are not trimmed: a single leading blank is enough to make the lookup fail.
        EXPECT_EQ(FindEnumCommandConverter(" " + typeName, members.front()), nullptr) << typeName;
        // Dropping the last letter gives a name such as ZelkorACPwrALCModeEnu, which is none of
        // the four forms, so a lookup that matched by prefix would be caught.
        EXPECT_EQ(FindEnumCommandConverter(typeName.substr(0, typeName.size() - 1), members.front()), nullptr) << typeName;
    }
    // VARIANT_BOOL is not among the expected types and follows no prefix or ending rule, so its
    // lower-case form is checked on its own.
    EXPECT_NE(FindEnumCommandConverter("variant_bool", "IZelkorACPwrOutput.Enabled"), nullptr);
}

TEST(EnumVocabulary, TypesWithoutWordsGiveNoConverter)
{
    // Enumerations for which the lookup must report no vocabulary. They are tried in the same four
    // forms as the types that do have one.
    const char* const bare[] = {
        "Measurement", "THDMode", "HarmonicMeasurement", "ArrayMeasurement", "ALCSource", "MIL704TestFrequency",
        "MS704SteadyStateLimitTest", "MS704SteadyStateFrequencyTest", "MS704PowerFailTest", "MS704AbnormalLimitTest",
        "MS704EmergencyLimitTest", "MS704AbnormalTransientsTest", "MS704SteadyStateVoltageTest",
    };
    for (const char* name : bare) {
        const std::string n(name);
        // The member name is left empty on purpose. A type with a vocabulary would answer with its
        // first member, so null here shows that the type itself has none, not that a member was
        // misspelled.
        for (const std::string& alias : {n, "ZelkorACPwr" + n + "Enum", "ZelkorACPwr" + n, n + "Enum"})
            EXPECT_EQ(FindEnumCommandConverter(alias, ""), nullptr) << alias;
    }
    // Names from outside the ZelkorACPwr enumerations, tried just as written. The empty name shows
    // that there is no default type as there is a default member, while BOOL and VARIANT_BOOLEAN
    // come close to VARIANT_BOOL and guard against partial matching.
    const char* const others[] = {
        "MeasurementType", "IviACPwrMeasurementTypeEnum", "MeasurementGroup", "IviACPwrMeasurementGroupEnum",
        "DCGeneration", "IviACPwrDCGenerationEnum", "WaveformCatalog", "MeasurementTypeArray",
        "VisaStatusCode", "EventType", "Timeout", "AccessMode", "SerialParity", "IEEEASCIIType", "", "BOOL", "VARIANT_BOOLEAN",
    };
    for (const char* name : others) EXPECT_EQ(FindEnumCommandConverter(name, ""), nullptr) << name;
}

// Covers writing, reading, refused words and the reported length for each listed boolean member.
// Writing is tried with one real model and reading with an empty model name, since boolean words
// do not depend on the model.
TEST(EnumVocabulary, BooleanMembers)
{
    for (const BoolRow& row : kBoolRows) {
        const CEnumCommandConverter<VARIANT_BOOL>* converter = GetBoolCommandConverter(row.member);
        ASSERT_NE(converter, nullptr) << row.member;
        // Converted to the base pointer first, so that the two sides have the same type and are
        // compared as the same object.
        EXPECT_EQ(static_cast<const IEnumCommandConverter*>(converter), FindEnumCommandConverter("VARIANT_BOOL", row.member));
        struct Write {
            long value;
            const char* word;
        };
        // VARIANT_TRUE is -1, which as an unsigned 16-bit number is 65535; that form and a plain 1
        // must all count as true. Other nonzero values such as 2 and -2 are not taken as true but
        // refused, which a null word marks in this list.
        for (const Write& w : {Write{VARIANT_TRUE, row.trueWords.front()}, Write{1, row.trueWords.front()},
                               Write{65535, row.trueWords.front()}, Write{VARIANT_FALSE, row.falseWords.front()},
                               Write{2, nullptr}, Write{-2, nullptr}}) {
            CStrA word("untouched");
            EXPECT_EQ(converter->ToCommand("4101e", w.value, word), w.word != nullptr) << row.member << " " << w.value;
            // On refusal the marker must still be there, the same rule as for enumerations.
            EXPECT_EQ(word, w.word ? w.word : "untouched") << row.member << " " << w.value;
        }
        long longest = 0;
        std::set<std::string> accepted;
        // Visits both lists to collect the readable words and the longest of them: 1 for members
        // with digits only, 3 where OFF is listed, and 4 for OutputsCoupled because of NONE.
        for (const auto* words : {&row.trueWords, &row.falseWords})
            for (const char* w : *words) {
                accepted.insert(w);
                longest = std::max(longest, static_cast<long>(std::strlen(w)));
            }
        for (const char* w : row.trueWords) {
            // Starts at 0, the value for false, so a converter that forgot to store its result
            // would fail the comparison.
            long value = 0;
            EXPECT_TRUE(converter->FromCommand("", w, &value)) << row.member << " " << w;
            EXPECT_EQ(value, -1) << row.member << " " << w;  // VARIANT_TRUE, never 1
        }
        for (const char* w : row.falseWords) {
            // Starts at 5 because 0 is the expected answer here and would hide a result that was
            // never stored.
            long value = 5;
            EXPECT_TRUE(converter->FromCommand("", w, &value)) << row.member << " " << w;
            EXPECT_EQ(value, 0) << row.member << " " << w;
        }
        // Tries the words of other members and some close variants. Display.Enabled must refuse ON
        // and OutputsCoupled must refuse 1. The lower-case forms are in no row, so a member that
        // accepts ON must still refuse on: words are matched by case although member names are
        // not.
        for (const char* foreign : {"1", "0", "ON", "OFF", "ALL", "NONE", "on", "off", "TRUE", "2", "-1"}) {
            if (accepted.count(foreign)) continue;
            long value = 5;
            EXPECT_FALSE(converter->FromCommand("", foreign, &value)) << row.member << " " << foreign;
        }
        EXPECT_EQ(converter->GetMaxCommandLength(), longest) << row.member;
    }
}

// A boolean member that is not listed still gets a converter, and all such members share the same
// one, whatever the name and whichever getter is used.
TEST(EnumVocabulary, UnlistedBooleanMembersGetTheDefaultConverter)
{
    const CEnumCommandConverter<VARIANT_BOOL>* fallback = GetBoolCommandConverter("IZelkorACPwrNoSuch.Enabled");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, GetBoolCommandConverter("IZelkorACPwrOther.Flag"));
    EXPECT_EQ(static_cast<const IEnumCommandConverter*>(fallback), GetEnumCommandConverter<VARIANT_BOOL>("x.y"));
    CStrA word;
    // The default converter treats its whole text as one word, so it writes "1, ON" in full where
    // a listed member would write just "1".
    ASSERT_TRUE(fallback->ToCommand("", VARIANT_TRUE, word));
    EXPECT_EQ(word, "1, ON");
    // The same string is used again without clearing it, which also shows that a successful write
    // replaces the old text and does not append to it.
    ASSERT_TRUE(fallback->ToCommand("", VARIANT_FALSE, word));
    EXPECT_EQ(word, "0, OFF");
    long value = 5;
    // As "1, ON" is a single word with a comma in it, neither half is accepted alone. This is the
    // clearest difference from the listed members, which read 1 and ON separately.
    EXPECT_FALSE(fallback->FromCommand("", "1", &value));
    EXPECT_FALSE(fallback->FromCommand("", "ON", &value));
    // Blanks around the word are ignored when reading, and the stored result must again be -1 and
    // not 1.
    EXPECT_TRUE(fallback->FromCommand("", " 1, ON ", &value));
    EXPECT_EQ(value, -1);
}

// Many threads asking for the same members at once all get the one converter of each member.
TEST(EnumVocabulary, ConcurrentFirstRequestsShareOneConverter)
{
    // Two enumerations in their short form and one boolean, so requests of both kinds run at the
    // same time.
    const std::pair<const char*, const char*> members[] = {
        {"MS704StepMode", "IZelkorACPwrMS704.StepMode"},
        {"MS704TestStandard", "IZelkorACPwrMS704.Revision"},
        {"VARIANT_BOOL", "IZelkorACPwrOutputInterharmonics.CouplingEnabled"},
    };
    constexpr size_t kThreads = 8;
    // Sized before any thread starts, so the outer vector never moves. Each thread appends only to
    // its own inner vector, which is why no lock is needed around the results.
    std::vector<std::vector<IEnumCommandConverter*>> seen(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while threads run;
    // everything else is captured by reference and stays alive until after the joins.
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (const auto& [type, member] : members) seen[t].push_back(FindEnumCommandConverter(type, member));
        });
    // All threads must be joined before the results are read. This makes their writes visible here
    // and keeps the checks on the main thread.
    for (std::thread& t : threads) t.join();
    // Every result is compared with that of thread 0, which is enough to show that all are equal.
    // The null check is still needed, since eight null results would also match each other.
    for (size_t t = 0; t < kThreads; ++t)
        for (size_t m = 0; m < std::size(members); ++m) {
            EXPECT_NE(seen[t][m], nullptr) << members[m].second;
            EXPECT_EQ(seen[t][m], seen[0][m]) << members[m].second << " thread " << t;
        }
}

} // namespace
} // namespace zk::test::models_enum_vocabulary
