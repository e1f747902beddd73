#include "avionics/ms704.h"
#include "base/textconv.h"
#include "core/driver.h"
#include "io/io_session.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"
#include "ZelkorACPwr/types.h"
#include <span>

namespace zk {

namespace {

// One row of a start-test table: a test value and the command that starts that test.
struct MS704TestCommand {
    long test;
    const char* command;
};

// The start-test tables, rows in value order. Shared by every driver object and never changed.
constexpr MS704TestCommand kSteadyStateLimitTests[] = {
    {ZelkorACPwrMS704SteadyStateLimitTestNominal, "MS704:NORM:SSL:NOM"},
    {ZelkorACPwrMS704SteadyStateLimitTestLow, "MS704:NORM:SSL:LOW"},
    {ZelkorACPwrMS704SteadyStateLimitTestHigh, "MS704:NORM:SSL:HIGH"},
    {ZelkorACPwrMS704SteadyStateLimitTestUnbalance, "MS704:NORM:SSL:UNB"},
    {ZelkorACPwrMS704SteadyStateLimitTestAll, "MS704:NORM:SSL:ALL"},
};
constexpr MS704TestCommand kSteadyStateVoltageTests[] = {
    {ZelkorACPwrMS704SteadyStateVoltageTestPhaseDifference, "MS704:NORM:VOLT:PHAS:DIFF"},
    {ZelkorACPwrMS704SteadyStateVoltageTestModulation, "MS704:NORM:VOLT:MOD"},
    {ZelkorACPwrMS704SteadyStateVoltageTestTotalDistortion, "MS704:NORM:VOLT:DIST:TOT"},
    {ZelkorACPwrMS704SteadyStateVoltageTestOverTransients, "MS704:NORM:VOLT:TRAN:OVER"},
    {ZelkorACPwrMS704SteadyStateVoltageTestUnderTransients, "MS704:NORM:VOLT:TRAN:UND"},
    {ZelkorACPwrMS704SteadyStateVoltageTestCombinationTransients, "MS704:NORM:VOLT:TRAN:COMB"},
    {ZelkorACPwrMS704SteadyStateVoltageTestAllTransients, "MS704:NORM:VOLT:TRAN:ALL"},
};
constexpr MS704TestCommand kSteadyStateFrequencyTests[] = {
    {ZelkorACPwrMS704SteadyStateFrequencyTestModulation, "MS704:NORM:FREQ:MOD"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestOverTransients, "MS704:NORM:FREQ:TRAN:OVER"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestUnderTransients, "MS704:NORM:FREQ:TRAN:UND"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestCombinationTransients, "MS704:NORM:FREQ:TRAN:COMB"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestAllTransients, "MS704:NORM:FREQ:TRAN:ALL"},
};
// The abnormal frequency and voltage transient tests share one enumeration, each with its table.
constexpr MS704TestCommand kAbnormalFrequencyTests[] = {
    {ZelkorACPwrMS704AbnormalTransientsTestOver, "MS704:ABN:FREQ:TRAN:OVER"},
    {ZelkorACPwrMS704AbnormalTransientsTestUnder, "MS704:ABN:FREQ:TRAN:UND"},
    {ZelkorACPwrMS704AbnormalTransientsTestCombination, "MS704:ABN:FREQ:TRAN:COMB"},
    {ZelkorACPwrMS704AbnormalTransientsTestAll, "MS704:ABN:FREQ:TRAN:ALL"},
};
constexpr MS704TestCommand kAbnormalLimitTests[] = {
    {ZelkorACPwrMS704AbnormalLimitTestNominal, "MS704:ABN:LIM:NOM"},
    {ZelkorACPwrMS704AbnormalLimitTestLow, "MS704:ABN:LIM:LOW"},
    {ZelkorACPwrMS704AbnormalLimitTestHigh, "MS704:ABN:LIM:HIGH"},
    {ZelkorACPwrMS704AbnormalLimitTestAll, "MS704:ABN:LIM:ALL"},
};
constexpr MS704TestCommand kAbnormalVoltageTests[] = {
    {ZelkorACPwrMS704AbnormalTransientsTestOver, "MS704:ABN:VOLT:TRAN:OVER"},
    {ZelkorACPwrMS704AbnormalTransientsTestUnder, "MS704:ABN:VOLT:TRAN:UND"},
    {ZelkorACPwrMS704AbnormalTransientsTestCombination, "MS704:ABN:VOLT:TRAN:COMB"},
    {ZelkorACPwrMS704AbnormalTransientsTestAll, "MS704:ABN:VOLT:TRAN:ALL"},
};
constexpr MS704TestCommand kEmergencyLimitTests[] = {
    {ZelkorACPwrMS704EmergencyLimitTestNominal, "MS704:EMER:LIM:NOM"},
    {ZelkorACPwrMS704EmergencyLimitTestLow, "MS704:EMER:LIM:LOW"},
    {ZelkorACPwrMS704EmergencyLimitTestHigh, "MS704:EMER:LIM:HIGH"},
    {ZelkorACPwrMS704EmergencyLimitTestAll, "MS704:EMER:LIM:ALL"},
};
// The third mode is "THR" directly under FAIL: the instrument's command set has no ":COMB" level there.
constexpr MS704TestCommand kPowerFailTests[] = {
    {ZelkorACPwrMS704PowerFailTestCombinationMode1, "MS704:POW:FAIL:COMB:ONE"},
    {ZelkorACPwrMS704PowerFailTestCombinationMode2, "MS704:POW:FAIL:COMB:TWO"},
    {ZelkorACPwrMS704PowerFailTestCombinationMode3, "MS704:POW:FAIL:THR"},
    {ZelkorACPwrMS704PowerFailTestAllCombinationModes, "MS704:POW:FAIL:COMB:ALL"},
    {ZelkorACPwrMS704PowerFailTestPhaseReversal, "MS704:POW:FAIL:PHAS:REV"},
};

// While simulating nothing is started, so the value is not examined at all.
HRESULT StartTest(CDriver& driver, std::span<const MS704TestCommand> table, long test)
{
    if (driver.GetSimulateOption()) return S_OK;
    for (const MS704TestCommand& row : table)
        if (row.test == test) return driver.SendCommand(CStrA(row.command));
    return driver.Reporter().ReportCurrentInvalidLong("Test", test, CStrA("%d"), CStrA());
}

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

HRESULT MS704PutTestConditionsHook(CNode& node, BSTR val)
{
    CDriver& driver = Frame::DriverOf(node);
    const CStrA text = AFromBstr(val);
    for (char c : text.view())
        if (IsRefusedInConditions(c))
            return driver.Reporter().ReportCurrentInvalidStringValue("val", ShownRefusedText(val, SysStringLen(val)), CStrA());
    CStrA command("MS704:TEST:COND ");
    command += text.view();
    return driver.SendCommand(command);
}

HRESULT MS704QueryTextHook(CNode& node, BSTR* val)
{
    CDriver& driver = Frame::DriverOf(node);
    CStrA reply;
    RETURN_IF_FAILED(driver.Io().QueryString(node.CommandHead(), reply, kKeepTimeout));
    return BstrFromA(ReplyText(reply.view()).view(), val);
}

HRESULT MS704SteadyStateStartLimitTestHook(CNode& node, ZelkorACPwrMS704SteadyStateLimitTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kSteadyStateLimitTests, Test);
}

HRESULT MS704SteadyStateStartVoltageTestHook(CNode& node, ZelkorACPwrMS704SteadyStateVoltageTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kSteadyStateVoltageTests, Test);
}

HRESULT MS704SteadyStateStartFrequencyTestHook(CNode& node, ZelkorACPwrMS704SteadyStateFrequencyTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kSteadyStateFrequencyTests, Test);
}

HRESULT MS704AbnormalStartFrequencyTestHook(CNode& node, ZelkorACPwrMS704AbnormalTransientsTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kAbnormalFrequencyTests, Test);
}

HRESULT MS704AbnormalStartLimitTestHook(CNode& node, ZelkorACPwrMS704AbnormalLimitTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kAbnormalLimitTests, Test);
}

HRESULT MS704AbnormalStartVoltageTestHook(CNode& node, ZelkorACPwrMS704AbnormalTransientsTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kAbnormalVoltageTests, Test);
}

HRESULT MS704EmergencyStartLimitTestHook(CNode& node, ZelkorACPwrMS704EmergencyLimitTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kEmergencyLimitTests, Test);
}

HRESULT MS704PowerFailStartTestHook(CNode& node, ZelkorACPwrMS704PowerFailTestEnum Test)
{
    return StartTest(Frame::DriverOf(node), kPowerFailTests, Test);
}


// ---- the members of IZelkorACPwrMS704: one line each, their rows in ms704.h ----

STDMETHODIMP MS704Impl::Skip() { return Frame::Member(driver_, rows::ms704::Skip); }
STDMETHODIMP MS704Impl::get_Frequency(ZelkorACPwrMS704TestFrequencyEnum* val) { return Frame::Member(driver_, rows::ms704::GetFrequency, val); }
STDMETHODIMP MS704Impl::put_Frequency(ZelkorACPwrMS704TestFrequencyEnum val) { return Frame::Member(driver_, rows::ms704::PutFrequency, val); }
STDMETHODIMP MS704Impl::get_Group(ZelkorACPwrMS704TestGroupEnum* val) { return Frame::Member(driver_, rows::ms704::GetGroup, val); }
STDMETHODIMP MS704Impl::put_Group(ZelkorACPwrMS704TestGroupEnum val) { return Frame::Member(driver_, rows::ms704::PutGroup, val); }
STDMETHODIMP MS704Impl::get_Revision(ZelkorACPwrMS704TestStandardEnum* val) { return Frame::Member(driver_, rows::ms704::GetRevision, val); }
STDMETHODIMP MS704Impl::put_Revision(ZelkorACPwrMS704TestStandardEnum val) { return Frame::Member(driver_, rows::ms704::PutRevision, val); }
STDMETHODIMP MS704Impl::get_StepMode(ZelkorACPwrMS704StepModeEnum* val) { return Frame::Member(driver_, rows::ms704::GetStepMode, val); }
STDMETHODIMP MS704Impl::put_StepMode(ZelkorACPwrMS704StepModeEnum val) { return Frame::Member(driver_, rows::ms704::PutStepMode, val); }
STDMETHODIMP MS704Impl::get_TestConditions(BSTR* val) { return Frame::Member(driver_, rows::ms704::GetTestConditions, &MS704QueryTextHook, val); }
STDMETHODIMP MS704Impl::put_TestConditions(BSTR val) { return Frame::Member(driver_, rows::ms704::PutTestConditions, &MS704PutTestConditionsHook, val); }
STDMETHODIMP MS704Impl::get_Status(BSTR* val) { return Frame::Member(driver_, rows::ms704::GetStatus, &MS704QueryTextHook, val); }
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
STDMETHODIMP MS704AbnormalImpl::StartVoltageTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) { return Frame::Member(driver_, rows::ms704_abnormal::StartVoltageTest, &MS704AbnormalStartVoltageTestHook, Test); }

// ---- the members of IZelkorACPwrMS704Emergency: one line each, their rows in ms704.h ----

STDMETHODIMP MS704EmergencyImpl::StartLimitTest(ZelkorACPwrMS704EmergencyLimitTestEnum Test) { return Frame::Member(driver_, rows::ms704_emergency::StartLimitTest, &MS704EmergencyStartLimitTestHook, Test); }

// ---- the members of IZelkorACPwrMS704PowerFail: one line each, their rows in ms704.h ----

STDMETHODIMP MS704PowerFailImpl::StartTest(ZelkorACPwrMS704PowerFailTestEnum Test) { return Frame::Member(driver_, rows::ms704_power_fail::StartTest, &MS704PowerFailStartTestHook, Test); }

// ---- the members of IZelkorACPwrMS704Transfer: one line each, their rows in ms704.h ----

STDMETHODIMP MS704TransferImpl::StartTest() { return Frame::Member(node_, rows::ms704_transfer::StartTest); }

} // namespace zk
