// The IviACPwr class interfaces as the driver and phase classes take them: one class template per
// interface (over the class D that implements it), every member of the interface declared in its
// published order, so the object's vtable for the interface is the one a client compiled against
// the published definitions calls through, and the object may answer QueryInterface for it.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include "phase/output_phase.h"
#include "phase/output_phases.h"
#include "phase/measurements.h"
#include "phase/ramps.h"
#include "phase/voltage_protection.h"
#include "phase/dc_generation.h"
#include "phase/impedance.h"
#include "phase/arb_waveform.h"
#include "phase/external_sync.h"
#include "ZelkorACPwr/types.h"

namespace zk {

// The members of IIviACPwrOutputPhases for the driver class D.
template <class D>
class IviACPwrOutputPhasesImpl : public IIviACPwrOutputPhases {
public:
    // The body checks nothing itself. The arguments after the hook go on in the hook's own order,
    // so a parameter changed here has to change in the hook too. MinFrequency and MaxFrequency
    // have the same type, and the compiler would not notice if they were swapped.
    STDMETHODIMP QueryFrequencyRangeCapabilities(LONG Range, double* MinFrequency, double* MaxFrequency) override
    { return Frame::Member(Node(), rows::ivi_phases::QueryFrequencyRangeCapabilities, &IviOutputPhasesQueryFrequencyRangeCapabilitiesHook, Range, MinFrequency, MaxFrequency); }
    // Group is the only argument and no result comes back here; the values are read through
    // FetchMeasurement and FetchMeasurementArray of the phase interface.
    STDMETHODIMP InitiateMeasurement(IviACPwrMeasurementGroupEnum Group) override
    { return Frame::Member(Node(), rows::ivi_phases::InitiateMeasurement, &IviOutputPhasesInitiateMeasurementHook, Group); }
    // Three doubles in a row: start, end, duration. Their order is all that tells them apart.
    STDMETHODIMP RampFrequency(double StartFrequency, double EndFrequency, double Duration) override
    { return Frame::Member(Node(), rows::ivi_phases::RampFrequency, &IviOutputPhasesRampFrequencyHook, StartFrequency, EndFrequency, Duration); }
    // IviAbortRampHook also serves AbortVoltageRamp of the phase interface. The two calls differ
    // in their row and node, so a change to the hook has to suit both.
    STDMETHODIMP AbortFrequencyRamp() override { return Frame::Member(Node(), rows::ivi_phases::AbortFrequencyRamp, &IviAbortRampHook); }
    // This returns an interface pointer but goes through Member with its own hook, because the
    // object depends on Name, which Frame::Child is not given in the calls here. By COM's rules
    // the caller releases the pointer.
    STDMETHODIMP get_Item(BSTR Name, IIviACPwrOutputPhase** val) override { return Frame::Member(Node(), rows::ivi_phases::GetItem, &IviOutputPhasesGetItemHook, Name, val); }
    // The string is an output BSTR, which by COM's rules the caller frees with SysFreeString.
    STDMETHODIMP get_Name(LONG Index, BSTR* val) override { return Frame::Member(Node(), rows::ivi_phases::GetName, &IviOutputPhasesGetNameHook, Index, val); }
    // NumPhases and Count have separate rows and hooks; nothing in this class ties their answers
    // together.
    STDMETHODIMP get_NumPhases(LONG* val) override { return Frame::Member(Node(), rows::ivi_phases::GetNumPhases, &IviOutputPhasesGetNumPhasesHook, val); }
    STDMETHODIMP get_NumFrequencyRanges(LONG* val) override { return Frame::Member(Node(), rows::ivi_phases::GetNumFrequencyRanges, &IviOutputPhasesGetNumFrequencyRangesHook, val); }
    STDMETHODIMP get_FrequencyRange(double* val) override { return Frame::Member(Node(), rows::ivi_phases::GetFrequencyRange, &IviOutputPhasesGetFrequencyRangeHook, val); }
    // FrequencyRange is a double, while QueryFrequencyRangeCapabilities takes its Range as a LONG:
    // a value passed to one is not meant for the other.
    STDMETHODIMP put_FrequencyRange(double val) override { return Frame::Member(Node(), rows::ivi_phases::PutFrequencyRange, &IviOutputPhasesPutFrequencyRangeHook, val); }
    // Frame::Child takes the child's interface ID and no hook. The ID and the type of val have to
    // name the same interface, since the client uses the pointer as that type.
    STDMETHODIMP get_ExternalSync(IIviACPwrExternalSync** val) override { return Frame::Child(Node(), rows::ivi_phases::GetExternalSync, IID_IIviACPwrExternalSync, val); }
    STDMETHODIMP get_Frequency(double* val) override { return Frame::Member(Node(), rows::ivi_phases::GetFrequency, &IviOutputPhasesGetFrequencyHook, val); }
    // The value goes to the hook unchanged, so any limit on it has to be applied there or by the
    // frame through the row.
    STDMETHODIMP put_Frequency(double val) override { return Frame::Member(Node(), rows::ivi_phases::PutFrequency, &IviOutputPhasesPutFrequencyHook, val); }
    STDMETHODIMP get_Count(LONG* val) override { return Frame::Member(Node(), rows::ivi_phases::GetCount, &IviOutputPhasesGetCountHook, val); }
    // IviRampBusyHook is shared with get_VoltageRampBusy. The result is a VARIANT_BOOL, whose true
    // value is -1, not 1.
    STDMETHODIMP get_FrequencyRampBusy(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_phases::GetFrequencyRampBusy, &IviRampBusyHook, val); }

private:
    // D derives from this template with itself as the argument, so the cast reaches the whole
    // object without a stored pointer. The result then converts to CNode&, which requires D to
    // have CNode as one accessible, unambiguous base. D may still be incomplete where it names
    // this base, because the body is compiled only when it is used.
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrArbWaveform for the driver class D.
template <class D>
class IviACPwrArbWaveformImpl : public IIviACPwrArbWaveform {
public:
    // The name travels on to the driver's Delete as the same BSTR once the hook's rules have
    // passed.
    STDMETHODIMP Clear(BSTR WaveformName) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::Clear, &IviArbWaveformClearHook, WaveformName); }
    // The list comes back as one comma-separated BSTR, not as an array, and belongs to the caller
    // afterwards.
    STDMETHODIMP QueryCatalog(IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::QueryCatalog, &IviArbWaveformQueryCatalogHook, CatalogType, Catalog); }
    // WaveformData is an input in spite of its double pointer: the hook reads *WaveformData, and
    // the row's "*WaveformData" entry names the VT_R8 array the frame checks.
    STDMETHODIMP Write(BSTR WaveformName, SAFEARRAY** WaveformData) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::Write, &IviArbWaveformWriteHook, WaveformName, WaveformData); }
    // The hook asks the driver for FixedWaveformCount and adds the user places to it, so a change
    // to the fixed count carries over to this answer.
    STDMETHODIMP get_NumWaveformsMax(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetNumWaveformsMax, &IviArbWaveformGetNumWaveformsMaxHook, val); }
    // Outside simulation the hook answers with the constant 1024 and asks the instrument nothing.
    STDMETHODIMP get_NumOptimalDataPoints(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetNumOptimalDataPoints, &IviArbWaveformGetNumOptimalDataPointsHook, val); }
    STDMETHODIMP get_FixedWaveformCount(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetFixedWaveformCount, &IviArbWaveformGetFixedWaveformCountHook, val); }
    // User and available counts add up to 50 for an unchanged catalog of n names: (n - 3) + (53 -
    // n).
    STDMETHODIMP get_UserWaveformCount(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetUserWaveformCount, &IviArbWaveformGetUserWaveformCountHook, val); }
    STDMETHODIMP get_AvailableWaveformCount(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetAvailableWaveformCount, &IviArbWaveformGetAvailableWaveformCountHook, val); }

private:
    // The base for this interface lies at its own offset inside D, and the cast makes the
    // adjustment; a reinterpret_cast would give a wrong address. Being private, this Node() serves
    // this template's members alone.
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrExternalSync for the driver class D.
template <class D>
class IviACPwrExternalSyncImpl : public IIviACPwrExternalSync {
public:
    // Both settings reach one hook in a single call. Nothing here routes them through put_Enabled
    // and put_PhaseOffset, so a rule added to a setter's hook has to be considered for Configure's
    // as well.
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double PhaseOffset) override
    { return Frame::Member(Node(), rows::ivi_external_sync::Configure, &IviExternalSyncConfigureHook, Enabled, PhaseOffset); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::GetEnabled, &IviExternalSyncGetEnabledHook, val); }
    // The flag is passed on as given: a client that sends 1 instead of VARIANT_TRUE (-1) has 1
    // arrive at the frame, so a test against VARIANT_TRUE alone would miss it.
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::PutEnabled, &IviExternalSyncPutEnabledHook, val); }
    STDMETHODIMP get_PhaseOffset(double* val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::GetPhaseOffset, &IviExternalSyncGetPhaseOffsetHook, val); }
    // No unit is converted and no angle wrapped here; the hook's side receives the client's
    // number.
    STDMETHODIMP put_PhaseOffset(double val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::PutPhaseOffset, &IviExternalSyncPutPhaseOffsetHook, val); }
    // Locked is a state to read, so there is no setter beside it.
    STDMETHODIMP get_Locked(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::GetLocked, &IviExternalSyncGetLockedHook, val); }

private:
    // The members take the driver's node here, not a phase's: external synchronization is reached
    // from the phases collection, not from a single phase.
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrOutputPhase for the phase class D.
template <class D>
class IviACPwrOutputPhaseImpl : public IIviACPwrOutputPhase {
public:
    // The limits are asked for by range and waveform together, so both inputs have to reach the
    // hook. The outputs follow, minimum first.
    STDMETHODIMP QueryVoltageRangeCapabilities(LONG Range, BSTR WaveformName, double* MinVoltage, double* MaxVoltage) override
    { return Frame::Member(Node(), rows::ivi_phase::QueryVoltageRangeCapabilities, &IviOutputPhaseQueryVoltageRangeCapabilitiesHook, Range, WaveformName, MinVoltage, MaxVoltage); }
    // The current ramp has its own hooks for starting and aborting; it does not share the abort
    // hook that the voltage and frequency ramps use.
    STDMETHODIMP RampCurrent(double StartCurrent, double EndCurrent, double Duration) override
    { return Frame::Member(Node(), rows::ivi_phase::RampCurrent, &IviOutputPhaseRampCurrentHook, StartCurrent, EndCurrent, Duration); }
    // The enum is a different type from the one FetchMeasurement takes, so the two members'
    // measurement types cannot be mixed up without a cast. By COM's rules the caller destroys the
    // returned array.
    STDMETHODIMP FetchMeasurementArray(IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement) override
    { return Frame::Member(Node(), rows::ivi_phase::FetchMeasurementArray, &IviOutputPhaseFetchMeasurementArrayHook, MeasurementType, Measurement); }
    STDMETHODIMP RampVoltage(double StartVoltage, double EndVoltage, double Duration) override
    { return Frame::Member(Node(), rows::ivi_phase::RampVoltage, &IviOutputPhaseRampVoltageHook, StartVoltage, EndVoltage, Duration); }
    // The node passed is the phase's, where AbortFrequencyRamp passes the driver's to the same
    // hook.
    STDMETHODIMP AbortVoltageRamp() override { return Frame::Member(Node(), rows::ivi_phase::AbortVoltageRamp, &IviAbortRampHook); }
    STDMETHODIMP FetchMeasurement(IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement) override
    { return Frame::Member(Node(), rows::ivi_phase::FetchMeasurement, &IviOutputPhaseFetchMeasurementHook, MeasurementType, Measurement); }
    STDMETHODIMP AbortCurrentRamp() override { return Frame::Member(Node(), rows::ivi_phase::AbortCurrentRamp, &IviOutputPhaseAbortCurrentRampHook); }
    // No hook is passed, so the row alone describes how the value is obtained. A change in that
    // behaviour belongs in the row, or needs a hook added here.
    STDMETHODIMP get_CurrentLimit(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetCurrentLimit, val); }
    STDMETHODIMP put_CurrentLimit(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutCurrentLimit, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override { return Frame::Member(Node(), rows::ivi_phase::GetEnabled, val); }
    // This setter works from its row alone too, so no code of this class sees or corrects the
    // flag.
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override { return Frame::Member(Node(), rows::ivi_phase::PutEnabled, val); }
    STDMETHODIMP get_NumVoltageRanges(LONG* val) override { return Frame::Member(Node(), rows::ivi_phase::GetNumVoltageRanges, &IviOutputPhaseGetNumVoltageRangesHook, val); }
    STDMETHODIMP get_VoltageLevel(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetVoltageLevel, val); }
    STDMETHODIMP put_VoltageLevel(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutVoltageLevel, val); }
    STDMETHODIMP get_Waveform(BSTR* val) override { return Frame::Member(Node(), rows::ivi_phase::GetWaveform, &IviOutputPhaseGetWaveformHook, val); }
    // Unlike the level and the angle, the waveform name goes through a hook in both directions, so
    // the pair of hooks has to agree on how names are written.
    STDMETHODIMP put_Waveform(BSTR val) override { return Frame::Member(Node(), rows::ivi_phase::PutWaveform, &IviOutputPhasePutWaveformHook, val); }
    STDMETHODIMP get_PhaseAngle(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetPhaseAngle, val); }
    STDMETHODIMP put_PhaseAngle(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutPhaseAngle, val); }
    STDMETHODIMP get_VoltageRange(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetVoltageRange, &IviOutputPhaseGetVoltageRangeHook, val); }
    // The range is given as a double, not as the LONG number that QueryVoltageRangeCapabilities
    // takes.
    STDMETHODIMP put_VoltageRange(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutVoltageRange, &IviOutputPhasePutVoltageRangeHook, val); }
    // The sub-interfaces of a phase are handed out by Frame::Child, each with its own row and
    // interface ID. By COM's rules every pointer obtained this way is released by the client.
    STDMETHODIMP get_Impedance(IIviACPwrImpedance** val) override { return Frame::Child(Node(), rows::ivi_phase::GetImpedance, IID_IIviACPwrImpedance, val); }
    STDMETHODIMP get_CurrentProtection(IIviACPwrCurrentProtection** val) override
    { return Frame::Child(Node(), rows::ivi_phase::GetCurrentProtection, IID_IIviACPwrCurrentProtection, val); }
    STDMETHODIMP get_VoltageProtection(IIviACPwrVoltageProtection** val) override
    { return Frame::Child(Node(), rows::ivi_phase::GetVoltageProtection, IID_IIviACPwrVoltageProtection, val); }
    STDMETHODIMP get_DCGeneration(IIviACPwrDCGeneration** val) override { return Frame::Child(Node(), rows::ivi_phase::GetDCGeneration, IID_IIviACPwrDCGeneration, val); }
    STDMETHODIMP get_VoltageRampBusy(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_phase::GetVoltageRampBusy, &IviRampBusyHook, val); }
    // The hook is not the one behind the other two busy flags: IviNeverOnHook also answers
    // get_UnderEnabled of the voltage protection, so a change to it affects both members.
    STDMETHODIMP get_CurrentRampBusy(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_phase::GetCurrentRampBusy, &IviNeverOnHook, val); }

private:
    // D is a phase class here, so the hooks find the phase's node in call.node while call.driver
    // still leads to the driver. This is how a hook shared with the driver's interfaces can act
    // for a phase.
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrImpedance for the phase class D.
template <class D>
class IviACPwrImpedanceImpl : public IIviACPwrImpedance {
public:
    // Resistance comes before inductance, both as double; swapped arguments would compile.
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue) override
    { return Frame::Member(Node(), rows::ivi_impedance::Configure, &IviImpedanceConfigureHook, Enabled, ResistiveValue, InductiveValue); }
    // Four outputs of one type, the resistive pair first and the inductive pair second, each with
    // its minimum before its maximum. The call below has to keep that order.
    STDMETHODIMP QueryCapabilities(double* ResistiveMin, double* ResistiveMax, double* InductiveMin, double* InductiveMax) override
    {
        return Frame::Member(Node(), rows::ivi_impedance::QueryCapabilities, &IviImpedanceQueryCapabilitiesHook, ResistiveMin,
                             ResistiveMax, InductiveMin, InductiveMax);
    }
    STDMETHODIMP get_Inductive(double* val) override { return Frame::Member(Node(), rows::ivi_impedance::GetInductive, &IviImpedanceGetInductiveHook, val); }
    // Setting one component names only that component; a client that wants to pass both and the
    // enable flag in one call has Configure.
    STDMETHODIMP put_Inductive(double val) override { return Frame::Member(Node(), rows::ivi_impedance::PutInductive, &IviImpedancePutInductiveHook, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_impedance::GetEnabled, &IviImpedanceGetEnabledHook, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_impedance::PutEnabled, &IviImpedancePutEnabledHook, val); }
    STDMETHODIMP get_Resistive(double* val) override { return Frame::Member(Node(), rows::ivi_impedance::GetResistive, &IviImpedanceGetResistiveHook, val); }
    STDMETHODIMP put_Resistive(double val) override { return Frame::Member(Node(), rows::ivi_impedance::PutResistive, &IviImpedancePutResistiveHook, val); }

private:
    // The cast is resolved at compile time and has no runtime check, so a class must pass itself
    // as D: passing another class that also derives from its own instance of this template would
    // compile and yield a wrong node.
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrCurrentProtection for the phase class D.
template <class D>
class IviACPwrCurrentProtectionImpl : public IIviACPwrCurrentProtection {
public:
    // Configure needs a hook because it takes three values, while the single setters below work
    // from their rows alone. Threshold precedes Delay, and both are doubles.
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double Threshold, double Delay) override
    { return Frame::Member(Node(), rows::ivi_current_protection::Configure, &IviCurrentProtectionConfigureHook, Enabled, Threshold, Delay); }
    // There is no argument and no hook: the row has to describe the whole action.
    STDMETHODIMP Reset() override { return Frame::Member(Node(), rows::ivi_current_protection::Reset); }
    STDMETHODIMP get_Delay(double* val) override { return Frame::Member(Node(), rows::ivi_current_protection::GetDelay, val); }
    STDMETHODIMP put_Delay(double val) override { return Frame::Member(Node(), rows::ivi_current_protection::PutDelay, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override { return Frame::Member(Node(), rows::ivi_current_protection::GetEnabled, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override { return Frame::Member(Node(), rows::ivi_current_protection::PutEnabled, val); }
    STDMETHODIMP get_Threshold(double* val) override { return Frame::Member(Node(), rows::ivi_current_protection::GetThreshold, val); }
    STDMETHODIMP put_Threshold(double val) override { return Frame::Member(Node(), rows::ivi_current_protection::PutThreshold, val); }
    // This is the one getter of the interface with a hook; the other three read through their
    // rows.
    STDMETHODIMP get_Tripped(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_current_protection::GetTripped, &IviCurrentProtectionGetTrippedHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrVoltageProtection for the phase class D.
template <class D>
class IviACPwrVoltageProtectionImpl : public IIviACPwrVoltageProtection {
public:
    // Flags first, then limits, and within each pair under comes before over. Each pair shares one
    // type, so the compiler would not catch an exchange.
    STDMETHODIMP Configure(VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double UnderLimit, double OverLimit) override
    {
        return Frame::Member(Node(), rows::ivi_voltage_protection::Configure, &IviVoltageProtectionConfigureHook, UnderEnabled,
                             OverEnabled, UnderLimit, OverLimit);
    }
    STDMETHODIMP Reset() override { return Frame::Member(Node(), rows::ivi_voltage_protection::Reset); }
    STDMETHODIMP get_OverEnabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetOverEnabled, &IviVoltageProtectionGetOverEnabledHook, val); }
    // Unlike the enable flag of the current protection, this one passes through a hook, so its row
    // is not the whole story when its behaviour is changed.
    STDMETHODIMP put_OverEnabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutOverEnabled, &IviVoltageProtectionPutOverEnabledHook, val); }
    STDMETHODIMP get_OverLimit(double* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetOverLimit, &IviVoltageProtectionGetOverLimitHook, val); }
    STDMETHODIMP put_OverLimit(double val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutOverLimit, &IviVoltageProtectionPutOverLimitHook, val); }
    // The getter uses the shared IviNeverOnHook, while the setter has a hook of its own, so the
    // two have to be read together to see what a client gets back.
    STDMETHODIMP get_UnderEnabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetUnderEnabled, &IviNeverOnHook, val); }
    STDMETHODIMP put_UnderEnabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutUnderEnabled, &IviVoltageProtectionPutUnderEnabledHook, val); }
    STDMETHODIMP get_UnderLimit(double* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetUnderLimit, &IviVoltageProtectionGetUnderLimitHook, val); }
    STDMETHODIMP put_UnderLimit(double val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutUnderLimit, &IviVoltageProtectionPutUnderLimitHook, val); }
    // One flag covers the interface: it has no output that tells an upper trip from a lower one.
    STDMETHODIMP get_Tripped(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetTripped, &IviVoltageProtectionGetTrippedHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrDCGeneration for the phase class D.
template <class D>
class IviACPwrDCGenerationImpl : public IIviACPwrDCGeneration {
public:
    // Mode and level go to one hook together, so the order in which the two take effect is decided
    // there and not by the client.
    STDMETHODIMP Configure(IviACPwrDCGenerationEnum Mode, double DCVoltageLevel) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::Configure, &IviDCGenerationConfigureHook, Mode, DCVoltageLevel); }
    STDMETHODIMP QueryCapabilities(LONG Range, double* Minimum, double* Maximum) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::QueryCapabilities, &IviDCGenerationQueryCapabilitiesHook, Range, Minimum, Maximum); }
    // A range is asked for by its bounds as doubles here, whereas QueryCapabilities identifies one
    // by a LONG.
    STDMETHODIMP ConfigureRange(double Minimum, double Maximum) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::ConfigureRange, &IviDCGenerationConfigureRangeHook, Minimum, Maximum); }
    STDMETHODIMP get_Mode(IviACPwrDCGenerationEnum* val) override { return Frame::Member(Node(), rows::ivi_dc_generation::GetMode, val); }
    // The setter has a hook although the getter works from its row alone, so the two rows cannot
    // be treated as a plain matched pair.
    STDMETHODIMP put_Mode(IviACPwrDCGenerationEnum val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::PutMode, &IviDCGenerationPutModeHook, val); }
    STDMETHODIMP get_DCVoltageLevel(double* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetDCVoltageLevel, &IviDCGenerationGetDCVoltageLevelHook, val); }
    STDMETHODIMP put_DCVoltageLevel(double val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::PutDCVoltageLevel, &IviDCGenerationPutDCVoltageLevelHook, val); }
    // RangeMin and RangeMax have no setters: a client changes them through ConfigureRange, which
    // takes both bounds at once.
    STDMETHODIMP get_RangeMin(double* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetRangeMin, &IviDCGenerationGetRangeMinHook, val); }
    STDMETHODIMP get_NumRanges(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetNumRanges, &IviDCGenerationGetNumRangesHook, val); }
    STDMETHODIMP get_RangeMax(double* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetRangeMax, &IviDCGenerationGetRangeMaxHook, val); }

private:
    // As in the other phase templates, no node is stored: the reference is worked out anew at each
    // call and lives no longer than the phase object itself.
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
