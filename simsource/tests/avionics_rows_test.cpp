// The simulated source's avionics test suites on their own: settings checked, stored and answered,
// test steps accepted without parameters, the MS704 status, and the errors an instrument raises for
// what it does not take (which the driver's status poll turns into its instrument-error message).
#include "simsource/sim_source.h"
#include "simsource/tests/source_client.h"
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace zk::test::simsource_avionics_rows {
namespace {

TEST(SimSourceAvionics, SettingsStepsAndStatus)
{
    zk::sim::SimSource source;
    ASSERT_TRUE(source.Start());
    RawClient client(source.Port());
    ASSERT_TRUE(client.connected());
    const char* const kNoError = "0,\"No error\"";
    struct Case {
        const char* command;  // sent first; null: none
        const char* query;
        const char* reply;
    };
    const Case cases[] = {
        // Power-on values, then what was set, in the letter case the instrument keeps.
        {nullptr, "DO160:STAN?", "RTCA"},
        {"DO160:STAN airbus", "DO160:STANDARD?", "AIRBUS"},
        {"DO160:GRO N/A", "DO160:GRO?", "N/A"},
        {"DO160:GRO 4", "SYST:ERR?", "-224,\"Illegal parameter value\""},
        {"DO160:NORM:VOLT:INT -5", "DO160:NORM:VOLT:INT?", "-5"},
        {"DO160:NORM:VOLT:INT 1.5", "SYST:ERR?", "-224,\"Illegal parameter value\""},
        {"DO160:NORM:FREQ:MOD 0.125", "DO160:NORM:FREQ:MOD?", "0.125"},
        {nullptr, "MIL704:FREQuency?", "400HZ"},
        {"MIL704:FREQuency VFR", "MIL704:FREQ?", "VFR"},
        {"MIL704:FREQ 50HZ", "SYST:ERR?", "-224,\"Illegal parameter value\""},
        {"MIL704:VERS F", "MIL704:VERS?", "F"},
        {"MS704:STEP CONT", "MS704:STEP?", "CONT"},
        {"MS704:GROU TAC", "MS704:GROU?", "TAC"},
        // Test conditions are free text, blanks included.
        {"MS704:TEST:COND 28 V DC, 25 C", "MS704:TEST:COND?", "28 V DC, 25 C"},
        {nullptr, "MS704:STAT?", "IDLE"},
        // Steps take no parameter, and only the instrument's own steps are known.
        {"MIL704:TRAN:VOLT", "SYST:ERR?", kNoError},
        {"MS704:POW:FAIL:THR", "SYST:ERR?", kNoError},
        {"MS704:POW:FAIL:COMB:THR", "SYST:ERR?", "-109,\"Missing parameter\""},
        {"DO160:ABN:VOLT:UND 1", "SYST:ERR?", "-108,\"Parameter not allowed\""},
        {"DO160:STAN", "SYST:ERR?", "-109,\"Missing parameter\""},
        // A reset brings the power-on values back.
        {"*RST", "MS704:GROU?", "SAC"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (c.command) client.Send(std::string(c.command) + "\n");
        EXPECT_EQ(client.Query(c.query), c.reply) << "row " << i << ": " << (c.command ? c.command : "") << " / " << c.query;
    }
    // A status stored by the test is answered whole.
    source.SetSetting("MS704:STAT", "STEP 3 RUNNING");
    EXPECT_EQ(client.Query("MS704:STATUS?"), "STEP 3 RUNNING");
}

} // namespace
} // namespace zk::test::simsource_avionics_rows
