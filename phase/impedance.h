// The output phase's programmable impedance: the driver's own impedance members, which work in
// milliohms and microhenries, behind the class's ohms and henries. Which models have one, and its
// limits, come from a table (a family, or single models); a model without a row has no programmable
// impedance: it reads disabled and zero and accepts nothing else, without asking the instrument.
// The setters send what they are given, scaled; the instrument judges the value.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"

namespace zk::rows::ivi_impedance {

// Enabled, resistance, inductance through this phase's own members, each with its own selection;
// on a model with an impedance both numbers are judged in the instrument's units first, so that a
// refusal names Configure and sends nothing.
inline const MemberRow Configure = ZK_ROW(IIviACPwrImpedance, Configure,
    .params = {In("Enabled"), In("ResistiveValue"), In("InductiveValue")}, .anyNumber = {"ResistiveValue", "InductiveValue"});
// From the table, also while simulating.
inline const MemberRow QueryCapabilities = ZK_ROW(IIviACPwrImpedance, QueryCapabilities,
    .params = {Out("ResistiveMin"), Out("ResistiveMax"), Out("InductiveMin"), Out("InductiveMax")});
inline const MemberRow GetInductive = ZK_ROW(IIviACPwrImpedance, get_Inductive, .sim = Sim::CachedRead, .simDefault = Real(0.0));
// Like put_Resistive: on a model without an impedance any number but zero, NaN too, is not supported.
inline const MemberRow PutInductive = ZK_ROW(IIviACPwrImpedance, put_Inductive, .sim = Sim::CachedWrite, .anyNumber = {"val"});
inline const MemberRow GetEnabled = ZK_ROW(IIviACPwrImpedance, get_Enabled, .sim = Sim::CachedRead, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutEnabled = ZK_ROW(IIviACPwrImpedance, put_Enabled, .sim = Sim::CachedWrite);
inline const MemberRow GetResistive = ZK_ROW(IIviACPwrImpedance, get_Resistive, .sim = Sim::CachedRead, .simDefault = Real(0.0));
// On a model without an impedance any number but zero, NaN too, is not supported.
inline const MemberRow PutResistive = ZK_ROW(IIviACPwrImpedance, put_Resistive, .sim = Sim::CachedWrite, .anyNumber = {"val"});

} // namespace zk::rows::ivi_impedance

namespace zk {

struct ImpedanceRow {
    const char* name;
    bool family;  // a family of the model table, else one model
    double resistiveMin, resistiveMax;  // milliohms
    double inductiveMin, inductiveMax;  // microhenries
};
// The row of the session's model; null for a model without a programmable impedance.
const ImpedanceRow* FindImpedanceRow(CNode& node);

[[nodiscard]] HRESULT IviImpedanceConfigureHook(const HookCall& call, VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue);
[[nodiscard]] HRESULT IviImpedanceQueryCapabilitiesHook(const HookCall& call, double* ResistiveMin, double* ResistiveMax, double* InductiveMin,
                                       double* InductiveMax);
[[nodiscard]] HRESULT IviImpedanceGetInductiveHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviImpedancePutInductiveHook(const HookCall& call, double val);
[[nodiscard]] HRESULT IviImpedanceGetEnabledHook(const HookCall& call, VARIANT_BOOL* val);
[[nodiscard]] HRESULT IviImpedancePutEnabledHook(const HookCall& call, VARIANT_BOOL val);
[[nodiscard]] HRESULT IviImpedanceGetResistiveHook(const HookCall& call, double* val);
[[nodiscard]] HRESULT IviImpedancePutResistiveHook(const HookCall& call, double val);

} // namespace zk

namespace zk {

// The members of IIviACPwrImpedance, run on the phase's node; their bodies, one line each, in
// impedance.cpp.
class IviACPwrImpedanceImpl : public IIviACPwrImpedance {
public:
    STDMETHODIMP Configure(VARIANT_BOOL Enabled, double ResistiveValue, double InductiveValue) override;
    STDMETHODIMP QueryCapabilities(double* ResistiveMin, double* ResistiveMax, double* InductiveMin, double* InductiveMax) override;
    STDMETHODIMP get_Inductive(double* val) override;
    STDMETHODIMP put_Inductive(double val) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Resistive(double* val) override;
    STDMETHODIMP put_Resistive(double val) override;

protected:
    explicit IviACPwrImpedanceImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
