/*
 * Writes call records through CMethodTrace objects into a real trace file and compares the file's
 * text with the expected XML. A record begins when the object is constructed and ends when it goes
 * out of scope; out values, the HRESULT and the error text are picked up at that end, through the
 * pointers handed in and the thread's COM error object. So a test that reads a record declares its
 * HRESULT and out variables before the object, lets the scope end, and then closes and reads the
 * file. The fixture gives each of its tests an open trace of its own, while the array settings
 * test opens one per row.
 */
#include "trace/method_trace.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/trace_test_util.h"
#include <functional>
#include <utility>

namespace zk::test::trace_method_trace {
namespace {

// The trace is open before a test body starts, so a test that needs other settings applies them
// through Setup before it builds its first record.
class MethodTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        trace.Open();
    }
    // The error object belongs to the thread, not to the fixture. Clearing it keeps a description
    // installed by one test from turning up as the Message of a failing record in the next.
    void TearDown() override
    {
        SetErrorInfo(0, nullptr);
        CoUninitialize();
    }
    // Not to be confused with SetUp: this applies one trace setting to the open writer. The ASSERT
    // leaves only this helper on failure, so the calling test goes on.
    void Setup(const char* key, const char* value)
    {
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(trace.writer.ApplySetupValue(key, value, reporter), S_OK) << key << "=" << value;
    }
    // As a fixture member it is destroyed after TearDown, when COM has already been uninitialized
    // on this thread.
    OpenTrace trace;
};

// The second value is 3 rather than 1, so a record that shows 3 must hold the enum's value and not
// its position.
enum TestModeEnum { TestModeA = 0, TestModeB = 3 };

// Builds a one-dimensional array of doubles whose first index is lower. SafeArrayPutElement takes
// real indices, not offsets, so i starts at lower: DoubleArray({7}, 1) stores 7 at index 1. The
// caller owns the result; the rows below hand it to a UniqueSafeArray.
SAFEARRAY* DoubleArray(std::initializer_list<double> values, LONG lower = 0)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_R8, lower, static_cast<ULONG>(values.size()));
    LONG i = lower;
    for (double v : values) {
        SafeArrayPutElement(a, &i, &v);
        ++i;
    }
    return a;
}

// Makes an error object with this description the thread's current one, replacing any earlier one,
// as a failing COM method would. SetErrorInfo takes its own reference, so the local pointers may
// go on return. Call it before the record's scope ends, because the message is looked up there.
void InstallError(const wchar_t* description)
{
    zk::ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    zk::ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.query_to(IID_IErrorInfo, info.put_void()), S_OK);
    SetErrorInfo(0, info.get());
}

TEST_F(MethodTrace, RecordLayoutOfOneCall)
{
    // The inner block ends the record before the file is read; without it the HRESULT and
    // Execution lines would not be written yet.
    HRESULT hr = S_OK;
    { CMethodTrace t(&trace.writer, "IZelkorACPwrOutputVoltage", "put_Level", &hr, TraceParameter("val", 5.0)); }
    // CloseAndRead gives the records with clock and thread fields replaced by an asterisk, so
    // whole records can be compared exactly, tabs and CR LF included.
    EXPECT_EQ(trace.CloseAndRead(),
              "\t<Method Name=\"put_Level\" Interface=\"IZelkorACPwrOutputVoltage\" StartTime=\"*\" Thread=\"*\""
              " Timestamp=\"*\">\r\n"
              "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"5\" DataType=\"Double\"/>\r\n"
              "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
              "\t\t<Execution ExecutionTime=\"*\"/>\r\n"
              "\t</Method>\r\n");
}

// Checks the fields that the other tests see only as asterisks, so it closes the writer and reads
// the raw file itself.
TEST_F(MethodTrace, VolatileFieldsHaveTheirForms)
{
    HRESULT hr = S_OK;
    { CMethodTrace t(&trace.writer, "I", "M", &hr); }
    trace.writer.CloseTrace();
    const std::string text = zk::test::ReadWholeFile(trace.path);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string thread = " Thread=\"" + std::to_string(GetCurrentThreadId()) + "\"";
    EXPECT_NE(text.find(thread), std::string::npos) << text;
    // StartTime is hour:minute:second:millisecond without leading zeros; ExecutionTime is %e.
    const size_t st = text.find("StartTime=\"") + 11;
    const std::string start = text.substr(st, text.find('"', st) - st);
    EXPECT_EQ(start.substr(0, start.find(':')), std::to_string(now.wHour)) << start;
    EXPECT_EQ(std::count(start.begin(), start.end(), ':'), 3) << start;
    const size_t et = text.find("ExecutionTime=\"") + 15;
    const std::string exec = text.substr(et, text.find('"', et) - et);
    // Twelve characters are one digit, the point, six decimals and a two-digit exponent, as in
    // 1.234560e-05. The "e-" at index 8 also demands a time that is above zero and below one,
    // since zero would print as 0.000000e+00.
    EXPECT_EQ(exec.size(), 12u) << exec;
    EXPECT_EQ(exec.substr(1, 1), ".") << exec;
    EXPECT_EQ(exec.substr(8, 2), "e-") << exec;
}

// One row per kind of argument: the call that builds the record and the Parameter lines it gives.
TEST_F(MethodTrace, ParameterLinesByKind)
{
    // Array elements are switched on and limited to two for all the rows, which is why the
    // three-element array below shows only 1.5 and 2.
    Setup("TraceArray", "true");
    Setup("TraceArraySizeMax", "2");
    // Static, so that the lambdas can use the strings without capturing them. This one holds the
    // five characters that XML must escape.
    static UniqueBstr hostile(SysAllocString(L"a<b>&\"c'd"));
    static UniqueBstr micro(SysAllocString(L"5\u00b5A \u03a9"));
    struct Row {
        const char* kind;
        std::function<void(zk::TraceWriter*)> call;
        const char* expected;
    } rows[] = {
        {"bool in", [](auto* w) { HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", VARIANT_TRUE)); },
         "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"true\" DataType=\"Boolean\"/>\n"},
        {"bool out", [](auto* w) {
             // The pattern of all the out rows: v is declared before the record and changed after
             // it was built, so the expected text appears only if the value is read through the
             // pointer at the end. Here -1 is VARIANT_TRUE.
             HRESULT hr = S_OK; VARIANT_BOOL v = VARIANT_FALSE;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v));
             v = -1; },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"true\" DataType=\"Boolean\"/>\n"},
        {"bool out false", [](auto* w) {
             HRESULT hr = S_OK; VARIANT_BOOL v = VARIANT_FALSE;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v)); },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"false\" DataType=\"Boolean\"/>\n"},
        {"long in", [](auto* w) { HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("Count", -7L)); },
         "\t\t<Parameter Name=\"Count\" Direction=\"In\" Value=\"-7\" DataType=\"Int32\"/>\n"},
        {"long out", [](auto* w) {
             HRESULT hr = S_OK; long v = 0;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v));
             v = 2147483647; },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"2147483647\" DataType=\"Int32\"/>\n"},
        {"enum in", [](auto* w) { HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("Mode", TestModeB)); },
         "\t\t<Parameter Name=\"Mode\" Direction=\"In\" Value=\"3\" DataType=\"Int32\"/>\n"},
        {"enum out", [](auto* w) {
             HRESULT hr = S_OK; TestModeEnum v = TestModeA;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v));
             v = TestModeB; },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"3\" DataType=\"Int32\"/>\n"},
        {"double in", [](auto* w) { HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", 123456789.123456789)); },
         "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"123456789.123457\" DataType=\"Double\"/>\n"},
        {"double out", [](auto* w) {
             // Doubles are written with up to 15 significant digits: the row above keeps nine
             // before the point and six after it. A very small value goes to exponent form without
             // padding zeros.
             HRESULT hr = S_OK; double v = 0;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v));
             v = -2.5e-20; },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"-2.5e-20\" DataType=\"Double\"/>\n"},
        {"string in, every special character", [](auto* w) {
             HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("Name", hostile.get())); },
         "\t\t<Parameter Name=\"Name\" Direction=\"In\" Value=\"a&lt;b&gt;&amp;&quot;c&apos;d\" DataType=\"String\"/>\n"},
        {"string in, null", [](auto* w) { HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("Name", BSTR{})); },
         "\t\t<Parameter Name=\"Name\" Direction=\"In\" Value=\"\" DataType=\"String\"/>\n"},
        {"string out, beyond the code page", [](auto* w) {
             // The BSTR stays owned by micro; v only borrows it. The expected text is UTF-8, two
             // bytes each for the micro sign and the omega, and its literal is split before the A
             // because the hex escape would otherwise swallow that letter as another digit.
             HRESULT hr = S_OK; BSTR v = nullptr;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v));
             v = micro.get(); },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"5\xc2\xb5" "A \xce\xa9\" DataType=\"String\"/>\n"},
        {"64-bit out above 2^32", [](auto* w) {
             // 2^40 + 5 is 1099511627781. Cut to 32 bits it would be 5, so a lost upper half shows
             // at once.
             HRESULT hr = S_OK; LONGLONG v = 0;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("Hours", &v));
             v = (1LL << 40) + 5; },
         "\t\t<Parameter Name=\"Hours\" Direction=\"Out\" Value=\"1099511627781\" DataType=\"Int64\"/>\n"},
        {"interface out", [](auto* w) {
             // The pointer stays null and the record still says "(interface)", so this text does
             // not tell whether an object was returned.
             HRESULT hr = S_OK; IUnknown* v = nullptr;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v)); },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"(interface)\" DataType=\"IUnknown\"/>\n"},
        {"array in, null", [](auto* w) { HRESULT hr = S_OK; CMethodTrace t(w, "I", "M", &hr, TraceParameter("Values", static_cast<SAFEARRAY*>(nullptr))); },
         "\t\t<Parameter Name=\"Values\" Direction=\"In\" NumDims=\"0\"/>\n"},
        {"array out, null", [](auto* w) {
             HRESULT hr = S_OK; SAFEARRAY* v = nullptr;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v)); },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" NumDims=\"0\"/>\n"},
        {"array out, elements up to the limit", [](auto* w) {
             // DimSizes gives the full size, 3, although the limit stops the elements at two. The
             // array is declared before the record so that it still exists when the record ends
             // and reads it.
             HRESULT hr = S_OK; UniqueSafeArray result(DoubleArray({1.5, 2, 3})); SAFEARRAY* v = nullptr;
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("val", &v));
             v = result.get(); },
         "\t\t<Parameter Name=\"val\" Direction=\"Out\" NumDims=\"1\" DimSizes=\"3\" DataType=\"Double[]\">\n"
         "\t\t\t<Element Value=\"1.5\" DataType=\"Double\"/>\n"
         "\t\t\t<Element Value=\"2\" DataType=\"Double\"/>\n"
         "\t\t</Parameter>\n"},
        {"array in based at 1", [](auto* w) {
             // With a lower bound of 1, the element is found only if reading starts at the array's
             // own bound instead of at 0.
             HRESULT hr = S_OK; UniqueSafeArray a(DoubleArray({7}, 1));
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("Values", a.get())); },
         "\t\t<Parameter Name=\"Values\" Direction=\"In\" NumDims=\"1\" DimSizes=\"1\" DataType=\"Double[]\">\n"
         "\t\t\t<Element Value=\"7\" DataType=\"Double\"/>\n"
         "\t\t</Parameter>\n"},
        {"two-dimensional array: sizes, no elements", [](auto* w) {
             // Each bound is an element count followed by a lower bound, so this asks for 2 by 3.
             // The record lists the sizes in the reverse of the order passed here, "3,2", and has
             // no elements although they are switched on.
             HRESULT hr = S_OK; SAFEARRAYBOUND b[2] = {{2, 0}, {3, 0}};
             UniqueSafeArray a(SafeArrayCreate(VT_I4, 2, b));
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("Values", a.get())); },
         "\t\t<Parameter Name=\"Values\" Direction=\"In\" NumDims=\"2\" DimSizes=\"3,2\" DataType=\"Int32[]\"/>\n"},
        {"string array with markup", [](auto* w) {
             // For a BSTR array SafeArrayPutElement takes the string itself, not its address, and
             // stores a copy, so hostile keeps its own string.
             HRESULT hr = S_OK; UniqueSafeArray a(SafeArrayCreateVector(VT_BSTR, 0, 1));
             LONG i = 0; SafeArrayPutElement(a.get(), &i, hostile.get());
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("Names", a.get())); },
         "\t\t<Parameter Name=\"Names\" Direction=\"In\" NumDims=\"1\" DimSizes=\"1\" DataType=\"String[]\">\n"
         "\t\t\t<Element Value=\"a&lt;b&gt;&amp;&quot;c&apos;d\" DataType=\"String\"/>\n"
         "\t\t</Parameter>\n"},
        {"variant array: each element by its own type", [](auto* w) {
             // The one VARIANT can be reused without clearing, since SafeArrayPutElement copies it
             // and neither type owns memory. 4000000000 does not fit a signed 32-bit value and
             // would come out as -294967296 if read as one; the VT_I1 element is written as the
             // number -5, not as a character.
             HRESULT hr = S_OK; UniqueSafeArray a(SafeArrayCreateVector(VT_VARIANT, 0, 2));
             VARIANT v; VariantInit(&v); v.vt = VT_UI4; v.ulVal = 4000000000u;
             LONG i = 0; SafeArrayPutElement(a.get(), &i, &v);
             v.vt = VT_I1; v.cVal = -5; i = 1; SafeArrayPutElement(a.get(), &i, &v);
             CMethodTrace t(w, "I", "M", &hr, TraceParameter("Values", a.get())); },
         "\t\t<Parameter Name=\"Values\" Direction=\"In\" NumDims=\"1\" DimSizes=\"2\" DataType=\"VARIANT[]\">\n"
         "\t\t\t<Element Value=\"4000000000\" DataType=\"UInt32\"/>\n"
         "\t\t\t<Element Value=\"-5\" DataType=\"Char\"/>\n"
         "\t\t</Parameter>\n"},
        {"withheld", [](auto* w) {
             // A withheld parameter loses its DataType along with its Value; just the name and
             // direction remain.
             HRESULT hr = S_OK; UniqueBstr secret(SysAllocString(L"hunter2"));
             CMethodTrace t(w, "I", "put_Password", &hr, TraceParameter::Withheld("val", secret.get())); },
         "\t\t<Parameter Name=\"val\" Direction=\"In\"/>\n"},
    };
    // Each call writes one complete record, because its CMethodTrace ends when the lambda returns.
    // The lines in the file therefore follow the order of the rows.
    for (const auto& row : rows) row.call(&trace.writer);
    std::string expected;
    for (const auto& row : rows) expected += row.expected;
    std::string actual;
    // "Parameter" has no opening bracket here so that the closing tags of array parameters are
    // picked up as well.
    for (const auto& line : LinesWith(trace.CloseAndRead(), {"Parameter", "<Element"})) actual += line + "\n";
    // Compared row by row, so a failure names the kind.
    std::istringstream all(actual);
    for (const auto& row : rows) {
        std::string got;
        // Takes as many lines as this row expects. A kind that writes one line too many or too few
        // shifts all the later rows, so the first failure reported is the one to look at.
        for (size_t n = std::count(row.expected, row.expected + strlen(row.expected), '\n'); n > 0; --n) {
            std::string line;
            std::getline(all, line);
            got += line + "\n";
        }
        EXPECT_EQ(got, row.expected) << row.kind;
    }
}

// Both records use the same writer on one thread. The inner one lands after the caller's parameter
// line and before its HRESULT, one tab deeper, which shows that in parameters are written when a
// record begins.
TEST_F(MethodTrace, NestedCallIsInsideItsCaller)
{
    HRESULT outer = S_OK, inner = S_OK;
    {
        CMethodTrace t(&trace.writer, "IIviACPwrOutputPhase", "put_VoltageLevel", &outer, TraceParameter("val", 1.0));
        { CMethodTrace n(&trace.writer, "IZelkorACPwrInstrument", "put_ActivePhase", &inner, TraceParameter("val", 2L)); }
    }
    EXPECT_EQ(trace.CloseAndRead(),
              "\t<Method Name=\"put_VoltageLevel\" Interface=\"IIviACPwrOutputPhase\" StartTime=\"*\" Thread=\"*\" Timestamp=\"*\">\r\n"
              "\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"1\" DataType=\"Double\"/>\r\n"
              "\t\t<Method Name=\"put_ActivePhase\" Interface=\"IZelkorACPwrInstrument\" StartTime=\"*\" Thread=\"*\" Timestamp=\"*\">\r\n"
              "\t\t\t<Parameter Name=\"val\" Direction=\"In\" Value=\"2\" DataType=\"Int32\"/>\r\n"
              "\t\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
              "\t\t\t<Execution ExecutionTime=\"*\"/>\r\n"
              "\t\t</Method>\r\n"
              "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
              "\t\t<Execution ExecutionTime=\"*\"/>\r\n"
              "\t</Method>\r\n");
}

// Expands the index sequence into one TraceParameter per index, p0 with value 0, p1 with value 1
// and so on, and returns how many the record kept. The names table must have an entry for each
// index in the sequence.
template <size_t... I>
int TraceWithArguments(zk::TraceWriter* w, std::index_sequence<I...>)
{
    static const char* const names[] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11",
                                         "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p19", "p20", "p21",
                                         "p22", "p23", "p24", "p25", "p26"};
    HRESULT hr = S_OK;
    CMethodTrace t(w, "I", "M", &hr, TraceParameter(names[I], static_cast<long>(I))...);
    return t.Count();
}

TEST_F(MethodTrace, KeepsTheFirst25Arguments)
{
    // 27 arguments go in, so p25 and p26 are dropped and p24 is the last line in the file.
    EXPECT_EQ(TraceWithArguments(&trace.writer, std::make_index_sequence<27>()), 25);
    const auto lines = LinesWith(trace.CloseAndRead(), {"<Parameter"});
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_NE(lines.back().find("Name=\"p24\""), std::string::npos) << lines.back();
}

TEST_F(MethodTrace, FailureCarriesTheErrorTextAndLeavesTheErrorObject)
{
    const wchar_t* text = L"ZelkorACPwr: The 'a\"b' <value> & more.\r\nDetail";
    HRESULT hr = S_OK;
    {
        CMethodTrace t(&trace.writer, "I", "M", &hr);
        InstallError(text);
        // Set after construction, as a method body would do. The top bit makes it a failure code,
        // which is what lets the message into the record.
        hr = static_cast<HRESULT>(0x80047058);
    }
    // GetErrorInfo takes the object off the thread and returns S_FALSE if there is none. S_OK here
    // means that the record, which needed the description itself, did not use the object up.
    IErrorInfo* after = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &after), S_OK) << "the error object must stay for the caller";
    zk::ComPtr<IErrorInfo> info = zk::ComPtr<IErrorInfo>::Attach(after);
    UniqueBstr description;
    info->GetDescription(description.put());
    EXPECT_STREQ(description.get(), text);

    // The line break inside the description must come out as character references, so that the
    // HRESULT element stays on a single line of the file.
    const auto lines = LinesWith(trace.CloseAndRead(), {"<HRESULT"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\t\t<HRESULT Value=\"0x80047058\" Message=\"ZelkorACPwr: The &apos;a&quot;b&apos; &lt;value&gt;"
                        " &amp; more.&#13;&#10;Detail\"/>");
}

TEST_F(MethodTrace, MessageOnlyForAFailureWithAnErrorObject)
{
    // The first row is a failure without an error object, the second a success code (top bit
    // clear) with one. The order matters: an object installed on the thread stays there, and would
    // give the failure a message if that row came later.
    struct Row { HRESULT hr; bool install; const char* expected; } rows[] = {
        {static_cast<HRESULT>(0x80004005), false, "\t\t<HRESULT Value=\"0x80004005\"/>"},
        {0x00047065, true, "\t\t<HRESULT Value=\"0x00047065\"/>"},
    };
    for (const auto& row : rows) {
        HRESULT hr = S_OK;
        // Lives until the end of the loop body, so it sees the hr assigned last.
        CMethodTrace t(&trace.writer, "I", "M", &hr);
        if (row.install) InstallError(L"warning text");
        hr = row.hr;
    }
    const auto lines = LinesWith(trace.CloseAndRead(), {"<HRESULT"});
    ASSERT_EQ(lines.size(), std::size(rows));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], rows[i].expected) << "row " << i;
}

// While the outer record is open, its secret is hidden wherever the text turns up: in a nested
// call's parameter and in the error message, not just in its own parameter line.
TEST_F(MethodTrace, PasswordAppearsNowhereInTheRecord)
{
    UniqueBstr secret(SysAllocString(L"hunter2"));
    UniqueBstr passedOn(SysAllocString(L"CAL:PASS 'hunter2'"));
    HRESULT hr = S_OK, inner = S_OK;
    {
        CMethodTrace t(&trace.writer, "IZelkorACPwrCalibration", "put_Password", &hr,
                       TraceParameter::Withheld("val", secret.get()));
        { CMethodTrace n(&trace.writer, "IZelkorACPwrSystem", "WriteString", &inner, TraceParameter("Command", passedOn.get())); }
        // Only the secret itself is replaced, so the message's own parentheses stay around those
        // of the replacement, giving "((withheld))".
        InstallError(L"ZelkorACPwr: Invalid value (hunter2) for parameter val.");
        hr = static_cast<HRESULT>(0x80047010);
    }
    // Once the password's record has ended, the same text is an ordinary value again.
    HRESULT plain = S_OK;
    { CMethodTrace t(&trace.writer, "IZelkorACPwrSystem", "WriteString", &plain, TraceParameter("Command", secret.get())); }
    const std::string text = trace.CloseAndRead();
    // First and last position agree when the word occurs at most once. The final check below then
    // requires that one occurrence to be the plain call made after the secret's record ended.
    EXPECT_EQ(text.find("hunter2"), text.rfind("hunter2")) << text;
    EXPECT_NE(text.find("Value=\"CAL:PASS &apos;(withheld)&apos;\""), std::string::npos) << text;
    EXPECT_NE(text.find("Message=\"ZelkorACPwr: Invalid value ((withheld)) for parameter val.\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Parameter Name=\"Command\" Direction=\"In\" Value=\"hunter2\""), std::string::npos) << text;
}

TEST_F(MethodTrace, RowMarkedSecretIsWithheldAsTheFrameBuildsItsRecord)
{
    // The frame builds a property's record as TraceParameter(row.param, val); a row whose param is
    // kWithheldVal gets a withheld record, and the value's text is hidden in the error text too.
    UniqueBstr word(SysAllocString(L"hunter2"));
    // Each secret is hidden in the form its value has as text: 4711.25 for the double, 4711 for
    // the long, hunter2 for the string. All the rows print the name "val", so the printed name
    // does not decide what is withheld.
    struct Row {
        TraceParameter param;
        const wchar_t* message;
        const char* parameterLine;
        const char* messageText;
    } rows[] = {
        {TraceParameter(zk::kWithheldVal, 4711.25), L"I/O error writing CAL:PASS 4711.25",
         "<Parameter Name=\"val\" Direction=\"In\"/>", "I/O error writing CAL:PASS (withheld)"},
        {TraceParameter(zk::kWithheldVal, 4711L), L"bad 4711", "<Parameter Name=\"val\" Direction=\"In\"/>", "bad (withheld)"},
        {TraceParameter(zk::kWithheldVal, word.get()), L"bad 'hunter2'", "<Parameter Name=\"val\" Direction=\"In\"/>",
         "bad &apos;(withheld)&apos;"},
        // The same name written as a plain literal is an ordinary value.
        {TraceParameter("val", 4711.25), L"bad 4711.25", "<Parameter Name=\"val\" Direction=\"In\" Value=\"4711.25\" DataType=\"Double\"/>",
         "bad 4711.25"},
    };
    for (const Row& row : rows) {
        HRESULT hr = S_OK;
        {
            // The last row runs under put_Password too and still shows its value, so withholding
            // depends on the parameter and not on the method's name.
            CMethodTrace t(&trace.writer, "IZelkorACPwrCalibration", "put_Password", &hr, row.param);
            InstallError(row.message);
            hr = E_FAIL;
        }
    }
    const std::string recorded = trace.CloseAndRead();
    // Each record gives exactly one parameter line and one HRESULT line, in row order, so index i
    // in both lists belongs to rows[i]. The size checks guard that indexing.
    const auto params = LinesWith(recorded, {"<Parameter"});
    const auto results = LinesWith(recorded, {"<HRESULT"});
    ASSERT_EQ(params.size(), std::size(rows)) << recorded;
    ASSERT_EQ(results.size(), std::size(rows)) << recorded;
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(params[i], std::string("\t\t") + rows[i].parameterLine) << "row " << i;
        EXPECT_EQ(results[i], std::string("\t\t<HRESULT Value=\"0x80004005\" Message=\"") + rows[i].messageText + "\"/>")
            << "row " << i;
    }
}

// A null writer and a writer that was never opened are both accepted and start no record. The
// checks run while both objects are still in scope, so the thread would show a record if one had
// begun.
TEST_F(MethodTrace, NothingIsRecordedWhileTheTraceIsNotOpen)
{
    zk::TraceWriter closed;
    HRESULT hr = S_OK;
    CMethodTrace none(nullptr, "I", "M", &hr, TraceParameter("val", 1.0));
    CMethodTrace notOpen(&closed, "I", "M", &hr, TraceParameter("val", 1.0));
    EXPECT_FALSE(none.Started());
    EXPECT_FALSE(notOpen.Started());
    EXPECT_FALSE(closed.HasRecordOnThisThread());
}

// A close requested inside a nested call has to wait, or the callers' records would be cut off
// before their HRESULT and end tags.
TEST_F(MethodTrace, CloseRequestActsWhenTheOutermostRecordEnds)
{
    HRESULT hr = S_OK;
    {
        CMethodTrace t(&trace.writer, "IIviDriver", "Close", &hr);
        {
            CMethodTrace n(&trace.writer, "IIviDriver", "Nested", &hr);
            trace.writer.RequestClose();
        }
        // The nested record has ended here, but the outer one has not, so the request must still
        // be pending.
        EXPECT_TRUE(trace.writer.IsOpen()) << "closed inside the caller's record";
    }
    // The end of the outer record carried out the close and also cleared the request, so it cannot
    // act a second time.
    EXPECT_EQ(trace.writer.GetState(), zk::TraceWriter::kClosed);
    EXPECT_FALSE(trace.writer.CloseRequested());
    // The writer has closed the file by itself, so it is read directly. The last 17 characters are
    // the 15 of the closing root tag plus CR LF, which shows the document was finished properly.
    const std::string file = zk::test::ReadWholeFile(trace.path);
    EXPECT_NE(file.find("<Method Name=\"Close\""), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 17), "</TraceRecords>\r\n");
}

TEST(MethodTraceArrays, ElementsFollowTheArraySettings)
{
    // A maximum of 0 means no elements, not unlimited, and 20 is capped by the 15 that exist. The
    // last row shows that "1" counts as true and that "1e1" is read as the number 10.
    struct Row { const char* traceArray; const char* sizeMax; size_t elements; } rows[] = {
        {"false", "10", 0}, {"true", "10", 10}, {"true", "0", 0}, {"true", "20", 15}, {"1", "1e1", 10},
    };
    std::vector<double> values(15);
    // Each value equals its index, so the last element written tells where the output stopped:
    // with a limit of 10 it must be 9.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
    for (const auto& row : rows) {
        // A new trace for each row, so that no setting carries over from the row before.
        OpenTrace trace;
        trace.Open();
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(trace.writer.ApplySetupValue("TraceArray", row.traceArray, reporter), S_OK);
        ASSERT_EQ(trace.writer.ApplySetupValue("TraceArraySizeMax", row.sizeMax, reporter), S_OK);
        UniqueSafeArray a(SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size())));
        for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) SafeArrayPutElement(a.get(), &i, &values[i]);
        HRESULT hr = S_OK;
        { CMethodTrace t(&trace.writer, "I", "M", &hr, TraceParameter("Values", a.get())); }
        const auto elements = LinesWith(trace.CloseAndRead(), {"<Element"});
        EXPECT_EQ(elements.size(), row.elements) << "TraceArray " << row.traceArray << ", max " << row.sizeMax;
        // Rows that expect no elements have no last line to look at, and back() on an empty vector
        // is undefined.
        if (!elements.empty()) {
            EXPECT_EQ(elements.back(), "\t\t\t<Element Value=\"" + std::to_string(row.elements - 1) + "\" DataType=\"Double\"/>")
                << "TraceArray " << row.traceArray << ", max " << row.sizeMax;
        }
    }
}

} // namespace
} // namespace zk::test::trace_method_trace
