#include "avionics/mil704.h"
#include "core/driver.h"
#include "io/iio_session.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"
#include "ZelkorACPwr/types.h"

namespace zk {

namespace {

// The test frequency's texts: the command of each value and the reply prefix that reads as it. The
// reply prefixes are tested in this order, so a reply "600..." reads as 60 Hz.
struct FrequencyText {
    ZelkorACPwrMIL704TestFrequencyEnum value;
    const char* command;
    std::string_view replyPrefix;
};
constexpr FrequencyText kFrequencyTexts[] = {
    {ZelkorACPwrMIL704TestFrequency60Hz, "MIL704:FREQuency 60HZ", "60"},
    {ZelkorACPwrMIL704TestFrequency400Hz, "MIL704:FREQuency 400HZ", "400"},
    {ZelkorACPwrMIL704TestFrequencyVariable, "MIL704:FREQuency VFR", "VFR"},
};

} // namespace

HRESULT MIL704GetFrequencyHook(const HookCall& call, ZelkorACPwrMIL704TestFrequencyEnum* val)
{
    CDriver& driver = call.driver;
    // A failed exchange or an unknown reply leaves the 400 Hz the instrument starts with.
    *val = ZelkorACPwrMIL704TestFrequency400Hz;
    CStrA reply;
    RETURN_IF_FAILED(driver.Io().QueryString(CStrA("MIL704:FREQuency?"), reply, kKeepTimeout));
    // Taken as sent: no trimming, letter case counts.
    for (const FrequencyText& f : kFrequencyTexts)
        if (reply.view().substr(0, f.replyPrefix.size()) == f.replyPrefix) {
            *val = f.value;
            return S_OK;
        }
    return driver.Reporter().ReportCurrentInvalidStringValue("strFreq", reply, CStrA());
}

HRESULT MIL704PutFrequencyHook(const HookCall& call, ZelkorACPwrMIL704TestFrequencyEnum val)
{
    CDriver& driver = call.driver;
    for (const FrequencyText& f : kFrequencyTexts)
        if (f.value == val) return driver.SendCommand(CStrA(f.command));
    return driver.Reporter().ReportCurrentInvalidLong("val", static_cast<long>(val), CStrA("%d"), CStrA());
}

// ---- the members of IZelkorACPwrMIL704: one line each, their rows in mil704.h ----

STDMETHODIMP MIL704Impl::get_Version(ZelkorACPwrMIL704TestStandardEnum* val) { return Frame::Member(driver_, rows::mil704::GetVersion, val); }
STDMETHODIMP MIL704Impl::put_Version(ZelkorACPwrMIL704TestStandardEnum val) { return Frame::Member(driver_, rows::mil704::PutVersion, val); }
STDMETHODIMP MIL704Impl::get_Frequency(ZelkorACPwrMIL704TestFrequencyEnum* val) { return Frame::Member(driver_, rows::mil704::GetFrequency, &MIL704GetFrequencyHook, val); }
STDMETHODIMP MIL704Impl::put_Frequency(ZelkorACPwrMIL704TestFrequencyEnum val) { return Frame::Member(driver_, rows::mil704::PutFrequency, &MIL704PutFrequencyHook, val); }
STDMETHODIMP MIL704Impl::get_SteadyState(IZelkorACPwrMIL704SteadyState** val) { return Frame::Child(driver_, rows::mil704::SteadyState, IID_IZelkorACPwrMIL704SteadyState, val); }
STDMETHODIMP MIL704Impl::get_Transient(IZelkorACPwrMIL704Transient** val) { return Frame::Child(driver_, rows::mil704::Transient, IID_IZelkorACPwrMIL704Transient, val); }
STDMETHODIMP MIL704Impl::get_Abnormal(IZelkorACPwrMIL704Abnormal** val) { return Frame::Child(driver_, rows::mil704::Abnormal, IID_IZelkorACPwrMIL704Abnormal, val); }
STDMETHODIMP MIL704Impl::get_Emergency(IZelkorACPwrMIL704Emergency** val) { return Frame::Child(driver_, rows::mil704::Emergency, IID_IZelkorACPwrMIL704Emergency, val); }

// ---- the members of IZelkorACPwrMIL704SteadyState: one line each, their rows in mil704.h ----

STDMETHODIMP MIL704SteadyStateImpl::SetFrequencyLevel() { return Frame::Member(node_, rows::mil704_steady_state::SetFrequencyLevel); }
STDMETHODIMP MIL704SteadyStateImpl::SetVoltageLevel() { return Frame::Member(node_, rows::mil704_steady_state::SetVoltageLevel); }
STDMETHODIMP MIL704SteadyStateImpl::SetVoltageModulation() { return Frame::Member(node_, rows::mil704_steady_state::SetVoltageModulation); }
STDMETHODIMP MIL704SteadyStateImpl::SetVoltageUnbalance() { return Frame::Member(node_, rows::mil704_steady_state::SetVoltageUnbalance); }
STDMETHODIMP MIL704SteadyStateImpl::SetVoltageDistortion() { return Frame::Member(node_, rows::mil704_steady_state::SetVoltageDistortion); }
STDMETHODIMP MIL704SteadyStateImpl::SetFrequencyModulation() { return Frame::Member(node_, rows::mil704_steady_state::SetFrequencyModulation); }
STDMETHODIMP MIL704SteadyStateImpl::SetPhaseAngleUnbalance() { return Frame::Member(node_, rows::mil704_steady_state::SetPhaseAngleUnbalance); }

// ---- the members of IZelkorACPwrMIL704Transient: one line each, their rows in mil704.h ----

STDMETHODIMP MIL704TransientImpl::SetVoltageLow() { return Frame::Member(node_, rows::mil704_transient::SetVoltageLow); }
STDMETHODIMP MIL704TransientImpl::SetVoltageHigh() { return Frame::Member(node_, rows::mil704_transient::SetVoltageHigh); }
STDMETHODIMP MIL704TransientImpl::SetFrequencyLow() { return Frame::Member(node_, rows::mil704_transient::SetFrequencyLow); }
STDMETHODIMP MIL704TransientImpl::SetFrequencyHigh() { return Frame::Member(node_, rows::mil704_transient::SetFrequencyHigh); }

// ---- the members of IZelkorACPwrMIL704Abnormal: one line each, their rows in mil704.h ----

STDMETHODIMP MIL704AbnormalImpl::SetFrequencyOver() { return Frame::Member(node_, rows::mil704_abnormal::SetFrequencyOver); }
STDMETHODIMP MIL704AbnormalImpl::SetFrequencyUnder() { return Frame::Member(node_, rows::mil704_abnormal::SetFrequencyUnder); }
STDMETHODIMP MIL704AbnormalImpl::SetVoltageOver() { return Frame::Member(node_, rows::mil704_abnormal::SetVoltageOver); }
STDMETHODIMP MIL704AbnormalImpl::SetVoltageUnder() { return Frame::Member(node_, rows::mil704_abnormal::SetVoltageUnder); }

// ---- the members of IZelkorACPwrMIL704Emergency: one line each, their rows in mil704.h ----

STDMETHODIMP MIL704EmergencyImpl::SetVoltageLevel() { return Frame::Member(node_, rows::mil704_emergency::SetVoltageLevel); }
STDMETHODIMP MIL704EmergencyImpl::SetFrequencyLevel() { return Frame::Member(node_, rows::mil704_emergency::SetFrequencyLevel); }

} // namespace zk
