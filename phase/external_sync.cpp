#include "phase/external_sync.h"
#include "base/resource.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include <mmsystem.h>

namespace zk {

namespace {

ExternalSyncClock* ClockOf(const HookCall& call) noexcept { return dynamic_cast<ExternalSyncClock*>(&call.driver); }

HRESULT Enabled(const HookCall& call, bool* enabled)
{
    ComPtr<IIviACPwrExternalSync> sync;
    RETURN_IF_FAILED(DriverFace(call.node, sync));
    VARIANT_BOOL on = VARIANT_FALSE;
    RETURN_IF_FAILED(sync->get_Enabled(&on));
    *enabled = on != VARIANT_FALSE;
    return S_OK;
}

HRESULT PhaseOffsetRefused(const HookCall& call)
{
    return call.driver.Reporter().ReportCurrentPropertyNotSupported(
        CStrA("Phase offset should be controlled via the appropriate repeated capability instance."));
}

} // namespace

HRESULT IviExternalSyncConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double)
{
    // The offset is the phases' angles' business: not used, not sent.
    ComPtr<IIviACPwrExternalSync> sync;
    RETURN_IF_FAILED(DriverFace(call.node, sync));
    return sync->put_Enabled(Enabled);
}

HRESULT IviExternalSyncGetEnabledHook(const HookCall& call, VARIANT_BOOL* val)
{
    ComPtr<IZelkorACPwrOutputFrequency> frequency;
    RETURN_IF_FAILED(DriverFace(call.node, frequency));
    ZelkorACPwrOuputFrequencyModeEnum mode = ZelkorACPwrOuputFrequencyModeFixed;
    RETURN_IF_FAILED(frequency->get_Mode(&mode));
    *val = mode == ZelkorACPwrOuputFrequencyModeSense ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT IviExternalSyncPutEnabledHook(const HookCall& call, VARIANT_BOOL val)
{
    ExternalSyncClock* clock = ClockOf(call);
    if (!clock) return E_UNEXPECTED;
    bool enabled = false;
    RETURN_IF_FAILED(Enabled(call, &enabled));
    const bool on = val != VARIANT_FALSE;
    if (on == enabled) return S_OK;  // the settling time runs on from the earlier enabling
    ComPtr<IZelkorACPwrOutputFrequency> frequency;
    RETURN_IF_FAILED(DriverFace(call.node, frequency));
    RETURN_IF_FAILED(frequency->put_Mode(on ? ZelkorACPwrOuputFrequencyModeSense : ZelkorACPwrOuputFrequencyModeFixed));
    if (on) clock->StartExternalSyncClock();
    return S_OK;
}

HRESULT IviExternalSyncGetPhaseOffsetHook(const HookCall& call, double*) { return PhaseOffsetRefused(call); }

HRESULT IviExternalSyncPutPhaseOffsetHook(const HookCall& call, double) { return PhaseOffsetRefused(call); }

HRESULT IviExternalSyncGetLockedHook(const HookCall& call, VARIANT_BOOL* val)
{
    ExternalSyncClock* clock = ClockOf(call);
    if (!clock) return E_UNEXPECTED;
    bool enabled = false;
    RETURN_IF_FAILED(Enabled(call, &enabled));
    if (enabled && SettledSince(clock->ExternalSyncEnabledTime(), timeGetTime())) *val = VARIANT_TRUE;
    return S_OK;
}

} // namespace zk
