// The pulses of triggered transients ("PULS" commands). Count is a real number like the others;
// the defaults agree with each other (the width is half the period, the duty cycle 50 %).
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"

#define ZK_PULSE(member) ZK_CALL(IZelkorACPwrOutputPulse, member)

namespace zk::rows::output_pulse {

inline const MemberRow GetCount = {.call = ZK_PULSE(get_Count), .sim = Sim::CachedRead, .command = "PULS:COUN?",
                                   .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(1.0)};
inline const MemberRow PutCount = {.call = ZK_PULSE(put_Count), .sim = Sim::CachedWrite, .command = "PULS:COUN %0.15lg",
                                   .hook = Hook::SendCommand};
inline const MemberRow GetDutyCycle = {.call = ZK_PULSE(get_DutyCycle), .sim = Sim::CachedRead, .command = "PULS:DCYC?",
                                       .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(50.0)};
inline const MemberRow PutDutyCycle = {.call = ZK_PULSE(put_DutyCycle), .sim = Sim::CachedWrite, .command = "PULS:DCYC %0.15lg",
                                       .hook = Hook::SendCommand};
inline const MemberRow GetPeriod = {.call = ZK_PULSE(get_Period), .sim = Sim::CachedRead, .command = "PULS:PER?",
                                    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.03334)};
inline const MemberRow PutPeriod = {.call = ZK_PULSE(put_Period), .sim = Sim::CachedWrite, .command = "PULS:PER %0.15lg",
                                    .hook = Hook::SendCommand};
inline const MemberRow GetWidth = {.call = ZK_PULSE(get_Width), .sim = Sim::CachedRead, .command = "PULS:WIDT?",
                                   .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.01667)};
inline const MemberRow PutWidth = {.call = ZK_PULSE(put_Width), .sim = Sim::CachedWrite, .command = "PULS:WIDT %0.15lg",
                                   .hook = Hook::SendCommand};
inline const MemberRow GetHoldMode = {.call = ZK_PULSE(get_HoldMode), .sim = Sim::CachedRead, .command = "PULS:HOLD?",
                                      .response = "%{ZelkorACPwrPulseHoldModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrPulseHoldModeWidth)};
inline const MemberRow PutHoldMode = {.call = ZK_PULSE(put_HoldMode), .sim = Sim::CachedWrite, .command = "PULS:HOLD %{ZelkorACPwrPulseHoldModeEnum}s",
                                      .hook = Hook::SendCommand};

} // namespace zk::rows::output_pulse

#undef ZK_PULSE

namespace zk {

// The members of IZelkorACPwrOutputPulse for the driver class D (a CNode).
template <class D>
class OutputPulseImpl : public IZelkorACPwrOutputPulse {
public:
    STDMETHODIMP get_Count(double* val) override { return Frame::Get(Node(), rows::output_pulse::GetCount, val); }
    STDMETHODIMP put_Count(double val) override { return Frame::Put(Node(), rows::output_pulse::PutCount, val); }
    STDMETHODIMP get_DutyCycle(double* val) override { return Frame::Get(Node(), rows::output_pulse::GetDutyCycle, val); }
    STDMETHODIMP put_DutyCycle(double val) override { return Frame::Put(Node(), rows::output_pulse::PutDutyCycle, val); }
    STDMETHODIMP get_Period(double* val) override { return Frame::Get(Node(), rows::output_pulse::GetPeriod, val); }
    STDMETHODIMP put_Period(double val) override { return Frame::Put(Node(), rows::output_pulse::PutPeriod, val); }
    STDMETHODIMP get_Width(double* val) override { return Frame::Get(Node(), rows::output_pulse::GetWidth, val); }
    STDMETHODIMP put_Width(double val) override { return Frame::Put(Node(), rows::output_pulse::PutWidth, val); }
    STDMETHODIMP get_HoldMode(ZelkorACPwrPulseHoldModeEnum* val) override { return Frame::Get(Node(), rows::output_pulse::GetHoldMode, val); }
    STDMETHODIMP put_HoldMode(ZelkorACPwrPulseHoldModeEnum val) override { return Frame::Put(Node(), rows::output_pulse::PutHoldMode, val); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
