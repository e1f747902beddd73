// The simulated source's answers for the IVI class: per-output modes, DC level and offset with their
// values after "*RST", the protection level at the kept maximum until set and again after "*RST",
// and the transient system busy for a list's dwell times after "INIT".
#include "simsource/sim_phases.h"
#include "simsource/tests/source_client.h"
#include <chrono>
#include <thread>

namespace zk::test::simsource_sim_class_rows {

using namespace zk::sim;  // the layer under test

namespace {

using ClassRows = SourceWithClient;

TEST_F(ClassRows, SettingsPerOutputWithTheirResetValues)
{
    const struct {
        const char* header;
        const char* initial;
        const char* value;
    } cases[] = {
        {"FREQ:MODE", "FIX", "SENS"}, {"FREQ:SLEW:MODE", "FIX", "LIST"}, {"VOLT:MODE", "FIX", "LIST"},
        {"VOLT:SLEW:MODE", "FIX", "STEP"}, {"SOUR:LIST:MODE", "EOT", "CONT"}, {"VOLT:DC", "0", "12.5"},
        {"VOLT:OFFS", "0", "-3"}, {"VOLT:PROT", "600", "250"},
    };
    source.SetIdentity("Zelkor,3501eY,SN1,1.00");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string h = c.header;
        EXPECT_EQ(client->Query("INST:NSEL 2;" + h + "?"), c.initial);
        client->Send("INST:NSEL 2;" + h + " " + c.value + "\n");
        EXPECT_EQ(client->Query("INST:NSEL 2;" + h + "?"), c.value);
        EXPECT_EQ(client->Query("INST:NSEL 1;" + h + "?"), c.initial) << "the other output's own";
        client->Send("*RST\n");
        EXPECT_EQ(client->Query("INST:NSEL 2;" + h + "?"), c.initial);
    }
    client->Send("VOLT:MODE RAMP;VOLT:DC volts\n");
    EXPECT_EQ(client->Query("SYST:ERR?"), "-224,\"Illegal parameter value\"");
    EXPECT_EQ(client->Query("SYST:ERR?"), "-104,\"Data type error\"");
}

TEST_F(ClassRows, ProtectionLevelUpToTheKeptMaximum)
{
    source.SetKept(kMaxProtectionKey, "300");
    EXPECT_EQ(client->Query("VOLT:PROT? MAX;VOLT:PROT?"), "300;300");
    client->Send("VOLT:PROT 200\n");
    EXPECT_EQ(client->Query("VOLT:PROT?"), "200");
    client->Send("VOLT:PROT 301;VOLT:PROT -1\n");
    EXPECT_EQ(client->Query("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(client->Query("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(client->Query("INST:COUP ALL;VOLT:PROT 150;INST:COUP NONE;*OPC?"), "1");
    EXPECT_EQ(source.OutputSetting(3, "VOLT:PROT"), "150") << "a coupled write reaches every output";
    client->Send("*RST\n");
    EXPECT_EQ(client->Query("VOLT:PROT?;VOLT:PROT? MAX"), "300;300") << "back at the maximum, which stays";
}

// A list run: busy for the dwell times of the output whose voltage or frequency runs a list, times
// the count; "ABOR" ends it early. Without a list the system is busy for the time the test set.
TEST_F(ClassRows, BusyForTheListsRun)
{
    client->Send("VOLT:MODE LIST;SOUR:LIST:DWEL 0.001,0.4;LIST:COUN 1;TRIG:SOUR IMM\n");
    const auto started = std::chrono::steady_clock::now();
    client->Send("INIT\n");
    const std::string early = client->Query("TRIG:STAT?");
    const auto answered = std::chrono::steady_clock::now();  // "INIT" was handled before this answer
    if (answered - started < std::chrono::milliseconds(400)) {
        EXPECT_EQ(early, "BUSY");
    }
    std::this_thread::sleep_until(answered + std::chrono::milliseconds(450));
    EXPECT_EQ(client->Query("TRIG:STAT?"), "IDLE");
    client->Send("LIST:COUN 100;INIT\n");
    EXPECT_EQ(client->Query("TRIG:STAT?"), "BUSY") << "40 s of list";
    client->Send("ABOR\n");
    EXPECT_EQ(client->Query("TRIG:STAT?"), "IDLE");
    client->Send("VOLT:MODE FIX;INIT\n");
    EXPECT_EQ(client->Query("TRIG:STAT?"), "IDLE") << "no list: no busy time";
    EXPECT_EQ(client->Query("SYST:ERR?"), "0,\"No error\"");
}

} // namespace
} // namespace zk::test::simsource_sim_class_rows
