// The MS704 test groups of MIL-STD-704 the instruments carry. The root interface sets up a test run
// (frequency, group, revision, step mode, test conditions), reads its status and skips the step in
// progress ("MS704" commands); the five sub-interfaces start the individual tests.
//
// Quirks, each deliberate:
//   - The start members take the test as a value of their own enumeration and look its command up
//     in a constant table (below), all through one hook; the two abnormal transient tables share one
//     enumeration, and the power-fail table's third row is "MS704:POW:FAIL:THR", without ":COMB".
//     While simulating a start member succeeds without looking at the value.
//   - The test conditions are sent unquoted, as the instrument expects; a text holding ";" or a
//     control character would add commands or end the message, so it is refused (message 8) and
//     nothing is sent.
//   - Test conditions and status are read as the whole reply line: only its terminator and one pair of
//     enclosing quotes go, so a text comes back with its blanks, outer ones included.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "avionics/suite_rows.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"

namespace zk {

// The test conditions' setter: refuses caller text that would change the command, else sends it.
[[nodiscard]] HRESULT MS704PutTestConditionsHook(const HookCall& call, BSTR val);
// The query on the node's command stack; the reply line, without its enclosing quotes, into a new BSTR.
[[nodiscard]] HRESULT MS704QueryTextHook(const HookCall& call, BSTR* val);

// One row of a start-test table: a test value of the member's enumeration and the command that
// starts that test.
template <typename E>
struct MS704TestCommand {
    E test;
    const char* command;
};

// The start-test tables, rows in value order. Shared by every driver object and never changed.
inline constexpr MS704TestCommand<ZelkorACPwrMS704SteadyStateLimitTestEnum> kMS704SteadyStateLimitTests[] = {
    {ZelkorACPwrMS704SteadyStateLimitTestNominal, "MS704:NORM:SSL:NOM"},
    {ZelkorACPwrMS704SteadyStateLimitTestLow, "MS704:NORM:SSL:LOW"},
    {ZelkorACPwrMS704SteadyStateLimitTestHigh, "MS704:NORM:SSL:HIGH"},
    {ZelkorACPwrMS704SteadyStateLimitTestUnbalance, "MS704:NORM:SSL:UNB"},
    {ZelkorACPwrMS704SteadyStateLimitTestAll, "MS704:NORM:SSL:ALL"},
};
inline constexpr MS704TestCommand<ZelkorACPwrMS704SteadyStateVoltageTestEnum> kMS704SteadyStateVoltageTests[] = {
    {ZelkorACPwrMS704SteadyStateVoltageTestPhaseDifference, "MS704:NORM:VOLT:PHAS:DIFF"},
    {ZelkorACPwrMS704SteadyStateVoltageTestModulation, "MS704:NORM:VOLT:MOD"},
    {ZelkorACPwrMS704SteadyStateVoltageTestTotalDistortion, "MS704:NORM:VOLT:DIST:TOT"},
    {ZelkorACPwrMS704SteadyStateVoltageTestOverTransients, "MS704:NORM:VOLT:TRAN:OVER"},
    {ZelkorACPwrMS704SteadyStateVoltageTestUnderTransients, "MS704:NORM:VOLT:TRAN:UND"},
    {ZelkorACPwrMS704SteadyStateVoltageTestCombinationTransients, "MS704:NORM:VOLT:TRAN:COMB"},
    {ZelkorACPwrMS704SteadyStateVoltageTestAllTransients, "MS704:NORM:VOLT:TRAN:ALL"},
};
inline constexpr MS704TestCommand<ZelkorACPwrMS704SteadyStateFrequencyTestEnum> kMS704SteadyStateFrequencyTests[] = {
    {ZelkorACPwrMS704SteadyStateFrequencyTestModulation, "MS704:NORM:FREQ:MOD"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestOverTransients, "MS704:NORM:FREQ:TRAN:OVER"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestUnderTransients, "MS704:NORM:FREQ:TRAN:UND"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestCombinationTransients, "MS704:NORM:FREQ:TRAN:COMB"},
    {ZelkorACPwrMS704SteadyStateFrequencyTestAllTransients, "MS704:NORM:FREQ:TRAN:ALL"},
};
// The abnormal frequency and voltage transient tests share one enumeration, each with its table.
inline constexpr MS704TestCommand<ZelkorACPwrMS704AbnormalTransientsTestEnum> kMS704AbnormalFrequencyTests[] = {
    {ZelkorACPwrMS704AbnormalTransientsTestOver, "MS704:ABN:FREQ:TRAN:OVER"},
    {ZelkorACPwrMS704AbnormalTransientsTestUnder, "MS704:ABN:FREQ:TRAN:UND"},
    {ZelkorACPwrMS704AbnormalTransientsTestCombination, "MS704:ABN:FREQ:TRAN:COMB"},
    {ZelkorACPwrMS704AbnormalTransientsTestAll, "MS704:ABN:FREQ:TRAN:ALL"},
};
inline constexpr MS704TestCommand<ZelkorACPwrMS704AbnormalLimitTestEnum> kMS704AbnormalLimitTests[] = {
    {ZelkorACPwrMS704AbnormalLimitTestNominal, "MS704:ABN:LIM:NOM"},
    {ZelkorACPwrMS704AbnormalLimitTestLow, "MS704:ABN:LIM:LOW"},
    {ZelkorACPwrMS704AbnormalLimitTestHigh, "MS704:ABN:LIM:HIGH"},
    {ZelkorACPwrMS704AbnormalLimitTestAll, "MS704:ABN:LIM:ALL"},
};
inline constexpr MS704TestCommand<ZelkorACPwrMS704AbnormalTransientsTestEnum> kMS704AbnormalVoltageTests[] = {
    {ZelkorACPwrMS704AbnormalTransientsTestOver, "MS704:ABN:VOLT:TRAN:OVER"},
    {ZelkorACPwrMS704AbnormalTransientsTestUnder, "MS704:ABN:VOLT:TRAN:UND"},
    {ZelkorACPwrMS704AbnormalTransientsTestCombination, "MS704:ABN:VOLT:TRAN:COMB"},
    {ZelkorACPwrMS704AbnormalTransientsTestAll, "MS704:ABN:VOLT:TRAN:ALL"},
};
inline constexpr MS704TestCommand<ZelkorACPwrMS704EmergencyLimitTestEnum> kMS704EmergencyLimitTests[] = {
    {ZelkorACPwrMS704EmergencyLimitTestNominal, "MS704:EMER:LIM:NOM"},
    {ZelkorACPwrMS704EmergencyLimitTestLow, "MS704:EMER:LIM:LOW"},
    {ZelkorACPwrMS704EmergencyLimitTestHigh, "MS704:EMER:LIM:HIGH"},
    {ZelkorACPwrMS704EmergencyLimitTestAll, "MS704:EMER:LIM:ALL"},
};
// The third mode is "THR" directly under FAIL: the instrument's command set has no ":COMB" level there.
inline constexpr MS704TestCommand<ZelkorACPwrMS704PowerFailTestEnum> kMS704PowerFailTests[] = {
    {ZelkorACPwrMS704PowerFailTestCombinationMode1, "MS704:POW:FAIL:COMB:ONE"},
    {ZelkorACPwrMS704PowerFailTestCombinationMode2, "MS704:POW:FAIL:COMB:TWO"},
    {ZelkorACPwrMS704PowerFailTestCombinationMode3, "MS704:POW:FAIL:THR"},
    {ZelkorACPwrMS704PowerFailTestAllCombinationModes, "MS704:POW:FAIL:COMB:ALL"},
    {ZelkorACPwrMS704PowerFailTestPhaseReversal, "MS704:POW:FAIL:PHAS:REV"},
};

// The start members' hook, given the member's table: the test's command is sent; a value the table
// does not hold is refused (message 8). Defined for each table above.
template <const auto& table>
[[nodiscard]] HRESULT MS704StartTestHook(const HookCall& call, decltype(table[0].test) Test);

// Each start member's hook: the one above, given the member's table.
inline constexpr auto& MS704SteadyStateStartLimitTestHook = MS704StartTestHook<kMS704SteadyStateLimitTests>;
inline constexpr auto& MS704SteadyStateStartVoltageTestHook = MS704StartTestHook<kMS704SteadyStateVoltageTests>;
inline constexpr auto& MS704SteadyStateStartFrequencyTestHook = MS704StartTestHook<kMS704SteadyStateFrequencyTests>;
inline constexpr auto& MS704AbnormalStartFrequencyTestHook = MS704StartTestHook<kMS704AbnormalFrequencyTests>;
inline constexpr auto& MS704AbnormalStartLimitTestHook = MS704StartTestHook<kMS704AbnormalLimitTests>;
inline constexpr auto& MS704AbnormalStartVoltageTestHook = MS704StartTestHook<kMS704AbnormalVoltageTests>;
inline constexpr auto& MS704EmergencyStartLimitTestHook = MS704StartTestHook<kMS704EmergencyLimitTests>;
inline constexpr auto& MS704PowerFailStartTestHook = MS704StartTestHook<kMS704PowerFailTests>;

} // namespace zk

namespace zk::rows::ms704 {

inline const MemberRow Skip = ZK_TEST_STEP(IZelkorACPwrMS704, Skip, "MS704:SKIP");
inline const MemberRow GetFrequency = ZK_ROW(IZelkorACPwrMS704, get_Frequency, .sim = Sim::CachedRead, .command = "MS704:FREQ?",
    .response = "%{ZelkorACPwrMS704TestFrequencyEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMS704TestFrequency400Hz));
inline const MemberRow PutFrequency = ZK_ROW(IZelkorACPwrMS704, put_Frequency, .sim = Sim::CachedWrite,
    .command = "MS704:FREQ %{ZelkorACPwrMS704TestFrequencyEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetGroup = ZK_ROW(IZelkorACPwrMS704, get_Group, .sim = Sim::CachedRead, .command = "MS704:GROU?",
    .response = "%{ZelkorACPwrMS704TestGroupEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMS704TestGroupSAC));
inline const MemberRow PutGroup = ZK_ROW(IZelkorACPwrMS704, put_Group, .sim = Sim::CachedWrite,
    .command = "MS704:GROU %{ZelkorACPwrMS704TestGroupEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetRevision = ZK_ROW(IZelkorACPwrMS704, get_Revision, .sim = Sim::CachedRead, .command = "MS704:REV?",
    .response = "%{ZelkorACPwrMS704TestStandardEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMS704TestStandardE));
inline const MemberRow PutRevision = ZK_ROW(IZelkorACPwrMS704, put_Revision, .sim = Sim::CachedWrite,
    .command = "MS704:REV %{ZelkorACPwrMS704TestStandardEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetStepMode = ZK_ROW(IZelkorACPwrMS704, get_StepMode, .sim = Sim::CachedRead, .command = "MS704:STEP?",
    .response = "%{ZelkorACPwrMS704StepModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMS704StepModeSingle));
inline const MemberRow PutStepMode = ZK_ROW(IZelkorACPwrMS704, put_StepMode, .sim = Sim::CachedWrite,
    .command = "MS704:STEP %{ZelkorACPwrMS704StepModeEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetTestConditions = ZK_ROW(IZelkorACPwrMS704, get_TestConditions, .sim = Sim::CachedRead, .command = "MS704:TEST:COND?",
    .simDefault = Text("A"));
// The command is built by the hook, after the text has been checked.
inline const MemberRow PutTestConditions = ZK_ROW(IZelkorACPwrMS704, put_TestConditions, .sim = Sim::CachedWrite);
inline const MemberRow GetStatus = ZK_ROW(IZelkorACPwrMS704, get_Status, .sim = Sim::BuiltinRead, .command = "MS704:STAT?",
    .simDefault = Text("IDLE"));
inline const MemberRow SteadyState = ZK_SUITE_CHILD(IZelkorACPwrMS704, get_SteadyState);
inline const MemberRow Abnormal = ZK_SUITE_CHILD(IZelkorACPwrMS704, get_Abnormal);
inline const MemberRow Emergency = ZK_SUITE_CHILD(IZelkorACPwrMS704, get_Emergency);
inline const MemberRow PowerFail = ZK_SUITE_CHILD(IZelkorACPwrMS704, get_PowerFail);
inline const MemberRow Transfer = ZK_SUITE_CHILD(IZelkorACPwrMS704, get_Transfer);

} // namespace zk::rows::ms704

namespace zk::rows::ms704_steady_state {
inline const MemberRow StartLimitTest = ZK_ROW(IZelkorACPwrMS704SteadyState, StartLimitTest, .params = {In("Test")});
inline const MemberRow StartVoltageTest = ZK_ROW(IZelkorACPwrMS704SteadyState, StartVoltageTest, .params = {In("Test")});
inline const MemberRow StartFrequencyTest = ZK_ROW(IZelkorACPwrMS704SteadyState, StartFrequencyTest, .params = {In("Test")});
} // namespace zk::rows::ms704_steady_state

namespace zk::rows::ms704_abnormal {
inline const MemberRow StartFrequencyTest = ZK_ROW(IZelkorACPwrMS704Abnormal, StartFrequencyTest, .params = {In("Test")});
inline const MemberRow StartLimitTest = ZK_ROW(IZelkorACPwrMS704Abnormal, StartLimitTest, .params = {In("Test")});
inline const MemberRow StartVoltageTest = ZK_ROW(IZelkorACPwrMS704Abnormal, StartVoltageTest, .params = {In("Test")});
} // namespace zk::rows::ms704_abnormal

namespace zk::rows::ms704_emergency {
inline const MemberRow StartLimitTest = ZK_ROW(IZelkorACPwrMS704Emergency, StartLimitTest, .params = {In("Test")});
} // namespace zk::rows::ms704_emergency

namespace zk::rows::ms704_power_fail {
inline const MemberRow StartTest = ZK_ROW(IZelkorACPwrMS704PowerFail, StartTest, .params = {In("Test")});
} // namespace zk::rows::ms704_power_fail

namespace zk::rows::ms704_transfer {
inline const MemberRow StartTest = ZK_TEST_STEP(IZelkorACPwrMS704Transfer, StartTest, "MS704:TRAN");
} // namespace zk::rows::ms704_transfer

namespace zk {

// The members of IZelkorACPwrMS704, run on the driver; their bodies, one line each, in ms704.cpp.
class MS704Impl : public IZelkorACPwrMS704 {
public:
    STDMETHODIMP Skip() override;
    STDMETHODIMP get_Frequency(ZelkorACPwrMS704TestFrequencyEnum* val) override;
    STDMETHODIMP put_Frequency(ZelkorACPwrMS704TestFrequencyEnum val) override;
    STDMETHODIMP get_Group(ZelkorACPwrMS704TestGroupEnum* val) override;
    STDMETHODIMP put_Group(ZelkorACPwrMS704TestGroupEnum val) override;
    STDMETHODIMP get_Revision(ZelkorACPwrMS704TestStandardEnum* val) override;
    STDMETHODIMP put_Revision(ZelkorACPwrMS704TestStandardEnum val) override;
    STDMETHODIMP get_StepMode(ZelkorACPwrMS704StepModeEnum* val) override;
    STDMETHODIMP put_StepMode(ZelkorACPwrMS704StepModeEnum val) override;
    STDMETHODIMP get_TestConditions(BSTR* val) override;
    STDMETHODIMP put_TestConditions(BSTR val) override;
    STDMETHODIMP get_Status(BSTR* val) override;
    STDMETHODIMP get_SteadyState(IZelkorACPwrMS704SteadyState** val) override;
    STDMETHODIMP get_Abnormal(IZelkorACPwrMS704Abnormal** val) override;
    STDMETHODIMP get_Emergency(IZelkorACPwrMS704Emergency** val) override;
    STDMETHODIMP get_PowerFail(IZelkorACPwrMS704PowerFail** val) override;
    STDMETHODIMP get_Transfer(IZelkorACPwrMS704Transfer** val) override;

protected:
    explicit MS704Impl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

// The members of IZelkorACPwrMS704SteadyState, run on the driver; their bodies, one line each, in
// ms704.cpp.
class MS704SteadyStateImpl : public IZelkorACPwrMS704SteadyState {
public:
    STDMETHODIMP StartLimitTest(ZelkorACPwrMS704SteadyStateLimitTestEnum Test) override;
    STDMETHODIMP StartVoltageTest(ZelkorACPwrMS704SteadyStateVoltageTestEnum Test) override;
    STDMETHODIMP StartFrequencyTest(ZelkorACPwrMS704SteadyStateFrequencyTestEnum Test) override;

protected:
    explicit MS704SteadyStateImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

// The members of IZelkorACPwrMS704Abnormal, run on the driver; their bodies, one line each, in
// ms704.cpp.
class MS704AbnormalImpl : public IZelkorACPwrMS704Abnormal {
public:
    STDMETHODIMP StartFrequencyTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) override;
    STDMETHODIMP StartLimitTest(ZelkorACPwrMS704AbnormalLimitTestEnum Test) override;
    STDMETHODIMP StartVoltageTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) override;

protected:
    explicit MS704AbnormalImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

// The members of IZelkorACPwrMS704Emergency, run on the driver; their bodies, one line each, in
// ms704.cpp.
class MS704EmergencyImpl : public IZelkorACPwrMS704Emergency {
public:
    STDMETHODIMP StartLimitTest(ZelkorACPwrMS704EmergencyLimitTestEnum Test) override;

protected:
    explicit MS704EmergencyImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

// The members of IZelkorACPwrMS704PowerFail, run on the driver; their bodies, one line each, in
// ms704.cpp.
class MS704PowerFailImpl : public IZelkorACPwrMS704PowerFail {
public:
    STDMETHODIMP StartTest(ZelkorACPwrMS704PowerFailTestEnum Test) override;

protected:
    explicit MS704PowerFailImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

// The members of IZelkorACPwrMS704Transfer, run on the driver's node; their bodies, one line each, in
// ms704.cpp.
class MS704TransferImpl : public IZelkorACPwrMS704Transfer {
public:
    STDMETHODIMP StartTest() override;

protected:
    explicit MS704TransferImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
