#include "phase/voltage_protection.h"
#include "base/resource.h"
#include "phase/phase_face.h"
#include "phase/ramps.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <algorithm>
#include <cmath>

namespace zk {

namespace {

// The instrument answers "%lg" of the level it was sent as "%0.15lg": six significant digits, off by
// at most half a unit in the sixth. A level it reports within a part in 10^5 is the one sent.
bool SameLevel(double a, double b) noexcept
{
    return std::fabs(a - b) <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

// The state is the switch's own; the level read back changes it only when the level departs from
// what the state implies (on: the kept limit; off: the maximum), that is when something else set it
// (a reset, a write to all phases, the driver's own level member). On with the kept limit at the
// maximum, both states imply the same level: the switch decides.
void FollowLevel(OvpState& ovp, double level) noexcept
{
    if (SameLevel(level, ovp.enabled ? ovp.limit : ovp.maxLevel)) return;
    // At the maximum or above it, or not a number: off, the kept limit unchanged.
    ovp.enabled = level < ovp.maxLevel && !SameLevel(level, ovp.maxLevel);
    if (ovp.enabled) ovp.limit = level;
}

// This phase selected, its level read back (into `level` when asked) and the emulation's state
// brought in line with it.
[[nodiscard]] HRESULT ReadProtection(const HookCall& call, OvpState& ovp, double* level = nullptr)
{
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    double read = 0.0;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::get_OVPLevel, &read));
    FollowLevel(ovp, read);
    if (level) *level = read;
    return S_OK;
}

// The switch set: this phase selected and sent `limit` (on) or the maximum (off), then the state and
// the kept limit changed, only once the instrument has taken the level.
[[nodiscard]] HRESULT SwitchOver(const HookCall& call, OvpState& ovp, bool on, double limit)
{
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::put_OVPLevel, on ? limit : ovp.maxLevel));
    ovp.enabled = on;
    ovp.limit = limit;
    return S_OK;
}

} // namespace

HRESULT IviVoltageProtectionConfigureHook(const HookCall& call, VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double, double OverLimit)
{
    ComPtr<IIviACPwrVoltageProtection> protection;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IIviACPwrVoltageProtection, protection.put_void()));
    if (OverEnabled != VARIANT_FALSE && !call.node.GetSimulateOption()) {
        // Switched on, the new limit is the one level sent: the kept limit first could trip the
        // output before the new one arrives (a kept 200 V under an output at 230 V).
        if (!call.phase) return E_UNEXPECTED;  // the phase rows run on a phase node
        RETURN_IF_FAILED(SwitchOver(call, call.phase->Ovp(), true, OverLimit));
    } else {
        // Switched off (the maximum sent, the limit kept for the next switching on), or simulating
        // (the two members keep their values in the cache).
        RETURN_IF_FAILED(protection->put_OverEnabled(OverEnabled));
        RETURN_IF_FAILED(protection->put_OverLimit(OverLimit));
    }
    return protection->put_UnderEnabled(UnderEnabled);
}

HRESULT IviVoltageProtectionGetOverEnabledHook(const HookCall& call, VARIANT_BOOL* val)
{
    if (!call.phase) return E_UNEXPECTED;  // the phase rows run on a phase node
    OvpState& ovp = call.phase->Ovp();
    RETURN_IF_FAILED(ReadProtection(call, ovp));
    *val = ovp.enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT IviVoltageProtectionPutOverEnabledHook(const HookCall& call, VARIANT_BOOL val)
{
    if (!call.phase) return E_UNEXPECTED;  // the phase rows run on a phase node
    OvpState& ovp = call.phase->Ovp();
    return SwitchOver(call, ovp, val != VARIANT_FALSE, ovp.limit);
}

HRESULT IviVoltageProtectionGetOverLimitHook(const HookCall& call, double* val)
{
    if (!call.phase) return E_UNEXPECTED;  // the phase rows run on a phase node
    OvpState& ovp = call.phase->Ovp();
    double level = 0.0;
    RETURN_IF_FAILED(ReadProtection(call, ovp, &level));
    // On, the limit is the level the instrument reports (its rounding included), kept from now on;
    // off, the one kept for the next switching on.
    if (ovp.enabled) ovp.limit = level;
    *val = ovp.limit;
    return S_OK;
}

HRESULT IviVoltageProtectionPutOverLimitHook(const HookCall& call, double val)
{
    if (!call.phase) return E_UNEXPECTED;  // the phase rows run on a phase node
    OvpState& ovp = call.phase->Ovp();
    RETURN_IF_FAILED(ReadProtection(call, ovp));
    // Switched off, the limit waits for the protection to be switched on.
    if (ovp.enabled) RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::put_OVPLevel, val));
    ovp.limit = val;
    return S_OK;
}

HRESULT IviVoltageProtectionPutUnderEnabledHook(const HookCall& call, VARIANT_BOOL val)
{
    if (val == VARIANT_FALSE) return S_OK;
    return call.driver.Reporter().ReportCurrentValueNotSupported("True", "val", CStrA());
}

HRESULT IviVoltageProtectionGetUnderLimitHook(const HookCall& call, double*)
{
    return call.driver.Reporter().ReportCurrentPropertyNotSupported(CStrA());
}

HRESULT IviVoltageProtectionPutUnderLimitHook(const HookCall& call, double)
{
    return call.driver.Reporter().ReportCurrentPropertyNotSupported(CStrA());
}

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrVoltageProtection: one line each, their rows in voltage_protection.h ----

STDMETHODIMP IviACPwrVoltageProtectionImpl::Configure(VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double UnderLimit, double OverLimit) { return Frame::Member(node_, rows::ivi_voltage_protection::Configure, &IviVoltageProtectionConfigureHook, UnderEnabled, OverEnabled, UnderLimit, OverLimit); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::Reset() { return Frame::Member(node_, rows::ivi_voltage_protection::Reset); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_OverEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetOverEnabled, &IviVoltageProtectionGetOverEnabledHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_OverEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutOverEnabled, &IviVoltageProtectionPutOverEnabledHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_OverLimit(double* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetOverLimit, &IviVoltageProtectionGetOverLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_OverLimit(double val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutOverLimit, &IviVoltageProtectionPutOverLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_UnderEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetUnderEnabled, &IviNeverOnHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_UnderEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutUnderEnabled, &IviVoltageProtectionPutUnderEnabledHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_UnderLimit(double* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetUnderLimit, &IviVoltageProtectionGetUnderLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_UnderLimit(double val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutUnderLimit, &IviVoltageProtectionPutUnderLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_Tripped(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetTripped, &IviVoltageProtectionGetTrippedHook, val); }

} // namespace zk
