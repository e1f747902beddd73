/*
 * Puts the class's ohms and henries in front of a driver interface that counts in milliohms and
 * microhenries. Each interface member hands its row and a hook to the frame, and the hook first
 * looks the session's model up in the table. Without a row the hook answers by itself and the
 * driver is not asked. With one, a setter checks the scaled number, the phase is selected, and
 * only then does the driver's member run. Configure adds no path of its own to the driver: it
 * checks both numbers and then calls the three setters in turn.
 */
#include "phase/impedance.h"
#include "base/resource.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include <cmath>

namespace zk {

namespace {

// The class's ohms and henries against the instrument's milliohms and microhenries.
constexpr double kMilliohmsPerOhm = 1000.0;
constexpr double kMicrohenriesPerHenry = 1000000.0;

// Factor and unit name travel together, so the number sent and the unit named in a refusal cannot
// disagree.
struct Unit {
    double factor;     // the instrument's units in one of the class's
    const char* name;  // the instrument's unit, in a refusal
};
constexpr Unit kMilliohms{kMilliohmsPerOhm, "milliohms"};
constexpr Unit kMicrohenries{kMicrohenriesPerHenry, "microhenries"};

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

HRESULT ModelNotSupported(const HookCall& call)
{
    return call.driver.Reporter().ReportModelNotSupported(call.node.GetModel(), CStrA());
}

// A member of the driver's impedance interface, after this phase's selection.
template <class... P, class... A>
HRESULT AskSelectedImpedance(const HookCall& call, HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputImpedance::*member)(P...), A... args)
{
    // The driver's member acts on whichever output is selected, so without this step the call
    // could reach another phase. A failed selection returns before the member is asked.
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    return call.AskDriver(member, args...);
}

HRESULT GetScaled(const HookCall& call, HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputImpedance::*get)(double*), double factor, double* val)
{
    // Success is returned with *val unwritten, so the zero must already be there when the hook
    // runs.
    if (!FindImpedanceRow(call.node)) return S_OK;  // none: zero
    // Reading into a local leaves *val alone when the driver fails. A reading of 250 milliohms is
    // divided by 1000 and goes out as 0.25 ohm.
    double read = 0.0;
    RETURN_IF_FAILED(AskSelectedImpedance(call, get, &read));
    *val = read / factor;
    return S_OK;
}

// The value in the instrument's unit goes into its command: a number it would not read, as given or
// once scaled, is refused before anything is sent, naming the caller's member, parameter and value.
HRESULT CheckScaled(const HookCall& call, const char* method, const char* parameter, double val, const Unit& unit)
{
    // The product is tested, not only the input: 1e306 ohms is finite, but times 1000 it passes
    // the largest double (about 1.8e308) and becomes infinite. NaN and infinity stay non-finite
    // when scaled, so one test covers them all.
    if (std::isfinite(val * unit.factor)) return S_OK;
    CStrA detail;
    // Only a number lost in the scaling gets this explanation. A NaN or infinity is reported
    // without a detail, since the value itself shows the reason.
    if (std::isfinite(val)) {
        detail = "In ";
        detail += unit.name;
        detail += " it is not a finite number.";
    }
    return call.driver.Reporter().ReportInvalidDouble(method, parameter, val, CStrA("%.15g"), detail);
}

HRESULT PutScaled(const HookCall& call, const char* method, HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputImpedance::*put)(double),
                  const Unit& unit, double val)
{
    // This stands before the number check, so an infinity on such a model is refused for the model
    // and not as an invalid number.
    if (!FindImpedanceRow(call.node)) return val == 0.0 ? S_OK : ModelNotSupported(call);  // -0.0 too
    RETURN_IF_FAILED(CheckScaled(call, method, "val", val, unit));
    return AskSelectedImpedance(call, put, val * unit.factor);
}

} // namespace

// The pointer leads into a constant table with static lifetime: it stays valid and must not be
// freed.
const ImpedanceRow* FindImpedanceRow(CNode& node)
{
    for (const ImpedanceRow& row : kImpedanceTable)
        if (row.family ? node.IsFamily(row.name) : node.IsModel(row.name)) return &row;
    return nullptr;
}

HRESULT IviImpedanceConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue)
{
    // Both values before the first member sends anything.
    if (FindImpedanceRow(call.node)) {
        // Without these checks a bad inductance would be noticed only by the last setter, after
        // Enabled and the resistance had gone out. On a model without a row they are skipped, and
        // the setters below accept only disabled, zero and zero.
        RETURN_IF_FAILED(CheckScaled(call, "Configure", "ResistiveValue", ResistiveValue, kMilliohms));
        RETURN_IF_FAILED(CheckScaled(call, "Configure", "InductiveValue", InductiveValue, kMicrohenries));
    }
    ComPtr<IIviACPwrImpedance> impedance;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IIviACPwrImpedance, impedance.put_void()));
    // The calls stop at the first failure, and what earlier ones have set stays set.
    RETURN_IF_FAILED(impedance->put_Enabled(Enabled));
    RETURN_IF_FAILED(impedance->put_Resistive(ResistiveValue));
    return impedance->put_Inductive(InductiveValue);
}

HRESULT IviImpedanceQueryCapabilitiesHook(const HookCall& call, double* ResistiveMin, double* ResistiveMax, double* InductiveMin,
                                       double* InductiveMax)
{
    // The limits come from the table alone, so no phase is selected here. A row maximum of 200 in
    // both columns goes out as 0.2 ohm and 0.0002 henry.
    const ImpedanceRow* row = FindImpedanceRow(call.node);
    if (!row) return S_OK;  // all zero
    *ResistiveMin = row->resistiveMin / kMilliohmsPerOhm;
    *ResistiveMax = row->resistiveMax / kMilliohmsPerOhm;
    *InductiveMin = row->inductiveMin / kMicrohenriesPerHenry;
    *InductiveMax = row->inductiveMax / kMicrohenriesPerHenry;
    return S_OK;
}

HRESULT IviImpedanceGetInductiveHook(const HookCall& call, double* val)
{
    return GetScaled(call, &IZelkorACPwrOutputImpedance::get_Inductive, kMicrohenriesPerHenry, val);
}

HRESULT IviImpedancePutInductiveHook(const HookCall& call, double val)
{
    return PutScaled(call, "put_Inductive", &IZelkorACPwrOutputImpedance::put_Inductive, kMicrohenries, val);
}

HRESULT IviImpedanceGetEnabledHook(const HookCall& call, VARIANT_BOOL* val)
{
    if (!FindImpedanceRow(call.node)) return S_OK;  // none: disabled
    return AskSelectedImpedance(call, &IZelkorACPwrOutputImpedance::get_Enabled, val);
}

HRESULT IviImpedancePutEnabledHook(const HookCall& call, VARIANT_BOOL val)
{
    // Switching off an impedance the model does not have succeeds and sends nothing. Every value
    // other than VARIANT_FALSE counts as switching on, not just VARIANT_TRUE.
    if (!FindImpedanceRow(call.node)) return val == VARIANT_FALSE ? S_OK : ModelNotSupported(call);
    return AskSelectedImpedance(call, &IZelkorACPwrOutputImpedance::put_Enabled, val);
}

HRESULT IviImpedanceGetResistiveHook(const HookCall& call, double* val)
{
    return GetScaled(call, &IZelkorACPwrOutputImpedance::get_Resistive, kMilliohmsPerOhm, val);
}

HRESULT IviImpedancePutResistiveHook(const HookCall& call, double val)
{
    // The name passed here appears in a refusal, so it must match the member the caller used;
    // Configure runs its own checks first to be named instead.
    return PutScaled(call, "put_Resistive", &IZelkorACPwrOutputImpedance::put_Resistive, kMilliohms, val);
}

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrImpedance: one line each, their rows in impedance.h ----

STDMETHODIMP IviACPwrImpedanceImpl::Configure(VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue) { return Frame::Member(node_, rows::ivi_impedance::Configure, &IviImpedanceConfigureHook, Enabled, ResistiveValue, InductiveValue); }
STDMETHODIMP IviACPwrImpedanceImpl::QueryCapabilities(double* ResistiveMin, double* ResistiveMax, double* InductiveMin, double* InductiveMax) { return Frame::Member(node_, rows::ivi_impedance::QueryCapabilities, &IviImpedanceQueryCapabilitiesHook, ResistiveMin, ResistiveMax, InductiveMin, InductiveMax); }
STDMETHODIMP IviACPwrImpedanceImpl::get_Inductive(double* val) { return Frame::Member(node_, rows::ivi_impedance::GetInductive, &IviImpedanceGetInductiveHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::put_Inductive(double val) { return Frame::Member(node_, rows::ivi_impedance::PutInductive, &IviImpedancePutInductiveHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_impedance::GetEnabled, &IviImpedanceGetEnabledHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_impedance::PutEnabled, &IviImpedancePutEnabledHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::get_Resistive(double* val) { return Frame::Member(node_, rows::ivi_impedance::GetResistive, &IviImpedanceGetResistiveHook, val); }
STDMETHODIMP IviACPwrImpedanceImpl::put_Resistive(double val) { return Frame::Member(node_, rows::ivi_impedance::PutResistive, &IviImpedancePutResistiveHook, val); }

} // namespace zk
