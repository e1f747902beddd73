// Phase rows of the kind the IVI class capabilities will carry, for the frame's tests: the selection,
// then the driver member that does the work.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"

namespace zk::test {

inline const MemberRow kPutVoltageLevel = ZK_ROW(IIviACPwrOutputPhase, put_VoltageLevel, .sim = Sim::CachedWrite,
    .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputVoltage::put_ACLevel>);
inline const MemberRow kGetVoltageLevel = ZK_ROW(IIviACPwrOutputPhase, get_VoltageLevel, .sim = Sim::CachedRead,
    .simDefault = Real(0.0), .phase = PhaseSelect::Phase, .forward = To<&IZelkorACPwrOutputVoltage::get_ACLevel>);
inline const MemberRow kGetPhaseAngle = ZK_ROW(IIviACPwrOutputPhase, get_PhaseAngle, .phase = PhaseSelect::SinglePhase,
    .forward = To<&IZelkorACPwrOutputPhase::get_Value>);
// A forward to a member of another shape is refused, not called.
inline const MemberRow kMisfit = ZK_ROW(IIviACPwrOutputPhase, put_PhaseAngle, .phase = PhaseSelect::Phase,
    .forward = To<&IZelkorACPwrOutputVoltage::get_ACLevel>);

} // namespace zk::test
