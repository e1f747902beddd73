#include "phase/external_sync.h"
#include "base/resource.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include <mmsystem.h>

namespace zk {

namespace {

HRESULT Enabled(const HookCall& call, bool* enabled)
{
    VARIANT_BOOL on = VARIANT_FALSE;
    RETURN_IF_FAILED(call.AskDriver(&IIviACPwrExternalSync::get_Enabled, &on));
    *enabled = on != VARIANT_FALSE;
    return S_OK;
}

HRESULT PhaseOffsetRefused(const HookCall& call)
{
    return call.driver.Reporter().ReportCurrentPropertyNotSupported(
        CStrA("Phase offset should be controlled via the appropriate repeated capability instance."));
}

} // namespace

HRESULT IviExternalSyncConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double PhaseOffset)
{
    // The offset is the phases' angles' business and cannot be applied here: a caller who asks for
    // one is told so, with nothing changed, rather than told it was done. Disabling applies no offset,
    // so any offset disables. -0.0 is 0; NaN is not.
    if (Enabled != VARIANT_FALSE && PhaseOffset != 0.0) return PhaseOffsetRefused(call);
    return call.AskDriver(&IIviACPwrExternalSync::put_Enabled, Enabled);
}

HRESULT IviExternalSyncGetEnabledHook(const HookCall& call, VARIANT_BOOL* val)
{
    ZelkorACPwrOuputFrequencyModeEnum mode = ZelkorACPwrOuputFrequencyModeFixed;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputFrequency::get_Mode, &mode));
    *val = mode == ZelkorACPwrOuputFrequencyModeSense ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT IviExternalSyncPutEnabledHook(const HookCall& call, VARIANT_BOOL val)
{
    bool enabled = false;
    RETURN_IF_FAILED(Enabled(call, &enabled));
    const bool on = val != VARIANT_FALSE;
    if (on == enabled) return S_OK;  // the settling time runs on from the earlier enabling
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputFrequency::put_Mode, on ? ZelkorACPwrOuputFrequencyModeSense : ZelkorACPwrOuputFrequencyModeFixed));
    if (on) call.driver.StartExternalSyncClock();
    return S_OK;
}

HRESULT IviExternalSyncGetPhaseOffsetHook(const HookCall& call, double*) { return PhaseOffsetRefused(call); }

HRESULT IviExternalSyncPutPhaseOffsetHook(const HookCall& call, double) { return PhaseOffsetRefused(call); }

HRESULT IviExternalSyncGetLockedHook(const HookCall& call, VARIANT_BOOL* val)
{
    bool enabled = false;
    RETURN_IF_FAILED(Enabled(call, &enabled));
    if (enabled && SettledSince(call.driver.ExternalSyncEnabledTime(), timeGetTime())) *val = VARIANT_TRUE;
    return S_OK;
}

} // namespace zk

namespace zk {

// ---- the members of IIviACPwrExternalSync: one line each, their rows in external_sync.h ----

STDMETHODIMP IviACPwrExternalSyncImpl::Configure(VARIANT_BOOL Enabled, double PhaseOffset) { return Frame::Member(node_, rows::ivi_external_sync::Configure, &IviExternalSyncConfigureHook, Enabled, PhaseOffset); }
STDMETHODIMP IviACPwrExternalSyncImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_external_sync::GetEnabled, &IviExternalSyncGetEnabledHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_external_sync::PutEnabled, &IviExternalSyncPutEnabledHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::get_PhaseOffset(double* val) { return Frame::Member(node_, rows::ivi_external_sync::GetPhaseOffset, &IviExternalSyncGetPhaseOffsetHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::put_PhaseOffset(double val) { return Frame::Member(node_, rows::ivi_external_sync::PutPhaseOffset, &IviExternalSyncPutPhaseOffsetHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::get_Locked(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_external_sync::GetLocked, &IviExternalSyncGetLockedHook, val); }

} // namespace zk
