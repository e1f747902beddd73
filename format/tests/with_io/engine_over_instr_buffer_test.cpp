// The engines over the real instrument buffer, with a device that delivers each reply in the chunks a
// test places: the buffer hides the read terminator at the end of a message and switches the
// termination character off for binary data, and the engines must still read every field, push back
// across the hidden terminator and never start a device read past the reply.
#include "io/reply_state.h"
#include "format/formatted_io.h"
#include "io/instr_buffer.h"
#include "io/tests/session_side.h"
#include "testsupport/recording_reporter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace zk::test::format_engine_over_instr_buffer {
namespace {

using namespace std::string_literals;

constexpr HRESULT kTimeout = static_cast<HRESULT>(0xBFFF0015);

// Device reads come from a queue of (bytes, status); a read with nothing queued is the one that
// would wait for the timeout, and is counted.
class ChunkDevice final : public ILowLevelIo {
public:
    struct Chunk {
        std::string bytes;
        HRESULT status;  // kMoreData: the message goes on; S_OK: END
    };
    std::deque<Chunk> chunks;
    std::string written;
    int readsPastReply = 0;
    bool termChar = true;
    bool sendEnd = true;

    HRESULT SetTerminationCharacterEnabled(bool e) override { termChar = e; return S_OK; }
    HRESULT GetTerminationCharacterEnabled(bool* e) override { *e = termChar; return S_OK; }
    HRESULT SetSendEndEnabled(bool e) override { sendEnd = e; return S_OK; }
    HRESULT GetSendEndEnabled(bool* e) override { *e = sendEnd; return S_OK; }
    HRESULT LowLevelRead(SAFEARRAY**, long, long) override { return Unexpected(); }
    HRESULT LowLevelRead(BYTE*, long, long*, long) override { return Unexpected(); }
    HRESULT LowLevelReadNoPoll(SAFEARRAY**, long, long) override { return Unexpected(); }
    HRESULT LowLevelReadNoPoll(BYTE* p, long count, long* actual, long) override
    {
        if (actual) *actual = 0;
        if (chunks.empty()) {
            ++readsPastReply;
            return kTimeout;
        }
        Chunk& c = chunks.front();
        const size_t n = std::min(c.bytes.size(), static_cast<size_t>(count));
        std::memcpy(p, c.bytes.data(), n);
        if (actual) *actual = static_cast<long>(n);
        if (n < c.bytes.size()) {
            c.bytes.erase(0, n);
            return kMoreData;
        }
        const HRESULT status = c.status;
        chunks.pop_front();
        return status;
    }
    HRESULT LowLevelReadString(BSTR*, long, long) override { return Unexpected(); }
    HRESULT LowLevelReadString(CStrA&, long, long) override { return Unexpected(); }
    HRESULT LowLevelReadStringNoPoll(BSTR* out, long count, long) override
    {
        BYTE buf[1000];
        long n = 0;
        const HRESULT hr = LowLevelReadNoPoll(buf, count < 1000 ? count : 1000, &n, -2);
        *out = SysAllocStringLen(nullptr, 0);
        return hr;
    }
    HRESULT LowLevelReadStringNoPoll(CStrA&, long, long) override { return Unexpected(); }
    HRESULT LowLevelWrite(SAFEARRAY*, long, long*, long) override { return Unexpected(); }
    HRESULT LowLevelWrite(const BYTE*, long, long*, long) override { return Unexpected(); }
    HRESULT LowLevelWriteNoPoll(SAFEARRAY*, long, long*, long) override { return Unexpected(); }
    HRESULT LowLevelWriteNoPoll(const BYTE* p, long count, long* actual, long) override
    {
        written.append(reinterpret_cast<const char*>(p), static_cast<size_t>(count));
        if (sendEnd) written += "<END>";
        if (actual) *actual = count;
        return S_OK;
    }
    HRESULT LowLevelWriteString(BSTR, long*, long) override { return Unexpected(); }
    HRESULT LowLevelWriteString(const CStrA&, long*, long) override { return Unexpected(); }
    HRESULT LowLevelWriteStringNoPoll(BSTR, long*, long) override { return Unexpected(); }
    HRESULT LowLevelWriteStringNoPoll(const CStrA&, long*, long) override { return Unexpected(); }

private:
    HRESULT Unexpected()
    {
        ADD_FAILURE() << "unexpected device call";
        return E_NOTIMPL;
    }
};

struct Rig {
    FakeSession session;
    ChunkDevice device;
    ReplyState replies;
    TestSessionSide time;
    CInstrBuffer buffer{&device, &session.reporter, replies, time, "\n", 1, "\n", 1};
    explicit Rig(std::vector<ChunkDevice::Chunk> reply)
    {
        for (auto& c : reply) device.chunks.push_back(c);
        session.calls.push_back({&IID_NULL, "", "Test", "ITest.Test"});
    }
};

TEST(EngineOverInstrBuffer, FieldsPushedBackAcrossTheHiddenTerminatorAreReadAgain)
{
    Rig rig({{"1 ,2\n", S_OK}});
    long a = -9, b = -9;
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&rig.buffer, nullptr, "%d , %d", &a, &b));
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(0, rig.device.readsPastReply);
}

TEST(EngineOverInstrBuffer, ARealReplyAndAListOverChunks)
{
    Rig scalar({{"230.000000\n", S_OK}});
    double v = 0;
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&scalar.buffer, nullptr, "%lf", &v));
    EXPECT_EQ(230.0, v);

    Rig list({{"1.5,2.", kMoreData}, {"5,-3e1\n", S_OK}});
    double values[4] = {0, 0, 0, 99};
    int32_t count = 3;
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&list.buffer, nullptr, "%,#lf", &count, values));
    EXPECT_EQ(3, count);
    EXPECT_EQ(1.5, values[0]);
    EXPECT_EQ(2.5, values[1]);
    EXPECT_EQ(-30.0, values[2]);
    EXPECT_EQ(99.0, values[3]);
    EXPECT_EQ(0, list.device.readsPastReply);
}

TEST(EngineOverInstrBuffer, AReplyThatEndsEarlyLeavesLaterOutputsAndStartsNoRead)
{
    Rig rig({{"1,2\n", S_OK}});
    long a = -9, b = -9, c = -9;
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&rig.buffer, nullptr, "%d,%d,%d", &a, &b, &c));
    EXPECT_EQ(2, b);
    EXPECT_EQ(-9, c);
    EXPECT_EQ(0, rig.device.readsPastReply);
}

TEST(EngineOverInstrBuffer, BlockDataMayHoldTerminatorBytes)
{
    Rig rig({{"#14\n\x01\n\x02", kMoreData}, {"\n", S_OK}});
    BYTE data[4] = {};
    int32_t count = 4;
    const HRESULT hr = CFormattedIo::Scanf(&rig.buffer, nullptr, "%#b", &count, data);
    EXPECT_TRUE(hr == S_OK || hr == kMoreData) << hr;
    EXPECT_EQ(4, count);
    EXPECT_EQ("\n\x01\n\x02"s, std::string(reinterpret_cast<char*>(data), 4));
    EXPECT_TRUE(rig.device.termChar) << "termination character restored";
}

TEST(EngineOverInstrBuffer, LinesAndWords)
{
    Rig rig({{"L1\nL2\n", S_OK}});
    char first[8] = {}, second[8] = {};
    EXPECT_EQ(S_OK, CFormattedIo::Scanf(&rig.buffer, nullptr, "%8T%8T", first, second));
    EXPECT_STREQ("L1\n", first);
    EXPECT_STREQ("L2", second);
}

TEST(EngineOverInstrBuffer, ABlockEndingInTheTerminatorByteStillGetsItsTerminator)
{
    Rig rig({});
    const BYTE data[1] = {'\n'};
    ASSERT_EQ(S_OK, CFormattedIo::Printf(&rig.buffer, nullptr, "DATA %1b", data));
    ASSERT_EQ(S_OK, rig.buffer.FlushWrite(true));
    EXPECT_EQ("DATA #11\n\n<END>", rig.device.written);
}

TEST(EngineOverInstrBuffer, ALineFeedInATemplateSendsTheMessage)
{
    Rig rig({});
    ASSERT_EQ(S_OK, CFormattedIo::Printf(&rig.buffer, nullptr, "VOLT %0.15lg\n", 230.0));
    EXPECT_EQ("VOLT 230\n<END>", rig.device.written);
}

} // namespace
} // namespace zk::test::format_engine_over_instr_buffer
