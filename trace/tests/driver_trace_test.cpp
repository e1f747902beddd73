// The method trace through the real driver, as a COM client under wine sees it: ZelkorACPwr.dll
// created through COM, initialized simulating with the trace keys in its DriverSetup, and the trace
// file read back through MSXML. The driver (ctest fixture "driver_registered") and the test sink
// library under the sink category (fixture "trace_sink") are registered for every case.
#include "base/resource.h"
#include "com_test_support.h"
#include "trace/tests/sink_library.h"
#include "trace/tests/trace_test_util.h"
#include "trace/tests/xml_dom.h"
#include "testsupport/registry.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace zk::test::trace_driver_trace {
namespace {

// Each literal is above the range of a signed 32-bit long, so the cast makes the conversion
// explicit. The top bit is set in all of them, which is what FAILED tests.
constexpr HRESULT kBadOptionValue = static_cast<HRESULT>(0x8004704C);
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058);
constexpr HRESULT kAlreadyInitialized = static_cast<HRESULT>(0x80047061);
constexpr HRESULT kCannotChangeSimulation = static_cast<HRESULT>(0x80047062);

// Every char becomes one wchar_t with no code page involved, so this is right for ASCII text only.
// The paths and key texts passed in must stay ASCII.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Gives the text that a record's HRESULT element carries in its Value attribute, so the two
// compare as strings: S_OK becomes "0x00000000", kCannotChangeSimulation "0x80047062". The longest
// result is 10 characters and a terminator, which fits the 16 of the buffer.
std::string Hex(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test has to come first: for a text shorter than the ending the unsigned
    // subtraction would wrap around, and compare would throw out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the class's server is registered, for a creation that failed: the merged view and both of its
// sources. (Once, early in a fresh prefix, creation failed with REGDB_E_CLASSNOTREG just after
// regsvr32 had succeeded; this says which key was missing if it happens again.)
std::string RegistrationState()
{
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough and StringFromGUID2
    // cannot fail for lack of room.
    wchar_t clsid[40];
    StringFromGUID2(CLSID_ZelkorACPwr, clsid, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
    const std::wstring classes = L"Software\\Classes\\" + key;
    return "HKCR: " + Show(ReadString(HKEY_CLASSES_ROOT, key)) + "; HKLM: " + Show(ReadString(HKEY_LOCAL_MACHINE, classes)) +
           "; HKCU: " + Show(ReadString(HKEY_CURRENT_USER, classes));
}

// Whether no handle of the driver is left on the file: only then can it be opened without sharing.
bool FileIsClosed(const std::string& path)
{
    // Share mode 0 makes the open fail while another handle to the file exists. OPEN_EXISTING
    // creates nothing, so a file that is not there also gives false rather than passing as closed.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// A case starts with a created but uninitialized driver, calls Init or InitWith itself, makes its
// calls, ends the session and only then reads the file. GoogleTest builds a new fixture object for
// each case, so folder, sink library and driver pointer are not shared between cases.
class DriverTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_TRUE(sinks.Loaded()) << "zk_trace_sink.dll not beside the test";
        // The sink counters are cleared before the driver exists, so that what a case counts comes
        // from its own driver.
        sinks.Reset();
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr,
                                                  driver.put_void()))
            << RegistrationState();
    }
    void TearDown() override
    {
        // The driver must be released before CoUninitialize: the ComPtr member is destroyed only
        // after TearDown, when COM on this thread is already shut down. The error object is
        // cleared for the same reason, since the thread may still hold one that a refused call
        // left.
        driver.reset();
        SetErrorInfo(0, nullptr);
        CoUninitialize();
    }

    std::string Path(const char* name = "t") const { return folder.file(std::string(name) + ".xml"); }
    // The DriverSetup keys that trace into the named file, then the caller's own keys.
    std::wstring Traced(const char* name = "t", const std::wstring& more = L"") const
    {
        // The added keys are appended as they are, so they bring their own leading comma, as in ",
        // TraceSizeMax=ten". They come last, and a key repeated there follows the first one; the
        // long TraceName case depends on that order.
        return L"Trace=true, TraceName=" + Widen(Path(name)) + more;
    }
    // Initialize, simulating, with this DriverSetup text.
    HRESULT Init(const std::wstring& setup) { return InitWith(L"GPIB0::5::INSTR", L"Simulate=true, DriverSetup=" + setup); }
    HRESULT InitWith(const wchar_t* resourceName, const std::wstring& optionString)
    {
        // Both strings are owned here and outlive the call. The HRESULT goes back unchecked
        // because many cases expect a refusal.
        UniqueBstr resource(SysAllocString(resourceName));
        UniqueBstr options(SysAllocString(optionString.c_str()));
        return driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get());
    }
    template <typename I>
    ComPtr<I> As(const IID& iid)
    {
        // The interface type and the iid are given separately and must name the same interface,
        // because the pointer is filled in through a void**. The result holds its own reference to
        // the driver, so a kept pointer keeps the driver alive after driver.reset().
        ComPtr<I> p;
        EXPECT_HRESULT_SUCCEEDED(driver.query_to(iid, p.put_void()));
        return p;
    }
    // The interface pointer is a temporary that is released when the statement ends, so a call
    // through here leaves no extra reference behind. ReleaseWithoutCloseEndsTheRoot needs that.
    HRESULT PutLevel(double v) { return As<IZelkorACPwrOutputVoltage>(IID_IZelkorACPwrOutputVoltage)->put_ACLevel(v); }
    static std::vector<std::string> Names(IXMLDOMDocument* doc, const std::wstring& xpath)
    {
        // The names keep the order in which the nodes were selected, so comparing the list with an
        // expected one checks the order of the calls as well as their names.
        std::vector<std::string> names;
        for (const auto& e : SelectXml(doc, xpath)) names.push_back(Printable(XmlAttribute(e.get(), L"Name")));
        return names;
    }

    ScratchFolder folder;
    SinkLibrary sinks;
    ComPtr<IZelkorACPwr> driver;
};

using NameList = std::vector<std::string>;

// ---- one traced session --------------------------------------------------------------------------

TEST_F(DriverTrace, SessionRecordsEachCallInOrderWithItsValuesAndResult)
{
    // Initialize has no row in the table below: a record starts only while the trace writer is
    // open, and it is this call that opens it. The interface queries that follow leave no record
    // either.
    ASSERT_EQ(Init(Traced()), S_OK);
    auto voltage = As<IZelkorACPwrOutputVoltage>(IID_IZelkorACPwrOutputVoltage);
    auto operation = As<IIviDriverOperation>(IID_IIviDriverOperation);
    auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
    EXPECT_EQ(voltage->put_ACLevel(5.0), S_OK);
    double level = 0;
    EXPECT_EQ(voltage->get_ACLevel(&level), S_OK);
    EXPECT_EQ(level, 5.0);
    EXPECT_EQ(voltage->get_ACLevel(nullptr), kNullPointer);  // refused before its record starts
    EXPECT_EQ(operation->put_Simulate(VARIANT_FALSE), kCannotChangeSimulation);
    // The error object belongs to the thread and the next call may replace it, so it is taken
    // straight after the refused call. Its description is compared further down with the Message
    // of the put_Simulate record.
    const ErrorObject refused = TakeError();
    ASSERT_TRUE(refused.present) << "the record must leave the error object for the caller";
    EXPECT_EQ(utility->ResetWithDefaults(), S_OK);  // calls Reset and the option setters inside
    EXPECT_EQ(driver->Close(), S_OK);

    const std::string text = ReadWholeFile(Path());
    EXPECT_TRUE(EndsWith(text, "\t</Method>\r\n</TraceRecords>\r\n")) << text;
    auto doc = LoadXml(Path());
    ASSERT_TRUE(doc);

    // One row for each outermost record. Six calls follow Initialize but there are five rows,
    // because the get_ACLevel with a null pointer has none. Close is listed under IIviDriver,
    // although it is called through IZelkorACPwr.
    struct Row {
        const char* name;
        const char* interfaceName;
        const wchar_t* direction;  // of the one parameter "val"; null: none
        const wchar_t* value;
        const wchar_t* dataType;
        HRESULT result;
    } rows[] = {
        {"put_ACLevel", "IZelkorACPwrOutputVoltage", L"In", L"5", L"Double", S_OK},
        {"get_ACLevel", "IZelkorACPwrOutputVoltage", L"Out", L"5", L"Double", S_OK},
        {"put_Simulate", "IIviDriverOperation", L"In", L"false", L"Boolean", kCannotChangeSimulation},
        {"ResetWithDefaults", "IIviDriverUtility", nullptr, nullptr, nullptr, S_OK},
        {"Close", "IIviDriver", nullptr, nullptr, nullptr, S_OK},
    };
    const auto methods = SelectXml(doc.get(), L"/TraceRecords/Method");
    // This must stop the case on a mismatch, since the loop indexes methods by row number.
    ASSERT_EQ(methods.size(), std::size(rows)) << text;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // XPath positions count from 1, so row 0 is Method[1].
        const std::wstring base = L"/TraceRecords/Method[" + std::to_wstring(i + 1) + L"]";
        EXPECT_EQ(Printable(XmlAttribute(methods[i].get(), L"Name")), row.name) << "record " << i;
        EXPECT_EQ(Printable(XmlAttribute(methods[i].get(), L"Interface")), row.interfaceName) << row.name;
        const auto params = SelectXml(doc.get(), base + L"/Parameter");
        if (row.direction) {
            ASSERT_EQ(params.size(), 1u) << row.name;
            EXPECT_EQ(XmlAttribute(params[0].get(), L"Name"), L"val") << row.name;
            EXPECT_EQ(XmlAttribute(params[0].get(), L"Direction"), row.direction) << row.name;
            EXPECT_EQ(XmlAttribute(params[0].get(), L"Value"), row.value) << row.name;
            EXPECT_EQ(XmlAttribute(params[0].get(), L"DataType"), row.dataType) << row.name;
        } else {
            EXPECT_TRUE(params.empty()) << row.name;
        }
        const auto results = SelectXml(doc.get(), base + L"/HRESULT");
        ASSERT_EQ(results.size(), 1u) << row.name;
        EXPECT_EQ(Printable(XmlAttribute(results[0].get(), L"Value")), Hex(row.result)) << row.name;
        // A successful call has no Message attribute at all, which Printable shows as "(missing)";
        // a failed one must carry the same text that the caller got in the error object.
        EXPECT_EQ(Printable(XmlAttribute(results[0].get(), L"Message")), FAILED(row.result) ? refused.description : "(missing)")
            << row.name;
        EXPECT_EQ(SelectXml(doc.get(), base + L"/Execution").size(), 1u) << row.name;
    }
    // The nested calls sit inside their caller, in call order, with the Initialize-time options.
    EXPECT_EQ(Names(doc.get(), L"/TraceRecords/Method[4]/Method"),
              (NameList{"Reset", "put_Cache", "put_InterchangeCheck", "put_QueryInstrumentStatus", "put_RangeCheck",
                     "put_RecordCoercions", "put_Simulate"}));
    // The trailing /.. steps from the matching Parameter back to its Method, whose name is wanted.
    // put_Simulate is among the true ones because the session was initialized with Simulate=true
    // and the earlier attempt to set it to false was refused.
    EXPECT_EQ(Names(doc.get(), L"/TraceRecords/Method[4]/Method/Parameter[@Value='true']/.."),
              (NameList{"put_Cache", "put_RangeCheck", "put_Simulate"}));
}

TEST_F(DriverTrace, MethodsRecordTheirOutArguments)
{
    ASSERT_EQ(Init(Traced()), S_OK);
    auto utility = As<IIviDriverUtility>(IID_IIviDriverUtility);
    long code = -1;
    UniqueBstr message;
    EXPECT_EQ(utility->SelfTest(&code, message.put()), S_OK);
    EXPECT_EQ(utility->ErrorQuery(&code, message.put()), S_OK);
    EXPECT_EQ(driver->Close(), S_OK);
    auto doc = LoadXml(Path());
    ASSERT_TRUE(doc);
    // Only the names and their order are checked, not the values. Parameters of a method with
    // several arguments are recorded under their own names, not as "val".
    const NameList selfTest = Names(doc.get(), L"/TraceRecords/Method[@Name='SelfTest']/Parameter[@Direction='Out']");
    const NameList errorQuery = Names(doc.get(), L"/TraceRecords/Method[@Name='ErrorQuery']/Parameter[@Direction='Out']");
    EXPECT_EQ(selfTest, (NameList{"TestResult", "TestMessage"}));
    EXPECT_EQ(errorQuery, (NameList{"ErrorCode", "ErrorMessage"}));
}

// ---- hostile text --------------------------------------------------------------------------------

TEST_F(DriverTrace, HostileTextKeepsTheFileWellFormedAndComesBackUnchanged)
{
    // The option grammar keeps everything of a value but "," and "=" and the surrounding blanks; the
    // option string is 8-bit (code page 1252 here), so its text stays within that page.
    const std::wstring model = L"<M&\"'>]]><!--\t?>\x01\u00b5";
    // The text is read back twice, as the value of one key and inside the whole setup string. An
    // XML parser turns a raw tab or line break in an attribute into a blank, so the comparison
    // holds only if the writer emits them as character references.
    const std::wstring setup = Traced("t", L", Model=" + model);
    ASSERT_EQ(Init(setup), S_OK);
    UniqueBstr modelOut, setupOut;
    EXPECT_EQ(As<IIviDriverIdentity>(IID_IIviDriverIdentity)->get_InstrumentModel(modelOut.put()), S_OK);
    EXPECT_EQ(As<IIviDriverOperation>(IID_IIviDriverOperation)->get_DriverSetup(setupOut.put()), S_OK);
    // A second Initialize is refused, with its arguments in its record: any UTF-16 text at all.
    const std::wstring options = L"Simulate=<\"&\u03a9\u20ac\xd83d\xde00>, DriverSetup=]]>\r\n";
    // The option text includes a surrogate pair, one character in two UTF-16 units, and a CR LF.
    // Neither would fit the 8-bit option string of the first Initialize.
    UniqueBstr resource(SysAllocString(L"<GPIB0::5::INSTR & \"x\">")), optionText(SysAllocString(options.c_str()));
    // This Initialize does get a record, since the trace is open by now. Its options are not valid
    // option text, yet the answer is kAlreadyInitialized, so the refusal comes ahead of any
    // complaint about them.
    EXPECT_EQ(driver->Initialize(resource.get(), VARIANT_TRUE, VARIANT_FALSE, optionText.get()), kAlreadyInitialized);
    EXPECT_EQ(driver->Close(), S_OK);

    auto doc = LoadXml(Path());
    ASSERT_TRUE(doc);
    // A C0 control, which XML 1.0 cannot carry even as a reference, comes back as its picture.
    auto shown = [](std::wstring s) {
        for (wchar_t& c : s)
            if (c == L'\x01') c = L'\u2401';
        return s;
    };
    struct Row {
        const wchar_t* xpath;
        std::wstring expected;
    } rows[] = {
        {L"/TraceRecords/Method[@Name='get_InstrumentModel']/Parameter[@Name='val']", shown(model)},
        {L"/TraceRecords/Method[@Name='get_DriverSetup']/Parameter[@Name='val']", shown(setup)},
        {L"/TraceRecords/Method[@Name='Initialize']/Parameter[@Name='ResourceName']", L"<GPIB0::5::INSTR & \"x\">"},
        {L"/TraceRecords/Method[@Name='Initialize']/Parameter[@Name='OptionString']", options},
    };
    for (const Row& row : rows) {
        const auto found = SelectXml(doc.get(), row.xpath);
        ASSERT_EQ(found.size(), 1u) << Printable(row.xpath);
        EXPECT_EQ(XmlAttribute(found[0].get(), L"Value"), row.expected)
            << Printable(row.xpath) << "\nexpected " << Printable(row.expected) << "\nactual   "
            << Printable(XmlAttribute(found[0].get(), L"Value"));
    }
    // The replacement of U+0001 is a matter of the file alone: the caller still gets the original
    // character.
    EXPECT_EQ(modelOut.get() ? std::wstring(modelOut.get()) : L"", model);
}

// ---- every way a traced session ends ---------------------------------------------------------------

TEST_F(DriverTrace, ReleaseWithoutCloseEndsTheRoot)
{
    ASSERT_EQ(Init(Traced()), S_OK);
    EXPECT_EQ(PutLevel(1.0), S_OK);
    // The case holds no other interface pointer, so this drops its last reference. Without a Close
    // call there is no Close record, but the root element must still be ended and the file closed.
    driver.reset();
    EXPECT_TRUE(FileIsClosed(Path()));
    const std::string text = ReadWholeFile(Path());
    EXPECT_TRUE(EndsWith(text, "</TraceRecords>\r\n")) << text;
    auto doc = LoadXml(Path());
    ASSERT_TRUE(doc);
    EXPECT_EQ(Names(doc.get(), L"/TraceRecords/Method"), NameList{"put_ACLevel"});
}

TEST_F(DriverTrace, FailedInitializeClosesItsTraceFileAndTheNextOneTraces)
{
    // Each failure comes after the trace file opened.
    struct Row {
        const char* what;
        const wchar_t* resource;
        // The full option string is given here, not only the setup keys, because the second row
        // needs Simulate=false: a simulating driver would not look for the instrument.
        std::wstring options;
    } rows[] = {
        {"NumPhases refused while the node tree starts", L"GPIB0::5::INSTR", L"Simulate=true, DriverSetup=" + Traced("t", L", NumPhases:2")},
        {"no instrument behind the resource", L"TCPIP0::127.0.0.1::1::SOCKET", L"Simulate=false, DriverSetup=" + Traced()},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(FAILED(InitWith(row.resource, row.options))) << row.what;
        EXPECT_TRUE(FileIsClosed(Path())) << row.what << ": the failed Initialize left its trace file open";
        // The root is an empty element because the failed Initialize has no record of its own.
        EXPECT_TRUE(EndsWith(ReadWholeFile(Path()), "<TraceRecords/>\r\n")) << row.what << "\n" << ReadWholeFile(Path());
        EXPECT_TRUE(LoadXml(Path())) << row.what;

        // The same driver object is used again, so this also shows that the failed attempt left it
        // ready for another Initialize. The records expected below are those of the new session
        // only.
        ASSERT_EQ(Init(Traced()), S_OK) << row.what << ": a new Initialize with the same trace file";
        EXPECT_EQ(PutLevel(2.0), S_OK) << row.what;
        EXPECT_EQ(driver->Close(), S_OK) << row.what;
        auto doc = LoadXml(Path());
        ASSERT_TRUE(doc) << row.what;
        EXPECT_EQ(Names(doc.get(), L"/TraceRecords/Method"), (NameList{"put_ACLevel", "Close"})) << row.what;
        DeleteFileA(Path().c_str());
    }
}

TEST_F(DriverTrace, TraceFileThatCannotBeCreatedFailsInitializeWithItsSystemError)
{
    const std::wstring missing = L"Trace=true, TraceName=" + Widen(folder.file("missing\\t.xml"));
    // The folder "missing" does not exist, so creating the file fails with error 3 and the
    // expected result is 0x80070003, the system error itself and not one of the driver's codes.
    EXPECT_EQ(Init(missing), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // Preset to the opposite of the expected value, so that the check fails if the getter writes
    // nothing.
    VARIANT_BOOL initialized = VARIANT_TRUE;
    EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    ASSERT_EQ(Init(Traced()), S_OK) << "the next Initialize traces";
    EXPECT_EQ(driver->Close(), S_OK);
    EXPECT_TRUE(LoadXml(Path()));
}

TEST_F(DriverTrace, InitializeAfterATracedSessionClosed)
{
    struct Row {
        const char* what;
        std::wstring setup;
        const char* file;  // the file of the second session; null: none
    } rows[] = {
        {"Trace false", L"Trace=false", nullptr},
        {"Trace false, written VI_FALSE", L"Trace=VI_FALSE, TraceName=" + Widen(Path("u")), nullptr},
        {"no trace keys: the driver keeps Trace on", L"Model=1853eY", "t"},
        {"Trace true into another file", Traced("u"), "u"},
    };
    for (const Row& row : rows) {
        // A new driver for each row keeps the row to exactly two sessions: one that traces into
        // "t", then the one the row describes.
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr,
                                                  driver.put_void()));
        ASSERT_EQ(Init(Traced()), S_OK) << row.what;
        EXPECT_EQ(PutLevel(1.0), S_OK) << row.what;
        EXPECT_EQ(driver->Close(), S_OK) << row.what;
        // Kept to show that the second session leaves this file alone, unless it traces into the
        // same one.
        const std::string first = ReadWholeFile(Path());

        ASSERT_EQ(Init(row.setup), S_OK) << row.what;
        EXPECT_EQ(PutLevel(2.0), S_OK) << row.what;
        EXPECT_EQ(driver->Close(), S_OK) << row.what;
        driver.reset();

        if (!row.file || std::string(row.file) != "t") {
            EXPECT_EQ(ReadWholeFile(Path()), first) << row.what << ": the closed file changed";
        }
        if (!row.file) {
            EXPECT_EQ(GetFileAttributesA(Path("u").c_str()), INVALID_FILE_ATTRIBUTES) << row.what;
            // The file "t" stays behind here and the next row's first session writes over it.
            continue;
        }
        auto doc = LoadXml(Path(row.file));
        ASSERT_TRUE(doc) << row.what;
        EXPECT_EQ(Names(doc.get(), L"/TraceRecords/Method"), (NameList{"put_ACLevel", "Close"})) << row.what;
        // The level tells the sessions apart: the first one wrote 1, the second 2. In the third
        // row both trace into "t", so a 2 here and only two records mean that the second session
        // replaced the file.
        EXPECT_EQ(Printable(XmlAttribute(SelectXml(doc.get(), L"//Parameter")[0].get(), L"Value")), "2") << row.what;
        DeleteFileA(Path("t").c_str());
        DeleteFileA(Path("u").c_str());
    }
}

TEST_F(DriverTrace, CallsFromSeveralThreadsGiveWholeRecords)
{
    ASSERT_EQ(Init(Traced()), S_OK);
    auto voltage = As<IZelkorACPwrOutputVoltage>(IID_IZelkorACPwrOutputVoltage);
    // The values t * 1000 + i do not repeat between threads, since i stays below 50: the last one
    // is 3049.
    constexpr int kThreads = 4, kCalls = 50;
    std::vector<std::thread> threads;
    // The driver aggregates the free-threaded marshaler, so its pointer serves every apartment.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread enters COM for itself, in the multithreaded apartment, while the driver
            // was created in a single-threaded one.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < kCalls; ++i) (void)voltage->put_ACLevel(t * 1000 + i);
            CoUninitialize();
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(driver->Close(), S_OK);
    auto doc = LoadXml(Path());
    ASSERT_TRUE(doc);
    EXPECT_EQ(SelectXml(doc.get(), L"/TraceRecords/Method[@Name='put_ACLevel']/Parameter").size(), size_t{kThreads * kCalls});
    // 4 threads with 50 calls give 200 records, and Close adds one. The path matches outermost
    // records only, so a call that was nested by mistake in another thread's record would be
    // missing from the count.
    EXPECT_EQ(SelectXml(doc.get(), L"/TraceRecords/Method").size(), size_t{kThreads * kCalls + 1});
}

// ---- the keys' values and the size limit ----------------------------------------------------------

// Numbers read whole, or refused with the invalid option message before the trace starts.
TEST_F(DriverTrace, KeyValuesAreReadWholeOrRefusedWithTheInvalidOptionMessage)
{
    struct Row {
        std::wstring setup;
        HRESULT result;
        std::string message;
    } rows[] = {
        {L", TraceSizeMax=ten", kBadOptionValue, "ZelkorACPwr: The 'ten' value in the option string is unknown."},
        {L", TraceSizeMax=12abc", kBadOptionValue, "ZelkorACPwr: The '12abc' value in the option string is unknown."},
        {L", TraceArraySizeMax=many", kBadOptionValue, "ZelkorACPwr: The 'many' value in the option string is unknown."},
        {L", TraceSaveInterval=1.5", kBadOptionValue, "ZelkorACPwr: The '1.5' value in the option string is unknown."},
        {L", TraceSaveInterval=-1", kBadOptionValue, "ZelkorACPwr: The '-1' value in the option string is unknown."},
        {L", TraceSizeMax=1e6, TraceArraySizeMax=2E1, TraceSaveInterval=0", S_OK, ""},
    };
    // One driver serves all rows, since a refused Initialize leaves it uninitialized. The accepted
    // row must stay last: its file is not deleted, and a refused row after it would find that file
    // and fail.
    for (const auto& row : rows) {
        EXPECT_EQ(Init(Traced("t", row.setup)), row.result) << Printable(row.setup);
        // Also checked for the accepted row, where the empty message means that no error text was
        // left.
        EXPECT_EQ(TakeError().description, row.message) << Printable(row.setup);
        if (FAILED(row.result)) {
            // Refused before the trace starts: there is no file.
            EXPECT_EQ(GetFileAttributesA(Path().c_str()), INVALID_FILE_ATTRIBUTES) << Printable(row.setup);
        } else {
            EXPECT_EQ(driver->Close(), S_OK);
        }
    }
}

// A TraceName whose file path would be longer than 259 characters: with tracing on, Initialize
// refuses it with the invalid value message and the reason, and no file is made; with tracing off
// it names no file, and any text is accepted.
TEST_F(DriverTrace, TraceNameTooLongForAPathIsRefusedOnlyWhenTracing)
{
    // 300 characters are over the limit of 259 on their own, whatever folder the name is placed
    // in.
    const std::string tooLong(300, 'n');
    const struct {
        const char* label;
        std::wstring setup;
        HRESULT result;
        std::string message;
    } rows[] = {
        {"tracing on", L"Trace=true, TraceName=" + Widen(tooLong), kInvalidValue,
         "ZelkorACPwr: Invalid value '" + tooLong + "' for method 'Initialize', parameter 'TraceName'.\r\n"
         "The trace file's path is longer than 259 characters."},
        {"tracing on, the name given after a usable one", Traced("t", L", TraceName=" + Widen(tooLong)), kInvalidValue,
         "ZelkorACPwr: Invalid value '" + tooLong + "' for method 'Initialize', parameter 'TraceName'.\r\n"
         "The trace file's path is longer than 259 characters."},
        {"tracing off", L"Trace=false, TraceName=" + Widen(tooLong), S_OK, ""},
        {"tracing not asked for", L"TraceName=" + Widen(tooLong), S_OK, ""},
    };
    // In the second row the usable name comes first and the long one after it. The refusal and the
    // absence of the first file show that the later TraceName counts.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Init(row.setup), row.result);
        EXPECT_EQ(TakeError().description, row.message);
        EXPECT_EQ(GetFileAttributesA(Path().c_str()), INVALID_FILE_ATTRIBUTES) << "no trace file";
        if (SUCCEEDED(row.result)) {
            UniqueBstr setup;
            EXPECT_EQ(As<IIviDriverOperation>(IID_IIviDriverOperation)->get_DriverSetup(setup.put()), S_OK);
            // The setup text comes back whole, with the name that was accepted but not used.
            // Narrowing it character by character is fine because these rows are plain ASCII.
            EXPECT_EQ(std::string(AFromBstr(setup.get()).view()), std::string(row.setup.begin(), row.setup.end()));
            EXPECT_EQ(driver->Close(), S_OK);
        }
    }
}

TEST_F(DriverTrace, SizeLimitHoldsAndTheFileEndsWithItsLastWholeRecord)
{
    struct Row {
        const wchar_t* sizeMax;
        uint64_t limit;
        bool anyRecord;
    } rows[] = {
        {L"3000", 3000, true},
        {L"3e3", 3000, true},   // not 3
        {L"1e3", 1000, true},   // room for the header and a record or two, none if read as 1
        {L"40", 40, false},     // not even the header and the root's end fit: nothing is added
    };
    for (const auto& row : rows) {
        const std::wstring setup = Traced("t", std::wstring(L", TraceSaveInterval=0, TraceSizeMax=") + row.sizeMax);
        ASSERT_EQ(Init(setup), S_OK) << Printable(row.sizeMax);
        // 100 records would have to fit in 3000 bytes at most, 30 bytes each, which is less than
        // the Interface attribute alone takes. So the limit is certain to be reached, and the
        // calls must go on succeeding after that.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(PutLevel(i), S_OK) << Printable(row.sizeMax);
        EXPECT_EQ(driver->Close(), S_OK);
        const std::string text = ReadWholeFile(Path());
        // The size is not checked for the limit of 40, since the header and the root alone are
        // longer than that. The file must still load as XML and hold no record.
        if (row.anyRecord) {
            EXPECT_LE(text.size(), row.limit) << Printable(row.sizeMax);
        }
        auto doc = LoadXml(Path());
        ASSERT_TRUE(doc) << Printable(row.sizeMax);
        const size_t records = SelectXml(doc.get(), L"/TraceRecords/Method").size();
        EXPECT_EQ(records > 0, row.anyRecord) << Printable(row.sizeMax) << ": " << records << " records";
        EXPECT_LT(records, 100u) << Printable(row.sizeMax);
        DeleteFileA(Path().c_str());
    }
}

// ---- event sinks ---------------------------------------------------------------------------------

TEST_F(DriverTrace, SinksReceiveEveryOutermostRecordAsTheFileHasIt)
{
    ASSERT_EQ(Init(Traced()), S_OK);
    EXPECT_EQ(sinks.Instances(), 3) << "one of each registered class";
    EXPECT_EQ(PutLevel(3.0), S_OK);
    EXPECT_EQ(As<IIviDriverUtility>(IID_IIviDriverUtility)->ResetWithDefaults(), S_OK);
    EXPECT_EQ(driver->Close(), S_OK);

    const auto records = OutermostRecords(Path());
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(sinks.Count(L"Recording"), 3);
    // The class counted as "Failing" gets all three events too, so whatever it answers to the
    // first does not end its deliveries.
    EXPECT_EQ(sinks.Count(L"Failing"), 3);
    // The three events are put_ACLevel, ResetWithDefaults and Close. The setters called inside
    // ResetWithDefaults raise no events of their own, and the text of each event must equal the
    // record in the file.
    for (LONG i = 0; i < 3; ++i) {
        const SinkEvent e = sinks.Received(L"Recording", i);
        EXPECT_EQ(e.text, records[i]) << "event " << i << "\n" << Printable(e.text);
        EXPECT_EQ(e.identifier, L"ZelkorACPwr") << "event " << i;
        EXPECT_EQ(e.processId, GetCurrentProcessId()) << "event " << i;
        EXPECT_EQ(e.flag, 1) << "event " << i;
    }
    // Event 1 is ResetWithDefaults, the second call of the session.
    EXPECT_NE(sinks.Received(L"Recording", 1).text.find(L"<Method Name=\"put_Simulate\""), std::wstring::npos)
        << "the nested records travel inside their caller's event";
}

TEST_F(DriverTrace, SecondInitializeKeepsTheSinksOfTheFirst)
{
    ASSERT_EQ(Init(Traced()), S_OK);
    EXPECT_EQ(driver->Close(), S_OK);
    ASSERT_EQ(Init(Traced("u")), S_OK);
    EXPECT_EQ(sinks.Instances(), 3);
    EXPECT_EQ(PutLevel(4.0), S_OK);
    // Counted before the second Close, which would add a third event. A second set of sinks made
    // by the new Initialize would show in the instance count above.
    EXPECT_EQ(sinks.Count(L"Recording"), 2) << "Close of the first session and one call: each event once";
    EXPECT_EQ(driver->Close(), S_OK);
}

TEST_F(DriverTrace, WithTheFileOffSinksHearNothing)
{
    ASSERT_EQ(Init(L"Trace=false"), S_OK);
    // The sinks are created by Initialize even with tracing off; what is missing is the records,
    // so the count at the end stays 0.
    EXPECT_EQ(sinks.Instances(), 3);
    EXPECT_EQ(PutLevel(4.0), S_OK);
    EXPECT_EQ(driver->Close(), S_OK);
    EXPECT_EQ(sinks.Count(L"Recording"), 0);
}

} // namespace
} // namespace zk::test::trace_driver_trace
