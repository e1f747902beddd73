#include "phase/output_phase.h"
#include "base/resource.h"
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
    const HRESULT hr = call.AskDriver(&IZelkorACPwrLimits::GetVoltageRanges, &raw);
    UniqueSafeArray array(raw);
    RETURN_IF_FAILED(hr);
    ranges.clear();
    if (!raw) return S_OK;
    long count = 0;
    RETURN_IF_FAILED(fmt::CheckVector(raw, VT_R8, count));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(raw));
    const double* values = data.As<const double>();
    ranges.assign(values, values + count);
    return S_OK;
}

} // namespace

std::optional<double> ChooseRange(const std::vector<double>& ranges, double value)
{
    std::optional<double> best;
    for (double r : ranges)
        if (r >= value && (!best || r < *best)) best = r;  // false for a NaN on either side
    return best;
}

HRESULT IviOutputPhaseQueryVoltageRangeCapabilitiesHook(const HookCall& call, long Range, BSTR, double*, double* MaxVoltage)
{
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    if (Range < 1 || static_cast<size_t>(Range) > ranges.size())
        return call.node.ReportInvalidLongValue("QueryVoltageRangeCapabilities", "Range", Range);
    *MaxVoltage = ranges[static_cast<size_t>(Range) - 1];  // every range starts at 0 V
    return S_OK;
}

HRESULT IviOutputPhaseGetNumVoltageRangesHook(const HookCall& call, long* val)
{
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    *val = static_cast<long>(ranges.size());
    return S_OK;
}

HRESULT IviOutputPhaseGetWaveformHook(const HookCall& call, BSTR* val)
{
    BSTR raw = nullptr;
    const HRESULT hr = call.AskDriver(&IZelkorACPwrOutputWaveform::get_Shape, &raw);
    UniqueBstr shape(raw);
    RETURN_IF_FAILED(hr);
    // Only the instrument's own spelling is the IVI "Sine".
    if (raw && std::wcscmp(raw, L"SINUSOID") == 0 && SysStringLen(raw) == 8) return BstrFromA("Sine", val);
    *val = shape.release();
    return S_OK;
}

HRESULT IviOutputPhasePutWaveformHook(const HookCall& call, BSTR val)
{
    // The instrument's names are upper case; its sine is "SINUSOID". The shape member checks the name.
    std::wstring name = val ? std::wstring(val, SysStringLen(val)) : std::wstring();
    if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    if (name == L"SINE") name = L"SINUSOID";
    UniqueBstr shape(SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
    if (!shape) return E_OUTOFMEMORY;
    return call.AskDriver(&IZelkorACPwrOutputWaveform::put_Shape, shape.get());
}

HRESULT IviOutputPhaseGetVoltageRangeHook(const HookCall& call, double* val)
{
    std::vector<double> ranges;
    RETURN_IF_FAILED(VoltageRanges(call, ranges));
    double reported = 0.0;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::get_Range, &reported));
    const std::optional<double> range = ChooseRange(ranges, reported);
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
    const std::optional<double> range = ChooseRange(ranges, val);
    if (!range) return call.node.ReportInvalidDoubleValue("put_VoltageRange", "val", val);
    return call.AskDriver(&IZelkorACPwrOutputVoltage::put_Range, *range);
}

HRESULT IviCurrentProtectionConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double Threshold, double Delay)
{
    // This phase's own members, each with its whole frame and its own selection.
    ComPtr<IIviACPwrCurrentProtection> protection;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IIviACPwrCurrentProtection, protection.put_void()));
    RETURN_IF_FAILED(protection->put_Enabled(Enabled));
    RETURN_IF_FAILED(protection->put_Threshold(Threshold));
    return protection->put_Delay(Delay);
}

template <long Bit>
HRESULT IviProtectionTrippedHook(const HookCall& call, VARIANT_BOOL* val)
{
    long condition = 0;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrStatusQuestionablePhaseSpecific::get_ConditionRegister, &condition));
    *val = (condition & Bit) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
template HRESULT IviProtectionTrippedHook<kVoltageProtectionTripped>(const HookCall& call, VARIANT_BOOL* val);
template HRESULT IviProtectionTrippedHook<kCurrentProtectionTripped>(const HookCall& call, VARIANT_BOOL* val);

} // namespace zk
