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
    STDMETHODIMP QueryFrequencyRangeCapabilities(LONG Range, double* MinFrequency, double* MaxFrequency) override
    { return Frame::Member(Node(), rows::ivi_phases::QueryFrequencyRangeCapabilities, &phases::QueryFrequencyRangeCapabilitiesHook, Range, MinFrequency, MaxFrequency); }
    STDMETHODIMP InitiateMeasurement(IviACPwrMeasurementGroupEnum Group) override
    { return Frame::Member(Node(), rows::ivi_phases::InitiateMeasurement, &phases::InitiateMeasurementHook, Group); }
    STDMETHODIMP RampFrequency(double StartFrequency, double EndFrequency, double Duration) override
    { return Frame::Member(Node(), rows::ivi_phases::RampFrequency, &phase::RampFrequencyHook, StartFrequency, EndFrequency, Duration); }
    STDMETHODIMP AbortFrequencyRamp() override { return Frame::Member(Node(), rows::ivi_phases::AbortFrequencyRamp, &phase::AbortRampHook); }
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
    STDMETHODIMP get_FrequencyRampBusy(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_phases::GetFrequencyRampBusy, &phase::RampBusyHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrArbWaveform for the driver class D.
template <class D>
class IviACPwrArbWaveformImpl : public IIviACPwrArbWaveform {
public:
    STDMETHODIMP Clear(BSTR WaveformName) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::Clear, &phases::ClearWaveformHook, WaveformName); }
    STDMETHODIMP QueryCatalog(IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::QueryCatalog, &phases::QueryCatalogHook, CatalogType, Catalog); }
    STDMETHODIMP Write(BSTR WaveformName, SAFEARRAY** WaveformData) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::Write, &phases::WriteWaveformHook, WaveformName, WaveformData); }
    STDMETHODIMP get_NumWaveformsMax(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetNumWaveformsMax, &phases::GetNumWaveformsMaxHook, val); }
    STDMETHODIMP get_NumOptimalDataPoints(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetNumOptimalDataPoints, &phases::GetNumOptimalDataPointsHook, val); }
    STDMETHODIMP get_FixedWaveformCount(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetFixedWaveformCount, &phases::GetFixedWaveformCountHook, val); }
    STDMETHODIMP get_UserWaveformCount(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetUserWaveformCount, &phases::GetUserWaveformCountHook, val); }
    STDMETHODIMP get_AvailableWaveformCount(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_arb_waveform::GetAvailableWaveformCount, &phases::GetAvailableWaveformCountHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrExternalSync for the driver class D.
template <class D>
class IviACPwrExternalSyncImpl : public IIviACPwrExternalSync {
public:
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double PhaseOffset) override
    { return Frame::Member(Node(), rows::ivi_external_sync::Configure, &phases::ConfigureExternalSyncHook, Enabled, PhaseOffset); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::GetEnabled, &phases::GetExternalSyncEnabledHook, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::PutEnabled, &phases::PutExternalSyncEnabledHook, val); }
    STDMETHODIMP get_PhaseOffset(double* val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::GetPhaseOffset, &phases::GetPhaseOffsetHook, val); }
    STDMETHODIMP put_PhaseOffset(double val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::PutPhaseOffset, &phases::PutPhaseOffsetHook, val); }
    STDMETHODIMP get_Locked(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_external_sync::GetLocked, &phases::GetLockedHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrOutputPhase for the phase class D.
template <class D>
class IviACPwrOutputPhaseImpl : public IIviACPwrOutputPhase {
public:
    STDMETHODIMP QueryVoltageRangeCapabilities(LONG Range, BSTR WaveformName, double* MinVoltage, double* MaxVoltage) override
    { return Frame::Member(Node(), rows::ivi_phase::QueryVoltageRangeCapabilities, &phase::QueryVoltageRangeCapabilitiesHook, Range, WaveformName, MinVoltage, MaxVoltage); }
    STDMETHODIMP RampCurrent(double StartCurrent, double EndCurrent, double Duration) override
    { return Frame::Member(Node(), rows::ivi_phase::RampCurrent, &phase::CurrentRampNotSupportedHook, StartCurrent, EndCurrent, Duration); }
    STDMETHODIMP FetchMeasurementArray(IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement) override
    { return Frame::Member(Node(), rows::ivi_phase::FetchMeasurementArray, &phase::FetchMeasurementArrayHook, MeasurementType, Measurement); }
    STDMETHODIMP RampVoltage(double StartVoltage, double EndVoltage, double Duration) override
    { return Frame::Member(Node(), rows::ivi_phase::RampVoltage, &phase::RampVoltageHook, StartVoltage, EndVoltage, Duration); }
    STDMETHODIMP AbortVoltageRamp() override { return Frame::Member(Node(), rows::ivi_phase::AbortVoltageRamp, &phase::AbortRampHook); }
    STDMETHODIMP FetchMeasurement(IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement) override
    { return Frame::Member(Node(), rows::ivi_phase::FetchMeasurement, &phase::FetchMeasurementHook, MeasurementType, Measurement); }
    STDMETHODIMP AbortCurrentRamp() override { return Frame::Member(Node(), rows::ivi_phase::AbortCurrentRamp, &phase::AbortCurrentRampHook); }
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
    STDMETHODIMP get_VoltageRampBusy(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_phase::GetVoltageRampBusy, &phase::RampBusyHook, val); }
    STDMETHODIMP get_CurrentRampBusy(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_phase::GetCurrentRampBusy, &phase::NeverOnHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrImpedance for the phase class D.
template <class D>
class IviACPwrImpedanceImpl : public IIviACPwrImpedance {
public:
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue) override
    { return Frame::Member(Node(), rows::ivi_impedance::Configure, &phase::ConfigureImpedanceHook, Enabled, ResistiveValue, InductiveValue); }
    STDMETHODIMP QueryCapabilities(double* ResistiveMin, double* ResistiveMax, double* InductiveMin, double* InductiveMax) override
    {
        return Frame::Member(Node(), rows::ivi_impedance::QueryCapabilities, &phase::QueryImpedanceCapabilitiesHook, ResistiveMin,
                             ResistiveMax, InductiveMin, InductiveMax);
    }
    STDMETHODIMP get_Inductive(double* val) override { return Frame::Member(Node(), rows::ivi_impedance::GetInductive, &phase::GetInductiveHook, val); }
    STDMETHODIMP put_Inductive(double val) override { return Frame::Member(Node(), rows::ivi_impedance::PutInductive, &phase::PutInductiveHook, val); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_impedance::GetEnabled, &phase::GetImpedanceEnabledHook, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_impedance::PutEnabled, &phase::PutImpedanceEnabledHook, val); }
    STDMETHODIMP get_Resistive(double* val) override { return Frame::Member(Node(), rows::ivi_impedance::GetResistive, &phase::GetResistiveHook, val); }
    STDMETHODIMP put_Resistive(double val) override { return Frame::Member(Node(), rows::ivi_impedance::PutResistive, &phase::PutResistiveHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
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
    STDMETHODIMP Configure(VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double UnderLimit, double OverLimit) override
    {
        return Frame::Member(Node(), rows::ivi_voltage_protection::Configure, &phase::ConfigureVoltageProtectionHook, UnderEnabled,
                             OverEnabled, UnderLimit, OverLimit);
    }
    STDMETHODIMP Reset() override { return Frame::Member(Node(), rows::ivi_voltage_protection::Reset); }
    STDMETHODIMP get_OverEnabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetOverEnabled, &phase::GetOverEnabledHook, val); }
    STDMETHODIMP put_OverEnabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutOverEnabled, &phase::PutOverEnabledHook, val); }
    STDMETHODIMP get_OverLimit(double* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetOverLimit, &phase::GetOverLimitHook, val); }
    STDMETHODIMP put_OverLimit(double val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutOverLimit, &phase::PutOverLimitHook, val); }
    STDMETHODIMP get_UnderEnabled(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetUnderEnabled, &phase::NeverOnHook, val); }
    STDMETHODIMP put_UnderEnabled(VARIANT_BOOL val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutUnderEnabled, &phase::PutUnderEnabledHook, val); }
    STDMETHODIMP get_UnderLimit(double* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetUnderLimit, &phase::GetUnderLimitHook, val); }
    STDMETHODIMP put_UnderLimit(double val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::PutUnderLimit, &phase::PutUnderLimitHook, val); }
    STDMETHODIMP get_Tripped(VARIANT_BOOL* val) override
    { return Frame::Member(Node(), rows::ivi_voltage_protection::GetTripped, &phase::GetVoltageProtectionTrippedHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IIviACPwrDCGeneration for the phase class D.
template <class D>
class IviACPwrDCGenerationImpl : public IIviACPwrDCGeneration {
public:
    STDMETHODIMP Configure(IviACPwrDCGenerationEnum Mode, double DCVoltageLevel) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::Configure, &phase::ConfigureDcGenerationHook, Mode, DCVoltageLevel); }
    STDMETHODIMP QueryCapabilities(LONG Range, double* Minimum, double* Maximum) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::QueryCapabilities, &phase::QueryDcCapabilitiesHook, Range, Minimum, Maximum); }
    STDMETHODIMP ConfigureRange(double Minimum, double Maximum) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::ConfigureRange, &phase::ConfigureDcRangeHook, Minimum, Maximum); }
    STDMETHODIMP get_Mode(IviACPwrDCGenerationEnum* val) override { return Frame::Member(Node(), rows::ivi_dc_generation::GetMode, val); }
    STDMETHODIMP put_Mode(IviACPwrDCGenerationEnum val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::PutMode, &phase::PutDcModeHook, val); }
    STDMETHODIMP get_DCVoltageLevel(double* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetDCVoltageLevel, &phase::GetDCVoltageLevelHook, val); }
    STDMETHODIMP put_DCVoltageLevel(double val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::PutDCVoltageLevel, &phase::PutDCVoltageLevelHook, val); }
    STDMETHODIMP get_RangeMin(double* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetRangeMin, &phase::GetDcRangeMinHook, val); }
    STDMETHODIMP get_NumRanges(LONG* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetNumRanges, &phase::GetDcNumRangesHook, val); }
    STDMETHODIMP get_RangeMax(double* val) override
    { return Frame::Member(Node(), rows::ivi_dc_generation::GetRangeMax, &phase::GetDcRangeMaxHook, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
