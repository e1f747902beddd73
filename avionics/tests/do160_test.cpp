// The DO-160 suite against the simulated source: the exact command of every member, the replies it
// reads, and the values and replies it refuses. Rows run in order on one driver per model, so a get
// reads what the set before it stored in the source.
#include "avionics/tests/avionics_rig.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"

namespace zk::test::avionics_do160 {
namespace {

#define DO160(member) ZK_MEMBER(IZelkorACPwrDO160, member)
#define NORMAL(member) ZK_MEMBER(IZelkorACPwrDO160Normal, member)
#define EMERGENCY(member) ZK_MEMBER(IZelkorACPwrDO160Emergency, member)
#define ABNORMAL(member) ZK_MEMBER(IZelkorACPwrDO160Abnormal, member)

const std::vector<WireCase> kDO160 = {
    // The standard: the first word of a value is sent, any word of it is read.
    {DO160(put_Standard), "3", "", "DO160:STAN AIRB", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Standard), "", "", "DO160:STAN?", nullptr, S_OK, "3", nullptr},
    {DO160(get_Standard), "", "", "DO160:STAN?", "AIRBUS", S_OK, "3", nullptr},
    {DO160(put_Standard), "2", "", "DO160:STAN EUR", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Standard), "", "", "DO160:STAN?", "EUROCAE", S_OK, "2", nullptr},
    {DO160(get_Standard), "", "", "DO160:STAN?", " EUR ", S_OK, "2", nullptr},
    {DO160(put_Standard), "1", "ZQ105-3", "DO160:STAN RTCA2", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Standard), "", "ZQ105-3", "DO160:STAN?", nullptr, S_OK, "1", nullptr},
    {DO160(put_Standard), "0", "", "DO160:STAN RTCA", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Standard), "", "", "DO160:STAN?", "airbus", kUnexpectedResponse, "0",
     "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'airbus' for enum "
     "'ZelkorACPwrDO160TestStandardEnum'."},
    {DO160(put_Standard), "4", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '4' for method 'put_Standard', parameter 'nVal'."},
    {DO160(put_Standard), "-1", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-1' for method 'put_Standard', parameter 'nVal'."},
    // The equipment group: digits and "N/A" are words like the others.
    {DO160(put_Group), "3", "", "DO160:GRO 1", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Group), "", "", "DO160:GRO?", nullptr, S_OK, "3", nullptr},
    {DO160(put_Group), "6", "", "DO160:GRO N/A", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Group), "", "", "DO160:GRO?", nullptr, S_OK, "6", nullptr},
    {DO160(put_Group), "2", "ZQ105-3", "DO160:GRO AWF", nullptr, S_OK, nullptr, nullptr},
    {DO160(get_Group), "", "", "DO160:GRO?", "ANF", S_OK, "1", nullptr},
    {DO160(get_Group), "", "", "DO160:GRO?", "acf", kUnexpectedResponse, "0",
     "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'acf' for enum "
     "'ZelkorACPwrDO160EquipmentGroupEnum'."},
    {DO160(put_Group), "7", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '7' for method 'put_Group', parameter 'nVal'."},
    // The normal-operation steps and parameters.
    {NORMAL(SetVoltageAndFrequencyMax), "", "", "DO160:NORM:VOLT_FREQ:MAX", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(SetVoltageAndFrequencyMin), "", "", "DO160:NORM:VOLT_FREQ:MIN", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(UnbalanceVoltage), "", "", "DO160:NORM:VOLT:UNB", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(SetVoltageDistortion), "", "", "DO160:NORM:WAV:DIST", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(GenerateVoltageSurge), "", "", "DO160:NORM:VOLT:SURG", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(FrequencyTransient), "", "", "DO160:NORM:FREQ:TRAN", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(FrequencyVariation), "", "", "DO160:NORM:FREQ:VAR", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(put_VoltageModulation), "2.5", "", "DO160:NORM:VOLT:MOD 2.5", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(get_VoltageModulation), "", "", "DO160:NORM:VOLT:MOD?", nullptr, S_OK, "2.5", nullptr},
    {NORMAL(put_VoltageInterruption), "-5", "", "DO160:NORM:VOLT:INT -5", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(get_VoltageInterruption), "", "", "DO160:NORM:VOLT:INT?", nullptr, S_OK, "-5", nullptr},
    {NORMAL(get_VoltageInterruption), "", "", "DO160:NORM:VOLT:INT?", "+12", S_OK, "12", nullptr},
    {NORMAL(put_FrequencyModulation), "0.125", "", "DO160:NORM:FREQ:MOD 0.125", nullptr, S_OK, nullptr, nullptr},
    {NORMAL(get_FrequencyModulation), "", "", "DO160:NORM:FREQ:MOD?", nullptr, S_OK, "0.125", nullptr},
    {NORMAL(get_FrequencyModulation), "", "", "DO160:NORM:FREQ:MOD?", "1.5E-02", S_OK, "0.014999999999999999", nullptr},
    // No command takes a NaN or an infinity.
    {NORMAL(put_VoltageModulation), "nan", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value 'nan' for method 'put_VoltageModulation', parameter 'val'."},
    {NORMAL(put_FrequencyModulation), "-inf", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-inf' for method 'put_FrequencyModulation', parameter 'val'."},
    // The emergency steps send their normal namesakes' commands, in their own order.
    {EMERGENCY(SetVoltageAndFrequencyMin), "", "", "DO160:NORM:VOLT_FREQ:MIN", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(SetVoltageAndFrequencyMax), "", "", "DO160:NORM:VOLT_FREQ:MAX", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(UnbalanceVoltage), "", "ZQ105-3", "DO160:NORM:VOLT:UNB", nullptr, S_OK, nullptr, nullptr},
    // The abnormal steps: "UND" beside "OVER".
    {ABNORMAL(SetVoltageMin), "", "", "DO160:ABN:VOLT:MIN", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetVoltageMax), "", "", "DO160:ABN:VOLT:MAX", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetVoltageOver), "", "", "DO160:ABN:VOLT:OVER", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetVoltageUnder), "", "", "DO160:ABN:VOLT:UND", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(SetVoltageUnbalance), "", "", "DO160:ABN:VOLT:UNB", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(FrequencyTransient), "", "", "DO160:ABN:FREQ:TRAN", nullptr, S_OK, nullptr, nullptr},
};

#undef DO160
#undef NORMAL
#undef EMERGENCY
#undef ABNORMAL

TEST(DO160, CommandsAndReplies)
{
    SocketBench bench;
    RunWireCases(bench, kDO160);
}

} // namespace
} // namespace zk::test::avionics_do160
