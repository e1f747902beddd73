#include "phase/arb_waveform.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "format/engine_util.h"
#include "format/formatted_io.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"
#include <cmath>
#include <vector>

namespace zk::phases {

namespace {

constexpr const char* kFixedNames[] = {"SINUSOID", "CSINUSOID", "SQUARE", "Sine"};
constexpr const char* kBuiltIn[] = {"SINUSOID", "CSINUSOID", "SQUARE"};
constexpr const char kFixedCatalog[] = "SINUSOID,CSINUSOID,SQUARE";
constexpr long kFixedWaveforms = 3;
constexpr long kUserPlaces = 50;
constexpr long kOptimalDataPoints = 1024;
constexpr double kDcOffsetShare = 0.001 / 100.0;

CZelkorACPwrErrorReporter& Reporter(CNode& node) { return Frame::DriverOf(node).Reporter(); }

CStrA Text(BSTR name) { return name ? AFromBstr(name) : CStrA(); }

bool OneOf(std::span<const char* const> names, const CStrA& name)
{
    for (const char* n : names)
        if (EqualsNoCase(name.view(), n)) return true;
    return false;
}

// The instrument's catalog, read anew.
HRESULT Catalog(CNode& node, std::vector<CStrA>& names)
{
    ComPtr<IZelkorACPwrOutputWaveformArbitrary> arbitrary;
    RETURN_IF_FAILED(DriverFace(node, arbitrary));
    UniqueSafeArray array;
    RETURN_IF_FAILED(arbitrary->GetCatalog(array.put()));
    names.clear();
    if (!array) return S_OK;
    long count = 0;
    RETURN_IF_FAILED(fmt::CheckVector(array.get(), VT_BSTR, count));
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(array.get()));
    const BSTR* items = data.As<const BSTR>();
    for (long i = 0; i < count; ++i) names.push_back(Text(items[i]));
    return S_OK;
}

bool Holds(const std::vector<CStrA>& names, const CStrA& name)
{
    for (const CStrA& n : names)
        if (EqualsNoCase(n.view(), name.view())) return true;
    return false;
}

// The samples of usable data: a one-dimensional, zero-based array of at least one finite double.
HRESULT Samples(SAFEARRAY* array, std::vector<double>& samples)
{
    long count = 0;
    if (!array || FAILED(fmt::CheckVector(array, VT_R8, count)) || count < 1) return E_INVALIDARG;
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(array));
    const double* values = data.As<const double>();
    samples.assign(values, values + count);
    for (double s : samples)
        if (!std::isfinite(s)) return E_INVALIDARG;
    return S_OK;
}

HRESULT ArbFace(CNode& node, ComPtr<IIviACPwrArbWaveform>& face) { return DriverFace(node, face); }

} // namespace

bool HasDcOffset(std::span<const double> samples)
{
    if (samples.empty()) return false;
    double sum = 0.0, minimum = samples[0], maximum = samples[0];
    for (double s : samples) {
        sum += s;
        if (s < minimum) minimum = s;
        if (s > maximum) maximum = s;
    }
    return std::fabs(sum) > std::fabs(maximum - minimum) * kDcOffsetShare;
}

HRESULT ClearWaveformHook(CNode& node, BSTR WaveformName)
{
    if (node.GetSimulateOption()) return S_OK;
    const CStrA name = Text(WaveformName);
    if (OneOf(kFixedNames, name)) return Reporter(node).ReportWaveformIsFixed(CStrA());
    ComPtr<IZelkorACPwrOutputWaveform> waveform;
    RETURN_IF_FAILED(DriverFace(node, waveform));
    UniqueBstr shape;
    RETURN_IF_FAILED(waveform->get_Shape(shape.put()));
    if (EqualsNoCase(Text(shape.get()).view(), name.view())) return Reporter(node).ReportWaveformInUse(CStrA());
    std::vector<CStrA> names;
    RETURN_IF_FAILED(Catalog(node, names));
    if (!Holds(names, name)) return Reporter(node).ReportWaveformNotStored(CStrA());
    ComPtr<IZelkorACPwrOutputWaveformArbitrary> arbitrary;
    RETURN_IF_FAILED(DriverFace(node, arbitrary));
    return arbitrary->Delete(WaveformName);
}

HRESULT QueryCatalogHook(CNode& node, IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog)
{
    if (node.GetSimulateOption()) return BstrFromA(kFixedCatalog, Catalog);
    std::vector<CStrA> names;
    RETURN_IF_FAILED(phases::Catalog(node, names));
    const long type = static_cast<long>(CatalogType);
    if (type == IviACPwrWaveformCatalogFixed) return BstrFromA(kFixedCatalog, Catalog);
    if (type != IviACPwrWaveformCatalogUser && type != IviACPwrWaveformCatalogAll)
        return node.ReportInvalidLongValue("QueryCatalog", "CatalogType", type);
    CStrA joined;
    for (const CStrA& n : names) {
        if (type == IviACPwrWaveformCatalogUser && OneOf(kBuiltIn, n)) continue;
        if (!joined.empty()) joined += ',';
        joined += n.view();
    }
    return BstrFromA(joined.view(), Catalog);
}

HRESULT WriteWaveformHook(CNode& node, BSTR WaveformName, SAFEARRAY** WaveformData)
{
    const CStrA name = Text(WaveformName);
    if (!IsValidInstrumentName(name.view())) {
        CStrA detail("The name '");
        detail += name.view();
        detail += "' is not a waveform name the instrument takes.";
        return Reporter(node).ReportInvalidWaveformName(detail);
    }
    if (node.GetSimulateOption()) return S_OK;
    std::vector<CStrA> names;
    RETURN_IF_FAILED(Catalog(node, names));
    if (Holds(names, name)) return Reporter(node).ReportWaveformExists(CStrA());
    ComPtr<IIviACPwrArbWaveform> self;
    RETURN_IF_FAILED(ArbFace(node, self));
    long places = 0;
    RETURN_IF_FAILED(self->get_NumWaveformsMax(&places));
    if (static_cast<long long>(names.size()) >= places) return Reporter(node).ReportWaveformMemoryFull(CStrA());
    std::vector<double> samples;
    RETURN_IF_FAILED(Samples(*WaveformData, samples));
    if (HasDcOffset(samples)) return Reporter(node).ReportWaveformHasDcOffset(CStrA());
    ComPtr<IZelkorACPwrOutputWaveformArbitrary> arbitrary;
    RETURN_IF_FAILED(DriverFace(node, arbitrary));
    return arbitrary->Create(WaveformName, WaveformData);
}

HRESULT GetNumWaveformsMaxHook(CNode& node, long* val)
{
    ComPtr<IIviACPwrArbWaveform> self;
    RETURN_IF_FAILED(ArbFace(node, self));
    long fixed = 0;
    RETURN_IF_FAILED(self->get_FixedWaveformCount(&fixed));
    *val = fixed + kUserPlaces;
    return S_OK;
}

HRESULT GetNumOptimalDataPointsHook(CNode&, long* val)
{
    *val = kOptimalDataPoints;
    return S_OK;
}

HRESULT GetFixedWaveformCountHook(CNode&, long* val)
{
    *val = kFixedWaveforms;
    return S_OK;
}

HRESULT GetUserWaveformCountHook(CNode& node, long* val)
{
    std::vector<CStrA> names;
    RETURN_IF_FAILED(Catalog(node, names));
    ComPtr<IIviACPwrArbWaveform> self;
    RETURN_IF_FAILED(ArbFace(node, self));
    long fixed = 0;
    RETURN_IF_FAILED(self->get_FixedWaveformCount(&fixed));
    *val = static_cast<long>(names.size()) - fixed;
    return S_OK;
}

HRESULT GetAvailableWaveformCountHook(CNode& node, long* val)
{
    ComPtr<IIviACPwrArbWaveform> self;
    RETURN_IF_FAILED(ArbFace(node, self));
    long places = 0;
    RETURN_IF_FAILED(self->get_NumWaveformsMax(&places));
    std::vector<CStrA> names;
    RETURN_IF_FAILED(Catalog(node, names));
    *val = places - static_cast<long>(names.size());
    return S_OK;
}

} // namespace zk::phases

namespace zk {

// ---- the members of IIviACPwrArbWaveform: one line each, their rows in arb_waveform.h ----

STDMETHODIMP IviACPwrArbWaveformImpl::Clear(BSTR WaveformName) { return Frame::Member(node_, rows::ivi_arb_waveform::Clear, &phases::ClearWaveformHook, WaveformName); }
STDMETHODIMP IviACPwrArbWaveformImpl::QueryCatalog(IviACPwrWaveformCatalogEnum CatalogType, BSTR* Catalog) { return Frame::Member(node_, rows::ivi_arb_waveform::QueryCatalog, &phases::QueryCatalogHook, CatalogType, Catalog); }
STDMETHODIMP IviACPwrArbWaveformImpl::Write(BSTR WaveformName, SAFEARRAY** WaveformData) { return Frame::Member(node_, rows::ivi_arb_waveform::Write, &phases::WriteWaveformHook, WaveformName, WaveformData); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_NumWaveformsMax(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetNumWaveformsMax, &phases::GetNumWaveformsMaxHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_NumOptimalDataPoints(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetNumOptimalDataPoints, &phases::GetNumOptimalDataPointsHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_FixedWaveformCount(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetFixedWaveformCount, &phases::GetFixedWaveformCountHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_UserWaveformCount(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetUserWaveformCount, &phases::GetUserWaveformCountHook, val); }
STDMETHODIMP IviACPwrArbWaveformImpl::get_AvailableWaveformCount(LONG* val) { return Frame::Member(node_, rows::ivi_arb_waveform::GetAvailableWaveformCount, &phases::GetAvailableWaveformCountHook, val); }

} // namespace zk
