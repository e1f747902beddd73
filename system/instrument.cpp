// The instrument mode's fallback: instruments that do not answer the mode query with a word of the
// table report their phase configuration in the limits instead.
#include "system/instrument.h"
#include "base/resource.h"
#include "contracts/message_ids.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include <cmath>

namespace zk {

HRESULT InstrumentGetModeHook(const HookCall& call, ZelkorACPwrInstrumentModeEnum* val)
{
    const HRESULT hr = call.Query(val);
    if (hr != MessageHResult(MSG_UNEXPECTED_RESPONSE)) return hr;
    ComPtr<IZelkorACPwrLimits> limits;
    RETURN_IF_FAILED(call.node.QueryInterface(IID_IZelkorACPwrLimits, limits.put_void()));
    double phases = 0.0;
    RETURN_IF_FAILED(limits->get_PhaseMode(&phases));
    // An overflow marker (9.91E37) or any number beyond a 32-bit integer names no configuration.
    if (!(phases > -2147483649.0 && phases < 2147483648.0))
        return call.driver.Reporter().ReportUnexpectedResponse(CStrA("LIM:PHAS? returned no phase configuration."));
    const long whole = static_cast<long>(std::trunc(phases));
    *val = whole == 0 ? ZelkorACPwrInstrumentModeSinglePhase
         : whole == 120 ? ZelkorACPwrInstrumentModeThreePhase : ZelkorACPwrInstrumentModeTwoPhase;
    return S_OK;
}

// ---- the members of IZelkorACPwrInstrument: one line each, their rows in instrument.h ----

STDMETHODIMP InstrumentImpl::get_OutputsCoupled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::instrument::GetOutputsCoupled, val); }
STDMETHODIMP InstrumentImpl::put_OutputsCoupled(VARIANT_BOOL val) { return Frame::Member(node_, rows::instrument::PutOutputsCoupled, val); }
STDMETHODIMP InstrumentImpl::get_ActivePhase(ZelkorACPwrOutputPhaseEnum* val) { return Frame::Member(node_, rows::instrument::GetActivePhase, val); }
STDMETHODIMP InstrumentImpl::put_ActivePhase(ZelkorACPwrOutputPhaseEnum val) { return Frame::Member(node_, rows::instrument::PutActivePhase, val); }
STDMETHODIMP InstrumentImpl::get_Mode(ZelkorACPwrInstrumentModeEnum* val) { return Frame::Member(node_, rows::instrument::GetMode, &InstrumentGetModeHook, val); }
STDMETHODIMP InstrumentImpl::put_Mode(ZelkorACPwrInstrumentModeEnum val) { return Frame::Member(node_, rows::instrument::PutMode, val); }

} // namespace zk
