/*
 * Carries out the MS704 test suite's calls, most of them by handing a row and the arguments to the
 * frame. Members that a row alone can't describe also pass a hook, which gets the driver through
 * its HookCall and talks to the instrument itself. One hook checks and sends the free test
 * conditions text, one reads a text reply for two different getters, and one template starts a
 * test by looking its value up in a table of commands. The hooks send nothing for a value they
 * refuse and return the driver's error report instead.
 */
#include "avionics/ms704.h"
#include "base/textconv.h"
#include "core/driver.h"
#include "io/iio_session.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"
#include "ZelkorACPwr/types.h"

namespace zk {

namespace {

// A character that would end the message (line feed, carriage return, NUL) or start another
// command (";") in the unquoted text.
bool IsRefusedInConditions(char c) noexcept
{
    // Where char is signed, a byte from 0x80 up is negative and would count as a control
    // character: 0xE9 would be -23, below 0x20. As unsigned it is 233 and passes.
    const auto u = static_cast<unsigned char>(c);
    // The blank, 0x20, is the lowest character that passes; a tab (0x09) is refused with the other
    // control characters, and so is DEL (0x7F).
    return c == ';' || u < 0x20 || u == 0x7F;
}

// The reply line (its terminator gone already) as the caller's text: the text's own blanks stay; only
// one pair of enclosing double quotes goes, and a quoted text's doubled quotes become single ones.
CStrA ReplyText(std::string_view reply)
{
    // The length is tested first, because front and back are undefined on an empty view and a lone
    // quote would otherwise count as both ends of a pair. A reply quoted at one end only is
    // returned unchanged.
    if (reply.size() < 2 || reply.front() != '"' || reply.back() != '"') return CStrA(reply);
    // A reply of just two quotes leaves an empty view here and gives an empty text.
    reply = reply.substr(1, reply.size() - 2);
    CStrA text;
    // Undoubling can only shorten the text, so the inner length is enough.
    text.Reserve(reply.size());
    for (size_t i = 0; i < reply.size(); ++i) {
        text += reply[i];
        // The first quote of a pair is already copied, so the second is stepped over: say ""hi""
        // becomes say "hi". A single inner quote has no partner and stays; three in a row give
        // two.
        if (reply[i] == '"' && i + 1 < reply.size() && reply[i + 1] == '"') ++i;
    }
    return text;
}

} // namespace

// Takes the text as the caller gave it, without quoting or escaping, which is why the characters
// are checked before the command is built. The error report gets the BSTR's own length from
// SysStringLen, so characters after an embedded NUL are counted too.
HRESULT MS704PutTestConditionsHook(const HookCall& call, BSTR val)
{
    CDriver& driver = call.driver;
    // The check runs on the converted text, since those are the characters that go into the
    // command.
    const CStrA text = AFromBstr(val);
    for (char c : text.view())
        if (IsRefusedInConditions(c))
            return driver.Reporter().ReportCurrentInvalidStringValue("val", ShownRefusedText(val, SysStringLen(val)), CStrA());
    // An empty text passes the loop and sends the header with its trailing blank alone.
    CStrA command("MS704:TEST:COND ");
    command += text.view();
    return driver.SendCommand(command);
}

// Serves both get_TestConditions and get_Status; the query comes from call.command, so nothing
// here depends on which of them is running.
HRESULT MS704QueryTextHook(const HookCall& call, BSTR* val)
{
    CDriver& driver = call.driver;
    CStrA reply;
    // A failed query returns here, before this hook has written anything to val.
    RETURN_IF_FAILED(driver.Io().QueryString(call.command, reply, kKeepTimeout));
    // The temporary text lives until the end of this full expression, so its view stays valid
    // during the call; a view kept in a local variable would dangle. By the COM rule for out
    // parameters, the caller frees the returned BSTR.
    return BstrFromA(ReplyText(reply.view()).view(), val);
}

// While simulating nothing is started, so the value is not examined at all.
template <const auto& table>
HRESULT MS704StartTestHook(const HookCall& call, decltype(table[0].test) Test)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    // The first row with the value wins, so a value listed twice would only ever send its earlier
    // command.
    for (const auto& row : table)
        if (row.test == Test) return driver.SendCommand(CStrA(row.command));
    return driver.Reporter().ReportCurrentInvalidLong("Test", Test, CStrA("%d"), CStrA());
}
// The template's body is in this source file, so code elsewhere can link only to the
// instantiations listed here, and a new table needs its own line. The enum must be the type of the
// table's test field, or the line does not compile.
template HRESULT MS704StartTestHook<kMS704SteadyStateLimitTests>(const HookCall&, ZelkorACPwrMS704SteadyStateLimitTestEnum);
template HRESULT MS704StartTestHook<kMS704SteadyStateVoltageTests>(const HookCall&, ZelkorACPwrMS704SteadyStateVoltageTestEnum);
template HRESULT MS704StartTestHook<kMS704SteadyStateFrequencyTests>(const HookCall&, ZelkorACPwrMS704SteadyStateFrequencyTestEnum);
template HRESULT MS704StartTestHook<kMS704AbnormalFrequencyTests>(const HookCall&, ZelkorACPwrMS704AbnormalTransientsTestEnum);
template HRESULT MS704StartTestHook<kMS704AbnormalLimitTests>(const HookCall&, ZelkorACPwrMS704AbnormalLimitTestEnum);
// Shares its enum with the abnormal frequency tests; the two are separate functions because the
// table, not the enum, is the template argument.
template HRESULT MS704StartTestHook<kMS704AbnormalVoltageTests>(const HookCall&, ZelkorACPwrMS704AbnormalTransientsTestEnum);
template HRESULT MS704StartTestHook<kMS704EmergencyLimitTests>(const HookCall&, ZelkorACPwrMS704EmergencyLimitTestEnum);
template HRESULT MS704StartTestHook<kMS704PowerFailTests>(const HookCall&, ZelkorACPwrMS704PowerFailTestEnum);

// ---- the members of IZelkorACPwrMS704: one line each, their rows in ms704.h ----

STDMETHODIMP MS704Impl::Skip() { return Frame::Member(driver_, rows::ms704::Skip); }
// No hook is passed, so the row alone describes the exchange.
STDMETHODIMP MS704Impl::get_Frequency(ZelkorACPwrMS704TestFrequencyEnum* val) { return Frame::Member(driver_, rows::ms704::GetFrequency, val); }
STDMETHODIMP MS704Impl::put_Frequency(ZelkorACPwrMS704TestFrequencyEnum val) { return Frame::Member(driver_, rows::ms704::PutFrequency, val); }
STDMETHODIMP MS704Impl::get_Group(ZelkorACPwrMS704TestGroupEnum* val) { return Frame::Member(driver_, rows::ms704::GetGroup, val); }
STDMETHODIMP MS704Impl::put_Group(ZelkorACPwrMS704TestGroupEnum val) { return Frame::Member(driver_, rows::ms704::PutGroup, val); }
STDMETHODIMP MS704Impl::get_Revision(ZelkorACPwrMS704TestStandardEnum* val) { return Frame::Member(driver_, rows::ms704::GetRevision, val); }
STDMETHODIMP MS704Impl::put_Revision(ZelkorACPwrMS704TestStandardEnum val) { return Frame::Member(driver_, rows::ms704::PutRevision, val); }
STDMETHODIMP MS704Impl::get_StepMode(ZelkorACPwrMS704StepModeEnum* val) { return Frame::Member(driver_, rows::ms704::GetStepMode, val); }
STDMETHODIMP MS704Impl::put_StepMode(ZelkorACPwrMS704StepModeEnum val) { return Frame::Member(driver_, rows::ms704::PutStepMode, val); }
STDMETHODIMP MS704Impl::get_TestConditions(BSTR* val) { return Frame::Member(driver_, rows::ms704::GetTestConditions, &MS704QueryTextHook, val); }
// The hook's second parameter has to match the member's argument: a BSTR here, a BSTR* for the two
// text getters.
STDMETHODIMP MS704Impl::put_TestConditions(BSTR val) { return Frame::Member(driver_, rows::ms704::PutTestConditions, &MS704PutTestConditionsHook, val); }
STDMETHODIMP MS704Impl::get_Status(BSTR* val) { return Frame::Member(driver_, rows::ms704::GetStatus, &MS704QueryTextHook, val); }
// As with each child getter, the IID must name the interface that val points to.
STDMETHODIMP MS704Impl::get_SteadyState(IZelkorACPwrMS704SteadyState** val) { return Frame::Child(driver_, rows::ms704::SteadyState, IID_IZelkorACPwrMS704SteadyState, val); }
STDMETHODIMP MS704Impl::get_Abnormal(IZelkorACPwrMS704Abnormal** val) { return Frame::Child(driver_, rows::ms704::Abnormal, IID_IZelkorACPwrMS704Abnormal, val); }
STDMETHODIMP MS704Impl::get_Emergency(IZelkorACPwrMS704Emergency** val) { return Frame::Child(driver_, rows::ms704::Emergency, IID_IZelkorACPwrMS704Emergency, val); }
STDMETHODIMP MS704Impl::get_PowerFail(IZelkorACPwrMS704PowerFail** val) { return Frame::Child(driver_, rows::ms704::PowerFail, IID_IZelkorACPwrMS704PowerFail, val); }
STDMETHODIMP MS704Impl::get_Transfer(IZelkorACPwrMS704Transfer** val) { return Frame::Child(driver_, rows::ms704::Transfer, IID_IZelkorACPwrMS704Transfer, val); }

// ---- the members of IZelkorACPwrMS704SteadyState: one line each, their rows in ms704.h ----

STDMETHODIMP MS704SteadyStateImpl::StartLimitTest(ZelkorACPwrMS704SteadyStateLimitTestEnum Test) { return Frame::Member(driver_, rows::ms704_steady_state::StartLimitTest, &MS704SteadyStateStartLimitTestHook, Test); }
STDMETHODIMP MS704SteadyStateImpl::StartVoltageTest(ZelkorACPwrMS704SteadyStateVoltageTestEnum Test) { return Frame::Member(driver_, rows::ms704_steady_state::StartVoltageTest, &MS704SteadyStateStartVoltageTestHook, Test); }
STDMETHODIMP MS704SteadyStateImpl::StartFrequencyTest(ZelkorACPwrMS704SteadyStateFrequencyTestEnum Test) { return Frame::Member(driver_, rows::ms704_steady_state::StartFrequencyTest, &MS704SteadyStateStartFrequencyTestHook, Test); }

// ---- the members of IZelkorACPwrMS704Abnormal: one line each, their rows in ms704.h ----

STDMETHODIMP MS704AbnormalImpl::StartFrequencyTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) { return Frame::Member(driver_, rows::ms704_abnormal::StartFrequencyTest, &MS704AbnormalStartFrequencyTestHook, Test); }
STDMETHODIMP MS704AbnormalImpl::StartLimitTest(ZelkorACPwrMS704AbnormalLimitTestEnum Test) { return Frame::Member(driver_, rows::ms704_abnormal::StartLimitTest, &MS704AbnormalStartLimitTestHook, Test); }
// Takes the same enum as StartFrequencyTest, so the argument's type does not tell the two apart;
// the row and hook named here do.
STDMETHODIMP MS704AbnormalImpl::StartVoltageTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) { return Frame::Member(driver_, rows::ms704_abnormal::StartVoltageTest, &MS704AbnormalStartVoltageTestHook, Test); }

// ---- the members of IZelkorACPwrMS704Emergency: one line each, their rows in ms704.h ----

STDMETHODIMP MS704EmergencyImpl::StartLimitTest(ZelkorACPwrMS704EmergencyLimitTestEnum Test) { return Frame::Member(driver_, rows::ms704_emergency::StartLimitTest, &MS704EmergencyStartLimitTestHook, Test); }

// ---- the members of IZelkorACPwrMS704PowerFail: one line each, their rows in ms704.h ----

STDMETHODIMP MS704PowerFailImpl::StartTest(ZelkorACPwrMS704PowerFailTestEnum Test) { return Frame::Member(driver_, rows::ms704_power_fail::StartTest, &MS704PowerFailStartTestHook, Test); }

// ---- the members of IZelkorACPwrMS704Transfer: one line each, their rows in ms704.h ----

STDMETHODIMP MS704TransferImpl::StartTest() { return Frame::Member(node_, rows::ms704_transfer::StartTest); }

} // namespace zk
