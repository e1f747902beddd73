// The IVI class's collection of output phases, on the driver object: a phase by name or position, the
// number of phases, and what the phases share (the one output frequency and its range, the start of
// a measurement). No member selects a phase: the frequency goes to the instrument in whatever
// coupling the previous member left. The frequency ramp's hooks are in ramps.h.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"

namespace zk::rows::ivi_phases {

// Simulating, the simulated instrument's frequency range for any Range.
inline const MemberRow QueryFrequencyRangeCapabilities = ZK_ROW(IIviACPwrOutputPhases, QueryFrequencyRangeCapabilities,
    .params = {In("Range"), Out("MinFrequency"), Out("MaxFrequency")});
// Every group starts the same acquisition.
inline const MemberRow InitiateMeasurement = ZK_ROW(IIviACPwrOutputPhases, InitiateMeasurement, .params = {In("Group")});
// The arguments are checked before anything is sent, also while simulating.
inline const MemberRow RampFrequency = ZK_ROW(IIviACPwrOutputPhases, RampFrequency,
    .params = {In("StartFrequency"), In("EndFrequency"), In("Duration")});
inline const MemberRow AbortFrequencyRamp = ZK_ROW(IIviACPwrOutputPhases, AbortFrequencyRamp);
// A null name is no phase's: the refusal names the phases there are.
inline const MemberRow GetItem = ZK_ROW(IIviACPwrOutputPhases, get_Item, .params = {In("Name"), Out("val")},
    .anyPointer = {"Name"});
inline const MemberRow GetName = ZK_ROW(IIviACPwrOutputPhases, get_Name, .params = {In("Index"), Out("val")});
inline const MemberRow GetNumPhases = ZK_ROW(IIviACPwrOutputPhases, get_NumPhases, .sim = Sim::BuiltinRead, .simDefault = Word(3));
inline const MemberRow GetNumFrequencyRanges = ZK_ROW(IIviACPwrOutputPhases, get_NumFrequencyRanges);
inline const MemberRow GetFrequencyRange = ZK_ROW(IIviACPwrOutputPhases, get_FrequencyRange, .sim = Sim::BuiltinRead,
    .simDefault = Real(819.05));
// Only a value outside the instrument's range is refused: NaN lies outside no range and passes.
inline const MemberRow PutFrequencyRange = ZK_ROW(IIviACPwrOutputPhases, put_FrequencyRange, .anyNumber = {"val"});
inline const MemberRow GetExternalSync = ZK_ROW(IIviACPwrOutputPhases, get_ExternalSync, .checkInitialized = false);
// Simulating, a cache entry of its own, apart from the driver's frequency member's.
inline const MemberRow GetFrequency = ZK_ROW(IIviACPwrOutputPhases, get_Frequency, .sim = Sim::CachedRead, .simDefault = Real(50.0));
inline const MemberRow PutFrequency = ZK_ROW(IIviACPwrOutputPhases, put_Frequency, .sim = Sim::CachedWrite);
inline const MemberRow GetCount = ZK_ROW(IIviACPwrOutputPhases, get_Count);
inline const MemberRow GetFrequencyRampBusy = ZK_ROW(IIviACPwrOutputPhases, get_FrequencyRampBusy, .sim = Sim::BuiltinRead,
    .simDefault = Word(VARIANT_FALSE));

} // namespace zk::rows::ivi_phases

namespace zk {

// The repeated capability's name in the configuration store's physical-name keys.
inline constexpr const char* kRepCapName = "OutputPhase";
// The type name the driver keeps its phase objects under.
inline constexpr const char* kPhaseTypeName = "ZelkorACPwrOutputPhase";

// The own hooks of the collection, run by the frame on the driver node.
[[nodiscard]] HRESULT IviOutputPhasesQueryFrequencyRangeCapabilitiesHook(const HookCall& call, long Range, double* MinFrequency, double* MaxFrequency);
[[nodiscard]] HRESULT IviOutputPhasesInitiateMeasurementHook(const HookCall& call, IviACPwrMeasurementGroupEnum Group);
[[nodiscard]] HRESULT IviOutputPhasesGetItemHook(const HookCall& call, BSTR Name, IIviACPwrOutputPhase** val);
[[nodiscard]] HRESULT IviOutputPhasesGetNameHook(const HookCall& call, long Index, BSTR* val);
[[nodiscard]] HRESULT IviOutputPhasesGetNumPhasesHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviOutputPhasesGetNumFrequencyRangesHook(const HookCall& call, long* val);
[[nodiscard]] HRESULT IviOutputPhasesGetFrequencyRangeHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviOutputPhasesPutFrequencyRangeHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviOutputPhasesGetFrequencyHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviOutputPhasesPutFrequencyHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviOutputPhasesGetCountHook(const HookCall& call, long* val);

} // namespace zk

namespace zk {

// The members of IIviACPwrOutputPhases, run on the driver's node; their bodies, one line each, in
// output_phases.cpp.
class IviACPwrOutputPhasesImpl : public IIviACPwrOutputPhases {
public:
    STDMETHODIMP QueryFrequencyRangeCapabilities(LONG Range, double* MinFrequency, double* MaxFrequency) override;
    STDMETHODIMP InitiateMeasurement(IviACPwrMeasurementGroupEnum Group) override;
    STDMETHODIMP RampFrequency(double StartFrequency, double EndFrequency, double Duration) override;
    STDMETHODIMP AbortFrequencyRamp() override;
    STDMETHODIMP get_Item(BSTR Name, IIviACPwrOutputPhase** val) override;
    STDMETHODIMP get_Name(LONG Index, BSTR* val) override;
    STDMETHODIMP get_NumPhases(LONG* val) override;
    STDMETHODIMP get_NumFrequencyRanges(LONG* val) override;
    STDMETHODIMP get_FrequencyRange(double* val) override;
    STDMETHODIMP put_FrequencyRange(double val) override;
    STDMETHODIMP get_ExternalSync(IIviACPwrExternalSync** val) override;
    STDMETHODIMP get_Frequency(double* val) override;
    STDMETHODIMP put_Frequency(double val) override;
    STDMETHODIMP get_Count(LONG* val) override;
    STDMETHODIMP get_FrequencyRampBusy(VARIANT_BOOL* val) override;

protected:
    explicit IviACPwrOutputPhasesImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
