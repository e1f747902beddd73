// The waveform interface through COM: the steady and triggered shapes (names sent unquoted, so
// checked against the instrument's name syntax on the way out), the waveform mode, the clipping
// level and the way to the arbitrary-waveform interface.
#include "output/tests/socket_instrument.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"

namespace zk::test::output_waveform {
namespace {

using W = IZelkorACPwrOutputWaveform;

const Accessor Mode = Property<&W::get_Mode, &W::put_Mode>("Mode");
const Accessor ClippingLevel = Property<&W::get_ClippingLevel, &W::put_ClippingLevel>("ClippingLevel");

} // namespace

const std::vector<PropertyCase> kWaveform = {
    {.property = Mode, .simDefault = ZelkorACPwrWaveformModeFixed, .value = ZelkorACPwrWaveformModeStep, .model = "1853eY",
     .wire = "FUNC:MODE STEP", .query = "FUNC:MODE?", .reply = "PULS\n", .expected = ZelkorACPwrWaveformModePulse},
    {.property = Mode, .simDefault = ZelkorACPwrWaveformModeFixed, .value = ZelkorACPwrWaveformModeList, .model = "1853eY",
     .wire = "FUNC:MODE LIST", .query = "FUNC:MODE?", .reply = "FIX\n", .expected = ZelkorACPwrWaveformModeFixed},
    {.property = ClippingLevel, .simDefault = 100.0, .value = 12.5, .model = "1853eY",
     .wire = "FUNC:CSIN 12.5", .query = "FUNC:CSIN?", .reply = "1.0E+02\n", .expected = 100.0},
};

namespace {

// A shape property: its BSTR getter and setter.
struct ShapeProperty {
    const char* name;
    HRESULT (STDMETHODCALLTYPE W::*get)(BSTR*);
    HRESULT (STDMETHODCALLTYPE W::*put)(BSTR);
};
const ShapeProperty Shape{"Shape", &W::get_Shape, &W::put_Shape};
const ShapeProperty TriggeredShape{"TriggeredShape", &W::get_TriggeredShape, &W::put_TriggeredShape};

ComPtr<W> WaveformOf(IUnknown* driver)
{
    ComPtr<W> waveform;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutputWaveform, waveform.put_void()), S_OK);
    return waveform;
}

// The getter's text; "<null>" for a null BSTR, "<failed>" when the getter fails.
std::string GetShape(IUnknown* driver, const ShapeProperty& p)
{
    UniqueBstr text;
    if (FAILED((WaveformOf(driver).get()->*p.get)(text.put()))) return "<failed>";
    return text ? std::string(AFromBstr(text.get()).view()) : "<null>";
}

HRESULT PutShape(IUnknown* driver, const ShapeProperty& p, const char* name)
{
    UniqueBstr text(name ? BstrFromA(name) : nullptr);
    return (WaveformOf(driver).get()->*p.put)(text.get());
}

struct ShapeCase {
    ShapeProperty property;
    const char* simDefault;
    const char* value;
    const char* wire;
    const char* query;
    const char* reply;
    const char* expected;
};

const ShapeCase kShapes[] = {
    {Shape, "SINUSOID", "SQUARE", "FUNC SQUARE", "FUNC?", "CSINUSOID\n", "CSINUSOID"},
    // A name of letters, digits and "_"; the reply's first word, quotes and all.
    {Shape, "SINUSOID", "Wave_2", "FUNC Wave_2", "FUNC?", "\"SQUARE\" 2\n", "\"SQUARE\""},
    {TriggeredShape, "CSINUSOID", "SINUSOID", "FUNC:TRIG SINUSOID", "FUNC:TRIG?", "  SQUARE\n", "SQUARE"},
};

ScriptedInstrument scripted;

TEST(OutputWaveform, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(scripted, kWaveform); }
TEST(OutputWaveform, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(scripted, kWaveform); }
TEST(OutputWaveform, CommandsAndReplies) { RunExchanges(scripted, kWaveform); }
TEST(OutputWaveform, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(scripted, kWaveform); }

TEST(OutputWaveform, ModeWithoutAWordAndRepliesItCannotTake)
{
    RunRefusedValues(scripted, {
        {.property = Mode, .value = 4,
         .description = "ZelkorACPwr: Invalid value '4' for method 'put_Mode', parameter 'nVal'."},
    });
    RunBadReplies(scripted, {
        {.property = Mode, .reply = "STP\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'STP' for enum "
                        "'ZelkorACPwrWaveformModeEnum'."},
        // Longer than any word: the reader refuses it before the vocabulary sees it.
        {.property = Mode, .reply = "FIXED\n", .hr = kAnyFailure, .description = nullptr},
        {.property = ClippingLevel, .reply = "MAX\n", .hr = kUnexpectedResponse, .description = nullptr},
    });
}

// Simulating, the shapes start at their defaults, keep what is set, the two apart, and forget it
// at a reset; nothing is sent.
TEST(OutputWaveform, SimulatedShapes)
{
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(std::string(c.property.name) + " = " + c.value);
        ComPtr<IUnknown> driver = scripted.Start(true, "");
        ASSERT_TRUE(driver);
        EXPECT_EQ(GetShape(driver.get(), c.property), c.simDefault);
        EXPECT_EQ(PutShape(driver.get(), c.property, c.value), S_OK);
        EXPECT_EQ(GetShape(driver.get(), c.property), c.value);
        const bool steady = c.property.put == &W::put_Shape;
        EXPECT_EQ(GetShape(driver.get(), steady ? TriggeredShape : Shape), steady ? "CSINUSOID" : "SINUSOID")
            << "each shape has its own entry";
        ComPtr<IIviDriverUtility> utility;
        ASSERT_EQ(driver->QueryInterface(IID_IIviDriverUtility, utility.put_void()), S_OK);
        EXPECT_EQ(utility->Reset(), S_OK);
        EXPECT_EQ(GetShape(driver.get(), c.property), c.simDefault);
        EXPECT_EQ(scripted.TakeSent(), std::vector<std::string>{});
    }
}

void RunShapeExchanges(Instrument& instrument)
{
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(std::string(c.property.name) + " = " + c.value);
        ComPtr<IUnknown> driver = instrument.Start(false, "");
        ASSERT_TRUE(driver);
        EXPECT_EQ(PutShape(driver.get(), c.property, c.value), S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.wire});
        instrument.QueueReply(c.reply);
        EXPECT_EQ(GetShape(driver.get(), c.property), c.expected) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.query});
    }
}

TEST(OutputWaveform, ShapeCommandsAndReplies) { RunShapeExchanges(scripted); }

TEST(OutputWaveform, ShapeCommandsAndRepliesOverSocket)
{
    SocketInstrument source;
    ASSERT_TRUE(source.Available()) << "Initialize opens no instrument session";
    RunShapeExchanges(source);
}

// A name goes into its command unquoted: outside the name syntax it is refused with the
// invalid-value message and nothing is sent; simulating, each is stored and read back as given. A
// null BSTR is no name at all: the null-pointer message, simulating too.
TEST(OutputWaveform, ShapeNamesOutsideTheNameSyntax)
{
    const std::string longest(64, 'A');
    const std::string tooLong(65, 'A');
    struct Case {
        const char* name;  // null: a null BSTR
        HRESULT hr;
    };
    const Case cases[] = {
        {"SINE WAVE", kInvalidValue}, {"1SINE", kInvalidValue}, {"SQUARE;*RST", kInvalidValue},
        {"A,B", kInvalidValue},       {"\"SQUARE\"", kInvalidValue}, {"SINE\n", kInvalidValue},
        {"", kInvalidValue},          {"W\xE9", kInvalidValue},      {tooLong.c_str(), kInvalidValue},
        {nullptr, kNullPointer},
    };
    for (const ShapeProperty& p : {Shape, TriggeredShape}) {
        // The script shows what the driver started last sent.
        ComPtr<IUnknown> simulated = scripted.Start(true, "");
        ComPtr<IUnknown> driver = scripted.Start(false, "");
        ASSERT_TRUE(driver && simulated);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " = " + (c.name ? c.name : "<null>"));
            EXPECT_EQ(PutShape(driver.get(), p, c.name), c.hr);
            const std::string description = TakeErrorDescription();
            if (c.hr == kInvalidValue) {
                EXPECT_EQ(description, std::string("ZelkorACPwr: Invalid value '") + c.name + "' for method 'put_" +
                                           p.name + "', parameter 'val'.");
                EXPECT_EQ(PutShape(simulated.get(), p, c.name), S_OK);
                EXPECT_EQ(GetShape(simulated.get(), p), c.name);
            } else {
                const std::string refusal = std::string("ZelkorACPwr: Null pointer passed for method 'put_") + p.name +
                                            "', parameter 'val'.";
                EXPECT_EQ(description, refusal);
                EXPECT_EQ(PutShape(simulated.get(), p, c.name), kNullPointer);
                EXPECT_EQ(TakeErrorDescription(), refusal);
            }
        }
        EXPECT_EQ(PutShape(driver.get(), p, longest.c_str()), S_OK) << "64 characters are a name";
        EXPECT_EQ(scripted.TakeSent(), std::vector<std::string>{std::string(p.put == &W::put_Shape ? "FUNC " : "FUNC:TRIG ") + longest});
    }
}

// The arbitrary-waveform interface is a child of the waveform interface: the same object's, before
// Initialize too.
TEST(OutputWaveform, ArbitraryIsTheSameObjectsInterface)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ComPtr<W> waveform = WaveformOf(driver.get());
    ComPtr<IZelkorACPwrOutputWaveformArbitrary> arbitrary;
    ASSERT_EQ(waveform->get_Arbitrary(arbitrary.put()), S_OK);
    ASSERT_TRUE(arbitrary);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(arbitrary->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
    EXPECT_EQ(identity.get(), driver.get());
    ComPtr<W> back;
    EXPECT_EQ(arbitrary->QueryInterface(IID_IZelkorACPwrOutputWaveform, back.put_void()), S_OK);
    EXPECT_EQ(waveform->get_Arbitrary(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'get_Arbitrary', parameter 'val'.");
}

} // namespace
} // namespace zk::test::output_waveform
