// HRESULTs to statuses and the records they leave; the status texts; the session functions' init
// road on the fake driver class: options passed on, a warning with a usable session, a failure read
// on handle 0.
#include "c_api/ZelkorACPwr.h"
#include "contracts/message_ids.h"
#include "ivic/status.h"
#include "ivicshared/IviCShared.h"
#include "fake_driver.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace zk::test::ivic_status {

using namespace zk::ivic;  // the layer under test

namespace {

// Reads both halves of a handle's error record, the code through the pointer and the text as the
// result. Handle 0 is allowed and is where failures without a session are found.
std::string Record(ViSession vi, ViStatus* code)
{
    char text[256] = "";
    IviSession_GetError(vi, sizeof text, code, text);
    return text;
}

TEST(StatusFromHResult, MapsTheMessageSetAndRecordsTheDescription)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A recorded value of "earlier" means that the call must leave the record planted before it
    // alone; other values are the text that must replace it.
    struct Row { HRESULT hr; const wchar_t* description; ViStatus status; const char* recorded; };
    // A low half of the form 7xxx loses its 7: 0x80047010 becomes 0xBFFA0010. Others keep it
    // whole: 0x80042001 becomes 0xBFFA2001. A warning, with the top bit clear, gets 0x3FFA in
    // front instead. S_FALSE is a COM success and still comes out as kStatusUnmapped, so only S_OK
    // gives 0.
    const Row rows[] = {
        {S_OK, L"ignored", 0, "earlier"},
        {static_cast<HRESULT>(0x80047010), L"Invalid value", static_cast<ViStatus>(0xBFFA0010), "Invalid value"},
        {static_cast<HRESULT>(0x80047000), L"cannot recover", static_cast<ViStatus>(0xBFFA0000), "cannot recover"},
        {static_cast<HRESULT>(0x80047067), L"unknown phase", static_cast<ViStatus>(0xBFFA0067), "unknown phase"},
        {0x00047066, L"reset not supported", static_cast<ViStatus>(0x3FFA0066), "reset not supported"},
        {0x00047065, nullptr, static_cast<ViStatus>(0x3FFA0065), "earlier"},
        {static_cast<HRESULT>(0x80042001), L"one phase", static_cast<ViStatus>(0xBFFA2001), "one phase"},
        {static_cast<HRESULT>(0x80042010), L"fixed", static_cast<ViStatus>(0xBFFA2010), "fixed"},
        {static_cast<HRESULT>(0x80044211), L"personality", static_cast<ViStatus>(0xBFFA4211), "personality"},
        {static_cast<HRESULT>(0x80044216), L"model", static_cast<ViStatus>(0xBFFA4216), "model"},
        {S_FALSE, nullptr, kStatusUnmapped, "earlier"},
        {E_NOINTERFACE, nullptr, kStatusUnmapped, "earlier"},
        {E_FAIL, L"plain failure", kStatusUnmapped, "plain failure"},
        {static_cast<HRESULT>(0x80047005), L"not in the set", kStatusUnmapped, "not in the set"},
    };
    ViSession vi = 0;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "hr 0x" << std::hex << row.hr);
        // Plants a known record, code 1 with "earlier", so that a row without a description can
        // show that nothing was overwritten.
        IviSession_SetError(vi, 1, "earlier");
        // Drops an error object left on the thread; otherwise a row with a null description could
        // pick up the text of the row before.
        SetErrorInfo(0, nullptr);
        if (row.description) SetThreadErrorInfo(row.description);
        EXPECT_EQ(StatusFromHResult(vi, row.hr), row.status);
        ViStatus code = 0;
        EXPECT_EQ(Record(vi, &code), row.recorded);
        // Code and text change together or not at all: where "earlier" survived, the planted code
        // 1 must be there too, even though the call returned another status.
        EXPECT_EQ(code, std::string(row.recorded) == "earlier" ? 1 : row.status);
        ComPtr<IErrorInfo> left;
        if (row.hr != S_OK) {
            // GetErrorInfo gives S_OK only when an object is waiting. Left on the thread, it could
            // be taken for the description of a later, unrelated failure. The S_OK row is not
            // checked for this.
            EXPECT_NE(GetErrorInfo(0, left.put()), S_OK) << "the error object was taken off the thread";
        }
    }
    SetErrorInfo(0, nullptr);
    IviSession_Dispose(vi);
}

TEST(StatusMessages, EveryMappedStatusAndTheLayersOwnHaveTexts)
{
    // Every HRESULT of the driver's message set maps to a status that error_message can describe.
    ViSession vi = 0;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    int mapped = 0;
    // Ids run from 1 up to and including MSG_LAST, so a message added at the end is covered
    // without touching the loop.
    for (DWORD id = 1; id <= MSG_LAST; ++id) {
        const HRESULT hr = MessageHResult(id);
        SetErrorInfo(0, nullptr);
        const ViStatus status = StatusFromHResult(vi, hr);
        SCOPED_TRACE(testing::Message() << "message " << id);
        // An id whose HRESULT is S_OK gives status 0, which is no mapping to check; its text,
        // "Success.", is still required below.
        if (hr != S_OK) {
            EXPECT_NE(status, kStatusUnmapped);
        }
        EXPECT_FALSE(GetStatusMessage(status).empty());
        ++mapped;
    }
    // Counts the ids walked, so it equals MSG_LAST. Adding or removing a message fails here until
    // the number is changed, a prompt to look at the status texts as well.
    EXPECT_EQ(mapped, 63);
    IviSession_Dispose(vi);
    struct Row { ViStatus status; const char* text; };
    // The last three rows are statuses without a text. GetStatusMessage answers them with an empty
    // string and not with a general phrase, so a caller can tell that the status is unknown.
    const Row rows[] = {
        {0, "Success."},
        {static_cast<ViStatus>(0xBFFA000C), "Attribute ID not recognized."},
        {static_cast<ViStatus>(0xBFFA000D), "Attribute is read-only."},
        {static_cast<ViStatus>(0xBFFA000E), "Attribute is write-only."},
        {static_cast<ViStatus>(0xBFFA0015), "Wrong attribute accessor invoked for attribute type."},
        {static_cast<ViStatus>(0xBFFA1190), "Invalid session handle."},
        {static_cast<ViStatus>(0xBFFA0058), "Null pointer passed for a parameter."},
        {kStatusUnmapped, ""},
        {0x12345, ""},
        {static_cast<ViStatus>(0xBFFA0005), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << row.status);
        EXPECT_EQ(GetStatusMessage(row.status), row.text);
    }
}

// error_message is given a status alone, with nothing to fill an insert with: every text it knows (the
// generated rows it is built from; every status the C functions map from the driver's messages is one
// of them, above) comes back whole and holds no insert marker ("%1" and the like).
TEST(StatusMessages, NoTextKeepsAnInsert)
{
    struct Row { ViStatus status; const char* text; };
    static constexpr Row kRows[] = {
#include "c_api/status_rows.inc"
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << row.status << " \"" << row.text << '"');
        // error_message is given no buffer size, so each text has to fit 256 bytes with its NUL.
        // The filler shows up in the comparison if the call writes nothing.
        char text[256] = "untouched";
        EXPECT_EQ(ZelkorACPwr_error_message(0, row.status, text), VI_SUCCESS);
        EXPECT_STREQ(text, row.text);
        // A generated row with an empty text would pass the comparison above, so emptiness is
        // refused on its own.
        EXPECT_STRNE(text, "");
        EXPECT_EQ(std::strchr(text, '%'), nullptr);
    }
}

TEST(StatusRecords, NullParameterAndDescriptionsGoToTheirHandle)
{
    EXPECT_EQ(NullParameter(0, "TestResult"), kStatusNullPointer);
    ViStatus code = 0;
    EXPECT_EQ(Record(0, &code), "Parameter TestResult is VI_NULL.");
    EXPECT_EQ(code, kStatusNullPointer);
    // A stale handle keeps nothing, and the status is still the one given.
    EXPECT_EQ(SetErrorWithDescription(0x7FFFFF00, kStatusInvalidValue, "lost"), kStatusInvalidValue);
    // Removes the record that NullParameter left on handle 0, so that later tests don't read it.
    IviSession_ClearError(0);
}

class InitOnFakeDriver : public testing::Test {
protected:
    // No session is opened by the fixture: a test first sets what the fake's Initialize answers,
    // then calls init itself and closes what it opened.
    FakeDriver driver;
    FakeDriverClass driverClass{driver};
};

TEST_F(InitOnFakeDriver, PassesItsStringsAndFlagsOn)
{
    ViSession vi = 0;
    ASSERT_EQ(ZelkorACPwr_init("GPIB0::1::INSTR", VI_TRUE, VI_FALSE, &vi), VI_SUCCESS);
    EXPECT_EQ(driver.resource, L"GPIB0::1::INSTR");
    EXPECT_EQ(driver.options, L"") << "init passes an empty option string, not a null one";
    EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
    // Null strings are passed on as null, which the fake shows as "(null)". They stay distinct
    // from the empty option string that plain init sends.
    ASSERT_EQ(ZelkorACPwr_InitWithOptions(nullptr, VI_FALSE, VI_FALSE, nullptr, &vi), VI_SUCCESS);
    EXPECT_EQ(driver.resource, L"(null)");
    EXPECT_EQ(driver.options, L"(null)");
    EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
    EXPECT_EQ(driver.closes, 2);
    EXPECT_EQ(driver.Refs(), 1u);
}

TEST_F(InitOnFakeDriver, AWarningGivesItsStatusAndAUsableSession)
{
    driver.initializeResult = 0x00047065;
    driver.initializeError = L"ID Query is not supported by this instrument.";
    ViSession vi = 0;
    // The status is positive, so a caller that takes any nonzero value for failure would drop a
    // live session. Only negative statuses mean that there is nothing to close.
    ASSERT_EQ(ZelkorACPwr_InitWithOptions("X", VI_TRUE, VI_FALSE, "", &vi), static_cast<ViStatus>(0x3FFA0065));
    ASSERT_NE(vi, 0u);
    ViStatus code = 0;
    EXPECT_EQ(Record(vi, &code), "ID Query is not supported by this instrument.");
    EXPECT_EQ(code, static_cast<ViStatus>(0x3FFA0065));
    EXPECT_EQ(ZelkorACPwr_close(vi), VI_SUCCESS);
    EXPECT_EQ(driver.Refs(), 1u);
}

TEST_F(InitOnFakeDriver, AFailureLeavesNoSessionAndItsTextOnHandleZero)
{
    IviSession_ClearError(0);
    driver.initializeResult = static_cast<HRESULT>(0x80047060);
    driver.initializeError = L"Unknown resource: BOGUS";
    // Starts at a value that is not 0, so the check below proves that the failing init itself
    // wrote 0 to the handle.
    ViSession vi = 99;
    EXPECT_EQ(ZelkorACPwr_InitWithOptions("BOGUS", VI_FALSE, VI_FALSE, "", &vi), static_cast<ViStatus>(0xBFFA0060));
    EXPECT_EQ(vi, 0u);
    ViStatus code = 0;
    EXPECT_EQ(Record(0, &code), "Unknown resource: BOGUS");
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0060));
    EXPECT_EQ(driver.Refs(), 1u) << "the driver object was not released";
    // The null pointer status wins over the failure still set on the fake driver. The record from
    // the call before must survive, which the next check reads.
    EXPECT_EQ(ZelkorACPwr_init("X", VI_FALSE, VI_FALSE, nullptr), kStatusNullPointer);
    EXPECT_EQ(Record(0, &code), "Unknown resource: BOGUS") << "a null Vi records nothing";
    IviSession_ClearError(0);
}

} // namespace
} // namespace zk::test::ivic_status
