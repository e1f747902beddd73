// External synchronization, on the driver: the output frequency locked to an external signal is the
// frequency mode Sense, so enabling sets that mode, disabling sets Fixed, and the state reads back as
// the mode being Sense. The instrument reports no lock: the output counts as locked once 50 ms have
// passed since the driver enabled the mode, or since Initialize for a mode that was Sense already.
// A phase offset belongs to the phases' angles, not here: its members always refuse, and Configure
// refuses any offset but 0 before it changes anything.
#pragma once
#include <windows.h>
#include "core/frame.h"
#include "ZelkorACPwr/types.h"

namespace zk::rows::ivi_external_sync {

// Any offset but 0 (NaN and the infinities too) is refused by the hook with the offset members'
// message, not by the frame as an invalid number.
inline const MemberRow Configure = ZK_ROW(IIviACPwrExternalSync, Configure, .params = {In("Enabled"), In("PhaseOffset")},
    .anyNumber = {"PhaseOffset"});
inline const MemberRow GetEnabled = ZK_ROW(IIviACPwrExternalSync, get_Enabled);
inline const MemberRow PutEnabled = ZK_ROW(IIviACPwrExternalSync, put_Enabled);
inline const MemberRow GetPhaseOffset = ZK_ROW(IIviACPwrExternalSync, get_PhaseOffset);
// Refused for any number: the phases' angles are the place for an offset.
inline const MemberRow PutPhaseOffset = ZK_ROW(IIviACPwrExternalSync, put_PhaseOffset, .anyNumber = {"val"});
inline const MemberRow GetLocked = ZK_ROW(IIviACPwrExternalSync, get_Locked);

} // namespace zk::rows::ivi_external_sync

namespace zk {

// The time a lock takes.
inline constexpr DWORD kSyncSettlingMs = 50;
// Locked once the settling time has passed since `enabled`, across a wrap of the timer.
constexpr bool SettledSince(DWORD enabled, DWORD now) noexcept { return static_cast<DWORD>(now - enabled) >= kSyncSettlingMs; }

[[nodiscard]] HRESULT IviExternalSyncConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double PhaseOffset);
[[nodiscard]] HRESULT IviExternalSyncGetEnabledHook(const HookCall& call, VARIANT_BOOL* val);
[[nodiscard]] HRESULT IviExternalSyncPutEnabledHook(const HookCall& call, VARIANT_BOOL val);
[[nodiscard]] HRESULT IviExternalSyncGetPhaseOffsetHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviExternalSyncPutPhaseOffsetHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviExternalSyncGetLockedHook(const HookCall& call, VARIANT_BOOL* val);

} // namespace zk

namespace zk {

// The members of IIviACPwrExternalSync, run on the driver's node; their bodies, one line each, in
// external_sync.cpp.
class IviACPwrExternalSyncImpl : public IIviACPwrExternalSync {
public:
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double PhaseOffset) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_PhaseOffset(double* val) override;
    STDMETHODIMP put_PhaseOffset(double val) override;
    STDMETHODIMP get_Locked(VARIANT_BOOL* val) override;

protected:
    explicit IviACPwrExternalSyncImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
