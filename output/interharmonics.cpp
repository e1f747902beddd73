// The members of IZelkorACPwrOutputInterharmonics, one line each: each hands its row (interharmonics.h) to the frame.
#include "output/interharmonics.h"

namespace zk {

// Reads and sets the interharmonics' two switches, coupling and enable, and three numbers:
// frequency, reference and voltage. Every call goes through the one node the object was built on,
// and the frame's HRESULT goes back to the caller as it is.
STDMETHODIMP OutputInterharmonicsImpl::get_CouplingEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_interharmonics::GetCouplingEnabled, val); }
STDMETHODIMP OutputInterharmonicsImpl::put_CouplingEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_interharmonics::PutCouplingEnabled, val); }
STDMETHODIMP OutputInterharmonicsImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_interharmonics::GetEnabled, val); }
// Has the same signature as put_CouplingEnabled, so only the row keeps the two switches apart.
STDMETHODIMP OutputInterharmonicsImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_interharmonics::PutEnabled, val); }
STDMETHODIMP OutputInterharmonicsImpl::get_Frequency(double* val) { return Frame::Member(node_, rows::output_interharmonics::GetFrequency, val); }
STDMETHODIMP OutputInterharmonicsImpl::put_Frequency(double val) { return Frame::Member(node_, rows::output_interharmonics::PutFrequency, val); }
STDMETHODIMP OutputInterharmonicsImpl::get_Reference(double* val) { return Frame::Member(node_, rows::output_interharmonics::GetReference, val); }
STDMETHODIMP OutputInterharmonicsImpl::put_Reference(double val) { return Frame::Member(node_, rows::output_interharmonics::PutReference, val); }
STDMETHODIMP OutputInterharmonicsImpl::get_Voltage(double* val) { return Frame::Member(node_, rows::output_interharmonics::GetVoltage, val); }
// Frequency, reference and voltage are all plain doubles; a row mixed up among them would compile
// and address the wrong setting.
STDMETHODIMP OutputInterharmonicsImpl::put_Voltage(double val) { return Frame::Member(node_, rows::output_interharmonics::PutVoltage, val); }

} // namespace zk
