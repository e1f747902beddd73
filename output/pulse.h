// The pulses of triggered transients ("PULS" commands). Count is a real number like the others;
// the defaults agree with each other (the width is half the period, the duty cycle 50 %).
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"

namespace zk::rows::output_pulse {

inline const MemberRow GetCount = ZK_ROW(IZelkorACPwrOutputPulse, get_Count, .sim = Sim::CachedRead, .command = "PULS:COUN?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(1.0));
inline const MemberRow PutCount = ZK_ROW(IZelkorACPwrOutputPulse, put_Count, .sim = Sim::CachedWrite, .command = "PULS:COUN %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetDutyCycle = ZK_ROW(IZelkorACPwrOutputPulse, get_DutyCycle, .sim = Sim::CachedRead, .command = "PULS:DCYC?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(50.0));
inline const MemberRow PutDutyCycle = ZK_ROW(IZelkorACPwrOutputPulse, put_DutyCycle, .sim = Sim::CachedWrite, .command = "PULS:DCYC %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetPeriod = ZK_ROW(IZelkorACPwrOutputPulse, get_Period, .sim = Sim::CachedRead, .command = "PULS:PER?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.03334));
inline const MemberRow PutPeriod = ZK_ROW(IZelkorACPwrOutputPulse, put_Period, .sim = Sim::CachedWrite, .command = "PULS:PER %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetWidth = ZK_ROW(IZelkorACPwrOutputPulse, get_Width, .sim = Sim::CachedRead, .command = "PULS:WIDT?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.01667));
inline const MemberRow PutWidth = ZK_ROW(IZelkorACPwrOutputPulse, put_Width, .sim = Sim::CachedWrite, .command = "PULS:WIDT %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetHoldMode = ZK_ROW(IZelkorACPwrOutputPulse, get_HoldMode, .sim = Sim::CachedRead, .command = "PULS:HOLD?",
    .response = "%{ZelkorACPwrPulseHoldModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrPulseHoldModeWidth));
inline const MemberRow PutHoldMode = ZK_ROW(IZelkorACPwrOutputPulse, put_HoldMode, .sim = Sim::CachedWrite, .command = "PULS:HOLD %{ZelkorACPwrPulseHoldModeEnum}s",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_pulse

namespace zk {

// The members of IZelkorACPwrOutputPulse, run on the driver's node; their bodies, one line each, in
// pulse.cpp.
class OutputPulseImpl : public IZelkorACPwrOutputPulse {
public:
    STDMETHODIMP get_Count(double* val) override;
    STDMETHODIMP put_Count(double val) override;
    STDMETHODIMP get_DutyCycle(double* val) override;
    STDMETHODIMP put_DutyCycle(double val) override;
    STDMETHODIMP get_Period(double* val) override;
    STDMETHODIMP put_Period(double val) override;
    STDMETHODIMP get_Width(double* val) override;
    STDMETHODIMP put_Width(double val) override;
    STDMETHODIMP get_HoldMode(ZelkorACPwrPulseHoldModeEnum* val) override;
    STDMETHODIMP put_HoldMode(ZelkorACPwrPulseHoldModeEnum val) override;

protected:
    explicit OutputPulseImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
