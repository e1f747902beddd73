// The simulated source's per-output state: the selection of each model family routes settings to
// their output, the other family's form is a command error, coupled writes reach every output.
#include "simsource/tests/source_client.h"

namespace zk::test::simsource_sim_outputs {

using namespace zk::sim;  // the layer under test

namespace {

struct Family {
    const char* model;
    const char* select;  // the command selecting an output, its number appended
    const char* query;   // the selection query
    const char* word;    // the answer's text before the number
    const char* wrong;   // the other family's selection command, its number appended
};

const Family kFamilies[] = {
    {"1853eY", "INST:SEL OUTP", "INST:SEL?", "OUTP", "INST:NSEL "},
    {"3501eY", "INST:NSEL ", "INST:NSEL?", "", "INST:SEL OUTP"},
};

class OutputsPerFamily : public SourceWithClient, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override
    {
        SourceWithClient::SetUp();
        source.SetIdentity(std::string("Zelkor,") + GetParam().model + ",SN1,1.00");
    }
    std::string Select(int n) const { return GetParam().select + std::to_string(n); }
    std::string Word(int n) const { return GetParam().word + std::to_string(n); }
    // The error queue read out, each entry followed by ";".
    std::string Errors()
    {
        std::string all;
        for (std::string e; (e = client->Query("SYST:ERR?")) != "0,\"No error\"" && e != "<timeout>";) all += e + ";";
        return all;
    }
};

TEST_P(OutputsPerFamily, SelectionRoutesEverySettingToItsOutput)
{
    const Family& f = GetParam();
    // Each output keeps its own values; queries answer the selected output's.
    client->Send("VOLT 101;MODE DC;" + Select(2) + ";VOLT 102;" + Select(3) + ";VOLT 103;FREQ 400\n");
    struct Row { int output; const char* values; };
    const Row rows[] = {{1, "101;DC"}, {2, "102;AC"}, {3, "103;AC"}};
    for (const Row& r : rows)
        EXPECT_EQ(client->Query(Select(r.output) + ";VOLT?;MODE?;" + f.query), std::string(r.values) + ";" + Word(r.output))
            << "output " << r.output;
    // The frequency is the one setting the outputs share, whichever output was selected.
    EXPECT_EQ(source.OutputSetting(3, "FREQ"), "400");
    EXPECT_EQ(source.OutputSetting(2, "FREQ"), "400");
    EXPECT_EQ(source.Setting("VOLT"), "101") << "the test side's Setting is output 1's";
    // Instrument-wide settings are one for all outputs.
    client->Send(Select(2) + ";DISP:TEXT \"x\";SYST:CONF:NOUT 3\n");
    EXPECT_EQ(client->Query(Select(1) + ";DISP:TEXT?"), "\"x\"");
    EXPECT_EQ(Errors(), "");

    // The other family's form and outputs outside 1 to 3 are refused; the selection stays.
    struct Refused { std::string command; const char* error; };
    const Refused refused[] = {
        {f.wrong + std::string("3"), "-113,\"Undefined header\";"},
        {std::string(f.wrong).substr(0, std::string(f.wrong).find(' ')) + "?", "-113,\"Undefined header\";"},
        {Select(4), "-224,\"Illegal parameter value\";"},
        {Select(0), "-224,\"Illegal parameter value\";"},
        {std::string(f.select) + "1 2", "-224,\"Illegal parameter value\";"},
        {"INST:COUP SOME", "-224,\"Illegal parameter value\";"},
    };
    for (const Refused& r : refused) {
        client->Send(r.command + "\n");
        EXPECT_EQ(Errors(), r.error) << r.command;
        EXPECT_EQ(client->Query(std::string(f.query) + ";INST:COUP?"), Word(1) + ";NONE") << r.command;
    }
    // A query the instrument does not know answers nothing: the next query's answer comes next.
    EXPECT_EQ(client->Query(std::string(f.wrong).substr(0, std::string(f.wrong).find(' ')) + "?;*OPC?"), "1");
    EXPECT_EQ(Errors(), "-113,\"Undefined header\";");
}

TEST_P(OutputsPerFamily, CoupledWritesReachEveryOutput)
{
    const Family& f = GetParam();
    client->Send(Select(2) + ";INST:COUP ALL;VOLT 230;MODE DC;OUTP ON\n");
    EXPECT_EQ(client->Query("INST:COUP?;" + std::string(f.query)), "ALL;" + Word(2)) << "coupling keeps the selection";
    for (int n = 1; n <= SimSource::kOutputs; ++n) {
        EXPECT_EQ(source.OutputSetting(n, "VOLT"), "230") << n;
        EXPECT_EQ(client->Query(Select(n) + ";MODE?;OUTP?"), "DC;1") << n;
    }
    // A value refused is one error, and no output changed.
    client->Send("MODE XY\n");
    EXPECT_EQ(Errors(), "-224,\"Illegal parameter value\";");
    // Uncoupled, a write reaches the selected output only.
    client->Send("INST:COUP NONE;" + Select(3) + ";VOLT 115\n");
    EXPECT_EQ(client->Query(Select(1) + ";VOLT?;MODE?;" + Select(3) + ";VOLT?"), "230;DC;115");
    // "*RST" clears every output and leaves them uncoupled with output 1 selected.
    client->Send("INST:COUP ALL;" + Select(3) + ";*RST\n");
    EXPECT_EQ(client->Query("INST:COUP?;" + std::string(f.query) + ";MODE?"), "NONE;" + Word(1) + ";AC");
    EXPECT_EQ(source.OutputSetting(3, "VOLT"), "");
    EXPECT_EQ(Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Families, OutputsPerFamily, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.model); });

} // namespace
} // namespace zk::test::simsource_sim_outputs
