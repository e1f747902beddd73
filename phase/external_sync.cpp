#include "phase/external_sync.h"
#include "base/resource.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include <mmsystem.h>

namespace zk::phases {

namespace {

ExternalSyncClock* ClockOf(CNode& node) noexcept { return dynamic_cast<ExternalSyncClock*>(&Frame::DriverOf(node)); }

HRESULT Enabled(CNode& node, bool* enabled)
{
    ComPtr<IIviACPwrExternalSync> sync;
    RETURN_IF_FAILED(DriverFace(node, sync));
    VARIANT_BOOL on = VARIANT_FALSE;
    RETURN_IF_FAILED(sync->get_Enabled(&on));
    *enabled = on != VARIANT_FALSE;
    return S_OK;
}

HRESULT PhaseOffsetRefused(CNode& node)
{
    return Frame::DriverOf(node).Reporter().ReportCurrentPropertyNotSupported(
        CStrA("Phase offset should be controlled via the appropriate repeated capability instance."));
}

} // namespace

void ExternalSyncClock::StartExternalSyncClock() noexcept { enabledTime_ = timeGetTime(); }

HRESULT ConfigureExternalSyncHook(CNode& node, VARIANT_BOOL Enabled, double)
{
    // The offset is the phases' angles' business: not used, not sent.
    ComPtr<IIviACPwrExternalSync> sync;
    RETURN_IF_FAILED(DriverFace(node, sync));
    return sync->put_Enabled(Enabled);
}

HRESULT GetExternalSyncEnabledHook(CNode& node, VARIANT_BOOL* val)
{
    ComPtr<IZelkorACPwrOutputFrequency> frequency;
    RETURN_IF_FAILED(DriverFace(node, frequency));
    ZelkorACPwrOuputFrequencyModeEnum mode = ZelkorACPwrOuputFrequencyModeFixed;
    RETURN_IF_FAILED(frequency->get_Mode(&mode));
    *val = mode == ZelkorACPwrOuputFrequencyModeSense ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT PutExternalSyncEnabledHook(CNode& node, VARIANT_BOOL val)
{
    ExternalSyncClock* clock = ClockOf(node);
    if (!clock) return E_UNEXPECTED;
    bool enabled = false;
    RETURN_IF_FAILED(Enabled(node, &enabled));
    const bool on = val != VARIANT_FALSE;
    if (on == enabled) return S_OK;  // the settling time runs on from the earlier enabling
    ComPtr<IZelkorACPwrOutputFrequency> frequency;
    RETURN_IF_FAILED(DriverFace(node, frequency));
    RETURN_IF_FAILED(frequency->put_Mode(on ? ZelkorACPwrOuputFrequencyModeSense : ZelkorACPwrOuputFrequencyModeFixed));
    if (on) clock->StartExternalSyncClock();
    return S_OK;
}

HRESULT GetPhaseOffsetHook(CNode& node, double*) { return PhaseOffsetRefused(node); }

HRESULT PutPhaseOffsetHook(CNode& node, double) { return PhaseOffsetRefused(node); }

HRESULT GetLockedHook(CNode& node, VARIANT_BOOL* val)
{
    ExternalSyncClock* clock = ClockOf(node);
    if (!clock) return E_UNEXPECTED;
    bool enabled = false;
    RETURN_IF_FAILED(Enabled(node, &enabled));
    if (enabled && SettledSince(clock->ExternalSyncEnabledTime(), timeGetTime())) *val = VARIANT_TRUE;
    return S_OK;
}

} // namespace zk::phases

namespace zk {

// ---- the members of IIviACPwrExternalSync: one line each, their rows in external_sync.h ----

STDMETHODIMP IviACPwrExternalSyncImpl::Configure(VARIANT_BOOL Enabled, double PhaseOffset) { return Frame::Member(node_, rows::ivi_external_sync::Configure, &phases::ConfigureExternalSyncHook, Enabled, PhaseOffset); }
STDMETHODIMP IviACPwrExternalSyncImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_external_sync::GetEnabled, &phases::GetExternalSyncEnabledHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::ivi_external_sync::PutEnabled, &phases::PutExternalSyncEnabledHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::get_PhaseOffset(double* val) { return Frame::Member(node_, rows::ivi_external_sync::GetPhaseOffset, &phases::GetPhaseOffsetHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::put_PhaseOffset(double val) { return Frame::Member(node_, rows::ivi_external_sync::PutPhaseOffset, &phases::PutPhaseOffsetHook, val); }
STDMETHODIMP IviACPwrExternalSyncImpl::get_Locked(VARIANT_BOOL* val) { return Frame::Member(node_, rows::ivi_external_sync::GetLocked, &phases::GetLockedHook, val); }

} // namespace zk
