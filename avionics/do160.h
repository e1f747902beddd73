// The RTCA DO-160 test suite the instruments carry: the test standard and equipment group, three test
// parameters, and the test steps, each started by one fixed command the instrument runs itself
// ("DO160" commands). The emergency steps have no commands of their own: they send those of their
// normal namesakes. The abnormal under-voltage step is "UND", beside "OVER".
// Standard and Group have no simulation branch: they always talk to the instrument, so a driver
// simulating since Initialize (no session) answers them with message 12.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "avionics/suite_rows.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"

namespace zk::rows::do160 {

inline const MemberRow GetStandard = ZK_ROW(IZelkorACPwrDO160, get_Standard, .command = "DO160:STAN?",
    .response = "%{ZelkorACPwrDO160TestStandardEnum}s", .hook = Hook::QueryCommand);
inline const MemberRow PutStandard = ZK_ROW(IZelkorACPwrDO160, put_Standard, .command = "DO160:STAN %{ZelkorACPwrDO160TestStandardEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetGroup = ZK_ROW(IZelkorACPwrDO160, get_Group, .command = "DO160:GRO?", .response = "%{ZelkorACPwrDO160EquipmentGroupEnum}s",
    .hook = Hook::QueryCommand);
inline const MemberRow PutGroup = ZK_ROW(IZelkorACPwrDO160, put_Group, .command = "DO160:GRO %{ZelkorACPwrDO160EquipmentGroupEnum}s",
    .hook = Hook::SendCommand);
inline const MemberRow Normal = ZK_SUITE_CHILD(IZelkorACPwrDO160, get_Normal);
inline const MemberRow Emergency = ZK_SUITE_CHILD(IZelkorACPwrDO160, get_Emergency);
inline const MemberRow Abnormal = ZK_SUITE_CHILD(IZelkorACPwrDO160, get_Abnormal);

} // namespace zk::rows::do160

namespace zk::rows::do160_normal {

inline const MemberRow SetVoltageAndFrequencyMax = ZK_TEST_STEP(IZelkorACPwrDO160Normal, SetVoltageAndFrequencyMax, "DO160:NORM:VOLT_FREQ:MAX");
inline const MemberRow SetVoltageAndFrequencyMin = ZK_TEST_STEP(IZelkorACPwrDO160Normal, SetVoltageAndFrequencyMin, "DO160:NORM:VOLT_FREQ:MIN");
inline const MemberRow UnbalanceVoltage = ZK_TEST_STEP(IZelkorACPwrDO160Normal, UnbalanceVoltage, "DO160:NORM:VOLT:UNB");
inline const MemberRow SetVoltageDistortion = ZK_TEST_STEP(IZelkorACPwrDO160Normal, SetVoltageDistortion, "DO160:NORM:WAV:DIST");
inline const MemberRow GenerateVoltageSurge = ZK_TEST_STEP(IZelkorACPwrDO160Normal, GenerateVoltageSurge, "DO160:NORM:VOLT:SURG");
inline const MemberRow FrequencyTransient = ZK_TEST_STEP(IZelkorACPwrDO160Normal, FrequencyTransient, "DO160:NORM:FREQ:TRAN");
inline const MemberRow FrequencyVariation = ZK_TEST_STEP(IZelkorACPwrDO160Normal, FrequencyVariation, "DO160:NORM:FREQ:VAR");
inline const MemberRow GetVoltageModulation = ZK_ROW(IZelkorACPwrDO160Normal, get_VoltageModulation, .sim = Sim::CachedRead,
    .command = "DO160:NORM:VOLT:MOD?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(1.0));
inline const MemberRow PutVoltageModulation = ZK_ROW(IZelkorACPwrDO160Normal, put_VoltageModulation, .sim = Sim::CachedWrite,
    .command = "DO160:NORM:VOLT:MOD %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow GetVoltageInterruption = ZK_ROW(IZelkorACPwrDO160Normal, get_VoltageInterruption, .sim = Sim::CachedRead,
    .command = "DO160:NORM:VOLT:INT?", .response = "%@3d", .hook = Hook::QueryCommand, .simDefault = Word(1));
inline const MemberRow PutVoltageInterruption = ZK_ROW(IZelkorACPwrDO160Normal, put_VoltageInterruption, .sim = Sim::CachedWrite,
    .command = "DO160:NORM:VOLT:INT %d", .hook = Hook::SendCommand);
inline const MemberRow GetFrequencyModulation = ZK_ROW(IZelkorACPwrDO160Normal, get_FrequencyModulation, .sim = Sim::CachedRead,
    .command = "DO160:NORM:FREQ:MOD?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.01));
inline const MemberRow PutFrequencyModulation = ZK_ROW(IZelkorACPwrDO160Normal, put_FrequencyModulation, .sim = Sim::CachedWrite,
    .command = "DO160:NORM:FREQ:MOD %0.15lg", .hook = Hook::SendCommand);

} // namespace zk::rows::do160_normal

namespace zk::rows::do160_emergency {

inline const MemberRow SetVoltageAndFrequencyMin = ZK_TEST_STEP(IZelkorACPwrDO160Emergency, SetVoltageAndFrequencyMin, "DO160:NORM:VOLT_FREQ:MIN");
inline const MemberRow SetVoltageAndFrequencyMax = ZK_TEST_STEP(IZelkorACPwrDO160Emergency, SetVoltageAndFrequencyMax, "DO160:NORM:VOLT_FREQ:MAX");
inline const MemberRow UnbalanceVoltage = ZK_TEST_STEP(IZelkorACPwrDO160Emergency, UnbalanceVoltage, "DO160:NORM:VOLT:UNB");

} // namespace zk::rows::do160_emergency

namespace zk::rows::do160_abnormal {

inline const MemberRow SetVoltageMin = ZK_TEST_STEP(IZelkorACPwrDO160Abnormal, SetVoltageMin, "DO160:ABN:VOLT:MIN");
inline const MemberRow SetVoltageMax = ZK_TEST_STEP(IZelkorACPwrDO160Abnormal, SetVoltageMax, "DO160:ABN:VOLT:MAX");
inline const MemberRow SetVoltageOver = ZK_TEST_STEP(IZelkorACPwrDO160Abnormal, SetVoltageOver, "DO160:ABN:VOLT:OVER");
inline const MemberRow SetVoltageUnder = ZK_TEST_STEP(IZelkorACPwrDO160Abnormal, SetVoltageUnder, "DO160:ABN:VOLT:UND");
inline const MemberRow SetVoltageUnbalance = ZK_TEST_STEP(IZelkorACPwrDO160Abnormal, SetVoltageUnbalance, "DO160:ABN:VOLT:UNB");
inline const MemberRow FrequencyTransient = ZK_TEST_STEP(IZelkorACPwrDO160Abnormal, FrequencyTransient, "DO160:ABN:FREQ:TRAN");

} // namespace zk::rows::do160_abnormal

namespace zk {

// The members of IZelkorACPwrDO160, run on the driver's node; their bodies, one line each, in do160.cpp.
class DO160Impl : public IZelkorACPwrDO160 {
public:
    STDMETHODIMP get_Standard(ZelkorACPwrDO160TestStandardEnum* val) override;
    STDMETHODIMP put_Standard(ZelkorACPwrDO160TestStandardEnum val) override;
    STDMETHODIMP get_Group(ZelkorACPwrDO160EquipmentGroupEnum* val) override;
    STDMETHODIMP put_Group(ZelkorACPwrDO160EquipmentGroupEnum val) override;
    STDMETHODIMP get_Normal(IZelkorACPwrDO160Normal** val) override;
    STDMETHODIMP get_Emergency(IZelkorACPwrDO160Emergency** val) override;
    STDMETHODIMP get_Abnormal(IZelkorACPwrDO160Abnormal** val) override;

protected:
    explicit DO160Impl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrDO160Normal, run on the driver's node; their bodies, one line each, in
// do160.cpp.
class DO160NormalImpl : public IZelkorACPwrDO160Normal {
public:
    STDMETHODIMP SetVoltageAndFrequencyMax() override;
    STDMETHODIMP SetVoltageAndFrequencyMin() override;
    STDMETHODIMP UnbalanceVoltage() override;
    STDMETHODIMP SetVoltageDistortion() override;
    STDMETHODIMP GenerateVoltageSurge() override;
    STDMETHODIMP FrequencyTransient() override;
    STDMETHODIMP FrequencyVariation() override;
    STDMETHODIMP get_VoltageModulation(double* val) override;
    STDMETHODIMP put_VoltageModulation(double val) override;
    STDMETHODIMP get_VoltageInterruption(long* val) override;
    STDMETHODIMP put_VoltageInterruption(long val) override;
    STDMETHODIMP get_FrequencyModulation(double* val) override;
    STDMETHODIMP put_FrequencyModulation(double val) override;

protected:
    explicit DO160NormalImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrDO160Emergency, run on the driver's node; their bodies, one line each, in
// do160.cpp.
class DO160EmergencyImpl : public IZelkorACPwrDO160Emergency {
public:
    STDMETHODIMP SetVoltageAndFrequencyMin() override;
    STDMETHODIMP SetVoltageAndFrequencyMax() override;
    STDMETHODIMP UnbalanceVoltage() override;

protected:
    explicit DO160EmergencyImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

// The members of IZelkorACPwrDO160Abnormal, run on the driver's node; their bodies, one line each, in
// do160.cpp.
class DO160AbnormalImpl : public IZelkorACPwrDO160Abnormal {
public:
    STDMETHODIMP SetVoltageMin() override;
    STDMETHODIMP SetVoltageMax() override;
    STDMETHODIMP SetVoltageOver() override;
    STDMETHODIMP SetVoltageUnder() override;
    STDMETHODIMP SetVoltageUnbalance() override;
    STDMETHODIMP FrequencyTransient() override;

protected:
    explicit DO160AbnormalImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
