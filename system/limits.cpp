// The voltage ranges: the instrument reports the maximum voltage of each range in its AC limits, in
// one list ("LIM:VOLT:HIGH?") or in two (LOW and HIGH); the driver merges them into one array.
#include "system/limits.h"
#include "base/resource.h"
#include "io/iio_session.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include <algorithm>
#include <iterator>

namespace zk {

namespace {

constexpr long kMaxListValues = 16;

// One limit list: up to kMaxListValues values of the reply, the rest discarded.
struct RangeList {
    double values[kMaxListValues] = {};
    long count = 0;
};

HRESULT Query(CDriver& driver, const char* command, RangeList& list)
{
    return driver.Io().QueryList(CStrA(command), list.values, kMaxListValues, &list.count, CStrA(","), kKeepTimeout);
}

// The LOW values then the HIGH values in reply order, without zeros and repeats, as a new array.
HRESULT Merge(const RangeList& low, const RangeList& high, SAFEARRAY** ranges)
{
    double merged[2 * kMaxListValues];
    ULONG n = 0;
    for (const RangeList* list : {&low, &high})
        for (long i = 0; i < list->count; ++i) {
            const double v = list->values[i];
            if (v != 0.0 && std::find(merged, merged + n, v) == merged + n) merged[n++] = v;
        }
    UniqueSafeArray array(SafeArrayCreateVector(VT_R8, 0, n));
    RETURN_IF_NULL_ALLOC(array.get());
    std::copy(merged, merged + n, static_cast<double*>(array.get()->pvData));
    *ranges = array.release();
    return S_OK;
}

} // namespace

HRESULT LimitsGetVoltageRangesHook(const HookCall& call, SAFEARRAY** Ranges)
{
    RETURN_IF_FAILED(ReleaseCallerArray(Ranges));
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) {
        const RangeList none, simulated{.values = {150.0, 300.0}, .count = 2};
        return Merge(none, simulated, Ranges);
    }
    // The limits are those of the AC mode; the caller's mode is set back afterwards.
    ComPtr<IZelkorACPwrOutput> output;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IZelkorACPwrOutput, output.put_void()));
    ZelkorACPwrOutputModeEnum mode = ZelkorACPwrOutputModeAC;
    RETURN_IF_FAILED(output->get_Mode(&mode));
    RETURN_IF_FAILED(output->put_Mode(ZelkorACPwrOutputModeAC));
    RangeList low, high;
    const bool single = std::any_of(std::begin(kSingleRangeListFamilies), std::end(kSingleRangeListFamilies),
                                    [&](const char* family) { return call.node.IsFamily(family); });
    HRESULT hr = single ? S_OK : Query(driver, "LIM:VOLT:LOW?", low);
    if (SUCCEEDED(hr)) hr = Query(driver, "LIM:VOLT:HIGH?", high);
    if (mode != ZelkorACPwrOutputModeAC) {
        const HRESULT restored = output->put_Mode(mode);
        if (SUCCEEDED(hr)) hr = restored;
    }
    RETURN_IF_FAILED(hr);
    return Merge(low, high, Ranges);
}

// ---- the members of IZelkorACPwrLimits: one line each, their rows in limits.h ----

STDMETHODIMP LimitsImpl::GetVoltageRanges(SAFEARRAY** Ranges) { return Frame::Member(node_, rows::limits::GetVoltageRanges, &LimitsGetVoltageRangesHook, Ranges); }
STDMETHODIMP LimitsImpl::get_MaxCurrent(double* val) { return Frame::Member(node_, rows::limits::GetMaxCurrent, val); }
STDMETHODIMP LimitsImpl::get_MaxFrequency(double* val) { return Frame::Member(node_, rows::limits::GetMaxFrequency, val); }
STDMETHODIMP LimitsImpl::get_MinFrequency(double* val) { return Frame::Member(node_, rows::limits::GetMinFrequency, val); }
STDMETHODIMP LimitsImpl::get_PhaseMode(double* val) { return Frame::Member(node_, rows::limits::GetPhaseMode, val); }
STDMETHODIMP LimitsImpl::get_MaxOVPLevel(double* val) { return Frame::Member(node_, rows::limits::GetMaxOVPLevel, val); }

} // namespace zk
