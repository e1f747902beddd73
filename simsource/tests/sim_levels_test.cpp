// The simulated source as an instrument holds its levels to its limits: a level in range is taken, one
// outside is refused with the instrument's error and status bit and changes nothing, the limits a test
// sets move the ranges; it passes its self test; its measurements follow the levels it took.
#include "simsource/sim_levels.h"
#include "simsource/tests/source_client.h"
#include <string>

namespace zk::test::simsource_sim_levels {

using namespace zk::sim;  // the layer under test

namespace {

constexpr char kOutOfRange[] = "-222,\"Data out of range\";";
constexpr char kNoNumber[] = "-104,\"Data type error\";";
constexpr char kNothing[] = "-109,\"Missing parameter\";";
constexpr int kExecutionError = 0x10;
constexpr int kCommandError = 0x20;

class SimLevels : public SourceWithClient {
protected:
    // The error queue read out, each entry followed by ";".
    std::string Errors()
    {
        std::string all;
        for (std::string e; (e = client->Query("SYST:ERR?")) != "0,\"No error\"" && e != "<timeout>";) all += e + ";";
        return all;
    }
};

// Each level: both ends of its range taken, a value just outside each end refused and the level left
// at the last value taken; a text that is no number and a missing value are command errors.
TEST_F(SimLevels, TakesLevelsInRangeAndRefusesTheOthers)
{
    struct Level {
        const char* header;
        const char* low;    // the range's ends, taken
        const char* high;
        const char* below;  // just outside, refused
        const char* above;
    };
    const Level levels[] = {
        {"VOLT", "0", "300", "-0.001", "300.001"},
        {"VOLT:TRIG", "0", "300", "-5", "301"},
        {"FREQ", "16", "1000", "15.99", "1000.5"},
        {"FREQ:TRIG", "16", "1000", "0", "1e+15"},
        {"CURR", "0", "5", "-0.333333333333333", "5.01"},
    };
    for (const Level& level : levels) {
        const std::string h = level.header;
        struct Step {
            std::string command;
            const char* errors;
            int esr;
            const char* value;  // the level's answer afterwards
        } const steps[] = {
            {h + " " + level.low, "", 0, level.low},
            {h + " " + level.high, "", 0, level.high},
            {h + " " + level.below, kOutOfRange, kExecutionError, level.high},
            {h + " " + level.above, kOutOfRange, kExecutionError, level.high},
            {h + " twelve", kNoNumber, kCommandError, level.high},
            {h, kNothing, kCommandError, level.high},
        };
        for (const Step& step : steps) {
            client->Send(step.command + "\n");
            EXPECT_EQ(client->Query("*ESR?"), std::to_string(step.esr)) << step.command;
            EXPECT_EQ(Errors(), step.errors) << step.command;
            EXPECT_EQ(client->Query(h + "?"), step.value) << step.command;
        }
    }
}

// Long forms and signs set the same level; a refused write while coupled changes no output.
TEST_F(SimLevels, FormsAndCoupledOutputs)
{
    struct Row {
        const char* message;
        const char* reply;
    } const rows[] = {
        {"VOLTage 120;VOLT?", "120"},
        {"voltage:triggered +1.5E+02;VOLT:TRIG?", "+1.5E+02"},
        {"FREQuency 400;FREQ?", "400"},
        {"CURRent 2.5;CURR?", "2.5"},
        {"INST:COUP ALL;VOLT 230;VOLT 400;INST:COUP NONE;INST:SEL OUTP3;VOLT?;INST:SEL OUTP1;VOLT?", "230;230"},
        {"SYST:ERR?;SYST:ERR?", "-222,\"Data out of range\";0,\"No error\""},
    };
    for (const Row& row : rows) EXPECT_EQ(client->Query(row.message), row.reply) << row.message;
}

// Before the first setting each output answers its level and current limit as it starts: the level
// it measures and the maximum current (a test's maximum too), in any form of the query; a setting
// changes its own output's answers only, and "*RST" brings back the start. No query goes unanswered.
TEST_F(SimLevels, AnswersTheLevelsItStartsWith)
{
    struct Row {
        const char* message;
        const char* reply;
    } const rows[] = {
        {"VOLT?;CURR?;MEAS:SCAL:VOLT:AC?", "120;5;120"},
        {"INST:SEL OUTP2;VOLT?;CURR?", "120;5"},
        {"INST:SEL OUTP3;voltage?;:CURRent?", "120;5"},
        {"INST:SEL OUTP3;VOLT 230;CURR 2.5;VOLT?;CURR?", "230;2.5"},
        {"INST:SEL OUTP1;VOLT?;CURR?", "120;5"},
        {"INST:COUP ALL;VOLT?;CURR?;INST:COUP NONE", "120;5"},
        {"*RST;INST:SEL OUTP3;VOLT?;CURR?", "120;5"},
    };
    for (const Row& row : rows) EXPECT_EQ(client->Query(row.message), row.reply) << row.message;
    source.SetSetting(kMaxCurrent.key, "7.5");
    EXPECT_EQ(client->Query("INST:SEL OUTP2;CURR?"), "7.5") << "a maximum the test set";
    EXPECT_EQ(Errors(), "");
}

// The limits a test sets are the ranges: the limit queries and the checks answer alike.
TEST_F(SimLevels, LimitsTheTestSetsAreTheRanges)
{
    struct Row {
        const char* label;
        const Limit& limit;
        const char* value;  // stored under the limit's key
        const char* query;  // the limit's query, answering the value
        const char* taken;
        const char* refused;
    } const rows[] = {
        {"a higher maximum current", kMaxCurrent, "7.5", "LIM:CURR?", "CURR 7.5", "CURR 7.51"},
        {"a lower highest frequency", kMaxFrequency, "440.5", "LIM:FREQ:HIGH?", "FREQ 440.5", "FREQ 441"},
        {"a higher lowest frequency", kMinFrequency, "45", "LIM:FREQ:LOW?", "FREQ 45", "FREQ 44.9"},
        {"ranges of a Tn/Tk model", kHighVoltageRanges, "0,135,270", "LIM:VOLT:HIGH?", "VOLT 270", "VOLT 270.5"},
        // A limit that holds no number leaves the range as it was.
        {"no number", kMaxCurrent, "none", "LIM:CURR?", "CURR 5", "CURR 5.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        source.SetSetting(row.limit.key, row.value);
        EXPECT_EQ(client->Query(row.query), row.value);
        client->Send(std::string(row.taken) + "\n");
        EXPECT_EQ(Errors(), "") << row.taken;
        client->Send(std::string(row.refused) + "\n");
        EXPECT_EQ(Errors(), kOutOfRange) << row.refused;
        source.SetSetting(row.limit.key, row.limit.initial);
    }
    // The frequency queries' MIN and MAX are the same limits.
    source.SetSetting(kMaxFrequency.key, "440.5");
    EXPECT_EQ(client->Query("FREQ? MIN;FREQ? MAX"), "16;440.5");
}

TEST_F(SimLevels, PassesItsSelfTest)
{
    EXPECT_EQ(client->Query("*TST?"), "0");
    source.SetSetting("*TST", "5");
    EXPECT_EQ(client->Query("*TST?"), "5") << "a result the test stored";
    EXPECT_EQ(client->Query("*RST;*TST?"), "0") << "\"*RST\" forgets it";
    EXPECT_EQ(Errors(), "");
}

// The readings follow the levels taken: the frequency on every output, the voltage per output, the
// current through the load; a refused level leaves the readings as they were.
TEST_F(SimLevels, MeasurementsFollowTheLevels)
{
    struct Row {
        const char* message;
        const char* reply;
    } const rows[] = {
        {"FETC:SCAL:FREQ?;MEAS:SCAL:VOLT:AC?", "60;120"},  // before any setting
        {"INST:SEL OUTP2;FREQ 400;MEAS:SCAL:FREQ?;FETC:SCAL:FREQ?", "400;400"},
        {"INST:SEL OUTP1;MEAS:SCAL:FREQ?;INST:SEL OUTP3;MEAS:SCAL:FREQ?", "400;400"},
        {"INST:SEL OUTP1;VOLT 101;INST:SEL OUTP2;VOLT 102;INST:SEL OUTP3;VOLT 103", nullptr},
        {"INST:SEL OUTP1;MEAS:SCAL:VOLT:AC?;INST:SEL OUTP2;MEAS:SCAL:VOLT:AC?;INST:SEL OUTP3;FETC:SCAL:VOLT:AC?",
         "101;102;103"},
        {"INST:SEL OUTP2;MEAS:SCAL:CURR:AC?", "10.2"},
        {"VOLT 400;FREQ 2000;MEAS:SCAL:VOLT:AC?;MEAS:SCAL:FREQ?", "102;400"},
        {"INST:COUP ALL;VOLT 115;INST:COUP NONE;INST:SEL OUTP3;MEAS:SCAL:VOLT:AC?", "115"},
    };
    for (const Row& row : rows) {
        if (row.reply) {
            EXPECT_EQ(client->Query(row.message), row.reply) << row.message;
        } else {
            client->Send(std::string(row.message) + "\n");
        }
    }
    EXPECT_EQ(Errors(), std::string(kOutOfRange) + kOutOfRange);
}

} // namespace
} // namespace zk::test::simsource_sim_levels
