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
    STDMETHODIMP QueryFrequencyRangeCapabilities(LONG, double*, double*) override { return NotBuilt(); }
    STDMETHODIMP InitiateMeasurement(IviACPwrMeasurementGroupEnum) override { return NotBuilt(); }
    STDMETHODIMP RampFrequency(double, double, double) override { return NotBuilt(); }
    STDMETHODIMP AbortFrequencyRamp() override { return NotBuilt(); }
    STDMETHODIMP get_Item(BSTR, IIviACPwrOutputPhase**) override { return NotBuilt(); }
    STDMETHODIMP get_Name(LONG, BSTR*) override { return NotBuilt(); }
    STDMETHODIMP get_NumPhases(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_NumFrequencyRanges(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_FrequencyRange(double*) override { return NotBuilt(); }
    STDMETHODIMP put_FrequencyRange(double) override { return NotBuilt(); }
    STDMETHODIMP get_ExternalSync(IIviACPwrExternalSync**) override { return NotBuilt(); }
    STDMETHODIMP get_Frequency(double*) override { return NotBuilt(); }
    STDMETHODIMP put_Frequency(double) override { return NotBuilt(); }
    STDMETHODIMP get_Count(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_FrequencyRampBusy(VARIANT_BOOL*) override { return NotBuilt(); }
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
    STDMETHODIMP QueryVoltageRangeCapabilities(LONG, BSTR, double*, double*) override { return NotBuilt(); }
    STDMETHODIMP RampCurrent(double, double, double) override { return NotBuilt(); }
    STDMETHODIMP FetchMeasurementArray(IviACPwrMeasurementTypeArrayEnum, SAFEARRAY**) override { return NotBuilt(); }
    STDMETHODIMP RampVoltage(double, double, double) override { return NotBuilt(); }
    STDMETHODIMP AbortVoltageRamp() override { return NotBuilt(); }
    STDMETHODIMP FetchMeasurement(IviACPwrMeasurementTypeEnum, double*) override { return NotBuilt(); }
    STDMETHODIMP AbortCurrentRamp() override { return NotBuilt(); }
    STDMETHODIMP get_CurrentLimit(double*) override { return NotBuilt(); }
    STDMETHODIMP put_CurrentLimit(double) override { return NotBuilt(); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL) override { return NotBuilt(); }
    STDMETHODIMP get_NumVoltageRanges(LONG*) override { return NotBuilt(); }
    STDMETHODIMP get_VoltageLevel(double*) override { return NotBuilt(); }
    STDMETHODIMP put_VoltageLevel(double) override { return NotBuilt(); }
    STDMETHODIMP get_Waveform(BSTR*) override { return NotBuilt(); }
    STDMETHODIMP put_Waveform(BSTR) override { return NotBuilt(); }
    STDMETHODIMP get_PhaseAngle(double*) override { return NotBuilt(); }
    STDMETHODIMP put_PhaseAngle(double) override { return NotBuilt(); }
    STDMETHODIMP get_VoltageRange(double*) override { return NotBuilt(); }
    STDMETHODIMP put_VoltageRange(double) override { return NotBuilt(); }
    STDMETHODIMP get_Impedance(IIviACPwrImpedance**) override { return NotBuilt(); }
    STDMETHODIMP get_CurrentProtection(IIviACPwrCurrentProtection**) override { return NotBuilt(); }
    STDMETHODIMP get_VoltageProtection(IIviACPwrVoltageProtection**) override { return NotBuilt(); }
    STDMETHODIMP get_DCGeneration(IIviACPwrDCGeneration**) override { return NotBuilt(); }
    STDMETHODIMP get_VoltageRampBusy(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP get_CurrentRampBusy(VARIANT_BOOL*) override { return NotBuilt(); }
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
    STDMETHODIMP Configure(VARIANT_BOOL, double, double) override { return NotBuilt(); }
    STDMETHODIMP Reset() override { return NotBuilt(); }
    STDMETHODIMP get_Delay(double*) override { return NotBuilt(); }
    STDMETHODIMP put_Delay(double) override { return NotBuilt(); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL*) override { return NotBuilt(); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL) override { return NotBuilt(); }
    STDMETHODIMP get_Threshold(double*) override { return NotBuilt(); }
    STDMETHODIMP put_Threshold(double) override { return NotBuilt(); }
    STDMETHODIMP get_Tripped(VARIANT_BOOL*) override { return NotBuilt(); }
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
