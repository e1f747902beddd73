// The reply scenarios a caller meets on either road, written once: through COM
// (module/tests/reply_sync_test.cpp) and through the C functions (ivic/tests/reply_forms_test.cpp), each
// program giving its Road, over the socket and a serial port. A lost reply on instruments that answer
// the recovery's "*IDN?;*ESE?;*ESE?" in each form the simulated source knows; an instrument that changes
// its form mid-session; a line shaped like the recovery's answer sent on its own by one that answers with
// its identity alone; one that joins the numbers taken for one that answers with its identity alone; the
// caller's direct write after a direct read that timed out or took a line beginning with the instrument's
// maker and model; and the faults a test engineer found from outside (ReplySyncFoundFromOutside). Every
// check: the wire against the rules, the calls that may fail, and no call that succeeds with another's
// answer.
#pragma once
#include "simsource/sim_source.h"
#include "testsupport/answer_forms.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace zk::test::reply_scenarios {

// The I/O timeout of these sessions: short, so that a lost reply's call waits little.
constexpr long kTimeoutMs = 300;
constexpr char kIdentity[] = "Zelkor,3501eY,SN000001,1.00";
constexpr char kOptions[] = "Simulate=false, DriverSetup=Model=3501eY";

enum class Link { Socket, Serial };
inline constexpr Link kLinks[] = {Link::Socket, Link::Serial};
inline const char* Name(Link link) { return link == Link::Socket ? "Socket" : "Serial"; }
inline void PrintTo(Link link, std::ostream* os) { *os << Name(link); }

// A call of the driver's and its answer as text; status < 0: it failed (an HRESULT or a ViStatus).
struct Reading {
    long status;
    std::string value;
};
struct Call {
    const char* name;
    std::function<Reading()> read;
};

// A driver session through one road, on a simulated source of its own.
class Road {
public:
    virtual ~Road() = default;
    // Opens the session on `link` (the source's identity kIdentity, its chassis count 7, the I/O timeout
    // kTimeoutMs); empty when open, else why not.
    [[nodiscard]] virtual std::string Open(Link link) = 0;
    virtual sim::SimSource& Source() = 0;
    // Waits until everything the source has sent so far waits at the driver's end of the link.
    [[nodiscard]] virtual bool WaitDelivered() = 0;
    virtual Reading Temperature() = 0;   // "SYST:TEMP?"
    virtual Reading ScpiVersion() = 0;   // "SYST:VERS?": any message is its value
    virtual Reading ChassisCount() = 0;  // "SYST:CHAS?": "7"
    // The calls a round after a fault makes, the SCPI version first.
    virtual std::vector<Call> Calls() = 0;
    // The caller's direct write and read (WriteString and ReadString; viWrite and viRead).
    virtual long Write(const std::string& bytes) = 0;
    virtual Reading Read() = 0;
    [[nodiscard]] virtual bool SetTimeout(long ms) = 0;
    // The description of the last failure, cleared.
    virtual std::string TakeError() = 0;
    // VISA-COM's timeout as the road hands it on.
    virtual long ReadTimeoutStatus() const = 0;
};

// The road of the test program that includes this header.
std::unique_ptr<Road> NewRoad();

// The name of a case of a link and a row of a table.
template <typename Row, size_t N>
std::string CaseName(const testing::TestParamInfo<std::tuple<Link, size_t>>& info, const Row (&rows)[N])
{
    return std::string(Name(std::get<0>(info.param))) + "_" + rows[std::get<1>(info.param)].name;
}

// A road opened on `link`, the instrument answering in `form`, and the calls' own answers as a round
// gives them after a round (the measurements read the output the phase member selected).
struct Session {
    std::unique_ptr<Road> road;
    std::vector<Call> calls;
    std::vector<std::string> own;
};
inline Session OpenSession(Link link, sim::AnswerForm form)
{
    Session s{NewRoad(), {}, {}};
    const std::string why = s.road->Open(link);
    if (!why.empty()) {
        ADD_FAILURE() << why;
        return s;
    }
    s.road->Source().SetAnswerForm(form);
    s.calls = s.road->Calls();
    s.own.resize(s.calls.size());
    for (int round = 0; round < 2; ++round)
        for (size_t n = 0; n < s.calls.size(); ++n) {
            const Reading r = s.calls[n].read();
            EXPECT_GE(r.status, 0) << s.calls[n].name << ": " << s.road->TakeError();
            s.own[n] = r.value;
        }
    return s;
}

// The calls after a faulted call: the SCPI version (which takes any message for its value, so that an
// answer owed to another query shows), then every call twice over. Up to `mayFail` of them may fail before
// the last round; every call of the last round is right, and no call succeeds with another's answer.
inline testing::AssertionResult CallsAfterAreRight(Session& s, int mayFail)
{
    std::string faults;
    int failed = 0, call = 0;
    const auto check = [&](bool lastRound, size_t n) {
        const Reading r = s.calls[n].read();
        if (r.status < 0) {
            const std::string why = s.road->TakeError();
            if (++failed > mayFail || lastRound) faults += "\n  call " + std::to_string(call) + " (" + s.calls[n].name + ") failed: " + why;
        } else if (r.value != s.own[n]) {
            faults += "\n  call " + std::to_string(call) + " (" + s.calls[n].name + ") answered " + r.value + ", its own " + s.own[n];
        }
        ++call;
    };
    check(false, 0);
    for (int round = 0; round < 2; ++round)
        for (size_t n = 0; n < s.calls.size(); ++n) check(round == 1, n);
    if (faults.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << failed << " of the calls after the fault failed, " << mayFail << " may:" << faults;
}

// A lost reply (the temperature's), then the calls after it: the faulted call fails, the next (the
// chassis count) is right and the first whose query follows the recovery's `lines` on the wire, and the
// calls after it are right (up to `mayFail` of them failing first).
inline void ExpectALostReplyRecoveredBy(Session& s, const std::vector<std::string>& lines, int mayFail)
{
    Road& road = *s.road;
    const size_t served = road.Source().FaultsServed();
    road.Source().ArmFault("SYST:TEMP?", {.kind = sim::SimSource::FaultKind::Lost});
    road.Source().ClearTranscript();
    EXPECT_LT(road.Temperature().status, 0);
    (void)road.TakeError();
    const Reading next = road.ChassisCount();
    EXPECT_GE(next.status, 0) << road.TakeError();
    EXPECT_EQ(next.value, "7");
    std::vector<std::string> wire{"SYST:TEMP?"};
    wire.insert(wire.end(), lines.begin(), lines.end());
    wire.push_back("SYST:CHAS?");
    EXPECT_EQ(road.Source().Transcript(), wire);
    EXPECT_EQ(road.Source().FaultsServed(), served + 1);
    EXPECT_TRUE(CallsAfterAreRight(s, mayFail));
}

using FaultKind = sim::SimSource::FaultKind;

// ---- instruments that answer the recovery's query in other forms ---------------------------------

class ReplySyncForms : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// One lost reply, and then another, on each instrument: the faulted call fails, the next call is right
// and follows the recovery's lines as the rules have them (the sync query; where the identity comes
// without the numbers, "*IDN?" too, each time), and the calls after it have their own answers.
TEST_P(ReplySyncForms, ALostReplyFailsItsCallAlone)
{
    const auto [link, index] = GetParam();
    const InstrumentForm& form = kInstrumentForms[index];
    Session s = OpenSession(link, form.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "the session's first lost reply" : "a second lost reply");
        ExpectALostReplyRecoveredBy(s, RecoveryLines(form), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncForms, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kInstrumentForms))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kInstrumentForms); });

class ReplySyncFormChanges : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// The instrument changes how it answers once the session has learned it (a lost reply and its
// recovery), then loses a reply, and another: each faulted call fails, the next call is right, at most
// one more fails (none with these forms), none takes another's answer, and the recoveries send the
// lines the rules have: "*IDN?" right behind the sync query after a recovery that ended at the identity
// alone, asked when the identity alone comes after one that ended at the numbers.
TEST_P(ReplySyncFormChanges, ALostReplyAfterTheChange)
{
    const auto [link, index] = GetParam();
    const InstrumentForm& from = FormOf(kFormChanges[index].from);
    const InstrumentForm& to = FormOf(kFormChanges[index].to);
    Session s = OpenSession(link, from.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    {
        SCOPED_TRACE(std::string("the session learns an instrument with ") + from.what);
        ExpectALostReplyRecoveredBy(s, RecoveryLines(from), 1);
    }
    s.road->Source().SetAnswerForm(to.form);
    {
        SCOPED_TRACE(std::string("the first lost reply after the change to ") + to.what);
        ExpectALostReplyRecoveredBy(s, RecoveryLines(to, !from.joins), 1);
    }
    SCOPED_TRACE(std::string("the second lost reply after the change to ") + to.what);
    ExpectALostReplyRecoveredBy(s, RecoveryLines(to, !to.joins), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncFormChanges, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kFormChanges))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kFormChanges); });

class ReplySyncUnaskedSyncLine : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// A line shaped like a recovery's answer ("<identity>;0;0"), sent on its own by an instrument that
// answers the recovery with its identity alone, once the session has learned it (testsupport/
// answer_forms.h: when). At most the faulted call and one more fail, no call succeeds with another's
// answer, and the calls after are right; so are those after the next lost reply, whose recovery asks
// "*IDN?" too.
TEST_P(ReplySyncUnaskedSyncLine, IsNoAnswerOfTheCalls)
{
    const auto [link, index] = GetParam();
    const SyncShapedCase& row = kSyncShapedCases[index];
    const InstrumentForm& form = FormOf(sim::AnswerForm::NoEnables);
    const std::string line = std::string(kIdentity) + ";0;0";
    Session s = OpenSession(link, form.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    Road& road = *s.road;
    {
        SCOPED_TRACE("the session learns the instrument");
        ExpectALostReplyRecoveredBy(s, RecoveryLines(form), 0);
    }
    const size_t served = road.Source().FaultsServed();
    if (row.when == SyncShapedLine::InStep) {
        road.Source().SendUnasked(line);
        EXPECT_TRUE(road.WaitDelivered());
    }
    road.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
    // The first message asking the identity after the lost reply is the recovery's sync query.
    if (row.when == SyncShapedLine::DuringARecovery) road.Source().ArmFault("*IDN?", {.kind = FaultKind::LaterLine, .text = line});
    EXPECT_LT(road.Temperature().status, 0);
    (void)road.TakeError();
    if (row.when == SyncShapedLine::OutOfStep) {
        road.Source().SendUnasked(line);
        EXPECT_TRUE(road.WaitDelivered());
    }
    EXPECT_TRUE(CallsAfterAreRight(s, 1));
    EXPECT_EQ(road.Source().FaultsServed(), served + (row.when == SyncShapedLine::DuringARecovery ? 2u : 1u));
    EXPECT_TRUE(road.Source().WaitForLaterLines(5000));
    EXPECT_TRUE(road.WaitDelivered());
    SCOPED_TRACE("the next lost reply");
    ExpectALostReplyRecoveredBy(s, RecoveryLines(form), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncUnaskedSyncLine, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kSyncShapedCases))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kSyncShapedCases); });

class ReplySyncTakenForIdentityAlone : public testing::TestWithParam<std::tuple<Link, size_t>> {};

// An instrument that joins the numbers, taken for one that answers with its identity alone: a lost
// reply, then the answers to the next two recoveries' sync queries lost, the second recovery ending at
// the answer to the "*IDN?" it asked right behind (its first heard nothing). Then, on one session each
// (testsupport/answer_forms.h): a lost reply, whose recovery asks "*IDN?" right behind its sync query
// and ends at the sync line, the next sending the sync query alone; or the instrument's identity line
// sent on its own while the temperature's reply is late (the line at 1.2 I/O timeouts, the reply at
// 1.5, both during the next call's recovery): the line ends nothing, no call succeeds with another's
// answer.
TEST_P(ReplySyncTakenForIdentityAlone, CallsKeepTheirAnswers)
{
    const auto [link, index] = GetParam();
    const TakenAloneCase& row = kTakenAloneCases[index];
    const InstrumentForm& form = FormOf(row.form);
    const std::string recovery = RecoveryLines(form).front();
    Session s = OpenSession(link, form.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    Road& road = *s.road;
    road.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
    road.Source().ArmFault("*IDN?", {.kind = FaultKind::Lost, .times = 2});
    road.Source().ClearTranscript();
    EXPECT_LT(road.Temperature().status, 0);
    (void)road.TakeError();
    EXPECT_LT(road.ChassisCount().status, 0);  // its recovery heard nothing
    (void)road.TakeError();
    const Reading inStep = road.ChassisCount();
    EXPECT_GE(inStep.status, 0) << road.TakeError();
    EXPECT_EQ(inStep.value, "7");
    // The second sync query asks one number more: the first one's answer may still come.
    EXPECT_EQ(road.Source().Transcript(), (std::vector<std::string>{"SYST:TEMP?", recovery, recovery + ";*ESE?", "*IDN?", "SYST:CHAS?"}));
    EXPECT_EQ(road.Source().FaultsServed(), 3u);
    if (row.then == AfterTakenAlone::ALostReply) {
        {
            SCOPED_TRACE("the first lost reply after");
            ExpectALostReplyRecoveredBy(s, RecoveryLines(form, true), 1);
        }
        SCOPED_TRACE("the second lost reply after");
        ExpectALostReplyRecoveredBy(s, RecoveryLines(form), 1);
        return;
    }
    SCOPED_TRACE("an identity line on its own while a reply is late");
    road.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::LineWhileLate, .text = kIdentity, .ms = kTimeoutMs * 3 / 2,
                                          .restMs = kTimeoutMs * 6 / 5});
    road.Source().ClearTranscript();
    EXPECT_LT(road.Temperature().status, 0);
    (void)road.TakeError();
    EXPECT_TRUE(CallsAfterAreRight(s, 1));
    EXPECT_EQ(road.Source().FaultsServed(), 4u);
    // The call after recovers by the lines the rules have, then sends its query.
    std::vector<std::string> wire{"SYST:TEMP?"};
    for (const std::string& line : RecoveryLines(form, true)) wire.push_back(line);
    wire.push_back("SYST:VERS?");
    const std::vector<std::string> sent = road.Source().Transcript();
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(std::min(sent.size(), wire.size()))), wire);
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncTakenForIdentityAlone,
                         testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kTakenAloneCases))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kTakenAloneCases); });

// ---- the caller's direct writes ------------------------------------------------------------------

class ReplySyncDirectWrites : public testing::TestWithParam<Link> {};

// A direct write is never held back: after the caller's query that drew no answer and whose direct read
// timed out, and after a direct read of a healthy answer that begins with the instrument's maker and
// model, the next line written reaches the instrument long before the I/O timeout (5 s for the write,
// so that a write that waited it shows beyond doubt) could have passed, and its answer is the next
// read's.
TEST_P(ReplySyncDirectWrites, AreNeverHeldBack)
{
    constexpr long kLongTimeoutMs = 5000;
    const std::string text = "Zelkor,3501eY,TEXT 7";
    const std::unique_ptr<Road> road = NewRoad();
    const std::string why = road->Open(GetParam());
    ASSERT_TRUE(why.empty()) << why;
    for (bool timedOut : {true, false}) {
        SCOPED_TRACE(timedOut ? "after a query that drew no answer, its read timed out"
                              : "after a direct read of a line that begins with the maker and model");
        if (timedOut) {
            EXPECT_GE(road->Write("SYST:BOGUS?\n"), 0) << road->TakeError();
            EXPECT_EQ(road->Read().status, road->ReadTimeoutStatus());
            (void)road->TakeError();
        } else {
            road->Source().ArmFault("SYST:VERS?", {.kind = FaultKind::Replace, .text = text});
            EXPECT_GE(road->Write("SYST:VERS?\n"), 0) << road->TakeError();
            const Reading read = road->Read();
            EXPECT_GE(read.status, 0) << road->TakeError();
            EXPECT_EQ(read.value, text + "\n");
        }
        ASSERT_TRUE(road->SetTimeout(kLongTimeoutMs));
        std::vector<std::string> lines = road->Source().Transcript();
        const ULONGLONG start = GetTickCount64();
        EXPECT_GE(road->Write("SYST:CHAS?\n"), 0) << road->TakeError();
        EXPECT_TRUE(road->Source().WaitForLines(lines.size() + 1, kLongTimeoutMs * 2));
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_LT(took, static_cast<ULONGLONG>(kLongTimeoutMs)) << "the line reached the instrument " << took << " ms after the write began";
        lines.push_back("SYST:CHAS?");
        EXPECT_EQ(road->Source().Transcript(), lines) << "the write sent nothing before the caller's line";
        const Reading answer = road->Read();
        EXPECT_GE(answer.status, 0) << road->TakeError();
        EXPECT_EQ(answer.value, "7\n");
        ASSERT_TRUE(road->SetTimeout(kTimeoutMs));
        const Reading next = road->ChassisCount();
        EXPECT_GE(next.status, 0) << road->TakeError();
        EXPECT_EQ(next.value, "7");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncDirectWrites, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<Link>& info) { return std::string(Name(info.param)); });

// ---- the faults a test engineer found from outside ------------------------------------------------

// 1: an instrument that sends each answer on a line of its own, learned; a lost reply; the first
//    recovery's answers come about six I/O timeouts late, together with the second's a few ms either
//    side of the second's deadline (the first attempt's four lines 15 ms before, the second's five 40 ms
//    after them). The lines right behind the line that ends a recovery never answer the next query.
// 2: an instrument that joins the numbers; a lost reply; the recovery's answer nine I/O timeouts late,
//    so that two attempts fail; the caller's "MEAS:SCAL:FREQ?" written and not read, its answer half an I/O
//    timeout behind; the third attempt's sync answer lost. The earlier attempts' answers come together
//    as the third's deadline nears: the identity line among them is the second attempt's "*IDN?"
//    answer, never the third's.
// 3: an instrument that joins the numbers; the temperature's reply 1.5 I/O timeouts late, and a line of
//    the recovery's shape ("<identity>;0;0") sent on its own 50 ms after the next call's recovery query.
//    The rules cannot tell it from the recovery's answer (io/reply_state.h, [own-line]): exactly the
//    README's cost ("one of the recovery's shape ... ends the recovery, its call taking a reply still
//    late ... each call after takes the answer the one before was owed, until ... its answer has come
//    before the next call begins"): with the answer come, the calls after are right.
enum class FoundFault { BurstAtTheDeadline, EarlierIdentityTaken, RecoveryShapedLineWhileLate };
struct FoundCase {
    const char* name;
    FoundFault fault;
    sim::AnswerForm form;
};
inline constexpr FoundCase kFoundCases[] = {
    {"BurstAtTheDeadline", FoundFault::BurstAtTheDeadline, sim::AnswerForm::LinePerAnswer},
    {"EarlierIdentityTaken", FoundFault::EarlierIdentityTaken, sim::AnswerForm::Semicolon},
    {"RecoveryShapedLineWhileLate", FoundFault::RecoveryShapedLineWhileLate, sim::AnswerForm::Semicolon},
};

class ReplySyncFoundFromOutside : public testing::TestWithParam<std::tuple<Link, size_t>> {};

TEST_P(ReplySyncFoundFromOutside, NoCallTakesAnothersAnswer)
{
    const auto [link, index] = GetParam();
    const FoundCase& row = kFoundCases[index];
    const InstrumentForm& form = FormOf(row.form);
    Session s = OpenSession(link, row.form);
    ASSERT_FALSE(testing::Test::HasFailure());
    Road& road = *s.road;
    sim::SimSource& source = road.Source();
    switch (row.fault) {
    case FoundFault::BurstAtTheDeadline: {
        {
            SCOPED_TRACE("the session learns the instrument");
            ExpectALostReplyRecoveredBy(s, RecoveryLines(form), 0);
        }
        source.ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
        // The first recovery's sync query, its "*IDN?", the second's sync query: the source reads nothing
        // while it holds an answer back.
        source.ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = kTimeoutMs * 6 - 15});
        source.ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = 0});
        source.ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = 40});
        source.ClearTranscript();
        EXPECT_LT(road.Temperature().status, 0);
        (void)road.TakeError();
        EXPECT_LT(road.ChassisCount().status, 0);  // its recovery's answers come after its deadline
        (void)road.TakeError();
        // The second recovery ends, or fails, as the answers fall about its deadline: never a value not
        // the call's own.
        EXPECT_TRUE(CallsAfterAreRight(s, 2));
        EXPECT_EQ(source.FaultsServed(), 5u);
        const std::vector<std::string> sent = source.Transcript();
        const std::vector<std::string> wire{"SYST:TEMP?", RecoveryLines(form).front(), "*IDN?", RecoveryLines(form).front() + ";*ESE?", "*IDN?"};
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(std::min(sent.size(), wire.size()))), wire);
        break;
    }
    case FoundFault::EarlierIdentityTaken: {
        source.ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
        source.ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = kTimeoutMs * 9 - 30});  // the first attempt's
        source.ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = 0});                     // the second's sync query
        source.ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = 0});                     // and its "*IDN?"
        source.ArmFault("*IDN?", {.kind = FaultKind::Lost});                              // the third's sync query
        source.ArmFault("MEAS:SCAL:FREQ?", {.kind = FaultKind::Late, .ms = kTimeoutMs / 2});
        source.ClearTranscript();
        EXPECT_LT(road.Temperature().status, 0);
        (void)road.TakeError();
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_LT(road.ChassisCount().status, 0) << "attempt " << attempt + 1;
            (void)road.TakeError();
        }
        EXPECT_GE(road.Write("MEAS:SCAL:FREQ?\n"), 0) << road.TakeError();
        // The third attempt hears the earlier attempts' answers only: it fails, and no call after takes
        // the caller's answer, or any other (the SCPI version takes any message for its value).
        const Reading third = road.ScpiVersion();
        EXPECT_TRUE(third.status < 0 || third.value == s.own[0]) << "answered " << third.value;
        (void)road.TakeError();
        EXPECT_TRUE(CallsAfterAreRight(s, 1));
        EXPECT_EQ(source.FaultsServed(), 6u);
        const std::vector<std::string> sent = source.Transcript();
        const std::string sync = RecoveryLines(form).front();
        const std::vector<std::string> wire{"SYST:TEMP?", sync, sync + ";*ESE?", "*IDN?", "MEAS:SCAL:FREQ?", sync + ";*ESE?;*ESE?", "*IDN?"};
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(std::min(sent.size(), wire.size()))), wire);
        break;
    }
    case FoundFault::RecoveryShapedLineWhileLate: {
        const std::string line = std::string(kIdentity) + ";0;0";
        const Reading temperature = road.Temperature();
        ASSERT_GE(temperature.status, 0) << road.TakeError();
        const size_t replies = source.RepliesDue();
        source.ArmFault("SYST:TEMP?", {.kind = FaultKind::LineWhileLate, .text = line, .ms = kTimeoutMs * 3 / 2, .restMs = kTimeoutMs + 50});
        source.ClearTranscript();
        EXPECT_LT(road.Temperature().status, 0);
        (void)road.TakeError();
        // The README's cost: the call whose recovery the line ended takes the late reply (the SCPI version
        // takes any message for its value); the answer it was owed has come before the next call begins
        // (the late reply, the recovery's answer and its own), and the calls after are right.
        const Reading taken = road.ScpiVersion();
        EXPECT_GE(taken.status, 0) << road.TakeError();
        EXPECT_EQ(std::stod(taken.value), std::stod(temperature.value)) << "the call whose recovery the line ended took " << taken.value;
        EXPECT_TRUE(source.WaitForReplies(replies + 3, 5000));
        EXPECT_TRUE(road.WaitDelivered());
        EXPECT_TRUE(CallsAfterAreRight(s, 0));
        EXPECT_EQ(source.FaultsServed(), 1u);
        const std::vector<std::string> sent = source.Transcript();
        const std::vector<std::string> wire{"SYST:TEMP?", RecoveryLines(form).front(), "SYST:VERS?", "SYST:VERS?"};
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(std::min(sent.size(), wire.size()))), wire);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncFoundFromOutside, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, std::size(kFoundCases))),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) { return CaseName(info, kFoundCases); });

} // namespace zk::test::reply_scenarios
