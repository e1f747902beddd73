// The error reporter against the real message table: every message's text with its inserts, its
// HRESULT, the detail line, the error object's fields, and the named operations' inserts.
#include "core/error_reporter.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::core_error_reporter {
namespace {

// A copy of the thread's error object, taken so that a test can compare plain strings. The present
// flag tells "no error object at all" apart from one whose fields are empty, since both leave the
// other members at their defaults.
struct ErrorObject {
    bool present = false;
    GUID iid = GUID_NULL;
    std::string description;
    std::string helpFile;
    DWORD helpContext = 0;
};

// Reading is destructive: GetErrorInfo hands over the thread's error object and clears it. A
// second call without a report in between returns present == false, so a test that needs several
// fields of one report must keep the returned copy.
ErrorObject TakeError()
{
    ErrorObject e;
    IErrorInfo* raw = nullptr;
    // The test is against S_OK and not SUCCEEDED, because GetErrorInfo answers S_FALSE, a success
    // code, when there is no error object.
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return e;
    // GetErrorInfo already passed on a reference, so it is attached without adding another and
    // released when info goes out of scope.
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    e.present = true;
    info->GetGUID(&e.iid);
    UniqueBstr text;
    if (SUCCEEDED(info->GetDescription(text.put()))) e.description = AFromBstr(text.get()).c_str();
    // The text is also checked for null here, as a report without a help file may succeed and give
    // no string; helpFile then stays empty.
    if (SUCCEEDED(info->GetHelpFile(text.put())) && text) e.helpFile = AFromBstr(text.get()).c_str();
    info->GetHelpContext(&e.helpContext);
    return e;
}

// A call-context provider with one member running on IZelkorACPwrOutputVoltage.
class OneCall final : public ICallContextProvider {
public:
    const CallContextEntry& GetCurrentCallContext() override
    {
        // This is how the provider says that no member is running; the reporter has to cope with
        // the exception or let it through, depending on the report.
        if (!running) ThrowHr(E_FAIL);
        return entry;
    }
    // A test sets this to false to make reports from outside a member. It starts true, so by
    // default reports carry the interface id of the entry below.
    bool running = true;
    // Two parts of the entry show up in the expectations: the interface id becomes the error
    // object's GUID, and "put_ACLevel" becomes the method insert of the reports on the current
    // member.
    CallContextEntry entry{&IID_IZelkorACPwrOutputVoltage, "IZelkorACPwrOutputVoltage", "put_ACLevel",
                           "IZelkorACPwrOutputVoltage.ACLevel"};
};

// One row of the expected message table: the id to report, the HRESULT that must come back, the
// inserts in order, and the complete description. An empty insert list means that the text has no
// placeholders.
struct MessageCase {
    DWORD id;
    HRESULT hr;
    std::vector<const char*> inserts;
    const char* text;
};

// Ids run from 1 to 63 without gaps, while the HRESULTs follow no such order. Ids 37 to 41 have
// the top bit clear, so they are success-severity codes, and SUCCEEDED holds for them although
// they install an error object. The casts are needed because a literal such as 0x80047000 is
// unsigned and too large for HRESULT, which braces would reject as narrowing. Texts are compared
// exactly, double spaces included.
const MessageCase kMessages[] = {
    {1, static_cast<HRESULT>(0x80020009), {}, "ZelkorACPwr: Success."},
    {2, static_cast<HRESULT>(0x80047000), {}, "ZelkorACPwr: Unrecoverable failure."},
    {3, static_cast<HRESULT>(0x80047001), {}, "ZelkorACPwr: Instrument error detected.  Use ErrorQuery() to determine error(s)."},
    {4, static_cast<HRESULT>(0x80047002), {}, "ZelkorACPwr: Cannot open file."},
    {5, static_cast<HRESULT>(0x80047003), {}, "ZelkorACPwr: Error reading file."},
    {6, static_cast<HRESULT>(0x80047004), {}, "ZelkorACPwr: Error writing file."},
    {7, static_cast<HRESULT>(0x8004700B), {}, "ZelkorACPwr: The path name is invalid."},
    {8, static_cast<HRESULT>(0x80047010), {"A1", "A2", "A3"}, "ZelkorACPwr: Invalid value 'A1' for method 'A2', parameter 'A3'."},
    {9, static_cast<HRESULT>(0x80047011), {"A1"}, "ZelkorACPwr: Does not support this class-compliant feature: method 'A1'."},
    {10, static_cast<HRESULT>(0x80047012), {"A1"}, "ZelkorACPwr: Does not support this class-compliant feature: property 'A1'."},
    {11, static_cast<HRESULT>(0x80047013), {"A1", "A2", "A3"}, "ZelkorACPwr: Does not support this class-compliant feature: Enumeration value 'A1' passed as the value for parameter 'A2' in method 'A3'."},
    {12, static_cast<HRESULT>(0x8004701D), {}, "ZelkorACPwr: A connection to the instrument has not been established."},
    {13, static_cast<HRESULT>(0x80047020), {}, "ZelkorACPwr: Unknown channel name."},
    {14, static_cast<HRESULT>(0x80047023), {}, "ZelkorACPwr: Too many files are opened."},
    {15, static_cast<HRESULT>(0x80047044), {}, "ZelkorACPwr: A channel name is required."},
    {16, static_cast<HRESULT>(0x80047049), {}, "ZelkorACPwr: The option string is missing an option name."},
    {17, static_cast<HRESULT>(0x8004704A), {}, "ZelkorACPwr: The option string is missing an option value."},
    {18, static_cast<HRESULT>(0x8004704B), {"A1"}, "ZelkorACPwr: The 'A1' name in the option string is unknown."},
    {19, static_cast<HRESULT>(0x8004704C), {"A1"}, "ZelkorACPwr: The 'A1' value in the option string is unknown."},
    {20, static_cast<HRESULT>(0x80047056), {}, "ZelkorACPwr: Could not allocate necessary memory."},
    {21, static_cast<HRESULT>(0x80047057), {}, "ZelkorACPwr: Operation in progress."},
    {22, static_cast<HRESULT>(0x80047058), {"A1", "A2"}, "ZelkorACPwr: Null pointer passed for method 'A1', parameter 'A2'."},
    {23, static_cast<HRESULT>(0x80047059), {}, "ZelkorACPwr: Unexpected response from the instrument."},
    {24, static_cast<HRESULT>(0x8004705B), {}, "ZelkorACPwr: File not found."},
    {25, static_cast<HRESULT>(0x8004705C), {}, "ZelkorACPwr: Invalid file format."},
    {26, static_cast<HRESULT>(0x8004705D), {}, "ZelkorACPwr: The instrument status is not available."},
    {27, static_cast<HRESULT>(0x8004705E), {}, "ZelkorACPwr: Instrument ID query failed."},
    {28, static_cast<HRESULT>(0x8004705F), {}, "ZelkorACPwr: Instrument reset failed."},
    {29, static_cast<HRESULT>(0x80047060), {}, "ZelkorACPwr: Unknown resource."},
    {30, static_cast<HRESULT>(0x80047061), {}, "ZelkorACPwr: The driver is already initialized."},
    {31, static_cast<HRESULT>(0x80047062), {}, "ZelkorACPwr: The simulation state cannot be changed."},
    {32, static_cast<HRESULT>(0x80047063), {"A1"}, "ZelkorACPwr: The number of levels in the selector is not valid for the 'A1' repeated capability."},
    {33, static_cast<HRESULT>(0x80047064), {"A1", "A2"}, "ZelkorACPwr: The range 'A1' is not valid for the repeated capability 'A2'."},
    {34, static_cast<HRESULT>(0x80047065), {}, "ZelkorACPwr: Unknown name in selector."},
    {35, static_cast<HRESULT>(0x80047066), {}, "ZelkorACPwr: The repeated capability selector is badly-formed."},
    {36, static_cast<HRESULT>(0x80047067), {}, "ZelkorACPwr: Unknown physical repeated capability selector."},
    {37, static_cast<HRESULT>(0x00047065), {}, "ZelkorACPwr: ID Query is not supported by this instrument."},
    {38, static_cast<HRESULT>(0x00047066), {}, "ZelkorACPwr: Reset is not supported by this instrument."},
    {39, static_cast<HRESULT>(0x00047067), {}, "ZelkorACPwr: Self test is not supported by this instrument."},
    {40, static_cast<HRESULT>(0x00047068), {}, "ZelkorACPwr: Error query is not supported by this instrument."},
    {41, static_cast<HRESULT>(0x00047069), {}, "ZelkorACPwr: Firmware revision query is not supported by this instrument."},
    {42, static_cast<HRESULT>(0x80044214), {"A1"}, "ZelkorACPwr: I/O error: A1."},
    {43, static_cast<HRESULT>(0x80044215), {"A1"}, "ZelkorACPwr: I/O timeout error: A1."},
    {44, static_cast<HRESULT>(0x80044216), {"A1"}, "ZelkorACPwr: Instrument model does not support this feature: A1."},
    {45, static_cast<HRESULT>(0x80044211), {}, "ZelkorACPwr: Personality is not active."},
    {46, static_cast<HRESULT>(0x80044213), {}, "ZelkorACPwr: Personality is not licensed."},
    {47, static_cast<HRESULT>(0x80044212), {}, "ZelkorACPwr: Personality is not installed."},
    {48, static_cast<HRESULT>(0x80042006), {}, "ZelkorACPwr: Unable to fetch the requested measurement type because a measurement of the required group has not been initiated."},
    {49, static_cast<HRESULT>(0x8004200B), {}, "ZelkorACPwr: One or more of the requested measurement groups are not supported."},
    {50, static_cast<HRESULT>(0x80042007), {}, "ZelkorACPwr: Cannot fetch the requested measurement type because it is not supported."},
    {51, static_cast<HRESULT>(0x8004200E), {}, "ZelkorACPwr: The waveform is currently in use."},
    {52, static_cast<HRESULT>(0x80042010), {}, "ZelkorACPwr: The waveform cannot be cleared because it is a vendor defined fixed waveform."},
    {53, static_cast<HRESULT>(0x8004200F), {}, "ZelkorACPwr: The specified waveform name is not currently stored in the power source."},
    {54, static_cast<HRESULT>(0x80042004), {}, "ZelkorACPwr: A waveform with the same name is already stored."},
    {55, static_cast<HRESULT>(0x80042008), {}, "ZelkorACPwr: The waveform memory is full."},
    {56, static_cast<HRESULT>(0x80042005), {}, "ZelkorACPwr: The specified waveform name is invalid."},
    {57, static_cast<HRESULT>(0x80042002), {}, "ZelkorACPwr: The power source does not allow setting output phases independently for this function or property. You must specify  the \"All Phases\" output phase."},
    {58, static_cast<HRESULT>(0x8004200A), {}, "ZelkorACPwr: Unable to return the requested value because all phases for that property are not presently the same."},
    {59, static_cast<HRESULT>(0x8004200C), {}, "ZelkorACPwr: The power source voltage protection has tripped."},
    {60, static_cast<HRESULT>(0x80042003), {}, "ZelkorACPwr: The power source current protection has tripped."},
    {61, static_cast<HRESULT>(0x80042009), {}, "ZelkorACPwr: The power source output is presently enabled and the operation requires the output be disabled. Set the Output Enabled property to False then retry the operation"},
    {62, static_cast<HRESULT>(0x8004200D), {}, "ZelkorACPwr: The waveform cannot be written because it contains a DC offset."},
    {63, static_cast<HRESULT>(0x80042001), {}, "ZelkorACPwr: Cannot apply to AllPhases. Use specific output phase."},
};

// Gives each test its own reporter and call context, so a flag changed in one test does not carry
// over to the next. The error object is different: it belongs to the thread, not to the fixture,
// and remains until it is taken, replaced or cleared.
class ErrorReporterTest : public ::testing::Test {
protected:
    // Declared before the reporter, which receives its address, so it is built first and destroyed
    // last.
    OneCall calls;
    CZelkorACPwrErrorReporter reporter{CLSID_ZelkorACPwr, &calls};
};

TEST_F(ErrorReporterTest, EveryMessageHasItsTextInsertsAndHResult)
{
    // Guards against a row being dropped from the table, which the loop alone would not notice. A
    // new message needs both a row and a new count here.
    ASSERT_EQ(std::size(kMessages), 63u);
    for (const MessageCase& c : kMessages) {
        HRESULT hr = E_FAIL;
        // The inserts are passed as a braced list, whose length is fixed in the source, so each
        // count needs its own call. The default branch passes exactly three; a row with a fourth
        // insert would need another case.
        switch (c.inserts.size()) {
        case 0: hr = reporter.Report(c.id); break;
        case 1: hr = reporter.Report(c.id, {c.inserts[0]}); break;
        case 2: hr = reporter.Report(c.id, {c.inserts[0], c.inserts[1]}); break;
        default: hr = reporter.Report(c.id, {c.inserts[0], c.inserts[1], c.inserts[2]}); break;
        }
        EXPECT_EQ(hr, c.hr) << "id " << c.id;
        // Taken once per row, which also clears the thread's object, so a report that installed
        // nothing shows up as absent and not as the previous row's error.
        ErrorObject e = TakeError();
        EXPECT_TRUE(e.present) << "id " << c.id << ": warnings and success install one too";
        EXPECT_EQ(e.description, c.text) << "id " << c.id;
        EXPECT_TRUE(IsEqualGUID(e.iid, IID_IZelkorACPwrOutputVoltage)) << "id " << c.id;
        // Only these six messages point into the help file: id 41 expects context 0 and no file,
        // id 42 expects context 3 and ZelkorACPwr.chm.
        const bool driverError = c.id >= 42 && c.id <= 47;
        EXPECT_EQ(e.helpContext, driverError ? 3u : 0u) << "id " << c.id;
        EXPECT_EQ(e.helpFile, driverError ? "ZelkorACPwr.chm" : "") << "id " << c.id;
    }
}

TEST_F(ErrorReporterTest, DetailFollowsOnANewLineOnlyWhenGiven)
{
    // The first row shows that an empty detail leaves no trailing line break; the second that a
    // given one is appended after a single \r\n.
    struct Case { const char* detail; const char* expected; } cases[] = {
        {"", "ZelkorACPwr: Instrument ID query failed."},
        {"Unrecognized model: X.", "ZelkorACPwr: Instrument ID query failed.\r\nUnrecognized model: X."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reporter.ReportIdQueryFailed(c.detail), static_cast<HRESULT>(0x8004705E));
        EXPECT_EQ(TakeError().description, c.expected) << "detail '" << c.detail << "'";
    }
}

TEST_F(ErrorReporterTest, NamedOperationsFillTheirInserts)
{
    // Each row stores its report as a callable, so nothing is reported until the loop runs it. The
    // formats decide the numeric inserts: %.15g prints 0.1 as "0.1", where 17 digits would expose
    // the rounding, and turns 1e-5 into "1e-05". The wide value ends up as one byte per character,
    // \xe9 for é, not as UTF-8. The two "current" rows pass no method name, so theirs comes from
    // the call context.
    struct Case { const char* what; std::function<HRESULT()> report; const char* expected; } cases[] = {
        {"invalid bool", [&] { return reporter.ReportInvalidBool("M", "P", false, ""); },
         "ZelkorACPwr: Invalid value 'False' for method 'M', parameter 'P'."},
        {"invalid long", [&] { return reporter.ReportInvalidLong("M", "P", -5, "%d", ""); },
         "ZelkorACPwr: Invalid value '-5' for method 'M', parameter 'P'."},
        {"invalid double", [&] { return reporter.ReportInvalidDouble("M", "P", 0.1, "%.15g", ""); },
         "ZelkorACPwr: Invalid value '0.1' for method 'M', parameter 'P'."},
        {"invalid double, exponent", [&] { return reporter.ReportInvalidDouble("M", "P", 1e-5, "%.15g", ""); },
         "ZelkorACPwr: Invalid value '1e-05' for method 'M', parameter 'P'."},
        {"invalid wide", [&] { return reporter.ReportInvalidWideValue("M", "P", L"w\u00e9", ""); },
         "ZelkorACPwr: Invalid value 'w\xe9' for method 'M', parameter 'P'."},
        {"current member", [&] { return reporter.ReportCurrentInvalidValue("val", "x", ""); },
         "ZelkorACPwr: Invalid value 'x' for method 'put_ACLevel', parameter 'val'."},
        {"current null pointer", [&] { return reporter.ReportCurrentNullPointer("val", ""); },
         "ZelkorACPwr: Null pointer passed for method 'put_ACLevel', parameter 'val'."},
        {"value not supported", [&] { return reporter.ReportValueNotSupported("V", "P", "M", ""); },
         "ZelkorACPwr: Does not support this class-compliant feature: Enumeration value 'V' passed as the value for parameter 'P' in method 'M'."},
        {"range in selector", [&] { return reporter.ReportInvalidRangeInSelector("1-9", "OutputPhase", ""); },
         "ZelkorACPwr: The range '1-9' is not valid for the repeated capability 'OutputPhase'."},
        {"I/O error without an error object", [&] { return reporter.ReportIoError(""); }, "ZelkorACPwr: I/O error: ."},
    };
    for (const Case& c : cases) {
        // The I/O report draws its insert from the thread's error object, so a leftover would leak
        // into its text. With nothing there the insert is empty and the message reads "I/O error:
        // .".
        SetErrorInfo(0, nullptr);
        // Only the severity is checked here; the exact codes belong to the message table test.
        EXPECT_TRUE(FAILED(c.report())) << c.what;
        EXPECT_EQ(TakeError().description, c.expected) << c.what;
    }
}

// A caller's value of any length makes its report, the value cut to a readable length.
TEST_F(ErrorReporterTest, AValueOfAnyLengthIsReportedCut)
{
    // The lengths sit on the limit, one past it, and far beyond it, up to 1048576 characters.
    for (const size_t length : {512u, 513u, 40000u, 1u << 20}) {
        const std::string value(length, 'x');
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(reporter.ReportCurrentInvalidValue("val", value.c_str(), "Not a shape."), static_cast<HRESULT>(0x80047010))
            << length;
        // The cut keeps the first 512 characters and adds three dots: 512 stays whole, while 513
        // becomes 515 characters on display.
        const std::string shown = length > 512 ? std::string(512, 'x') + "..." : value;
        // The detail still follows complete on its own line; only the inserted value is shortened.
        EXPECT_EQ(TakeError().description,
                  "ZelkorACPwr: Invalid value '" + shown + "' for method 'put_ACLevel', parameter 'val'.\r\nNot a shape.")
            << length;
    }
}

TEST_F(ErrorReporterTest, IoErrorTakesTheDescriptionOfTheFailureUnderneath)
{
    // Plants the underlying failure as the thread's error object, which the next report reads for
    // its insert. Calling TakeError in between would clear it and leave the insert empty.
    ASSERT_TRUE(FAILED(reporter.ReportError(E_FAIL, "VISA: timeout expired")));
    EXPECT_EQ(reporter.ReportIoTimeout("detail"), static_cast<HRESULT>(0x80044215));
    ErrorObject e = TakeError();
    EXPECT_EQ(e.description, "ZelkorACPwr: I/O timeout error: VISA: timeout expired.\r\ndetail");
    // The timeout report is message 43, so it carries the same help context as the other driver
    // errors.
    EXPECT_EQ(e.helpContext, 3u);

    // The message ends the sentence: a description's own full stop (and blanks around it) is not doubled.
    const struct {
        // One final stop is dropped along with trailing blanks, and the message then adds its own.
        // So "Unknown resource..." keeps three dots and does not grow to four, and a lone "."
        // shrinks to an empty insert.
        const char* underneath;
        const char* expected;
    } cases[] = {
        {"Connection refused (10061).", "ZelkorACPwr: I/O error: Connection refused (10061).\r\nFailed to open VISA resource."},
        {"Connection refused (10061).\r\n", "ZelkorACPwr: I/O error: Connection refused (10061).\r\nFailed to open VISA resource."},
        {"Unknown resource...", "ZelkorACPwr: I/O error: Unknown resource...\r\nFailed to open VISA resource."},
        {".", "ZelkorACPwr: I/O error: .\r\nFailed to open VISA resource."},
    };
    for (const auto& c : cases) {
        // Planted anew on every pass, because the I/O report replaces it and TakeError then clears
        // that.
        ASSERT_TRUE(FAILED(reporter.ReportError(E_FAIL, c.underneath))) << c.underneath;
        EXPECT_EQ(reporter.ReportIoError("Failed to open VISA resource."), static_cast<HRESULT>(0x80044214)) << c.underneath;
        EXPECT_EQ(TakeError().description, c.expected) << "underneath: " << c.underneath;
    }
}

TEST_F(ErrorReporterTest, PlainReportsAndReportsOutsideAMember)
{
    // A code of 0 does not come back as success but as 0x80020009. The text is used as given,
    // without the "ZelkorACPwr: " prefix, and the interface id stays null although a member is
    // running.
    EXPECT_EQ(reporter.ReportError(0, "plain"), static_cast<HRESULT>(0x80020009));
    ErrorObject e = TakeError();
    EXPECT_EQ(e.description, "plain");
    EXPECT_TRUE(IsEqualGUID(e.iid, GUID_NULL));

    // From here on the provider throws. A report that needs the context only for the interface id
    // still returns its own code and leaves the id null.
    calls.running = false;
    EXPECT_EQ(reporter.ReportNotInitialized(""), static_cast<HRESULT>(0x8004701D)) << "no member: no interface id";
    EXPECT_TRUE(IsEqualGUID(TakeError().iid, GUID_NULL));
    // This report takes its insert from the running member's name, so without one it has nothing
    // to fill in and the exception reaches the caller.
    EXPECT_THROW((void)reporter.ReportCurrentMethodNotSupported(""), HrException) << "the current member is needed";
}

TEST_F(ErrorReporterTest, AnIdOutsideTheTableGivesTheInternalErrorText)
{
    // 64 is the first id past the end of the table. The caller gets the general failure code, and
    // the description explains the failed lookup in place of a message.
    EXPECT_EQ(reporter.Report(64), static_cast<HRESULT>(0x80020009));
    ErrorObject e = TakeError();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason text after the opening quote is left unchecked.
    EXPECT_EQ(e.description.rfind("Internal Error: Unable to retrieve and format error message from message table.\n"
                                  "Resource ID = 64\nLanguage ID = 0\nReason = '", 0), 0u) << e.description;
    // The null id holds even though the fixture's member is running, unlike the ids within the
    // table.
    EXPECT_TRUE(IsEqualGUID(e.iid, GUID_NULL));
}

} // namespace
} // namespace zk::test::core_error_reporter
