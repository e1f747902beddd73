#include "avionics/ms704.h"
#include "base/textconv.h"
#include "core/driver.h"
#include "io/io_session.h"
#include "ZelkorACPwr/types.h"

namespace zk {

namespace {

// A character that would end the message (line feed, carriage return, NUL) or start another
// command (";") in the unquoted text.
bool IsRefusedInConditions(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return c == ';' || u < 0x20 || u == 0x7F;
}

// The reply line (its terminator gone already) as the caller's text: the text's own blanks stay; only
// one pair of enclosing double quotes goes, and a quoted text's doubled quotes become single ones.
CStrA ReplyText(std::string_view reply)
{
    if (reply.size() < 2 || reply.front() != '"' || reply.back() != '"') return CStrA(reply);
    reply = reply.substr(1, reply.size() - 2);
    CStrA text;
    text.Reserve(reply.size());
    for (size_t i = 0; i < reply.size(); ++i) {
        text += reply[i];
        if (reply[i] == '"' && i + 1 < reply.size() && reply[i + 1] == '"') ++i;
    }
    return text;
}

} // namespace

HRESULT MS704PutTestConditionsHook(const HookCall& call, BSTR val)
{
    CDriver& driver = call.driver;
    const CStrA text = AFromBstr(val);
    for (char c : text.view())
        if (IsRefusedInConditions(c))
            return driver.Reporter().ReportCurrentInvalidStringValue("val", ShownRefusedText(val, SysStringLen(val)), CStrA());
    CStrA command("MS704:TEST:COND ");
    command += text.view();
    return driver.SendCommand(command);
}

HRESULT MS704QueryTextHook(const HookCall& call, BSTR* val)
{
    CDriver& driver = call.driver;
    CStrA reply;
    RETURN_IF_FAILED(driver.Io().QueryString(call.command, reply, kKeepTimeout));
    return BstrFromA(ReplyText(reply.view()).view(), val);
}

// While simulating nothing is started, so the value is not examined at all.
template <const auto& table>
HRESULT MS704StartTestHook(const HookCall& call, decltype(table[0].test) Test)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    for (const auto& row : table)
        if (row.test == Test) return driver.SendCommand(CStrA(row.command));
    return driver.Reporter().ReportCurrentInvalidLong("Test", Test, CStrA("%d"), CStrA());
}
template HRESULT MS704StartTestHook<kMS704SteadyStateLimitTests>(const HookCall&, ZelkorACPwrMS704SteadyStateLimitTestEnum);
template HRESULT MS704StartTestHook<kMS704SteadyStateVoltageTests>(const HookCall&, ZelkorACPwrMS704SteadyStateVoltageTestEnum);
template HRESULT MS704StartTestHook<kMS704SteadyStateFrequencyTests>(const HookCall&, ZelkorACPwrMS704SteadyStateFrequencyTestEnum);
template HRESULT MS704StartTestHook<kMS704AbnormalFrequencyTests>(const HookCall&, ZelkorACPwrMS704AbnormalTransientsTestEnum);
template HRESULT MS704StartTestHook<kMS704AbnormalLimitTests>(const HookCall&, ZelkorACPwrMS704AbnormalLimitTestEnum);
template HRESULT MS704StartTestHook<kMS704AbnormalVoltageTests>(const HookCall&, ZelkorACPwrMS704AbnormalTransientsTestEnum);
template HRESULT MS704StartTestHook<kMS704EmergencyLimitTests>(const HookCall&, ZelkorACPwrMS704EmergencyLimitTestEnum);
template HRESULT MS704StartTestHook<kMS704PowerFailTests>(const HookCall&, ZelkorACPwrMS704PowerFailTestEnum);

} // namespace zk
