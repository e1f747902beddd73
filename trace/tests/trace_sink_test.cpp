// Trace event sinks, with the test sink library registered under the sink category (ctest fixture
// "trace_sink": regsvr32 before, regsvr32 /u after) and after its unregistration.
#include "trace/method_trace.h"
#include "trace/xml_text.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/sink_library.h"
#include "trace/tests/trace_test_util.h"

namespace zk::test::trace_trace_sink {
namespace {

using Event = zk::test::SinkEvent;

class SinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(sinks.Loaded()) << "zk_trace_sink.dll not beside the test";
        sinks.Reset();
    }
    void TearDown() override { CoUninitialize(); }

    // A writer with Trace as given, started like Initialize starts it.
    void Start(TraceWriter& w, bool trace, const char* sizeMax = nullptr)
    {
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(w.ApplySetupValue("Trace", trace ? "true" : "false", reporter), S_OK);
        ASSERT_EQ(w.ApplySetupValue("TraceName", folder.file("t.xml"), reporter), S_OK);
        if (sizeMax) {
            ASSERT_EQ(w.ApplySetupValue("TraceSizeMax", sizeMax, reporter), S_OK);
        }
        ASSERT_EQ(w.Start("ZelkorACPwr", reporter), S_OK);
    }

    Event Received(const wchar_t* cls, LONG index) { return sinks.Received(cls, index); }

    std::vector<std::wstring> FileRecords() { return zk::test::OutermostRecords(folder.file("t.xml")); }

    zk::test::SinkLibrary sinks;
    zk::test::ScratchFolder folder;
};

void Call(TraceWriter& w, BSTR text, bool nested)
{
    HRESULT hr = S_OK, inner = S_OK;
    CMethodTrace t(&w, "IZelkorACPwrSystem", "WriteString", &hr, TraceParameter("Command", text));
    if (nested) CMethodTrace n(&w, "IZelkorACPwrSystem", "Send", &inner, TraceParameter("val", 2.0));
}

using SinkRegistered = SinkTest;
using SinkUnregistered = SinkTest;

// The sink classes leave the sink category and join it again from this process while writers start:
// the classes found are kept for the process, and each change must be seen by the next start all the
// same. The classes stay creatable throughout, so only the category decides. Whatever the case does,
// the library is registered again in full at its end, as the other cases of the fixture expect.
class SinkCategoryChange : public SinkTest {
public:
    HRESULT Leave() { return Categories([&](ICatRegister* r, CLSID c, CATID* id) { return r->UnRegisterClassImplCategories(c, 1, id); }); }
    HRESULT Join() { return Categories([&](ICatRegister* r, CLSID c, CATID* id) { return r->RegisterClassImplCategories(c, 1, id); }); }

protected:
    void SetUp() override
    {
        SinkTest::SetUp();
        zk::ComPtr<IEnumGUID> listed;
        ASSERT_EQ(TraceWriter::EnumEventSinkClasses(listed.put()), S_OK);
        CLSID id;
        while (listed->Next(1, &id, nullptr) == S_OK) classes.push_back(id);
        ASSERT_EQ(classes.size(), 3u) << "the sink library's classes in the category";
    }
    void TearDown() override
    {
        const auto registerServer = zk::test::SinkExport<HRESULT(WINAPI*)()>(sinks.module, "DllRegisterServer");
        EXPECT_EQ(registerServer(), S_OK) << "registering the sink library again";
        SinkTest::TearDown();
    }

    // The sinks a new writer creates.
    size_t SinksOfANewWriter()
    {
        TraceWriter w;
        Start(w, false);
        return w.SinkCount();
    }

    std::vector<CLSID> classes;

private:
    template <typename Change>
    HRESULT Categories(Change change)
    {
        zk::ComPtr<ICatRegister> registrar;
        HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                      registrar.put_void());
        for (const CLSID& cls : classes) {
            if (FAILED(hr)) break;
            CATID category = zk::CATID_TraceEventSinks;
            hr = change(registrar.get(), cls, &category);
        }
        return hr;
    }
};

TEST_F(SinkRegistered, EachOutermostRecordIsOneEventWithTheFileText)
{
    UniqueBstr hostile(SysAllocString(L"<&\"'>\u00b5\u03a9\t"));
    UniqueBstr password(SysAllocString(L"s3cret"));
    {
        TraceWriter w;
        Start(w, true);
        EXPECT_EQ(w.SinkCount(), 2u) << "the class without IDispatch is no sink";
        EXPECT_EQ(sinks.Instances(), 3);
        Call(w, hostile.get(), true);
        Call(w, hostile.get(), false);
        {
            HRESULT hr = S_OK;
            CMethodTrace t(&w, "IZelkorACPwrCalibration", "put_Password", &hr, TraceParameter::Withheld("val", password.get()));
        }
        w.CloseTrace();
    }
    const auto records = FileRecords();
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(sinks.Count(L"Recording"), 3);
    EXPECT_EQ(sinks.Count(L"Failing"), 3) << "a failing sink is still called for every event";
    for (LONG i = 0; i < 3; ++i) {
        const Event e = Received(L"Recording", i);
        EXPECT_EQ(e.processId, GetCurrentProcessId()) << "event " << i;
        EXPECT_EQ(e.identifier, L"ZelkorACPwr") << "event " << i;
        EXPECT_EQ(e.flag, 1) << "event " << i;
        EXPECT_EQ(e.text, records[i]) << "event " << i;
        EXPECT_EQ(e.text.find(L"s3cret"), std::wstring::npos) << "event " << i;
    }
    EXPECT_EQ(Received(L"Recording", 0).text.rfind(L"<Method Name=\"WriteString\"", 0), 0u);
}

TEST_F(SinkRegistered, SecondStartKeepsTheSinksItHas)
{
    UniqueBstr text(SysAllocString(L"x"));
    TraceWriter w;
    Start(w, true);
    w.CloseTrace();
    Start(w, true);  // a second Initialize of the same driver
    EXPECT_EQ(sinks.Instances(), 3);
    EXPECT_EQ(w.SinkCount(), 2u);
    Call(w, text.get(), false);
    EXPECT_EQ(sinks.Count(L"Recording"), 1);
}

TEST_F(SinkRegistered, WithTheFileOffSinksAreCreatedButNotCalled)
{
    UniqueBstr text(SysAllocString(L"x"));
    TraceWriter w;
    Start(w, false);
    EXPECT_EQ(w.SinkCount(), 2u);
    Call(w, text.get(), true);
    EXPECT_EQ(sinks.Count(L"Recording"), 0);
    EXPECT_EQ(sinks.Count(L"Failing"), 0);
}

TEST_F(SinkRegistered, ARecordLeftOutOfTheFileIsNoEvent)
{
    UniqueBstr text(SysAllocString(L"x"));
    TraceWriter w;
    Start(w, true, "1200");
    for (int i = 0; i < 20; ++i) Call(w, text.get(), false);
    EXPECT_EQ(w.GetState(), TraceWriter::kStopped);
    w.CloseTrace();
    EXPECT_EQ(static_cast<size_t>(sinks.Count(L"Recording")), FileRecords().size());
    EXPECT_GT(sinks.Count(L"Recording"), 0);
}

TEST_F(SinkCategoryChange, EachStartFindsTheClassesOfTheCategoryThen)
{
    struct Step { const char* what; HRESULT (SinkCategoryChange::*change)(); size_t sinks; } steps[] = {
        {"registered", nullptr, 2},
        {"nothing changed since", nullptr, 2},
        {"the classes left the category", &SinkCategoryChange::Leave, 0},
        {"still out of it", nullptr, 0},
        {"the classes back in the category", &SinkCategoryChange::Join, 2},
    };
    for (const Step& step : steps) {
        if (step.change) {
            ASSERT_EQ((this->*step.change)(), S_OK) << step.what;
        }
        EXPECT_EQ(SinksOfANewWriter(), step.sinks) << step.what;
    }
}

TEST_F(SinkUnregistered, NoSinkIsCreatedOrCalled)
{
    UniqueBstr text(SysAllocString(L"x"));
    TraceWriter w;
    Start(w, true);
    EXPECT_EQ(w.SinkCount(), 0u);
    Call(w, text.get(), false);
    EXPECT_EQ(sinks.Instances(), 0);
    EXPECT_EQ(sinks.Count(L"Recording"), 0);
}

} // namespace
} // namespace zk::test::trace_trace_sink
