// The MIL-STD-704 suite against the simulated source: the exact command of every member, the replies
// it reads, and the values and replies it refuses. Rows run in order on one driver per model.
#include "avionics/tests/avionics_rig.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"

namespace zk::test::avionics_mil704 {
namespace {

#define MIL704(member) ZK_MEMBER(IZelkorACPwrMIL704, member)
#define STEADY(member) ZK_MEMBER(IZelkorACPwrMIL704SteadyState, member)
#define TRANSIENT(member) ZK_MEMBER(IZelkorACPwrMIL704Transient, member)
#define ABNORMAL(member) ZK_MEMBER(IZelkorACPwrMIL704Abnormal, member)
#define EMERGENCY(member) ZK_MEMBER(IZelkorACPwrMIL704Emergency, member)

const std::vector<WireCase> kMIL704 = {
    // The version goes through its word table.
    {MIL704(put_Version), "2", "", "MIL704:VERS F", nullptr, S_OK, nullptr, nullptr},
    {MIL704(get_Version), "", "", "MIL704:VERS?", nullptr, S_OK, "2", nullptr},
    {MIL704(get_Version), "", "", "MIL704:VERS?", "E", S_OK, "1", nullptr},
    {MIL704(put_Version), "0", "ZQ105-3", "MIL704:VERS D", nullptr, S_OK, nullptr, nullptr},
    {MIL704(get_Version), "", "", "MIL704:VERS?", "e", kUnexpectedResponse, "0",
     "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'e' for enum "
     "'ZelkorACPwrMIL704TestStandardEnum'."},
    {MIL704(put_Version), "7", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '7' for method 'put_Version', parameter 'nVal'."},
    // The test frequency carries its own texts; a value outside them names "val", not "nVal".
    {MIL704(put_Frequency), "0", "", "MIL704:FREQuency 60HZ", nullptr, S_OK, nullptr, nullptr},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", nullptr, S_OK, "0", nullptr},
    {MIL704(put_Frequency), "2", "", "MIL704:FREQuency VFR", nullptr, S_OK, nullptr, nullptr},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", nullptr, S_OK, "2", nullptr},
    {MIL704(put_Frequency), "1", "ZQ105-3", "MIL704:FREQuency 400HZ", nullptr, S_OK, nullptr, nullptr},
    {MIL704(get_Frequency), "", "ZQ105-3", "MIL704:FREQuency?", nullptr, S_OK, "1", nullptr},
    {MIL704(put_Frequency), "7", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '7' for method 'put_Frequency', parameter 'val'."},
    {MIL704(put_Frequency), "-1", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-1' for method 'put_Frequency', parameter 'val'."},
    // The steady-state steps: the voltage modulation has no VOLT node.
    {STEADY(SetFrequencyLevel), "", "", "MIL704:SST:FREQ", nullptr, S_OK, nullptr, nullptr},
    {STEADY(SetVoltageLevel), "", "", "MIL704:SST:VOLT", nullptr, S_OK, nullptr, nullptr},
    {STEADY(SetVoltageModulation), "", "", "MIL704:SST:MOD", nullptr, S_OK, nullptr, nullptr},
    {STEADY(SetVoltageUnbalance), "", "", "MIL704:SST:UNB", nullptr, S_OK, nullptr, nullptr},
    {STEADY(SetVoltageDistortion), "", "", "MIL704:SST:WAV", nullptr, S_OK, nullptr, nullptr},
    {STEADY(SetFrequencyModulation), "", "", "MIL704:SST:FREQ:MOD", nullptr, S_OK, nullptr, nullptr},
    {STEADY(SetPhaseAngleUnbalance), "", "", "MIL704:SST:PHAS", nullptr, S_OK, nullptr, nullptr},
    // Low and under send the bare node; only high and over add a level.
    {TRANSIENT(SetVoltageLow), "", "", "MIL704:TRAN:VOLT", nullptr, S_OK, nullptr, nullptr},
    {TRANSIENT(SetVoltageHigh), "", "", "MIL704:TRAN:VOLT:HIGH", nullptr, S_OK, nullptr, nullptr},
    {TRANSIENT(SetFrequencyLow), "", "", "MIL704:TRAN:FREQ", nullptr, S_OK, nullptr, nullptr},
    {TRANSIENT(SetFrequencyHigh), "", "", "MIL704:TRAN:FREQ:HIGH", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetFrequencyOver), "", "", "MIL704:ABN:FREQ:OVER", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetFrequencyUnder), "", "", "MIL704:ABN:FREQ", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetVoltageOver), "", "", "MIL704:ABN:VOLT:OVER", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetVoltageUnder), "", "", "MIL704:ABN:VOLT", nullptr, S_OK, nullptr, nullptr},
    // The emergency steps send their steady-state namesakes' commands.
    {EMERGENCY(SetVoltageLevel), "", "", "MIL704:SST:VOLT", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(SetFrequencyLevel), "", "ZQ105-3", "MIL704:SST:FREQ", nullptr, S_OK, nullptr, nullptr},
};

// The test frequency's reply is matched by its prefix, in the order 60, 400, VFR, as sent: a reply
// that reads as none leaves 400 Hz.
const std::vector<WireCase> kFrequencyReplies = {
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", "60HZ", S_OK, "0", nullptr},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", "400HZ", S_OK, "1", nullptr},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", "VFR", S_OK, "2", nullptr},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", "600", S_OK, "0", nullptr},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", " 60HZ", kInvalidValue, "1",
     "ZelkorACPwr: Invalid value ' 60HZ' for method 'get_Frequency', parameter 'strFreq'."},
    {MIL704(get_Frequency), "", "", "MIL704:FREQuency?", "vfr", kInvalidValue, "1",
     "ZelkorACPwr: Invalid value 'vfr' for method 'get_Frequency', parameter 'strFreq'."},
};

#undef MIL704
#undef STEADY
#undef TRANSIENT
#undef ABNORMAL
#undef EMERGENCY

TEST(MIL704, CommandsAndReplies)
{
    SocketBench bench;
    RunWireCases(bench, kMIL704);
}

TEST(MIL704, FrequencyReplies)
{
    SocketBench bench;
    RunWireCases(bench, kFrequencyReplies);
}

} // namespace
} // namespace zk::test::avionics_mil704
