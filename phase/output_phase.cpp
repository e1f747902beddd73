/*
 * Connects the class's output phase and its current protection to the frame and the driver. A
 * member that needs no translation passes only its row, one that does adds a hook, and the
 * sub-objects are reached through Frame::Child. The hooks defined here translate voltage ranges,
 * waveform names and protection bits, and make no phase selection of their own. The range hooks
 * share one helper that asks for the instrument's list on every call, so nothing is kept between
 * calls and a range number is a position in the list just read.
 */
#include "phase/output_phase.h"
#include "base/resource.h"
#include "phase/measurements.h"
#include "phase/ramps.h"
#include "base/textconv.h"
#include "format/engine_util.h"
#include "format/formatted_io.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include <cwchar>
#include <string>

namespace zk {

namespace {

// The instrument's voltage ranges in the order it lists them, through the driver's limits member.
HRESULT VoltageRanges(const HookCall& call, std::vector<double>& ranges)
{
    SAFEARRAY* raw = nullptr;
    // The result is kept aside until the array has an owner, so an array handed out by a failing
    // call is released too.
    const HRESULT hr = call.AskDriver(&IZelkorACPwrLimits::GetVoltageRanges, &raw);
    UniqueSafeArray array(raw);
    RETURN_IF_FAILED(hr);
    ranges.clear();
    // No array means no ranges, which is a success here. The callers then report a count of zero
    // or refuse the value they were given.
    if (!raw) return S_OK;
    long count = 0;
    // The data is read as doubles below, so an array of another shape or element type must stop
    // here.
    RETURN_IF_FAILED(fmt::CheckVector(raw, VT_R8, count));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(raw));
    const double* values = data.As<const double>();
    // The values are copied because the array and its lock end with this function. The order is
    // kept, since callers number the ranges by position.
    ranges.assign(values, values + count);
    return S_OK;
}

} // namespace

// Picks the smallest range that covers the value, whatever the order of the list. With ranges of
// 150 and 300, a value of 200 gives 300, exactly 150 gives 150, and 301 gives none. A negative
// value gets the smallest range, and an empty list gives none.
std::optional<double> ChooseRange(const std::vector<double>& ranges, double value)
{
    std::optional<double> best;
    for (double r : ranges)
        if (r >= value && (!best || r < *best)) best = r;  // false for a NaN on either side
    return best;
}

// The waveform name and the minimum are unnamed because the hook uses neither: the name has no
// influence on the answer, and the minimum is not written here.
HRESULT IviOutputPhaseQueryVoltageRangeCapabilitiesHook(const HookCall& call, long Range, BSTR, double*, double* MaxVoltage)
{
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    // Range counts from 1, so 2 reads index 1. The lower bound is tested first so that a negative
    // number is not turned into a huge unsigned one by the cast. With an empty list every Range is
    // refused.
    if (Range < 1 || static_cast<size_t>(Range) > ranges.size())
        return call.node.ReportInvalidLongValue("QueryVoltageRangeCapabilities", "Range", Range);
    *MaxVoltage = ranges[static_cast<size_t>(Range) - 1];  // every range starts at 0 V
    return S_OK;
}

HRESULT IviOutputPhaseGetNumVoltageRangesHook(const HookCall& call, long* val)
{
    // The count is also the highest Range that QueryVoltageRangeCapabilities accepts, as both read
    // the same list.
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    *val = static_cast<long>(ranges.size());
    return S_OK;
}

HRESULT IviOutputPhaseGetWaveformHook(const HookCall& call, BSTR* val)
{
    BSTR raw = nullptr;
    const HRESULT hr = call.AskDriver(&IZelkorACPwrOutputWaveform::get_Shape, &raw);
    // Takes ownership before the result is looked at, so a string from a failing call is freed as
    // well.
    UniqueBstr shape(raw);
    RETURN_IF_FAILED(hr);
    // Only the instrument's own spelling is the IVI "Sine".
    if (raw && std::wcscmp(raw, L"SINUSOID") == 0 && SysStringLen(raw) == 8) return BstrFromA("Sine", val);
    *val = shape.release();
    // Any other shape goes out as the instrument spelled it, and the caller takes over the string.
    // The length test above turns away a name with a null character after SINUSOID, which wcscmp
    // alone would take for a match.
    return S_OK;
}

HRESULT IviOutputPhasePutWaveformHook(const HookCall& call, BSTR val)
{
    // The instrument's names are upper case; its sine is "SINUSOID". The shape member checks the name
    // (the frame has refused a null one).
    std::wstring name(val, SysStringLen(val));
    // The conversion is done in the local copy, so the caller's string is not changed. "square"
    // becomes "SQUARE".
    if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    // Compared after the upper-casing, so "Sine", "sine" and "SINE" all become "SINUSOID". It
    // mirrors the getter, which turns that name back into "Sine".
    if (name == L"SINE") name = L"SINUSOID";
    UniqueBstr shape(SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
    // A null BSTR counts as an empty string by convention, so a failed allocation must not be
    // passed on as if it were a name.
    if (!shape) return E_OUTOFMEMORY;
    return call.AskDriver(&IZelkorACPwrOutputWaveform::put_Shape, shape.get());
}

HRESULT IviOutputPhaseGetVoltageRangeHook(const HookCall& call, double* val)
{
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    double reported = 0.0;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::get_Range, &reported));
    // The caller gets the list's own value and not the reported one: with ranges of 150 and 300, a
    // report of 149.9 reads as 150.
    const std::optional<double> range = ChooseRange(ranges, reported);
    // Reached when the reported value is above every listed range, is not a number, or when the
    // list is empty. *val is then left unwritten.
    if (!range) {
        CStrA detail;
        RETURN_IF_FAILED(CFormattedIo::Sprintf(detail, nullptr,
            " Range value reported by instrument (%e) does not map onto one of the supported ranges.", reported));
        return call.driver.Reporter().ReportUnexpectedResponse(detail);
    }
    *val = *range;
    return S_OK;
}

HRESULT IviOutputPhasePutVoltageRangeHook(const HookCall& call, double val)
{
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    // The instrument is sent a value from its own list, not the caller's: with ranges of 150 and
    // 300, asking for 200 sets 300.
    const std::optional<double> range = ChooseRange(ranges, val);
    // Refused before put_Range is called, so the present range stays. The refusal names the
    // caller's number.
    if (!range) return call.node.ReportInvalidDoubleValue("put_VoltageRange", "val", val);
    return call.AskDriver(&IZelkorACPwrOutputVoltage::put_Range, *range);
}

HRESULT IviCurrentProtectionConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double Threshold, double Delay)
{
    // This phase's own members, each with its whole frame and its own selection.
    ComPtr<IIviACPwrCurrentProtection> protection;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IIviACPwrCurrentProtection, protection.put_void()));
    // Each setter runs only if the one before it succeeded. When put_Threshold fails, the new
    // Enabled has already been passed on and the delay is not touched.
    RETURN_IF_FAILED(protection->put_Enabled(Enabled));
    RETURN_IF_FAILED(protection->put_Threshold(Threshold));
    return protection->put_Delay(Delay);
}

// Bit is a mask, not a bit number. With a mask of 2, a register of 6 gives true and one of 5 gives
// false. The result is mapped explicitly because VARIANT_TRUE is -1, which the masked value would
// not be.
template <long Bit>
HRESULT IviProtectionTrippedHook(const HookCall& call, VARIANT_BOOL* val)
{
    long condition = 0;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrStatusQuestionablePhaseSpecific::get_ConditionRegister, &condition));
    *val = (condition & Bit) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
// The template's body is in this source file, so other files can link only to the instances listed
// here. A hook for another bit needs its own line.
template HRESULT IviProtectionTrippedHook<kVoltageProtectionTripped>(const HookCall& call, VARIANT_BOOL* val);
template HRESULT IviProtectionTrippedHook<kCurrentProtectionTripped>(const HookCall& call, VARIANT_BOOL* val);

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrOutputPhase: one line each, their rows in output_phase.h ----

STDMETHODIMP IviACPwrOutputPhaseImpl::QueryVoltageRangeCapabilities(LONG Range, BSTR WaveformName, double* MinVoltage, double* MaxVoltage) { return Frame::Member(node_, rows::ivi_phase::QueryVoltageRangeCapabilities, &IviOutputPhaseQueryVoltageRangeCapabilitiesHook, Range, WaveformName, MinVoltage, MaxVoltage); }
STDMETHODIMP IviACPwrOutputPhaseImpl::RampCurrent(double StartCurrent, double EndCurrent, double Duration) { return Frame::Member(node_, rows::ivi_phase::RampCurrent, &IviOutputPhaseRampCurrentHook, StartCurrent, EndCurrent, Duration); }
STDMETHODIMP IviACPwrOutputPhaseImpl::FetchMeasurementArray(IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement) { return Frame::Member(node_, rows::ivi_phase::FetchMeasurementArray, &IviOutputPhaseFetchMeasurementArrayHook, MeasurementType, Measurement); }
STDMETHODIMP IviACPwrOutputPhaseImpl::RampVoltage(double StartVoltage, double EndVoltage, double Duration) { return Frame::Member(node_, rows::ivi_phase::RampVoltage, &IviOutputPhaseRampVoltageHook, StartVoltage, EndVoltage, Duration); }
STDMETHODIMP IviACPwrOutputPhaseImpl::AbortVoltageRamp() { return Frame::Member(node_, rows::ivi_phase::AbortVoltageRamp, &IviAbortRampHook); }
STDMETHODIMP IviACPwrOutputPhaseImpl::FetchMeasurement(IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement) { return Frame::Member(node_, rows::ivi_phase::FetchMeasurement, &IviOutputPhaseFetchMeasurementHook, MeasurementType, Measurement); }
STDMETHODIMP IviACPwrOutputPhaseImpl::AbortCurrentRamp() { return Frame::Member(node_, rows::ivi_phase::AbortCurrentRamp, &IviOutputPhaseAbortCurrentRampHook); }
// Without a hook argument, the row is all this member tells the frame about the call.
STDMETHODIMP IviACPwrOutputPhaseImpl::get_CurrentLimit(double* val) { return Frame::Member(node_, rows::ivi_phase::GetCurrentLimit, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::put_CurrentLimit(double val) { return Frame::Member(node_, rows::ivi_phase::PutCurrentLimit, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_phase::GetEnabled, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_phase::PutEnabled, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_NumVoltageRanges(LONG* val) { return Frame::Member(node_, rows::ivi_phase::GetNumVoltageRanges, &IviOutputPhaseGetNumVoltageRangesHook, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_VoltageLevel(double* val) { return Frame::Member(node_, rows::ivi_phase::GetVoltageLevel, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::put_VoltageLevel(double val) { return Frame::Member(node_, rows::ivi_phase::PutVoltageLevel, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_Waveform(BSTR* val) { return Frame::Member(node_, rows::ivi_phase::GetWaveform, &IviOutputPhaseGetWaveformHook, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::put_Waveform(BSTR val) { return Frame::Member(node_, rows::ivi_phase::PutWaveform, &IviOutputPhasePutWaveformHook, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_PhaseAngle(double* val) { return Frame::Member(node_, rows::ivi_phase::GetPhaseAngle, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::put_PhaseAngle(double val) { return Frame::Member(node_, rows::ivi_phase::PutPhaseAngle, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_VoltageRange(double* val) { return Frame::Member(node_, rows::ivi_phase::GetVoltageRange, &IviOutputPhaseGetVoltageRangeHook, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::put_VoltageRange(double val) { return Frame::Member(node_, rows::ivi_phase::PutVoltageRange, &IviOutputPhasePutVoltageRangeHook, val); }
// The row and the interface ID are passed separately, and the ID must be that of the type val
// points to.
STDMETHODIMP IviACPwrOutputPhaseImpl::get_Impedance(IIviACPwrImpedance** val) { return Frame::Child(node_, rows::ivi_phase::GetImpedance, IID_IIviACPwrImpedance, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_CurrentProtection(IIviACPwrCurrentProtection** val) { return Frame::Child(node_, rows::ivi_phase::GetCurrentProtection, IID_IIviACPwrCurrentProtection, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_VoltageProtection(IIviACPwrVoltageProtection** val) { return Frame::Child(node_, rows::ivi_phase::GetVoltageProtection, IID_IIviACPwrVoltageProtection, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_DCGeneration(IIviACPwrDCGeneration** val) { return Frame::Child(node_, rows::ivi_phase::GetDCGeneration, IID_IIviACPwrDCGeneration, val); }
STDMETHODIMP IviACPwrOutputPhaseImpl::get_VoltageRampBusy(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_phase::GetVoltageRampBusy, &IviRampBusyHook, val); }
// Busy and abort each use one hook for the voltage ramp and another for the current ramp, so a
// change to one side does not reach the other.
STDMETHODIMP IviACPwrOutputPhaseImpl::get_CurrentRampBusy(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_phase::GetCurrentRampBusy, &IviNeverOnHook, val); }

// ---- the members of IIviACPwrCurrentProtection: one line each, their rows in output_phase.h ----

STDMETHODIMP IviACPwrCurrentProtectionImpl::Configure(VARIANT_BOOL Enabled, double Threshold, double Delay) { return Frame::Member(node_, rows::ivi_current_protection::Configure, &IviCurrentProtectionConfigureHook, Enabled, Threshold, Delay); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::Reset() { return Frame::Member(node_, rows::ivi_current_protection::Reset); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::get_Delay(double* val) { return Frame::Member(node_, rows::ivi_current_protection::GetDelay, val); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::put_Delay(double val) { return Frame::Member(node_, rows::ivi_current_protection::PutDelay, val); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_current_protection::GetEnabled, val); }
// Configure also arrives here, as it calls the setters through the interface, so a change to these
// rows changes Configure as well.
STDMETHODIMP IviACPwrCurrentProtectionImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_current_protection::PutEnabled, val); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::get_Threshold(double* val) { return Frame::Member(node_, rows::ivi_current_protection::GetThreshold, val); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::put_Threshold(double val) { return Frame::Member(node_, rows::ivi_current_protection::PutThreshold, val); }
STDMETHODIMP IviACPwrCurrentProtectionImpl::get_Tripped(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_current_protection::GetTripped, &IviCurrentProtectionGetTrippedHook, val); }

} // namespace zk
