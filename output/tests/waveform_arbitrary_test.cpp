// The arbitrary-waveform interface through COM: simulated, and against the simulated source's
// waveform store, whose transcript shows the "TRAC" commands the hooks write to the I/O session.
#include "output/tests/socket_instrument.h"
#include "format/tests/test_arrays.h"
#include "simsource/output_rows.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"
#include <cstdio>
#include <limits>

namespace zk::test::output_waveform_arbitrary {
namespace {

using A = IZelkorACPwrOutputWaveformArbitrary;

ComPtr<A> ArbitraryOf(IUnknown* driver)
{
    ComPtr<A> arbitrary;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutputWaveformArbitrary, arbitrary.put_void()), S_OK);
    return arbitrary;
}

HRESULT Create(A* arbitrary, const char* name, SAFEARRAY* values)
{
    UniqueBstr text(name ? BstrFromA(name) : nullptr);
    return arbitrary->Create(text.get(), &values);
}

HRESULT Delete(A* arbitrary, const char* name)
{
    UniqueBstr text(name ? BstrFromA(name) : nullptr);
    return arbitrary->Delete(text.get());
}

// The catalog's names; the array's shape (one dimension, lower bound 0, VT_BSTR) checked.
std::vector<std::string> Catalog(A* arbitrary, HRESULT expected = S_OK)
{
    UniqueSafeArray names;
    EXPECT_EQ(arbitrary->GetCatalog(names.put()), expected) << TakeErrorDescription();
    if (FAILED(expected)) {
        EXPECT_FALSE(names) << "a failed catalog gives no array";
        return {};
    }
    EXPECT_TRUE(names) << "an array, also without a name";
    VectorOf<BSTR>(names.get(), VT_BSTR);
    return BstrVectorOf(names.get());
}

const std::vector<std::string> kFixed = {"SINUSOID", "CSINUSOID", "SQUARE"};

ScriptedInstrument scripted;

// Simulating, the instrument's store is not there: the three changes send nothing and change
// nothing, and the catalog is the one name "UNITTEST".
TEST(OutputWaveformArbitrary, Simulated)
{
    ComPtr<IUnknown> driver = scripted.Start(true, "");
    ASSERT_TRUE(driver);
    ComPtr<A> arbitrary = ArbitraryOf(driver.get());
    EXPECT_EQ(Catalog(arbitrary.get()), std::vector<std::string>{"UNITTEST"});
    // The name syntax guards the wire: simulating it does not apply. What no instrument takes (a null
    // name, an array that is no vector of finite doubles) is refused as it is there (the table below).
    EXPECT_EQ(Create(arbitrary.get(), "MY WAVE", MakeVector<double>(VT_R8, {1.0}).get()), S_OK);
    EXPECT_EQ(Delete(arbitrary.get(), "MY WAVE"), S_OK);
    EXPECT_EQ(Delete(arbitrary.get(), "W1"), S_OK);
    EXPECT_EQ(arbitrary->DeleteAll(), S_OK);
    EXPECT_EQ(Catalog(arbitrary.get()), std::vector<std::string>{"UNITTEST"});
    EXPECT_EQ(scripted.TakeSent(), std::vector<std::string>{});
}

// Before Initialize all four give message 12; GetCatalog's null out pointer and Create's null
// pointer to its array give message 22, simulating or not, before the trace reads through them.
TEST(OutputWaveformArbitrary, FrameRefusals)
{
    ComPtr<IUnknown> fresh = NewDriver();
    ASSERT_TRUE(fresh);
    ComPtr<A> before = ArbitraryOf(fresh.get());
    UniqueSafeArray values = MakeVector<double>(VT_R8, {1.0});
    EXPECT_EQ(Create(before.get(), "W1", values.get()), kNotInitialized);
    EXPECT_EQ(Delete(before.get(), "W1"), kNotInitialized);
    EXPECT_EQ(before->DeleteAll(), kNotInitialized);
    SAFEARRAY* catalog = nullptr;
    EXPECT_EQ(before->GetCatalog(&catalog), kNotInitialized);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: A connection to the instrument has not been established.");

    for (bool simulate : {true, false}) {
        SCOPED_TRACE(simulate ? "simulating" : "instrument");
        ComPtr<IUnknown> driver = scripted.Start(simulate, "");
        ASSERT_TRUE(driver);
        ComPtr<A> arbitrary = ArbitraryOf(driver.get());
        EXPECT_EQ(arbitrary->GetCatalog(nullptr), kNullPointer);
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'GetCatalog', parameter 'val'.");
        UniqueBstr name(BstrFromA("W1"));
        EXPECT_EQ(arbitrary->Create(name.get(), nullptr), kNullPointer);
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'Create', parameter 'Values'.");
        EXPECT_EQ(scripted.TakeSent(), std::vector<std::string>{});
    }
}

class OutputWaveformArbitraryOverSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(source.Available()) << "Initialize opens no instrument session";
        Start("Simulate=false");
    }
    void Start(const std::string& options)
    {
        driver = source.StartWithOptions(options);
        ASSERT_TRUE(driver);
        arbitrary = ArbitraryOf(driver.get());
        ASSERT_TRUE(arbitrary);
    }
    std::vector<std::string> Sent() { return source.TakeSentBeforeMarker(driver.get()); }

    SocketInstrument source;
    ComPtr<IUnknown> driver;
    ComPtr<A> arbitrary;
};

// A waveform defined, then its points written with two decimals each (rounded, no separator after
// the last); the store lists it after the fixed ones; deleted by name, then all user waveforms.
TEST_F(OutputWaveformArbitraryOverSocket, CreateListDelete)
{
    UniqueSafeArray w1 = MakeVector<double>(VT_R8, {-1.0, 0.0, 0.333, 1.0, 2.346, 100.0, 0.004, -1.234});
    EXPECT_EQ(Create(arbitrary.get(), "W1", w1.get()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"TRAC:DEF W1", "TRAC:DATA W1,-1.00,0.00,0.33,1.00,2.35,100.00,0.00,-1.23"}));
    UniqueSafeArray step = MakeVector<double>(VT_R8, {0.5});
    EXPECT_EQ(Create(arbitrary.get(), "Step_10", step.get()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"TRAC:DEF Step_10", "TRAC:DATA Step_10,0.50"}));

    EXPECT_EQ(Catalog(arbitrary.get()), (std::vector<std::string>{"SINUSOID", "CSINUSOID", "SQUARE", "W1", "STEP_10"}));
    EXPECT_EQ(Sent(), std::vector<std::string>{"TRAC:CAT?"});

    EXPECT_EQ(Delete(arbitrary.get(), "W1"), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Sent(), std::vector<std::string>{"TRAC:DEL W1"});
    EXPECT_EQ(Catalog(arbitrary.get()), (std::vector<std::string>{"SINUSOID", "CSINUSOID", "SQUARE", "STEP_10"}));
    EXPECT_EQ(arbitrary->DeleteAll(), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"TRAC:CAT?", "TRAC:DEL:ALL"}));
    EXPECT_EQ(Catalog(arbitrary.get()), kFixed);
    EXPECT_EQ(source.Source().EventStatus() & 0x3C, 0) << "the source took every command";
}

// The catalog is the reply's names without their quotes, split at commas and blanks; a reply that
// names nothing is an empty array, not a null one (callers count its elements).
TEST_F(OutputWaveformArbitraryOverSocket, CatalogReplies)
{
    struct Case {
        const char* reply;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"\"SINUSOID\",\"CSINUSOID\",\"SQUARE\"", {"SINUSOID", "CSINUSOID", "SQUARE"}},
        {",, A ,B", {"A", "B"}},
        {"SINUSOID, W1", {"SINUSOID", "W1"}},
        // A blank inside quotes splits too; a tab stays part of a name.
        {"\"MY WAVE\",\"A\tB\"", {"MY", "WAVE", "A\tB"}},
        {"", {}},
        {"\"\",\" \", ,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escaped(c.reply));
        source.QueueReply(c.reply);
        EXPECT_EQ(Catalog(arbitrary.get()), c.names);
        EXPECT_EQ(Sent(), std::vector<std::string>{"TRAC:CAT?"});
    }
}

// What Create and Delete refuse, before anything is sent: a name outside the instrument's name
// syntax (the invalid-value message), a null name (the null-pointer message), an array that is
// missing (the same, "SAFEARRAY is NULL.") or of another shape or type (the invalid-value message,
// saying which), or a number that is not finite. So a refused Create leaves no waveform defined
// without its points. A simulated session refuses all but the names outside the syntax alike.
TEST_F(OutputWaveformArbitraryOverSocket, RefusedSendNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SAFEARRAYBOUND fromOne{.cElements = 1, .lLbound = 1};
    SAFEARRAYBOUND square[2] = {{.cElements = 1, .lLbound = 0}, {.cElements = 1, .lLbound = 0}};
    struct Case {
        const char* what;
        const char* name;
        UniqueSafeArray values;
        HRESULT hr;
        const char* description;
        bool simulated;  // refused by a simulated session too
    };
    Case cases[] = {
        {"blank in the name", "MY WAVE", MakeVector<double>(VT_R8, {1.0}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'MY WAVE' for method 'Create', parameter 'Name'.", false},
        {"command in the name", "W1;*RST", MakeVector<double>(VT_R8, {1.0}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'W1;*RST' for method 'Create', parameter 'Name'.", false},
        {"comma in the name", "W1,5", MakeVector<double>(VT_R8, {1.0}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'W1,5' for method 'Create', parameter 'Name'.", false},
        {"null name", nullptr, MakeVector<double>(VT_R8, {1.0}), kNullPointer,
         "ZelkorACPwr: Null pointer passed for method 'Create', parameter 'Name'.", true},
        {"null array", "W1", UniqueSafeArray(), kNullPointer,
         "ZelkorACPwr: Null pointer passed for method 'Create', parameter 'Values'.\r\nSAFEARRAY is NULL.", true},
        {"floats", "W1", MakeVector<float>(VT_R4, {1.0f}), kInvalidValue,
         "ZelkorACPwr: Invalid value '<Unknown Value>' for method 'Create', parameter 'Values'.\r\nSAFEARRAY was not of the expected type.",
         true},
        {"lower bound 1", "W1", UniqueSafeArray(SafeArrayCreate(VT_R8, 1, &fromOne)), kInvalidValue,
         "ZelkorACPwr: Invalid value '<Unknown Value>' for method 'Create', parameter 'Values'.\r\nSAFEARRAY is not zero-based.", true},
        {"two dimensions", "W1", UniqueSafeArray(SafeArrayCreate(VT_R8, 2, square)), kInvalidValue,
         "ZelkorACPwr: Invalid value '<Unknown Value>' for method 'Create', parameter 'Values'.\r\nSAFEARRAY is not one-dimensional.",
         true},
        {"NaN", "W1", MakeVector<double>(VT_R8, {0.0, nan}), kInvalidValue,
         "ZelkorACPwr: Invalid value 'NaN' for method 'Create', parameter 'Values'.\r\nNot a finite number.", true},
    };
    ComPtr<IUnknown> simulatedDriver = source.Start(true, "");
    ASSERT_TRUE(simulatedDriver);
    ComPtr<A> simulated = ArbitraryOf(simulatedDriver.get());
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Create(arbitrary.get(), c.name, c.values.get()), c.hr);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(Sent(), std::vector<std::string>{});
        EXPECT_EQ(Create(simulated.get(), c.name, c.values.get()), c.simulated ? c.hr : S_OK) << "simulating";
        EXPECT_EQ(TakeErrorDescription(), c.simulated ? c.description : "") << "simulating";
    }
    EXPECT_EQ(Delete(arbitrary.get(), "SQUARE;TRAC:DEL:ALL"), kInvalidValue);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Invalid value 'SQUARE;TRAC:DEL:ALL' for method 'Delete', parameter 'Name'.");
    for (A* a : {arbitrary.get(), simulated.get()}) {
        EXPECT_EQ(Delete(a, nullptr), kNullPointer);
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'Delete', parameter 'Name'.");
    }
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    EXPECT_EQ(Catalog(arbitrary.get()), kFixed);
}

// The source's execution errors reach the caller through the status poll: a name already stored, a
// full store, a fixed waveform deleted.
TEST_F(OutputWaveformArbitraryOverSocket, InstrumentRefusalsThroughTheStatusPoll)
{
    Start("Simulate=false, QueryInstrStatus=true");
    const HRESULT instrumentError = MessageHResult(MSG_INSTRUMENT_STATUS);
    UniqueSafeArray points = MakeVector<double>(VT_R8, {0.0, 1.0});
    EXPECT_EQ(Create(arbitrary.get(), "SQUARE", points.get()), instrumentError) << "a fixed name is stored";
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s).");
    EXPECT_EQ(Delete(arbitrary.get(), "SINUSOID"), instrumentError) << "a fixed waveform";

    for (int i = 0; i < sim::kUserWaveforms; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "W%d", i);
        EXPECT_EQ(Create(arbitrary.get(), name, points.get()), S_OK) << name << ": " << TakeErrorDescription();
    }
    EXPECT_EQ(Create(arbitrary.get(), "W1", points.get()), instrumentError) << "a user name is stored";
    EXPECT_EQ(Create(arbitrary.get(), "FULL", points.get()), instrumentError) << "the store is full";
    EXPECT_EQ(Catalog(arbitrary.get()).size(), kFixed.size() + sim::kUserWaveforms);
    EXPECT_EQ(arbitrary->DeleteAll(), S_OK);
    EXPECT_EQ(Catalog(arbitrary.get()), kFixed);
}

} // namespace
} // namespace zk::test::output_waveform_arbitrary
