// The simulated source on its own, driven through a plain Winsock client: message splitting, the
// status registers, stored settings, blocks and every injected fault.
#include "simsource/sim_source.h"
#include "simsource/measurements.h"
#include "simsource/tests/source_client.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace zk::test::simsource_sim_source {

using namespace zk::sim;  // the layer under test

namespace {

using SimSourceTest = SourceWithClient;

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

TEST_F(SimSourceTest, SplitsAReplyWithAPause)
{
    source.SplitNextReply(3, 200);
    const DWORD start = GetTickCount();
    EXPECT_EQ(client->Query("*IDN?"), "Zelkor,1853eY,SN000001,1.00");
    EXPECT_GE(GetTickCount() - start, 150u);
    EXPECT_EQ(client->Query("*OPC?"), "1") << "only the next reply is split";
}

// The measurement system's settings and their values after "*RST"; words it does not know are
// refused with an error.
TEST_F(SimSourceTest, KeepsTheMeasurementSettings)
{
    struct Case { const char* message; const char* response; };
    const Case cases[] = {
        {"*RST;MEAS:ARR:MODE?;MEAS:SCAL:THD:MODE?;SENS?;SENS:SWE:TINT?;SENS:SWE:OFFS?;WHM?", "BIN;RMSQ;AC;1.04167e-05;0;0"},
        {"MEAS:ARR:MODE asc;MEAS:ARR:MODE?", "ASC"},
        {"MEAS:ARR:MODE HEX;MEAS:ARR:MODE?;SYST:ERR?", "ASC;-224,\"Illegal parameter value\""},
        {"SENS:SWE:TINT 2.5e-05;SENS:SWE:TINT?", "2.5e-05"},
        {"SENS:SWE:TINT fast;SYST:ERR?", "-104,\"Data type error\""},
        {"MEAS:SCAL:CURR:AMPL:RES;SYST:ERR?", "0,\"No error\""},
        {"VOLT 100;VOLT:DC 5;FREQ 50;FETC:SCAL:VOLT:AC?;MEAS:SCAL:CURR:DC?;FETC:SCAL:FREQ?", "100;0.5;50"},
        {"FETC:SCAL:VOLT:HARM:AMPL? 1;FETC:SCAL:VOLT:HARM:AMPL? 0;MEAS:SCAL:CURR:HARM:PHAS? 3", "100;5;180"},
        {"FETC:SCAL:VOLT:HARM:AMPL? 51;SYST:ERR?", ";-222,\"Data out of range\""},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(client->Query(cases[i].message), cases[i].response) << "row " << i << ": " << cases[i].message;
}

// A sampled waveform's block in each data format (sample 0 is the DC level, 1.0 here), and each of
// the faults it can be sent with.
TEST_F(SimSourceTest, SendsSampleBlocks)
{
    // One sixteenth of the record: its samples as four bytes each (binary) or eight digits (ASCII).
    constexpr size_t kSamples = zk::sim::kRecordSamples / 16;
    const std::string binaryCount = std::to_string(kSamples * 4), asciiCount = std::to_string(kSamples * 8);
    const std::string binaryHeader = "#" + std::to_string(binaryCount.size()) + binaryCount;
    const std::string asciiHeader = "#" + std::to_string(asciiCount.size()) + asciiCount;
    EXPECT_EQ(client->Query("VOLT:DC 1;MEAS:ARR:MODE BIN;*OPC?"), "1");
    client->Send("FETC:ARR:VOLT:DC? 0,1\n");
    const std::string binary = client->ReadBytes(binaryHeader.size() + kSamples * 4 + 1);
    EXPECT_EQ(binary.substr(0, binaryHeader.size() + 4), binaryHeader + std::string("\x3F\x80\x00\x00", 4));
    EXPECT_EQ(binary.back(), '\n');

    EXPECT_EQ(client->Query("MEAS:ARR:MODE ASC;*OPC?"), "1");
    std::string ascii = client->Query("MEAS:ARR:VOLT:DC? 15,1;*OPC?");
    EXPECT_EQ(ascii.size(), asciiHeader.size() + kSamples * 8 + 2);
    EXPECT_EQ(ascii.substr(0, asciiHeader.size()), asciiHeader);
    EXPECT_EQ(ascii.substr(ascii.size() - 2), ";1");

    using zk::sim::BlockFault;
    const size_t data = kSamples * 8;
    struct Case { BlockFault fault; std::string start; size_t size; } cases[] = {
        {BlockFault::NoHash, asciiHeader.substr(1) + "3F800000", asciiHeader.size() - 1 + data},
        {BlockFault::BadHexGroup, asciiHeader + "3F800000", asciiHeader.size() + data},
        {BlockFault::HugeLength, "#99999999993F800000", 11 + data},
        {BlockFault::ShortBlock, asciiHeader + "3F800000", asciiHeader.size() + data - 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        zk::sim::InjectBlockFault(source, c.fault);
        const std::string reply = client->Query("FETC:ARR:VOLT:DC? 0,1");
        EXPECT_EQ(reply.substr(0, c.start.size()), c.start);
        EXPECT_EQ(reply.size(), c.size);
        if (c.fault == BlockFault::BadHexGroup) {
            EXPECT_EQ(reply[asciiHeader.size() + 11], 'G');
        }
    }
    EXPECT_EQ(client->Query("FETC:ARR:VOLT:DC? 0,1").size(), asciiHeader.size() + data) << "a fault spoils one block only";
    EXPECT_EQ(client->Query("FETC:ARR:VOLT:DC? 8,9;SYST:ERR?"), ";-222,\"Data out of range\"");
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
} // namespace zk::test::simsource_sim_source
