// The simulated source on its own, driven through a plain Winsock client: message splitting, the
// status registers, stored settings, blocks and every injected fault.
#include "simsource/sim_source.h"
#include "simsource/measurements.h"
#include "simsource/tests/source_client.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
        {"VOLT:RANG 300;VOLT:RANG?", "300"},
        {"*RST;VOLT?", "120"},  // settings cleared: the level it starts with
        {"VOLT:RANG?", nullptr},  // settings cleared: unknown query, no answer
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

// ---- faults armed on a query --------------------------------------------------------------------
//
// What a client sees on the wire of each fault ArmFault arms, so that a driver test that expects a
// fault cannot pass when the fault silently did not happen. Times are lower bounds from the row's
// first send, less kSlackMs for the clocks' grain: a loaded machine makes every byte late, never
// early. A read boundary ("these bytes came in a read of their own") holds on a loaded machine too,
// as long as the reader reads within kGapMs of the bytes before; the gap is the pause the fault makes.

using Fault = SimSource::Fault;
using FaultKind = SimSource::FaultKind;

constexpr unsigned kGapMs = 400;
constexpr unsigned kSlackMs = 25;
// Only a failing row waits this long: every read and wait of a passing row ends when its bytes came.
constexpr unsigned kDeadlineMs = 5000;

// The bytes received since the row's first send, each read's start among them and when it returned.
class WireLog {
public:
    explicit WireLog(RawClient& client) : client_(client) {}
    void Send(const std::string& bytes)
    {
        if (!started_) start_ = std::chrono::steady_clock::now();
        started_ = true;
        client_.Send(bytes);
    }
    long long MsSinceStart() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }
    struct Piece {
        std::string bytes;
        bool beginsRead;  // no read held these bytes together with the ones before them
        long long ms;     // when the read that brought the last of them returned
    };
    // The next n bytes, reading as needed (fewer when the link closed or the deadline passed).
    Piece Next(size_t n)
    {
        while (bytes_.size() < taken_ + n && ReadMore()) {}
        Piece piece{.bytes = bytes_.substr(taken_, n), .beginsRead = false, .ms = -1};
        for (const Read& read : reads_) {
            if (read.begin == taken_) piece.beginsRead = true;
            if (read.begin < taken_ + piece.bytes.size()) piece.ms = read.ms;
        }
        taken_ += piece.bytes.size();
        return piece;
    }
    // Whether the link closed with no byte after those taken.
    bool ClosesHere()
    {
        while (!closed_ && ReadMore()) {}
        return closed_ && taken_ == bytes_.size();
    }

private:
    bool ReadMore()
    {
        const std::string some = client_.ReadSome(&closed_);
        if (some.empty()) return false;
        reads_.push_back({.begin = bytes_.size(), .ms = MsSinceStart()});
        bytes_ += some;
        return true;
    }
    struct Read {
        size_t begin;
        long long ms;
    };
    RawClient& client_;
    std::chrono::steady_clock::time_point start_{};
    bool started_ = false;
    std::string bytes_;
    size_t taken_ = 0;
    std::vector<Read> reads_;
    bool closed_ = false;
};

// Whether bytes share a read with the bytes before them.
enum class Boundary { Any, SameRead, NewRead };
// What the source is asked before bytes are read: it must say yes, and not before they could be due.
enum class SourceSays { Nothing, RowRepliesSent, LaterLinesSent, LaterLinesBegun };

// One step of a row: a send, or the bytes that must come next, or the link's end.
struct WireStep {
    std::string send{};  // written as it is, line ends included
    std::string bytes{};
    Boundary boundary = Boundary::Any;
    unsigned notBeforeMs = 0;  // from the row's first send, for the bytes and for the source's word
    SourceSays asked = SourceSays::Nothing;
    bool closes = false;
};

struct Armed {
    const char* query;
    Fault fault;
};

struct FaultRow {
    const char* name;
    std::vector<Armed> armed;  // in this order
    std::vector<WireStep> steps;
    size_t due;   // RepliesDue at the row's end
    size_t sent;  // RepliesSent at the row's end, the count RowRepliesSent waits for
};

bool Ask(const SimSource& source, SourceSays asked, size_t rowReplies)
{
    switch (asked) {
    case SourceSays::Nothing: return true;
    case SourceSays::RowRepliesSent: return source.WaitForReplies(rowReplies, kDeadlineMs);
    case SourceSays::LaterLinesSent: return source.WaitForLaterLines(kDeadlineMs);
    case SourceSays::LaterLinesBegun: return source.WaitForLaterLinesBegun(kDeadlineMs);
    }
    return false;
}

constexpr const char* kIdentity = "Zelkor,1853eY,SN7,1.00";

void RunFaultRow(const FaultRow& row)
{
    SimSource source;
    ASSERT_TRUE(source.Start());
    source.SetIdentity(kIdentity);
    RawClient client(source.Port());
    ASSERT_TRUE(client.connected());
    client.SetReadDeadline(kDeadlineMs);
    for (const Armed& armed : row.armed) source.ArmFault(armed.query, armed.fault);
    WireLog wire(client);
    bool closed = false;
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const WireStep& step = row.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << (step.send.empty() ? "bytes " : "send ")
                                        << testing::PrintToString(step.send.empty() ? step.bytes : step.send));
        if (!step.send.empty()) {
            wire.Send(step.send);
            continue;
        }
        if (step.asked != SourceSays::Nothing) {
            EXPECT_TRUE(Ask(source, step.asked, row.sent)) << "the source never said these bytes were sent";
            EXPECT_GE(wire.MsSinceStart() + kSlackMs, step.notBeforeMs) << "the source said they were sent too early";
        }
        if (step.closes) {
            EXPECT_TRUE(wire.ClosesHere()) << "the link stays open, or more bytes came";
            closed = true;
            continue;
        }
        const WireLog::Piece piece = wire.Next(step.bytes.size());
        EXPECT_EQ(piece.bytes, step.bytes);
        if (step.boundary != Boundary::Any) {
            EXPECT_EQ(piece.beginsRead, step.boundary == Boundary::NewRead)
                << (piece.beginsRead ? "in a read of their own" : "in the read of the bytes before");
        }
        EXPECT_GE(piece.ms + kSlackMs, step.notBeforeMs) << "they came too early";
    }
    EXPECT_EQ(source.RepliesDue(), row.due);
    EXPECT_TRUE(source.WaitForReplies(row.sent, kDeadlineMs));
    EXPECT_EQ(source.RepliesSent(), row.sent);
    if (closed) return;
    // A query armed with nothing, answered next: the fault sent nothing more before it.
    const std::string answer = "0,\"No error\"\n";
    wire.Send("SYST:ERR?\n");
    EXPECT_EQ(wire.Next(answer.size()).bytes, answer) << "after the row's bytes";
}

TEST(SimSourceFaults, EachArmedFaultShowsOnTheWire)
{
    const std::string identity = std::string(kIdentity) + "\n";
    const FaultRow rows[] = {
        {.name = "Replace: the response is the text",
         .armed = {{"*OPC?", {.kind = FaultKind::Replace, .text = "#!%&/"}}},
         .steps = {{.send = "*OPC?\n"}, {.bytes = "#!%&/\n"}},
         .due = 1, .sent = 1},
        {.name = "Replace armed in lower case, the query inside a message: the whole response is the text",
         .armed = {{"*idn?", {.kind = FaultKind::Replace, .text = "#!%&/"}}},
         .steps = {{.send = "*OPC?;*IDN?\n"}, {.bytes = "#!%&/\n"}},
         .due = 1, .sent = 1},
        {.name = "Replace with ms: the text, not before ms",
         .armed = {{"*OPC?", {.kind = FaultKind::Replace, .text = "SINE,SQUARE,MYWAVE", .ms = kGapMs}}},
         .steps = {{.send = "*OPC?\n"}, {.bytes = "SINE,SQUARE,MYWAVE\n", .notBeforeMs = kGapMs, .asked = SourceSays::RowRepliesSent}},
         .due = 1, .sent = 1},
        {.name = "LineWhileLate: the line restMs after the query, in a read of its own, then the response not before ms",
         .armed = {{"*OPC?", {.kind = FaultKind::LineWhileLate, .text = "Zelkor,1853eY,SN7,1.00", .ms = 2 * kGapMs, .restMs = kGapMs}}},
         .steps = {{.send = "*OPC?\n"},
                   {.bytes = "Zelkor,1853eY,SN7,1.00\n", .boundary = Boundary::NewRead, .notBeforeMs = kGapMs},
                   {.bytes = "1\n", .boundary = Boundary::NewRead, .notBeforeMs = 2 * kGapMs, .asked = SourceSays::RowRepliesSent}},
         .due = 1, .sent = 1},
        {.name = "Late: the response not before ms",
         .armed = {{"*OPC?", {.kind = FaultKind::Late, .ms = kGapMs}}},
         .steps = {{.send = "*OPC?\n"}, {.bytes = "1\n", .notBeforeMs = kGapMs, .asked = SourceSays::RowRepliesSent}},
         .due = 1, .sent = 1},
        {.name = "ExtraLine: the response and the line in one send",
         .armed = {{"*OPC?", {.kind = FaultKind::ExtraLine, .text = "777"}}},
         .steps = {{.send = "*OPC?\n"}, {.bytes = "1\n"}, {.bytes = "777\n", .boundary = Boundary::SameRead}},
         .due = 1, .sent = 1},
        {.name = "CutLink: the first keep bytes, then the link closes; the reply is due, never sent",
         .armed = {{"*IDN?", {.kind = FaultKind::CutLink, .keep = 3}}},
         .steps = {{.send = "*IDN?\n"}, {.bytes = "Zel"}, {.closes = true}},
         .due = 1, .sent = 0},
        {.name = "LaterLine: the line ms after the response in a read of its own, the source serving on meanwhile",
         .armed = {{"*OPC?", {.kind = FaultKind::LaterLine, .text = "777", .ms = kGapMs}}},
         .steps = {{.send = "*OPC?\n"}, {.bytes = "1\n"}, {.send = "*IDN?\n"}, {.bytes = identity},
                   {.bytes = "777\n", .boundary = Boundary::NewRead, .notBeforeMs = kGapMs,
                    .asked = SourceSays::LaterLinesSent}},
         .due = 2, .sent = 2},
        {.name = "LaterLine with keep: its first keep bytes ms after the response, its rest restMs after them",
         .armed = {{"*OPC?",
                    {.kind = FaultKind::LaterLine, .text = "7771", .ms = kGapMs, .keep = 3, .restMs = kGapMs}}},
         .steps = {{.send = "*OPC?\n"}, {.bytes = "1\n"},
                   {.bytes = "777", .boundary = Boundary::NewRead, .notBeforeMs = kGapMs,
                    .asked = SourceSays::LaterLinesBegun},
                   {.bytes = "1\n", .boundary = Boundary::NewRead, .notBeforeMs = 2 * kGapMs,
                    .asked = SourceSays::LaterLinesSent}},
         .due = 1, .sent = 1},
        {.name = "Lost: no response, the next query answered",
         .armed = {{"*OPC?", {.kind = FaultKind::Lost}}},
         .steps = {{.send = "*OPC?\n"}, {.send = "*IDN?\n"}, {.bytes = identity, .asked = SourceSays::RowRepliesSent}},
         .due = 1, .sent = 1},
        {.name = "times 2: two responses faulted, the third whole",
         .armed = {{"*OPC?", {.kind = FaultKind::Replace, .text = "#", .times = 2}}},
         .steps = {{.send = "*OPC?\n*OPC?\n*OPC?\n"}, {.bytes = "#\n#\n1\n"}},
         .due = 3, .sent = 3},
        {.name = "times -1: every response faulted",
         .armed = {{"*OPC?", {.kind = FaultKind::Replace, .text = "#", .times = -1}}},
         .steps = {{.send = "*OPC?\n*OPC?\n*OPC?\n"}, {.bytes = "#\n#\n#\n"}},
         .due = 3, .sent = 3},
        {.name = "two faults armed on one query: each serves its times, in the order armed",
         .armed = {{"*OPC?", {.kind = FaultKind::Replace, .text = "#"}},
                   {"*OPC?", {.kind = FaultKind::ExtraLine, .text = "777"}}},
         .steps = {{.send = "*OPC?\n*OPC?\n*OPC?\n"}, {.bytes = "#\n1\n777\n1\n"}},
         .due = 3, .sent = 3},
        {.name = "LineFirst: the line, then in a read of its own the response not before ms; the line is no reply",
         .armed = {{"*IDN?", {.kind = FaultKind::LineFirst, .text = "Zelkor,1853eY,SN7,1.00 ready", .ms = kGapMs}}},
         .steps = {{.send = "*IDN?\n"}, {.bytes = "Zelkor,1853eY,SN7,1.00 ready\n"},
                   {.bytes = identity, .boundary = Boundary::NewRead, .notBeforeMs = kGapMs,
                    .asked = SourceSays::RowRepliesSent}},
         .due = 1, .sent = 1},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        RunFaultRow(row);
    }
}

// ---- answer forms -------------------------------------------------------------------------------
//
// How each form answers a line of several queries, byte for byte, and the command error a header it
// does not know leaves; every form answers a line of one query alike. Each row runs on a source of its
// own (the errors a row queues stay its own).

struct FormRow {
    const char* name;
    std::optional<SimSource::AnswerForm> form;  // none: the source as it starts
    const char* message;
    std::string bytes;  // everything the message draws, line ends included
    const char* eventStatus;  // "*ESR?" then
    const char* error;        // "SYST:ERR?" then
};

TEST(SimSourceAnswerForms, EachFormOnTheWire)
{
    using Form = SimSource::AnswerForm;
    const std::string id = kIdentity;
    const char* const kNoError = "0,\"No error\"";
    const char* const kUndefined = "-113,\"Undefined header\"";
    const FormRow rows[] = {
        {"as it starts: joined by \";\"", std::nullopt, "*IDN?;*ESE?;*SRE?", id + ";0;0\n", "0", kNoError},
        {"as it starts: a command and queries", std::nullopt, "*ESE 16;*ESE?;*OPC?", "16;1\n", "0", kNoError},
        {"joined by \";\"", Form::Semicolon, "*IDN?;*ESE?;*SRE?", id + ";0;0\n", "0", kNoError},
        {"joined by \",\"", Form::Comma, "*IDN?;*ESE?;*SRE?", id + ",0,0\n", "0", kNoError},
        {"joined by \",\": a command and queries", Form::Comma, "*ESE 16;*ESE?;*OPC?", "16,1\n", "0", kNoError},
        {"joined by \",\": one query", Form::Comma, "*IDN?", id + "\n", "0", kNoError},
        {"no \"*SRE\": the other units answered", Form::NoServiceEnable, "*IDN?;*ESE?;*SRE?", id + ";0\n", "32", kUndefined},
        {"no \"*SRE\": its query alone draws nothing", Form::NoServiceEnable, "*SRE?", "", "32", kUndefined},
        {"no \"*SRE\": nor its command", Form::NoServiceEnable, "*SRE 32", "", "32", kUndefined},
        {"no \"*SRE\": \"*ESE\" known", Form::NoServiceEnable, "*ESE 16;*ESE?", "16\n", "0", kNoError},
        {"neither \"*ESE\" nor \"*SRE\": the identity alone", Form::NoEnables, "*IDN?;*ESE?;*SRE?", id + "\n", "32", kUndefined},
        {"neither \"*ESE\" nor \"*SRE\": \"*ESE?\" alone draws nothing", Form::NoEnables, "*ESE?", "", "32", kUndefined},
        {"neither \"*ESE\" nor \"*SRE\": \"*OPC?\" known", Form::NoEnables, "*OPC?", "1\n", "0", kNoError},
        {"a line per answer", Form::LinePerAnswer, "*IDN?;*ESE?;*SRE?", id + "\n0\n0\n", "0", kNoError},
        {"a line per answer: a command and queries", Form::LinePerAnswer, "*ESE 16;*ESE?;*OPC?;*SRE?", "16\n1\n0\n", "0", kNoError},
        {"a line per answer: one query", Form::LinePerAnswer, "*IDN?", id + "\n", "0", kNoError},
    };
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.name);
        SimSource source;
        ASSERT_TRUE(source.Start());
        source.SetIdentity(kIdentity);
        if (row.form) source.SetAnswerForm(*row.form);
        RawClient client(source.Port());
        ASSERT_TRUE(client.connected());
        client.SetReadDeadline(kDeadlineMs);
        client.Send(std::string(row.message) + "\n");
        EXPECT_EQ(client.ReadBytes(row.bytes.size()), row.bytes);
        // Answered next: the message drew nothing more.
        EXPECT_EQ(client.Query("*ESR?"), row.eventStatus);
        EXPECT_EQ(client.Query("SYST:ERR?"), row.error);
        EXPECT_EQ(source.Transcript(), (std::vector<std::string>{row.message, "*ESR?", "SYST:ERR?"}));
    }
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

// A test that times when its line reaches the source waits for the line, not for a guessed time.
TEST_F(SimSourceTest, SaysWhenItsLinesHaveCome)
{
    EXPECT_FALSE(source.WaitForLines(1, 0));
    client->Send("*CLS\n*ESE 4\n");
    EXPECT_TRUE(source.WaitForLines(2, 5000));
    EXPECT_EQ(source.Transcript(), (std::vector<std::string>{"*CLS", "*ESE 4"}));
    EXPECT_FALSE(source.WaitForLines(3, 0));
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

// An instrument switched off mid-session resets its links: the client's next write fails at once,
// with no read of its own to wait out; switched on again, it serves on its port as before.
TEST_F(SimSourceTest, ResetsItsLinksAndServesAgainOnItsPort)
{
    EXPECT_EQ(client->Query("*OPC?"), "1");
    const uint16_t port = source.Port();
    source.Stop(zk::sim::SimSource::LinkEnd::Reset);
    EXPECT_EQ(client->SendError("*OPC?\n"), WSAECONNRESET);
    ASSERT_TRUE(source.Start(port));
    RawClient again(port);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.Query("*IDN?"), "Zelkor,1853eY,SN000001,1.00");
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
