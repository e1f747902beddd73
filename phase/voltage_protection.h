// The output phase's voltage protection. The instrument has an over-voltage protection level per
// output and no switch: the protection counts as off while the level stands at the instrument's
// maximum. Switching it on sends the limit the phase object keeps, switching it off the maximum.
// With an instrument the members that read or keep the limit first read the level back, so a reset,
// a write to all phases or a level set through the driver's own member never leaves a phase
// reporting a protection that is not there. The switch's state stays the phase's own while the
// level is what that state implies (on: the kept limit; off: the maximum); a level that departs from
// it below the maximum is the protection on at that limit, at the maximum the protection off with
// the kept limit unchanged. While on, the limit read is the level the instrument reports, kept from
// then on.
// Under-voltage protection is not offered: its switch reads off and accepts only off, its limit fails.
#pragma once
#include "core/frame.h"
#include "phase/output_phase.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"

namespace zk::rows::ivi_voltage_protection {

// Switching on sends the new limit alone, after the selection; switching off goes through this
// phase's own members (the maximum sent, the limit kept). Then the under-voltage switch through its
// member. UnderLimit is not used, whatever number it is.
inline const MemberRow Configure = ZK_ROW(IIviACPwrVoltageProtection, Configure,
    .params = {In("UnderEnabled"), In("OverEnabled"), In("UnderLimit"), In("OverLimit")}, .anyNumber = {"UnderLimit"});
// Clears every protection of the output, the current protection's too.
inline const MemberRow Reset = ZK_ROW(IIviACPwrVoltageProtection, Reset, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutput::ClearProtection>);
inline const MemberRow GetOverEnabled = ZK_ROW(IIviACPwrVoltageProtection, get_OverEnabled, .sim = Sim::CachedRead,
    .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutOverEnabled = ZK_ROW(IIviACPwrVoltageProtection, put_OverEnabled, .sim = Sim::CachedWrite);
inline const MemberRow GetOverLimit = ZK_ROW(IIviACPwrVoltageProtection, get_OverLimit, .sim = Sim::CachedRead,
    .simDefault = Real(600.0));
inline const MemberRow PutOverLimit = ZK_ROW(IIviACPwrVoltageProtection, put_OverLimit, .sim = Sim::CachedWrite);
inline const MemberRow GetUnderEnabled = ZK_ROW(IIviACPwrVoltageProtection, get_UnderEnabled);
inline const MemberRow PutUnderEnabled = ZK_ROW(IIviACPwrVoltageProtection, put_UnderEnabled);
inline const MemberRow GetUnderLimit = ZK_ROW(IIviACPwrVoltageProtection, get_UnderLimit);
// Not offered, for any number.
inline const MemberRow PutUnderLimit = ZK_ROW(IIviACPwrVoltageProtection, put_UnderLimit, .anyNumber = {"val"});
// Simulating, never tripped.
inline const MemberRow GetTripped = ZK_ROW(IIviACPwrVoltageProtection, get_Tripped, .sim = Sim::BuiltinRead,
    .simDefault = Word(VARIANT_FALSE), .phase = PhaseSelect::Phase);

} // namespace zk::rows::ivi_voltage_protection

namespace zk {

[[nodiscard]] HRESULT IviVoltageProtectionConfigureHook(const HookCall& call, VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double UnderLimit,
                                       double OverLimit);
[[nodiscard]] HRESULT IviVoltageProtectionGetOverEnabledHook(const HookCall& call, VARIANT_BOOL* val);
[[nodiscard]] HRESULT IviVoltageProtectionPutOverEnabledHook(const HookCall& call, VARIANT_BOOL val);
[[nodiscard]] HRESULT IviVoltageProtectionGetOverLimitHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviVoltageProtectionPutOverLimitHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviVoltageProtectionPutUnderEnabledHook(const HookCall& call, VARIANT_BOOL val);
[[nodiscard]] HRESULT IviVoltageProtectionGetUnderLimitHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviVoltageProtectionPutUnderLimitHook(const HookCall& call, double val);
// The protection hook of output_phase.h given the voltage protection's bit.
inline constexpr auto& IviVoltageProtectionGetTrippedHook = IviProtectionTrippedHook<kVoltageProtectionTripped>;

} // namespace zk

namespace zk {

// The members of IIviACPwrVoltageProtection, run on the phase's node; their bodies, one line each, in
// voltage_protection.cpp.
class IviACPwrVoltageProtectionImpl : public IIviACPwrVoltageProtection {
public:
    STDMETHODIMP Configure(VARIANT_BOOL UnderEnabled, VARIANT_BOOL OverEnabled, double UnderLimit, double OverLimit) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP get_OverEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_OverEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_OverLimit(double* val) override;
    STDMETHODIMP put_OverLimit(double val) override;
    STDMETHODIMP get_UnderEnabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_UnderEnabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_UnderLimit(double* val) override;
    STDMETHODIMP put_UnderLimit(double val) override;
    STDMETHODIMP get_Tripped(VARIANT_BOOL* val) override;

protected:
    explicit IviACPwrVoltageProtectionImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
