// The reply rules as a C caller meets them, over the socket and a serial port (the program runs under
// testsupport/serial_link.py): one lost reply, then another, on instruments that answer the recovery's
// "*IDN?;*ESE?;*ESE?" in each form the simulated source knows, and the caller's direct write after a
// direct read that timed out or took a line beginning with the instrument's maker and model. The same
// cases through COM are in module/tests/reply_sync_test.cpp; here the C functions' own road (the
// session, the attribute functions, viWrite and viRead) is on trial. Built beside the driver's DLL
// (its C functions are linked through the import library), run with the driver and the VISA-COM layer
// registered.
#include "c_api/ZelkorACPwr.h"
#include "simsource/sim_source.h"
#include "testsupport/answer_forms.h"
#include "testsupport/serial_link.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zk::test::ivic_reply_forms {
namespace {

using sim::SimSource;
using FaultKind = SimSource::FaultKind;

// Short, so that the lost reply's call waits little.
constexpr long kTimeoutMs = 300;
constexpr char kIdentity[] = "Zelkor,3501eY,SN000001,1.00";
constexpr char kOptions[] = "Simulate=false, DriverSetup=Model=3501eY";

enum class Link { Socket, Serial };
const Link kLinks[] = {Link::Socket, Link::Serial};
const char* Name(Link link) { return link == Link::Socket ? "Socket" : "Serial"; }

// A C session on a source of its own, over the socket or a serial port carried to it.
class CSession {
public:
    ~CSession()
    {
        if (vi_) (void)ZelkorACPwr_close(vi_);
        source_.Stop();
    }
    // Empty when the session is open; else why not.
    std::string Open(Link link)
    {
        source_.SetIdentity(kIdentity);
        source_.SetSetting("SYST:CHAS", "7");
        if (!source_.Start()) return "the simulated source cannot listen";
        std::string resource = source_.Resource();
        if (link == Link::Serial) {
            link_ = std::make_unique<SerialLink>(source_);
            if (link_->Resource().empty()) return "no serial link: " + link_->Error();
            resource = link_->Resource();
        }
        const ViStatus status = ZelkorACPwr_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, kOptions, &vi_);
        if (status < 0) {
            vi_ = 0;
            return "Initialize failed: " + std::to_string(status);
        }
        if (ZelkorACPwr_SetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, kTimeoutMs) < 0) return "the I/O timeout";
        return {};
    }
    SimSource& Source() { return source_; }
    ViSession Vi() const { return vi_; }
    bool SetTimeout(long ms) { return ZelkorACPwr_SetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_IO_TIMEOUT, ms) >= 0; }
    // The description of the last failure, cleared.
    std::string TakeError()
    {
        ViStatus code = 0;
        ViChar text[1024] = "";
        (void)ZelkorACPwr_GetError(vi_, &code, sizeof text, text);
        (void)ZelkorACPwr_ClearError(vi_);
        return text;
    }
    // A driver call and its answer as text; status < 0: it failed.
    struct Reading {
        ViStatus status;
        std::string value;
    };
    Reading ChassisCount()
    {
        ViInt32 v = 0;
        const ViStatus status = ZelkorACPwr_GetAttributeViInt32(vi_, "", ZELKORACPWR_ATTR_SYSTEM_CHASSIS_COUNT, &v);
        return {status, std::to_string(v)};
    }
    Reading Temperature()
    {
        ViReal64 v = 0;
        const ViStatus status = ZelkorACPwr_GetAttributeViReal64(vi_, "", ZELKORACPWR_ATTR_SYSTEM_TEMPERATURE, &v);
        return {status, std::to_string(v)};
    }
    Reading ScpiVersion()
    {
        ViChar v[256] = "";
        const ViStatus status = ZelkorACPwr_GetAttributeViString(vi_, "", ZELKORACPWR_ATTR_SYSTEM_SCPI_VERSION, sizeof v, v);
        return {status, v};
    }
    ViStatus Write(std::string bytes)
    {
        ViInt64 written = 0;
        const ViStatus status = ZelkorACPwr_viWrite(vi_, reinterpret_cast<ViByte*>(bytes.data()), static_cast<ViInt32>(bytes.size()), &written);
        EXPECT_EQ(written, static_cast<ViInt64>(bytes.size()));
        return status;
    }
    Reading Read()
    {
        ViByte buffer[256] = {};
        ViInt64 count = 0;
        const ViStatus status = ZelkorACPwr_viRead(vi_, sizeof buffer, buffer, &count);
        return {status, std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count > 0 ? count : 0))};
    }

private:
    SimSource source_;
    std::unique_ptr<SerialLink> link_;
    ViSession vi_ = 0;
};

class ReplyFormsThroughC : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// One lost reply, and then another, on each instrument: the faulted call fails, the next call is right
// and follows the recovery's lines as the rules have them (the sync query; where the identity came
// without the numbers, "*IDN?" too the session's first time and "*IDN?" alone after), and the calls
// after it have their own answers.
TEST_P(ReplyFormsThroughC, ALostReplyFailsItsCallAlone)
{
    const auto [link, index] = GetParam();
    const InstrumentForm& form = kInstrumentForms[index];
    CSession s;
    const std::string why = s.Open(link);
    ASSERT_TRUE(why.empty()) << why;
    s.Source().SetAnswerForm(form.form);
    const CSession::Reading temperature = s.Temperature(), version = s.ScpiVersion();
    ASSERT_GE(temperature.status, 0) << s.TakeError();
    ASSERT_GE(version.status, 0) << s.TakeError();
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "the session's first lost reply" : "a second lost reply");
        s.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
        s.Source().ClearTranscript();
        EXPECT_LT(s.Temperature().status, 0);
        (void)s.TakeError();
        const CSession::Reading next = s.ChassisCount();
        EXPECT_GE(next.status, 0) << s.TakeError();
        EXPECT_EQ(next.value, "7");
        std::vector<std::string> wire{"SYST:TEMP?"};
        for (const std::string& line : RecoveryLines(form, first)) wire.push_back(line);
        wire.push_back("SYST:CHAS?");
        EXPECT_EQ(s.Source().Transcript(), wire);
        for (int round = 0; round < 2; ++round) {
            const CSession::Reading t = s.Temperature(), v = s.ScpiVersion(), c = s.ChassisCount();
            EXPECT_GE(t.status, 0) << s.TakeError();
            EXPECT_EQ(t.value, temperature.value);
            EXPECT_GE(v.status, 0) << s.TakeError();
            EXPECT_EQ(v.value, version.value);
            EXPECT_GE(c.status, 0) << s.TakeError();
            EXPECT_EQ(c.value, "7");
        }
    }
    EXPECT_EQ(s.Source().FaultsServed(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Links, ReplyFormsThroughC, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kInstrumentForms))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" + kInstrumentForms[std::get<1>(info.param)].name;
                         });

class DirectWritesThroughC : public testing::TestWithParam<Link> {};

// viWrite is never held back: after the caller's query that drew no answer and whose viRead timed out,
// and after a viRead of a healthy answer that begins with the instrument's maker and model, the next
// line written reaches the instrument long before the I/O timeout (5 s for the write, so that a write
// that waited it shows beyond doubt) could have passed, and its answer is the next viRead's.
TEST_P(DirectWritesThroughC, AreNeverHeldBack)
{
    constexpr long kLongTimeoutMs = 5000;
    const std::string text = "Zelkor,3501eY,TEXT 7";
    CSession s;
    const std::string why = s.Open(GetParam());
    ASSERT_TRUE(why.empty()) << why;
    for (bool timedOut : {true, false}) {
        SCOPED_TRACE(timedOut ? "after a query that drew no answer, its read timed out"
                              : "after a direct read of a line that begins with the maker and model");
        if (timedOut) {
            EXPECT_GE(s.Write("SYST:BOGUS?\n"), 0) << s.TakeError();
            EXPECT_EQ(s.Read().status, static_cast<ViStatus>(0x80000000));  // VISA-COM's timeout, which C has no status for
            (void)s.TakeError();
        } else {
            s.Source().ArmFault("SYST:VERS?", {.kind = FaultKind::Replace, .text = text});
            EXPECT_GE(s.Write("SYST:VERS?\n"), 0) << s.TakeError();
            const CSession::Reading read = s.Read();
            EXPECT_GE(read.status, 0) << s.TakeError();
            EXPECT_EQ(read.value, text + "\n");
        }
        ASSERT_TRUE(s.SetTimeout(kLongTimeoutMs));
        std::vector<std::string> lines = s.Source().Transcript();
        const ULONGLONG start = GetTickCount64();
        EXPECT_GE(s.Write("SYST:CHAS?\n"), 0) << s.TakeError();
        EXPECT_TRUE(s.Source().WaitForLines(lines.size() + 1, kLongTimeoutMs * 2));
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_LT(took, static_cast<ULONGLONG>(kLongTimeoutMs)) << "the line reached the instrument " << took << " ms after the write began";
        lines.push_back("SYST:CHAS?");
        EXPECT_EQ(s.Source().Transcript(), lines) << "the write sent nothing before the caller's line";
        const CSession::Reading answer = s.Read();
        EXPECT_GE(answer.status, 0) << s.TakeError();
        EXPECT_EQ(answer.value, "7\n");
        ASSERT_TRUE(s.SetTimeout(kTimeoutMs));
        const CSession::Reading next = s.ChassisCount();
        EXPECT_GE(next.status, 0) << s.TakeError();
        EXPECT_EQ(next.value, "7");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, DirectWritesThroughC, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<Link>& info) { return std::string(Name(info.param)); });

} // namespace
} // namespace zk::test::ivic_reply_forms
