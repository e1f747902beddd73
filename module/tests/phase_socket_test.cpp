// Phase rows against the simulated source over a socket: the selection commands then the forwarded
// member's, as the source receives them; and two phases used from two threads at once, whose
// selections never come between another member's selection and its command, since a phase member
// holds its driver's lock for its whole call.
#include "core/tests/phase_test_rows.h"
#include "core/driver.h"
#include "module/driver_factory.h"
#include "module/phase_class.h"
#include "output/tests/socket_instrument.h"
#include "simsource/output_rows.h"
#include "simsource/sim_phases.h"
#include "format/engine_util.h"
#include "phase/external_sync.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace zk::test::module_phase_socket {
namespace {

// Walks the driver's list of phase children and returns the one whose name matches exactly, so
// these tests can call the vendor phase's members directly rather than through a COM interface.
// The local root pointer is released on return and the reference holds no count, so the caller
// must keep its own driver pointer for as long as it uses the phase.
ZelkorACPwrOutputPhase& PhaseOf(IUnknown* driver, const char* name)
{
    ComPtr<IZelkorACPwr> root;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    // The cast is unchecked: it relies on the list asked for under this class name holding phase
    // objects and nothing else.
    for (CRepCap* p : *DriverOf(root.get()).Children("ZelkorACPwrOutputPhase"))
        if (p->Name() == name) return static_cast<ZelkorACPwrOutputPhase&>(*p);
    ADD_FAILURE() << "no phase " << name;
    // ADD_FAILURE only records the failure and goes on, and a reference has no null value to
    // return, so a name that is not found has to end the process.
    std::abort();
}

TEST(MembersOverSocket, PhaseRowsSelectThenForward)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    EXPECT_EQ(Frame::Member(PhaseOf(driver.get(), "OUTP2"), kPutVoltageLevel, 120.0), S_OK) << TakeErrorDescription();
    // A level cannot come out as -1 here, so a getter that succeeds without writing its result
    // still fails the comparison with 120.
    double level = -1;
    EXPECT_EQ(Frame::Member(PhaseOf(driver.get(), "OUTP2"), kGetVoltageLevel, &level), S_OK) << TakeErrorDescription();
    EXPECT_EQ(level, 120.0) << "the source's stored level, read through the selection";
    EXPECT_EQ(Frame::Member(PhaseOf(driver.get(), "AllPhases"), kPutVoltageLevel, 230.0), S_OK) << TakeErrorDescription();
    // The getter selects its phase again although the setter before it has just selected the same
    // one: three lines for the put, three for the get. "AllPhases" couples the outputs and names
    // no single one, which makes two lines, eight in all.
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"INST:COUP NONE", "INST:NSEL 2", "VOLT 120", "INST:COUP NONE",
                                                               "INST:NSEL 2", "VOLT?", "INST:COUP ALL", "VOLT 230"}));
}

TEST(MembersOverSocket, PhasesOnTwoThreadsKeepTheirSelectionWithTheirCommand)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    // Twelve calls give levels 100 to 111 on one thread and 300 to 311 on the other. The two
    // groups do not overlap, so a level alone tells which phase it was meant for.
    constexpr int kCalls = 12;
    // The level names its phase: 100 + n for the first, 300 + n for the third.
    auto run = [&](const char* name, int base, HRESULT* result) {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ZelkorACPwrOutputPhase& phase = PhaseOf(driver.get(), name);
        // The loop ends at the first failing call, so the result keeps that call's code instead of
        // a later success. Adding 0.0 turns the integer sum into the double the member takes.
        for (int n = 0; n < kCalls && SUCCEEDED(*result); ++n) *result = Frame::Member(phase, kPutVoltageLevel, base + n + 0.0);
        CoUninitialize();
    };
    // The loop tests the result before its first call, so both must start as a success. Each
    // thread writes only its own variable, and the main thread reads them after the joins.
    HRESULT first = S_OK, third = S_OK;
    std::thread a(run, "OUTP1", 100, &first), b(run, "OUTP3", 300, &third);
    a.join();
    b.join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(third, S_OK);
    const std::vector<std::string> sent = instrument.TakeSent();
    // Three lines a call, two threads and twelve calls make 72. The loop below steps through the
    // lines in threes, so a wrong count has to stop the test here.
    ASSERT_EQ(sent.size(), 3u * 2 * kCalls);
    for (size_t i = 0; i + 2 < sent.size(); i += 3) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(sent[i], "INST:COUP NONE");
        // These two checks are fatal because the code after them cuts the number out at a fixed
        // place: on a line of another form substr or stoi could throw instead of reporting a
        // failure.
        ASSERT_EQ(sent[i + 1].rfind("INST:NSEL ", 0), 0u) << sent[i + 1];
        ASSERT_EQ(sent[i + 2].rfind("VOLT ", 0), 0u) << sent[i + 2];
        // "VOLT " is five characters long, so "VOLT 305" yields 305. That is not below 300, and
        // the line before it must then be "INST:NSEL 3".
        const int level = std::stoi(sent[i + 2].substr(5));
        EXPECT_EQ(sent[i + 1], level < 300 ? "INST:NSEL 1" : "INST:NSEL 3") << "VOLT " << level;
    }
}


// ---- the IVI class's members against the simulated source ----

using P = IIviACPwrOutputPhase;
using C = IIviACPwrCurrentProtection;
using S = IIviACPwrOutputPhases;
using Lines = std::vector<std::string>;

// The lambdas in the case table become plain function pointers and so cannot capture a local
// variable, which is why the value lives at namespace scope. RunWireCases clears it before each
// call.
double got = 0.0;  // the value a reading case reads
// NaN marks a value that is not to be checked, since 0 is a real expectation in the table. NaN is
// unequal even to itself, so it has to be tested with std::isnan and not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Recovers the interface from the type of a pointer to one of its methods, so a case names only
// the method and Put finds which interface to ask for. The primary template has no body: a member
// that does not return HRESULT in the COM calling convention fails to compile.
template <class>
struct MethodOf;
template <class I, class... A>
struct MethodOf<HRESULT (STDMETHODCALLTYPE I::*)(A...)> {
    using Interface = I;
};

// A method or setter of a class interface, called on an object that has it.
template <auto Member, class... V>
HRESULT Put(IUnknown* object, V... values)
{
    using I = typename MethodOf<decltype(Member)>::Interface;
    // The interface comes from the member pointer, and an object without it gives back its own
    // QueryInterface failure instead of a call through null. The argument types are deduced from
    // the call and converted when the member is invoked.
    ComPtr<I> face;
    RETURN_IF_FAILED(object->QueryInterface(__uuidof(I), face.put_void()));
    return (face.get()->*Member)(values...);
}

// An empty name stands for the driver itself, which carries the phase collection; another name is
// looked up through that collection as a client would do it. A failed lookup is recorded and
// leaves a null pointer, so a caller that needs the object must still check it.
ComPtr<IUnknown> ObjectNamed(IUnknown* driver, const char* name)
{
    if (!*name) return ComPtr<IUnknown>(driver);
    ComPtr<S> phases;
    EXPECT_EQ(driver->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()), S_OK);
    ComPtr<P> phase;
    UniqueBstr text(BstrFromA(name));
    // EXPECT_EQ above does not stop the function, so a missing collection is turned into
    // E_NOINTERFACE here instead of being called through.
    EXPECT_EQ(phases ? phases->get_Item(text.get(), phase.put()) : E_NOINTERFACE, S_OK) << name << ": " << TakeErrorDescription();
    return ComPtr<IUnknown>(phase.get());
}

// One call of a class member on a phase ("" for the collection on the driver), on a model, with the
// source's setting that it reads, and what the source receives.
struct WireCase {
    const char* label;
    const char* object;
    // A plain function pointer, so a case's lambda must capture nothing and passes a value it
    // reads out through `got`.
    HRESULT (*call)(IUnknown* object);
    const char* model;
    // The complete list in order: an extra, missing or misplaced line fails the case, and an empty
    // list means that the call must send nothing.
    Lines wire;
    HRESULT hr;
    double value = kNone;  // what a reading call reads into `got`
    std::vector<std::pair<const char*, const char*>> settings{};  // the source's settings (header, value) before the call
};

// One instrument serves the whole table, while each row starts a driver of its own for the row's
// model. The fatal checks return from this helper only, and the rows after a failed one are then
// not run.
void RunWireCases(const std::vector<WireCase>& cases)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    for (const WireCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " (" + c.model + ")");
        ComPtr<IUnknown> driver = instrument.Start(false, c.model);
        ASSERT_TRUE(driver);
        ComPtr<IUnknown> object = ObjectNamed(driver.get(), c.object);
        ASSERT_TRUE(object);
        for (const auto& [header, value] : c.settings) instrument.Source().SetSetting(header, value);
        // Cleared so that a value left by an earlier row cannot satisfy this one: a call that does
        // not write leaves NaN, which equals no expected value.
        got = kNone;
        const HRESULT hr = c.call(object.get());
        EXPECT_EQ(hr, c.hr) << TakeErrorDescription();
        if (!std::isnan(c.value)) {
            EXPECT_EQ(got, c.value);
        }
        EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), c.wire);
    }
}

// Stands beside Put because the name has to be made into a BSTR that lives through the call; the
// owner frees it on return, on the failing path as well.
HRESULT Waveform(IUnknown* o, const char* name)
{
    UniqueBstr text(BstrFromA(name));
    ComPtr<P> phase;
    RETURN_IF_FAILED(o->QueryInterface(IID_IIviACPwrOutputPhase, phase.put_void()));
    return phase->put_Waveform(text.get());
}

TEST(MembersOverSocket, ClassPhasesSelectTheirPhaseThenWork)
{
    // The selection's form depends on the model: the 3501eY takes a number ("INST:NSEL 2"), the
    // 1853eY a name ("INST:SEL OUTP3"). The refusals come at different points. A phase angle for
    // all phases is refused before anything is sent, while a bad waveform name is refused after
    // the phase has been selected, so its two selection lines are expected. A frequency range
    // reads the instrument's limits first: 400 lies inside them, 1200 does not.
    RunWireCases({
        {"a phase of a numbered family", "OUTP2", [](IUnknown* o) { return Put<&P::put_VoltageLevel>(o, 120.0); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 2", "VOLT 120"}, S_OK},
        {"a phase of the Compact e/eY Series", "OUTP3", [](IUnknown* o) { return Put<&P::put_VoltageLevel>(o, 120.0); }, "1853eY",
         {"INST:COUP NONE", "INST:SEL OUTP3", "VOLT 120"}, S_OK},
        {"all phases coupled", "AllPhases", [](IUnknown* o) { return Put<&P::put_VoltageLevel>(o, 230.0); }, "3501eY",
         {"INST:COUP ALL", "VOLT 230"}, S_OK},
        {"the level read back", "OUTP1", [](IUnknown* o) { return GetThrough<&P::get_VoltageLevel>(o, &got); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 1", "VOLT?"}, S_OK, 99.5, {{"VOLT", "99.5"}}},
        {"the output state", "OUTP2", [](IUnknown* o) { return Put<&P::put_Enabled>(o, VARIANT_FALSE); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 2", "OUTP 0"}, S_OK},
        {"the current limit is the current level", "OUTP1", [](IUnknown* o) { return Put<&P::put_CurrentLimit>(o, 4.5); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 1", "CURR 4.5"}, S_OK},
        {"the threshold is the current level too", "OUTP1", [](IUnknown* o) { return GetThrough<&C::get_Threshold>(o, &got); }, "1853eY",
         {"INST:COUP NONE", "INST:SEL OUTP1", "CURR?"}, S_OK, 7.25, {{"CURR", "7.25"}}},
        {"the phase angle", "OUTP2", [](IUnknown* o) { return Put<&P::put_PhaseAngle>(o, 240.0); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 2", "PHAS 240"}, S_OK},
        {"no phase angle for all phases: nothing sent", "AllPhases", [](IUnknown* o) { return Put<&P::put_PhaseAngle>(o, 240.0); },
         "3501eY", {}, MessageHResult(MSG_ALL_PHASES_NOT_ALLOWED)},
        {"the IVI sine is the instrument's", "OUTP1", [](IUnknown* o) { return Waveform(o, "Sine"); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 1", "FUNC SINUSOID"}, S_OK},
        {"a waveform name cannot carry a command", "OUTP1", [](IUnknown* o) { return Waveform(o, "Sine;*RST"); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 1"}, kInvalidValue},
        {"the protection delay", "OUTP1", [](IUnknown* o) { return Put<&C::put_Delay>(o, 0.5); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 1", "CURR:PROT:DEL 0.5"}, S_OK},
        {"a protection reset of one phase", "OUTP2", [](IUnknown* o) { return Put<&C::Reset>(o); }, "3501eY",
         {"INST:COUP NONE", "INST:NSEL 2", "OUTP:PROT:CLE"}, S_OK},
        {"a protection reset of all phases", "AllPhases", [](IUnknown* o) { return Put<&C::Reset>(o); }, "951e",
         {"INST:COUP ALL", "OUTP:PROT:CLE"}, S_OK},
        // The collection selects nothing.
        {"the frequency, with no range test", "", [](IUnknown* o) { return Put<&S::put_Frequency>(o, 1000.0); }, "3501eY",
         {"FREQ 1000"}, S_OK},
        {"a frequency range inside the instrument's", "", [](IUnknown* o) { return Put<&S::put_FrequencyRange>(o, 400.0); }, "3501eY",
         {"FREQ? min", "FREQ? max"}, S_OK},
        {"a frequency range above the instrument's", "", [](IUnknown* o) { return Put<&S::put_FrequencyRange>(o, 1200.0); }, "3501eY",
         {"FREQ? min", "FREQ? max"}, kInvalidValue},
        {"the frequency range is the maximum", "", [](IUnknown* o) { return GetThrough<&S::get_FrequencyRange>(o, &got); }, "3501eY",
         {"FREQ? min", "FREQ? max"}, S_OK, 440.5, {{"LIM:FREQ:HIGH", "440.5"}}},
        {"a second frequency range: nothing sent", "", [](IUnknown* o) {
             // Left untouched, the two would add up to -2. The expected 0.0 therefore shows that
             // the refused call still wrote its outputs.
             double minimum = -1, maximum = -1;
             ComPtr<S> phases;
             RETURN_IF_FAILED(o->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()));
             // The result is held back instead of returned at once, because the sum has to reach
             // `got` even though this call is expected to fail.
             const HRESULT result = phases->QueryFrequencyRangeCapabilities(2, &minimum, &maximum);
             got = minimum + maximum;
             return result;
         }, "3501eY", {}, kInvalidValue, 0.0},
        {"a measurement of any group", "", [](IUnknown* o) { return Put<&S::InitiateMeasurement>(o, static_cast<IviACPwrMeasurementGroupEnum>(77)); },
         "3501eY", {"INIT:NAME ACQ"}, S_OK},
        {"three phases", "", [](IUnknown* o) { return GetThrough<&S::get_NumPhases>(o, &got); }, "3501eY",
         {"SYST:CONF:NOUT?"}, S_OK, 3, {{"SYST:CONF:NOUT", "3"}}},
        {"a single phase", "", [](IUnknown* o) { return GetThrough<&S::get_NumPhases>(o, &got); }, "3501eY",
         {"SYST:CONF:NOUT?"}, S_OK, 1, {{"SYST:CONF:NOUT", "+1"}}},
        // Two phases have no word of their own: the phase limit tells them.
        {"two phases", "", [](IUnknown* o) { return GetThrough<&S::get_NumPhases>(o, &got); }, "3501eY",
         {"SYST:CONF:NOUT?", "LIM:PHAS?"}, S_OK, 2, {{"SYST:CONF:NOUT", "2"}, {"LIM:PHAS", "240"}}},
    });
}

// With the status query on, a coupling command the instrument refuses ends the member: no output
// selection, no command of its own.
TEST(MembersOverSocket, ClassPhaseStopsAtAFailedSelection)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    instrument.Source().SetIdentity("Zelkor,3501eY,SN1,1.0");
    // The status query makes the driver read "*ESR?" after a command. That reading is how it
    // learns of the refusal, since a set command has no answer of its own.
    ComPtr<IUnknown> driver = instrument.StartWithOptions("Simulate=false, QueryInstrStatus=true, DriverSetup=Model=3501eY");
    ASSERT_TRUE(driver);
    ComPtr<IUnknown> phase = ObjectNamed(driver.get(), "OUTP2");
    // Replaces the source's handling of the coupling command once the driver is running, so
    // start-up itself is not disturbed. The pattern is in SCPI's mixed case, whose capitals are
    // the short form, and so it meets the driver's "INST:COUP".
    instrument.Source().AddCommand({.pattern = "INSTrument:COUPle", .query = false,
                                    .handler = [](sim::SimSource& s, const sim::Command&, std::string*) {
                                        s.PushError(-221, "Settings conflict");
                                        // In SCPI the error -221 belongs to the execution errors,
                                        // and 16 is bit 4, the execution-error bit of the standard
                                        // event register that "*ESR?" reads.
                                        s.SetEventBits(16);
                                    }});
    EXPECT_EQ(Put<&P::put_VoltageLevel>(phase.get(), 120.0), MessageHResult(MSG_INSTRUMENT_STATUS));
    // The list ends at the status reading. "INST:NSEL 2" or "VOLT 120" after it would mean that
    // the level could have gone to whichever output was selected before.
    EXPECT_EQ(instrument.TakeSent(), (Lines{"INST:COUP NONE", "*ESR?"}));
}

// Each output has its own questionable summary: bit 1 is the current protection's, bit 0 the
// voltage protection's.
TEST(MembersOverSocket, ClassCurrentProtectionTrippedPerOutput)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    // 1 sets bit 0 alone, which must not count as a current trip; 2 sets bit 1 and must; 3 sets
    // both and must. 0 comes last, after a tripped row, so an answer remembered from the earlier
    // reading would fail.
    const struct {
        int bits;
        VARIANT_BOOL second;
    } cases[] = {{1, VARIANT_FALSE}, {2, VARIANT_TRUE}, {3, VARIANT_TRUE}, {0, VARIANT_FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE("the second output's register " + std::to_string(c.bits));
        // The first output stays clear throughout, so a reading that reached the wrong output
        // would show up on one of the two names.
        instrument.Source().SetQuestionableSummary(1, 0);
        instrument.Source().SetQuestionableSummary(2, c.bits);
        for (const char* name : {"OUTP1", "OUTP2"}) {
            ComPtr<C> protection;
            ASSERT_EQ(ObjectNamed(driver.get(), name)->QueryInterface(IID_IIviACPwrCurrentProtection, protection.put_void()), S_OK);
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output that was not
            // written cannot pass for either answer.
            VARIANT_BOOL tripped = 7;
            EXPECT_EQ(protection->get_Tripped(&tripped), S_OK) << TakeErrorDescription();
            EXPECT_EQ(tripped, std::string(name) == "OUTP2" ? c.second : VARIANT_FALSE) << name;
        }
        EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()),
                  (Lines{"INST:COUP NONE", "INST:NSEL 1", "STAT:QUES:INST:ISUM:COND?",
                         "INST:COUP NONE", "INST:NSEL 2", "STAT:QUES:INST:ISUM:COND?"}));
    }
}

// Two threads, one of them a single-threaded apartment's, set levels on two phases through COM: each
// "VOLT" follows its own phase's selection.
TEST(MembersOverSocket, ClassPhasesOnTwoThreadsKeepTheirSelection)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    // These two pointers hold the phases while the threads use them as raw pointers. Both threads
    // are joined before the pointers go out of scope.
    ComPtr<P> first, third;
    ASSERT_EQ(ObjectNamed(driver.get(), "OUTP1")->QueryInterface(IID_IIviACPwrOutputPhase, first.put_void()), S_OK);
    ASSERT_EQ(ObjectNamed(driver.get(), "OUTP3")->QueryInterface(IID_IIviACPwrOutputPhase, third.put_void()), S_OK);
    constexpr int kCalls = 12;
    // The interface pointer is handed to the thread as it is, without marshaling, so both threads
    // call straight into the driver whatever their apartment. The order of the lines then rests on
    // the driver's lock and not on COM's own serialization.
    auto run = [&](P* phase, DWORD apartment, int base, HRESULT* result) {
        (void)CoInitializeEx(nullptr, apartment);
        for (int n = 0; n < kCalls && SUCCEEDED(*result); ++n) *result = phase->put_VoltageLevel(base + n + 0.0);
        CoUninitialize();
    };
    HRESULT a = S_OK, b = S_OK;
    std::thread sta(run, first.get(), COINIT_APARTMENTTHREADED, 100, &a), mta(run, third.get(), COINIT_MULTITHREADED, 300, &b);
    sta.join();
    mta.join();
    EXPECT_EQ(a, S_OK);
    EXPECT_EQ(b, S_OK);
    const Lines sent = instrument.TakeSentBeforeMarker(driver.get());
    ASSERT_EQ(sent.size(), 3u * 2 * kCalls);
    for (size_t i = 0; i + 2 < sent.size(); i += 3) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(sent[i], "INST:COUP NONE");
        ASSERT_EQ(sent[i + 2].rfind("VOLT ", 0), 0u) << sent[i + 2];
        // Levels below 300 come from the first phase's thread: "VOLT 104" must follow "INST:NSEL
        // 1", and "VOLT 304" must follow "INST:NSEL 3".
        EXPECT_EQ(sent[i + 1], std::stoi(sent[i + 2].substr(5)) < 300 ? "INST:NSEL 1" : "INST:NSEL 3");
    }
}

// The voltage ranges are the instrument's list, in whatever order it gives them: a value takes the
// smallest range at or above it, and a reported range maps the same way.
TEST(MembersOverSocket, ClassPhaseVoltageRanges)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<P> phase;
    ASSERT_EQ(ObjectNamed(driver.get(), "OUTP1")->QueryInterface(IID_IIviACPwrOutputPhase, phase.put_void()), S_OK);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 150 is taken by the 150 range itself, 150.5 moves up to 300, and 300.1 fits neither and is
    // refused. With the list as 300, 150 a value of 100 must still give 150, so taking the first
    // range that fits would fail. NaN compares false with both ranges and is refused too.
    const struct {
        const char* low;
        const char* high;  // the instrument's lists: its ranges are the low list's, then the high list's
        double value;
        HRESULT hr;
        const char* sent;  // the range command, or null when none is sent
    } sets[] = {
        {"150", "300", 150.0, S_OK, "VOLT:RANG 150"},   {"150", "300", 150.5, S_OK, "VOLT:RANG 300"},
        {"150", "300", 100.0, S_OK, "VOLT:RANG 150"},   {"150", "300", 300.1, kInvalidValue, nullptr},
        {"300", "150", 100.0, S_OK, "VOLT:RANG 150"},   {"300", "150", 200.0, S_OK, "VOLT:RANG 300"},
        {"300", "150", 300.0, S_OK, "VOLT:RANG 300"},   {"300", "150", nan, kInvalidValue, nullptr},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(std::string("ranges ") + c.low + ", " + c.high + " set to " + std::to_string(c.value));
        // The same phase object goes through all the rows while the source's list changes under
        // it, so the driver has to work from the instrument's present list and not from one it
        // read earlier.
        instrument.Source().SetSetting("LIM:VOLT:LOW", c.low);
        instrument.Source().SetSetting("LIM:VOLT:HIGH", c.high);
        EXPECT_EQ(phase->put_VoltageRange(c.value), c.hr) << TakeErrorDescription();
        const Lines sent = instrument.TakeSentBeforeMarker(driver.get());
        // Only the last line is judged. The queries that the driver sends before it to learn the
        // ranges are left open, so they may change without breaking these rows.
        const bool ranged = !sent.empty() && sent.back().rfind("VOLT:RANG ", 0) == 0;
        if (c.sent) {
            EXPECT_EQ(ranged ? sent.back() : "<none>", c.sent);
        } else {
            EXPECT_FALSE(ranged) << (sent.empty() ? "" : sent.back());
        }
    }
    // A report need not equal a range: 200 with ranges 300 and 150 is answered as 300, the
    // smallest at or above it. A report of 400 lies above both, so the call fails and the caller's
    // variable must be set to 0.
    const struct {
        const char* low;
        const char* high;
        const char* reported;
        HRESULT hr;
        double expected;
    } gets[] = {
        {"150", "300", "150", S_OK, 150.0}, {"300", "150", "150", S_OK, 150.0}, {"300", "150", "200", S_OK, 300.0},
        {"150", "300", "400", kUnexpectedResponse, 0.0},
    };
    for (const auto& c : gets) {
        SCOPED_TRACE(std::string("ranges ") + c.low + ", " + c.high + " reported " + c.reported);
        instrument.Source().SetSetting("LIM:VOLT:LOW", c.low);
        instrument.Source().SetSetting("LIM:VOLT:HIGH", c.high);
        instrument.Source().SetSetting("VOLT:RANG", c.reported);
        // Starting at -1 lets the failing row show that the output is set to 0 and not left as it
        // was.
        double range = -1;
        EXPECT_EQ(phase->get_VoltageRange(&range), c.hr);
        const std::string description = TakeErrorDescription();
        if (FAILED(c.hr)) {
            // 400 appears in exponent form with six decimals. The whole text is compared, so a
            // change in the line break or the number format fails here.
            EXPECT_EQ(description, "ZelkorACPwr: Unexpected response from the instrument.\r\n Range value reported by instrument "
                                   "(4.000000e+02) does not map onto one of the supported ranges.");
        }
        EXPECT_EQ(range, c.expected);
    }
    instrument.Source().SetSetting("LIM:VOLT:LOW", "150");
    instrument.Source().SetSetting("LIM:VOLT:HIGH", "300");
    // Ranges are numbered from 1: 1 gives 0 to 150 and 2 gives 0 to 300. Both 0 and 3 lie outside
    // and are refused, with the two outputs set to 0.
    for (long range : {0L, 1L, 2L, 3L}) {
        SCOPED_TRACE("range " + std::to_string(range));
        double minimum = -1, maximum = -1;
        UniqueBstr waveform(BstrFromA("Sine"));
        const HRESULT hr = phase->QueryVoltageRangeCapabilities(range, waveform.get(), &minimum, &maximum);
        EXPECT_EQ(hr, range == 1 || range == 2 ? S_OK : kInvalidValue) << TakeErrorDescription();
        EXPECT_EQ(minimum, 0.0);
        EXPECT_EQ(maximum, range == 1 ? 150.0 : range == 2 ? 300.0 : 0.0);
    }
    // Reading the ranges leaves a DC output DC.
    instrument.Source().SetSetting("MODE", "DC");
    long count = 0;
    EXPECT_EQ(phase->get_NumVoltageRanges(&count), S_OK) << TakeErrorDescription();
    EXPECT_EQ(count, 2);
    // The lines are joined only to be shown if the mode check fails; their content is not tested.
    std::string sent;
    for (const std::string& line : instrument.TakeSentBeforeMarker(driver.get())) sent += line + "; ";
    // The phase object is "OUTP1", so the mode is looked up on output 1.
    EXPECT_EQ(instrument.Source().OutputSetting(1, "MODE"), "DC") << sent;
}


// ---- the rest of the class against the simulated source ----

using V = IIviACPwrVoltageProtection;
using D = IIviACPwrDCGeneration;
using Z = IIviACPwrImpedance;
using A = IIviACPwrArbWaveform;
using X = IIviACPwrExternalSync;

// Asks an object for one of its interfaces and records a failure when it has none. The result is
// then null, so a caller that has to go on after a failure tests it first, as RunOvp does. A null
// object counts as E_POINTER and is not called.
template <class I>
ComPtr<I> FaceOf(IUnknown* object)
{
    ComPtr<I> face;
    EXPECT_EQ(object ? object->QueryInterface(__uuidof(I), face.put_void()) : E_POINTER, S_OK);
    return face;
}

// Each output measured on its own: the AC voltage of the output selected, and the voltage between
// the first and third phases from any phase object, balanced 120 V phases with the third at 240
// degrees giving 120 x sqrt(3).
TEST(MembersOverSocket, ClassMeasurementsPerOutput)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    // Set before any measurement, because the expected voltage between the first and third phases
    // depends on their angle: two 120 V phases 240 degrees apart give about 207.85 V.
    ASSERT_EQ(Put<&P::put_PhaseAngle>(ObjectNamed(driver.get(), "OUTP3").get(), 240.0), S_OK) << TakeErrorDescription();
    for (const char* name : {"OUTP1", "OUTP2", "OUTP3", "AllPhases"}) {
        SCOPED_TRACE(name);
        ComPtr<P> phase = FaceOf<P>(ObjectNamed(driver.get(), name).get());
        double value = -1;
        EXPECT_EQ(phase->FetchMeasurement(static_cast<IviACPwrMeasurementTypeEnum>(12), &value), S_OK) << TakeErrorDescription();
        EXPECT_NEAR(value, 120.0 * std::sqrt(3.0), 1e-6);
    }
    ASSERT_EQ(Put<&P::put_VoltageLevel>(ObjectNamed(driver.get(), "OUTP2").get(), 230.0), S_OK);
    // The second output is read again after the third, so a measurement that stayed on the output
    // selected last would return 120 instead of 230.
    const struct {
        const char* name;
        double volts;
    } levels[] = {{"OUTP1", 120.0}, {"OUTP2", 230.0}, {"OUTP3", 120.0}, {"OUTP2", 230.0}};
    for (const auto& l : levels) {
        double value = -1;
        EXPECT_EQ(FaceOf<P>(ObjectNamed(driver.get(), l.name).get())->FetchMeasurement(static_cast<IviACPwrMeasurementTypeEnum>(0), &value),
                  S_OK);
        EXPECT_EQ(value, l.volts) << l.name;
    }
}

// The source's record is long enough for one cycle at 50 and 60 Hz; the answer is exactly one cycle.
TEST(MembersOverSocket, ClassWaveformOfOneCycle)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    // Count times frequency is nearly the same in both rows, 1919 x 50 = 95950 and 1599 x 60 =
    // 95940: the samples are equally spaced, and only the length of the cycle changes how many are
    // returned.
    const struct {
        const char* frequency;
        long samples;
    } cases[] = {{"50", 1919}, {"60", 1599}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.frequency) + " Hz");
        instrument.Source().SetSetting("FREQ", c.frequency);
        for (long type : {6L, 7L}) {
            SAFEARRAY* array = nullptr;
            EXPECT_EQ(FaceOf<P>(ObjectNamed(driver.get(), "OUTP1").get())
                          ->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(type), &array),
                      S_OK) << TakeErrorDescription();
            // Takes over the array before the fatal check below, so leaving the test there still
            // frees it. A failed fetch leaves the pointer null.
            UniqueSafeArray owned(array);
            long count = 0;
            ASSERT_EQ(fmt::CheckVector(array, VT_R8, count), S_OK);
            EXPECT_EQ(count, c.samples) << "type " << type;
        }
    }
}

// A ramp keeps the transient system busy for its dwell times after "INIT"; any phase's or the
// frequency's abort ends it, and every busy query reads the one state.
TEST(MembersOverSocket, ClassRampsBusyUntilAborted)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<P> second = FaceOf<P>(ObjectNamed(driver.get(), "OUTP2").get()), third = FaceOf<P>(ObjectNamed(driver.get(), "OUTP3").get());
    ComPtr<S> phases = FaceOf<S>(driver.get());
    // Asks through the third phase and through the collection, never through the second phase that
    // starts the voltage ramp. Both answers must agree, since there is one transient system behind
    // them.
    auto busy = [&](VARIANT_BOOL expected) {
        VARIANT_BOOL voltage = 7, frequency = 7;
        EXPECT_EQ(third->get_VoltageRampBusy(&voltage), S_OK) << TakeErrorDescription();
        EXPECT_EQ(phases->get_FrequencyRampBusy(&frequency), S_OK);
        EXPECT_EQ(voltage, expected);
        EXPECT_EQ(frequency, expected);
    };
    busy(VARIANT_FALSE);
    // The last argument is the ramp's time, 30 seconds, far longer than the queries after it take.
    // The source is therefore still busy when asked, and only an abort can bring the idle state
    // expected later.
    EXPECT_EQ(second->RampVoltage(10.0, 120.0, 30.0), S_OK) << TakeErrorDescription();
    busy(VARIANT_TRUE);
    EXPECT_EQ(instrument.Source().OutputSetting(2, "SOUR:LIST:VOLT"), "10,120");
    EXPECT_EQ(instrument.Source().OutputSetting(2, "OUTP"), "1");
    // The voltage ramp is ended through the frequency's abort, and further down the frequency ramp
    // through the third phase's. Each abort thus has to act on the shared state and not only on a
    // ramp it started itself.
    EXPECT_EQ(phases->AbortFrequencyRamp(), S_OK);
    busy(VARIANT_FALSE);
    EXPECT_EQ(phases->RampFrequency(50.0, 60.0, 30.0), S_OK) << TakeErrorDescription();
    busy(VARIANT_TRUE);
    EXPECT_EQ(third->AbortVoltageRamp(), S_OK);
    busy(VARIANT_FALSE);
    ComPtr<IIviDriverUtility> utility = FaceOf<IIviDriverUtility>(driver.get());
    long code = 0;
    UniqueBstr message;
    // The commands of the ramps are not checked line by line here. An empty error queue at the end
    // shows that the source refused none of them.
    EXPECT_EQ(utility->ErrorQuery(&code, message.put()), S_OK);
    EXPECT_EQ(code, 0) << "the source took every command of both ramps: " << AFromBstr(message.get()).c_str();
}

// A ramp is one member call under the driver's lock: another thread's members land before or after
// it, never between its steps.
TEST(MembersOverSocket, ClassRampNotInterleaved)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    instrument.Source().SetTriggerBusyTime(1);
    ComPtr<P> first = FaceOf<P>(ObjectNamed(driver.get(), "OUTP1").get()), third = FaceOf<P>(ObjectNamed(driver.get(), "OUTP3").get());
    // Six ramps of thirteen lines are 78 lines, and the other thread's 24 level calls of three
    // lines are 72. The two send about as much, which gives their calls many chances to meet.
    constexpr int kCalls = 6;
    HRESULT ramps = S_OK, levels = S_OK;
    std::thread a([&] {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int n = 0; n < kCalls && SUCCEEDED(ramps); ++n) ramps = first->RampVoltage(10.0, 100.0 + n, 1.0);
        CoUninitialize();
    });
    std::thread b([&] {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int n = 0; n < 4 * kCalls && SUCCEEDED(levels); ++n) levels = third->put_VoltageLevel(300.0 + n);
        CoUninitialize();
    });
    a.join();
    b.join();
    EXPECT_EQ(ramps, S_OK);
    EXPECT_EQ(levels, S_OK);
    const Lines sent = instrument.TakeSentBeforeMarker(driver.get());
    int found = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        // "VOLT:MODE LIST" is the third line of a ramp and no level call sends it, so it marks
        // where a ramp lies: two lines back to the coupling command and ten lines on to "INIT".
        if (sent[i] != "VOLT:MODE LIST") continue;
        ++found;
        // Both bounds are fatal because the slice below is cut with iterators, which must not
        // leave the list when a ramp is broken off at either end.
        ASSERT_GE(i, 2u);
        ASSERT_LE(i + 11, sent.size());
        // The thirteen commands of the ramp, in one run.
        const Lines ramp(sent.begin() + static_cast<long>(i) - 2, sent.begin() + static_cast<long>(i) + 11);
        const Lines expected = {"INST:COUP NONE", "INST:NSEL 1", "VOLT:MODE LIST", "VOLT:SLEW:MODE LIST", "SOUR:LIST:VOLT 10,",
                                "SOUR:LIST:VOLT:SLEW 9.9e+37,", "SOUR:LIST:DWEL 0.001,1", "LIST:STEP AUTO", "LIST:COUN 1",
                                "SOUR:LIST:MODE EOT", "TRIG:SOUR IMM", "OUTP 1", "INIT"};
        // Only the beginnings are compared, because the end voltage changes from call to call:
        // "SOUR:LIST:VOLT 10," fits all the lists from 100 to 105.
        for (size_t k = 0; k < ramp.size(); ++k) EXPECT_EQ(ramp[k].rfind(expected[k], 0), 0u) << "line " << k << ": " << ramp[k];
    }
    // Without this count the loop would also pass if it never met a ramp.
    EXPECT_EQ(found, kCalls);
}

// ---- the emulated over-voltage switch against the source ----

// What a row does: a member of the voltage protection on a phase object, or a change of the level
// that the phase does not make itself.
enum class Ovp {
    On,             // put_OverEnabled(VARIANT_TRUE)
    Off,            // put_OverEnabled(VARIANT_FALSE)
    Limit,          // put_OverLimit(value)
    ReadOn,         // get_OverEnabled: 1 on, 0 off
    ReadLimit,      // get_OverLimit
    Clear,          // Reset: the output's protection cleared
    ConfigureOn,    // Configure(VARIANT_FALSE, VARIANT_TRUE, 0, value)
    ConfigureOff,   // Configure(VARIANT_FALSE, VARIANT_FALSE, 0, value)
    DriverReset,    // IIviDriverUtility::Reset: the instrument's levels back at the maximum
    DirectLevel,    // IZelkorACPwrOutputVoltage::put_OVPLevel(value) on the output selected
};
// One step of a row. The defaults let a row name just the member, as in {Ovp::On}; the value
// matters only to the members that take one, and the object is the second output unless a row says
// otherwise.
struct OvpCall {
    Ovp what;
    double value = 0.0;
    const char* object = "OUTP2";
};

// Carries out one step through the public interfaces. Reading steps put their answer into `read`
// as a number, so that the switch and the limit can share one column of the table; the other steps
// leave it alone.
HRESULT RunOvp(IUnknown* driver, const OvpCall& c, double* read)
{
    ComPtr<V> protection = FaceOf<V>(ObjectNamed(driver, c.object).get());
    if (!protection) return E_NOINTERFACE;
    VARIANT_BOOL on = 7;
    HRESULT hr = S_OK;
    switch (c.what) {
    case Ovp::On: return protection->put_OverEnabled(VARIANT_TRUE);
    case Ovp::Off: return protection->put_OverEnabled(VARIANT_FALSE);
    case Ovp::Limit: return protection->put_OverLimit(c.value);
    case Ovp::ReadOn:
        // The switch becomes 1 or 0. The starting 7, should it remain, becomes -1, which matches
        // no row.
        hr = protection->get_OverEnabled(&on);
        *read = on == VARIANT_TRUE ? 1 : on == VARIANT_FALSE ? 0 : -1;
        return hr;
    case Ovp::ReadLimit: return protection->get_OverLimit(read);
    case Ovp::Clear: return protection->Reset();
    case Ovp::ConfigureOn: return protection->Configure(VARIANT_FALSE, VARIANT_TRUE, 0.0, c.value);
    case Ovp::ConfigureOff: return protection->Configure(VARIANT_FALSE, VARIANT_FALSE, 0.0, c.value);
    case Ovp::DriverReset: return FaceOf<IIviDriverUtility>(driver)->Reset();
    // Goes to the driver's own output interface, which sends no selection, so the level lands on
    // the output selected last. That is why the row that starts from off first reads the switch:
    // the reading selects the second output.
    case Ovp::DirectLevel: return FaceOf<IZelkorACPwrOutputVoltage>(driver)->put_OVPLevel(c.value);
    }
    // Reached only with a value outside the enumeration, since each named one returns above.
    return E_UNEXPECTED;
}

// The switch's state table, each state against each member, and the changes made elsewhere that the
// next reading sees; the source's maximum is 600 V and the second output's level stands there at
// Initialize, so the protection starts off with 600 V kept. A row's earlier calls bring the phase to
// its state; then its call, what the source receives for it, and the state the phase reports after
// it (which selects the phase and reads the level once for each of the two readings).
TEST(MembersOverSocket, ClassOverVoltageStateTable)
{
    const Lines sel = {"INST:COUP NONE", "INST:NSEL 2"};
    auto then = [](Lines first, std::initializer_list<const char*> more) {
        // The first list is taken by value, so `sel` stays as it is and can begin each row's
        // expectation.
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    // The starting states: off with the maximum kept, off with 200 kept, on at 200, and on while
    // the kept limit is still the maximum. In the last one the level alone cannot tell on from
    // off.
    const std::vector<OvpCall> off = {}, kept200 = {{Ovp::Limit, 200.0}}, on200 = {{Ovp::Limit, 200.0}, {Ovp::On}},
                               onAtMax = {{Ovp::On}};
    // The state follows from the level read. Below the maximum the switch is on and the level is
    // its limit. At the maximum it is off, unless it was switched on with the maximum itself as
    // the limit. After a reset the level is 600: with 200 kept the switch reads off, with 600 kept
    // and on it stays on. Configure off at 250 switches off first and then stores the limit, so
    // 250 is never sent.
    const struct {
        const char* label;
        std::vector<OvpCall> before;
        OvpCall call;
        Lines wire;
        bool on;           // the state reported after the call
        double limit;
        const char* level;  // the second output's level on the source after the call ("": never set since *RST)
        double read = kNone;  // what a reading call answers
        const char* echo = nullptr;  // the source's answer to the call's level query, when not the level as sent
    } rows[] = {
        // Off.
        {"off: switched on sends the kept limit, the maximum, and stays on", off, {Ovp::On}, then(sel, {"VOLT:PROT 600"}), true, 600.0,
         "600"},
        {"off: switched off sends the maximum", off, {Ovp::Off}, then(sel, {"VOLT:PROT 600"}), false, 600.0, "600"},
        {"off: a limit is kept, not sent", off, {Ovp::Limit, 250.0}, then(sel, {"VOLT:PROT?"}), false, 250.0, ""},
        {"off: the limit read is the kept one", kept200, {Ovp::ReadLimit}, then(sel, {"VOLT:PROT?"}), false, 200.0, "", 200.0},
        {"off: the switch reads off", off, {Ovp::ReadOn}, then(sel, {"VOLT:PROT?"}), false, 600.0, "", 0},
        {"off: a protection reset", off, {Ovp::Clear}, then(sel, {"OUTP:PROT:CLE"}), false, 600.0, ""},
        {"off: Configure on at 250 sends 250 alone", off, {Ovp::ConfigureOn, 250.0}, then(sel, {"VOLT:PROT 250"}), true, 250.0, "250"},
        {"off, 200 kept: Configure on at 250 sends 250 alone", kept200, {Ovp::ConfigureOn, 250.0}, then(sel, {"VOLT:PROT 250"}), true,
         250.0, "250"},
        {"off: Configure off at 250 sends the maximum and keeps 250", off, {Ovp::ConfigureOff, 250.0},
         then(then(sel, {"VOLT:PROT 600"}), {"INST:COUP NONE", "INST:NSEL 2", "VOLT:PROT?"}), false, 250.0, "600"},
        {"off, 200 kept: switched on sends 200", kept200, {Ovp::On}, then(sel, {"VOLT:PROT 200"}), true, 200.0, "200"},
        // On.
        {"on: switched off sends the maximum, 200 kept", on200, {Ovp::Off}, then(sel, {"VOLT:PROT 600"}), false, 200.0, "600"},
        {"on: switched on sends the limit again", on200, {Ovp::On}, then(sel, {"VOLT:PROT 200"}), true, 200.0, "200"},
        {"on: a new limit is sent", on200, {Ovp::Limit, 250.0}, then(sel, {"VOLT:PROT?", "VOLT:PROT 250"}), true, 250.0, "250"},
        {"on: the limit read is the level", on200, {Ovp::ReadLimit}, then(sel, {"VOLT:PROT?"}), true, 200.0, "200", 200.0},
        {"on: the switch reads on", on200, {Ovp::ReadOn}, then(sel, {"VOLT:PROT?"}), true, 200.0, "200", 1},
        {"on: a protection reset", on200, {Ovp::Clear}, then(sel, {"OUTP:PROT:CLE"}), true, 200.0, "200"},
        {"on: Configure on at 250 sends 250 alone", on200, {Ovp::ConfigureOn, 250.0}, then(sel, {"VOLT:PROT 250"}), true, 250.0, "250"},
        {"on: Configure off at 250 sends the maximum and keeps 250", on200, {Ovp::ConfigureOff, 250.0},
         then(then(sel, {"VOLT:PROT 600"}), {"INST:COUP NONE", "INST:NSEL 2", "VOLT:PROT?"}), false, 250.0, "600"},
        // On with the kept limit at the maximum: the level is the limit, so the switch stays on.
        {"on at the maximum: the switch reads on", onAtMax, {Ovp::ReadOn}, then(sel, {"VOLT:PROT?"}), true, 600.0, "600", 1},
        {"on at the maximum: a new limit is sent", onAtMax, {Ovp::Limit, 250.0}, then(sel, {"VOLT:PROT?", "VOLT:PROT 250"}), true,
         250.0, "250"},
        {"on at the maximum: switched off", onAtMax, {Ovp::Off}, then(sel, {"VOLT:PROT 600"}), false, 600.0, "600"},
        // The level as the instrument echoes it, six digits of the fifteen sent: the same level for the
        // switch, and the limit read is the level as reported.
        {"on: a level echoed rounded is answered as echoed", {{Ovp::Limit, 123.4567891}, {Ovp::On}}, {Ovp::ReadLimit},
         then(sel, {"VOLT:PROT?"}), true, 123.4567891, "123.4567891", 123.457, "123.457"},
        {"on: a level near the kept limit is answered as read", on200, {Ovp::ReadLimit}, then(sel, {"VOLT:PROT?"}), true, 200.0, "200",
         200.001, "200.001"},
        {"on at the maximum: the maximum echoed rounded", {{Ovp::Limit, 599.9999999}, {Ovp::On}}, {Ovp::ReadOn},
         then(sel, {"VOLT:PROT?"}), true, 599.9999999, "599.9999999", 1, "600"},
        {"off: the maximum echoed rounded", off, {Ovp::ReadOn}, then(sel, {"VOLT:PROT?"}), false, 600.0, "", 0, "599.9999"},
        // Changes the phase does not make: the next reading follows the level.
        {"on, then a reset: off, 200 kept", on200, {Ovp::DriverReset}, {"*RST", "*OPC?"}, false, 200.0, ""},
        {"on at the maximum, then a reset: the level is still the limit", onAtMax, {Ovp::DriverReset}, {"*RST", "*OPC?"}, true, 600.0, ""},
        {"off, then a level set on the output: on at that level", {{Ovp::ReadOn}}, {Ovp::DirectLevel, 250.0}, {"VOLT:PROT 250"},
         true, 250.0, "250"},
        {"on, then a level set on the output: on at that level", on200, {Ovp::DirectLevel, 250.0}, {"VOLT:PROT 250"}, true, 250.0,
         "250"},
        {"on, then the maximum set on the output: off, 200 kept", on200, {Ovp::DirectLevel, 600.0}, {"VOLT:PROT 600"}, false,
         200.0, "600"},
        {"on, then all phases switched off: off, 200 kept", on200, {Ovp::Off, 0.0, "AllPhases"}, {"INST:COUP ALL", "VOLT:PROT 600"},
         false, 200.0, "600"},
        {"off, then all phases switched on at 250: on at 250", {{Ovp::Limit, 250.0, "AllPhases"}}, {Ovp::On, 0.0, "AllPhases"},
         {"INST:COUP ALL", "VOLT:PROT 250"}, true, 250.0, "250"},
    };
    // Each row gets its own source and driver, because both the limit kept by the driver and the
    // level on the source would otherwise carry over into the next row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SocketInstrument instrument;
        ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
        ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
        ASSERT_TRUE(driver);
        double read = kNone;
        // Fatal, since a row whose starting state was not reached would test a different one. The
        // lines sent so far are then dropped, so that `wire` covers the row's own call only.
        for (const OvpCall& c : row.before) ASSERT_EQ(RunOvp(driver.get(), c, &read), S_OK) << TakeErrorDescription();
        (void)instrument.TakeSentBeforeMarker(driver.get());
        // Armed after the preparing steps, because setting a limit queries the level too and would
        // use up the answer. It replaces one answer only: the row echoing 123.457 expects
        // 123.4567891 again from the readings at the end.
        if (row.echo) instrument.Source().ArmFault("VOLT:PROT?", {.kind = sim::SimSource::FaultKind::Replace, .text = row.echo});
        read = kNone;
        EXPECT_EQ(RunOvp(driver.get(), row.call, &read), S_OK) << TakeErrorDescription();
        if (!std::isnan(row.read)) {
            EXPECT_EQ(read, row.read);
        }
        // Taken before the two closing readings, which select the phase and query the level
        // themselves and would add their own lines.
        EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), row.wire);
        EXPECT_EQ(instrument.Source().OutputSetting(2, "VOLT:PROT"), row.level);
        double on = kNone, limit = kNone;
        EXPECT_EQ(RunOvp(driver.get(), {Ovp::ReadOn}, &on), S_OK) << TakeErrorDescription();
        EXPECT_EQ(RunOvp(driver.get(), {Ovp::ReadLimit}, &limit), S_OK) << TakeErrorDescription();
        EXPECT_EQ(on, row.on ? 1.0 : 0.0);
        EXPECT_EQ(limit, row.limit);
    }
}

// DC generation and impedance per family against the source: the level where the mode puts it, its
// range, the impedance in the instrument's units, and nothing at all for a model without a row.
TEST(MembersOverSocket, ClassDcGenerationAndImpedancePerFamily)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    // The mode decides where the level is kept: DC only uses "VOLT:DC", AC plus DC uses
    // "VOLT:OFFS". The second of these also takes a negative level, as the -250 row shows.
    const struct {
        const char* model;
        IviACPwrDCGenerationEnum mode;
        double level;
        const char* header;  // where the source keeps the level
        double rangeMax;
        long ranges;
    } cases[] = {
        {"3501eY", IviACPwrDCGenerationModeDCOnly, 150.0, "VOLT:DC", 200.0, 2},
        {"1853eY", IviACPwrDCGenerationModeACPlusDC, -250.0, "VOLT:OFFS", 400.0, 2},
        {"KTR4630", IviACPwrDCGenerationModeDCOnly, 200.0, "VOLT:DC", 300.0, 2},
        {"HV75-2Qm", IviACPwrDCGenerationModeACPlusDC, 10.0, "VOLT:OFFS", 200.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ComPtr<IUnknown> driver = instrument.Start(false, c.model);
        ASSERT_TRUE(driver);
        ComPtr<D> dc = FaceOf<D>(ObjectNamed(driver.get(), "OUTP2").get());
        EXPECT_EQ(dc->Configure(c.mode, c.level), S_OK) << TakeErrorDescription();
        (void)instrument.TakeSentBeforeMarker(driver.get());
        char text[32];
        // The source keeps the text it was sent, so the expected level is written without trailing
        // zeros: -250.0 becomes "-250".
        std::snprintf(text, sizeof text, "%g", c.level);
        EXPECT_EQ(instrument.Source().OutputSetting(2, c.header), text);
        EXPECT_EQ(instrument.Source().OutputSetting(1, c.header), "") << "the second output only";
        double level = -1, maximum = -1;
        long ranges = -1;
        EXPECT_EQ(dc->get_DCVoltageLevel(&level), S_OK);
        EXPECT_EQ(dc->get_RangeMax(&maximum), S_OK);
        EXPECT_EQ(dc->get_NumRanges(&ranges), S_OK);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(maximum, c.rangeMax);
        EXPECT_EQ(ranges, c.ranges);
        // With AC only there is no DC level to report. The getter has to fail with its own message
        // instead of answering 0 or the level configured before.
        EXPECT_EQ(dc->put_Mode(IviACPwrDCGenerationModeACOnly), S_OK);
        EXPECT_EQ(dc->get_DCVoltageLevel(&level), E_UNEXPECTED);
        EXPECT_EQ(TakeErrorDescription(), "DC Voltage Level cannot be determined while instrument is in AC only mode.");
    }
    {
        ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
        ComPtr<Z> impedance = FaceOf<Z>(ObjectNamed(driver.get(), "OUTP3").get());
        // The interface's values are scaled on the way out: 0.25 x 1000 is sent as 250 for the
        // resistive part, 0.0005 x 1000000 as 500 for the inductive part. The getters must undo
        // both factors exactly.
        EXPECT_EQ(impedance->Configure(VARIANT_TRUE, 0.25, 0.0005), S_OK) << TakeErrorDescription();
        (void)instrument.TakeSentBeforeMarker(driver.get());
        EXPECT_EQ(instrument.Source().OutputSetting(3, "OUTP:IMP:REAL"), "250");
        EXPECT_EQ(instrument.Source().OutputSetting(3, "OUTP:IMP:REAC"), "500");
        double resistive = -1, inductive = -1;
        EXPECT_EQ(impedance->get_Resistive(&resistive), S_OK);
        EXPECT_EQ(impedance->get_Inductive(&inductive), S_OK);
        EXPECT_EQ(resistive, 0.25);
        EXPECT_EQ(inductive, 0.0005);
    }
    for (const char* model : {"ORV-A641", "PLV27"}) {
        SCOPED_TRACE(model);
        ComPtr<IUnknown> driver = instrument.Start(false, model);
        ComPtr<IUnknown> phase = ObjectNamed(driver.get(), "OUTP1");
        long ranges = -1;
        EXPECT_EQ(FaceOf<D>(phase.get())->get_NumRanges(&ranges), MessageHResult(MSG_MODEL_NOT_SUPPORTED));
        // Switching the impedance off succeeds on these models although setting a resistance is
        // refused. Neither call may send anything, which the empty list below confirms.
        EXPECT_EQ(FaceOf<Z>(phase.get())->Configure(VARIANT_FALSE, 0.0, 0.0), S_OK);
        EXPECT_EQ(FaceOf<Z>(phase.get())->put_Resistive(0.1), MessageHResult(MSG_MODEL_NOT_SUPPORTED));
        EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), Lines{});
    }
}

// The waveform memory of the source: 50 user places after the three fixed ones, the shape in use
// kept from clearing, and the catalog's types.
TEST(MembersOverSocket, ClassArbitraryWaveforms)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<A> arb = FaceOf<A>(driver.get());
    UniqueSafeArray data(SafeArrayCreateVector(VT_R8, 0, 4));
    const double samples[] = {0.0, 1.0, 0.0, -1.0};
    // The vector was just created here with four doubles and is used by nothing else yet, so its
    // memory is filled directly without locking it.
    std::copy(std::begin(samples), std::end(samples), static_cast<double*>(data.get()->pvData));
    // Write takes the address of an array pointer. A separate variable supplies it, while `data`
    // keeps ownership and frees the array once at the end.
    SAFEARRAY* raw = data.get();
    // Fills the user places with W0 to W49, so that the next new name meets a full memory.
    for (int i = 0; i < sim::kUserWaveforms; ++i) {
        UniqueBstr name(BstrFromA(("W" + std::to_string(i)).c_str()));
        ASSERT_EQ(arb->Write(name.get(), &raw), S_OK) << i << ": " << TakeErrorDescription();
    }
    long user = -1, available = -1;
    EXPECT_EQ(arb->get_UserWaveformCount(&user), S_OK);
    EXPECT_EQ(arb->get_AvailableWaveformCount(&available), S_OK);
    EXPECT_EQ(user, 50);
    EXPECT_EQ(available, 0);
    // "w7" is in lower case on purpose: the place was written as "W7", and the two have to count
    // as the same waveform.
    UniqueBstr more(BstrFromA("MORE")), w7(BstrFromA("w7")), w8(BstrFromA("W8"));
    EXPECT_EQ(arb->Write(more.get(), &raw), MessageHResult(MSG_WAVEFORM_MEMORY_FULL));
    // The memory is full at this point as well, so the answer also shows the order of the tests:
    // an existing name is reported before the lack of space.
    EXPECT_EQ(arb->Write(w7.get(), &raw), MessageHResult(MSG_WAVEFORM_EXISTS));
    // Puts W7 in use on the first output, which is what makes the clearing below be refused; W8 is
    // not in use and can go.
    ASSERT_EQ(Waveform(ObjectNamed(driver.get(), "OUTP1").get(), "W7"), S_OK) << TakeErrorDescription();
    EXPECT_EQ(arb->Clear(w7.get()), MessageHResult(MSG_WAVEFORM_IN_USE));
    EXPECT_EQ(arb->Clear(w8.get()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(arb->Clear(w8.get()), MessageHResult(MSG_WAVEFORM_NOT_STORED));
    UniqueBstr catalog;
    EXPECT_EQ(arb->QueryCatalog(IviACPwrWaveformCatalogUser, catalog.put()), S_OK);
    const std::string users = AFromBstr(catalog.get()).c_str();
    // W8 is missing between W7 and W9, and the comma after W10 keeps a longer name from matching.
    EXPECT_EQ(users.rfind("W0,W1,W2,W3,W4,W5,W6,W7,W9,W10,", 0), 0u) << users;
    EXPECT_EQ(arb->Write(more.get(), &raw), S_OK) << "a place again";
}

TEST(MembersOverSocket, ClassExternalSync)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    ComPtr<X> sync = FaceOf<X>(driver.get());
    // An offset cannot be applied: refused, the source's mode untouched.
    EXPECT_EQ(sync->Configure(VARIANT_TRUE, 45.0), MessageHResult(MSG_PROPERTY_NOT_SUPPORTED));
    EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), Lines{});
    EXPECT_EQ(instrument.Source().OutputSetting(1, "FREQ:MODE"), "");
    EXPECT_EQ(sync->Configure(VARIANT_TRUE, 0.0), S_OK) << TakeErrorDescription();
    // The present mode is read before the new one is sent, so switching on takes two lines.
    EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), (Lines{"FREQ:MODE?", "FREQ:MODE SENS"}));
    EXPECT_EQ(instrument.Source().OutputSetting(1, "FREQ:MODE"), "SENS");
    // The lock is reported only after the settling time has passed since the switch-on; the extra
    // 10 ms keep the reading clear of its edge.
    Sleep(kSyncSettlingMs + 10);
    VARIANT_BOOL locked = 7;
    EXPECT_EQ(sync->get_Locked(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
    EXPECT_EQ(sync->put_Enabled(VARIANT_FALSE), S_OK);
    EXPECT_EQ(sync->get_Locked(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_FALSE);
    // The first lock reading sends one query, switching off sends a query and "FREQ:MODE FIX", and
    // the second lock reading sends one more query. The source therefore receives four lines.
    EXPECT_EQ(instrument.TakeSentBeforeMarker(driver.get()), (Lines{"FREQ:MODE?", "FREQ:MODE?", "FREQ:MODE FIX", "FREQ:MODE?"}));
}

} // namespace
} // namespace zk::test::module_phase_socket
