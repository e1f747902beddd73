// The members of IZelkorACPwrDisplay, one line each: each hands its row (display.h) to the frame.
#include "system/display.h"

namespace zk {

STDMETHODIMP DisplayImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::display::GetEnabled, val); }
STDMETHODIMP DisplayImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::display::PutEnabled, val); }
STDMETHODIMP DisplayImpl::get_Text(BSTR* val) { return Frame::Member(node_, rows::display::GetText, val); }
STDMETHODIMP DisplayImpl::put_Text(BSTR val) { return Frame::Member(node_, rows::display::PutText, val); }
STDMETHODIMP DisplayImpl::get_Mode(ZelkorACPwrDisplayModeEnum* val) { return Frame::Member(node_, rows::display::GetMode, val); }
STDMETHODIMP DisplayImpl::put_Mode(ZelkorACPwrDisplayModeEnum val) { return Frame::Member(node_, rows::display::PutMode, val); }

} // namespace zk
