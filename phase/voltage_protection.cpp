#include "phase/voltage_protection.h"
#include "base/resource.h"
#include "phase/driver_face.h"
#include "phase/ramps.h"
#include "phase/phase_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"

namespace zk::phase {

namespace {

// This phase selected, its level read back and the emulation's state brought in line with it.
HRESULT ReadProtection(CNode& node, PhaseObject& self, ComPtr<IZelkorACPwrOutputVoltage>& voltage)
{
    RETURN_IF_FAILED(node.SelectOwnPhase(false));
    RETURN_IF_FAILED(DriverFace(node, voltage));
    double level = 0.0;
    RETURN_IF_FAILED(voltage->get_OVPLevel(&level));
    OvpState& ovp = self.Ovp();
    ovp.enabled = ovp.maxLevel > level;  // false for a level that is not a number
    if (ovp.enabled) ovp.limit = level;
    return S_OK;
}

} // namespace

HRESULT ConfigureVoltageProtectionHook(CNode& node, VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double, double OverLimit)
{
    // The switch acts before the new limit: switching on sends the limit kept so far, then the new one.
    ComPtr<IIviACPwrVoltageProtection> protection;
    RETURN_IF_FAILED(node.QueryInterface(IID_IIviACPwrVoltageProtection, protection.put_void()));
    RETURN_IF_FAILED(protection->put_OverEnabled(OverEnabled));
    RETURN_IF_FAILED(protection->put_OverLimit(OverLimit));
    return protection->put_UnderEnabled(UnderEnabled);
}

HRESULT GetOverEnabledHook(CNode& node, VARIANT_BOOL* val)
{
    PhaseObject* self = PhaseObjectOf(node);
    if (!self) return E_UNEXPECTED;
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(ReadProtection(node, *self, voltage));
    *val = self->Ovp().enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PutOverEnabledHook(CNode& node, VARIANT_BOOL val)
{
    PhaseObject* self = PhaseObjectOf(node);
    if (!self) return E_UNEXPECTED;
    RETURN_IF_FAILED(node.SelectOwnPhase(false));
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(DriverFace(node, voltage));
    OvpState& ovp = self->Ovp();
    const bool on = val != VARIANT_FALSE;
    RETURN_IF_FAILED(voltage->put_OVPLevel(on ? ovp.limit : ovp.maxLevel));
    ovp.enabled = on;
    return S_OK;
}

HRESULT GetOverLimitHook(CNode& node, double* val)
{
    PhaseObject* self = PhaseObjectOf(node);
    if (!self) return E_UNEXPECTED;
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(ReadProtection(node, *self, voltage));
    *val = self->Ovp().limit;
    return S_OK;
}

HRESULT PutOverLimitHook(CNode& node, double val)
{
    PhaseObject* self = PhaseObjectOf(node);
    if (!self) return E_UNEXPECTED;
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(ReadProtection(node, *self, voltage));
    OvpState& ovp = self->Ovp();
    // Switched off, the limit waits for the protection to be switched on.
    if (ovp.enabled) RETURN_IF_FAILED(voltage->put_OVPLevel(val));
    ovp.limit = val;
    return S_OK;
}

HRESULT PutUnderEnabledHook(CNode& node, VARIANT_BOOL val)
{
    if (val == VARIANT_FALSE) return S_OK;
    return Frame::DriverOf(node).Reporter().ReportCurrentValueNotSupported("True", "val", CStrA());
}

HRESULT GetUnderLimitHook(CNode& node, double*)
{
    return Frame::DriverOf(node).Reporter().ReportCurrentPropertyNotSupported(CStrA());
}

HRESULT PutUnderLimitHook(CNode& node, double)
{
    return Frame::DriverOf(node).Reporter().ReportCurrentPropertyNotSupported(CStrA());
}

} // namespace zk::phase

namespace zk {

// ---- the members of IIviACPwrVoltageProtection: one line each, their rows in voltage_protection.h ----

STDMETHODIMP IviACPwrVoltageProtectionImpl::Configure(VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double UnderLimit, double OverLimit) { return Frame::Member(node_, rows::ivi_voltage_protection::Configure, &phase::ConfigureVoltageProtectionHook, UnderEnabled, OverEnabled, UnderLimit, OverLimit); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::Reset() { return Frame::Member(node_, rows::ivi_voltage_protection::Reset); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_OverEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetOverEnabled, &phase::GetOverEnabledHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_OverEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutOverEnabled, &phase::PutOverEnabledHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_OverLimit(double* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetOverLimit, &phase::GetOverLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_OverLimit(double val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutOverLimit, &phase::PutOverLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_UnderEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetUnderEnabled, &phase::NeverOnHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_UnderEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutUnderEnabled, &phase::PutUnderEnabledHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_UnderLimit(double* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetUnderLimit, &phase::GetUnderLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::put_UnderLimit(double val) { return Frame::Member(node_, rows::ivi_voltage_protection::PutUnderLimit, &phase::PutUnderLimitHook, val); }
STDMETHODIMP IviACPwrVoltageProtectionImpl::get_Tripped(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_voltage_protection::GetTripped, &phase::GetVoltageProtectionTrippedHook, val); }

} // namespace zk
