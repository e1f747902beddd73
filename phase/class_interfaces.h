// The IviACPwr class interfaces as the driver and phase classes take them: one class template per
// interface (over the class D that implements it), every member of the interface declared in its
// published order, so the object's vtable for the interface is the one a client compiled against
// the published definitions calls through, and the object may answer QueryInterface for it.
//
// A member that no layer builds yet answers E_NOTIMPL (NotBuilt), with the thread's error object
// cleared so that no earlier call's description is read as its own. The layer that builds a member
// replaces its line here with the body that hands its row to the frame.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include "phase/output_phase.h"
#include "phase/output_phases.h"
#include "ZelkorACPwr.h"

namespace zk {

inline HRESULT NotBuilt() noexcept
{
    ::SetErrorInfo(0, nullptr);
    return E_NOTIMPL;
}

// The members of IIviACPwrOutputPhases for the driver class D.
template <class D>
class IviACPwrOutputPhasesImpl : public IIviACPwrOutputPhases {
public:
    STDMETHODIMP QueryFrequencyRangeCapabilities(LONG Range, double* MinFrequency, double* MaxFrequency) override
    { return Frame::Member(Node(), rows::ivi_phases::QueryFrequencyRangeCapabilities, &phases::QueryFrequencyRangeCapabilitiesHook, Range, MinFrequency, MaxFrequency); }
    STDMETHODIMP InitiateMeasurement(IviACPwrMeasurementGroupEnum Group) override
    { return Frame::Member(Node(), rows::ivi_phases::InitiateMeasurement, &phases::InitiateMeasurementHook, Group); }
    STDMETHODIMP RampFrequency(double, double, double) override { return NotBuilt(); }
    STDMETHODIMP AbortFrequencyRamp() override { return NotBuilt(); }
    STDMETHODIMP get_Item(BSTR Name, IIviACPwrOutputPhase** val) override { return Frame::Member(Node(), rows::ivi_phases::GetItem, &phases::GetItemHook, Name, val); }
    STDMETHODIMP get_Name(LONG Index, BSTR* val) override { return Frame::Member(Node(), rows::ivi_phases::GetName, &phases::GetNameHook, Index, val); }
    STDMETHODIMP get_NumPhases(LONG* val) override { return Frame::Member(Node(), rows::ivi_phases::GetNumPhases, &phases::GetNumPhasesHook, val); }
    STDMETHODIMP get_NumFrequencyRanges(LONG* val) override { return Frame::Member(Node(), rows::ivi_phases::GetNumFrequencyRanges, &phases::GetNumFrequencyRangesHook, val); }
    STDMETHODIMP get_FrequencyRange(double* val) override { return Frame::Member(Node(), rows::ivi_phases::GetFrequencyRange, &phases::GetFrequencyRangeHook, val); }
    STDMETHODIMP put_FrequencyRange(double val) override { return Frame::Member(Node(), rows::ivi_phases::PutFrequencyRange, &phases::PutFrequencyRangeHook, val); }
    STDMETHODIMP get_ExternalSync(IIviACPwrExternalSync** val) override { return Frame::Child(Node(), rows::ivi_phases::GetExternalSync, IID_IIviACPwrExternalSync, val); }
    STDMETHODIMP get_Frequency(double* val) override { return Frame::Member(Node(), rows::ivi_phases::GetFrequency, &phases::GetFrequencyHook, val); }
    STDMETHODIMP put_Frequency(double val) override { return Frame::Member(Node(), rows::ivi_phases::PutFrequency, &phases::PutFrequencyHook, val); }
    STDMETHODIMP get_Count(LONG* val) override { return Frame::Member(Node(), rows::ivi_phases::GetCount, &phases::GetCountHook, val); }
    STDMETHODIMP get_FrequencyRampBusy(VARIANT_BOOL*) override { return NotBuilt(); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrArbWaveform for the driver class D.
template <class D>
class IviACPwrArbWaveformImpl : public IIviACPwrArbWaveform {
public:
    STDMETHODIMP Clear(BSTR) override { return NotBuilt(); }
    STDMETHODIMP QueryCatalog(IviACPwrWaveformCatalogEnum, BSTR*) override { return NotBuilt(); }
    STDMETHODIMP Write(BSTR, SAFEARRAY**) override { return NotBuilt(); }
    STDMETHODIMP get_NumWaveformsMax(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_NumOptimalDataPoints(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_FixedWaveformCount(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_UserWaveformCount(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_AvailableWaveformCount(LONG*) override { return NotBuilt(); }
};

// The members of IIviACPwrExternalSync for the driver class D.
template <class D>
class IviACPwrExternalSyncImpl : public IIviACPwrExternalSync {
public:
    STDMETHODIMP Configure(VARIANT_BOOL, double) override { return NotBuilt(); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL) override { return NotBuilt(); }
    STDMETHODIMP get_PhaseOffset(double*) override { return NotBuilt(); }
    STDMETHODIMP put_PhaseOffset(double) override { return NotBuilt(); }
    STDMETHODIMP get_Locked(VARIANT_BOOL*) override { return NotBuilt(); }
};

// The members of IIviACPwrOutputPhase for the phase class D.
template <class D>
class IviACPwrOutputPhaseImpl : public IIviACPwrOutputPhase {
public:
    STDMETHODIMP QueryVoltageRangeCapabilities(LONG Range, BSTR WaveformName, double* MinVoltage, double* MaxVoltage) override
    { return Frame::Member(Node(), rows::ivi_phase::QueryVoltageRangeCapabilities, &phase::QueryVoltageRangeCapabilitiesHook, Range, WaveformName, MinVoltage, MaxVoltage); }
    STDMETHODIMP RampCurrent(double, double, double) override { return NotBuilt(); }
    STDMETHODIMP FetchMeasurementArray(IviACPwrMeasurementTypeArrayEnum, SAFEARRAY**) override { return NotBuilt(); }
    STDMETHODIMP RampVoltage(double, double, double) override { return NotBuilt(); }
    STDMETHODIMP AbortVoltageRamp() override { return NotBuilt(); }
    STDMETHODIMP FetchMeasurement(IviACPwrMeasurementTypeEnum, double*) override { return NotBuilt(); }
    STDMETHODIMP AbortCurrentRamp() override { return NotBuilt(); }
    STDMETHODIMP get_CurrentLimit(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetCurrentLimit, val); }
    STDMETHODIMP put_CurrentLimit(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutCurrentLimit, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override { return Frame::Member(Node(), rows::ivi_phase::GetEnabled, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override { return Frame::Member(Node(), rows::ivi_phase::PutEnabled, val); }
    STDMETHODIMP get_NumVoltageRanges(LONG* val) override { return Frame::Member(Node(), rows::ivi_phase::GetNumVoltageRanges, &phase::GetNumVoltageRangesHook, val); }
    STDMETHODIMP get_VoltageLevel(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetVoltageLevel, val); }
    STDMETHODIMP put_VoltageLevel(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutVoltageLevel, val); }
    STDMETHODIMP get_Waveform(BSTR* val) override { return Frame::Member(Node(), rows::ivi_phase::GetWaveform, &phase::GetWaveformHook, val); }
    STDMETHODIMP put_Waveform(BSTR val) override { return Frame::Member(Node(), rows::ivi_phase::PutWaveform, &phase::PutWaveformHook, val); }
    STDMETHODIMP get_PhaseAngle(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetPhaseAngle, val); }
    STDMETHODIMP put_PhaseAngle(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutPhaseAngle, val); }
    STDMETHODIMP get_VoltageRange(double* val) override { return Frame::Member(Node(), rows::ivi_phase::GetVoltageRange, &phase::GetVoltageRangeHook, val); }
    STDMETHODIMP put_VoltageRange(double val) override { return Frame::Member(Node(), rows::ivi_phase::PutVoltageRange, &phase::PutVoltageRangeHook, val); }
    STDMETHODIMP get_Impedance(IIviACPwrImpedance** val) override { return Frame::Child(Node(), rows::ivi_phase::GetImpedance, IID_IIviACPwrImpedance, val); }
    STDMETHODIMP get_CurrentProtection(IIviACPwrCurrentProtection** val) override
    { return Frame::Child(Node(), rows::ivi_phase::GetCurrentProtection, IID_IIviACPwrCurrentProtection, val); }
    STDMETHODIMP get_VoltageProtection(IIviACPwrVoltageProtection** val) override
    { return Frame::Child(Node(), rows::ivi_phase::GetVoltageProtection, IID_IIviACPwrVoltageProtection, val); }
    STDMETHODIMP get_DCGeneration(IIviACPwrDCGeneration** val) override { return Frame::Child(Node(), rows::ivi_phase::GetDCGeneration, IID_IIviACPwrDCGeneration, val); }
    STDMETHODIMP get_VoltageRampBusy(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP get_CurrentRampBusy(VARIANT_BOOL*) override { return NotBuilt(); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrImpedance for the phase class D.
template <class D>
class IviACPwrImpedanceImpl : public IIviACPwrImpedance {
public:
    STDMETHODIMP Configure(VARIANT_BOOL, double, double) override { return NotBuilt(); }
    STDMETHODIMP QueryCapabilities(double*, double*, double*, double*) override { return NotBuilt(); }
    STDMETHODIMP get_Inductive(double*) override { return NotBuilt(); }
    STDMETHODIMP put_Inductive(double) override { return NotBuilt(); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL) override { return NotBuilt(); }
    STDMETHODIMP get_Resistive(double*) override { return NotBuilt(); }
    STDMETHODIMP put_Resistive(double) override { return NotBuilt(); }
};

// The members of IIviACPwrCurrentProtection for the phase class D.
template <class D>
class IviACPwrCurrentProtectionImpl : public IIviACPwrCurrentProtection {
public:
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double Threshold, double Delay) override
    { return Frame::Member(Node(), rows::ivi_current_protection::Configure, &phase::ConfigureCurrentProtectionHook, Enabled, Threshold, Delay); }
    STDMETHODIMP Reset() override { return Frame::Member(Node(), rows::ivi_current_protection::Reset); }
    STDMETHODIMP get_Delay(double* val) override { return Frame::Member(Node(), rows::ivi_current_protection::GetDelay, val); }
    STDMETHODIMP put_Delay(double val) override { return Frame::Member(Node(), rows::ivi_current_protection::PutDelay, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override { return Frame::Member(Node(), rows::ivi_current_protection::GetEnabled, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override { return Frame::Member(Node(), rows::ivi_current_protection::PutEnabled, val); }
    STDMETHODIMP get_Threshold(double* val) override { return Frame::Member(Node(), rows::ivi_current_protection::GetThreshold, val); }
    STDMETHODIMP put_Threshold(double val) override { return Frame::Member(Node(), rows::ivi_current_protection::PutThreshold, val); }
    STDMETHODIMP get_Tripped(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_current_protection::GetTripped, &phase::GetCurrentProtectionTrippedHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrVoltageProtection for the phase class D.
template <class D>
class IviACPwrVoltageProtectionImpl : public IIviACPwrVoltageProtection {
public:
    STDMETHODIMP Configure(VARIANT_BOOL, VARIANT_BOOL, double, double) override { return NotBuilt(); }
    STDMETHODIMP Reset() override { return NotBuilt(); }
    STDMETHODIMP get_OverEnabled(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP put_OverEnabled(VARIANT_BOOL) override { return NotBuilt(); }
    STDMETHODIMP get_OverLimit(double*) override { return NotBuilt(); }
    STDMETHODIMP put_OverLimit(double) override { return NotBuilt(); }
    STDMETHODIMP get_UnderEnabled(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP put_UnderEnabled(VARIANT_BOOL) override { return NotBuilt(); }
    STDMETHODIMP get_UnderLimit(double*) override { return NotBuilt(); }
    STDMETHODIMP put_UnderLimit(double) override { return NotBuilt(); }
    STDMETHODIMP get_Tripped(VARIANT_BOOL*) override { return NotBuilt(); }
};

// The members of IIviACPwrDCGeneration for the phase class D.
template <class D>
class IviACPwrDCGenerationImpl : public IIviACPwrDCGeneration {
public:
    STDMETHODIMP Configure(IviACPwrDCGenerationEnum, double) override { return NotBuilt(); }
    STDMETHODIMP QueryCapabilities(LONG, double*, double*) override { return NotBuilt(); }
    STDMETHODIMP ConfigureRange(double, double) override { return NotBuilt(); }
    STDMETHODIMP get_Mode(IviACPwrDCGenerationEnum*) override { return NotBuilt(); }
    STDMETHODIMP put_Mode(IviACPwrDCGenerationEnum) override { return NotBuilt(); }
    STDMETHODIMP get_DCVoltageLevel(double*) override { return NotBuilt(); }
    STDMETHODIMP put_DCVoltageLevel(double) override { return NotBuilt(); }
    STDMETHODIMP get_RangeMin(double*) override { return NotBuilt(); }
    STDMETHODIMP get_NumRanges(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_RangeMax(double*) override { return NotBuilt(); }
};

} // namespace zk
