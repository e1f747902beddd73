// Trace event sinks, with the test sink library registered under the sink category (ctest fixture
// "trace_sink": regsvr32 before, regsvr32 /u after) and after its unregistration.
#include "trace/method_trace.h"
#include "trace/xml_text.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/sink_library.h"
#include "trace/tests/trace_test_util.h"

using zk::CMethodTrace;
using zk::TraceParameter;
using zk::TraceWriter;
using zk::UniqueBstr;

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
        ASSERT_EQ(w.Start("ZelkorACPwr"), S_OK);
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

} // namespace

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
