/*
 * Turns the name of a value type and of a driver member into a converter that holds the member's
 * command words, using constant tables compiled into the library. A request by type name goes
 * through a map of spellings to the getter for that type, which searches the type's member list
 * and uses the position found as the index of a slot. The first request for a slot builds the
 * converter from the table rows under one lock; later requests read the slot without locking. The
 * slots, the lock, the converter storage and the spelling map are shared by all threads and set
 * themselves up on first use, so no initialisation call has to come first.
 */
#include "models/enum_vocabulary.h"
#include "ZelkorACPwr/types.h"
#include <atomic>
#include <deque>
#include <mutex>
#include <type_traits>
#include <utility>

namespace zk {

namespace {

// One value and its words: the first is written, all are accepted on reading.
struct WordRow {
    // Wide enough for both the 16-bit booleans and the enumerators; BuildTables casts it to the
    // type the converter works with.
    long value;
    // A row that gives one word leaves the second pointer null, and BuildTables passes that null
    // on as it is.
    const char* words[2];
};

// The rows that serve one model key ("" for every model, or a family name).
struct ModelTable {
    // BuildTables tests this pointer and not its text, so an empty string still marks a table in
    // use while null marks an unused one.
    const char* modelKey;
    // The span does not own the rows. They have to be arrays of static storage, as the
    // namespace-scope constants below are, because converters are built from them long after
    // start-up.
    std::span<const WordRow> rows;
};

// A member and its tables; an unused second table has a null key.
struct MemberVocabulary {
    // The lookup key, in the form interface, dot, member. GetVocabularyMembers hands out this same
    // pointer, so it has to be text that lives as long as the library, such as a literal.
    const char* fullName;
    // Two is the capacity, not a required number. A member that needs a third model table needs a
    // larger array here; the loop in BuildTables follows the array's size by itself.
    ModelTable tables[2];
};

// A real, non-null pointer, which is what keeps a table with this key from being skipped as
// unused.
constexpr const char kEveryModel[] = "";

// Declared without a body on purpose: using a type that has no ZK_VOCABULARY entry is a compile
// error rather than an empty lookup at run time.
template <typename T>
struct Vocabulary;

// Variadic because the member initialisers contain commas, which the preprocessor would otherwise
// take as argument separators. The order of the arguments becomes the lookup order and also the
// slot numbering in SlotsOf.
#define ZK_VOCABULARY(Type, ...)                                                                  \
    template <>                                                                                   \
    struct Vocabulary<Type> {                                                                     \
        static constexpr MemberVocabulary members[] = {__VA_ARGS__};                              \
    }

// A member whose one table serves every model.
#define ZK_MEMBER(name, rowsOfTable) {.fullName = name, .tables = {{.modelKey = kEveryModel, .rows = rowsOfTable}}}

// ---- booleans ----------------------------------------------------------------------------------
// Rows 1, VARIANT_TRUE, VARIANT_FALSE: 1 and -1 write the same word, and since the VARIANT_TRUE row
// comes later every true word reads back as -1.

constexpr WordRow kBoolDigits[] = {
    {.value = 1, .words = {"1"}},
    {.value = VARIANT_TRUE, .words = {"1"}},
    {.value = VARIANT_FALSE, .words = {"0"}},
};
// For example, 1 and -1 are both written as "1", while a reply of "1" or "ON" reads back as -1 and
// a reply of "0" or "OFF" as 0.
constexpr WordRow kBoolDigitsOrOnOff[] = {
    {.value = 1, .words = {"1", "ON"}},
    {.value = VARIANT_TRUE, .words = {"1", "ON"}},
    {.value = VARIANT_FALSE, .words = {"0", "OFF"}},
};
// Output coupling speaks of which outputs follow the first, not of on and off.
constexpr WordRow kBoolAllNone[] = {
    {.value = 1, .words = {"ALL"}},
    {.value = VARIANT_TRUE, .words = {"ALL"}},
    {.value = VARIANT_FALSE, .words = {"NONE"}},
};
// For a name no member uses. Each is one word with the comma inside: no instrument reply matches
// it, which is right for a member that has no boolean of its own.
constexpr WordRow kBoolDefault[] = {
    {.value = 1, .words = {"1, ON"}},
    {.value = VARIANT_TRUE, .words = {"1, ON"}},
    {.value = VARIANT_FALSE, .words = {"0, OFF"}},
};

// The first entry is also the answer to an empty member name, so putting another member in front
// of it changes what such a request gets. An entry's row set decides the wire words: a member
// moved from kBoolDigits to kBoolDigitsOrOnOff still writes the same digits but accepts two more
// replies.
ZK_VOCABULARY(VARIANT_BOOL,
    ZK_MEMBER("IZelkorACPwrDisplay.Enabled", kBoolDigits),
    ZK_MEMBER("IZelkorACPwrSystem.PowerOnStatusClearEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrInstrument.OutputsCoupled", kBoolAllNone),
    ZK_MEMBER("IZelkorACPwrWattHourMeter.Enabled", kBoolDigits),
    ZK_MEMBER("IZelkorACPwrOutput.Enabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrOutput.DFIEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrOutput.TTLTriggerEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrOutputCurrent.ProtectionEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrTriggerTransient.InitContinuousEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrTriggerAcquisition.InitContinuousEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrOutputImpedance.Enabled", kBoolDigits),
    ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.PeakCurrentProtectionEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.ALCEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrOutputInterharmonics.CouplingEnabled", kBoolDigitsOrOnOff),
    ZK_MEMBER("IZelkorACPwrOutputInterharmonics.Enabled", kBoolDigitsOrOnOff));

// Kept out of the boolean member list so that the search can fail first and then fall back to it,
// and so that GetVocabularyMembers does not report a member without a name.
constexpr MemberVocabulary kBoolDefaultMember = ZK_MEMBER("", kBoolDefault);

// ---- output -------------------------------------------------------------------------------------

constexpr WordRow kOutputMode[] = {
    {.value = ZelkorACPwrOutputModeAC, .words = {"AC"}},
    {.value = ZelkorACPwrOutputModeDC, .words = {"DC"}},
    {.value = ZelkorACPwrOutputModeACDC, .words = {"ACDC"}},
};
// Both members use the same rows, yet each has its own position in the list and therefore its own
// slot and its own converter.
ZK_VOCABULARY(ZelkorACPwrOutputModeEnum,
    ZK_MEMBER("IZelkorACPwrOutput.Mode", kOutputMode),
    ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.VoltageMode", kOutputMode));

constexpr WordRow kDFISource[] = {
    {.value = ZelkorACPwrDFISourceQuestionable, .words = {"QUES"}},
    {.value = ZelkorACPwrDFISourceOperation, .words = {"OPER"}},
    {.value = ZelkorACPwrDFISourceESB, .words = {"ESB"}},
    {.value = ZelkorACPwrDFISourceRQS, .words = {"RQS"}},
    {.value = ZelkorACPwrDFISourceOff, .words = {"OFF"}},
};
// With a single member listed, this type answers to that name or to an empty one. Any other name
// gets null, since the fallback converter exists for booleans alone.
ZK_VOCABULARY(ZelkorACPwrDFISourceEnum, ZK_MEMBER("IZelkorACPwrOutput.DFISource", kDFISource));

constexpr WordRow kPowerOnState[] = {
    {.value = ZelkorACPwrPowerOnStateRST, .words = {"RST"}},
    {.value = ZelkorACPwrPowerOnStateRCL0, .words = {"RCL0"}},
};
ZK_VOCABULARY(ZelkorACPwrPowerOnStateEnum, ZK_MEMBER("IZelkorACPwrOutput.PowerOnState", kPowerOnState));

constexpr WordRow kRemoteInhibitMode[] = {
    {.value = ZelkorACPwrRemoteInhibitModeLatching, .words = {"LATC"}},
    {.value = ZelkorACPwrRemoteInhibitModeLive, .words = {"LIVE"}},
    {.value = ZelkorACPwrRemoteInhibitModeOff, .words = {"OFF"}},
};
ZK_VOCABULARY(ZelkorACPwrRemoteInhibitModeEnum, ZK_MEMBER("IZelkorACPwrOutput.RemoteInhibitMode", kRemoteInhibitMode));

constexpr WordRow kTTLTriggerMode[] = {
    {.value = ZelkorACPwrTTLTriggerModeTrigger, .words = {"TRIG"}},
    {.value = ZelkorACPwrTTLTriggerModeFunctionStrobe, .words = {"FSTR"}},
};
ZK_VOCABULARY(ZelkorACPwrTTLTriggerModeEnum, ZK_MEMBER("IZelkorACPwrOutput.TTLTriggerMode", kTTLTriggerMode));

constexpr WordRow kTTLTriggerSource[] = {
    {.value = ZelkorACPwrTTLTriggerSourceBOT, .words = {"BOT"}},
    {.value = ZelkorACPwrTTLTriggerSourceEOT, .words = {"EOT"}},
    {.value = ZelkorACPwrTTLTriggerSourceLIST, .words = {"LIST"}},
};
ZK_VOCABULARY(ZelkorACPwrTTLTriggerSourceEnum, ZK_MEMBER("IZelkorACPwrOutput.TTLTriggerSource", kTTLTriggerSource));

// A three-way choice, so it cannot share the boolean rows. The power-on setup's ALCEnabled is a
// boolean and goes out as "1" or "0", while this member writes "ON", "OFF" or "REG".
constexpr WordRow kALCMode[] = {
    {.value = ZelkorACPwrALCModeOn, .words = {"ON"}},
    {.value = ZelkorACPwrALCModeOff, .words = {"OFF"}},
    {.value = ZelkorACPwrALCModeRegulated, .words = {"REG"}},
};
ZK_VOCABULARY(ZelkorACPwrALCModeEnum, ZK_MEMBER("IZelkorACPwrOutputVoltage.ALCMode", kALCMode));

constexpr WordRow kOutputVoltageMode[] = {
    {.value = ZelkorACPwrOutputVoltageModeFixed, .words = {"FIX"}},
    {.value = ZelkorACPwrOutputVoltageModeStep, .words = {"STEP"}},
    {.value = ZelkorACPwrOutputVoltageModePulse, .words = {"PULS"}},
    {.value = ZelkorACPwrOutputVoltageModeList, .words = {"LIST"}},
};
ZK_VOCABULARY(ZelkorACPwrOutputVoltageModeEnum,
    ZK_MEMBER("IZelkorACPwrOutputVoltage.Mode", kOutputVoltageMode),
    ZK_MEMBER("IZelkorACPwrOutputVoltage.SlewMode", kOutputVoltageMode));

constexpr WordRow kReferenceSource[] = {
    {.value = ZelkorACPwrReferenceSourceInternal, .words = {"INT"}},
    {.value = ZelkorACPwrReferenceSourceExternal, .words = {"EXT"}},
    {.value = ZelkorACPwrReferenceSourceRPVoltage, .words = {"RPV"}},
};
// The lookup key is the member's name, not the type's, so it does not matter that the members are
// called ReferenceMode and the enumeration ReferenceSource.
ZK_VOCABULARY(ZelkorACPwrReferenceSourceEnum,
    ZK_MEMBER("IZelkorACPwrOutputVoltage.ReferenceMode", kReferenceSource),
    ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.ReferenceMode", kReferenceSource));

constexpr WordRow kOuputFrequencyMode[] = {
    {.value = ZelkorACPwrOuputFrequencyModeFixed, .words = {"FIX"}},
    {.value = ZelkorACPwrOuputFrequencyModeStep, .words = {"STEP"}},
    {.value = ZelkorACPwrOuputFrequencyModePulse, .words = {"PULS"}},
    {.value = ZelkorACPwrOuputFrequencyModeList, .words = {"LIST"}},
    {.value = ZelkorACPwrOuputFrequencyModeSense, .words = {"SENS"}},
    {.value = ZelkorACPwrOuputFrequencyModeExternal, .words = {"EXT"}},
};
ZK_VOCABULARY(ZelkorACPwrOuputFrequencyModeEnum, ZK_MEMBER("IZelkorACPwrOutputFrequency.Mode", kOuputFrequencyMode));

// The slew mode is an enumeration of its own with four words. "SENS" and "EXT" belong to the
// frequency mode above and have no row here, so the two tables cannot be merged.
constexpr WordRow kOutputFrequencySlewMode[] = {
    {.value = ZelkorACPwrOutputFrequencySlewModeFixed, .words = {"FIX"}},
    {.value = ZelkorACPwrOutputFrequencySlewModeStep, .words = {"STEP"}},
    {.value = ZelkorACPwrOutputFrequencySlewModePulse, .words = {"PULS"}},
    {.value = ZelkorACPwrOutputFrequencySlewModeList, .words = {"LIST"}},
};
ZK_VOCABULARY(ZelkorACPwrOutputFrequencySlewModeEnum,
    ZK_MEMBER("IZelkorACPwrOutputFrequency.SlewMode", kOutputFrequencySlewMode));

constexpr WordRow kWaveformMode[] = {
    {.value = ZelkorACPwrWaveformModeFixed, .words = {"FIX"}},
    {.value = ZelkorACPwrWaveformModeStep, .words = {"STEP"}},
    {.value = ZelkorACPwrWaveformModePulse, .words = {"PULS"}},
    {.value = ZelkorACPwrWaveformModeList, .words = {"LIST"}},
};
ZK_VOCABULARY(ZelkorACPwrWaveformModeEnum,
    ZK_MEMBER("IZelkorACPwrOutputWaveform.Mode", kWaveformMode),
    ZK_MEMBER("IZelkorACPwrOutputPhase.Mode", kWaveformMode));

constexpr WordRow kPulseHoldMode[] = {
    {.value = ZelkorACPwrPulseHoldModeWidth, .words = {"WIDT"}},
    {.value = ZelkorACPwrPulseHoldModeDutyCycle, .words = {"DCYC"}},
};
ZK_VOCABULARY(ZelkorACPwrPulseHoldModeEnum, ZK_MEMBER("IZelkorACPwrOutputPulse.HoldMode", kPulseHoldMode));

constexpr WordRow kListStepMode[] = {
    {.value = ZelkorACPwrListStepModeOnce, .words = {"ONCE"}},
    {.value = ZelkorACPwrListStepModeAuto, .words = {"AUTO"}},
};
ZK_VOCABULARY(ZelkorACPwrListStepModeEnum, ZK_MEMBER("IZelkorACPwrOutputList.StepMode", kListStepMode));

// ---- system, power-on setup, display and instrument ---------------------------------------------

constexpr WordRow kDisplayMode[] = {
    {.value = ZelkorACPwrDisplayModeNormal, .words = {"NORM"}},
    {.value = ZelkorACPwrDisplayModeText, .words = {"TEXT"}},
};
ZK_VOCABULARY(ZelkorACPwrDisplayModeEnum, ZK_MEMBER("IZelkorACPwrDisplay.Mode", kDisplayMode));

// The instrument answers with a sign ("+3"); two-phase operation has no word and cannot be set.
constexpr WordRow kInstrumentMode[] = {
    {.value = ZelkorACPwrInstrumentModeSinglePhase, .words = {"1", "+1"}},
    {.value = ZelkorACPwrInstrumentModeThreePhase, .words = {"3", "+3"}},
};
ZK_VOCABULARY(ZelkorACPwrInstrumentModeEnum, ZK_MEMBER("IZelkorACPwrInstrument.Mode", kInstrumentMode));

// The Compact e/eY Series selects a phase by output name ("INST:SEL OUTP2"); the others by number
// ("INST:NSEL 2").
constexpr WordRow kOutputPhaseCompact[] = {
    {.value = ZelkorACPwrOutputPhase1, .words = {"OUTP1"}},
    {.value = ZelkorACPwrOutputPhase2, .words = {"OUTP2"}},
    {.value = ZelkorACPwrOutputPhase3, .words = {"OUTP3"}},
};
constexpr WordRow kOutputPhaseNumbered[] = {
    {.value = ZelkorACPwrOutputPhase1, .words = {"1"}},
    {.value = ZelkorACPwrOutputPhase2, .words = {"2"}},
    {.value = ZelkorACPwrOutputPhase3, .words = {"3"}},
};
// Spelled out because ZK_MEMBER can express just one table. BuildTables keeps this order, so the
// converter receives the family's table ahead of the one for every model. With the first, phase 2
// is "OUTP2"; with the second it is "2".
ZK_VOCABULARY(ZelkorACPwrOutputPhaseEnum,
    {.fullName = "IZelkorACPwrInstrument.ActivePhase",
     .tables = {{.modelKey = "Compact e/eY Series", .rows = kOutputPhaseCompact},
                {.modelKey = kEveryModel, .rows = kOutputPhaseNumbered}}});

constexpr WordRow kPowerOnClockMode[] = {
    {.value = ZelkorACPwrPowerOnClockModeStandalone, .words = {"STAN"}},
    {.value = ZelkorACPwrPowerOnClockModeMaster, .words = {"MAST"}},
    {.value = ZelkorACPwrPowerOnClockModeAuxiliary, .words = {"AUX"}},
};
ZK_VOCABULARY(ZelkorACPwrPowerOnClockModeEnum, ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.Clock", kPowerOnClockMode));

// "ONEP" and "THR" are what is written; "ONE" and "THREE" are further spellings accepted in a
// reply. Swapping the two words of a row would therefore change the command that is sent.
constexpr WordRow kPowerOnOutputConfiguration[] = {
    {.value = ZelkorACPwrPowerOnOutputConfigurationOnePhase, .words = {"ONEP", "ONE"}},
    {.value = ZelkorACPwrPowerOnOutputConfigurationThreePhase, .words = {"THR", "THREE"}},
    {.value = ZelkorACPwrPowerOnOutputConfigurationLast, .words = {"LAST"}},
};
ZK_VOCABULARY(ZelkorACPwrPowerOnOutputConfigurationEnum,
    ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.OutputConfiguration", kPowerOnOutputConfiguration));

// On is 0 in the type library yet "1" on the wire.
constexpr WordRow kRelayState[] = {
    {.value = ZelkorACPwrRelayStateOn, .words = {"1", "ON"}},
    {.value = ZelkorACPwrRelayStateOff, .words = {"0", "OFF"}},
};
ZK_VOCABULARY(ZelkorACPwrRelayStateEnum, ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.OutputRelayState", kRelayState));

constexpr WordRow kProtectionMode[] = {
    {.value = ZelkorACPwrProtectionModeConstantCurrent, .words = {"CCUR"}},
    {.value = ZelkorACPwrProtectionModeConstantVoltage, .words = {"CVOL"}},
};
ZK_VOCABULARY(ZelkorACPwrProtectionModeEnum,
    ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.OverCurrentMode", kProtectionMode));

constexpr WordRow kVoltageSense[] = {
    {.value = ZelkorACPwrVoltageSenseInternal, .words = {"INT"}},
    {.value = ZelkorACPwrVoltageSenseExternal, .words = {"EXT"}},
};
ZK_VOCABULARY(ZelkorACPwrVoltageSenseEnum, ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.Sense", kVoltageSense));

// Only the four ranges the power-on setup knows have words; 250, 500, 156 and 312 cannot be set.
constexpr WordRow kVoltageRange[] = {
    {.value = ZelkorACPwrVoltageRange150, .words = {"150"}},
    {.value = ZelkorACPwrVoltageRange200, .words = {"200"}},
    {.value = ZelkorACPwrVoltageRange300, .words = {"300"}},
    {.value = ZelkorACPwrVoltageRange400, .words = {"400"}},
};
ZK_VOCABULARY(ZelkorACPwrVoltageRangeEnum, ZK_MEMBER("IZelkorACPwrSystemPowerOnSetup.VoltageRange", kVoltageRange));

// ---- measurement and triggering -------------------------------------------------------------------

constexpr WordRow kMeasurementCoupling[] = {
    {.value = ZelkorACPwrMeasurementCouplingAC, .words = {"AC"}},
    {.value = ZelkorACPwrMeasurementCouplingDC, .words = {"DC"}},
};
ZK_VOCABULARY(ZelkorACPwrMeasurementCouplingEnum,
    ZK_MEMBER("IZelkorACPwrMeasurement.CouplingMode", kMeasurementCoupling));

constexpr WordRow kMeasurementDataFormat[] = {
    {.value = ZelkorACPwrMeasurementDataFormatASCII, .words = {"ASC"}},
    {.value = ZelkorACPwrMeasurementDataFormatBinary, .words = {"BIN"}},
};
ZK_VOCABULARY(ZelkorACPwrMeasurementDataFormatEnum,
    ZK_MEMBER("IZelkorACPwrMeasurementArray.DataFormat", kMeasurementDataFormat));

constexpr WordRow kTriggerState[] = {
    {.value = ZelkorACPwrTriggerStateIdle, .words = {"IDLE"}},
    {.value = ZelkorACPwrTriggerStateArmed, .words = {"ARM"}},
    {.value = ZelkorACPwrTriggerStateBusy, .words = {"BUSY"}},
    {.value = ZelkorACPwrTriggerStateWaiting, .words = {"WTRIG"}},
};
ZK_VOCABULARY(ZelkorACPwrTriggerStateEnum, ZK_MEMBER("IZelkorACPwrTrigger.State", kTriggerState));

constexpr WordRow kPhaseSynchronizationMode[] = {
    {.value = ZelkorACPwrPhaseSynchronizationModeOnce, .words = {"NONE"}},
    {.value = ZelkorACPwrPhaseSynchronizationModeAll, .words = {"ALL"}},
};
ZK_VOCABULARY(ZelkorACPwrPhaseSynchronizationModeEnum,
    ZK_MEMBER("IZelkorACPwrTrigger.PhaseSynchronization", kPhaseSynchronizationMode));

// The short word stands first because the first one is sent: the external source goes out as
// "EXT", and a reply of either "EXT" or "EXTERNAL" gives the same value back.
constexpr WordRow kTransientTriggerSource[] = {
    {.value = ZelkorACPwrTransientTriggerSourceBus, .words = {"BUS"}},
    {.value = ZelkorACPwrTransientTriggerSourceExternal, .words = {"EXT", "EXTERNAL"}},
    {.value = ZelkorACPwrTransientTriggerSourceImmediate, .words = {"IMM", "IMMEDIATE"}},
};
ZK_VOCABULARY(ZelkorACPwrTransientTriggerSourceEnum,
    ZK_MEMBER("IZelkorACPwrTriggerTransient.Source", kTransientTriggerSource));

constexpr WordRow kSynchronizingTriggerSource[] = {
    {.value = ZelkorACPwrSynchronizingTriggerSourceImmediate, .words = {"IMM", "IMMEDIATE"}},
    {.value = ZelkorACPwrSynchronizingTriggerSourcePhase, .words = {"PHAS", "PHASE"}},
};
ZK_VOCABULARY(ZelkorACPwrSynchronizingTriggerSourceEnum,
    ZK_MEMBER("IZelkorACPwrTriggerSynchronous.Source", kSynchronizingTriggerSource));

// Not interchangeable with the transient sources: this enumeration has "TTLT" and "SYNC" and no
// immediate source, and its rows carry its own enumerators.
constexpr WordRow kAcquisitionTriggerSource[] = {
    {.value = ZelkorACPwrAcquisitionTriggerSourceBus, .words = {"BUS"}},
    {.value = ZelkorACPwrAcquisitionTriggerSourceExternal, .words = {"EXT"}},
    {.value = ZelkorACPwrAcquisitionTriggerSourceTTL, .words = {"TTLT"}},
    {.value = ZelkorACPwrAcquisitionTriggerSourceSynchronize, .words = {"SYNC"}},
};
ZK_VOCABULARY(ZelkorACPwrAcquisitionTriggerSourceEnum,
    ZK_MEMBER("IZelkorACPwrTriggerAcquisition.Source", kAcquisitionTriggerSource));

// ---- avionics test suites -----------------------------------------------------------------------

constexpr WordRow kDO160TestStandard[] = {
    {.value = ZelkorACPwrDO160TestStandardRTCA, .words = {"RTCA"}},
    {.value = ZelkorACPwrDO160TestStandardRTCA2, .words = {"RTCA2"}},
    {.value = ZelkorACPwrDO160TestStandardEuroCAE, .words = {"EUR", "EUROCAE"}},
    {.value = ZelkorACPwrDO160TestStandardAirbus, .words = {"AIRB", "AIRBUS"}},
};
ZK_VOCABULARY(ZelkorACPwrDO160TestStandardEnum, ZK_MEMBER("IZelkorACPwrDO160.Standard", kDO160TestStandard));

// The digits are wire words for the groups of that name. The row alone ties a word to its
// enumerator, so the enumerator's number need not equal the digit.
constexpr WordRow kDO160EquipmentGroup[] = {
    {.value = ZelkorACPwrDO160EquipmentGroupACF, .words = {"ACF"}},
    {.value = ZelkorACPwrDO160EquipmentGroupANF, .words = {"ANF"}},
    {.value = ZelkorACPwrDO160EquipmentGroupAWF, .words = {"AWF"}},
    {.value = ZelkorACPwrDO160EquipmentGroup1, .words = {"1"}},
    {.value = ZelkorACPwrDO160EquipmentGroup2, .words = {"2"}},
    {.value = ZelkorACPwrDO160EquipmentGroup3, .words = {"3"}},
    {.value = ZelkorACPwrDO160EquipmentGroupNotApplicable, .words = {"N/A"}},
};
ZK_VOCABULARY(ZelkorACPwrDO160EquipmentGroupEnum, ZK_MEMBER("IZelkorACPwrDO160.Group", kDO160EquipmentGroup));

constexpr WordRow kMIL704TestStandard[] = {
    {.value = ZelkorACPwrMIL704TestStandardD, .words = {"D"}},
    {.value = ZelkorACPwrMIL704TestStandardE, .words = {"E"}},
    {.value = ZelkorACPwrMIL704TestStandardF, .words = {"F"}},
};
ZK_VOCABULARY(ZelkorACPwrMIL704TestStandardEnum, ZK_MEMBER("IZelkorACPwrMIL704.Version", kMIL704TestStandard));

// The words are frequencies in hertz, not enumerator numbers: a caller passes the enumerator for
// 400 Hz and "400" is what goes out. A frequency without a row has no word.
constexpr WordRow kMS704TestFrequency[] = {
    {.value = ZelkorACPwrMS704TestFrequency60Hz, .words = {"60"}},
    {.value = ZelkorACPwrMS704TestFrequency360Hz, .words = {"360"}},
    {.value = ZelkorACPwrMS704TestFrequency400Hz, .words = {"400"}},
    {.value = ZelkorACPwrMS704TestFrequency600Hz, .words = {"600"}},
    {.value = ZelkorACPwrMS704TestFrequency800Hz, .words = {"800"}},
};
ZK_VOCABULARY(ZelkorACPwrMS704TestFrequencyEnum, ZK_MEMBER("IZelkorACPwrMS704.Frequency", kMS704TestFrequency));

constexpr WordRow kMS704TestGroup[] = {
    {.value = ZelkorACPwrMS704TestGroupSAC, .words = {"SAC"}},
    {.value = ZelkorACPwrMS704TestGroupTAC, .words = {"TAC"}},
    {.value = ZelkorACPwrMS704TestGroupSVF, .words = {"SVF"}},
    {.value = ZelkorACPwrMS704TestGroupTVF, .words = {"TVF"}},
    {.value = ZelkorACPwrMS704TestGroupSXF, .words = {"SXF"}},
};
ZK_VOCABULARY(ZelkorACPwrMS704TestGroupEnum, ZK_MEMBER("IZelkorACPwrMS704.Group", kMS704TestGroup));

constexpr WordRow kMS704TestStandard[] = {
    {.value = ZelkorACPwrMS704TestStandardA, .words = {"A"}},
    {.value = ZelkorACPwrMS704TestStandardB, .words = {"B"}},
    {.value = ZelkorACPwrMS704TestStandardC, .words = {"C"}},
    {.value = ZelkorACPwrMS704TestStandardD, .words = {"D"}},
    {.value = ZelkorACPwrMS704TestStandardE, .words = {"E"}},
    {.value = ZelkorACPwrMS704TestStandardF, .words = {"F"}},
};
ZK_VOCABULARY(ZelkorACPwrMS704TestStandardEnum, ZK_MEMBER("IZelkorACPwrMS704.Revision", kMS704TestStandard));

constexpr WordRow kMS704StepMode[] = {
    {.value = ZelkorACPwrMS704StepModeSingle, .words = {"SING"}},
    {.value = ZelkorACPwrMS704StepModeContinuous, .words = {"CONT"}},
};
ZK_VOCABULARY(ZelkorACPwrMS704StepModeEnum, ZK_MEMBER("IZelkorACPwrMS704.StepMode", kMS704StepMode));

#undef ZK_MEMBER
#undef ZK_VOCABULARY

// ---- building -------------------------------------------------------------------------------------

template <typename T>
std::vector<std::unique_ptr<CEnumCommand<T>>> BuildTables(const MemberVocabulary& member)
{
    // Collects one table for each model key in use, in declared order: one for a member made with
    // ZK_MEMBER, two for the active phase.
    std::vector<std::unique_ptr<CEnumCommand<T>>> tables;
    for (const ModelTable& table : member.tables) {
        // An omitted second table is value-initialised, which leaves its key null and its rows
        // empty. Without this test a null pointer would be used to construct the key string.
        if (!table.modelKey) continue;
        // This list dies at the end of each pass, so the table built from it cannot go on using
        // the span it is given. The word pointers inside are literals and stay valid.
        std::vector<EnumCommandEntry<T>> entries;
        entries.reserve(table.rows.size());
        // Both word pointers are always passed, so the entry has to cope with a null second one,
        // as in the row for "AC". The cast loses nothing for booleans: their rows hold 1, -1 and
        // 0, which all fit in 16 bits.
        for (const WordRow& row : table.rows)
            entries.emplace_back(static_cast<T>(row.value), std::initializer_list<const char*>{row.words[0], row.words[1]});
        // Each table is allocated by itself, so its address stays the same when the vector grows
        // or is moved, and a pointer to a table remains good for as long as the table's owner
        // lives.
        tables.push_back(std::make_unique<CEnumCommand<T>>(CStrA(table.modelKey),
                                                           std::span<const EnumCommandEntry<T>>(entries)));
    }
    return tables;
}

// Every enumeration's words are 32-bit values, so one converter type serves them all; only the
// 16-bit switches keep their own. (A converter type per enumeration made this unit the slowest of
// the build by far, and every type library edit rebuilds it.)
template <typename T>
using ValueOf = std::conditional_t<std::is_same_v<T, VARIANT_BOOL>, VARIANT_BOOL, long>;
// All the enumerations come out as the same converter type here, so BuildOnce exists in two forms,
// one for long and one for VARIANT_BOOL. What tells enumerations apart is their slot array, not
// their converter type.
template <typename T>
using ConverterOf = CEnumCommandConverter<ValueOf<T>>;

// One lock for every build of either converter type. It is not recursive, so nothing that runs
// during a build may ask for another converter. As a local static it is constructed on first use,
// whatever the start-up order of other units.
std::mutex& BuildLock()
{
    static std::mutex lock;
    return lock;
}

// Each member's converter is built on its first request and published once into its slot; it lives
// until the library unloads. A failed build publishes nothing and is retried by the next request.
template <typename C>
C* BuildOnce(std::atomic<C*>& slot, const MemberVocabulary& member)
{
    // The usual path once a converter exists, and it takes no lock. The acquire pairs with the
    // release store below, so a thread that sees the pointer also sees the finished converter
    // behind it.
    if (C* built = slot.load(std::memory_order_acquire)) return built;
    std::lock_guard<std::mutex> lock(BuildLock());
    // Checked again because two threads can both find the slot empty: the first builds and
    // publishes, and the second, having waited for the lock, must take that result instead of
    // building a duplicate. Relaxed order is enough since the lock already orders the two.
    if (C* built = slot.load(std::memory_order_relaxed)) return built;
    // One container per converter type, not per slot, so converters of different enumerations sit
    // side by side in it. Adding to it is a write to shared data and has to stay under the lock.
    static std::deque<C> converters;  // never moves what it holds
    // The value type comes from the converter, so the tables are built for long or VARIANT_BOOL
    // and not for the enumeration. The tables are complete before the container is touched; if
    // anything throws, the slot is still null and the lock is released.
    C& converter = converters.emplace_back(BuildTables<typename C::Table::ValueType>(member));
    // Must stay the last step: once the pointer is stored, other threads use the converter without
    // the lock.
    slot.store(&converter, std::memory_order_release);
    return &converter;
}

// Kept per enumeration although the converter type is shared. If the array depended on the
// converter type alone, member 0 of the display mode and member 0 of the output mode would use the
// same slot and get each other's words.
template <typename T>
std::atomic<ConverterOf<T>*>* SlotsOf()
{
    static std::atomic<ConverterOf<T>*> slots[std::size(Vocabulary<T>::members)] = {};
    return slots;
}

// A linear search in which the index found picks both the member's tables and its slot, so the two
// arrays have to keep the same order and length. For the output mode,
// "izelkoracpwrsystempoweronsetup.voltagemode" fails at 0, matches at 1 and uses slot 1. If a name
// were listed twice, the later entry would not be reached.
template <typename T>
ConverterOf<T>* FindMemberConverter(std::string_view memberFullName)
{
    constexpr auto& members = Vocabulary<T>::members;
    for (size_t i = 0; i < std::size(members); ++i)
        if (memberFullName.empty() || EqualsNoCase(memberFullName, members[i].fullName))
            return BuildOnce(SlotsOf<T>()[i], members[i]);
    return nullptr;
}

// The fallback has no position in the member list, so it has a slot of its own. It is built and
// published in the same way as the others.
CEnumCommandConverter<VARIANT_BOOL>* DefaultBoolConverter()
{
    static std::atomic<CEnumCommandConverter<VARIANT_BOOL>*> slot{nullptr};
    return BuildOnce(slot, kBoolDefaultMember);
}

using ConverterGetter = IEnumCommandConverter* (*)(std::string_view);

} // namespace

// An unlisted name gives the fallback converter, so callers need no null check for it. A build can
// still throw, for instance when memory runs out, and that passes through to the caller.
const CEnumCommandConverter<VARIANT_BOOL>* GetBoolCommandConverter(std::string_view memberFullName)
{
    if (auto* converter = FindMemberConverter<VARIANT_BOOL>(memberFullName)) return converter;
    return DefaultBoolConverter();
}

// The branch is chosen at compile time because the fallback holds boolean words, which would be
// wrong for any enumeration. An unlisted boolean member gets the fallback; the display mode asked
// for "IZelkorACPwrOutput.Mode" gives null, although that member has words under another type.
template <typename T>
IEnumCommandConverter* GetEnumCommandConverter(std::string_view memberFullName)
{
    if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
        if (auto* converter = FindMemberConverter<VARIANT_BOOL>(memberFullName)) return converter;
        return DefaultBoolConverter();
    } else {
        return FindMemberConverter<T>(memberFullName);
    }
}

// Reads the constant list and builds no converter. The boolean fallback is not among the names,
// and the pointers stay valid after the vector is gone.
template <typename T>
std::vector<const char*> GetVocabularyMembers()
{
    std::vector<const char*> names;
    for (const MemberVocabulary& member : Vocabulary<T>::members) names.push_back(member.fullName);
    return names;
}

// The header declares these templates without bodies, so other units can link only against the
// instantiations made here. The boolean needs its own two lines because its name does not fit the
// pattern the macro below pastes together.
template IEnumCommandConverter* GetEnumCommandConverter<VARIANT_BOOL>(std::string_view);
template std::vector<const char*> GetVocabularyMembers<VARIANT_BOOL>();
#define ZK_INSTANTIATE(Name)                                                                              \
    template IEnumCommandConverter* GetEnumCommandConverter<ZelkorACPwr##Name##Enum>(std::string_view); \
    template std::vector<const char*> GetVocabularyMembers<ZelkorACPwr##Name##Enum>();
// Ties the header's list to the tables above: a name added to the list without a ZK_VOCABULARY
// entry stops the build here. An entry whose name is missing from the list compiles, but gets no
// getter for other units and no spelling in the map below.
ZK_ENUM_VOCABULARY_TYPES(ZK_INSTANTIATE)
#undef ZK_INSTANTIATE

IEnumCommandConverter* FindEnumCommandConverter(std::string_view typeName, std::string_view memberFullName)
{
    // Every alias of every type, built once. No alias belongs to two types.
    static const NoCaseMap<ConverterGetter> byName = [] {
        // Filled once, by the first caller, while others arriving at the same time wait for it. It
        // stores function pointers, so filling it builds no converters.
        NoCaseMap<ConverterGetter> map;
        map.emplace("VARIANT_BOOL", &GetEnumCommandConverter<VARIANT_BOOL>);
// For DisplayMode the spellings are "DisplayMode", "ZelkorACPwrDisplayModeEnum",
// "ZelkorACPwrDisplayMode" and "DisplayModeEnum", all leading to the same getter and so to the
// same slots.
#define ZK_ALIASES(Name)                                                                       \
        for (const char* alias : {#Name, "ZelkorACPwr" #Name "Enum", "ZelkorACPwr" #Name, #Name "Enum"}) \
            map.emplace(alias, &GetEnumCommandConverter<ZelkorACPwr##Name##Enum>);
        ZK_ENUM_VOCABULARY_TYPES(ZK_ALIASES)
#undef ZK_ALIASES
        return map;
    }();
    // Null has two causes that the caller cannot tell apart: no such type name, or a getter that
    // does not list the member. For "displaymode" and "IZelkorACPwrDisplay.Mode" the getter is
    // found, the member matches at index 0, and the converter with "NORM" and "TEXT" is returned.
    const ConverterGetter* getter = Find(byName, typeName);
    return getter ? (*getter)(memberFullName) : nullptr;
}

} // namespace zk
