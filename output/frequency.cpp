// The members of IZelkorACPwrOutputFrequency, one line each: each hands its row (frequency.h) to the frame.
#include "output/frequency.h"

namespace zk {

// Reads and sets the output frequency, its mode and its slew, with the triggered counterparts of
// value and slew rate. The object keeps no setting of its own: each call passes the shared node,
// one row and the caller's argument on, and returns the frame's HRESULT unchanged. Getter and
// setter of a pair use separate rows.
STDMETHODIMP OutputFrequencyImpl::get_Value(double* val) { return Frame::Member(node_, rows::output_frequency::GetValue, val); }
STDMETHODIMP OutputFrequencyImpl::put_Value(double val) { return Frame::Member(node_, rows::output_frequency::PutValue, val); }
STDMETHODIMP OutputFrequencyImpl::get_Mode(ZelkorACPwrOuputFrequencyModeEnum* val) { return Frame::Member(node_, rows::output_frequency::GetMode, val); }
// The enumeration keeps its odd spelling here because the signature has to match the interface.
STDMETHODIMP OutputFrequencyImpl::put_Mode(ZelkorACPwrOuputFrequencyModeEnum val) { return Frame::Member(node_, rows::output_frequency::PutMode, val); }
STDMETHODIMP OutputFrequencyImpl::get_SlewRate(double* val) { return Frame::Member(node_, rows::output_frequency::GetSlewRate, val); }
STDMETHODIMP OutputFrequencyImpl::put_SlewRate(double val) { return Frame::Member(node_, rows::output_frequency::PutSlewRate, val); }
STDMETHODIMP OutputFrequencyImpl::get_SlewMode(ZelkorACPwrOutputFrequencySlewModeEnum* val) { return Frame::Member(node_, rows::output_frequency::GetSlewMode, val); }
STDMETHODIMP OutputFrequencyImpl::put_SlewMode(ZelkorACPwrOutputFrequencySlewModeEnum val) { return Frame::Member(node_, rows::output_frequency::PutSlewMode, val); }
STDMETHODIMP OutputFrequencyImpl::get_TriggeredSlewRate(double* val) { return Frame::Member(node_, rows::output_frequency::GetTriggeredSlewRate, val); }
STDMETHODIMP OutputFrequencyImpl::put_TriggeredSlewRate(double val) { return Frame::Member(node_, rows::output_frequency::PutTriggeredSlewRate, val); }
STDMETHODIMP OutputFrequencyImpl::get_TriggeredValue(double* val) { return Frame::Member(node_, rows::output_frequency::GetTriggeredValue, val); }
// Differs from put_Value only in its row: 60 goes out under FREQ:TRIG, not under FREQ.
STDMETHODIMP OutputFrequencyImpl::put_TriggeredValue(double val) { return Frame::Member(node_, rows::output_frequency::PutTriggeredValue, val); }

} // namespace zk
