#include "avionics/mil704.h"
#include "core/driver.h"
#include "io/io_session.h"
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

} // namespace zk
