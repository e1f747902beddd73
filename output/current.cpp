// The members of IZelkorACPwrOutputCurrent, one line each: each hands its row (current.h) to the frame.
#include "output/current.h"

namespace zk {

// Reads and sets the current limit, its protection delay and its protection switch on one shared
// node. Rows all have the type MemberRow, so naming the wrong one here still compiles.
STDMETHODIMP OutputCurrentImpl::get_Level(double* val) { return Frame::Member(node_, rows::output_current::GetLevel, val); }
STDMETHODIMP OutputCurrentImpl::put_Level(double val) { return Frame::Member(node_, rows::output_current::PutLevel, val); }
STDMETHODIMP OutputCurrentImpl::get_ProtectionDelay(double* val) { return Frame::Member(node_, rows::output_current::GetProtectionDelay, val); }
STDMETHODIMP OutputCurrentImpl::put_ProtectionDelay(double val) { return Frame::Member(node_, rows::output_current::PutProtectionDelay, val); }
STDMETHODIMP OutputCurrentImpl::get_ProtectionEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::output_current::GetProtectionEnabled, val); }
// VARIANT_TRUE is -1, not 1; the row's %{VARIANT_BOOL}s format covers the conversion to text.
STDMETHODIMP OutputCurrentImpl::put_ProtectionEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::output_current::PutProtectionEnabled, val); }

} // namespace zk
