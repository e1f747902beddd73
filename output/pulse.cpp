// The members of IZelkorACPwrOutputPulse, one line each: each hands its row (pulse.h) to the frame.
#include "output/pulse.h"

namespace zk {

// Forwards the pulse properties to the frame, each call pairing the node with the row that holds
// the member's command and formats; the class itself keeps no pulse values. Count is a double here
// as well, so a fractional count is not rejected by the signature.
STDMETHODIMP OutputPulseImpl::get_Count(double* val) { return Frame::Member(node_, rows::output_pulse::GetCount, val); }
STDMETHODIMP OutputPulseImpl::put_Count(double val) { return Frame::Member(node_, rows::output_pulse::PutCount, val); }
// Duty cycle, period and width are sent separately and nothing here recalculates one from another:
// with the defaults, writing a period of 0.1 sends only PULS:PER 0.1, with no new width.
STDMETHODIMP OutputPulseImpl::get_DutyCycle(double* val) { return Frame::Member(node_, rows::output_pulse::GetDutyCycle, val); }
STDMETHODIMP OutputPulseImpl::put_DutyCycle(double val) { return Frame::Member(node_, rows::output_pulse::PutDutyCycle, val); }
STDMETHODIMP OutputPulseImpl::get_Period(double* val) { return Frame::Member(node_, rows::output_pulse::GetPeriod, val); }
STDMETHODIMP OutputPulseImpl::put_Period(double val) { return Frame::Member(node_, rows::output_pulse::PutPeriod, val); }
STDMETHODIMP OutputPulseImpl::get_Width(double* val) { return Frame::Member(node_, rows::output_pulse::GetWidth, val); }
STDMETHODIMP OutputPulseImpl::put_Width(double val) { return Frame::Member(node_, rows::output_pulse::PutWidth, val); }
STDMETHODIMP OutputPulseImpl::get_HoldMode(ZelkorACPwrPulseHoldModeEnum* val) { return Frame::Member(node_, rows::output_pulse::GetHoldMode, val); }
STDMETHODIMP OutputPulseImpl::put_HoldMode(ZelkorACPwrPulseHoldModeEnum val) { return Frame::Member(node_, rows::output_pulse::PutHoldMode, val); }

} // namespace zk
