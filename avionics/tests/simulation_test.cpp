// The three suites while simulating: built-in defaults until a set, values stored unchecked, test
// steps that succeed without an instrument, and the DO-160 standard and group, which have no
// simulation branch and so find no connection. Then simulation switched on after a real Initialize:
// only those two still reach the instrument.
#include "avionics/tests/avionics_rig.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"

namespace zk::test::avionics_simulation {
namespace {

#define DO160(member) ZK_MEMBER(IZelkorACPwrDO160, member)
#define DO160_NORMAL(member) ZK_MEMBER(IZelkorACPwrDO160Normal, member)
#define DO160_EMERGENCY(member) ZK_MEMBER(IZelkorACPwrDO160Emergency, member)
#define DO160_ABNORMAL(member) ZK_MEMBER(IZelkorACPwrDO160Abnormal, member)
#define MIL704(member) ZK_MEMBER(IZelkorACPwrMIL704, member)
#define MIL704_STEADY(member) ZK_MEMBER(IZelkorACPwrMIL704SteadyState, member)
#define MIL704_TRANSIENT(member) ZK_MEMBER(IZelkorACPwrMIL704Transient, member)
#define MIL704_ABNORMAL(member) ZK_MEMBER(IZelkorACPwrMIL704Abnormal, member)
#define MIL704_EMERGENCY(member) ZK_MEMBER(IZelkorACPwrMIL704Emergency, member)
#define MS704(member) ZK_MEMBER(IZelkorACPwrMS704, member)
#define MS704_STEADY(member) ZK_MEMBER(IZelkorACPwrMS704SteadyState, member)
#define MS704_ABNORMAL(member) ZK_MEMBER(IZelkorACPwrMS704Abnormal, member)
#define MS704_EMERGENCY(member) ZK_MEMBER(IZelkorACPwrMS704Emergency, member)
#define MS704_POWER_FAIL(member) ZK_MEMBER(IZelkorACPwrMS704PowerFail, member)
#define MS704_TRANSFER(member) ZK_MEMBER(IZelkorACPwrMS704Transfer, member)

// In order on one driver: a get, then a set, then the get again.
const std::vector<SimCase> kSimulated = {
    {DO160(get_Standard), "", kNotInitialized, "0", kNotInitializedText},
    {DO160(put_Standard), "3", kNotInitialized, nullptr, kNotInitializedText},
    {DO160(get_Group), "", kNotInitialized, "0", kNotInitializedText},
    {DO160(put_Group), "1", kNotInitialized, nullptr, kNotInitializedText},
    {DO160_NORMAL(get_VoltageModulation), "", S_OK, "1", nullptr},
    {DO160_NORMAL(put_VoltageModulation), "2.5", S_OK, nullptr, nullptr},
    {DO160_NORMAL(get_VoltageModulation), "", S_OK, "2.5", nullptr},
    {DO160_NORMAL(get_VoltageInterruption), "", S_OK, "1", nullptr},
    {DO160_NORMAL(put_VoltageInterruption), "-5", S_OK, nullptr, nullptr},
    {DO160_NORMAL(get_VoltageInterruption), "", S_OK, "-5", nullptr},
    {DO160_NORMAL(get_FrequencyModulation), "", S_OK, "0.01", nullptr},
    {DO160_NORMAL(put_FrequencyModulation), "0.5", S_OK, nullptr, nullptr},
    {DO160_NORMAL(get_FrequencyModulation), "", S_OK, "0.5", nullptr},
    {DO160_NORMAL(get_VoltageModulation), "", S_OK, "2.5", nullptr},
    {DO160_NORMAL(SetVoltageAndFrequencyMax), "", S_OK, nullptr, nullptr},
    {DO160_NORMAL(SetVoltageAndFrequencyMin), "", S_OK, nullptr, nullptr},
    {DO160_NORMAL(UnbalanceVoltage), "", S_OK, nullptr, nullptr},
    {DO160_NORMAL(SetVoltageDistortion), "", S_OK, nullptr, nullptr},
    {DO160_NORMAL(GenerateVoltageSurge), "", S_OK, nullptr, nullptr},
    {DO160_NORMAL(FrequencyTransient), "", S_OK, nullptr, nullptr},
    {DO160_NORMAL(FrequencyVariation), "", S_OK, nullptr, nullptr},
    {DO160_EMERGENCY(SetVoltageAndFrequencyMin), "", S_OK, nullptr, nullptr},
    {DO160_EMERGENCY(SetVoltageAndFrequencyMax), "", S_OK, nullptr, nullptr},
    {DO160_EMERGENCY(UnbalanceVoltage), "", S_OK, nullptr, nullptr},
    {DO160_ABNORMAL(SetVoltageMin), "", S_OK, nullptr, nullptr},
    {DO160_ABNORMAL(SetVoltageMax), "", S_OK, nullptr, nullptr},
    {DO160_ABNORMAL(SetVoltageOver), "", S_OK, nullptr, nullptr},
    {DO160_ABNORMAL(SetVoltageUnder), "", S_OK, nullptr, nullptr},
    {DO160_ABNORMAL(SetVoltageUnbalance), "", S_OK, nullptr, nullptr},
    {DO160_ABNORMAL(FrequencyTransient), "", S_OK, nullptr, nullptr},

    {MIL704(get_Version), "", S_OK, "1", nullptr},
    {MIL704(put_Version), "7", S_OK, nullptr, nullptr},
    {MIL704(get_Version), "", S_OK, "7", nullptr},
    {MIL704(get_Frequency), "", S_OK, "1", nullptr},
    {MIL704(put_Frequency), "7", S_OK, nullptr, nullptr},
    {MIL704(get_Frequency), "", S_OK, "7", nullptr},
    {MIL704_STEADY(SetFrequencyLevel), "", S_OK, nullptr, nullptr},
    {MIL704_STEADY(SetVoltageLevel), "", S_OK, nullptr, nullptr},
    {MIL704_STEADY(SetVoltageModulation), "", S_OK, nullptr, nullptr},
    {MIL704_STEADY(SetVoltageUnbalance), "", S_OK, nullptr, nullptr},
    {MIL704_STEADY(SetVoltageDistortion), "", S_OK, nullptr, nullptr},
    {MIL704_STEADY(SetFrequencyModulation), "", S_OK, nullptr, nullptr},
    {MIL704_STEADY(SetPhaseAngleUnbalance), "", S_OK, nullptr, nullptr},
    {MIL704_TRANSIENT(SetVoltageLow), "", S_OK, nullptr, nullptr},
    {MIL704_TRANSIENT(SetVoltageHigh), "", S_OK, nullptr, nullptr},
    {MIL704_TRANSIENT(SetFrequencyLow), "", S_OK, nullptr, nullptr},
    {MIL704_TRANSIENT(SetFrequencyHigh), "", S_OK, nullptr, nullptr},
    {MIL704_ABNORMAL(SetFrequencyOver), "", S_OK, nullptr, nullptr},
    {MIL704_ABNORMAL(SetFrequencyUnder), "", S_OK, nullptr, nullptr},
    {MIL704_ABNORMAL(SetVoltageOver), "", S_OK, nullptr, nullptr},
    {MIL704_ABNORMAL(SetVoltageUnder), "", S_OK, nullptr, nullptr},
    {MIL704_EMERGENCY(SetVoltageLevel), "", S_OK, nullptr, nullptr},
    {MIL704_EMERGENCY(SetFrequencyLevel), "", S_OK, nullptr, nullptr},

    {MS704(get_Frequency), "", S_OK, "2", nullptr},
    {MS704(put_Frequency), "4", S_OK, nullptr, nullptr},
    {MS704(get_Frequency), "", S_OK, "4", nullptr},
    {MS704(get_Group), "", S_OK, "0", nullptr},
    {MS704(put_Group), "9", S_OK, nullptr, nullptr},
    {MS704(get_Group), "", S_OK, "9", nullptr},
    {MS704(get_Revision), "", S_OK, "4", nullptr},
    {MS704(put_Revision), "1", S_OK, nullptr, nullptr},
    {MS704(get_Revision), "", S_OK, "1", nullptr},
    {MS704(get_StepMode), "", S_OK, "0", nullptr},
    {MS704(put_StepMode), "1", S_OK, nullptr, nullptr},
    {MS704(get_StepMode), "", S_OK, "1", nullptr},
    {MS704(get_TestConditions), "", S_OK, "A", nullptr},
    {MS704(get_Status), "", S_OK, "IDLE", nullptr},
    {MS704(put_TestConditions), "B C", S_OK, nullptr, nullptr},
    {MS704(get_TestConditions), "", S_OK, "B C", nullptr},
    {MS704(get_Status), "", S_OK, "IDLE", nullptr},
    {MS704(Skip), "", S_OK, nullptr, nullptr},
    // A start member does not look at the value while simulating.
    {MS704_STEADY(StartLimitTest), "99", S_OK, nullptr, nullptr},
    {MS704_STEADY(StartLimitTest), "-1", S_OK, nullptr, nullptr},
    {MS704_STEADY(StartVoltageTest), "7", S_OK, nullptr, nullptr},
    {MS704_STEADY(StartFrequencyTest), "0", S_OK, nullptr, nullptr},
    {MS704_ABNORMAL(StartFrequencyTest), "4", S_OK, nullptr, nullptr},
    {MS704_ABNORMAL(StartLimitTest), "0", S_OK, nullptr, nullptr},
    {MS704_ABNORMAL(StartVoltageTest), "-7", S_OK, nullptr, nullptr},
    {MS704_EMERGENCY(StartLimitTest), "3", S_OK, nullptr, nullptr},
    {MS704_POWER_FAIL(StartTest), "5", S_OK, nullptr, nullptr},
    {MS704_TRANSFER(StartTest), "", S_OK, nullptr, nullptr},
    // Each property keeps its own entry: nothing above changed another's value.
    {DO160_NORMAL(get_VoltageInterruption), "", S_OK, "-5", nullptr},
    {MIL704(get_Version), "", S_OK, "7", nullptr},
    {MS704(get_Frequency), "", S_OK, "4", nullptr},
};

TEST(AvionicsSimulation, DefaultsStoresAndSilentSteps) { RunSimulatedCases(kSimulated); }

// Close forgets the stored values: the next simulated session starts from the defaults again.
TEST(AvionicsSimulation, CloseForgetsStoredValues)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwr> root;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    ComPtr<IZelkorACPwrMS704> ms704;
    ASSERT_EQ(root->get_MS704(ms704.put()), S_OK);
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_EQ(InitializeDriver(driver.get(), "TCPIP0::127.0.0.1::5025::SOCKET", "Simulate=true"), S_OK);
        UniqueBstr text;
        ASSERT_EQ(ms704->get_TestConditions(text.put()), S_OK);
        EXPECT_EQ(AFromBstr(text.get()), "A");
        UniqueBstr stored(BstrFromA("kept"));
        ASSERT_EQ(ms704->put_TestConditions(stored.get()), S_OK);
        ASSERT_EQ(ms704->get_TestConditions(text.put()), S_OK);
        EXPECT_EQ(AFromBstr(text.get()), "kept");
        ASSERT_EQ(root->Close(), S_OK);
    }
}

// The test steps, the start members and the simulated properties send nothing once Simulate is on,
// also on a driver that talks to an instrument; the DO-160 standard and group go on talking to it.
TEST(AvionicsSimulation, SwitchedOnAfterARealInitialize)
{
    SocketBench bench;
    IUnknown* driver = bench.Driver("");
    ASSERT_TRUE(driver);
    ComPtr<IIviDriverOperation> operation;
    ASSERT_EQ(driver->QueryInterface(IID_IIviDriverOperation, operation.put_void()), S_OK);
    ASSERT_EQ(operation->put_Simulate(VARIANT_TRUE), S_OK);
    RunWireCases(bench, {
        {DO160(put_Standard), "1", "", "DO160:STAN RTCA2", nullptr, S_OK, nullptr, nullptr},
        {DO160(get_Standard), "", "", "DO160:STAN?", nullptr, S_OK, "1", nullptr},
        {DO160(put_Group), "5", "", "DO160:GRO 3", nullptr, S_OK, nullptr, nullptr},
        {DO160(get_Group), "", "", "DO160:GRO?", nullptr, S_OK, "5", nullptr},
        {DO160_NORMAL(put_VoltageModulation), "3", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {DO160_NORMAL(get_VoltageModulation), "", "", nullptr, nullptr, S_OK, "3", nullptr},
        {DO160_NORMAL(UnbalanceVoltage), "", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {DO160_ABNORMAL(SetVoltageUnder), "", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {MIL704(put_Frequency), "0", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {MIL704(get_Frequency), "", "", nullptr, nullptr, S_OK, "0", nullptr},
        {MIL704_TRANSIENT(SetVoltageLow), "", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {MS704(put_TestConditions), "A;B", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {MS704(get_Status), "", "", nullptr, nullptr, S_OK, "IDLE", nullptr},
        {MS704(Skip), "", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {MS704_POWER_FAIL(StartTest), "2", "", nullptr, nullptr, S_OK, nullptr, nullptr},
        {MS704_TRANSFER(StartTest), "", "", nullptr, nullptr, S_OK, nullptr, nullptr},
    });
}

#undef DO160
#undef DO160_NORMAL
#undef DO160_EMERGENCY
#undef DO160_ABNORMAL
#undef MIL704
#undef MIL704_STEADY
#undef MIL704_TRANSIENT
#undef MIL704_ABNORMAL
#undef MIL704_EMERGENCY
#undef MS704
#undef MS704_STEADY
#undef MS704_ABNORMAL
#undef MS704_EMERGENCY
#undef MS704_POWER_FAIL
#undef MS704_TRANSFER

} // namespace
} // namespace zk::test::avionics_simulation
