// The list interface through COM: the repeat count and step mode as properties; the eight lists and
// their points counts in simulation, and over a socket to the simulated source, whose transcript
// shows the exact commands (the list hooks talk to the I/O session, which the scripted instrument
// does not see).
#include "output/tests/socket_instrument.h"
#include "format/tests/test_arrays.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include <cmath>
#include <limits>

namespace zk::test::output_list {
namespace {

using L = IZelkorACPwrOutputList;

const Accessor Count = Property<&L::get_Count, &L::put_Count>("Count");
const Accessor StepMode = Property<&L::get_StepMode, &L::put_StepMode>("StepMode");

} // namespace

const std::vector<PropertyCase> kList = {
    {.property = Count, .simDefault = 1, .value = 5, .model = "1853eY",
     .wire = "LIST:COUN 5", .query = "LIST:COUN?", .reply = "+3\n", .expected = 3},
    // Not range-checked: the instrument judges a count.
    {.property = Count, .simDefault = 1, .value = -2, .model = "1853eY",
     .wire = "LIST:COUN -2", .query = "LIST:COUN?", .reply = "1\n", .expected = 1},
    {.property = StepMode, .simDefault = ZelkorACPwrListStepModeAuto, .value = ZelkorACPwrListStepModeOnce, .model = "1853eY",
     .wire = "LIST:STEP ONCE", .query = "LIST:STEP?", .reply = "AUTO\n", .expected = ZelkorACPwrListStepModeAuto},
    {.property = StepMode, .simDefault = ZelkorACPwrListStepModeAuto, .value = ZelkorACPwrListStepModeAuto, .model = "1853eY",
     .wire = "LIST:STEP AUTO", .query = "LIST:STEP?", .reply = "ONCE\n", .expected = ZelkorACPwrListStepModeOnce},
};

namespace {

// One list: its three members, its element type and its keyword on the wire.
struct ListMember {
    const char* getName;
    const char* setName;
    const char* countName;
    HRESULT (STDMETHODCALLTYPE L::*get)(SAFEARRAY**);
    HRESULT (STDMETHODCALLTYPE L::*set)(SAFEARRAY**);
    HRESULT (STDMETHODCALLTYPE L::*count)(long*);
    VARTYPE vt;
    std::string keyword;
};

#define ZK_LIST_MEMBER(Get, Set, Points, vt, keyword) \
    ListMember{#Get, #Set, "get_" #Points, &L::Get, &L::Set, &L::get_##Points, vt, keyword}

const ListMember kDwell = ZK_LIST_MEMBER(GetDwellTimes, SetDwellTimes, DwellPointsCount, VT_R8, "DWEL");
const ListMember kFrequency = ZK_LIST_MEMBER(GetFrequencyList, SetFrequencyList, FrequencyPointsCount, VT_R8, "FREQ");
const ListMember kFrequencySlew = ZK_LIST_MEMBER(GetFrequencySlewList, SetFrequencySlewList, FrequencySlewPointsCount, VT_R8, "FREQ:SLEW");
const ListMember kPhase = ZK_LIST_MEMBER(GetPhaseList, SetPhaseList, PhasePointsCount, VT_R8, "PHAS");
const ListMember kVoltage = ZK_LIST_MEMBER(GetVoltageList, SetVoltageList, VoltageListPointsCount, VT_R8, "VOLT");
const ListMember kVoltageSlew = ZK_LIST_MEMBER(GetVoltageSlewList, SetVoltageSlewList, VoltageSlewListPointsCount, VT_R8, "VOLT:SLEW");
const ListMember kShape = ZK_LIST_MEMBER(GetShapeList, SetShapeList, ShapePointsCount, VT_BSTR, "SHAP");
const ListMember kTriggerOutput = ZK_LIST_MEMBER(GetTriggerOutputList, SetTriggerOutputList, TriggerOutputListPointsCount, VT_BOOL, "TTLT");

#undef ZK_LIST_MEMBER

const ListMember* const kListMembers[] = {&kDwell, &kFrequency, &kFrequencySlew, &kPhase,
                                          &kVoltage, &kVoltageSlew, &kShape, &kTriggerOutput};

ComPtr<L> ListOf(IUnknown* driver)
{
    ComPtr<L> list;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutputList, list.put_void()), S_OK);
    return list;
}

// A list's elements as the test writes and reads them: numbers (switches as 0, -1 or 1) or names.
struct Points {
    std::vector<double> numbers{};
    std::vector<std::string> names{};
    bool operator==(const Points&) const = default;
};

std::string Show(const Points& p)
{
    std::string text;
    for (double d : p.numbers) text += std::to_string(d) + " ";
    for (const std::string& n : p.names) text += "\"" + n + "\" ";
    return text;
}

UniqueSafeArray MakeList(VARTYPE vt, const Points& p)
{
    if (vt == VT_BSTR) return MakeBstrVector(p.names);
    if (vt == VT_R8) return MakeVector<double>(VT_R8, p.numbers);
    std::vector<VARIANT_BOOL> flags;
    for (double d : p.numbers) flags.push_back(static_cast<VARIANT_BOOL>(d));
    return MakeVector<VARIANT_BOOL>(VT_BOOL, flags);
}

// The elements of a list a getter gave, its element type checked against the list's.
Points ReadList(VARTYPE vt, SAFEARRAY* array)
{
    Points p;
    if (vt == VT_BSTR) {
        VectorOf<BSTR>(array, VT_BSTR);  // the shape checks only; BSTRs are read by copy below
        p.names = BstrVectorOf(array);
    } else if (vt == VT_R8) {
        p.numbers = VectorOf<double>(array, VT_R8);
    } else {
        for (VARIANT_BOOL b : VectorOf<VARIANT_BOOL>(array, VT_BOOL)) p.numbers.push_back(b);
    }
    return p;
}

ScriptedInstrument scripted;

TEST(OutputList, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(scripted, kList); }
TEST(OutputList, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(scripted, kList); }
TEST(OutputList, CommandsAndReplies) { RunExchanges(scripted, kList); }
TEST(OutputList, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(scripted, kList); }

TEST(OutputList, StepModeWithoutAWordAndRepliesItCannotTake)
{
    RunRefusedValues(scripted, {
        {.property = StepMode, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_StepMode', parameter 'nVal'."},
    });
    RunBadReplies(scripted, {
        {.property = StepMode, .reply = "once\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = Count, .reply = "ONCE\n", .hr = kAnyFailure, .description = nullptr},
    });
}

// The instrument holds the lists: simulating, a list written is not kept, every list reads back as
// an empty array of its element type and every points count is 0; nothing is sent.
TEST(OutputList, SimulatedListsAreEmpty)
{
    ComPtr<IUnknown> driver = scripted.Start(true, "");
    ASSERT_TRUE(driver);
    ComPtr<L> list = ListOf(driver.get());
    for (const ListMember* m : kListMembers) {
        SCOPED_TRACE(m->getName);
        // Even names outside the instrument's name syntax: that check guards the wire.
        UniqueSafeArray values = MakeList(m->vt, {.numbers = {1, 2}, .names = {"1 2", "SQUARE"}});
        SAFEARRAY* raw = values.get();
        EXPECT_EQ((list.get()->*m->set)(&raw), S_OK);
        UniqueSafeArray read;
        ASSERT_EQ((list.get()->*m->get)(read.put()), S_OK);
        ASSERT_TRUE(read);
        EXPECT_EQ(ReadList(m->vt, read.get()), Points{});
        long count = 7;
        EXPECT_EQ((list.get()->*m->count)(&count), S_OK);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(scripted.TakeSent(), std::vector<std::string>{});
}

// Before Initialize every list member gives message 12; a null out value message 22 naming the
// member and "val"; a null pointer to an in array message 22 naming "Values", simulating too, and
// before the trace could read the array through it.
TEST(OutputList, FrameRefusals)
{
    ComPtr<IUnknown> fresh = NewDriver();
    ASSERT_TRUE(fresh);
    ComPtr<L> before = ListOf(fresh.get());
    for (bool simulate : {true, false}) {
        ComPtr<IUnknown> driver = scripted.Start(simulate, "");
        ASSERT_TRUE(driver);
        ComPtr<L> list = ListOf(driver.get());
        for (const ListMember* m : kListMembers) {
            SCOPED_TRACE(std::string(m->getName) + (simulate ? " simulating" : ""));
            UniqueSafeArray values = MakeList(m->vt, {.numbers = {1}, .names = {"SQUARE"}});
            SAFEARRAY* raw = values.get();
            SAFEARRAY* out = nullptr;
            long count = 3;
            EXPECT_EQ((before.get()->*m->get)(&out), kNotInitialized);
            EXPECT_EQ((before.get()->*m->set)(&raw), kNotInitialized);
            EXPECT_EQ((before.get()->*m->count)(&count), kNotInitialized);
            EXPECT_EQ(count, 3) << "untouched";

            EXPECT_EQ((list.get()->*m->get)(nullptr), kNullPointer);
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Null pointer passed for method '") + m->getName +
                                                  "', parameter 'val'.");
            EXPECT_EQ((list.get()->*m->count)(nullptr), kNullPointer);
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Null pointer passed for method '") +
                                                  m->countName + "', parameter 'val'.");
            EXPECT_EQ((list.get()->*m->set)(nullptr), kNullPointer);
            EXPECT_EQ(TakeErrorDescription(), std::string("ZelkorACPwr: Null pointer passed for method '") + m->setName +
                                                  "', parameter 'Values'.");
        }
        EXPECT_EQ(scripted.TakeSent(), std::vector<std::string>{});
    }
}

// ---- against the simulated source ----------------------------------------------------------------

class OutputListOverSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(source.Available()) << "Initialize opens no instrument session";
        driver = source.Start(false, "");
        ASSERT_TRUE(driver);
        list = ListOf(driver.get());
        ASSERT_TRUE(list);
    }
    SocketInstrument source;
    ComPtr<IUnknown> driver;
    ComPtr<L> list;
};

struct RoundTripCase {
    const ListMember* member;
    Points written;
    const char* wire;
    Points read;  // what the source's answer reads back as
};

// Each list written, counted and read back through the source: numbers keep the digits a level
// command keeps (123.4567 stays 123.4567), switches go as 1 and 0, names unquoted.
TEST_F(OutputListOverSocket, ListsRoundTrip)
{
    const RoundTripCase cases[] = {
        {&kDwell, {.numbers = {0.001, 2, 1e-05}}, "SOUR:LIST:DWEL 0.001,2,1e-05", {.numbers = {0.001, 2, 1e-05}}},
        {&kFrequency, {.numbers = {50, 60.125}}, "SOUR:LIST:FREQ 50,60.125", {.numbers = {50, 60.125}}},
        {&kFrequencySlew, {.numbers = {9.9e+37}}, "SOUR:LIST:FREQ:SLEW 9.9e+37", {.numbers = {9.9e+37}}},
        {&kPhase, {.numbers = {-120, 240.5}}, "SOUR:LIST:PHAS -120,240.5", {.numbers = {-120, 240.5}}},
        {&kVoltage, {.numbers = {120, 123.4567, 1.0 / 3}}, "SOUR:LIST:VOLT 120,123.4567,0.333333333333333",
         {.numbers = {120, 123.4567, 0.333333333333333}}},
        {&kVoltageSlew, {.numbers = {1e15, -0.5}}, "SOUR:LIST:VOLT:SLEW 1e+15,-0.5", {.numbers = {1e15, -0.5}}},
        {&kShape, {.names = {"SINUSOID", "CSINUSOID", "SQUARE"}}, "SOUR:LIST:SHAP SINUSOID,CSINUSOID,SQUARE",
         {.names = {"SINUSOID", "CSINUSOID", "SQUARE"}}},
        // 1 is written as VARIANT_TRUE is; every switch reads back as VARIANT_TRUE or VARIANT_FALSE.
        {&kTriggerOutput, {.numbers = {VARIANT_TRUE, VARIANT_FALSE, 1}}, "SOUR:LIST:TTLT 1,0,1",
         {.numbers = {VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE}}},
    };
    for (const RoundTripCase& c : cases) {
        const ListMember& m = *c.member;
        SCOPED_TRACE(m.setName);
        const std::string points = "SOUR:LIST:" + m.keyword + ":POIN?";
        UniqueSafeArray values = MakeList(m.vt, c.written);
        SAFEARRAY* raw = values.get();
        ASSERT_EQ((list.get()->*m.set)(&raw), S_OK) << TakeErrorDescription();
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{c.wire});
        long count = -1;
        EXPECT_EQ((list.get()->*m.count)(&count), S_OK) << TakeErrorDescription();
        EXPECT_EQ(count, static_cast<long>(c.written.numbers.size() + c.written.names.size()));
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{points});
        UniqueSafeArray read;
        ASSERT_EQ((list.get()->*m.get)(read.put()), S_OK) << TakeErrorDescription();
        EXPECT_EQ(ReadList(m.vt, read.get()), c.read) << Show(ReadList(m.vt, read.get()));
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), (std::vector<std::string>{points, "SOUR:LIST:" + m.keyword + "?"}));
    }
    EXPECT_EQ(source.Source().EventStatus() & 0x3C, 0) << "the source took every list";
}

// An empty numeric list still sends its command (the instrument clears the list); an empty name or
// switch list sends nothing. A list without points reads back empty without its list query.
TEST_F(OutputListOverSocket, EmptyLists)
{
    struct Case {
        const ListMember* member;
        std::vector<std::string> wire;
    };
    const Case cases[] = {{&kVoltage, {"SOUR:LIST:VOLT "}}, {&kDwell, {"SOUR:LIST:DWEL "}}, {&kShape, {}}, {&kTriggerOutput, {}}};
    for (const Case& c : cases) {
        const ListMember& m = *c.member;
        SCOPED_TRACE(m.setName);
        UniqueSafeArray empty = MakeList(m.vt, {});
        SAFEARRAY* raw = empty.get();
        EXPECT_EQ((list.get()->*m.set)(&raw), S_OK) << TakeErrorDescription();
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), c.wire);
    }
    for (const ListMember* m : {&kVoltage, &kDwell}) {
        UniqueSafeArray read;
        ASSERT_EQ((list.get()->*m->get)(read.put()), S_OK) << TakeErrorDescription();
        ASSERT_TRUE(read);
        EXPECT_EQ(ReadList(m->vt, read.get()), Points{});
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{"SOUR:LIST:" + m->keyword + ":POIN?"});
    }
}

// The points count is the reply's number truncated toward zero; a number no 32-bit count holds
// (SCPI's 9.91E37 "not a number" among them) is an unexpected response, the count left 0. A count
// of 0 or below skips the list query; a refused count fails the list read with a null array.
TEST_F(OutputListOverSocket, PointsCountReplies)
{
    struct Case {
        const char* reply;
        HRESULT hr;
        long count;
        const char* description;  // null: not checked
    };
    const Case cases[] = {
        {"3.9", S_OK, 3, nullptr},
        {"+2147483647", S_OK, 2147483647, nullptr},
        {"-2147483648", S_OK, -2147483647 - 1, nullptr},
        {"0", S_OK, 0, nullptr},
        {"-0.5", S_OK, 0, nullptr},
        {"-3", S_OK, -3, nullptr},
        {"9.91E37", kUnexpectedResponse, 0,
         "ZelkorACPwr: Unexpected response from the instrument.\r\nPoints count '9.91e+37' is not a 32-bit integer."},
        {"2147483648", kUnexpectedResponse, 0, nullptr},
        {"-2147483649", kUnexpectedResponse, 0, nullptr},
        {"NAN", kUnexpectedResponse, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        source.QueueReply(c.reply);
        long count = 77;
        EXPECT_EQ(list->get_PhasePointsCount(&count), c.hr);
        EXPECT_EQ(count, c.count);
        const std::string description = TakeErrorDescription();
        if (c.description) {
            EXPECT_EQ(description, c.description);
        }
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{"SOUR:LIST:PHAS:POIN?"});

        if (c.count > 0) continue;  // a positive count makes the list read ask for its list
        source.QueueReply(c.reply);
        UniqueSafeArray read;
        EXPECT_EQ(list->GetPhaseList(read.put()), c.hr);
        if (SUCCEEDED(c.hr)) {
            ASSERT_TRUE(read) << "an empty array, not null";
            EXPECT_EQ(ReadList(VT_R8, read.get()), Points{});
        } else {
            EXPECT_FALSE(read) << "a failed read gives no array";
        }
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{"SOUR:LIST:PHAS:POIN?"});
    }
}

// The instrument answers the trigger-output list with numbers: zero is off, every other number on.
TEST_F(OutputListOverSocket, TriggerOutputReplyReadsAsSwitches)
{
    source.Source().SetSetting("SOUR:LIST:TTLT", "0,1,2.5");
    UniqueSafeArray read;
    ASSERT_EQ(list->GetTriggerOutputList(read.put()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(ReadList(VT_BOOL, read.get()), (Points{.numbers = {VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE}}));
}

UniqueSafeArray LowerBoundOne(VARTYPE vt)
{
    SAFEARRAYBOUND bound{.cElements = 1, .lLbound = 1};
    UniqueSafeArray array(SafeArrayCreate(vt, 1, &bound));
    if (vt == VT_BSTR) {
        LONG i = 1;
        UniqueBstr name(BstrFromA("SQUARE"));
        EXPECT_EQ(SafeArrayPutElement(array.get(), &i, name.get()), S_OK);
    }
    return array;
}

UniqueSafeArray TwoDimensional(VARTYPE vt)
{
    SAFEARRAYBOUND bounds[2] = {{.cElements = 1, .lLbound = 0}, {.cElements = 1, .lLbound = 0}};
    UniqueSafeArray array(SafeArrayCreate(vt, 2, bounds));
    if (vt == VT_BSTR) {
        LONG i[2] = {0, 0};
        UniqueBstr name(BstrFromA("SQUARE"));
        EXPECT_EQ(SafeArrayPutElement(array.get(), i, name.get()), S_OK);
    }
    return array;
}

// A list the instrument must not get is refused before anything is sent: an array that is missing
// (the null-pointer message, "SAFEARRAY is NULL."), of another element type or shape (the
// invalid-value message, saying which), a number that is not finite, a null name (the null-pointer
// message, naming the element), or a name outside the instrument's name syntax (the invalid-value
// message). A simulated session refuses each alike but the names outside the syntax, which only the
// wire needs.
TEST_F(OutputListOverSocket, RefusedListsSendNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto shape = [](const char* member, const char* detail) {
        return std::string("ZelkorACPwr: Invalid value '<Unknown Value>' for method '") + member +
               "', parameter 'Values'.\r\n" + detail;
    };
    const auto null = [](const char* member, const char* detail) {
        return std::string("ZelkorACPwr: Null pointer passed for method '") + member + "', parameter 'Values'.\r\n" + detail;
    };
    struct Case {
        const ListMember* member;
        const char* what;
        UniqueSafeArray values;
        HRESULT hr;
        std::string description;
        bool simulated;  // refused by a simulated session too
    };
    Case cases[] = {
        {&kVoltage, "null array", UniqueSafeArray(), kNullPointer, null("SetVoltageList", "SAFEARRAY is NULL."), true},
        {&kShape, "null array", UniqueSafeArray(), kNullPointer, null("SetShapeList", "SAFEARRAY is NULL."), true},
        {&kTriggerOutput, "null array", UniqueSafeArray(), kNullPointer, null("SetTriggerOutputList", "SAFEARRAY is NULL."), true},
        {&kFrequency, "floats", MakeVector<float>(VT_R4, {50.0f}), kInvalidValue,
         shape("SetFrequencyList", "SAFEARRAY was not of the expected type."), true},
        {&kShape, "numbers", MakeVector<double>(VT_R8, {1.0}), kInvalidValue,
         shape("SetShapeList", "SAFEARRAY was not of the expected type."), true},
        {&kTriggerOutput, "shorts", MakeVector<short>(VT_I2, {1}), kInvalidValue,
         shape("SetTriggerOutputList", "SAFEARRAY was not of the expected type."), true},
        {&kPhase, "lower bound 1", LowerBoundOne(VT_R8), kInvalidValue, shape("SetPhaseList", "SAFEARRAY is not zero-based."), true},
        {&kShape, "lower bound 1", LowerBoundOne(VT_BSTR), kInvalidValue, shape("SetShapeList", "SAFEARRAY is not zero-based."), true},
        {&kTriggerOutput, "lower bound 1", LowerBoundOne(VT_BOOL), kInvalidValue,
         shape("SetTriggerOutputList", "SAFEARRAY is not zero-based."), true},
        {&kDwell, "two dimensions", TwoDimensional(VT_R8), kInvalidValue, shape("SetDwellTimes", "SAFEARRAY is not one-dimensional."), true},
        {&kShape, "two dimensions", TwoDimensional(VT_BSTR), kInvalidValue, shape("SetShapeList", "SAFEARRAY is not one-dimensional."), true},
        {&kTriggerOutput, "two dimensions", TwoDimensional(VT_BOOL), kInvalidValue,
         shape("SetTriggerOutputList", "SAFEARRAY is not one-dimensional."), true},
        {&kVoltage, "NaN", MakeVector<double>(VT_R8, {120.0, nan}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'NaN' for method 'SetVoltageList', parameter 'Values'.\r\nNot a finite number.", true},
        {&kVoltageSlew, "infinity", MakeVector<double>(VT_R8, {-inf}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'Infinity' for method 'SetVoltageSlewList', parameter 'Values'.\r\nNot a finite number.", true},
        {&kShape, "blank in a name", MakeBstrVector({"SQUARE", "MY WAVE"}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'MY WAVE' for method 'SetShapeList', parameter 'Values'.", false},
        // A comma would make two points of one name; a semicolon a second command.
        {&kShape, "comma in a name", MakeBstrVector({"A,B"}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'A,B' for method 'SetShapeList', parameter 'Values'.", false},
        {&kShape, "command in a name", MakeBstrVector({"SQUARE;*RST"}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'SQUARE;*RST' for method 'SetShapeList', parameter 'Values'.", false},
        {&kShape, "empty name", MakeBstrVector({""}), kInvalidValue,
         "ZelkorACPwr: Invalid value '' for method 'SetShapeList', parameter 'Values'.", false},
        {&kShape, "null name", MakeVector<BSTR>(VT_BSTR, {nullptr}), kNullPointer, null("SetShapeList", "Element 0 is NULL."), true},
    };
    ComPtr<IUnknown> simulatedDriver = source.Start(true, "");
    ASSERT_TRUE(simulatedDriver);
    ComPtr<L> simulated = ListOf(simulatedDriver.get());
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.member->setName) + ": " + c.what);
        SAFEARRAY* raw = c.values.get();
        EXPECT_EQ((list.get()->*c.member->set)(&raw), c.hr);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(source.TakeSentBeforeMarker(driver.get()), std::vector<std::string>{});
        EXPECT_EQ((simulated.get()->*c.member->set)(&raw), c.simulated ? c.hr : S_OK) << "simulating";
        EXPECT_EQ(TakeErrorDescription(), c.simulated ? c.description : "") << "simulating";
    }
}

} // namespace
} // namespace zk::test::output_list
