// Every answer belongs to its own question: the simulated source answers one query as a flaky
// instrument would (garbage, a word longer than any the driver knows, a NUL inside a number, an extra
// line nobody asked for, a reply after the read's timeout, a link closed part-way through the reply),
// and the calls after it must each get their own answer. Each kind of reply gets each fault: a number,
// an enum word, a Boolean, a text, a list, a sample block, the status poll, a phase member's query and
// a measurement. Then several threads on one driver and two of its phases, with faults injected.
#include "output/tests/socket_instrument.h"
#include "contracts/message_ids.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include <atomic>
#include <charconv>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zk::test::module_reply_sync {
namespace {

using Fault = sim::SimSource::Fault;
using FaultKind = sim::SimSource::FaultKind;

// The I/O timeout of these sessions. A late reply comes after its read has given up and well before
// the next query has waited out one more timeout: 300 ms after the timeout, counted from the query
// (and the settling pause before the read, when the call has one).
constexpr long kTimeoutMs = 500;
constexpr unsigned kLateAfterTimeoutMs = 300;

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

// A session on the source with a short I/O timeout; the phases' levels and the chassis count
// differ from every other answer, so an answer given to the wrong call shows.
struct Rig {
    explicit Rig(const char* options = "Simulate=false, DriverSetup=Model=3501eY")
    {
        EXPECT_TRUE(instrument.Available()) << TakeErrorDescription();
        instrument.Source().SetIdentity("Zelkor,3501eY,SN000001,1.00");
        instrument.Source().SetSetting("SYST:CHAS", "7");
        driver = instrument.StartWithOptions(options);
        if (!driver) return;
        EXPECT_EQ(As<IZelkorACPwrSystem>(driver.get(), IID_IZelkorACPwrSystem)->put_IOTimeout(kTimeoutMs), S_OK);
        EXPECT_EQ(Phase(driver.get(), L"OUTP1")->put_VoltageLevel(111.0), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Phase(driver.get(), L"OUTP2")->put_VoltageLevel(122.0), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Phase(driver.get(), L"OUTP3")->put_VoltageLevel(133.0), S_OK) << TakeErrorDescription();
    }
    SocketInstrument instrument;
    ComPtr<IUnknown> driver;
};

// What the faulted call itself must give.
enum class Outcome { Fails, OwnValue, FailsUnlessText };

struct FaultCase {
    const char* name;
    Fault fault;
    Outcome outcome;
};

// The faults of every kind; a late reply's delay is the kind's (LateFor).
const FaultCase kFaults[] = {
    {"garbage", {.kind = FaultKind::Replace, .text = "#!%&/"}, Outcome::FailsUnlessText},
    {"garbage holding a line end", {.kind = FaultKind::Replace, .text = "#!\n%&/"}, Outcome::FailsUnlessText},
    {"a word longer than any known", {.kind = FaultKind::Replace, .text = "EXTERNALEXTERNAL"}, Outcome::FailsUnlessText},
    {"a NUL inside a number", {.kind = FaultKind::Replace, .text = std::string("2\0" "5.5", 4)}, Outcome::FailsUnlessText},
    {"an extra line", {.kind = FaultKind::ExtraLine, .text = "777"}, Outcome::OwnValue},
    {"late after the read's timeout", {.kind = FaultKind::Late}, Outcome::Fails},
};

Fault ForKind(Fault fault, const Kind& kind)
{
    if (fault.kind == FaultKind::Late) fault.ms = kind.pauseMs + kTimeoutMs + kLateAfterTimeoutMs;
    return fault;
}

// Each fault on each kind of reply, then two ordinary calls that must get their own answers.
TEST(ReplySync, EachFaultOnEachKindOfReply)
{
    Rig rig;
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    const Reading chassis = ChassisCount(d);
    ASSERT_EQ(chassis.hr, S_OK) << TakeErrorDescription();
    ASSERT_EQ(chassis.value, "7");
    for (const Kind& kind : Kinds()) {
        const Reading own = kind.read(d);
        ASSERT_EQ(own.hr, S_OK) << kind.name << ": " << TakeErrorDescription();
        for (const FaultCase& f : kFaults) {
            SCOPED_TRACE(std::string(kind.name) + ", " + f.name);
            rig.instrument.Source().ArmFault(kind.query, ForKind(f.fault, kind));
            const Reading faulted = kind.read(d);
            const bool fails = f.outcome == Outcome::Fails || (f.outcome == Outcome::FailsUnlessText && !kind.text);
            if (fails) {
                EXPECT_TRUE(FAILED(faulted.hr)) << "read " << faulted.value;
            } else if (f.outcome == Outcome::OwnValue) {
                EXPECT_EQ(faulted.hr, S_OK) << TakeErrorDescription();
            }
            (void)TakeErrorDescription();
            const Reading next = ChassisCount(d);
            EXPECT_EQ(next.hr, S_OK) << TakeErrorDescription();
            EXPECT_EQ(next.value, chassis.value);
            const Reading again = kind.read(d);
            EXPECT_EQ(again.hr, S_OK) << TakeErrorDescription();
            EXPECT_EQ(again.value, own.value);
            rig.instrument.Source().DisarmFaults();
        }
    }
}

// The status poll's own query faulted: the call it follows fails as an instrument-status failure or
// an unexpected answer, never with another query's answer, and the calls after it are whole.
TEST(ReplySync, EachFaultOnTheStatusPoll)
{
    Rig rig("Simulate=false, QueryInstrStatus=true, DriverSetup=Model=3501eY");
    ASSERT_TRUE(rig.driver);
    IUnknown* d = rig.driver.get();
    const Kind& number = Kinds().front();
    const Reading own = number.read(d);
    ASSERT_EQ(own.hr, S_OK) << TakeErrorDescription();
    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.name);
        rig.instrument.Source().ArmFault("*ESR?", ForKind(f.fault, number));
        const Reading faulted = number.read(d);
        if (f.outcome != Outcome::OwnValue) {
            EXPECT_TRUE(FAILED(faulted.hr)) << "read " << faulted.value;
        } else {
            EXPECT_EQ(faulted.hr, S_OK) << TakeErrorDescription();
        }
        (void)TakeErrorDescription();
        const Reading next = ChassisCount(d);
        EXPECT_EQ(next.hr, S_OK) << TakeErrorDescription();
        EXPECT_EQ(next.value, "7");
        const Reading again = number.read(d);
        EXPECT_EQ(again.hr, S_OK) << TakeErrorDescription();
        EXPECT_EQ(again.value, own.value);
        rig.instrument.Source().DisarmFaults();
    }
}

// A link closed part-way through a reply: the cut value is never handed out, and neither is anything
// after it; the session fails until it is opened again.
TEST(ReplySync, ALinkClosedPartWayThroughAReplyIsNoValue)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        Rig rig;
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
TEST(ReplySync, ThreadsOnADriverAndTwoPhasesKeepTheirAnswers)
{
    Rig rig;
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

} // namespace
} // namespace zk::test::module_reply_sync
