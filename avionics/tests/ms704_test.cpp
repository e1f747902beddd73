// The MS704 suite against the simulated source: the test run's set-up and status, every row of the
// eight start-test tables through the COM members, values outside each table, and the test
// conditions' texts. Rows run in order on one driver per model.
#include "avionics/tests/avionics_rig.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"

namespace zk::test::avionics_ms704 {
namespace {

#define MS704(member) ZK_MEMBER(IZelkorACPwrMS704, member)
#define STEADY(member) ZK_MEMBER(IZelkorACPwrMS704SteadyState, member)
#define ABNORMAL(member) ZK_MEMBER(IZelkorACPwrMS704Abnormal, member)
#define EMERGENCY(member) ZK_MEMBER(IZelkorACPwrMS704Emergency, member)
#define POWER_FAIL(member) ZK_MEMBER(IZelkorACPwrMS704PowerFail, member)
#define TRANSFER(member) ZK_MEMBER(IZelkorACPwrMS704Transfer, member)

const std::vector<WireCase> kMS704 = {
    {MS704(Skip), "", "", "MS704:SKIP", nullptr, S_OK, nullptr, nullptr},
    {MS704(put_Frequency), "1", "", "MS704:FREQ 360", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_Frequency), "", "", "MS704:FREQ?", nullptr, S_OK, "1", nullptr},
    {MS704(get_Frequency), "", "", "MS704:FREQ?", "400", S_OK, "2", nullptr},
    {MS704(put_Frequency), "5", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '5' for method 'put_Frequency', parameter 'nVal'."},
    {MS704(put_Group), "4", "", "MS704:GROU SXF", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_Group), "", "", "MS704:GROU?", nullptr, S_OK, "4", nullptr},
    {MS704(get_Group), "", "", "MS704:GROU?", "sxf", kUnexpectedResponse, "0",
     "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'sxf' for enum "
     "'ZelkorACPwrMS704TestGroupEnum'."},
    {MS704(put_Group), "-1", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-1' for method 'put_Group', parameter 'nVal'."},
    {MS704(put_Revision), "5", "", "MS704:REV F", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_Revision), "", "", "MS704:REV?", nullptr, S_OK, "5", nullptr},
    {MS704(put_Revision), "0", "ZQ105-3", "MS704:REV A", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_Revision), "", "ZQ105-3", "MS704:REV?", nullptr, S_OK, "0", nullptr},
    {MS704(put_StepMode), "1", "", "MS704:STEP CONT", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_StepMode), "", "", "MS704:STEP?", nullptr, S_OK, "1", nullptr},
    {MS704(get_StepMode), "", "", "MS704:STEP?", "Sing", kUnexpectedResponse, "0",
     "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'Sing' for enum "
     "'ZelkorACPwrMS704StepModeEnum'."},
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", nullptr, S_OK, "A", nullptr},
    {MS704(put_TestConditions), "B", "", "MS704:TEST:COND B", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", nullptr, S_OK, "B", nullptr},
    {MS704(get_Status), "", "", "MS704:STAT?", nullptr, S_OK, "IDLE", nullptr},
    {MS704(get_Status), "", "", "MS704:STAT?", "\"STEP 3 RUNNING\"", S_OK, "STEP 3 RUNNING", nullptr},
    {TRANSFER(StartTest), "", "", "MS704:TRAN", nullptr, S_OK, nullptr, nullptr},
};

// Every row of the eight tables, with its value given as a number, then values in no row (each
// table's first value past its end, and negative ones): message 8 naming the member and "Test",
// nothing sent.
const std::vector<WireCase> kStartTests = {
    {STEADY(StartLimitTest), "0", "", "MS704:NORM:SSL:NOM", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartLimitTest), "1", "", "MS704:NORM:SSL:LOW", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartLimitTest), "2", "", "MS704:NORM:SSL:HIGH", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartLimitTest), "3", "", "MS704:NORM:SSL:UNB", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartLimitTest), "4", "", "MS704:NORM:SSL:ALL", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "0", "", "MS704:NORM:VOLT:PHAS:DIFF", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "1", "", "MS704:NORM:VOLT:MOD", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "2", "", "MS704:NORM:VOLT:DIST:TOT", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "3", "", "MS704:NORM:VOLT:TRAN:OVER", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "4", "", "MS704:NORM:VOLT:TRAN:UND", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "5", "", "MS704:NORM:VOLT:TRAN:COMB", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartVoltageTest), "6", "", "MS704:NORM:VOLT:TRAN:ALL", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartFrequencyTest), "0", "", "MS704:NORM:FREQ:MOD", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartFrequencyTest), "1", "", "MS704:NORM:FREQ:TRAN:OVER", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartFrequencyTest), "2", "", "MS704:NORM:FREQ:TRAN:UND", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartFrequencyTest), "3", "", "MS704:NORM:FREQ:TRAN:COMB", nullptr, S_OK, nullptr, nullptr},
    {STEADY(StartFrequencyTest), "4", "", "MS704:NORM:FREQ:TRAN:ALL", nullptr, S_OK, nullptr, nullptr},
    // The abnormal frequency and voltage tests share one enumeration, each with its own table.
    {ABNORMAL(StartFrequencyTest), "0", "", "MS704:ABN:FREQ:TRAN:OVER", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartFrequencyTest), "1", "", "MS704:ABN:FREQ:TRAN:UND", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartFrequencyTest), "2", "", "MS704:ABN:FREQ:TRAN:COMB", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartFrequencyTest), "3", "", "MS704:ABN:FREQ:TRAN:ALL", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartLimitTest), "0", "", "MS704:ABN:LIM:NOM", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartLimitTest), "1", "", "MS704:ABN:LIM:LOW", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartLimitTest), "2", "", "MS704:ABN:LIM:HIGH", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartLimitTest), "3", "", "MS704:ABN:LIM:ALL", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartVoltageTest), "0", "", "MS704:ABN:VOLT:TRAN:OVER", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartVoltageTest), "1", "", "MS704:ABN:VOLT:TRAN:UND", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartVoltageTest), "2", "", "MS704:ABN:VOLT:TRAN:COMB", nullptr, S_OK, nullptr, nullptr},
    {ABNORMAL(StartVoltageTest), "3", "", "MS704:ABN:VOLT:TRAN:ALL", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(StartLimitTest), "0", "", "MS704:EMER:LIM:NOM", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(StartLimitTest), "1", "", "MS704:EMER:LIM:LOW", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(StartLimitTest), "2", "", "MS704:EMER:LIM:HIGH", nullptr, S_OK, nullptr, nullptr},
    {EMERGENCY(StartLimitTest), "3", "", "MS704:EMER:LIM:ALL", nullptr, S_OK, nullptr, nullptr},
    {POWER_FAIL(StartTest), "0", "", "MS704:POW:FAIL:COMB:ONE", nullptr, S_OK, nullptr, nullptr},
    {POWER_FAIL(StartTest), "1", "", "MS704:POW:FAIL:COMB:TWO", nullptr, S_OK, nullptr, nullptr},
    {POWER_FAIL(StartTest), "2", "", "MS704:POW:FAIL:THR", nullptr, S_OK, nullptr, nullptr},
    {POWER_FAIL(StartTest), "3", "", "MS704:POW:FAIL:COMB:ALL", nullptr, S_OK, nullptr, nullptr},
    {POWER_FAIL(StartTest), "4", "ZQ105-3", "MS704:POW:FAIL:PHAS:REV", nullptr, S_OK, nullptr, nullptr},

    {STEADY(StartLimitTest), "5", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '5' for method 'StartLimitTest', parameter 'Test'."},
    {STEADY(StartLimitTest), "-1", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-1' for method 'StartLimitTest', parameter 'Test'."},
    {STEADY(StartVoltageTest), "7", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '7' for method 'StartVoltageTest', parameter 'Test'."},
    {STEADY(StartFrequencyTest), "5", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '5' for method 'StartFrequencyTest', parameter 'Test'."},
    {ABNORMAL(StartFrequencyTest), "4", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '4' for method 'StartFrequencyTest', parameter 'Test'."},
    {ABNORMAL(StartLimitTest), "-2147483648", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-2147483648' for method 'StartLimitTest', parameter 'Test'."},
    {ABNORMAL(StartVoltageTest), "4", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '4' for method 'StartVoltageTest', parameter 'Test'."},
    {EMERGENCY(StartLimitTest), "4", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '4' for method 'StartLimitTest', parameter 'Test'."},
    {POWER_FAIL(StartTest), "5", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '5' for method 'StartTest', parameter 'Test'."},
    {POWER_FAIL(StartTest), "-1", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value '-1' for method 'StartTest', parameter 'Test'."},
};

// The test conditions go unquoted, so caller text that would add a command or end the message is
// refused before anything is sent; the reply comes back whole, blanks included, without quotes.
const std::vector<WireCase> kTestConditions = {
    {MS704(put_TestConditions), "28 V DC, 25 C", "", "MS704:TEST:COND 28 V DC, 25 C", nullptr, S_OK, nullptr, nullptr},
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", nullptr, S_OK, "28 V DC, 25 C", nullptr},
    {MS704(put_TestConditions), "A;*RST", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value 'A;*RST' for method 'put_TestConditions', parameter 'val'."},
    // The refused characters shown escaped, so the message keeps its one line.
    {MS704(put_TestConditions), "A\nB", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value 'A\\nB' for method 'put_TestConditions', parameter 'val'."},
    {MS704(put_TestConditions), "A\tB", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value 'A\\tB' for method 'put_TestConditions', parameter 'val'."},
    {MS704(put_TestConditions), "A\x1b[2J;B", "", nullptr, nullptr, kInvalidValue, nullptr,
     "ZelkorACPwr: Invalid value 'A\\x1B[2J;B' for method 'put_TestConditions', parameter 'val'."},
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", nullptr, S_OK, "28 V DC, 25 C", nullptr},
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", "\"A \"\"B\"\" C\"", S_OK, "A \"B\" C", nullptr},
    // Only the terminator and the enclosing quotes go: the text's own outer blanks stay.
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", "  A B ", S_OK, "  A B ", nullptr},
    {MS704(get_TestConditions), "", "", "MS704:TEST:COND?", "\"  A B \"", S_OK, "  A B ", nullptr},
    {MS704(get_Status), "", "", "MS704:STAT?", " STEP 3 ", S_OK, " STEP 3 ", nullptr},
};

#undef MS704
#undef STEADY
#undef ABNORMAL
#undef EMERGENCY
#undef POWER_FAIL
#undef TRANSFER

TEST(MS704, CommandsAndReplies)
{
    SocketBench bench;
    RunWireCases(bench, kMS704);
}

TEST(MS704, StartTestTables)
{
    SocketBench bench;
    RunWireCases(bench, kStartTests);
}

TEST(MS704, TestConditionTexts)
{
    SocketBench bench;
    RunWireCases(bench, kTestConditions);
}

// A NUL inside the caller's text neither cuts the refusal's message short nor lets the rest through.
TEST(MS704, TestConditionsWithANulAreRefusedShownWhole)
{
    SocketBench bench;
    ComPtr<IZelkorACPwrMS704> ms704;
    ASSERT_EQ(bench.Driver("")->QueryInterface(IID_IZelkorACPwrMS704, ms704.put_void()), S_OK);
    UniqueBstr text(SysAllocStringLen(L"28 V\0; *RST", 11));
    EXPECT_EQ(ms704->put_TestConditions(text.get()), kInvalidValue);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value '28 V\\0; *RST' for method 'put_TestConditions', parameter 'val'.");
    EXPECT_EQ(bench.TakeCommands(), std::vector<std::string>{});
}

} // namespace
} // namespace zk::test::avionics_ms704
