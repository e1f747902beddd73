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
