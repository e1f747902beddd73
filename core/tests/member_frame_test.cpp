// The member frame's row form on a real driver object (C++ side): parameters with their directions,
// the pointer checks in argument order before any record, the outputs cleared and the in-outs left,
// only the inputs in the command template, the one output handed to the query step, and the records
// a traced call leaves (and a refused one does not).
#include "core/driver.h"
#include "core/frame.h"
#include "core/tests/recording_driver.h"
#include "module/driver_factory.h"
#include "module/phase_class.h"
#include "base/resource.h"
#include "core/tests/phase_test_rows.h"
#include "trace/tests/trace_test_util.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include <gtest/gtest.h>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zk::test::core_member_frame {
namespace {

// A method with a parameter of every direction; its hook notes what it was given.
const MemberRow kEveryDirection = ZK_ROW(IZelkorACPwrSystem, WriteBytes,
    .params = {In("Address"), Out("First"), InOut("Second"), InArray("*Values", VT_R8)});

// What the hook below was given. The number fields start at values that differ from what a
// successful call leaves, so a hook that never ran is easy to tell.
struct Seen {
    int calls = 0;
    long address = 0;
    double first = -1;
    // A copy, because the string itself stays the caller's.
    std::wstring second;
    // Borrowed and used only to compare pointers with the caller's array.
    SAFEARRAY* values = nullptr;
} seen;

HRESULT EveryDirectionHook(const HookCall&, long address, double* first, BSTR* second, SAFEARRAY** values)
{
    ++seen.calls;
    seen.address = address;
    // Read before 2.5 is written, since the test wants the value the frame left there.
    seen.first = *first;
    // A null BSTR is a legal empty string, but a std::wstring must not be assigned from a null
    // pointer.
    seen.second = *second ? *second : L"(null)";
    seen.values = *values;
    *first = 2.5;
    return S_OK;
}

// Inputs on both sides of the output: only the inputs fill the template, in order.
const MemberRow kQueryAround = ZK_ROW(IZelkorACPwrMeasurement, Fetch, .params = {In("Phase"), Out("val"), In("Scale")},
    .command = "MEAS? %d,%0.15lg", .response = "%lg", .hook = Hook::QueryCommandWithInput);

// Runs the frame against a recording driver. Replies are taken from `state->replies` and commands
// end up in `state->sent`, so the tests can check real exchanges without an instrument.
class MemberFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        ComPtr<IUnknown> object;
        // Creates the driver and also sets `state`, which the tests use to feed replies and read
        // commands.
        ASSERT_HRESULT_SUCCEEDED(NewRecordingDriver(object.put(), &state));
        ASSERT_HRESULT_SUCCEEDED(object->QueryInterface(IID_IZelkorACPwr, iface.put_void()));
        driver = &DriverOf(iface.get());
        // The record belongs to the whole file, not to the fixture, so each test starts it afresh.
        seen = {};
    }
    void TearDown() override
    {
        // The driver has to go before COM is shut down for this thread.
        iface.reset();
        CoUninitialize();
    }
    // `setup` is appended directly after the model name, so it must bring its own separator, as in
    // ", Trace=true". After a Close it can be called again, for instance with another model.
    void Init(const std::string& setup = "", const std::string& model = "951e", bool simulate = false)
    {
        UniqueBstr resource(SysAllocString(L"GPIB0::5::INSTR"));
        UniqueBstr options(BstrFromA(std::string(simulate ? "Simulate=true" : "Simulate=false") + ", DriverSetup=Model=" + model + setup));
        // Each phase object's start reads the highest and the present over-voltage level.
        if (!simulate) state->replies = {"600\n", "500\n", "600\n", "500\n", "600\n", "500\n", "600\n", "500\n"};
        ASSERT_EQ(iface->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()), S_OK);
        // Eight replies serve four phases with two reads each. A reply left over would be taken by
        // the test's first query in place of its own.
        EXPECT_TRUE(state->replies.empty()) << "every phase started";
        // Drops the commands of the start-up, so that `sent` holds just what the test causes.
        state->sent.clear();
    }
    // Reading the report also clears it, so a second call returns an empty text until something
    // new is reported.
    std::string TakeError()
    {
        IErrorInfo* raw = nullptr;
        if (GetErrorInfo(0, &raw) != S_OK || !raw) return "";
        ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
        UniqueBstr text;
        info->GetDescription(text.put());
        return AFromBstr(text.get()).c_str();
    }
    // Needs an initialized driver, because the child list is used without a null check. An unknown
    // name is recorded as a failure, and the first phase is returned so that the reference stays
    // valid.
    ZelkorACPwrOutputPhase& Phase(const char* name)
    {
        for (CRepCap* p : *driver->Children("ZelkorACPwrOutputPhase"))
            if (p->Name() == name) return static_cast<ZelkorACPwrOutputPhase&>(*p);
        ADD_FAILURE() << "no phase " << name;
        return static_cast<ZelkorACPwrOutputPhase&>(*driver->Children("ZelkorACPwrOutputPhase")->front());
    }
    ComPtr<IZelkorACPwr> iface;
    CDriver* driver = nullptr;
    RecordingState* state = nullptr;
    ScratchFolder folder;
};

// Builds a one-dimensional, zero-based array of doubles, the shape the frame accepts for an
// InArray parameter of VT_R8.
UniqueSafeArray Doubles(std::initializer_list<double> values)
{
    UniqueSafeArray array(SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size())));
    LONG i = 0;
    // SafeArrayPutElement copies the value, and the index moves on after each call.
    for (double v : values) SafeArrayPutElement(array.get(), &i, &v), ++i;
    return array;
}

TEST_F(MemberFrame, PointersAreCheckedInArgumentOrderBeforeAnythingIsRecordedOrCleared)
{
    const std::string path = folder.file("t.xml");
    Init(", Trace=true, TraceName=" + path);
    UniqueSafeArray values = Doubles({1.0, 2.0, 3.0});
    // A true flag passes a good pointer for that parameter and a false one passes null.
    struct Case {
        const char* what;
        bool first, second, values;
        const char* refused;  // the parameter the report names; null: the call runs
    } cases[] = {
        {"all null", false, false, false, "First"},
        {"second and values null", true, false, false, "Second"},
        {"values null, named without the star", true, true, false, "Values"},
        {"first null after good ones", false, true, true, "First"},
        {"none null", true, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen = {};
        // The frame clears outputs to 0, so 77 still being there after a refusal shows that no
        // clearing had begun.
        double first = 77;
        UniqueBstr second(SysAllocString(L"kept"));
        // A separate variable, so the hook gets the address of a string. At the end of the case it
        // must still hold the same pointer, neither freed nor replaced.
        BSTR secondValue = second.get();
        SAFEARRAY* array = values.get();
        // The address is a plain number and has no pointer to check, so the first pointer in
        // argument order is First.
        const HRESULT hr = Frame::Member(*driver, kEveryDirection, &EveryDirectionHook, 5L, c.first ? &first : nullptr,
                                         c.second ? &secondValue : nullptr, c.values ? &array : nullptr);
        if (c.refused) {
            EXPECT_EQ(hr, static_cast<HRESULT>(0x80047058));
            EXPECT_EQ(TakeError(), std::string("ZelkorACPwr: Null pointer passed for method 'WriteBytes', parameter '") +
                                       c.refused + "'.");
            EXPECT_EQ(seen.calls, 0) << "the hook never runs";
            EXPECT_EQ(first, 77) << "nothing is cleared before every pointer passed";
        } else {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(seen.calls, 1);
            EXPECT_EQ(seen.address, 5);
            EXPECT_EQ(seen.first, 0.0) << "an out value reaches the hook cleared";
            EXPECT_EQ(seen.second, L"kept") << "an in-out value reaches it as the caller left it";
            EXPECT_EQ(seen.values, values.get()) << "the input array as the caller's pointer refers to it";
            EXPECT_EQ(first, 2.5);
        }
        EXPECT_EQ(secondValue, second.get()) << "the in-out string is the caller's still";
    }
    // Closed before the trace file is read, so that the records are complete.
    ASSERT_EQ(iface->Close(), S_OK);

    // One record: the call that ran. Inputs go in (the array by the name with its star), the rest
    // comes out, in argument order.
    const std::string text = ReadWholeFile(path);
    // The phases' start at Initialize wrote its records before.
    const auto lines = LinesWith(text.substr(std::min(text.find("<Method Name=\"WriteBytes\""), text.size())),
                                       {"<Method Name=\"WriteBytes\"", "<Parameter"});
    // One method line and four parameter lines. A record left by any of the four refused calls
    // would raise the count.
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_NE(lines[0].find("Interface=\"IZelkorACPwrSystem\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "\t\t<Parameter Name=\"Address\" Direction=\"In\" Value=\"5\" DataType=\"Int32\"/>");
    EXPECT_EQ(lines[2], "\t\t<Parameter Name=\"*Values\" Direction=\"In\" NumDims=\"1\" DimSizes=\"3\" DataType=\"Double[]\"/>");
    EXPECT_EQ(lines[3], "\t\t<Parameter Name=\"First\" Direction=\"Out\" Value=\"2.5\" DataType=\"Double\"/>");
    // The in-out string appears once, with its value on the way out; there is no line for it among
    // the inputs.
    EXPECT_EQ(lines[4], "\t\t<Parameter Name=\"Second\" Direction=\"Out\" Value=\"kept\" DataType=\"String\"/>");
}

TEST_F(MemberFrame, OnlyTheInputsFillTheTemplateAndTheOutputTakesTheReply)
{
    Init();
    state->replies = {"230.5\n"};
    double reading = -1;
    // The 2 and the 0.5 stand on either side of the output but fill "%d,%0.15lg" one after the
    // other, giving "MEAS? 2,0.5". The pointer between them takes no part in the template.
    EXPECT_EQ(Frame::Member(*driver, kQueryAround, 2L, &reading, 0.5), S_OK) << TakeError();
    EXPECT_EQ(state->sent, std::vector<std::string>{"MEAS? 2,0.5"});
    EXPECT_EQ(reading, 230.5);

    // A reply that cannot be read leaves the cleared value.
    state->replies = {"none\n"};
    // Set back to -1, so that 0.0 afterwards proves the frame cleared it before the reply failed
    // to parse.
    reading = -1;
    EXPECT_EQ(Frame::Member(*driver, kQueryAround, 1L, &reading, 2.0), E_UNEXPECTED);
    EXPECT_EQ(reading, 0.0);
}

// The row and the C++ arguments have to agree in number and direction; otherwise nothing is
// formatted or sent.
TEST_F(MemberFrame, RowsThatDoNotFitTheirBodyAreRefusedUnrun)
{
    Init();
    // Lists two parameters while the call passes one.
    const MemberRow twoParams = ZK_ROW(IZelkorACPwrSystem, SaveState, .params = {In("Location"), In("Extra")},
                                       .command = "*SAV %d", .hook = Hook::SendCommand);
    // Has the right count, but calls the value an output while the call passes a plain number.
    const MemberRow outForAnInput = ZK_ROW(IZelkorACPwrSystem, RecallState, .params = {Out("Location")},
                                           .command = "*RCL %d", .hook = Hook::SendCommand);
    EXPECT_EQ(Frame::Member(*driver, twoParams, 3L), E_UNEXPECTED);
    EXPECT_EQ(Frame::Member(*driver, outForAnInput, 3L), E_UNEXPECTED);
    // "*SAV 3" would be here if the first row had run as far as its send step.
    EXPECT_EQ(state->sent, std::vector<std::string>{});
    EXPECT_EQ(driver->CallContexts().Depth(), 0u);
}

// SelfTest and ErrorQuery leave their pointer checks to the frame: the first null in argument order
// is reported, and nothing of the refused call reaches the trace.
TEST_F(MemberFrame, RefusedSelfTestAndErrorQueryWriteNoRecord)
{
    const std::string path = folder.file("u.xml");
    Init(", Trace=true, TraceName=" + path);
    ComPtr<IIviDriverUtility> utility;
    ASSERT_HRESULT_SUCCEEDED(iface.query_to(IID_IIviDriverUtility, utility.put_void()));
    long code = 0;
    UniqueBstr message;
    // With both pointers null the first parameter is named; with a good first pointer it is the
    // second. Both methods have the same signature, so lambdas without captures fit one function
    // pointer type.
    struct Case { const char* what; HRESULT (*call)(IIviDriverUtility*, long*, BSTR*); long* code; BSTR* message; const char* refused; } cases[] = {
        {"SelfTest", [](IIviDriverUtility* u, long* c, BSTR* m) { return u->SelfTest(c, m); }, nullptr, nullptr, "TestResult"},
        {"SelfTest", [](IIviDriverUtility* u, long* c, BSTR* m) { return u->SelfTest(c, m); }, &code, nullptr, "TestMessage"},
        {"ErrorQuery", [](IIviDriverUtility* u, long* c, BSTR* m) { return u->ErrorQuery(c, m); }, nullptr, nullptr, "ErrorCode"},
        {"ErrorQuery", [](IIviDriverUtility* u, long* c, BSTR* m) { return u->ErrorQuery(c, m); }, &code, nullptr, "ErrorMessage"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(utility.get(), c.code, c.message), static_cast<HRESULT>(0x80047058)) << c.what;
        EXPECT_EQ(TakeError(), std::string("ZelkorACPwr: Null pointer passed for method '") + c.what + "', parameter '" +
                                   c.refused + "'.");
    }
    EXPECT_EQ(state->sent, std::vector<std::string>{}) << "a refused call sends nothing";
    ASSERT_EQ(iface->Close(), S_OK);
    const std::string text = ReadWholeFile(path);
    EXPECT_EQ(text.find("Name=\"SelfTest\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Name=\"ErrorQuery\""), std::string::npos) << text;
    // Shows that the trace was being written, which gives the two absences above their meaning.
    EXPECT_NE(text.find("Name=\"Close\""), std::string::npos) << text;
}

// A 16-bit integer and a VARIANT_BOOL are one C++ type; the row tells them apart.
const MemberRow kGetModules = ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Address"), Out("val")},
    .command = "SYST:CMOD? %d", .response = "%hd", .hook = Hook::QueryCommandWithInput, .int16 = true);
// The default -1 has the same bits as VARIANT_TRUE, so the value alone could not tell an integer
// from a switch. The int16 mark decides.
const MemberRow kGetCount = ZK_ROW(IZelkorACPwrSystem, get_Count, .sim = Sim::CachedRead, .command = "CNT?",
    .response = "%hd", .hook = Hook::QueryCommand, .simDefault = Word(-1), .int16 = true);
// Has the same full name as kGetCount once the prefix is dropped, so what it stores is what that
// row reads.
const MemberRow kPutCount = ZK_ROW(IZelkorACPwrSystem, put_Count, .sim = Sim::CachedWrite, .command = "CNT %d",
    .hook = Hook::SendCommand, .int16 = true);
// A switch under the same full name: its entry is its own.
const MemberRow kGetCountSwitch = ZK_ROW(IZelkorACPwrSystem, get_Count, .sim = Sim::CachedRead, .command = "CNT?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
// Without the int16 mark the 16-bit argument counts as a switch and is written as its word, here
// "1".
const MemberRow kPutSwitch = ZK_ROW(IZelkorACPwrOutput, put_Enabled, .command = "OUTP %{VARIANT_BOOL}s", .hook = Hook::SendCommand);

TEST_F(MemberFrame, SixteenBitIntegersFormatCacheAndTraceAsIntegersNotSwitches)
{
    const std::string path = folder.file("i.xml");
    Init(", Trace=true, TraceName=" + path);
    // Formatting and reading: the integer as a number, the switch as its word.
    state->replies = {"-7\n"};
    short modules = 0;
    EXPECT_EQ(Frame::Member(*driver, kGetModules, 2L, &modules), S_OK) << TakeError();
    EXPECT_EQ(modules, -7);
    // The lowest 16-bit value, which must keep its sign when it is widened for the template's %d.
    EXPECT_EQ(Frame::Member(*driver, kPutCount, short{-32768}), S_OK) << TakeError();
    EXPECT_EQ(Frame::Member(*driver, kPutSwitch, VARIANT_TRUE), S_OK) << TakeError();
    EXPECT_EQ(state->sent, (std::vector<std::string>{"SYST:CMOD? 2", "CNT -32768", "OUTP 1"}));
    ASSERT_EQ(iface->Close(), S_OK);
    // Traced as Int16 (VT_I2), the switch as Boolean.
    // The last three records; the phases' start at Initialize wrote its records before.
    const auto all = LinesWith(ReadWholeFile(path), {"<Parameter"});
    // The query leaves two parameter lines and each of the two setters one. The check also guards
    // the step back of four below.
    ASSERT_GE(all.size(), 4u);
    const std::vector<std::string> lines(all.end() - 4, all.end());
    // The line before this one is the query's Address input, which the test does not compare.
    EXPECT_EQ(lines[1], "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"-7\" DataType=\"Int16\"/>");
    EXPECT_EQ(lines[2], "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"-32768\" DataType=\"Int16\"/>");
    EXPECT_EQ(lines[3], "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"true\" DataType=\"Boolean\"/>");

    // Simulating: the integer's own cache entry, never read as a switch's and never the reverse.
    Init("", "951e", true);
    short count = 0;
    VARIANT_BOOL asSwitch = 0;
    EXPECT_EQ(Frame::Member(*driver, kGetCount, &count), S_OK);
    EXPECT_EQ(count, -1) << "the row's default";
    EXPECT_EQ(Frame::Member(*driver, kPutCount, short{1234}), S_OK);
    EXPECT_EQ(Frame::Member(*driver, kGetCount, &count), S_OK);
    EXPECT_EQ(count, 1234);
    // 1234 is stored under this full name as an integer. The switch row must not take it for its
    // own and has to answer with its default.
    EXPECT_EQ(Frame::Member(*driver, kGetCountSwitch, &asSwitch), S_OK);
    EXPECT_EQ(asSwitch, VARIANT_TRUE) << "the switch's default, not the integer's bits";
    EXPECT_EQ(state->sent, std::vector<std::string>{});
}

// A phase member first sends its coupling and selection, then the driver member's command. For all
// phases the coupling ALL replaces the selection. A member for single phases is refused before
// anything is sent, while a forward whose shape does not fit is noticed only after the selection.
TEST_F(MemberFrame, PhaseRowsSelectTheirPhaseThenForwardToTheDriverMember)
{
    struct Case {
        const char* what;
        const char* model;
        const char* phase;
        const MemberRow& row;
        bool put;
        const char* reply;  // to the forwarded query
        HRESULT hr;
        std::vector<std::string> sent;
    } cases[] = {
        {"one phase, numbered model", "3501eY", "OUTP2", kPutVoltageLevel, true, nullptr, S_OK,
         {"INST:COUP NONE", "INST:NSEL 2", "VOLT 120.5"}},
        {"one phase, Compact e/eY Series", "951e", "OUTP3", kPutVoltageLevel, true, nullptr, S_OK,
         {"INST:COUP NONE", "INST:SEL OUTP3", "VOLT 120.5"}},
        {"all phases coupled", "3501eY", "AllPhases", kPutVoltageLevel, true, nullptr, S_OK, {"INST:COUP ALL", "VOLT 120.5"}},
        {"a query through the selection", "3501eY", "OUTP1", kGetVoltageLevel, false, "230", S_OK,
         {"INST:COUP NONE", "INST:NSEL 1", "VOLT?"}},
        {"a single phase only", "3501eY", "OUTP3", kGetPhaseAngle, false, "90", S_OK,
         {"INST:COUP NONE", "INST:NSEL 3", "PHAS?"}},
        {"a single phase only, refused for all phases", "3501eY", "AllPhases", kGetPhaseAngle, false, nullptr,
         static_cast<HRESULT>(0x80042001), {}},
        {"a forward of another shape", "3501eY", "OUTP1", kMisfit, true, nullptr, E_UNEXPECTED,
         {"INST:COUP NONE", "INST:NSEL 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model is fixed at Initialize, so each case starts and closes the driver again.
        Init("", c.model);
        // Queued after Init, because Init fills the replies for the start-up and expects them all
        // to be used.
        if (c.reply) state->replies = {std::string(c.reply) + "\n"};
        double value = -1;
        // A setter takes the number itself and a getter a pointer to the result, so the two need
        // separate calls to the frame.
        const HRESULT hr = c.put ? Frame::Member(Phase(c.phase), c.row, 120.5) : Frame::Member(Phase(c.phase), c.row, &value);
        EXPECT_EQ(hr, c.hr) << TakeError();
        EXPECT_EQ(state->sent, c.sent);
        if (c.reply && SUCCEEDED(c.hr)) {
            EXPECT_EQ(value, std::stod(c.reply));
        }
        EXPECT_EQ(driver->CallContexts().Depth(), 0u);
        EXPECT_TRUE(Phase(c.phase).ObjectLock().TryLock()) << "the phase's lock is left";
        // Gives back what the check above took, so that Close and the next case find the phase
        // unlocked.
        Phase(c.phase).ObjectLock().Unlock();
        ASSERT_EQ(iface->Close(), S_OK);
    }
}

// Selection takes two commands, and each of them is made to fail once.
TEST_F(MemberFrame, AFailedSelectionEndsThePhaseMemberBeforeItsWork)
{
    for (const char* failing : {"INST:COUP NONE", "INST:NSEL 2"}) {
        SCOPED_TRACE(failing);
        // Cleared before Init, so that the failure set in the first round cannot disturb the
        // start-up of the second.
        state->failing.clear();
        Init("", "3501eY");
        state->failing = failing;
        EXPECT_EQ(Frame::Member(Phase("OUTP2"), kPutVoltageLevel, 1.0), E_ABORT);
        // When "INST:NSEL 2" fails, the coupling has gone out before it, but the voltage command
        // must not follow.
        EXPECT_EQ(state->sent.back(), failing) << "nothing is sent after the failed step";
        ASSERT_EQ(iface->Close(), S_OK);
    }
}

TEST_F(MemberFrame, SimulatedPhaseRowsKeepTheirValuesPerPhaseAndSendNothing)
{
    Init("", "3501eY", true);
    // Stored on the first phase only; the reads below tell whether it stays there.
    EXPECT_EQ(Frame::Member(Phase("OUTP1"), kPutVoltageLevel, 99.0), S_OK);
    double one = -1, two = -1;
    EXPECT_EQ(Frame::Member(Phase("OUTP1"), kGetVoltageLevel, &one), S_OK);
    EXPECT_EQ(Frame::Member(Phase("OUTP2"), kGetVoltageLevel, &two), S_OK);
    EXPECT_EQ(one, 99.0);
    EXPECT_EQ(two, 0.0) << "each phase has its own cache";
    // A row without a simulation step selects and forwards; the driver's members answer simulated.
    double angle = -1;
    EXPECT_EQ(Frame::Member(Phase("OUTP2"), kGetPhaseAngle, &angle), S_OK);
    EXPECT_EQ(angle, 0.0);
    // Starts as true, so the false read below must have been written by the call.
    VARIANT_BOOL coupled = VARIANT_TRUE;
    ComPtr<IZelkorACPwrInstrument> instrument;
    ASSERT_HRESULT_SUCCEEDED(iface.query_to(IID_IZelkorACPwrInstrument, instrument.put_void()));
    EXPECT_EQ(instrument->get_OutputsCoupled(&coupled), S_OK);
    EXPECT_EQ(coupled, VARIANT_FALSE) << "the selection stored its coupling in the driver's cache";
    ZelkorACPwrOutputPhaseEnum active{};
    EXPECT_EQ(instrument->get_ActivePhase(&active), S_OK);
    // The angle read was made through OUTP2, so the driver's own member now reports that phase as
    // active.
    EXPECT_EQ(active, ZelkorACPwrOutputPhase2);
    EXPECT_EQ(state->sent, std::vector<std::string>{});
}

// A text and an input array that go in, checked by the frame; the same left to the hook.
const MemberRow kNamedPoints = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, Create, .params = {In("Name"), InArray("*Values", VT_R8)},
    .command = "DEF %$Bs");
// The names in anyPointer are written without the star, although the array's parameter entry has
// one.
const MemberRow kNamedPointsToTheHook = ZK_ROW(IZelkorACPwrOutputWaveformArbitrary, Create,
    .params = {In("Name"), InArray("*Values", VT_R8)}, .anyPointer = {"Name", "Values"});
// Set to zero before each case, so that 0 means refused and 1 means the hook was reached.
int namedPointsRuns = 0;
// Touches neither argument, because the second row lets null strings and unsuitable arrays through
// to it.
HRESULT NamedPointsHook(const HookCall&, BSTR, SAFEARRAY**)
{
    ++namedPointsRuns;
    return S_OK;
}

// What no instrument takes is refused in argument order before the template and the hook, with the
// report naming the member and the parameter, simulating or not: a null text, an array that is null,
// not one-dimensional, not zero-based or of another element type, an element that is not finite. A
// row's `anyPointer` inputs reach the hook as they are.
void ExpectInputRefusals(CDriver& driver, RecordingState& state, const std::function<std::string()>& takeError)
{
    UniqueBstr name(SysAllocString(L"W1"));
    // One element whose index is 5, so the lower bound is the only thing wrong with the array.
    SAFEARRAYBOUND fromFive{.cElements = 1, .lLbound = 5};
    // One element in each of two dimensions, both starting at zero, so only the number of
    // dimensions is wrong.
    SAFEARRAYBOUND square[2] = {{.cElements = 1, .lLbound = 0}, {.cElements = 1, .lLbound = 0}};
    UniqueSafeArray good = Doubles({1.0, 2.0});
    UniqueSafeArray floats(SafeArrayCreateVector(VT_R4, 0, 1));
    UniqueSafeArray fiveBased(SafeArrayCreate(VT_R8, 1, &fromFive));
    UniqueSafeArray twoDimensions(SafeArrayCreate(VT_R8, 2, square));
    // The first element is finite and the second is not, so looking at the first alone would miss
    // it.
    UniqueSafeArray infinite = Doubles({1.0, -std::numeric_limits<double>::infinity()});
    // A wrong shape has no single value to print, so the message carries a placeholder and the
    // reason follows after the line break.
    const std::string shape = "ZelkorACPwr: Invalid value '<Unknown Value>' for method 'Create', parameter 'Values'.\r\n";
    struct Case {
        const char* what;
        BSTR name;
        SAFEARRAY* values;
        HRESULT hr;
        std::string description;
    } const cases[] = {
        {"null text", nullptr, good.get(), MessageHResult(MSG_NULL_POINTER), "ZelkorACPwr: Null pointer passed for method 'Create', parameter 'Name'."},
        {"null text before a null array", nullptr, nullptr, MessageHResult(MSG_NULL_POINTER),
         "ZelkorACPwr: Null pointer passed for method 'Create', parameter 'Name'."},
        {"null array", name.get(), nullptr, MessageHResult(MSG_NULL_POINTER),
         "ZelkorACPwr: Null pointer passed for method 'Create', parameter 'Values'.\r\nSAFEARRAY is NULL."},
        {"floats", name.get(), floats.get(), MessageHResult(MSG_INVALID_VALUE), shape + "SAFEARRAY was not of the expected type."},
        {"lower bound 5", name.get(), fiveBased.get(), MessageHResult(MSG_INVALID_VALUE), shape + "SAFEARRAY is not zero-based."},
        {"two dimensions", name.get(), twoDimensions.get(), MessageHResult(MSG_INVALID_VALUE), shape + "SAFEARRAY is not one-dimensional."},
        {"an infinity", name.get(), infinite.get(), MessageHResult(MSG_INVALID_VALUE),
         "ZelkorACPwr: Invalid value 'Infinity' for method 'Create', parameter 'Values'.\r\nNot a finite number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        namedPointsRuns = 0;
        // A local variable, so the frame gets a good pointer even when the array it refers to is
        // null. The case is about the array and not about the pointer to it.
        SAFEARRAY* values = c.values;
        EXPECT_EQ(Frame::Member(driver, kNamedPoints, &NamedPointsHook, c.name, &values), c.hr);
        EXPECT_EQ(takeError(), c.description);
        EXPECT_EQ(namedPointsRuns, 0) << "the hook never runs";
        // The same arguments under the row that leaves them to the hook, which shows that the
        // refusal came from the row's checks alone.
        EXPECT_EQ(Frame::Member(driver, kNamedPointsToTheHook, &NamedPointsHook, c.name, &values), S_OK) << takeError();
        EXPECT_EQ(namedPointsRuns, 1) << "left to the hook";
    }
    SAFEARRAY* values = good.get();
    // A good name and a good array pass the checking row, so the refusals above were due to their
    // inputs and not to the row.
    EXPECT_EQ(Frame::Member(driver, kNamedPoints, &NamedPointsHook, name.get(), &values), S_OK) << takeError();
    EXPECT_EQ(state.sent, std::vector<std::string>{}) << "the hook sends nothing, nor does any refusal";
}

TEST_F(MemberFrame, InputsNoInstrumentTakesAreRefusedBeforeTheHook)
{
    Init();
    // The helper is a free function, so the fixture's TakeError is handed to it in a lambda.
    ExpectInputRefusals(*driver, *state, [this] { return TakeError(); });
}

TEST_F(MemberFrame, InputsNoInstrumentTakesAreRefusedWhileSimulatingToo)
{
    // The same cases again with simulation on, since a bad input must not pass unnoticed just
    // because no instrument is there.
    Init("", "951e", true);
    ExpectInputRefusals(*driver, *state, [this] { return TakeError(); });
}

} // namespace
} // namespace zk::test::core_member_frame
