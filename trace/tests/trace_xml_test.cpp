// The trace file read back by MSXML: well-formed whatever the arguments hold, and the values come
// back as they went in.
#include "trace/method_trace.h"
#include "base/textconv.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/trace_test_util.h"
#include "trace/tests/xml_dom.h"
#include <functional>

namespace zk::test::trace_trace_xml {
namespace {

class TraceXml : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override
    {
        SetErrorInfo(0, nullptr);
        CoUninitialize();
    }

    static ComPtr<IXMLDOMDocument> Load(const std::string& path) { return zk::test::LoadXml(path); }
    static std::vector<ComPtr<IXMLDOMElement>> Select(IXMLDOMDocument* doc, const std::wstring& xpath)
    {
        return zk::test::SelectXml(doc, xpath);
    }
    static std::wstring Attribute(IXMLDOMElement* e, const wchar_t* name) { return zk::test::XmlAttribute(e, name); }
};

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

TEST_F(TraceXml, HostileValuesKeepTheFileWellFormedAndComeBackUnchanged)
{
    // Each text travels as an in-string, an out-string, an array element and an error description.
    struct Row { std::wstring sent, received; } rows[] = {
        {L"<Method Name=\"x\"/>", L"<Method Name=\"x\"/>"},
        {L"a & b && c; &amp;", L"a & b && c; &amp;"},
        {L"'single' \"double\"", L"'single' \"double\""},
        {L"]]> ?> <!-- --> <![CDATA[", L"]]> ?> <!-- --> <![CDATA["},
        {L"tab\tline\ncr\r", L"tab\tline\ncr\r"},
        {L"\u00b5\u03a9\u20ac\xd83d\xde00", L"\u00b5\u03a9\u20ac\xd83d\xde00"},
        {std::wstring(L"nul\0bel\x07" L"esc\x1b", 12), L"nul\u2400bel\u2407esc\u241b"},
        {L"lone \xd800 \xdfff \xfffe", L"lone \xfffd \xfffd \xfffd"},
    };
    zk::test::OpenTrace trace;
    zk::test::RecordingReporter reporter;
    ASSERT_EQ(trace.writer.ApplySetupValue("TraceArray", "1", reporter), S_OK);
    trace.Open();
    for (const auto& row : rows) {
        UniqueBstr text(SysAllocStringLen(row.sent.data(), static_cast<UINT>(row.sent.size())));
        zk::UniqueSafeArray array(SafeArrayCreateVector(VT_BSTR, 0, 1));
        LONG i = 0;
        SafeArrayPutElement(array.get(), &i, text.get());
        HRESULT hr = S_OK;
        BSTR out = nullptr;
        {
            CMethodTrace t(&trace.writer, "IZelkorACPwrSystem", "Query", &hr, TraceParameter("Command", text.get()),
                           TraceParameter("Values", array.get()), TraceParameter("Response", &out));
            out = text.get();
            zk::ComPtr<ICreateErrorInfo> create;
            CreateErrorInfo(create.put());
            create->SetDescription(text.get());
            zk::ComPtr<IErrorInfo> info;
            if (SUCCEEDED(create.query_to(IID_IErrorInfo, info.put_void()))) SetErrorInfo(0, info.get());
            hr = E_FAIL;
        }
    }
    trace.writer.CloseTrace();

    auto doc = Load(trace.path);
    ASSERT_TRUE(doc);
    const auto methods = Select(doc.get(), L"/TraceRecords/Method");
    ASSERT_EQ(methods.size(), std::size(rows));
    for (size_t r = 0; r < std::size(rows); ++r) {
        const std::wstring& want = rows[r].received;
        const std::wstring base = L"/TraceRecords/Method[" + std::to_wstring(r + 1) + L"]";
        const auto in = Select(doc.get(), (base + L"/Parameter[@Name='Command']").c_str());
        const auto out = Select(doc.get(), (base + L"/Parameter[@Name='Response']").c_str());
        const auto element = Select(doc.get(), (base + L"/Parameter[@Name='Values']/Element").c_str());
        const auto result = Select(doc.get(), (base + L"/HRESULT").c_str());
        ASSERT_EQ(in.size() + out.size() + element.size() + result.size(), 4u) << "row " << r;
        EXPECT_EQ(Attribute(in[0].get(), L"Value"), want) << "row " << r << " in: " << Narrow(want);
        EXPECT_EQ(Attribute(out[0].get(), L"Value"), want) << "row " << r << " out: " << Narrow(want);
        EXPECT_EQ(Attribute(element[0].get(), L"Value"), want) << "row " << r << " element: " << Narrow(want);
        // The error object keeps its description only up to a NUL.
        const std::wstring message = want.substr(0, rows[r].sent.find(L'\0'));
        EXPECT_EQ(Attribute(result[0].get(), L"Message"), message) << "row " << r << " message: " << Narrow(message);
    }
}

TEST_F(TraceXml, EveryWayATraceEndsIsWellFormed)
{
    using Scenario = std::function<void(TraceWriter&)>;
    auto record = [](TraceWriter& w, int n) {
        for (int i = 0; i < n; ++i) {
            HRESULT hr = S_OK, inner = S_OK;
            CMethodTrace t(&w, "IIviDriver", "Reset", &hr, TraceParameter("val", 1L));
            CMethodTrace nested(&w, "IZelkorACPwrSystem", "Send", &inner);
        }
    };
    struct Row { const char* what; Scenario run; size_t records; } rows[] = {
        {"no record", [](TraceWriter& w) { w.CloseTrace(); }, 0},
        {"closed by the driver's Close", [&](TraceWriter& w) {
             record(w, 2);
             HRESULT hr = S_OK;
             CMethodTrace close(&w, "IIviDriver", "Close", &hr);
             w.RequestClose(); }, 3},
        {"stopped at the size limit", [&](TraceWriter& w) {
             // A record's length varies with its clock time, thread id and counter, so the limit
             // leaves half a record of room after the two written: the third never fits.
             record(w, 1);
             const uint64_t one = w.BytesWritten();
             record(w, 1);
             const uint64_t two = w.BytesWritten();
             zk::test::RecordingReporter reporter;
             (void)w.ApplySetupValue("TraceSizeMax", std::to_string(two + (two - one) / 2), reporter);
             record(w, 50);
             w.CloseTrace(); }, 2},
        {"trace switched off", [&](TraceWriter& w) {
             record(w, 1);
             zk::test::RecordingReporter reporter;
             (void)w.ApplySetupValue("Trace", "false", reporter); }, 1},
    };
    for (const auto& row : rows) {
        zk::test::OpenTrace trace;
        trace.Open();
        row.run(trace.writer);
        EXPECT_EQ(trace.writer.GetState(), TraceWriter::kClosed) << row.what;
        auto doc = Load(trace.path);
        ASSERT_TRUE(doc) << row.what;
        EXPECT_EQ(Select(doc.get(), L"/TraceRecords/Method").size(), row.records) << row.what;
    }
}

TEST_F(TraceXml, RecordsInCallOrder)
{
    zk::test::OpenTrace trace;
    trace.Open();
    const char* members[] = {"put_Level", "get_Level", "Reset", "put_Enabled"};
    for (const char* m : members) {
        HRESULT hr = S_OK;
        CMethodTrace t(&trace.writer, "IZelkorACPwrOutputVoltage", m, &hr);
    }
    trace.writer.CloseTrace();
    auto doc = Load(trace.path);
    ASSERT_TRUE(doc);
    const auto methods = Select(doc.get(), L"/TraceRecords/Method");
    ASSERT_EQ(methods.size(), std::size(members));
    for (size_t i = 0; i < methods.size(); ++i)
        EXPECT_EQ(Narrow(Attribute(methods[i].get(), L"Name")), members[i]) << "record " << i;
}

} // namespace
} // namespace zk::test::trace_trace_xml
