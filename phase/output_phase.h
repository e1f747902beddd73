// The IVI class's output phase and its current protection, on the phase objects: each member selects
// its phase on the instrument (the frame's phase column) and then hands the work to the driver's own
// instrument-specific member (the forward column) or to a hook here that translates between the IVI
// vocabulary and the instrument's: the waveform "Sine" is the instrument's "SINUSOID", a voltage range
// is one of the ranges the instrument lists, the tripped state is a bit of the phase's questionable
// condition register. The ramps' and the measurements' hooks are in ramps.h and measurements.h.
//
// The current limit and the protection threshold are one instrument setting (the output's current
// level): both forward to the same driver members and differ only in their simulation caches, which
// are the phase object's own. Members without a simulation step simulate through the driver's
// members, whose cache all phases share.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <optional>
#include <vector>

namespace zk::rows::ivi_phase {

// The ranges are the same for every waveform: the name is not used, a null one as good as any.
inline const MemberRow QueryVoltageRangeCapabilities = ZK_ROW(IIviACPwrOutputPhase, QueryVoltageRangeCapabilities,
    .params = {In("Range"), In("WaveformName"), Out("MinVoltage"), Out("MaxVoltage")}, .phase = PhaseSelect::Phase,
    .anyPointer = {"WaveformName"});
inline const MemberRow RampCurrent = ZK_ROW(IIviACPwrOutputPhase, RampCurrent,
    .params = {In("StartCurrent"), In("EndCurrent"), In("Duration")});
// Tests simulation itself and selects the phase only once the type is known to the table. The array
// passed in is the caller's to give up: it is destroyed first, also when the call fails.
inline const MemberRow FetchMeasurementArray = ZK_ROW(IIviACPwrOutputPhase, FetchMeasurementArray,
    .params = {In("MeasurementType"), InOut("Measurement")});
// The arguments are checked before anything is sent, also while simulating.
inline const MemberRow RampVoltage = ZK_ROW(IIviACPwrOutputPhase, RampVoltage,
    .params = {In("StartVoltage"), In("EndVoltage"), In("Duration")});
inline const MemberRow AbortVoltageRamp = ZK_ROW(IIviACPwrOutputPhase, AbortVoltageRamp);
// Tests simulation itself and selects the phase only once the type is known to the table.
inline const MemberRow FetchMeasurement = ZK_ROW(IIviACPwrOutputPhase, FetchMeasurement,
    .params = {In("MeasurementType"), Out("Measurement")});
inline const MemberRow AbortCurrentRamp = ZK_ROW(IIviACPwrOutputPhase, AbortCurrentRamp);
inline const MemberRow GetCurrentLimit = ZK_ROW(IIviACPwrOutputPhase, get_CurrentLimit, .sim = Sim::CachedRead,
    .simDefault = Real(0.0), .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputCurrent::get_Level>);
inline const MemberRow PutCurrentLimit = ZK_ROW(IIviACPwrOutputPhase, put_CurrentLimit, .sim = Sim::CachedWrite,
    .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputCurrent::put_Level>);
inline const MemberRow GetEnabled = ZK_ROW(IIviACPwrOutputPhase, get_Enabled, .sim = Sim::CachedRead,
    .simDefault = Word(VARIANT_TRUE), .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutput::get_Enabled>);
inline const MemberRow PutEnabled = ZK_ROW(IIviACPwrOutputPhase, put_Enabled, .sim = Sim::CachedWrite,
    .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutput::put_Enabled>);
// Simulating, the two ranges of the simulated list, whatever was set.
inline const MemberRow GetNumVoltageRanges = ZK_ROW(IIviACPwrOutputPhase, get_NumVoltageRanges, .sim = Sim::BuiltinRead,
    .simDefault = Word(2), .phase = PhaseSelect::Phase);
inline const MemberRow GetVoltageLevel = ZK_ROW(IIviACPwrOutputPhase, get_VoltageLevel, .sim = Sim::CachedRead,
    .simDefault = Real(0.0), .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputVoltage::get_ACLevel>);
inline const MemberRow PutVoltageLevel = ZK_ROW(IIviACPwrOutputPhase, put_VoltageLevel, .sim = Sim::CachedWrite,
    .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputVoltage::put_ACLevel>);
inline const MemberRow GetWaveform = ZK_ROW(IIviACPwrOutputPhase, get_Waveform, .phase = PhaseSelect::Phase);
inline const MemberRow PutWaveform = ZK_ROW(IIviACPwrOutputPhase, put_Waveform, .phase = PhaseSelect::Phase);
// The angle between phases means nothing for all phases at once.
inline const MemberRow GetPhaseAngle = ZK_ROW(IIviACPwrOutputPhase, get_PhaseAngle, .phase = PhaseSelect::SinglePhase,
    .forward = To<&IZelkorACPwrOutputPhase::get_Value>);
inline const MemberRow PutPhaseAngle = ZK_ROW(IIviACPwrOutputPhase, put_PhaseAngle, .phase = PhaseSelect::SinglePhase,
    .forward = To<&IZelkorACPwrOutputPhase::put_Value>);
inline const MemberRow GetVoltageRange = ZK_ROW(IIviACPwrOutputPhase, get_VoltageRange, .phase = PhaseSelect::Phase);
inline const MemberRow PutVoltageRange = ZK_ROW(IIviACPwrOutputPhase, put_VoltageRange, .phase = PhaseSelect::Phase);
// The phase object's other interfaces: also before Initialize and on a phase kept after Close.
inline const MemberRow GetImpedance = ZK_ROW(IIviACPwrOutputPhase, get_Impedance, .checkInitialized = false);
inline const MemberRow GetCurrentProtection = ZK_ROW(IIviACPwrOutputPhase, get_CurrentProtection, .checkInitialized = false);
inline const MemberRow GetVoltageProtection = ZK_ROW(IIviACPwrOutputPhase, get_VoltageProtection, .checkInitialized = false);
inline const MemberRow GetDCGeneration = ZK_ROW(IIviACPwrOutputPhase, get_DCGeneration, .checkInitialized = false);
inline const MemberRow GetVoltageRampBusy = ZK_ROW(IIviACPwrOutputPhase, get_VoltageRampBusy, .sim = Sim::BuiltinRead,
    .simDefault = Word(VARIANT_FALSE));
inline const MemberRow GetCurrentRampBusy = ZK_ROW(IIviACPwrOutputPhase, get_CurrentRampBusy, .sim = Sim::BuiltinRead,
    .simDefault = Word(VARIANT_FALSE));

} // namespace zk::rows::ivi_phase

namespace zk::rows::ivi_current_protection {

// The three settings through this phase's own members, each with its own selection.
inline const MemberRow Configure = ZK_ROW(IIviACPwrCurrentProtection, Configure,
    .params = {In("Enabled"), In("Threshold"), In("Delay")});
// Clears every protection of the output, the voltage protection's too.
inline const MemberRow Reset = ZK_ROW(IIviACPwrCurrentProtection, Reset, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutput::ClearProtection>);
inline const MemberRow GetDelay = ZK_ROW(IIviACPwrCurrentProtection, get_Delay, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutputCurrent::get_ProtectionDelay>);
inline const MemberRow PutDelay = ZK_ROW(IIviACPwrCurrentProtection, put_Delay, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutputCurrent::put_ProtectionDelay>);
inline const MemberRow GetEnabled = ZK_ROW(IIviACPwrCurrentProtection, get_Enabled, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutputCurrent::get_ProtectionEnabled>);
inline const MemberRow PutEnabled = ZK_ROW(IIviACPwrCurrentProtection, put_Enabled, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutputCurrent::put_ProtectionEnabled>);
inline const MemberRow GetThreshold = ZK_ROW(IIviACPwrCurrentProtection, get_Threshold, .sim = Sim::CachedRead,
    .simDefault = Real(2.77), .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputCurrent::get_Level>);
inline const MemberRow PutThreshold = ZK_ROW(IIviACPwrCurrentProtection, put_Threshold, .sim = Sim::CachedWrite,
    .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputCurrent::put_Level>);
// Simulating, never tripped.
inline const MemberRow GetTripped = ZK_ROW(IIviACPwrCurrentProtection, get_Tripped, .sim = Sim::BuiltinRead,
    .simDefault = Word(VARIANT_FALSE), .phase = PhaseSelect::Phase);

} // namespace zk::rows::ivi_current_protection

namespace zk {

// The range for a value: the smallest of the instrument's ranges at or above it, in whatever order
// the instrument lists them; none for a value above every range, or not a number.
std::optional<double> ChooseRange(const std::vector<double>& ranges, double value);

// The own hooks of the output phase and its current protection, run by the frame on the phase node
// after its phase selection.
[[nodiscard]] HRESULT IviOutputPhaseQueryVoltageRangeCapabilitiesHook(const HookCall& call, long Range, BSTR WaveformName, double* MinVoltage, double* MaxVoltage);
[[nodiscard]] HRESULT IviOutputPhaseGetNumVoltageRangesHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviOutputPhaseGetWaveformHook(const HookCall& call, BSTR* val);
[[nodiscard]] HRESULT IviOutputPhasePutWaveformHook(const HookCall& call, BSTR val);
[[nodiscard]] HRESULT IviOutputPhaseGetVoltageRangeHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviOutputPhasePutVoltageRangeHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviCurrentProtectionConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double Threshold, double Delay);
// Whether a protection has tripped: one hook for both protections, given the protection's bit of the
// phase's questionable condition register; defined for these two bits.
inline constexpr long kVoltageProtectionTripped = 1 << 0;
inline constexpr long kCurrentProtectionTripped = 1 << 1;
template <long Bit>
[[nodiscard]] HRESULT IviProtectionTrippedHook(const HookCall& call, VARIANT_BOOL* val);
inline constexpr auto& IviCurrentProtectionGetTrippedHook = IviProtectionTrippedHook<kCurrentProtectionTripped>;

} // namespace zk

namespace zk {

// The members of IIviACPwrOutputPhase, run on the phase's node; their bodies, one line each, in
// output_phase.cpp.
class IviACPwrOutputPhaseImpl : public IIviACPwrOutputPhase {
public:
    STDMETHODIMP QueryVoltageRangeCapabilities(LONG Range, BSTR WaveformName, double* MinVoltage, double* MaxVoltage) override;
    STDMETHODIMP RampCurrent(double StartCurrent, double EndCurrent, double Duration) override;
    STDMETHODIMP FetchMeasurementArray(IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement) override;
    STDMETHODIMP RampVoltage(double StartVoltage, double EndVoltage, double Duration) override;
    STDMETHODIMP AbortVoltageRamp() override;
    STDMETHODIMP FetchMeasurement(IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement) override;
    STDMETHODIMP AbortCurrentRamp() override;
    STDMETHODIMP get_CurrentLimit(double* val) override;
    STDMETHODIMP put_CurrentLimit(double val) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_NumVoltageRanges(LONG* val) override;
    STDMETHODIMP get_VoltageLevel(double* val) override;
    STDMETHODIMP put_VoltageLevel(double val) override;
    STDMETHODIMP get_Waveform(BSTR* val) override;
    STDMETHODIMP put_Waveform(BSTR val) override;
    STDMETHODIMP get_PhaseAngle(double* val) override;
    STDMETHODIMP put_PhaseAngle(double val) override;
    STDMETHODIMP get_VoltageRange(double* val) override;
    STDMETHODIMP put_VoltageRange(double val) override;
    STDMETHODIMP get_Impedance(IIviACPwrImpedance** val) override;
    STDMETHODIMP get_CurrentProtection(IIviACPwrCurrentProtection** val) override;
    STDMETHODIMP get_VoltageProtection(IIviACPwrVoltageProtection** val) override;
    STDMETHODIMP get_DCGeneration(IIviACPwrDCGeneration** val) override;
    STDMETHODIMP get_VoltageRampBusy(VARIANT_BOOL* val) override;
    STDMETHODIMP get_CurrentRampBusy(VARIANT_BOOL* val) override;

protected:
    explicit IviACPwrOutputPhaseImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IIviACPwrCurrentProtection, run on the phase's node; their bodies, one line each, in
// output_phase.cpp.
class IviACPwrCurrentProtectionImpl : public IIviACPwrCurrentProtection {
public:
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double Threshold, double Delay) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP get_Delay(double* val) override;
    STDMETHODIMP put_Delay(double val) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Threshold(double* val) override;
    STDMETHODIMP put_Threshold(double val) override;
    STDMETHODIMP get_Tripped(VARIANT_BOOL* val) override;

protected:
    explicit IviACPwrCurrentProtectionImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
