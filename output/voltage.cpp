// The members of IZelkorACPwrOutputVoltage, one line each: each hands its row (voltage.h) to the frame.
#include "output/voltage.h"

namespace zk {

// Turns each COM call on the voltage interface into a single call of Frame::Member, which gets the
// node this object holds, the constant row describing the member, and the caller's argument
// untouched. The HRESULT that comes back is returned as it is, so no body here formats a command,
// parses a reply or checks a value. The bodies keep no state of their own; what tells one member
// from another is its row, so a change of command text or simulated start value belongs in the
// row.
STDMETHODIMP OutputVoltageImpl::get_ALCMode(ZelkorACPwrALCModeEnum* val) { return Frame::Member(node_, rows::output_voltage::GetALCMode, val); }
STDMETHODIMP OutputVoltageImpl::put_ALCMode(ZelkorACPwrALCModeEnum val) { return Frame::Member(node_, rows::output_voltage::PutALCMode, val); }
// The pointer is not looked at here: a null one reaches the frame as it came, and any refusal is
// the frame's to return.
STDMETHODIMP OutputVoltageImpl::get_ACLevel(double* val) { return Frame::Member(node_, rows::output_voltage::GetACLevel, val); }
// A setter hands over the value itself, where a getter hands over the address for the result. With
// 120.5 the row's "VOLT %0.15lg" gives "VOLT 120.5".
STDMETHODIMP OutputVoltageImpl::put_ACLevel(double val) { return Frame::Member(node_, rows::output_voltage::PutACLevel, val); }
STDMETHODIMP OutputVoltageImpl::get_TriggeredLevel(double* val) { return Frame::Member(node_, rows::output_voltage::GetTriggeredLevel, val); }
STDMETHODIMP OutputVoltageImpl::put_TriggeredLevel(double val) { return Frame::Member(node_, rows::output_voltage::PutTriggeredLevel, val); }
STDMETHODIMP OutputVoltageImpl::get_OVPLevel(double* val) { return Frame::Member(node_, rows::output_voltage::GetOVPLevel, val); }
STDMETHODIMP OutputVoltageImpl::put_OVPLevel(double val) { return Frame::Member(node_, rows::output_voltage::PutOVPLevel, val); }
STDMETHODIMP OutputVoltageImpl::get_SlewRate(double* val) { return Frame::Member(node_, rows::output_voltage::GetSlewRate, val); }
STDMETHODIMP OutputVoltageImpl::put_SlewRate(double val) { return Frame::Member(node_, rows::output_voltage::PutSlewRate, val); }
STDMETHODIMP OutputVoltageImpl::get_TriggeredSlewRate(double* val) { return Frame::Member(node_, rows::output_voltage::GetTriggeredSlewRate, val); }
STDMETHODIMP OutputVoltageImpl::put_TriggeredSlewRate(double val) { return Frame::Member(node_, rows::output_voltage::PutTriggeredSlewRate, val); }
STDMETHODIMP OutputVoltageImpl::get_Mode(ZelkorACPwrOutputVoltageModeEnum* val) { return Frame::Member(node_, rows::output_voltage::GetMode, val); }
STDMETHODIMP OutputVoltageImpl::put_Mode(ZelkorACPwrOutputVoltageModeEnum val) { return Frame::Member(node_, rows::output_voltage::PutMode, val); }
STDMETHODIMP OutputVoltageImpl::get_Range(double* val) { return Frame::Member(node_, rows::output_voltage::GetRange, val); }
STDMETHODIMP OutputVoltageImpl::put_Range(double val) { return Frame::Member(node_, rows::output_voltage::PutRange, val); }
// Takes the same enum type as get_Mode, so the compiler would accept either row in either body.
// Only the row named here makes the query "VOLT:SLEW:MODE?" and not "VOLT:MODE?".
STDMETHODIMP OutputVoltageImpl::get_SlewMode(ZelkorACPwrOutputVoltageModeEnum* val) { return Frame::Member(node_, rows::output_voltage::GetSlewMode, val); }
STDMETHODIMP OutputVoltageImpl::put_SlewMode(ZelkorACPwrOutputVoltageModeEnum val) { return Frame::Member(node_, rows::output_voltage::PutSlewMode, val); }
STDMETHODIMP OutputVoltageImpl::get_DCLevel(double* val) { return Frame::Member(node_, rows::output_voltage::GetDCLevel, val); }
STDMETHODIMP OutputVoltageImpl::put_DCLevel(double val) { return Frame::Member(node_, rows::output_voltage::PutDCLevel, val); }
STDMETHODIMP OutputVoltageImpl::get_DCOffset(double* val) { return Frame::Member(node_, rows::output_voltage::GetDCOffset, val); }
STDMETHODIMP OutputVoltageImpl::put_DCOffset(double val) { return Frame::Member(node_, rows::output_voltage::PutDCOffset, val); }
STDMETHODIMP OutputVoltageImpl::get_ReferenceLevel(double* val) { return Frame::Member(node_, rows::output_voltage::GetReferenceLevel, val); }
STDMETHODIMP OutputVoltageImpl::put_ReferenceLevel(double val) { return Frame::Member(node_, rows::output_voltage::PutReferenceLevel, val); }
STDMETHODIMP OutputVoltageImpl::get_ReferenceMode(ZelkorACPwrReferenceSourceEnum* val) { return Frame::Member(node_, rows::output_voltage::GetReferenceMode, val); }
// The reference is set through two headers: the source word goes out under "VOLT:REF" here, the
// number of put_ReferenceLevel under "VOLT:REF:FSC".
STDMETHODIMP OutputVoltageImpl::put_ReferenceMode(ZelkorACPwrReferenceSourceEnum val) { return Frame::Member(node_, rows::output_voltage::PutReferenceMode, val); }

} // namespace zk
