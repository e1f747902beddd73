// The programmable output impedance: on or off, resistive part in milliohms, inductive part in
// microhenries ("OUTP:IMP" commands). Its switch knows only "0" and "1", not "ON"/"OFF".
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"

namespace zk::rows::output_impedance {

inline const MemberRow GetEnabled = ZK_ROW(IZelkorACPwrOutputImpedance, get_Enabled, .sim = Sim::CachedRead, .command = "OUTP:IMP?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
inline const MemberRow PutEnabled = ZK_ROW(IZelkorACPwrOutputImpedance, put_Enabled, .sim = Sim::CachedWrite, .command = "OUTP:IMP %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetResistive = ZK_ROW(IZelkorACPwrOutputImpedance, get_Resistive, .sim = Sim::CachedRead, .command = "OUTP:IMP:REAL?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutResistive = ZK_ROW(IZelkorACPwrOutputImpedance, put_Resistive, .sim = Sim::CachedWrite, .command = "OUTP:IMP:REAL %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetInductive = ZK_ROW(IZelkorACPwrOutputImpedance, get_Inductive, .sim = Sim::CachedRead, .command = "OUTP:IMP:REAC?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutInductive = ZK_ROW(IZelkorACPwrOutputImpedance, put_Inductive, .sim = Sim::CachedWrite, .command = "OUTP:IMP:REAC %0.15lg",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_impedance

namespace zk {

// The members of IZelkorACPwrOutputImpedance, run on the driver's node; their bodies, one line each, in
// impedance.cpp.
class OutputImpedanceImpl : public IZelkorACPwrOutputImpedance {
public:
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_Resistive(double* val) override;
    STDMETHODIMP put_Resistive(double val) override;
    STDMETHODIMP get_Inductive(double* val) override;
    STDMETHODIMP put_Inductive(double val) override;

protected:
    explicit OutputImpedanceImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
