// The MIL-STD-704 test suite the instruments carry: the version of the standard, the nominal test
// frequency, and the test steps, each started by one fixed command ("MIL704" commands). The emergency
// steps send the commands of their steady-state namesakes. The low and under steps send the bare node
// ("MIL704:TRAN:VOLT"); only high and over add ":HIGH" or ":OVER". The voltage modulation step is
// "MIL704:SST:MOD", without a VOLT node.
// The test frequency has no word table: its two hooks (avionics/mil704.cpp) carry its texts and talk
// to the session themselves, so the frame builds no command for it.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "avionics/suite_rows.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"

namespace zk {

// The test frequency's hooks: the reply's known prefix ("60", "400", "VFR", tested in that order),
// and the fixed text of each value.
[[nodiscard]] HRESULT MIL704GetFrequencyHook(const HookCall& call, ZelkorACPwrMIL704TestFrequencyEnum* val);
[[nodiscard]] HRESULT MIL704PutFrequencyHook(const HookCall& call, ZelkorACPwrMIL704TestFrequencyEnum val);

} // namespace zk

namespace zk::rows::mil704 {

inline const MemberRow GetVersion = ZK_ROW(IZelkorACPwrMIL704, get_Version, .sim = Sim::CachedRead, .command = "MIL704:VERS?",
    .response = "%{ZelkorACPwrMIL704TestStandardEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMIL704TestStandardE));
inline const MemberRow PutVersion = ZK_ROW(IZelkorACPwrMIL704, put_Version, .sim = Sim::CachedWrite,
    .command = "MIL704:VERS %{ZelkorACPwrMIL704TestStandardEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetFrequency = ZK_ROW(IZelkorACPwrMIL704, get_Frequency, .sim = Sim::CachedRead,
    .simDefault = Word(ZelkorACPwrMIL704TestFrequency400Hz));
inline const MemberRow PutFrequency = ZK_ROW(IZelkorACPwrMIL704, put_Frequency, .sim = Sim::CachedWrite);
inline const MemberRow SteadyState = ZK_SUITE_CHILD(IZelkorACPwrMIL704, get_SteadyState);
inline const MemberRow Transient = ZK_SUITE_CHILD(IZelkorACPwrMIL704, get_Transient);
inline const MemberRow Abnormal = ZK_SUITE_CHILD(IZelkorACPwrMIL704, get_Abnormal);
inline const MemberRow Emergency = ZK_SUITE_CHILD(IZelkorACPwrMIL704, get_Emergency);

} // namespace zk::rows::mil704

namespace zk::rows::mil704_steady_state {

inline const MemberRow SetFrequencyLevel = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetFrequencyLevel, "MIL704:SST:FREQ");
inline const MemberRow SetVoltageLevel = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetVoltageLevel, "MIL704:SST:VOLT");
inline const MemberRow SetVoltageModulation = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetVoltageModulation, "MIL704:SST:MOD");
inline const MemberRow SetVoltageUnbalance = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetVoltageUnbalance, "MIL704:SST:UNB");
inline const MemberRow SetVoltageDistortion = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetVoltageDistortion, "MIL704:SST:WAV");
inline const MemberRow SetFrequencyModulation = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetFrequencyModulation, "MIL704:SST:FREQ:MOD");
inline const MemberRow SetPhaseAngleUnbalance = ZK_TEST_STEP(IZelkorACPwrMIL704SteadyState, SetPhaseAngleUnbalance, "MIL704:SST:PHAS");

} // namespace zk::rows::mil704_steady_state

namespace zk::rows::mil704_transient {

inline const MemberRow SetVoltageLow = ZK_TEST_STEP(IZelkorACPwrMIL704Transient, SetVoltageLow, "MIL704:TRAN:VOLT");
inline const MemberRow SetVoltageHigh = ZK_TEST_STEP(IZelkorACPwrMIL704Transient, SetVoltageHigh, "MIL704:TRAN:VOLT:HIGH");
inline const MemberRow SetFrequencyLow = ZK_TEST_STEP(IZelkorACPwrMIL704Transient, SetFrequencyLow, "MIL704:TRAN:FREQ");
inline const MemberRow SetFrequencyHigh = ZK_TEST_STEP(IZelkorACPwrMIL704Transient, SetFrequencyHigh, "MIL704:TRAN:FREQ:HIGH");

} // namespace zk::rows::mil704_transient

namespace zk::rows::mil704_abnormal {

inline const MemberRow SetFrequencyOver = ZK_TEST_STEP(IZelkorACPwrMIL704Abnormal, SetFrequencyOver, "MIL704:ABN:FREQ:OVER");
inline const MemberRow SetFrequencyUnder = ZK_TEST_STEP(IZelkorACPwrMIL704Abnormal, SetFrequencyUnder, "MIL704:ABN:FREQ");
inline const MemberRow SetVoltageOver = ZK_TEST_STEP(IZelkorACPwrMIL704Abnormal, SetVoltageOver, "MIL704:ABN:VOLT:OVER");
inline const MemberRow SetVoltageUnder = ZK_TEST_STEP(IZelkorACPwrMIL704Abnormal, SetVoltageUnder, "MIL704:ABN:VOLT");

} // namespace zk::rows::mil704_abnormal

namespace zk::rows::mil704_emergency {

inline const MemberRow SetVoltageLevel = ZK_TEST_STEP(IZelkorACPwrMIL704Emergency, SetVoltageLevel, "MIL704:SST:VOLT");
inline const MemberRow SetFrequencyLevel = ZK_TEST_STEP(IZelkorACPwrMIL704Emergency, SetFrequencyLevel, "MIL704:SST:FREQ");

} // namespace zk::rows::mil704_emergency

namespace zk {

// The members of IZelkorACPwrMIL704, run on the driver; their bodies, one line each, in mil704.cpp.
class MIL704Impl : public IZelkorACPwrMIL704 {
public:
    STDMETHODIMP get_Version(ZelkorACPwrMIL704TestStandardEnum* val) override;
    STDMETHODIMP put_Version(ZelkorACPwrMIL704TestStandardEnum val) override;
    STDMETHODIMP get_Frequency(ZelkorACPwrMIL704TestFrequencyEnum* val) override;
    STDMETHODIMP put_Frequency(ZelkorACPwrMIL704TestFrequencyEnum val) override;
    STDMETHODIMP get_SteadyState(IZelkorACPwrMIL704SteadyState** val) override;
    STDMETHODIMP get_Transient(IZelkorACPwrMIL704Transient** val) override;
    STDMETHODIMP get_Abnormal(IZelkorACPwrMIL704Abnormal** val) override;
    STDMETHODIMP get_Emergency(IZelkorACPwrMIL704Emergency** val) override;

protected:
    explicit MIL704Impl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

// The members of IZelkorACPwrMIL704SteadyState, run on the driver's node; their bodies, one line each,
// in mil704.cpp.
class MIL704SteadyStateImpl : public IZelkorACPwrMIL704SteadyState {
public:
    STDMETHODIMP SetFrequencyLevel() override;
    STDMETHODIMP SetVoltageLevel() override;
    STDMETHODIMP SetVoltageModulation() override;
    STDMETHODIMP SetVoltageUnbalance() override;
    STDMETHODIMP SetVoltageDistortion() override;
    STDMETHODIMP SetFrequencyModulation() override;
    STDMETHODIMP SetPhaseAngleUnbalance() override;

protected:
    explicit MIL704SteadyStateImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrMIL704Transient, run on the driver's node; their bodies, one line each, in
// mil704.cpp.
class MIL704TransientImpl : public IZelkorACPwrMIL704Transient {
public:
    STDMETHODIMP SetVoltageLow() override;
    STDMETHODIMP SetVoltageHigh() override;
    STDMETHODIMP SetFrequencyLow() override;
    STDMETHODIMP SetFrequencyHigh() override;

protected:
    explicit MIL704TransientImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrMIL704Abnormal, run on the driver's node; their bodies, one line each, in
// mil704.cpp.
class MIL704AbnormalImpl : public IZelkorACPwrMIL704Abnormal {
public:
    STDMETHODIMP SetFrequencyOver() override;
    STDMETHODIMP SetFrequencyUnder() override;
    STDMETHODIMP SetVoltageOver() override;
    STDMETHODIMP SetVoltageUnder() override;

protected:
    explicit MIL704AbnormalImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrMIL704Emergency, run on the driver's node; their bodies, one line each, in
// mil704.cpp.
class MIL704EmergencyImpl : public IZelkorACPwrMIL704Emergency {
public:
    STDMETHODIMP SetVoltageLevel() override;
    STDMETHODIMP SetFrequencyLevel() override;

protected:
    explicit MIL704EmergencyImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
