// The simulated source on its own, driven through a plain Winsock client: message splitting, the
// status registers, stored settings, blocks and every injected fault.
#include "simsource/sim_source.h"
#include "simsource/tests/raw_client.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using zk::sim::test::RawClient;

class SimSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(source.Start());
        client = std::make_unique<RawClient>(source.Port());
        ASSERT_TRUE(client->connected());
    }
    zk::sim::SimSource source;
    std::unique_ptr<RawClient> client;
};

TEST_F(SimSourceTest, AnswersMessagesAndQueriesFromTheCommandTable)
{
    source.SetIdentity("Zelkor,1853eY,SN42,2.01");
    struct Case { const char* message; const char* response; };
    const Case cases[] = {
        {"*IDN?", "Zelkor,1853eY,SN42,2.01"},
        {"VOLT 230.5", nullptr},
        {"VOLT?", "230.5"},
        {"volt?", "230.5"},
        {":VOLT?", "230.5"},
        {"FREQ 50;FREQ?", "50"},
        {"VOLT 115;VOLT?;FREQ?", "115;50"},
        {"*OPC?", "1"},
        {"DISP:TEXT \"a;b\";DISP:TEXT?", "\"a;b\""},
        {"SYST:ERR?", "0,\"No error\""},
        {"*RST;VOLT?", nullptr},  // settings cleared: unknown query, no answer
        {"SYST:ERR?", "-113,\"Undefined header\""},
        {"syst:error?", "0,\"No error\""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        client->Send(std::string(c.message) + "\n");
        if (c.response) {
            EXPECT_EQ(client->ReadLine(), c.response) << "row " << i << ": " << c.message;
        }
    }
    const auto transcript = source.Transcript();
    ASSERT_EQ(transcript.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(transcript[i], cases[i].message) << "row " << i;
}

TEST_F(SimSourceTest, KeepsTheEventStatusRegisters)
{
    struct Case { const char* message; const char* response; };
    const Case cases[] = {
        {"*ESR?", "0"},
        {"*OPC;*ESR?", "1"},
        {"*ESR?", "0"},  // reading clears it
        {"BOGUS?;*ESR?", "32"},
        {"*ESE 32;*ESE?", "32"},
        {"BOGUS?;*STB?", "36"},  // error queue not empty (4) and an enabled event (32)
        {"*CLS;*STB?", "0"},
        {"*SRE 32;*SRE?", "32"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(client->Query(cases[i].message), cases[i].response) << "row " << i << ": " << cases[i].message;
    source.RaiseEventStatus(0x10);
    EXPECT_EQ(client->Query("*ESR?"), "16");
}

TEST_F(SimSourceTest, SendsDefiniteLengthBlocks)
{
    struct Case { std::string data; std::string expected; };
    const Case cases[] = {
        {std::string("\x00\n\xff" "abc", 6), std::string("#16\x00\n\xff" "abc\n", 10)},
        {"", "#10\n"},
        {std::string(1234, 'x'), "#41234" + std::string(1234, 'x') + "\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        source.SetBlock("TRAC:DATA", cases[i].data);
        client->Send("trac:data?\n");
        EXPECT_EQ(client->ReadBytes(cases[i].expected.size()), cases[i].expected) << "row " << i;
    }
}

TEST_F(SimSourceTest, AddedRowsTakePrecedence)
{
    source.AddCommand({.pattern = "MEASure:VOLTage", .query = true,
                       .handler = [](zk::sim::SimSource&, const zk::sim::Command&, std::string* r) { *r = "229.9"; }});
    source.AddCommand({.pattern = "*IDN", .query = true,
                       .handler = [](zk::sim::SimSource&, const zk::sim::Command&, std::string* r) { *r = "override"; }});
    EXPECT_EQ(client->Query("MEAS:VOLT?"), "229.9");
    EXPECT_EQ(client->Query("measure:voltage?"), "229.9");
    EXPECT_EQ(client->Query("*IDN?"), "override");
}

TEST_F(SimSourceTest, InjectsFaults)
{
    source.SetGarbageReply("#garbage#");
    EXPECT_EQ(client->Query("*OPC?"), "#garbage#");
    EXPECT_EQ(client->Query("*OPC?"), "1") << "a garbage reply replaces one reply only";

    source.SwallowReplies(1);
    EXPECT_EQ(client->Query("*OPC?"), "<timeout>");
    EXPECT_EQ(client->Query("*OPC?"), "1");

    source.SetReplyDelay(300);
    const DWORD start = GetTickCount();
    EXPECT_EQ(client->Query("*OPC?"), "1");
    EXPECT_GE(GetTickCount() - start, 250u);
    source.SetReplyDelay(0);

    source.DropConnectionAfterLines(1);
    EXPECT_EQ(client->Query("*IDN?"), "<closed>");
}

TEST_F(SimSourceTest, DropsALiveConnectionAndStillStops)
{
    EXPECT_EQ(client->Query("*OPC?"), "1");
    source.DropConnectionNow();
    EXPECT_EQ(client->ReadLine(), "<closed>");
    // A second client that stays connected must not keep Stop waiting.
    RawClient lingering(source.Port());
    ASSERT_TRUE(lingering.connected());
    EXPECT_EQ(lingering.Query("*OPC?"), "1");
    const ULONGLONG start = GetTickCount64();
    source.Stop();
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST(SimSourceStart, EachSourceGetsItsOwnPort)
{
    zk::sim::SimSource a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    EXPECT_NE(a.Port(), 0);
    EXPECT_NE(a.Port(), b.Port());
    EXPECT_EQ(a.Resource(), "TCPIP0::127.0.0.1::" + std::to_string(a.Port()) + "::SOCKET");
}

} // namespace
