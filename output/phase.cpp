// The members of IZelkorACPwrOutputPhase, one line each: each hands its row (phase.h) to the frame.
#include "output/phase.h"

namespace zk {

STDMETHODIMP OutputPhaseImpl::get_Mode(ZelkorACPwrWaveformModeEnum* val) { return Frame::Member(node_, rows::output_phase::GetMode, val); }
STDMETHODIMP OutputPhaseImpl::put_Mode(ZelkorACPwrWaveformModeEnum val) { return Frame::Member(node_, rows::output_phase::PutMode, val); }
STDMETHODIMP OutputPhaseImpl::get_Value(double* val) { return Frame::Member(node_, rows::output_phase::GetValue, val); }
STDMETHODIMP OutputPhaseImpl::put_Value(double val) { return Frame::Member(node_, rows::output_phase::PutValue, val); }
STDMETHODIMP OutputPhaseImpl::get_TriggeredValue(double* val) { return Frame::Member(node_, rows::output_phase::GetTriggeredValue, val); }
STDMETHODIMP OutputPhaseImpl::put_TriggeredValue(double val) { return Frame::Member(node_, rows::output_phase::PutTriggeredValue, val); }

} // namespace zk
