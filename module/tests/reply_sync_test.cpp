// Every answer belongs to its own question: the simulated source answers one query as a flaky
// instrument would (garbage, a word longer than any the driver knows, a NUL inside a number, an extra
// line nobody asked for, in the reply's send or in one of its own later, a reply after the read's
// timeout, after the wait for it, or ten timeouts late, a link closed part-way through the reply), or
// the caller leaves a direct query unread, and the calls after it must each get their own answer or
// fail, never take another's. Each kind of reply gets each fault: a number, an enum word, a Boolean,
// a text, a list, a sample block, the status poll, a phase member's query and a measurement. Then
// several threads on one driver and two of its phases, lines nobody asked for while calls run back to
// back, a line left in a serial port before Initialize, a lost reply on instruments that answer the
// recovery's query in other forms, on one that changes its form mid-session, lines shaped like the
// recovery's answer or the identity sent on their own where the answer form misleads, and the caller's
// direct writes, never held back. Everything runs over the socket and over a serial port
// (testsupport/serial_link.py carries the port to the source).
#include "output/tests/socket_instrument.h"
#include "testsupport/answer_forms.h"
#include "testsupport/recovery_query.h"
#include "testsupport/reply_scenarios.h"
#include "contracts/message_ids.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace zk::test::module_reply_sync {
namespace {

using Fault = sim::SimSource::Fault;
using FaultKind = sim::SimSource::FaultKind;

// The I/O timeout of these sessions. Late replies come after their read has given up: 300 ms after
// the timeout (before the next query has waited out one more), 2.5 timeouts (after that wait too) or
// ten timeouts after the query (and after the settling pause before the read, when the call has one).
constexpr long kTimeoutMs = 500;
constexpr unsigned kLateAfterTimeoutMs = kTimeoutMs + 300;
constexpr unsigned kLateAfterTheWaitMs = kTimeoutMs * 5 / 2;
constexpr unsigned kTenTimeoutsLateMs = kTimeoutMs * 10;

// The source's identity answer, and the query a session sends to get back in step.
const char* const kIdentity = "Zelkor,3501eY,SN000001,1.00";
const char* const kRecovery = "*IDN?;*ESE?;*ESE?";

enum class Link { Socket, Serial };
const Link kLinks[] = {Link::Socket, Link::Serial};
const char* Name(Link link) { return link == Link::Socket ? "Socket" : "Serial"; }
void PrintTo(Link link, std::ostream* os) { *os << Name(link); }

struct Reading {
    HRESULT hr;
    std::string value;
};

std::string Number(double v)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string Numbers(SAFEARRAY* psa)
{
    std::string text;
    if (!psa) return text;
    const float* data = static_cast<const float*>(psa->pvData);
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) text += (i ? "," : "") + Number(data[i]);
    SafeArrayDestroy(psa);
    return text;
}

template <typename I>
ComPtr<I> As(IUnknown* driver, const IID& iid)
{
    ComPtr<I> p;
    EXPECT_EQ(driver->QueryInterface(iid, p.put_void()), S_OK);
    return p;
}

ComPtr<IIviACPwrOutputPhase> Phase(IUnknown* driver, const wchar_t* name)
{
    ComPtr<IIviACPwrOutputPhase> phase;
    ComPtr<IIviACPwrOutputPhases> phases = As<IIviACPwrOutputPhases>(driver, IID_IIviACPwrOutputPhases);
    const UniqueBstr item(SysAllocString(name));
    EXPECT_EQ(phases ? phases->get_Item(item.get(), phase.put()) : E_NOINTERFACE, S_OK);
    return phase;
}

// One kind of reply: the query the fault is armed on and a call that reads it.
struct Kind {
    const char* name;
    const char* query;
    std::function<Reading(IUnknown*)> read;
    bool text = false;     // any reply is a value: garbage cannot be told from an answer
    unsigned pauseMs = 0;  // the call's settling pause between its query and its read
};

const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"number", "SYST:TEMP?", [](IUnknown* d) {
             double v = 0;
             const HRESULT hr = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem)->get_Temperature(&v);
             return Reading{hr, Number(v)};
         }, false},
        {"enum", "TRIG:ACQ:SOUR?", [](IUnknown* d) {
             ZelkorACPwrAcquisitionTriggerSourceEnum v{};
             const HRESULT hr = As<IZelkorACPwrTriggerAcquisition>(d, IID_IZelkorACPwrTriggerAcquisition)->get_Source(&v);
             return Reading{hr, std::to_string(v)};
         }, false},
        {"Boolean", "OUTP?", [](IUnknown* d) {
             VARIANT_BOOL v{};
             const HRESULT hr = As<IZelkorACPwrOutput>(d, IID_IZelkorACPwrOutput)->get_Enabled(&v);
             return Reading{hr, std::to_string(v)};
         }, false},
        {"text", "SYST:VERS?", [](IUnknown* d) {
             UniqueBstr v;
             const HRESULT hr = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem)->get_SCPIVersion(v.put());
             return Reading{hr, AFromBstr(v.get()).c_str()};
         }, true},
        {"list", "FETC:ARR:VOLT:HARM:AMPL?", [](IUnknown* d) {
             SAFEARRAY* v = nullptr;
             const HRESULT hr = As<IZelkorACPwrMeasurementArray>(d, IID_IZelkorACPwrMeasurementArray)
                                    ->Fetch(ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, &v);
             return Reading{hr, Numbers(v)};
         }, false},
        {"sample block", "FETC:ARR:VOLT:DC?", [](IUnknown* d) {
             SAFEARRAY* v = nullptr;
             const HRESULT hr = As<IZelkorACPwrMeasurementArray>(d, IID_IZelkorACPwrMeasurementArray)
                                    ->Fetch(ZelkorACPwrArrayMeasurementVoltage, &v);
             return Reading{hr, Numbers(v)};
         }, false, 500},
        {"phase member", "VOLT?", [](IUnknown* d) {
             double v = 0;
             const HRESULT hr = Phase(d, L"OUTP2")->get_VoltageLevel(&v);
             return Reading{hr, Number(v)};
         }, false},
        {"measurement", "FETC:SCAL:VOLT:AC?", [](IUnknown* d) {
             double v = 0;
             const HRESULT hr = As<IZelkorACPwrMeasurement>(d, IID_IZelkorACPwrMeasurement)->Fetch(ZelkorACPwrMeasurementACVoltage, &v);
             return Reading{hr, Number(v)};
         }, false},
    };
    return kinds;
}

// The ordinary call after each fault, besides the faulted kind's own call again.
Reading ChassisCount(IUnknown* d)
{
    long v = 0;
    const HRESULT hr = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem)->get_ChassisCount(&v);
    return Reading{hr, std::to_string(v)};
}

// Whether the driver is in step: the ordinary call succeeds with the instrument's own answer.
testing::AssertionResult AnswersInStep(IUnknown* d)
{
    const Reading chassis = ChassisCount(d);
    if (chassis.hr != S_OK) return testing::AssertionFailure() << "the call failed: " << TakeErrorDescription();
    if (chassis.value != "7") return testing::AssertionFailure() << "the call answered " << chassis.value;
    return testing::AssertionSuccess();
}

// Whether a session took the source's own identity: maker Zelkor, model 3501eY.
testing::AssertionResult NamesTheInstrument(IUnknown* d)
{
    ComPtr<IIviDriverIdentity> identity = As<IIviDriverIdentity>(d, IID_IIviDriverIdentity);
    UniqueBstr manufacturer, model;
    if (identity->get_InstrumentManufacturer(manufacturer.put()) != S_OK || identity->get_InstrumentModel(model.put()) != S_OK)
        return testing::AssertionFailure() << "the identity's getters failed: " << TakeErrorDescription();
    const std::string named = std::string(AFromBstr(manufacturer.get()).c_str()) + "," + AFromBstr(model.get()).c_str();
    if (named != "Zelkor,3501eY") return testing::AssertionFailure() << "the session names " << named;
    return testing::AssertionSuccess();
}

// Whether the thread holds an error object (which a call that succeeds must not leave).
bool ErrorObjectLeft()
{
    ComPtr<IErrorInfo> info;
    return GetErrorInfo(0, info.put()) == S_OK && info;
}

// A session on the source with a short I/O timeout, over the socket or a serial port; the phases'
// levels and the chassis count differ from every other answer, so an answer given to the wrong call
// shows. leftInPort: a line the source sends before the driver opens the link, as an earlier program's
// exchange leaves it in a serial port.
struct Rig {
    explicit Rig(Link link, const char* options = "Simulate=false, DriverSetup=Model=3501eY",
                 const char* leftInPort = nullptr, const std::string& identity = kIdentity)
    {
        if (link == Link::Serial && !instrument.UseSerialLink()) {
            ADD_FAILURE() << "no serial link: " << instrument.LinkError();
            return;
        }
        EXPECT_TRUE(instrument.Available()) << TakeErrorDescription();
        instrument.Source().SetIdentity(identity);
        instrument.Source().SetSetting("SYST:CHAS", "7");
        if (leftInPort) {
            EXPECT_TRUE(instrument.Source().WaitForLinks(1, 5000));
            instrument.Source().SendUnasked(leftInPort);
            EXPECT_TRUE(instrument.WaitDelivered());
        }
        driver = instrument.StartWithOptions(options);
        if (!driver) return;
        EXPECT_EQ(As<IZelkorACPwrSystem>(driver.get(), IID_IZelkorACPwrSystem)->put_IOTimeout(kTimeoutMs), S_OK);
        EXPECT_EQ(Phase(driver.get(), L"OUTP1")->put_VoltageLevel(111.0), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Phase(driver.get(), L"OUTP2")->put_VoltageLevel(122.0), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Phase(driver.get(), L"OUTP3")->put_VoltageLevel(133.0), S_OK) << TakeErrorDescription();
    }
    // Every line armed to come later has been sent and waits at the driver's end of the link.
    void Settle()
    {
        EXPECT_TRUE(instrument.Source().WaitForLaterLines(5000));
        EXPECT_TRUE(instrument.WaitDelivered());
    }
    // Every line armed to come later has begun, and what of it was sent waits at the driver's end.
    void SettleBegun()
    {
        EXPECT_TRUE(instrument.Source().WaitForLaterLinesBegun(5000));
        EXPECT_TRUE(instrument.WaitDelivered());
    }
    // After a row: no fault armed, replies at once.
    void Disarm()
    {
        instrument.Source().DisarmFaults();
        instrument.Source().SetReplyDelay(0);
    }
    SocketInstrument instrument;
    ComPtr<IUnknown> driver;
};

// Faults the caller makes: a query written with direct I/O and never read, through the system
// interface's member (its reply still on its way) and through the session's formatted I/O object (its
// reply arrived).
void DirectQueryUnread(Rig& rig)
{
    UniqueBstr query(SysAllocString(L"SYST:TEMP?\n"));
    EXPECT_EQ(As<IZelkorACPwrSystem>(rig.driver.get(), IID_IZelkorACPwrSystem)->WriteString(query.get()), S_OK)
        << TakeErrorDescription();
}

// A direct query written without its line end: the driver's next message must not go into it.
void DirectQueryWithoutLineEnd(Rig& rig)
{
    UniqueBstr query(SysAllocString(L"SYST:TEMP?"));
    EXPECT_EQ(As<IZelkorACPwrSystem>(rig.driver.get(), IID_IZelkorACPwrSystem)->WriteString(query.get()), S_OK)
        << TakeErrorDescription();
}

// A caller's identity query never read, its answer late by 2.5 timeouts, every reply 10 ms late. An
// identity answer is never waited for: the next call's query goes at once, and its answer, which the
// instrument sends only after the late one, comes too late for its read. The call after it finds the
// session in step.
void LateDirectIdentityQuery(Rig& rig)
{
    rig.instrument.Source().SetReplyDelay(10);
    rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = kLateAfterTheWaitMs});
    UniqueBstr query(SysAllocString(L"*IDN?\n"));
    EXPECT_EQ(As<IZelkorACPwrSystem>(rig.driver.get(), IID_IZelkorACPwrSystem)->WriteString(query.get()), S_OK)
        << TakeErrorDescription();
}

// The same, the caller's answer 0.6 timeouts late: the next call's answer comes behind it, within its
// read's time, and the identity answer is dropped on the way.
void SlowDirectIdentityQuery(Rig& rig)
{
    rig.instrument.Source().SetReplyDelay(10);
    rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = kTimeoutMs * 3 / 5});
    UniqueBstr query(SysAllocString(L"*IDN?\n"));
    EXPECT_EQ(As<IZelkorACPwrSystem>(rig.driver.get(), IID_IZelkorACPwrSystem)->WriteString(query.get()), S_OK)
        << TakeErrorDescription();
}

void DirectIoObjectQueryUnread(Rig& rig)
{
    ComPtr<IFormattedIO488> io;
    EXPECT_EQ(As<IZelkorACPwrSystem>(rig.driver.get(), IID_IZelkorACPwrSystem)->get_DirectIO(io.put()), S_OK);
    ASSERT_TRUE(io);
    const size_t replies = rig.instrument.Source().RepliesDue();
    UniqueBstr query(SysAllocString(L"SYST:TEMP?\n"));
    EXPECT_EQ(io->WriteString(query.get(), VARIANT_TRUE), S_OK);
    EXPECT_TRUE(rig.instrument.Source().WaitForReplies(replies + 1, 5000));
    EXPECT_TRUE(rig.instrument.WaitDelivered());
}

// What the faulted call itself must give.
enum class Outcome { Fails, OwnValue, FailsUnlessText };

struct FaultCase {
    const char* name;
    Fault fault;               // armed on the kind's query (a late one's delay is the kind's pause on top)
    Outcome outcome;
    int settle = 0;            // calls after it that may fail before the calls are whole again
    void (*make)(Rig&) = nullptr;  // a fault the caller makes, in place of one armed on the source
    unsigned pauseAfterFailureMs = 0;  // how long the caller waits after a call that failed
    std::vector<Fault> identityFaults{};  // armed on the identity query too, in this order
    bool lineInFlight = false;         // the next call starts while a late line has only begun to arrive
};

// The faults of every kind.
const FaultCase kFaults[] = {
    {"garbage", {.kind = FaultKind::Replace, .text = "#!%&/"}, Outcome::FailsUnlessText},
    {"garbage holding a line end", {.kind = FaultKind::Replace, .text = "#!\n%&/"}, Outcome::FailsUnlessText},
    {"a word longer than any known", {.kind = FaultKind::Replace, .text = "EXTERNALEXTERNAL"}, Outcome::FailsUnlessText},
    {"a NUL inside a number", {.kind = FaultKind::Replace, .text = std::string("2\0" "5.5", 4)}, Outcome::FailsUnlessText},
    {"an extra line", {.kind = FaultKind::ExtraLine, .text = "777"}, Outcome::OwnValue},
    {"a line on its own after the reply", {.kind = FaultKind::LaterLine, .text = "777", .ms = 20}, Outcome::OwnValue},
    {"late after the read's timeout", {.kind = FaultKind::Late, .ms = kLateAfterTimeoutMs}, Outcome::Fails},
    {"late after the wait for it", {.kind = FaultKind::Late, .ms = kLateAfterTheWaitMs}, Outcome::Fails},
    // The next calls get back in step, a few timeouts each, and fail until the late reply and the
    // recovery's answer behind it have come.
    {"ten timeouts late", {.kind = FaultKind::Late, .ms = kTenTimeoutsLateMs}, Outcome::Fails, 3},
    // The same with a caller that pauses after a failure: the first call after the fault fails once
    // it has sent the recovery's query, and the next one starts after the late reply and the
    // recovery's answer behind it have come. It finds that answer among what waits, rather than
    // dropping it and waiting for it in vain.
    {"ten timeouts late, the calls after a failure far apart", {.kind = FaultKind::Late, .ms = kTenTimeoutsLateMs},
     Outcome::Fails, 1, nullptr, kTimeoutMs * 8},
    {"a direct query never read", {}, Outcome::OwnValue, 0, &DirectQueryUnread},
    {"a direct query through the I/O object never read", {}, Outcome::OwnValue, 0, &DirectIoObjectQueryUnread},
    // Garbage puts the session out of step, and the first answer to the recovery's query is lost: the
    // next call fails once its resync has waited, and the one after asks again and gets in step.
    {"garbage, then the identity's answer lost", {.kind = FaultKind::Replace, .text = "#!%&/"}, Outcome::FailsUnlessText, 1,
     nullptr, 0, {{.kind = FaultKind::Lost}}},
    // The resync's answer comes 3.5 timeouts late, after its attempt gave up; the next attempt's comes
    // 1.6 timeouts after that. The first answer ends the next attempt at once; the second, which the
    // instrument sends before it reads on, holds up the call's own query past its read's time, and
    // answers nothing when it comes.
    {"garbage, then the identity's answers late, the second after the next query",
     {.kind = FaultKind::Replace, .text = "#!%&/"}, Outcome::FailsUnlessText, 2, nullptr, 0,
     {{.kind = FaultKind::Late, .ms = kTimeoutMs * 7 / 2}, {.kind = FaultKind::Late, .ms = kTimeoutMs * 8 / 5}}},
    // The instrument announces itself while the resync waits, and answers half a timeout later: the
    // announcement answers nothing, and the answer ends the resync.
    {"garbage, then an identity line on its own during the resync", {.kind = FaultKind::Replace, .text = "#!%&/"},
     Outcome::FailsUnlessText, 1, nullptr, 0, {{.kind = FaultKind::LineFirst, .text = kIdentity, .ms = kTimeoutMs / 2}}},
    // The call ends the caller's message with a line end alone, and drops its reply.
    {"a direct query without its line end", {}, Outcome::OwnValue, 0, &DirectQueryWithoutLineEnd},
    {"a direct identity query never read, its answer late", {}, Outcome::Fails, 1, &LateDirectIdentityQuery},
    {"a direct identity query never read, its answer 0.6 timeouts late", {}, Outcome::OwnValue, 0, &SlowDirectIdentityQuery},
    // The next call's drop finds the first bytes of a line nobody asked for and waits for its end.
    {"a line nobody asked for, half arrived at the next call",
     {.kind = FaultKind::LaterLine, .text = "7771", .ms = 20, .keep = 3, .restMs = 200}, Outcome::OwnValue, 0, nullptr, 0,
     {}, true},
};

Fault ForKind(Fault fault, const Kind& kind)
{
    if (fault.kind == FaultKind::Late) fault.ms += kind.pauseMs;
    return fault;
}

// The calls after a fault: ChassisCount and the kind's own call in turn, each its own answer or, for
// the first `settle` of them, a failure; never another call's answer, and no error object left
// behind by a call that succeeds. Two whole calls in a row end it. After a failure the next call waits
// pauseAfterFailureMs.
void ExpectWholeCallsAfter(IUnknown* d, const std::function<Reading()>& own, const std::string& ownValue, int settle,
                           unsigned pauseAfterFailureMs)
{
    int failed = 0;
    for (int call = 0, whole = 0; whole < 2; ++call) {
        const bool chassis = call % 2 == 0;
        const Reading r = chassis ? ChassisCount(d) : own();
        if (FAILED(r.hr)) {
            const std::string why = TakeErrorDescription();
            if (++failed > settle) {
                ADD_FAILURE() << "call " << call << " after the fault failed: " << why;
                return;
            }
            whole = 0;
            Sleep(pauseAfterFailureMs);
            continue;
        }
        EXPECT_EQ(r.value, chassis ? std::string("7") : ownValue) << "call " << call << " after the fault";
        EXPECT_FALSE(ErrorObjectLeft()) << "call " << call << " succeeded and left an error object";
        ++whole;
    }
}

// Each fault on each kind of reply, then the calls after it.
class ReplySyncReplies : public testing::TestWithParam<std::tuple<Link, size_t>> {};

TEST_P(ReplySyncReplies, EachFault)
{
    const auto [link, index] = GetParam();
    const Kind& kind = Kinds()[index];
    Rig rig(link);
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    const Reading chassis = ChassisCount(d);
    ASSERT_EQ(chassis.hr, S_OK) << TakeErrorDescription();
    ASSERT_EQ(chassis.value, "7");
    const Reading own = kind.read(d);
    ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.name);
        if (f.make) {
            f.make(rig);
        } else {
            rig.instrument.Source().ArmFault(kind.query, ForKind(f.fault, kind));
        }
        for (const Fault& identity : f.identityFaults) rig.instrument.Source().ArmFault("*IDN?", identity);
        const size_t served = rig.instrument.Source().FaultsServed();
        const Reading faulted = kind.read(d);
        // A row whose fault never happened would pass for nothing.
        if (!f.make) {
            EXPECT_GT(rig.instrument.Source().FaultsServed(), served) << "the fault was not served";
        }
        const bool fails = f.outcome == Outcome::Fails || (f.outcome == Outcome::FailsUnlessText && !kind.text);
        if (fails) {
            EXPECT_TRUE(FAILED(faulted.hr)) << "read " << faulted.value;
        } else if (f.outcome == Outcome::OwnValue) {
            EXPECT_EQ(faulted.hr, S_OK) << TakeErrorDescription();
            EXPECT_EQ(faulted.value, own.value);
        }
        (void)TakeErrorDescription();
        if (f.lineInFlight) rig.SettleBegun();
        else rig.Settle();
        ExpectWholeCallsAfter(d, [&] { return kind.read(d); }, own.value, f.settle, f.pauseAfterFailureMs);
        // A call that failed got the session out of step: the faults on the identity query came too.
        if (!f.make && fails) {
            EXPECT_GE(rig.instrument.Source().FaultsServed() - served, 1 + f.identityFaults.size()) << "not every fault was served";
        }
        rig.Disarm();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySyncReplies, testing::Combine(testing::ValuesIn(kLinks), testing::Range<size_t>(0, Kinds().size())),
                         [](const testing::TestParamInfo<std::tuple<Link, size_t>>& info) {
                             std::string name = std::string(Name(std::get<0>(info.param))) + "_" +
                                                Kinds()[std::get<1>(info.param)].name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

class ReplySync : public testing::TestWithParam<Link> {};

// Garbage for the temperature: the call fails, and the session is out of step.
void PutOutOfStep(Rig& rig)
{
    rig.instrument.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Replace, .text = "#!%&/"});
    EXPECT_TRUE(FAILED(Kinds().front().read(rig.driver.get()).hr));
    (void)TakeErrorDescription();
}

// A recovery whose answer comes `lateMs` after its sync query: later than its attempt, whose call fails.
void FailARecoveryLate(Rig& rig, unsigned lateMs)
{
    PutOutOfStep(rig);
    rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = lateMs});
    EXPECT_TRUE(FAILED(ChassisCount(rig.driver.get()).hr));
    (void)TakeErrorDescription();
}

// The status poll's own query faulted: the call it follows fails as an instrument-status failure or
// an unexpected answer, never with another query's answer, and the calls after it are whole.
TEST_P(ReplySync, EachFaultOnTheStatusPoll)
{
    Rig rig(GetParam(), "Simulate=false, QueryInstrStatus=true, DriverSetup=Model=3501eY");
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    const Kind& number = Kinds().front();
    const Reading own = number.read(d);
    ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
    for (const FaultCase& f : kFaults) {
        if (f.make) continue;  // the caller's own faults concern no poll
        SCOPED_TRACE(f.name);
        rig.instrument.Source().ArmFault("*ESR?", ForKind(f.fault, number));
        for (const Fault& identity : f.identityFaults) rig.instrument.Source().ArmFault("*IDN?", identity);
        const size_t served = rig.instrument.Source().FaultsServed();
        const Reading faulted = number.read(d);
        EXPECT_GT(rig.instrument.Source().FaultsServed(), served) << "the fault was not served";
        if (f.outcome != Outcome::OwnValue) {
            EXPECT_TRUE(FAILED(faulted.hr)) << "read " << faulted.value;
        } else {
            EXPECT_EQ(faulted.hr, S_OK) << TakeErrorDescription();
        }
        (void)TakeErrorDescription();
        if (f.lineInFlight) rig.SettleBegun();
        else rig.Settle();
        ExpectWholeCallsAfter(d, [&] { return number.read(d); }, own.value, f.settle, f.pauseAfterFailureMs);
        if (f.outcome != Outcome::OwnValue) {
            EXPECT_GE(rig.instrument.Source().FaultsServed() - served, 1 + f.identityFaults.size()) << "not every fault was served";
        }
        rig.Disarm();
    }
}

// A link closed part-way through a reply: the cut value is never handed out, and neither is anything
// after it; the session fails until it is opened again.
TEST_P(ReplySync, ALinkClosedPartWayThroughAReplyIsNoValue)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        Rig rig(GetParam());
        ASSERT_TRUE(rig.driver);
        IUnknown* d = rig.driver.get();
        const Reading own = kind.read(d);
        ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
        rig.instrument.Source().ArmFault(kind.query, {.kind = FaultKind::CutLink, .keep = 4});
        const Reading cut = kind.read(d);
        EXPECT_TRUE(FAILED(cut.hr)) << "read " << cut.value;
        EXPECT_TRUE(FAILED(ChassisCount(d).hr));
        (void)TakeErrorDescription();
    }
}

// Several threads on one driver and on two of its phases, with faults on each one's query: exactly
// the faulted calls fail, and every other call gets its own answer.
TEST_P(ReplySync, ThreadsOnADriverAndTwoPhasesKeepTheirAnswers)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    constexpr int kCalls = 60;
    constexpr int kFaultsPerQuery = 6;
    struct Worker {
        std::function<Reading()> read;
        std::string own;
        std::atomic<int> failed{0};
        std::atomic<int> wrong{0};
        std::string example{};
    };
    ComPtr<IIviACPwrOutputPhase> first = Phase(d, L"OUTP1");
    ComPtr<IIviACPwrOutputPhase> third = Phase(d, L"OUTP3");
    Worker workers[] = {
        {[&] { return ChassisCount(d); }, "7"},
        {[&] { return Kinds().front().read(d); }, ""},
        {[&] { double v = 0; const HRESULT hr = first->get_VoltageLevel(&v); return Reading{hr, Number(v)}; }, "111"},
        {[&] { double v = 0; const HRESULT hr = third->get_VoltageLevel(&v); return Reading{hr, Number(v)}; }, "133"},
    };
    workers[1].own = workers[1].read().value;
    // Garbage and extra lines on every query; the phases share theirs.
    for (const char* query : {"SYST:CHAS?", "SYST:TEMP?", "VOLT?"}) {
        rig.instrument.Source().ArmFault(query, {.kind = FaultKind::Replace, .text = "#!%&/", .times = kFaultsPerQuery});
        rig.instrument.Source().ArmFault(query, {.kind = FaultKind::ExtraLine, .text = "99", .times = kFaultsPerQuery});
    }
    std::vector<std::thread> threads;
    for (Worker& w : workers) {
        threads.emplace_back([&w] {
            (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int n = 0; n < kCalls; ++n) {
                const Reading r = w.read();
                if (FAILED(r.hr)) ++w.failed;
                else if (r.value != w.own && w.wrong++ == 0) w.example = r.value;
            }
            CoUninitialize();
        });
    }
    for (std::thread& t : threads) t.join();
    int failed = 0;
    for (Worker& w : workers) {
        EXPECT_EQ(w.wrong.load(), 0) << "answered " << w.example << " instead of " << w.own;
        failed += w.failed.load();
    }
    // Garbage fails its call; an extra line fails nothing.
    EXPECT_EQ(failed, 3 * kFaultsPerQuery);
}

// Lines nobody asked for while calls run back to back and every reply comes 20 ms late: a line that
// arrives while a call waits for its reply cannot be told from that reply, but the shift it makes
// must not last. The calls go round every kind of reply; a reply that does not fit its call shows
// the shift, and the session gets back in step. Lines that arrive between calls are never taken.
TEST_P(ReplySync, LinesNobodyAskedForWhileCallsRunBackToBack)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    std::vector<std::function<Reading()>> calls = {[d] { return ChassisCount(d); }};
    for (const Kind& kind : Kinds()) calls.push_back([&kind, d] { return kind.read(d); });
    // The answers of a round, after a round that brings each output's selection to where it is in
    // every round (the measurements read the output the phase member selected).
    std::vector<std::string> own;
    for (int round = 0; round < 2; ++round) {
        own.clear();
        for (const auto& call : calls) own.push_back(call().value);
    }
    // Five lines, each 10 ms after the chassis count's reply: while the next call waits for its own.
    rig.instrument.Source().SetReplyDelay(20);
    rig.instrument.Source().ArmFault("SYST:CHAS?", {.kind = FaultKind::LaterLine, .text = "771", .ms = 10, .times = 5});
    constexpr int kCalls = 200;
    int wrong = 0, failed = 0, longestShift = 0, lastBad = -1;
    for (int n = 0, shift = 0; n < kCalls; ++n) {
        const Reading r = calls[n % calls.size()]();
        const bool bad = FAILED(r.hr) || r.value != own[n % calls.size()];
        if (FAILED(r.hr)) {
            ++failed;
            (void)TakeErrorDescription();
        } else if (bad) {
            ++wrong;
        }
        shift = bad ? shift + 1 : 0;
        longestShift = std::max(longestShift, shift);
        if (bad) lastBad = n;
    }
    std::printf("%s: %d of %d calls answered another call's reply, %d failed; the longest run of them %d calls; "
                "the last at call %d\n", Name(GetParam()), wrong, kCalls, failed, longestShift, lastBad);
    // The five lines come within the first five rounds of calls; each shift ends within a round.
    EXPECT_LE(longestShift, static_cast<int>(calls.size()));
    EXPECT_LT(lastBad, 6 * static_cast<int>(calls.size()));
}

// The caller's direct bytes on the wire: sent as they are while the session is out of step, a
// question mark in block data asking nothing, a query without its line end ended by the driver's
// next message; the identity query only ever a line of its own, before a call of the driver's.
TEST_P(ReplySync, DirectWritesGoOutAsTheyAre)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    ComPtr<IZelkorACPwrSystem> system = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem);
    UniqueBstr version;
    ASSERT_EQ(system->get_SCPIVersion(version.put()), S_OK) << TakeErrorDescription();
    PutOutOfStep(rig);
    rig.instrument.Source().ClearTranscript();

    // A query in two writes, the first without a line end: both go, neither is held up.
    UniqueSafeArray head(SafeArrayCreateVector(VT_UI1, 0, 5));
    std::memcpy(head.get()->pvData, "SYST:", 5);
    SAFEARRAY* headArray = head.get();
    LONGLONG written = 0;
    EXPECT_EQ(system->WriteBytes(&headArray, &written), S_OK) << TakeErrorDescription();
    EXPECT_EQ(written, 5);
    UniqueBstr tail(SysAllocString(L"VERS?\n"));
    EXPECT_EQ(system->WriteString(tail.get()), S_OK) << TakeErrorDescription();
    UniqueBstr reply;
    EXPECT_EQ(system->ReadString(reply.put()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(AFromBstr(reply.get()), AFromBstr(version.get()) + "\n");
    // Block data holding question marks asks nothing.
    UniqueBstr block(SysAllocString(L"DIAG:DATA #15a?b?c\n"));
    EXPECT_EQ(system->WriteString(block.get()), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(AnswersInStep(d));
    // A query without its line end: the next call ends it with the line end alone.
    UniqueBstr open(SysAllocString(L"SYST:TEMP?"));
    EXPECT_EQ(system->WriteString(open.get()), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(AnswersInStep(d));
    EXPECT_EQ(rig.instrument.Source().Transcript(),
              (std::vector<std::string>{"SYST:VERS?", "DIAG:DATA #15a?b?c", kRecovery, "SYST:CHAS?", "SYST:TEMP?", "SYST:CHAS?"}));
}

// The instrument's identity answer changes after Initialize (padding, a new serial number or firmware,
// a field more): it is still the instrument, recognised by maker and model. Garbage then puts the
// session out of step, and the calls after it get back in step through the new answer: at most two
// fail, none takes another's answer.
TEST_P(ReplySync, AChangedIdentityTextStillBringsTheSessionBack)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    const Kind& number = Kinds().front();
    const Reading own = number.read(d);
    ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
    for (const char* identity : {"Zelkor,3501eY,SN000001,1.00 ", "Zelkor,3501eY,SN000002,1.00", "Zelkor,3501eY,SN000001,1.01,B7",
                                 " Zelkor , 3501eY ,SN000001,1.00"}) {
        SCOPED_TRACE(identity);
        rig.instrument.Source().SetIdentity(identity);
        rig.instrument.Source().ArmFault(number.query, {.kind = FaultKind::Replace, .text = "#!%&/"});
        EXPECT_TRUE(FAILED(number.read(d).hr));
        (void)TakeErrorDescription();
        ExpectWholeCallsAfter(d, [&] { return number.read(d); }, own.value, 2, 0);
    }
}

// Another instrument answers the recovery's identity query, after a reply that did not fit and after one
// that was lost: every attempt fails saying so, naming both answers, and sends nothing but the recovery's
// query; once the instrument answers as itself again, so does the driver.
TEST_P(ReplySync, AnotherInstrumentIsNamedByEveryAttempt)
{
    const struct {
        const char* name;
        FaultKind fault;
    } rows[] = {{"after a reply that did not fit", FaultKind::Replace}, {"after a lost reply", FaultKind::Lost}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(GetParam());
        ASSERT_TRUE(rig.driver);
        IUnknown* d = rig.driver.get();
        rig.instrument.Source().ArmFault("SYST:TEMP?", {.kind = row.fault, .text = "#!%&/"});
        EXPECT_TRUE(FAILED(Kinds().front().read(d).hr));
        (void)TakeErrorDescription();
        rig.instrument.Source().SetIdentity("Zelkor,4101eY,SN000009,2.00");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("attempt " + std::to_string(i + 1));
            rig.instrument.Source().ClearTranscript();
            EXPECT_EQ(ChassisCount(d).hr, MessageHResult(MSG_UNEXPECTED_RESPONSE));
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Unexpected response from the instrument.\r\n"
                                                          "The instrument answers \"*IDN?\" with another identity, "
                                                          "'Zelkor,4101eY,SN000009,2.00', where it gave '") + kIdentity +
                                                  "'; this query was not sent.");
            ASSERT_EQ(rig.instrument.Source().Transcript().size(), 1u);
            EXPECT_TRUE(IsRecoveryQuery(rig.instrument.Source().Transcript().front()));
        }
        rig.instrument.Source().SetIdentity(kIdentity);
        EXPECT_TRUE(AnswersInStep(d));
    }
}

// A caller's direct read while the resync's answer is still on its way (4.5 timeouts late, after the
// attempt gave up on it): the caller gets its own reply, never the identity. The instrument answers
// the caller only after the identity, so the caller's first read may run out before either comes.
TEST_P(ReplySync, ADirectReadNeverGetsTheResyncsAnswer)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    ComPtr<IZelkorACPwrSystem> system = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem);
    FailARecoveryLate(rig, kTimeoutMs * 9 / 2);
    UniqueBstr query(SysAllocString(L"SYST:CHAS?\n"));
    ASSERT_EQ(system->WriteString(query.get()), S_OK) << TakeErrorDescription();
    UniqueBstr reply;
    HRESULT hr = system->ReadString(reply.put());
    if (FAILED(hr)) {
        EXPECT_EQ(hr, static_cast<HRESULT>(0x80040015));  // VISA-COM's timeout, as the device gave it
        (void)TakeErrorDescription();
        hr = system->ReadString(reply.put());
    }
    EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
    EXPECT_EQ(AFromBstr(reply.get()), "7\n");
    EXPECT_TRUE(AnswersInStep(d));
}

// A caller's direct write that stops inside a block's data: the instrument reads what follows as data,
// so the driver's next call sends nothing and fails at once, saying how much the block still lacks;
// once the caller has written the rest, the calls go on.
TEST_P(ReplySync, ABlockLeftOpenHoldsTheDriverBackUntilItIsWhole)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    ComPtr<IZelkorACPwrSystem> system = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem);
    auto writeBytes = [&](const std::string& bytes) {
        UniqueSafeArray array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
        std::memcpy(array.get()->pvData, bytes.data(), bytes.size());
        SAFEARRAY* psa = array.get();
        LONGLONG written = 0;
        EXPECT_EQ(system->WriteBytes(&psa, &written), S_OK) << TakeErrorDescription();
        EXPECT_EQ(written, static_cast<LONGLONG>(bytes.size()));
    };
    ASSERT_EQ(ChassisCount(d).value, "7") << TakeErrorDescription();  // every line before it has arrived
    rig.instrument.Source().ClearTranscript();
    writeBytes("DIAG:DATA #3200abc");
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(ChassisCount(d).hr, MessageHResult(MSG_IO_ERROR));
        EXPECT_EQ(TakeErrorDescription(),
                  "ZelkorACPwr: I/O error: A direct write left a block open.\r\n"
                  "A direct write stopped inside a block: the instrument waits for 197 more data bytes. "
                  "Finish the block with WriteBytes (ZelkorACPwr_viWrite in C) before the driver's next call.");
    }
    writeBytes(std::string(197, 'x'));
    EXPECT_TRUE(AnswersInStep(d));
    EXPECT_EQ(rig.instrument.Source().Transcript(),
              (std::vector<std::string>{"DIAG:DATA #3200abc" + std::string(197, 'x'), "SYST:CHAS?"}));
}

INSTANTIATE_TEST_SUITE_P(Links, ReplySync, testing::ValuesIn(kLinks),
                         [](const testing::TestParamInfo<Link>& info) { return std::string(Name(info.param)); });

// ---- instruments that answer the recovery's query in other forms ---------------------------------

// The shared scenarios (testsupport/reply_scenarios.h) run on this program's road: ComRoad, below.

// The first recovery on an instrument whose identity comes without the numbers asks "*IDN?" once that
// identity has come; with that answer lost, the recovery fails at its deadline saying what came and that
// neither query was answered, and the next call gets back in step.
TEST_P(ReplySync, ARecoveryThatAskedTheIdentityTooSaysNeitherWasAnswered)
{
    const struct {
        sim::AnswerForm form;
        std::string came;  // what the description says came
    } rows[] = {
        {sim::AnswerForm::NoEnables, std::string("1 message, '") + kIdentity + "',"},
        {sim::AnswerForm::LinePerAnswer, "3 messages, the last '0',"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(FormOf(row.form).what);
        Rig rig(GetParam());
        ASSERT_TRUE(rig.driver);
        IUnknown* d = rig.driver.get();
        rig.instrument.Source().SetAnswerForm(row.form);
        ASSERT_TRUE(AnswersInStep(d));  // every line before it has arrived
        rig.instrument.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::Lost});
        // The sync query is answered; the "*IDN?" behind it is not.
        rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Late, .ms = 0});
        rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Lost});
        rig.instrument.Source().ClearTranscript();
        EXPECT_TRUE(FAILED(Kinds().front().read(d).hr));
        (void)TakeErrorDescription();
        EXPECT_EQ(ChassisCount(d).hr, MessageHResult(MSG_UNEXPECTED_RESPONSE));
        const std::string why = TakeErrorDescription();
        const std::string head = "ZelkorACPwr: Unexpected response from the instrument.\r\nThe instrument sent " + row.came +
                                 " but no answer to \"" + kRecovery + "\", nor to the \"*IDN?\" asked after it, in ";
        const std::string tail = " ms; this query was not sent.";
        EXPECT_TRUE(why.size() > head.size() + tail.size() && why.compare(0, head.size(), head) == 0 &&
                    why.compare(why.size() - tail.size(), tail.size(), tail) == 0 &&
                    why.find_first_not_of("0123456789", head.size()) == why.size() - tail.size())
            << why;
        EXPECT_EQ(rig.instrument.Source().Transcript(), (std::vector<std::string>{"SYST:TEMP?", kRecovery, "*IDN?"}));
        EXPECT_EQ(rig.instrument.Source().FaultsServed(), 3u);
        EXPECT_TRUE(AnswersInStep(d));
    }
}

// ---- what a test engineer met, with instruments misbehaving in combination -----------------------

// The instrument sends its identity on its own while the reply to the temperature is late, the line
// ahead of the reply (at 1.2 timeouts, the reply at 1.5; at 2.2, the reply at 2.7). The next call gets
// back in step: the line is no answer, the reply comes before the recovery's own answer, and the call
// gets its own answer. The session's first recovery, it asks the identity alone too when the line
// comes: the instrument has not shown yet that it joins the numbers to its identity.
TEST_P(ReplySync, AnIdentityLineOnItsOwnIsNoLateReply)
{
    const struct {
        const char* name;
        unsigned replyMs;
        unsigned lineMs;
    } rows[] = {
        {"a reply late by 1.5 timeouts", kTimeoutMs * 3 / 2, kTimeoutMs * 6 / 5},
        {"a reply late by 2.7 timeouts", kTimeoutMs * 27 / 10, kTimeoutMs * 22 / 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(GetParam());
        ASSERT_TRUE(rig.driver);
        IUnknown* d = rig.driver.get();
        const Kind& text = Kinds()[3];
        const Reading own = text.read(d);
        ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
        rig.instrument.Source().ArmFault("SYST:TEMP?", {.kind = FaultKind::LineWhileLate, .text = kIdentity,
                                                        .ms = row.replyMs, .restMs = row.lineMs});
        rig.instrument.Source().ClearTranscript();
        EXPECT_TRUE(FAILED(Kinds().front().read(d).hr));
        (void)TakeErrorDescription();
        const Reading next = text.read(d);
        EXPECT_EQ(next.hr, S_OK) << TakeErrorDescription();
        EXPECT_EQ(next.value, own.value);
        EXPECT_EQ(rig.instrument.Source().Transcript(), (std::vector<std::string>{"SYST:TEMP?", kRecovery, "*IDN?", "SYST:VERS?"}));
        EXPECT_GE(rig.instrument.Source().FaultsServed(), 1u);
        ExpectWholeCallsAfter(d, [&] { return text.read(d); }, own.value, 0, 0);
    }
}

// The recovery's answer lost, and the instrument, known to join the numbers to its identity, announcing
// itself every half timeout from then on. An announcement is its identity without the numbers, so that
// recovery asks "*IDN?" too, and the identity line after it ends the recovery in step at its deadline:
// the call gets its own answer, or fails saying that neither query was answered when a line was still
// arriving at the deadline, never another's answer. No later recovery waits for the lost answer or
// for a quiet link: each call after garbage is whole and takes about what its own exchanges take.
TEST_P(ReplySync, ALostIdentityAnswerCostsNoLaterRecovery)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    PutOutOfStep(rig);
    ASSERT_EQ(ChassisCount(d).hr, S_OK) << TakeErrorDescription();  // a recovery answered whole
    std::atomic<bool> announcing{true};
    std::thread announcer([&] {
        while (announcing) {
            rig.instrument.Source().SendUnasked(kIdentity);
            Sleep(kTimeoutMs / 2);
        }
    });
    rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Lost});
    PutOutOfStep(rig);
    const Reading lost = ChassisCount(d);
    if (FAILED(lost.hr)) {
        EXPECT_NE(TakeErrorDescription().find("but no answer to \"" + std::string(kRecovery) + "\", nor to the \"*IDN?\" asked after it"),
                  std::string::npos);
    } else {
        EXPECT_EQ(lost.value, "7");
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("recovery " + std::to_string(i + 1));
        PutOutOfStep(rig);
        const ULONGLONG start = GetTickCount64();
        const Reading chassis = ChassisCount(d);
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(chassis.hr, S_OK) << TakeErrorDescription();
        EXPECT_EQ(chassis.value, "7");
        // The recovery's answer comes at once.
        EXPECT_LT(took, static_cast<ULONGLONG>(kTimeoutMs));
    }
    announcing = false;
    announcer.join();
    EXPECT_GE(rig.instrument.Source().FaultsServed(), 1u);
}

// A caller's identity query in every form while an identity answer of a failed recovery is owed: each
// direct read returns the caller's own answer, and the driver's calls go on.
TEST_P(ReplySync, ACallersIdentityQueriesInEveryFormGetTheirAnswers)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    ComPtr<IZelkorACPwrSystem> system = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem);
    rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::Lost});
    PutOutOfStep(rig);
    EXPECT_TRUE(FAILED(ChassisCount(d).hr));  // its recovery's answer lost
    (void)TakeErrorDescription();
    const std::string identity = std::string(kIdentity) + "\n";
    const struct { const wchar_t* query; std::string answer; } forms[] = {
        {L"*IDN?;*OPC?\n", std::string(kIdentity) + ";1\n"},
        {L":*IDN?\n", identity},
        {L"*idn?\n", identity},
        {L"*OPC?;*IDN?\n", "1;" + identity},
        {L"*IDN?;*IDN?\n", std::string(kIdentity) + ";" + identity},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(AFromBstr(UniqueBstr(SysAllocString(form.query)).get()).c_str());
        UniqueBstr query(SysAllocString(form.query));
        ASSERT_EQ(system->WriteString(query.get()), S_OK) << TakeErrorDescription();
        UniqueBstr reply;
        EXPECT_EQ(system->ReadString(reply.put()), S_OK) << TakeErrorDescription();
        EXPECT_EQ(AFromBstr(reply.get()), form.answer);
    }
    EXPECT_TRUE(AnswersInStep(d));
}

// An identity longer than 256 bytes, as Initialize took it, is recognised whenever the session gets
// back in step.
TEST_P(ReplySync, AnIdentityLongerThan256BytesBringsTheSessionBack)
{
    const std::string identity = std::string(kIdentity) + ",options " + std::string(300, 'x');
    Rig rig(GetParam(), "Simulate=false, DriverSetup=Model=3501eY", nullptr, identity);
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    for (int i = 0; i < 3; ++i) {
        PutOutOfStep(rig);
        EXPECT_TRUE(AnswersInStep(d));
    }
}

// A line the instrument begins right after the recovery's answer and ends only after the recovery's
// time: the call fails without sending its query, and the next call waits for the rest before its own.
TEST_P(ReplySync, ALineCutInTheSettleIsWaitedForByTheNextCall)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    PutOutOfStep(rig);
    // Begun as soon as the answer is out: well within the settle's quiet, however busy the machine.
    rig.instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::LaterLine, .text = "7777", .ms = 0, .keep = 2,
                                               .restMs = kTimeoutMs * 32 / 10});
    rig.instrument.Source().ClearTranscript();
    EXPECT_EQ(ChassisCount(d).hr, MessageHResult(MSG_IO_TIMEOUT));
    EXPECT_NE(TakeErrorDescription().find("still sending"), std::string::npos);
    EXPECT_TRUE(AnswersInStep(d));
    EXPECT_EQ(rig.instrument.Source().Transcript(), (std::vector<std::string>{kRecovery, "SYST:CHAS?"}));
}

// A healthy answer that begins with the instrument's own maker and model (a text of the caller's
// stored unquoted, a version that repeats the identity): a call of the driver's fails at once saying
// what came, never waiting out its timeout, and the calls after it are right; a caller's direct read
// takes it, and the reads after it are the caller's own.
TEST_P(ReplySync, AnAnswerThatBeginsWithTheIdentity)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    ComPtr<IZelkorACPwrSystem> system = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem);
    const std::string text = "Zelkor,3501eY,TEXT 7";
    const Kind& version = Kinds()[3];
    const Reading own = version.read(d);
    ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
    rig.instrument.Source().ArmFault(version.query, {.kind = FaultKind::Replace, .text = text});
    EXPECT_EQ(version.read(d).hr, MessageHResult(MSG_UNEXPECTED_RESPONSE));
    EXPECT_NE(TakeErrorDescription().find("The instrument sent '" + text +
                                          "', a line that names the instrument as its identity does, where the answer to the query was expected."),
              std::string::npos);
    ExpectWholeCallsAfter(d, [&] { return version.read(d); }, own.value, 0, 0);

    rig.instrument.Source().ArmFault("SYST:CHAS?", {.kind = FaultKind::Replace, .text = text});
    for (const std::string& expected : {text + "\n", std::string("7\n")}) {
        UniqueBstr query(SysAllocString(L"SYST:CHAS?\n"));
        ASSERT_EQ(system->WriteString(query.get()), S_OK) << TakeErrorDescription();
        UniqueBstr reply;
        EXPECT_EQ(system->ReadString(reply.put()), S_OK) << TakeErrorDescription();
        EXPECT_EQ(AFromBstr(reply.get()).c_str(), expected);
    }
    EXPECT_TRUE(AnswersInStep(d));
}

// A caller's direct read that drops a line (here the recovery's answer, 3.5 timeouts late, after its
// attempt gave up) and then finds nothing: it fails with VISA-COM's timeout described by the read's
// whole time, not by what was left of its last wait.
TEST_P(ReplySync, ADirectReadIsDescribedByItsWholeTime)
{
    Rig rig(GetParam());
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    ComPtr<IZelkorACPwrSystem> system = As<IZelkorACPwrSystem>(d, IID_IZelkorACPwrSystem);
    FailARecoveryLate(rig, kTimeoutMs * 7 / 2);
    UniqueBstr query(SysAllocString(L"SYST:BOGUS?\n"));
    ASSERT_EQ(system->WriteString(query.get()), S_OK) << TakeErrorDescription();
    UniqueBstr reply;
    EXPECT_EQ(system->ReadString(reply.put()), static_cast<HRESULT>(0x80040015));
    const std::string why = TakeErrorDescription();
    EXPECT_NE(why.find(" timed out after " + std::to_string(kTimeoutMs) + " ms."), std::string::npos) << why;
    EXPECT_GE(rig.instrument.Source().FaultsServed(), 1u);
    EXPECT_TRUE(AnswersInStep(d));
}

// Over the socket, a new connection, Initialize takes the first identity line at once: a line the
// instrument sends right behind it (in the same send, before any quiet) neither refutes it nor answers
// Initialize's next query, whose drop takes it. (Over a serial port the line after the identity would
// show it was not the answer: the session's tests hold that rule.)
TEST(ReplySyncSocket, InitializeTakesTheFirstIdentityLineOfANewConnection)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    instrument.Source().SetIdentity(kIdentity);
    instrument.Source().ArmFault("*IDN?", {.kind = FaultKind::ExtraLine, .text = "@@ status 7"});
    ComPtr<IUnknown> driver;
    ASSERT_EQ(instrument.TryStart("Simulate=false, DriverSetup=Model=3501eY", driver), S_OK) << TakeErrorDescription();
    EXPECT_EQ(instrument.Source().FaultsServed(), 1u);
    EXPECT_TRUE(NamesTheInstrument(driver.get()));
    instrument.Source().SetSetting("SYST:CHAS", "7");
    EXPECT_TRUE(AnswersInStep(driver.get()));
}

// A line an earlier program left in the serial port: Initialize does not take it for the identity,
// and no call takes it for its answer.
TEST(ReplySyncSerialPort, InitializeDropsALineLeftInThePort)
{
    Rig rig(Link::Serial, "Simulate=false, DriverSetup=Model=3501eY", "771");
    ASSERT_TRUE(rig.driver) << "Initialize took the line left in the port";
    EXPECT_TRUE(AnswersInStep(rig.driver.get()));
}

// A reply of the session before shaped like an identity (an unquoted catalog, an error text), late, on
// the same port while the next session initializes: it comes before the answer, and the identity is
// the instrument's own every time.
TEST(ReplySyncSerialPort, AStaleReplyShapedLikeAnIdentityNeverBecomesTheIdentity)
{
    Rig rig(Link::Serial);
    ASSERT_TRUE(rig.driver);
    ComPtr<IUnknown> driver = rig.driver;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("session " + std::to_string(i + 1));
        const char* stale = i % 2 == 0 ? "SINE,SQUARE,MYWAVE" : "-113,Undefined header";
        rig.instrument.Source().ArmFault("SYST:CHAS?", {.kind = FaultKind::Replace, .text = stale, .ms = kTimeoutMs * 3 / 2});
        EXPECT_TRUE(FAILED(ChassisCount(driver.get()).hr));
        (void)TakeErrorDescription();
        EXPECT_EQ(As<IIviDriver>(driver.get(), IID_IIviDriver)->Close(), S_OK);
        driver = rig.instrument.StartWithOptions("Simulate=false, DriverSetup=Model=3501eY");
        ASSERT_TRUE(driver) << TakeErrorDescription();
        EXPECT_TRUE(NamesTheInstrument(driver.get()));
        EXPECT_EQ(As<IZelkorACPwrSystem>(driver.get(), IID_IZelkorACPwrSystem)->put_IOTimeout(kTimeoutMs), S_OK);
    }
    rig.driver = driver;
}

// A reply of the session before, late, on the same port while the next session initializes: it is no
// identity answer, and the identity is the instrument's own.
TEST(ReplySyncSerialPort, ALateReplyOfTheSessionBeforeIsNoIdentity)
{
    Rig rig(Link::Serial);
    ASSERT_TRUE(rig.driver);
    rig.instrument.Source().ArmFault("SYST:CHAS?", {.kind = FaultKind::Late, .ms = kTimeoutMs * 3});
    EXPECT_TRUE(FAILED(ChassisCount(rig.driver.get()).hr));
    (void)TakeErrorDescription();
    EXPECT_EQ(As<IIviDriver>(rig.driver.get(), IID_IIviDriver)->Close(), S_OK);
    rig.driver.reset();
    ComPtr<IUnknown> next = rig.instrument.StartWithOptions("Simulate=false, DriverSetup=Model=3501eY");
    ASSERT_TRUE(next) << TakeErrorDescription();
    EXPECT_TRUE(NamesTheInstrument(next.get()));
    EXPECT_TRUE(AnswersInStep(next.get()));
}

// ---- the shared scenarios' road: COM -------------------------------------------------------------

// The driver object through its interfaces, on a source of its own (testsupport/reply_scenarios.h).
class ComRoad final : public reply_scenarios::Road {
public:
    std::string Open(reply_scenarios::Link link) override
    {
        if (link == reply_scenarios::Link::Serial && !instrument_.UseSerialLink()) return "no serial link: " + instrument_.LinkError();
        if (!instrument_.Available()) return "the simulated source is not available: " + TakeErrorDescription();
        instrument_.Source().SetIdentity(reply_scenarios::kIdentity);
        instrument_.Source().SetSetting("SYST:CHAS", "7");
        driver_ = instrument_.StartWithOptions(reply_scenarios::kOptions);
        if (!driver_) return "Initialize failed: " + TakeErrorDescription();
        if (!SetTimeout(reply_scenarios::kTimeoutMs)) return "the I/O timeout: " + TakeErrorDescription();
        // The phases' levels differ from every other answer, so that an answer given to the wrong call shows.
        const struct { const wchar_t* name; double level; } phases[] = {{L"OUTP1", 111.0}, {L"OUTP2", 122.0}, {L"OUTP3", 133.0}};
        for (const auto& phase : phases)
            if (Phase(driver_.get(), phase.name)->put_VoltageLevel(phase.level) != S_OK) return "a phase's level: " + TakeErrorDescription();
        return {};
    }
    sim::SimSource& Source() override { return instrument_.Source(); }
    bool WaitDelivered() override { return instrument_.WaitDelivered(); }
    reply_scenarios::Reading Temperature() override { return Of(Kinds()[0].read(driver_.get())); }
    reply_scenarios::Reading ScpiVersion() override { return Of(Kinds()[3].read(driver_.get())); }
    reply_scenarios::Reading ChassisCount() override { return Of(module_reply_sync::ChassisCount(driver_.get())); }
    // The SCPI version, the chassis count, then every kind read at once (a sample block's call waits its
    // settling pause).
    std::vector<reply_scenarios::Call> Calls() override
    {
        std::vector<reply_scenarios::Call> calls{{"SCPI version", [this] { return ScpiVersion(); }}, {"chassis count", [this] { return ChassisCount(); }}};
        for (const Kind& kind : Kinds())
            if (!kind.pauseMs && !kind.text) calls.push_back({kind.name, [this, &kind] { return Of(kind.read(driver_.get())); }});
        return calls;
    }
    long Write(const std::string& bytes) override
    {
        const UniqueBstr text(BstrFromA(bytes));
        return System()->WriteString(text.get());
    }
    reply_scenarios::Reading Read() override
    {
        UniqueBstr reply;
        const HRESULT hr = System()->ReadString(reply.put());
        return {hr, AFromBstr(reply.get()).c_str()};
    }
    bool SetTimeout(long ms) override { return System()->put_IOTimeout(ms) == S_OK; }
    std::string TakeError() override { return TakeErrorDescription(); }
    long ReadTimeoutStatus() const override { return static_cast<long>(0x80040015); }  // VISA-COM's, as the device gave it

private:
    static reply_scenarios::Reading Of(const Reading& r) { return {r.hr, r.value}; }
    ComPtr<IZelkorACPwrSystem> System() { return As<IZelkorACPwrSystem>(driver_.get(), IID_IZelkorACPwrSystem); }
    SocketInstrument instrument_;
    ComPtr<IUnknown> driver_;
};

} // namespace
} // namespace zk::test::module_reply_sync

std::unique_ptr<zk::test::reply_scenarios::Road> zk::test::reply_scenarios::NewRoad()
{
    return std::make_unique<module_reply_sync::ComRoad>();
}
