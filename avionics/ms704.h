// The MS704 test groups of MIL-STD-704 the instruments carry. The root interface sets up a test run
// (frequency, group, revision, step mode, test conditions), reads its status and skips the step in
// progress ("MS704" commands); the five sub-interfaces start the individual tests.
//
// Quirks, each deliberate:
//   - The start members take the test as a value of their own enumeration and look its command up
//     in a constant table (avionics/ms704.cpp); the two abnormal transient tables share one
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
[[nodiscard]] HRESULT MS704PutTestConditionsHook(CNode& node, BSTR val);
// The query on the node's command stack; the reply line, without its enclosing quotes, into a new BSTR.
[[nodiscard]] HRESULT MS704QueryTextHook(CNode& node, BSTR* val);

// The start-test hooks, one per table.
[[nodiscard]] HRESULT MS704SteadyStateStartLimitTestHook(CNode& node, ZelkorACPwrMS704SteadyStateLimitTestEnum Test);
[[nodiscard]] HRESULT MS704SteadyStateStartVoltageTestHook(CNode& node, ZelkorACPwrMS704SteadyStateVoltageTestEnum Test);
[[nodiscard]] HRESULT MS704SteadyStateStartFrequencyTestHook(CNode& node, ZelkorACPwrMS704SteadyStateFrequencyTestEnum Test);
[[nodiscard]] HRESULT MS704AbnormalStartFrequencyTestHook(CNode& node, ZelkorACPwrMS704AbnormalTransientsTestEnum Test);
[[nodiscard]] HRESULT MS704AbnormalStartLimitTestHook(CNode& node, ZelkorACPwrMS704AbnormalLimitTestEnum Test);
[[nodiscard]] HRESULT MS704AbnormalStartVoltageTestHook(CNode& node, ZelkorACPwrMS704AbnormalTransientsTestEnum Test);
[[nodiscard]] HRESULT MS704EmergencyStartLimitTestHook(CNode& node, ZelkorACPwrMS704EmergencyLimitTestEnum Test);
[[nodiscard]] HRESULT MS704PowerFailStartTestHook(CNode& node, ZelkorACPwrMS704PowerFailTestEnum Test);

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

// The members of IZelkorACPwrMS704 for the driver class D (a CDriver).
template <class D>
class MS704Impl : public IZelkorACPwrMS704 {
public:
    STDMETHODIMP Skip() override { return Frame::Member(Node(), rows::ms704::Skip); }
    STDMETHODIMP get_Frequency(ZelkorACPwrMS704TestFrequencyEnum* val) override { return Frame::Member(Node(), rows::ms704::GetFrequency, val); }
    STDMETHODIMP put_Frequency(ZelkorACPwrMS704TestFrequencyEnum val) override { return Frame::Member(Node(), rows::ms704::PutFrequency, val); }
    STDMETHODIMP get_Group(ZelkorACPwrMS704TestGroupEnum* val) override { return Frame::Member(Node(), rows::ms704::GetGroup, val); }
    STDMETHODIMP put_Group(ZelkorACPwrMS704TestGroupEnum val) override { return Frame::Member(Node(), rows::ms704::PutGroup, val); }
    STDMETHODIMP get_Revision(ZelkorACPwrMS704TestStandardEnum* val) override { return Frame::Member(Node(), rows::ms704::GetRevision, val); }
    STDMETHODIMP put_Revision(ZelkorACPwrMS704TestStandardEnum val) override { return Frame::Member(Node(), rows::ms704::PutRevision, val); }
    STDMETHODIMP get_StepMode(ZelkorACPwrMS704StepModeEnum* val) override { return Frame::Member(Node(), rows::ms704::GetStepMode, val); }
    STDMETHODIMP put_StepMode(ZelkorACPwrMS704StepModeEnum val) override { return Frame::Member(Node(), rows::ms704::PutStepMode, val); }
    STDMETHODIMP get_TestConditions(BSTR* val) override { return Frame::Member(Node(), rows::ms704::GetTestConditions, &MS704QueryTextHook, val); }
    STDMETHODIMP put_TestConditions(BSTR val) override
    { return Frame::Member(Node(), rows::ms704::PutTestConditions, &MS704PutTestConditionsHook, val); }
    STDMETHODIMP get_Status(BSTR* val) override { return Frame::Member(Node(), rows::ms704::GetStatus, &MS704QueryTextHook, val); }
    STDMETHODIMP get_SteadyState(IZelkorACPwrMS704SteadyState** val) override
    { return Frame::Child(Node(), rows::ms704::SteadyState, IID_IZelkorACPwrMS704SteadyState, val); }
    STDMETHODIMP get_Abnormal(IZelkorACPwrMS704Abnormal** val) override
    { return Frame::Child(Node(), rows::ms704::Abnormal, IID_IZelkorACPwrMS704Abnormal, val); }
    STDMETHODIMP get_Emergency(IZelkorACPwrMS704Emergency** val) override
    { return Frame::Child(Node(), rows::ms704::Emergency, IID_IZelkorACPwrMS704Emergency, val); }
    STDMETHODIMP get_PowerFail(IZelkorACPwrMS704PowerFail** val) override
    { return Frame::Child(Node(), rows::ms704::PowerFail, IID_IZelkorACPwrMS704PowerFail, val); }
    STDMETHODIMP get_Transfer(IZelkorACPwrMS704Transfer** val) override
    { return Frame::Child(Node(), rows::ms704::Transfer, IID_IZelkorACPwrMS704Transfer, val); }

private:
    CDriver& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IZelkorACPwrMS704SteadyState for the driver class D (a CDriver).
template <class D>
class MS704SteadyStateImpl : public IZelkorACPwrMS704SteadyState {
public:
    STDMETHODIMP StartLimitTest(ZelkorACPwrMS704SteadyStateLimitTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_steady_state::StartLimitTest, &MS704SteadyStateStartLimitTestHook, Test); }
    STDMETHODIMP StartVoltageTest(ZelkorACPwrMS704SteadyStateVoltageTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_steady_state::StartVoltageTest, &MS704SteadyStateStartVoltageTestHook, Test); }
    STDMETHODIMP StartFrequencyTest(ZelkorACPwrMS704SteadyStateFrequencyTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_steady_state::StartFrequencyTest, &MS704SteadyStateStartFrequencyTestHook, Test); }

private:
    CDriver& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IZelkorACPwrMS704Abnormal for the driver class D (a CDriver).
template <class D>
class MS704AbnormalImpl : public IZelkorACPwrMS704Abnormal {
public:
    STDMETHODIMP StartFrequencyTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_abnormal::StartFrequencyTest, &MS704AbnormalStartFrequencyTestHook, Test); }
    STDMETHODIMP StartLimitTest(ZelkorACPwrMS704AbnormalLimitTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_abnormal::StartLimitTest, &MS704AbnormalStartLimitTestHook, Test); }
    STDMETHODIMP StartVoltageTest(ZelkorACPwrMS704AbnormalTransientsTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_abnormal::StartVoltageTest, &MS704AbnormalStartVoltageTestHook, Test); }

private:
    CDriver& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IZelkorACPwrMS704Emergency for the driver class D (a CDriver).
template <class D>
class MS704EmergencyImpl : public IZelkorACPwrMS704Emergency {
public:
    STDMETHODIMP StartLimitTest(ZelkorACPwrMS704EmergencyLimitTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_emergency::StartLimitTest, &MS704EmergencyStartLimitTestHook, Test); }

private:
    CDriver& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IZelkorACPwrMS704PowerFail for the driver class D (a CDriver).
template <class D>
class MS704PowerFailImpl : public IZelkorACPwrMS704PowerFail {
public:
    STDMETHODIMP StartTest(ZelkorACPwrMS704PowerFailTestEnum Test) override
    { return Frame::Member(Node(), rows::ms704_power_fail::StartTest, &MS704PowerFailStartTestHook, Test); }

private:
    CDriver& Node() noexcept { return static_cast<D&>(*this); }
};

// The members of IZelkorACPwrMS704Transfer for the driver class D (a CNode).
template <class D>
class MS704TransferImpl : public IZelkorACPwrMS704Transfer {
public:
    STDMETHODIMP StartTest() override { return Frame::Member(Node(), rows::ms704_transfer::StartTest); }

private:
    CNode& Node() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
