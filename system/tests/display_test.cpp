// The front-panel display through COM: defaults, simulated round trips, the exact commands and
// replies, the switch's own words (no "ON" or "OFF"), and the text: sent as one quoted string whatever
// it holds, read back whole.
#include "system/tests/system_tables.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"

namespace zk::test::system_display {
namespace {

using I = IZelkorACPwrDisplay;

// Each accessor ties a getter and setter to the property's name, so the table runs can drive it
// without knowing its interface. The compiler checks the two member pointers but not the string,
// which has to be kept in step by hand.
const Accessor Enabled = Property<&I::get_Enabled, &I::put_Enabled>("Enabled");
const Accessor Mode = Property<&I::get_Mode, &I::put_Mode>("Mode");

// Used by the tests and by RunTextRoundTrips to reach the display interface of a started driver.
// The check is an EXPECT because a fatal gtest assertion returns void and does not compile in a
// function that returns a value.
ComPtr<I> Display(IUnknown* driver)
{
    ComPtr<I> display;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwrDisplay, display.put_void()), S_OK);
    return display;
}

// The length comes from SysStringLen, not from a terminator, so a character 0 inside the text
// would count in the comparison. A null BSTR becomes "(null)" and so differs from an empty one:
// the row that reads back L"" passes only if the getter hands out a real, empty string.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(L"(null)"); }

} // namespace

// In every row the scripted reply means something other than the value just written, so a getter
// that echoed the last put would fail. The second row writes 1, which goes out as "DISP 1" just as
// VARIANT_TRUE would, then reads "0" as VARIANT_FALSE.
const std::vector<PropertyCase> kDisplay = {
    {.property = Enabled, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "", .wire = "DISP 0", .query = "DISP?",
     .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = Enabled, .simDefault = VARIANT_TRUE, .value = 1, .model = "", .wire = "DISP 1", .query = "DISP?",
     .reply = "0\n", .expected = VARIANT_FALSE},
    {.property = Mode, .simDefault = ZelkorACPwrDisplayModeNormal, .value = ZelkorACPwrDisplayModeText, .model = "",
     .wire = "DISP:MODE TEXT", .query = "DISP:MODE?", .reply = "NORM\n", .expected = ZelkorACPwrDisplayModeNormal},
};

// A caller's quote is doubled, so the text stays one string and its ";" starts no command.
const std::vector<TextCase> kDisplayText = {
    {L"Hello World", "DISP:TEXT \"Hello World\"", "\"Hello World\"", L"Hello World"},
    {L"say \"hi\"; *RST", "DISP:TEXT \"say \"\"hi\"\"; *RST\"", "\"say \"\"hi\"\"; *RST\"", L"say \"hi\"; *RST"},
    {L"  two  blanks ", "DISP:TEXT \"  two  blanks \"", "\"  two  blanks \"", L"  two  blanks "},
    {L"", "DISP:TEXT \"\"", "\"\"", L""},
};

// Writes each text and reads it back on a driver that is not simulating. It takes the instrument
// by reference and has external linkage, so a run with another kind of instrument can use it with
// its own cases. With script false no reply is queued, and the instrument itself has to answer
// with the text it was sent.
void RunTextRoundTrips(Instrument& instrument, const std::vector<TextCase>& cases, bool script)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    ComPtr<I> display = Display(driver.get());
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.wire);
        UniqueBstr text(SysAllocString(c.text));
        EXPECT_EQ(display->put_Text(text.get()), S_OK) << TakeErrorDescription();
        // Taking the sent commands also empties the list, which is why the check after the read
        // sees the query alone.
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{c.wire});
        // The reply is the quoted form with its doubled quotes, plus the line end. It has to be
        // queued before get_Text, which sends the query and reads the answer in one call.
        if (script) instrument.QueueReply(std::string(c.reply) + "\n");
        UniqueBstr read;
        EXPECT_EQ(display->get_Text(read.put()), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Text(read.get()), c.read);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{"DISP:TEXT?"});
    }
}

namespace {

ScriptedInstrument instrument;

TEST(Display, SimulatedDefaultsAndRoundTrips) { RunSimulatedDefaultsAndRoundTrips(instrument, kDisplay); }
TEST(Display, SimulatedPropertiesKeepSeparateValues) { RunSeparateEntries(instrument, kDisplay); }
TEST(Display, CommandsAndReplies) { RunExchanges(instrument, kDisplay); }
TEST(Display, RefusedBeforeInitializeAndForNullPointers) { RunFrameRefusals(instrument, kDisplay); }
TEST(Display, TextSentQuotedAndReadWhole) { RunTextRoundTrips(instrument, kDisplayText, true); }

// Follows the simulated text through default, write, refused write and reset on one driver, so the
// order of the steps matters: each one starts from the text the step before it left.
TEST(Display, SimulatedText)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "");
    ASSERT_TRUE(driver);
    ComPtr<I> display = Display(driver.get());
    UniqueBstr read;
    EXPECT_EQ(display->get_Text(read.put()), S_OK);
    EXPECT_EQ(Text(read.get()), L"Front Panel");
    // The quotes come back exactly as given. Doubling them belongs to the command on the wire, and
    // a simulated write makes no command.
    UniqueBstr text(SysAllocString(L"Line \"1\""));
    EXPECT_EQ(display->put_Text(text.get()), S_OK);
    EXPECT_EQ(display->get_Text(read.put()), S_OK);
    EXPECT_EQ(Text(read.get()), L"Line \"1\"");
    // A null text is no text, simulating as on an instrument: refused, the text kept.
    EXPECT_EQ(display->put_Text(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'put_Text', parameter 'val'.");
    EXPECT_EQ(display->get_Text(read.put()), S_OK);
    EXPECT_EQ(Text(read.get()), L"Line \"1\"");
    ComPtr<IIviDriverUtility> utility;
    // Fatal, unlike the checks around it, because the next line calls through this pointer.
    ASSERT_EQ(driver->QueryInterface(IID_IIviDriverUtility, utility.put_void()), S_OK);
    EXPECT_EQ(utility->Reset(), S_OK);
    EXPECT_EQ(display->get_Text(read.put()), S_OK);
    EXPECT_EQ(Text(read.get()), L"Front Panel") << "the default again after a reset";
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{});
}

TEST(Display, TextsThatCannotBeSent)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    ComPtr<I> display = Display(driver.get());
    struct Case {
        const wchar_t* text;  // null: a null BSTR
        const char* what;
        HRESULT hr;
        const char* description;
    } const cases[] = {
        {nullptr, "null", kNullPointer, "ZelkorACPwr: Null pointer passed for method 'put_Text', parameter 'val'."},
        // A line end would end the command early: the invalid-value message, the line end shown escaped.
        {L"two\nlines", "line feed", kInvalidValue, "ZelkorACPwr: Invalid value 'two\\nlines' for method 'put_Text', parameter 'val'."},
        {L"cr\r", "carriage return", kInvalidValue, "ZelkorACPwr: Invalid value 'cr\\r' for method 'put_Text', parameter 'val'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The null row passes a null BSTR, which is not the same as an empty text: L"" is valid
        // and goes out as DISP:TEXT "".
        UniqueBstr text(c.text ? SysAllocString(c.text) : nullptr);
        EXPECT_EQ(display->put_Text(text.get()), c.hr);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{}) << "nothing is sent";
    }
}

// Being nonzero is not enough for the switch: VARIANT_TRUE and 1 have a word, 2 has none. For the
// mode, 2 is neither Normal nor Text.
TEST(Display, ValuesWithoutAWord)
{
    RunRefusedValues(instrument, {
        {.property = Enabled, .value = 2, .description = "ZelkorACPwr: Invalid value '2' for method 'put_Enabled', parameter 'nVal'."},
        {.property = Mode, .value = 2, .description = "ZelkorACPwr: Invalid value '2' for method 'put_Mode', parameter 'nVal'."},
    });
}

// A reply has to match a whole word. "1.5" is not cut down to "1", nor "TEXTX" to "TEXT", and "ON"
// and "OFF", which the power-on switches accept, are refused here.
TEST(Display, RepliesItCannotTake)
{
    // The display's switch reads "1" and "0" only.
    RunBadReplies(instrument, {
        {.property = Enabled, .reply = "2\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '2' for enum 'VARIANT_BOOL'."},
        {.property = Enabled, .reply = "ON\n", .hr = kUnexpectedResponse, .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'ON' for enum 'VARIANT_BOOL'."},
        {.property = Enabled, .reply = "OFF\n", .hr = kUnexpectedResponse, .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'OFF' for enum 'VARIANT_BOOL'."},
        {.property = Enabled, .reply = "1.5\n", .hr = kUnexpectedResponse, .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value '1.5' for enum 'VARIANT_BOOL'."},
        {.property = Mode, .reply = "TXT\n", .hr = kUnexpectedResponse, .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'TXT' for enum 'ZelkorACPwrDisplayModeEnum'."},
        {.property = Mode, .reply = "TEXTX\n", .hr = kUnexpectedResponse, .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'TEXTX' for enum 'ZelkorACPwrDisplayModeEnum'."},
    });
}

} // namespace
} // namespace zk::test::system_display
