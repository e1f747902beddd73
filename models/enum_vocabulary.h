// The driver's command vocabulary: for every member that writes or reads an enumerated or boolean
// value through an enum item ("%{ZelkorACPwrDisplayModeEnum}s"), the converter holding its words.
// One converter per member and type, built on the first request for that member and kept until the
// library unloads; callers borrow the pointer and never free it. The type library's header is not
// needed here (only the source with the words and callers naming an enumeration include it), so a
// type library edit does not rebuild every user of the vocabulary.
#pragma once
#include "models/enum_command.h"
#include <oleauto.h>

namespace zk {

// The enumerations that have words, by the (Name) of ZelkorACPwr(Name)Enum. "OuputFrequencyMode" is
// spelled as the type library spells it.
#define ZK_ENUM_VOCABULARY_TYPES(X)                                                                   \
    X(ALCMode) X(AcquisitionTriggerSource) X(DFISource) X(DO160EquipmentGroup) X(DO160TestStandard)   \
    X(DisplayMode) X(InstrumentMode) X(ListStepMode) X(MIL704TestStandard) X(MS704StepMode)           \
    X(MS704TestFrequency) X(MS704TestGroup) X(MS704TestStandard) X(MeasurementCoupling)               \
    X(MeasurementDataFormat) X(OuputFrequencyMode) X(OutputFrequencySlewMode) X(OutputMode)           \
    X(OutputPhase) X(OutputVoltageMode) X(PhaseSynchronizationMode) X(PowerOnClockMode)               \
    X(PowerOnOutputConfiguration) X(PowerOnState) X(ProtectionMode) X(PulseHoldMode)                  \
    X(ReferenceSource) X(RelayState) X(RemoteInhibitMode) X(SynchronizingTriggerSource)               \
    X(TTLTriggerMode) X(TTLTriggerSource) X(TransientTriggerSource) X(TriggerState) X(VoltageRange)   \
    X(VoltageSense) X(WaveformMode)

// The converter of a member, chosen by its full name ("IZelkorACPwrDisplay.Mode"), compared whole
// and without case in the listed order; the empty name gives the first listed member's. Unlisted
// names give null, except for VARIANT_BOOL, whose getter hands them the default converter.
// Defined for VARIANT_BOOL and for each type of ZK_ENUM_VOCABULARY_TYPES.
template <typename T>
IEnumCommandConverter* GetEnumCommandConverter(std::string_view memberFullName);

// The boolean getter with its typed result, for readers that want a VARIANT_BOOL back.
const CEnumCommandConverter<VARIANT_BOOL>* GetBoolCommandConverter(std::string_view memberFullName);

// The converter for an enum item: the type by name ("VARIANT_BOOL", or for ZelkorACPwr(Name)Enum any
// of (Name), ZelkorACPwr(Name)Enum, ZelkorACPwr(Name), (Name)Enum; without case), then the member.
// Null for a type without words or a member without a table for the type.
IEnumCommandConverter* FindEnumCommandConverter(std::string_view typeName, std::string_view memberFullName);

// The member full names that have a converter of the type, in lookup order (tests, diagnostics).
template <typename T>
std::vector<const char*> GetVocabularyMembers();

} // namespace zk
