/*
 * Puts the class's rules for named waveforms on top of the driver's own waveform members. A public
 * method hands its row and hook to Frame::Member, and a hook that needs the instrument goes
 * through call.AskDriver instead of sending commands itself. StoredCatalog is the common source
 * for clearing, writing, listing and counting, so those answers reflect the moment of the call,
 * and two calls in a row may differ. The counts build on one another: the maximum comes from the
 * fixed count, and the user and available counts set the catalog's size against these.
 */
#include "phase/arb_waveform.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "format/engine_util.h"
#include "format/formatted_io.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"
#include <cmath>
#include <vector>

namespace zk {

namespace {

// The names that Clear refuses, compared without regard to case. kBuiltIn is the narrower list,
// with which QueryCatalog filters the user names.
constexpr const char* kFixedNames[] = {"SINUSOID", "CSINUSOID", "SQUARE", "Sine"};
constexpr const char* kBuiltIn[] = {"SINUSOID", "CSINUSOID", "SQUARE"};
// These names, those in kBuiltIn and the count kFixedWaveforms describe the same set and have to
// change together, along with the simulated defaults 3 and 53 in arb_waveform.h.
constexpr const char kFixedCatalog[] = "SINUSOID,CSINUSOID,SQUARE";
constexpr long kFixedWaveforms = 3;
// The simulated defaults repeat this figure: 50 places available, and 3 + 50 = 53 in total.
constexpr long kUserPlaces = 50;
constexpr long kOptimalDataPoints = 1024;
// A percentage written as a factor, 0.00001: samples that span 2.0 may add up to 0.00002 at most.
constexpr double kDcOffsetShare = 0.001 / 100.0;

CZelkorACPwrErrorReporter& Reporter(const HookCall& call) { return call.driver.Reporter(); }

// A null BSTR becomes an empty string, so the comparisons below need no null test of their own.
CStrA Text(BSTR name) { return name ? AFromBstr(name) : CStrA(); }

bool OneOf(std::span<const char* const> names, const CStrA& name)
{
    for (const char* n : names)
        if (EqualsNoCase(name.view(), n)) return true;
    return false;
}

// The instrument's catalog, read anew.
HRESULT StoredCatalog(const HookCall& call, std::vector<CStrA>& names)
{
    UniqueSafeArray array;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputWaveformArbitrary::GetCatalog, array.put()));
    // The list is emptied only once the catalog has arrived, so a failed query leaves the caller's
    // vector as it was. A null array counts as an empty catalog.
    names.clear();
    if (!array) return S_OK;
    long count = 0;
    // The cast to BSTR and the loop's bound both rest on this check, so it has to come before the
    // data is read.
    RETURN_IF_FAILED(fmt::CheckVector(array.get(), VT_BSTR, count));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(array.get()));
    const BSTR* items = data.As<const BSTR>();
    // Each name becomes a CStrA of its own, because the array and its strings are freed when the
    // function returns.
    for (long i = 0; i < count; ++i) names.push_back(Text(items[i]));
    return S_OK;
}

bool Holds(const std::vector<CStrA>& names, const CStrA& name)
{
    for (const CStrA& n : names)
        if (EqualsNoCase(n.view(), name.view())) return true;
    return false;
}

// The samples of the caller's data, which the frame has found a vector of finite doubles; a waveform
// needs one at least.
HRESULT Samples(const HookCall& call, SAFEARRAY* array, std::vector<double>& samples)
{
    long count = 0;
    RETURN_IF_FAILED(fmt::CheckVector(array, VT_R8, count));
    if (count < 1) return Reporter(call).ReportCurrentInvalidValue("WaveformData", "<Unknown Value>", CStrA("The array holds no data point."));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(array));
    const double* values = data.As<const double>();
    // The samples are copied so that the lock can end here. The write hook later passes the
    // caller's own array, not this copy, on to Create.
    samples.assign(values, values + count);
    return data.Unlock();
}

} // namespace

bool HasDcOffset(std::span<const double> samples)
{
    // The minimum and maximum start from the first sample, so an empty span has to leave first.
    if (samples.empty()) return false;
    double sum = 0.0, minimum = samples[0], maximum = samples[0];
    for (double s : samples) {
        sum += s;
        if (s < minimum) minimum = s;
        if (s > maximum) maximum = s;
    }
    // For {1, -1} the sum is 0 and the limit 0.00002, so there is no offset; for {1, -0.9} the sum
    // 0.1 is above 0.000019. A constant waveform has span 0, so any sum but zero counts as an
    // offset, while all zeros pass.
    return std::fabs(sum) > std::fabs(maximum - minimum) * kDcOffsetShare;
}

HRESULT IviArbWaveformClearHook(const HookCall& call, BSTR WaveformName)
{
    if (call.node.GetSimulateOption()) return S_OK;
    const CStrA name = Text(WaveformName);
    // The refusals run from the fixed names, which need no query, through the shape in use to the
    // catalog. A fixed name is thus reported as fixed even if the catalog does not list it.
    if (OneOf(kFixedNames, name)) return Reporter(call).ReportWaveformIsFixed(CStrA());
    UniqueBstr shape;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputWaveform::get_Shape, shape.put()));
    if (EqualsNoCase(Text(shape.get()).view(), name.view())) return Reporter(call).ReportWaveformInUse(CStrA());
    std::vector<CStrA> names;
    RETURN_IF_FAILED(StoredCatalog(call, names));
    if (!Holds(names, name)) return Reporter(call).ReportWaveformNotStored(CStrA());
    return call.AskDriver(&IZelkorACPwrOutputWaveformArbitrary::Delete, WaveformName);
}

HRESULT IviArbWaveformQueryCatalogHook(const HookCall& call, IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog)
{
    // While simulating, CatalogType is not looked at: a request for the user names gets the fixed
    // list too.
    if (call.node.GetSimulateOption()) return BstrFromA(kFixedCatalog, Catalog);
    std::vector<CStrA> names;
    // The catalog is read before the type is examined, so a failed read is returned for a request
    // for the fixed names as well.
    RETURN_IF_FAILED(StoredCatalog(call, names));
    const long type = static_cast<long>(CatalogType);
    if (type == IviACPwrWaveformCatalogFixed) return BstrFromA(kFixedCatalog, Catalog);
    if (type != IviACPwrWaveformCatalogUser && type != IviACPwrWaveformCatalogAll)
        return call.node.ReportInvalidLongValue("QueryCatalog", "CatalogType", type);
    CStrA joined;
    for (const CStrA& n : names) {
        // With SINUSOID, RAMP1, SQUARE and PULSE2 stored, the user list is "RAMP1,PULSE2" and the
        // full list holds all four in the catalog's order. If nothing remains, the result is an
        // empty string.
        if (type == IviACPwrWaveformCatalogUser && OneOf(kBuiltIn, n)) continue;
        if (!joined.empty()) joined += ',';
        joined += n.view();
    }
    return BstrFromA(joined.view(), Catalog);
}

HRESULT IviArbWaveformWriteHook(const HookCall& call, BSTR WaveformName, SAFEARRAY** WaveformData)
{
    const CStrA name = Text(WaveformName);
    if (!IsValidInstrumentName(name.view())) {
        CStrA detail("The name '");
        detail += name.view();
        detail += "' is not a waveform name the instrument takes.";
        return Reporter(call).ReportInvalidWaveformName(detail);
    }
    std::vector<double> samples;
    RETURN_IF_FAILED(Samples(call, *WaveformData, samples));
    // A simulated write ends here, after the name and the data were checked; the rules on
    // duplicates, memory and DC offset are not applied to it.
    if (call.node.GetSimulateOption()) return S_OK;
    std::vector<CStrA> names;
    RETURN_IF_FAILED(StoredCatalog(call, names));
    // Writing does not replace: a stored name has to be cleared first. Case is ignored, so "ramp1"
    // collides with "RAMP1".
    if (Holds(names, name)) return Reporter(call).ReportWaveformExists(CStrA());
    long places = 0;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrArbWaveform::get_NumWaveformsMax, &places));
    // Both sides count the fixed waveforms. With a maximum of 53, a catalog of 52 names takes one
    // more and a catalog of 53 is full.
    if (static_cast<long long>(names.size()) >= places) return Reporter(call).ReportWaveformMemoryFull(CStrA());
    if (HasDcOffset(samples)) return Reporter(call).ReportWaveformHasDcOffset(CStrA());
    return call.AskDriver(&IZelkorACPwrOutputWaveformArbitrary::Create, WaveformName, WaveformData);
}

HRESULT IviArbWaveformGetNumWaveformsMaxHook(const HookCall& call, long* val)
{
    long fixed = 0;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrArbWaveform::get_FixedWaveformCount, &fixed));
    *val = fixed + kUserPlaces;
    return S_OK;
}

HRESULT IviArbWaveformGetNumOptimalDataPointsHook(const HookCall&, long* val)
{
    *val = kOptimalDataPoints;
    return S_OK;
}

HRESULT IviArbWaveformGetFixedWaveformCountHook(const HookCall&, long* val)
{
    *val = kFixedWaveforms;
    return S_OK;
}

HRESULT IviArbWaveformGetUserWaveformCountHook(const HookCall& call, long* val)
{
    // The catalog's size includes the built-in waveforms, so the fixed count is taken off: 5 names
    // less 3 leave 2 user waveforms.
    std::vector<CStrA> names;
    RETURN_IF_FAILED(StoredCatalog(call, names));
    long fixed = 0;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrArbWaveform::get_FixedWaveformCount, &fixed));
    *val = static_cast<long>(names.size()) - fixed;
    return S_OK;
}

HRESULT IviArbWaveformGetAvailableWaveformCountHook(const HookCall& call, long* val)
{
    long places = 0;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrArbWaveform::get_NumWaveformsMax, &places));
    std::vector<CStrA> names;
    // With 5 names in the catalog and 53 places, 48 are available.
    RETURN_IF_FAILED(StoredCatalog(call, names));
    *val = places - static_cast<long>(names.size());
    return S_OK;
}

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrArbWaveform: one line each, their rows in arb_waveform.h ----

STDMETHODIMP IviACPwrArbWaveformImpl::Clear(BSTR WaveformName) { return Frame::Member(node_, rows::ivi_arb_waveform::Clear, &IviArbWaveformClearHook, WaveformName); }
STDMETHODIMP IviACPwrArbWaveformImpl::QueryCatalog(IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog) { return Frame::Member(node_, rows::ivi_arb_waveform::QueryCatalog, &IviArbWaveformQueryCatalogHook, CatalogType, Catalog); }
STDMETHODIMP IviACPwrArbWaveformImpl::Write(BSTR WaveformName, SAFEARRAY** WaveformData) { return Frame::Member(node_, rows::ivi_arb_waveform::Write, &IviArbWaveformWriteHook, WaveformName, WaveformData); }
// The rows of the count getters carry simulated defaults, so their hooks hold no Simulate test;
// the rows of Clear, QueryCatalog and Write have none, and their hooks test it themselves.
STDMETHODIMP IviACPwrArbWaveformImpl::get_NumWaveformsMax(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetNumWaveformsMax, &IviArbWaveformGetNumWaveformsMaxHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_NumOptimalDataPoints(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetNumOptimalDataPoints, &IviArbWaveformGetNumOptimalDataPointsHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_FixedWaveformCount(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetFixedWaveformCount, &IviArbWaveformGetFixedWaveformCountHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_UserWaveformCount(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetUserWaveformCount, &IviArbWaveformGetUserWaveformCountHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_AvailableWaveformCount(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetAvailableWaveformCount, &IviArbWaveformGetAvailableWaveformCountHook, val); }

} // namespace zk
