#include "phase/impedance.h"
#include "base/resource.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include <cmath>

namespace zk::phase {

namespace {

// The class's ohms and henries against the instrument's milliohms and microhenries.
constexpr double kMilliohmsPerOhm = 1000.0;
constexpr double kMicrohenriesPerHenry = 1000000.0;

// First match wins. The family row is the e/eY Series only; of the ZQ Series only these models.
constexpr ImpedanceRow kImpedanceTable[] = {
    {"e/eY Series", true, 0.0, 1000.0, 0.0, 1000.0},
    {"ZQ42-1", false, 0.0, 200.0, 0.0, 200.0},
    {"ZQ42-1Qm", false, 0.0, 200.0, 0.0, 200.0},
    {"ZQ105-3", false, 0.0, 200.0, 0.0, 200.0},
    {"ZQ105-3Qm", false, 0.0, 200.0, 0.0, 200.0},
    {"ZQ24-3", false, 0.0, 200.0, 0.0, 200.0},
    {"ZQ24-3Qm", false, 0.0, 200.0, 0.0, 200.0},
};

HRESULT ModelNotSupported(CNode& node)
{
    return Frame::DriverOf(node).Reporter().ReportModelNotSupported(node.GetModel(), CStrA());
}

// The driver's impedance member, after this phase's selection.
HRESULT SelectedImpedance(CNode& node, ComPtr<IZelkorACPwrOutputImpedance>& impedance)
{
    RETURN_IF_FAILED(node.SelectOwnPhase(false));
    return DriverFace(node, impedance);
}

HRESULT GetScaled(CNode& node, HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputImpedance::*get)(double*), double factor, double* val)
{
    if (!FindImpedanceRow(node)) return S_OK;  // none: zero
    ComPtr<IZelkorACPwrOutputImpedance> impedance;
    RETURN_IF_FAILED(SelectedImpedance(node, impedance));
    double read = 0.0;
    RETURN_IF_FAILED((impedance.get()->*get)(&read));
    *val = read / factor;
    return S_OK;
}

HRESULT PutScaled(CNode& node, HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputImpedance::*put)(double), double factor, double val)
{
    if (!FindImpedanceRow(node)) return val == 0.0 ? S_OK : ModelNotSupported(node);  // -0.0 too
    // The value goes into the instrument's command: a number it would not read is refused first.
    if (!std::isfinite(val))
        return Frame::DriverOf(node).Reporter().ReportCurrentInvalidDouble("val", val, CStrA("%.15g"), CStrA());
    ComPtr<IZelkorACPwrOutputImpedance> impedance;
    RETURN_IF_FAILED(SelectedImpedance(node, impedance));
    return (impedance.get()->*put)(val * factor);
}

} // namespace

const ImpedanceRow* FindImpedanceRow(CNode& node)
{
    for (const ImpedanceRow& row : kImpedanceTable)
        if (row.family ? node.IsFamily(row.name) : node.IsModel(row.name)) return &row;
    return nullptr;
}

HRESULT ConfigureImpedanceHook(CNode& node, VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue)
{
    ComPtr<IIviACPwrImpedance> impedance;
    RETURN_IF_FAILED(node.QueryInterface(IID_IIviACPwrImpedance, impedance.put_void()));
    RETURN_IF_FAILED(impedance->put_Enabled(Enabled));
    RETURN_IF_FAILED(impedance->put_Resistive(ResistiveValue));
    return impedance->put_Inductive(InductiveValue);
}

HRESULT QueryImpedanceCapabilitiesHook(CNode& node, double* ResistiveMin, double* ResistiveMax, double* InductiveMin,
                                       double* InductiveMax)
{
    const ImpedanceRow* row = FindImpedanceRow(node);
    if (!row) return S_OK;  // all zero
    *ResistiveMin = row->resistiveMin / kMilliohmsPerOhm;
    *ResistiveMax = row->resistiveMax / kMilliohmsPerOhm;
    *InductiveMin = row->inductiveMin / kMicrohenriesPerHenry;
    *InductiveMax = row->inductiveMax / kMicrohenriesPerHenry;
    return S_OK;
}

HRESULT GetInductiveHook(CNode& node, double* val)
{
    return GetScaled(node, &IZelkorACPwrOutputImpedance::get_Inductive, kMicrohenriesPerHenry, val);
}

HRESULT PutInductiveHook(CNode& node, double val)
{
    return PutScaled(node, &IZelkorACPwrOutputImpedance::put_Inductive, kMicrohenriesPerHenry, val);
}

HRESULT GetImpedanceEnabledHook(CNode& node, VARIANT_BOOL* val)
{
    if (!FindImpedanceRow(node)) return S_OK;  // none: disabled
    ComPtr<IZelkorACPwrOutputImpedance> impedance;
    RETURN_IF_FAILED(SelectedImpedance(node, impedance));
    return impedance->get_Enabled(val);
}

HRESULT PutImpedanceEnabledHook(CNode& node, VARIANT_BOOL val)
{
    if (!FindImpedanceRow(node)) return val == VARIANT_FALSE ? S_OK : ModelNotSupported(node);
    ComPtr<IZelkorACPwrOutputImpedance> impedance;
    RETURN_IF_FAILED(SelectedImpedance(node, impedance));
    return impedance->put_Enabled(val);
}

HRESULT GetResistiveHook(CNode& node, double* val)
{
    return GetScaled(node, &IZelkorACPwrOutputImpedance::get_Resistive, kMilliohmsPerOhm, val);
}

HRESULT PutResistiveHook(CNode& node, double val)
{
    return PutScaled(node, &IZelkorACPwrOutputImpedance::put_Resistive, kMilliohmsPerOhm, val);
}

} // namespace zk::phase

namespace zk {

// ---- the members of IIviACPwrImpedance: one line each, their rows in impedance.h ----

STDMETHODIMP IviACPwrImpedanceImpl::Configure(VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue) { return Frame::Member(node_, rows::ivi_impedance::Configure, &phase::ConfigureImpedanceHook, Enabled, ResistiveValue, InductiveValue); }
STDMETHODIMP IviACPwrImpedanceImpl::QueryCapabilities(double* ResistiveMin, double* ResistiveMax, double* InductiveMin, double* InductiveMax) { return Frame::Member(node_, rows::ivi_impedance::QueryCapabilities, &phase::QueryImpedanceCapabilitiesHook, ResistiveMin, ResistiveMax, InductiveMin, InductiveMax); }
STDMETHODIMP IviACPwrImpedanceImpl::get_Inductive(double* val) { return Frame::Member(node_, rows::ivi_impedance::GetInductive, &phase::GetInductiveHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::put_Inductive(double val) { return Frame::Member(node_, rows::ivi_impedance::PutInductive, &phase::PutInductiveHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_impedance::GetEnabled, &phase::GetImpedanceEnabledHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_impedance::PutEnabled, &phase::PutImpedanceEnabledHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::get_Resistive(double* val) { return Frame::Member(node_, rows::ivi_impedance::GetResistive, &phase::GetResistiveHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::put_Resistive(double val) { return Frame::Member(node_, rows::ivi_impedance::PutResistive, &phase::PutResistiveHook, val); }

} // namespace zk
