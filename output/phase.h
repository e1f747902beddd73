// The phase angle of the output waveform in degrees, its transient value and mode ("PHAS" commands).
// Not the output-phase class: these act on whichever phase the instrument addresses.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "output/member_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"

namespace zk::rows::output_phase {

inline const MemberRow GetMode = ZK_ROW(IZelkorACPwrOutputPhase, get_Mode, .sim = Sim::CachedRead, .command = "PHAS:MODE?",
    .response = "%{ZelkorACPwrWaveformModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrWaveformModeFixed));
inline const MemberRow PutMode = ZK_ROW(IZelkorACPwrOutputPhase, put_Mode, .sim = Sim::CachedWrite, .command = "PHAS:MODE %{ZelkorACPwrWaveformModeEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetValue = ZK_ROW(IZelkorACPwrOutputPhase, get_Value, .sim = Sim::CachedRead, .command = "PHAS?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutValue = ZK_ROW(IZelkorACPwrOutputPhase, put_Value, .sim = Sim::CachedWrite, .command = "PHAS %0.15lg",
    .hook = Hook::SendCommand);
inline const MemberRow GetTriggeredValue = ZK_ROW(IZelkorACPwrOutputPhase, get_TriggeredValue, .sim = Sim::CachedRead, .command = "PHAS:TRIG?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutTriggeredValue = ZK_ROW(IZelkorACPwrOutputPhase, put_TriggeredValue, .sim = Sim::CachedWrite, .command = "PHAS:TRIG %0.15lg",
    .hook = Hook::SendCommand);

} // namespace zk::rows::output_phase

namespace zk {

// The members of IZelkorACPwrOutputPhase, run on the driver's node; their bodies, one line each, in
// phase.cpp.
class OutputPhaseImpl : public IZelkorACPwrOutputPhase {
public:
    STDMETHODIMP get_Mode(ZelkorACPwrWaveformModeEnum* val) override;
    STDMETHODIMP put_Mode(ZelkorACPwrWaveformModeEnum val) override;
    STDMETHODIMP get_Value(double* val) override;
    STDMETHODIMP put_Value(double val) override;
    STDMETHODIMP get_TriggeredValue(double* val) override;
    STDMETHODIMP put_TriggeredValue(double val) override;

protected:
    explicit OutputPhaseImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
