// The trace file read back by MSXML: well-formed whatever the arguments hold, and the values come
// back as they went in.
#include "trace/method_trace.h"
#include "base/textconv.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/trace_test_util.h"
#include <msxml2.h>
#include <functional>

using zk::CMethodTrace;
using zk::ComPtr;
using zk::TraceParameter;
using zk::TraceWriter;
using zk::UniqueBstr;
using zk::UniqueVariant;

namespace {

// IXMLDOMDocument2, which the import library does not carry.
constexpr IID kIidDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

class TraceXml : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override
    {
        SetErrorInfo(0, nullptr);
        CoUninitialize();
    }

    // Loads the file; fails the test with MSXML's reason when it is not well-formed.
    ComPtr<IXMLDOMDocument> Load(const std::string& path)
    {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &clsid), S_OK);
        ComPtr<IXMLDOMDocument> doc;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, doc.put_void()), S_OK);
        if (!doc) return doc;
        doc->put_async(VARIANT_FALSE);
        // MSXML 3 selects with XSL patterns (0-based) unless told to use XPath.
        ComPtr<IXMLDOMDocument2> doc2;
        if (SUCCEEDED(doc.query_to(kIidDomDocument2, doc2.put_void()))) {
            UniqueBstr name(SysAllocString(L"SelectionLanguage"));
            UniqueVariant language;
            language.vt = VT_BSTR;
            language.bstrVal = SysAllocString(L"XPath");
            doc2->setProperty(name.get(), language);
        }
        UniqueVariant source;
        source.vt = VT_BSTR;
        source.bstrVal = zk::BstrFromA(path);
        VARIANT_BOOL ok = VARIANT_FALSE;
        doc->load(source, &ok);
        if (ok != VARIANT_TRUE) {
            ComPtr<IXMLDOMParseError> error;
            doc->get_parseError(error.put());
            UniqueBstr reason;
            long line = 0;
            if (error) {
                error->get_reason(reason.put());
                error->get_line(&line);
            }
            ADD_FAILURE() << "not well-formed at line " << line << ": "
                          << (reason ? zk::AFromBstr(reason.get()).c_str() : "") << "\n"
                          << zk::test::ReadWholeFile(path);
            return nullptr;
        }
        return doc;
    }

    static std::vector<ComPtr<IXMLDOMElement>> Select(IXMLDOMDocument* doc, const wchar_t* xpath)
    {
        std::vector<ComPtr<IXMLDOMElement>> out;
        UniqueBstr query(SysAllocString(xpath));
        ComPtr<IXMLDOMNodeList> list;
        if (FAILED(doc->selectNodes(query.get(), list.put())) || !list) return out;
        long n = 0;
        list->get_length(&n);
        for (long i = 0; i < n; ++i) {
            ComPtr<IXMLDOMNode> node;
            list->get_item(i, node.put());
            ComPtr<IXMLDOMElement> e;
            if (node) node.query_to(IID_IXMLDOMElement, e.put_void());
            out.push_back(e);
        }
        return out;
    }

    static std::wstring Attribute(IXMLDOMElement* e, const wchar_t* name)
    {
        UniqueBstr n(SysAllocString(name));
        UniqueVariant v;
        if (!e || e->getAttribute(n.get(), v.put()) != S_OK || v.vt != VT_BSTR) return L"(missing)";
        return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
    }
};

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

} // namespace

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
            create.query_to(IID_IErrorInfo, info.put_void());
            SetErrorInfo(0, info.get());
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
             zk::test::RecordingReporter reporter;
             (void)w.ApplySetupValue("TraceSizeMax", "1500", reporter);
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
