// The shape setters' hooks: the name checked against the instrument's name syntax, then sent in the
// setter's command.
#include "output/waveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"

namespace zk {

// The "$" in the template is part of the session's own format syntax for a BSTR argument, so val
// is passed as the BSTR itself, with no conversion here.
HRESULT OutputWaveformPutShapeHook(const HookCall& call, BSTR val) { return SendNameCommand(call.driver, "FUNC %$Bs", val); }

HRESULT OutputWaveformPutTriggeredShapeHook(const HookCall& call, BSTR val)
{
    return SendNameCommand(call.driver, "FUNC:TRIG %$Bs", val);
}

// ---- the members of IZelkorACPwrOutputWaveform: one line each, their rows in waveform.h ----

STDMETHODIMP OutputWaveformImpl::get_Shape(BSTR* val) { return Frame::Member(node_, rows::output_waveform::GetShape, val); }
// The row names no command and marks its hook as Hook::Own, so the function passed here is what
// sends the name. The getter passes none because its row holds the query and the reply format.
STDMETHODIMP OutputWaveformImpl::put_Shape(BSTR val) { return Frame::Member(node_, rows::output_waveform::PutShape, &OutputWaveformPutShapeHook, val); }
STDMETHODIMP OutputWaveformImpl::get_TriggeredShape(BSTR* val) { return Frame::Member(node_, rows::output_waveform::GetTriggeredShape, val); }
STDMETHODIMP OutputWaveformImpl::put_TriggeredShape(BSTR val) { return Frame::Member(node_, rows::output_waveform::PutTriggeredShape, &OutputWaveformPutTriggeredShapeHook, val); }
STDMETHODIMP OutputWaveformImpl::get_Mode(ZelkorACPwrWaveformModeEnum* val) { return Frame::Member(node_, rows::output_waveform::GetMode, val); }
// No function is passed: the row's command formats the enum as its instrument word. A new mode
// therefore has to be known to the ZelkorACPwrWaveformModeEnum conversion, not to code here.
STDMETHODIMP OutputWaveformImpl::put_Mode(ZelkorACPwrWaveformModeEnum val) { return Frame::Member(node_, rows::output_waveform::PutMode, val); }
STDMETHODIMP OutputWaveformImpl::get_ClippingLevel(double* val) { return Frame::Member(node_, rows::output_waveform::GetClippingLevel, val); }
// The row's "%0.15lg" writes up to 15 significant digits and drops trailing zeros, so 100.0 is
// sent as 100 and 33.3 as 33.3.
STDMETHODIMP OutputWaveformImpl::put_ClippingLevel(double val) { return Frame::Member(node_, rows::output_waveform::PutClippingLevel, val); }
// The row sets checkInitialized to false, which sets this getter apart from the other members of
// the interface.
STDMETHODIMP OutputWaveformImpl::get_Arbitrary(IZelkorACPwrOutputWaveformArbitrary** val) { return Frame::Child(node_, rows::output_waveform::Arbitrary, IID_IZelkorACPwrOutputWaveformArbitrary, val); }

} // namespace zk
