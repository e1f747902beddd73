// The reply rules as a C caller meets them, over the socket and a serial port (the program runs under
// testsupport/serial_link.py): one lost reply, then another, on instruments that answer the recovery's
// "*IDN?;*ESE?;*ESE?" in each form the simulated source knows; an instrument that changes its form
// mid-session; a line shaped like the recovery's answer sent on its own by one that answers with its
// identity alone; one that joins the numbers taken for one that answers with its identity alone; and
// the caller's direct write after a direct read that timed out or took a line beginning with the
// instrument's maker and model. The same cases through COM are in module/tests/reply_sync_test.cpp;
// here the C functions' own road (the session, the attribute functions, viWrite and viRead) is on
// trial. Built beside the driver's DLL (its C functions are linked through the import library), run
// with the driver and the VISA-COM layer registered, each group of cases as a test of its own.
#include "c_api/ZelkorACPwr.h"
#include "simsource/sim_source.h"
#include "testsupport/answer_forms.h"
#include "testsupport/serial_link.h"
#include <gtest/gtest.h>
#include <algorithm>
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
void PrintTo(Link link, std::ostream* os) { *os << Name(link); }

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
    // Waits until everything the source has sent so far waits at the driver's end of the link.
    bool WaitDelivered() { return !link_ || link_->WaitDelivered(); }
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

// The answers of the calls the cases make, read before any fault.
struct OwnAnswers {
    std::string temperature, version;
};

// Opens the session on `link`, the instrument answering in `form`, and reads those answers.
OwnAnswers OpenAndReadOwnAnswers(CSession& s, Link link, sim::AnswerForm form)
{
    const std::string why = s.Open(link);
    if (!why.empty()) {
        ADD_FAILURE() << why;
        return {};
    }
    s.Source().SetAnswerForm(form);
    const CSession::Reading temperature = s.Temperature(), version = s.ScpiVersion();
    EXPECT_GE(temperature.status, 0) << s.TakeError();
    EXPECT_GE(version.status, 0) << s.TakeError();
    return {temperature.value, version.value};
}

// The calls after a faulted call: the SCPI version (which takes any message for its value, so that an
// answer owed to another query shows), then the temperature, the SCPI version and the chassis count
// twice over. Up to `mayFail` of them may fail before the last round; every call of the last round is
// right, and no call succeeds with another's answer.
testing::AssertionResult CallsAfterAreRight(CSession& s, const OwnAnswers& own, int mayFail)
{
    std::string faults;
    int failed = 0, call = 0;
    const auto check = [&](bool lastRound, const char* name, const CSession::Reading& r, const std::string& expected) {
        if (r.status < 0) {
            const std::string why = s.TakeError();
            if (++failed > mayFail || lastRound) faults += "\n  call " + std::to_string(call) + " (" + name + ") failed: " + why;
        } else if (r.value != expected) {
            faults += "\n  call " + std::to_string(call) + " (" + name + ") answered " + r.value + ", its own " + expected;
        }
        ++call;
    };
    check(false, "SCPI version", s.ScpiVersion(), own.version);
    for (int round = 0; round < 2; ++round) {
        check(round == 1, "temperature", s.Temperature(), own.temperature);
        check(round == 1, "SCPI version", s.ScpiVersion(), own.version);
        check(round == 1, "chassis count", s.ChassisCount(), "7");
    }
    if (faults.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << failed << " of the calls after the fault failed, " << mayFail << " may:" << faults;
}

// A lost reply (the temperature's), then the calls after it: the faulted call fails, the next (the
// chassis count) is right and the first whose query follows the recovery's `lines` on the wire, and
// the calls after it are right (up to `mayFail` of them failing first).
void ExpectALostReplyRecoveredBy(CSession& s, const OwnAnswers& own, const std::vector<std::string>& lines, int mayFail)
{
    const size_t served = s.Source().FaultsServed();
    s.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
    s.Source().ClearTranscript();
    EXPECT_LT(s.Temperature().status, 0);
    (void)s.TakeError();
    const CSession::Reading next = s.ChassisCount();
    EXPECT_GE(next.status, 0) << s.TakeError();
    EXPECT_EQ(next.value, "7");
    std::vector<std::string> wire{"SYST:TEMP?"};
    wire.insert(wire.end(), lines.begin(), lines.end());
    wire.push_back("SYST:CHAS?");
    EXPECT_EQ(s.Source().Transcript(), wire);
    EXPECT_EQ(s.Source().FaultsServed(), served + 1);
    EXPECT_TRUE(CallsAfterAreRight(s, own, mayFail));
}

// The name of a case of a link and a row of a table.
template <typename Row, size_t N>
std::string CaseName(const testing::TestParamInfo<std::tuple<Link, size_t>>& info, const Row (&rows)[N])
{
    return std::string(Name(std::get<0>(info.param))) + "_" + rows[std::get<1>(info.param)].name;
}

class ReplyFormsThroughC : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// One lost reply, and then another, on each instrument: the faulted call fails, the next call is right
// and follows the recovery's lines as the rules have them (the sync query; where the identity comes
// without the numbers, "*IDN?" too, each time), and the calls after it have their own answers.
TEST_P(ReplyFormsThroughC, ALostReplyFailsItsCallAlone)
{
    const auto [link, index] = GetParam();
    const InstrumentForm& form = kInstrumentForms[index];
    CSession s;
    const OwnAnswers own = OpenAndReadOwnAnswers(s, link, form.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "the session's first lost reply" : "a second lost reply");
        ExpectALostReplyRecoveredBy(s, own, RecoveryLines(form), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplyFormsThroughC, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kInstrumentForms))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kInstrumentForms); });

class FormChangesThroughC : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// The instrument changes how it answers once the session has learned it (a lost reply and its
// recovery), then loses a reply, and another: each faulted call fails, the next call is right, at most
// one more fails (none with these forms), none takes another's answer, and the recoveries send the
// lines the rules have: "*IDN?" right behind the sync query after a recovery that ended at the identity
// alone, asked when the identity alone comes after one that ended at the numbers.
TEST_P(FormChangesThroughC, ALostReplyAfterTheChange)
{
    const auto [link, index] = GetParam();
    const InstrumentForm& from = FormOf(kFormChanges[index].from);
    const InstrumentForm& to = FormOf(kFormChanges[index].to);
    CSession s;
    const OwnAnswers own = OpenAndReadOwnAnswers(s, link, from.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    {
        SCOPED_TRACE(std::string("the session learns an instrument with ") + from.what);
        ExpectALostReplyRecoveredBy(s, own, RecoveryLines(from), 1);
    }
    s.Source().SetAnswerForm(to.form);
    {
        SCOPED_TRACE(std::string("the first lost reply after the change to ") + to.what);
        ExpectALostReplyRecoveredBy(s, own, RecoveryLines(to, !from.joins), 1);
    }
    SCOPED_TRACE(std::string("the second lost reply after the change to ") + to.what);
    ExpectALostReplyRecoveredBy(s, own, RecoveryLines(to, !to.joins), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, FormChangesThroughC, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kFormChanges))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kFormChanges); });

class UnaskedSyncLineThroughC : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// A line shaped like a recovery's answer ("<identity>;0;0"), sent on its own by an instrument that
// answers the recovery with its identity alone, once the session has learned it (testsupport/
// answer_forms.h: when). At most the faulted call and one more fail, no call succeeds with another's
// answer, and the calls after are right; so are those after the next lost reply, whose recovery asks
// "*IDN?" too.
TEST_P(UnaskedSyncLineThroughC, IsNoAnswerOfTheCalls)
{
    const auto [link, index] = GetParam();
    const SyncShapedCase& row = kSyncShapedCases[index];
    const InstrumentForm& form = FormOf(sim::AnswerForm::NoEnables);
    const std::string line = std::string(kIdentity) + ";0;0";
    CSession s;
    const OwnAnswers own = OpenAndReadOwnAnswers(s, link, form.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    {
        SCOPED_TRACE("the session learns the instrument");
        ExpectALostReplyRecoveredBy(s, own, RecoveryLines(form), 0);
    }
    const size_t served = s.Source().FaultsServed();
    if (row.when == SyncShapedLine::InStep) {
        s.Source().SendUnasked(line);
        EXPECT_TRUE(s.WaitDelivered());
    }
    s.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
    // The first message asking the identity after the lost reply is the recovery's sync query.
    if (row.when == SyncShapedLine::DuringARecovery) s.Source().ArmFault("*IDN?", {.kind = FaultKind::LaterLine, .text = line});
    EXPECT_LT(s.Temperature().status, 0);
    (void)s.TakeError();
    if (row.when == SyncShapedLine::OutOfStep) {
        s.Source().SendUnasked(line);
        EXPECT_TRUE(s.WaitDelivered());
    }
    EXPECT_TRUE(CallsAfterAreRight(s, own, 1));
    EXPECT_EQ(s.Source().FaultsServed(), served + (row.when == SyncShapedLine::DuringARecovery ? 2u : 1u));
    EXPECT_TRUE(s.Source().WaitForLaterLines(5000));
    EXPECT_TRUE(s.WaitDelivered());
    SCOPED_TRACE("the next lost reply");
    ExpectALostReplyRecoveredBy(s, own, RecoveryLines(form), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, UnaskedSyncLineThroughC, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kSyncShapedCases))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kSyncShapedCases); });

class TakenForIdentityAloneThroughC : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// An instrument that joins the numbers, taken for one that answers with its identity alone: a lost
// reply, then the answers to the next two recoveries' sync queries lost, the second recovery ending at
// the answer to the "*IDN?" it asked right behind (its first heard nothing). Then, on one session each
// (testsupport/answer_forms.h): a lost reply, whose recovery asks "*IDN?" right behind its sync query
// and ends at the sync line, the next sending the sync query alone; or the instrument's identity line
// sent on its own while the temperature's reply is late (the line at 1.2 I/O timeouts, the reply at
// 1.5, both during the next call's recovery): the line ends nothing, no call succeeds with another's
// answer.
TEST_P(TakenForIdentityAloneThroughC, CallsKeepTheirAnswers)
{
    const auto [link, index] = GetParam();
    const TakenAloneCase& row = kTakenAloneCases[index];
    const InstrumentForm& form = FormOf(row.form);
    const std::string recovery = RecoveryLines(form).front();
    CSession s;
    const OwnAnswers own = OpenAndReadOwnAnswers(s, link, form.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    s.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
    s.Source().ArmFault("*IDN?", {.kind = FaultKind::Lost, .times = 2});
    s.Source().ClearTranscript();
    EXPECT_LT(s.Temperature().status, 0);
    (void)s.TakeError();
    EXPECT_LT(s.ChassisCount().status, 0);  // its recovery heard nothing
    (void)s.TakeError();
    const CSession::Reading inStep = s.ChassisCount();
    EXPECT_GE(inStep.status, 0) << s.TakeError();
    EXPECT_EQ(inStep.value, "7");
    // The second sync query asks one number more: the first one's answer may still come.
    EXPECT_EQ(s.Source().Transcript(), (std::vector<std::string>{"SYST:TEMP?", recovery, recovery + ";*ESE?", "*IDN?", "SYST:CHAS?"}));
    EXPECT_EQ(s.Source().FaultsServed(), 3u);
    if (row.then == AfterTakenAlone::ALostReply) {
        {
            SCOPED_TRACE("the first lost reply after");
            ExpectALostReplyRecoveredBy(s, own, RecoveryLines(form, true), 1);
        }
        SCOPED_TRACE("the second lost reply after");
        ExpectALostReplyRecoveredBy(s, own, RecoveryLines(form), 1);
        return;
    }
    SCOPED_TRACE("an identity line on its own while a reply is late");
    s.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::LineWhileLate, .text = kIdentity, .ms = kTimeoutMs * 3 / 2,
                                       .restMs = kTimeoutMs * 6 / 5});
    s.Source().ClearTranscript();
    EXPECT_LT(s.Temperature().status, 0);
    (void)s.TakeError();
    EXPECT_TRUE(CallsAfterAreRight(s, own, 1));
    EXPECT_EQ(s.Source().FaultsServed(), 4u);
    // The call after recovers by the lines the rules have, then sends its query.
    std::vector<std::string> wire{"SYST:TEMP?"};
    for (const std::string& line : RecoveryLines(form, true)) wire.push_back(line);
    wire.push_back("SYST:VERS?");
    const std::vector<std::string> sent = s.Source().Transcript();
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(std::min(sent.size(), wire.size()))), wire);
}

INSTANTIATE_TEST_SUITE_P(Links, TakenForIdentityAloneThroughC, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kTakenAloneCases))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kTakenAloneCases); });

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
