#include "trace/trace_writer.h"
#include "trace/method_trace.h"
#include "trace/trace_paths.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/trace_test_util.h"
#include <functional>

namespace zk::test::trace_trace_writer {
namespace {

constexpr char kEmptyTrace[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TraceRecords/>\r\n";

void Record(TraceWriter& w, double value = 1.0)
{
    HRESULT hr = S_OK;
    CMethodTrace t(&w, "IZelkorACPwrOutputVoltage", "put_Level", &hr, TraceParameter("val", value));
}

// Changes the process's current folder for one test.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& path)
    {
        GetCurrentDirectoryA(MAX_PATH, old_);
        SetCurrentDirectoryA(path.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryA(old_); }
private:
    char old_[MAX_PATH] = {};
};

ULONGLONG g_now;
ULONGLONG FakeClock() { return g_now; }

TEST(TraceSetup, KeysSetTheWriter)
{
    using Get = std::function<std::string(const TraceWriter&)>;
    const Get trace = [](const TraceWriter& w) { return std::to_string(w.Trace()); };
    const Get array = [](const TraceWriter& w) { return std::to_string(w.TraceArray()); };
    const Get sizeMax = [](const TraceWriter& w) { return std::to_string(w.TraceSizeMax()); };
    const Get arrayMax = [](const TraceWriter& w) { return std::to_string(w.TraceArraySizeMax()); };
    const Get interval = [](const TraceWriter& w) { return std::to_string(w.TraceSaveInterval()); };
    const Get name = [](const TraceWriter& w) { return std::string(w.TraceName().view()); };
    const Get transform = [](const TraceWriter& w) { return std::string(w.TraceTransform().view()); };
    // Names that make paths longer than a file path may have are any text here: Start judges them.
    const std::string tooLong = "C:\\t\\" + std::string(251, 'n'), relativeTooLong(300, 'n');
    struct Row { const char* key; const char* value; Get get; std::string expected; bool refused; } rows[] = {
        {"Trace", "true", trace, "1", false},
        {"TRACE", "vi_true", trace, "1", false},
        {"trace", "yes", trace, "0", true},
        {"TraceArray", "1", array, "1", false},
        {"TraceArray", "on", array, "0", true},
        {"TraceSizeMax", "2000", sizeMax, "2000", false},
        {"tracesizemax", "1e6", sizeMax, "1000000", false},
        {"TraceSizeMax", "ten", sizeMax, "1000000", true},
        {"TraceSizeMax", "-1", sizeMax, "1000000", true},
        {"TraceArraySizeMax", "25", arrayMax, "25", false},
        {"TraceArraySizeMax", "3000000000", arrayMax, "10", true},
        {"TraceSaveInterval", "0", interval, "0", false},
        {"TraceSaveInterval", "1.5", interval, "1", true},
        {"TraceName", "C:\\t\\run", name, "C:\\t\\run", false},
        {"TraceName", tooLong.c_str(), name, tooLong, false},
        {"TraceName", relativeTooLong.c_str(), name, relativeTooLong, false},
        {"TraceTransform", "my", transform, "my", false},
    };
    for (const auto& row : rows) {
        TraceWriter w;
        zk::test::RecordingReporter reporter;
        const HRESULT hr = w.ApplySetupValue(row.key, row.value, reporter);
        EXPECT_EQ(row.get(w), row.expected) << row.key << "=" << row.value;
        if (row.refused) {
            EXPECT_EQ(hr, zk::MessageHResult(zk::MSG_BAD_OPTION_VALUE)) << row.key << "=" << row.value;
            ASSERT_EQ(reporter.reports.size(), 1u) << row.key << "=" << row.value;
            EXPECT_EQ(reporter.last().id, zk::MSG_BAD_OPTION_VALUE);
            EXPECT_EQ(reporter.last().inserts.at(0), row.value);
        } else {
            EXPECT_EQ(hr, S_OK) << row.key << "=" << row.value;
            EXPECT_TRUE(reporter.reports.empty()) << row.key << "=" << row.value;
        }
    }
    EXPECT_TRUE(TraceWriter::IsSetupKey("TRACEARRAYSIZEMAX"));
    EXPECT_FALSE(TraceWriter::IsSetupKey("Model"));
}

TEST(TraceSetup, TraceOffEndsAnOpenFileAndIsAcceptedWhenNoneIsOpen)
{
    OpenTrace t;
    zk::test::RecordingReporter reporter;
    ASSERT_EQ(t.writer.ApplySetupValue("Trace", "true", reporter), S_OK);
    t.Open();
    Record(t.writer);
    ASSERT_EQ(t.writer.ApplySetupValue("Trace", "false", reporter), S_OK);
    EXPECT_FALSE(t.writer.Trace());
    EXPECT_EQ(t.writer.GetState(), TraceWriter::kClosed);
    const std::string file = ReadWholeFile(t.path);
    EXPECT_EQ(file.substr(file.size() - 17), "</TraceRecords>\r\n");

    // A closed writer that still has Trace on (after Close) can be switched off for the next Initialize.
    ASSERT_EQ(t.writer.ApplySetupValue("Trace", "true", reporter), S_OK);
    EXPECT_EQ(t.writer.ApplySetupValue("Trace", "0", reporter), S_OK);
    EXPECT_FALSE(t.writer.Trace());
}

TEST(TraceFile, EmptyTraceClosesTheRootOnItsLine)
{
    OpenTrace t;
    t.Open();
    EXPECT_TRUE(t.writer.IsOpen());
    t.writer.CloseTrace();
    EXPECT_EQ(ReadWholeFile(t.path), kEmptyTrace);
}

TEST(TraceFile, DestroyingTheWriterEndsTheFile)
{
    ScratchFolder folder;
    const std::string path = folder.file("d.xml");
    {
        TraceWriter w;
        ASSERT_EQ(w.OpenFile(path.c_str()), S_OK);
        Record(w);
    }
    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(file.substr(file.size() - 17), "</TraceRecords>\r\n");
}

TEST(TraceFile, OpenRefusesASecondOpenAndReportsAFileThatCannotBeCreated)
{
    OpenTrace t;
    t.Open();
    EXPECT_EQ(t.writer.Open(), E_UNEXPECTED);
    EXPECT_EQ(t.writer.OpenFile(t.folder.file("other.xml").c_str()), E_UNEXPECTED);

    TraceWriter w;
    const HRESULT hr = w.OpenFile(t.folder.file("missing\\x.xml").c_str());
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(w.GetState(), TraceWriter::kClosed);
}

TEST(TraceFile, StartEndsAFileThatAFailedInitializeLeftOpen)
{
    ScratchFolder folder;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        TraceWriter w;
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(w.ApplySetupValue("Trace", "true", reporter), S_OK);
        ASSERT_EQ(w.ApplySetupValue("TraceName", folder.file("first"), reporter), S_OK);
        ASSERT_EQ(w.Start("ZelkorACPwr", reporter), S_OK);
        Record(w);
        // The Initialize failed after the trace started; the next one names another file.
        ASSERT_EQ(w.ApplySetupValue("TraceName", folder.file("second"), reporter), S_OK);
        ASSERT_EQ(w.Start("ZelkorACPwr", reporter), S_OK);
        EXPECT_TRUE(w.IsOpen());
        EXPECT_EQ(std::string(w.FilePath().view()), folder.file("second.xml"));
        const std::string first = ReadWholeFile(folder.file("first.xml"));
        EXPECT_EQ(first.substr(first.size() - 17), "</TraceRecords>\r\n");
    }
    CoUninitialize();
}

TEST(TraceFile, NamesFromTheDriverSetup)
{
    ScratchFolder folder;
    CurrentFolder cd(folder.path());
    const std::string here = zk::GetCurrentFolder().c_str();
    struct Row { const char* traceName; std::string expected; } rows[] = {
        {"mytrace", here + "\\mytrace.xml"},
        {"run.txt", here + "\\run.txt.xml"},
        {"run.XML", here + "\\run.XML"},
        {"sub\\..\\r", here + "\\r.xml"},
        {"C:\\t\\run.XML", "C:\\t\\run.XML"},
        {"C:\\t\\run", "C:\\t\\run.xml"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(std::string(zk::ResolveTraceFileName(row.traceName).view()), row.expected) << row.traceName;

    TraceWriter w;
    zk::test::RecordingReporter reporter;
    ASSERT_EQ(w.ApplySetupValue("TraceName", "mytrace", reporter), S_OK);
    ASSERT_EQ(w.Open(), S_OK);
    EXPECT_EQ(std::string(w.FilePath().view()), here + "\\mytrace.xml");
    EXPECT_NE(GetFileAttributesA((here + "\\mytrace.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The ANSI file functions take paths of at most 259 characters. A TraceName making a longer one is
// refused when the trace starts with tracing on, naming the current call and "TraceName", with the
// reason; with tracing off it names no file and is accepted. A relative name counts with the current
// folder it is put in.
TEST(TraceFile, TraceNamePathLengthIsCheckedOnlyWhenTracing)
{
    ScratchFolder folder;
    CurrentFolder cd(folder.path());
    const std::string here = zk::GetCurrentFolder().c_str();
    // Names whose paths, ".xml" appended, are 259 and 260 characters.
    const std::string longest = folder.file(std::string(259 - folder.path().size() - 5, 'n')), tooLong = longest + "n";
    const std::string relativeTooLong(260 - here.size() - 5, 'r');
    ASSERT_EQ(longest.size() + 4, 259u);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // Start looks for event sinks
    const struct {
        const char* label;
        const char* trace;
        std::string traceName;
        bool refused;
    } rows[] = {
        {"on, 259 characters", "true", longest, false},
        {"on, 260 characters", "true", tooLong, true},
        {"on, relative, 260 characters in the current folder", "true", relativeTooLong, true},
        {"on, 300 characters", "true", std::string(300, 'n'), true},
        {"off, 260 characters", "false", tooLong, false},
        {"off, 300 characters", "false", std::string(300, 'n'), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        TraceWriter w;
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(w.ApplySetupValue("Trace", row.trace, reporter), S_OK);
        ASSERT_EQ(w.ApplySetupValue("TraceName", row.traceName, reporter), S_OK);
        const HRESULT hr = w.Start("ZelkorACPwr", reporter);
        if (row.refused) {
            EXPECT_EQ(hr, zk::MessageHResult(zk::MSG_INVALID_VALUE));
            ASSERT_EQ(reporter.reports.size(), 1u);
            EXPECT_EQ(reporter.last().id, zk::MSG_INVALID_VALUE);
            EXPECT_EQ(reporter.last().inserts, (std::vector<std::string>{row.traceName, "", "TraceName"}));
            EXPECT_EQ(reporter.last().detail, "The trace file's path is longer than 259 characters.");
            EXPECT_EQ(w.GetState(), TraceWriter::kClosed);
        } else {
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(reporter.reports.empty());
            EXPECT_EQ(w.IsOpen(), *row.trace == 't');
            if (w.IsOpen()) {
                EXPECT_EQ(std::string(w.FilePath().view()), longest + ".xml");
            }
        }
        w.CloseTrace();
    }
    CoUninitialize();
}

TEST(TraceFile, DefaultNameIsTheIdentifierAndTheStartTime)
{
    SYSTEMTIME t{};
    t.wYear = 2016; t.wMonth = 2; t.wDay = 15; t.wHour = 14; t.wMinute = 3; t.wSecond = 7;
    const std::string name = zk::MakeDefaultTraceFileName("ZelkorACPwr", t).c_str();
    EXPECT_EQ(name, std::string(zk::GetCurrentFolder().c_str()) + "\\ZelkorACPwr_2016-02-15_14-03-07.xml");

    ScratchFolder folder;
    CurrentFolder cd(folder.path());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // Start looks for event sinks
    TraceWriter w;
    zk::test::RecordingReporter reporter;
    ASSERT_EQ(w.ApplySetupValue("Trace", "true", reporter), S_OK);
    ASSERT_EQ(w.Start("ZelkorACPwr", reporter), S_OK);
    const std::string path = w.FilePath().c_str();
    const std::string file = path.substr(path.rfind('\\') + 1);
    EXPECT_EQ(file.size(), std::string("ZelkorACPwr_2016-02-15_14-03-07.xml").size()) << file;
    EXPECT_EQ(file.rfind("ZelkorACPwr_20", 0), 0u) << file;
    w.CloseTrace();
    CoUninitialize();
}

// The file never grows past TraceSizeMax: the record that would not fit is not written, the trace
// stops there and the closed file ends with its last complete record.
TEST(TraceFile, SizeLimitHolds)
{
    for (int64_t limit : {0, 200, 400, 1000, 5000}) {
        OpenTrace t;
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(t.writer.ApplySetupValue("TraceSizeMax", std::to_string(limit), reporter), S_OK);
        t.Open();
        int written = 0;
        for (int i = 0; i < 100 && t.writer.IsOpen(); ++i) {
            Record(t.writer, i);
            if (t.writer.IsOpen()) ++written;
        }
        EXPECT_EQ(t.writer.GetState(), TraceWriter::kStopped) << "limit " << limit;
        {
            HRESULT hr = S_OK;
            CMethodTrace late(&t.writer, "I", "M", &hr);
            EXPECT_FALSE(late.Started()) << "limit " << limit;
        }
        t.writer.CloseTrace();
        const std::string file = ReadWholeFile(t.path);
        const size_t header = std::string(kEmptyTrace).size();
        EXPECT_LE(file.size(), std::max<size_t>(limit, header)) << "limit " << limit;
        const std::string records = zk::test::RecordsOf(file);
        const size_t count = zk::test::LinesWith(records, {"<Method"}).size();
        EXPECT_EQ(count, static_cast<size_t>(written)) << "limit " << limit;
        if (count) {
            EXPECT_EQ(records.substr(records.size() - 12), "\t</Method>\r\n") << "limit " << limit;
        } else {
            EXPECT_EQ(file, kEmptyTrace) << "limit " << limit;
        }
    }
}

// The save interval is elapsed time from the last flush, in minutes, whatever its size.
TEST(TraceFile, FlushesAfterTheSaveInterval)
{
    struct Row { const char* interval; std::vector<ULONGLONG> recordAtSeconds; unsigned flushes; } rows[] = {
        {"0", {0, 0, 1}, 3},
        {"1", {10, 59, 60, 61, 119, 120}, 2},
        {"2", {60, 119, 120, 150, 239, 240}, 2},
        {"60", {60, 3599, 3600, 7199}, 1},
        {"90", {3600, 5399, 5400, 10799, 10800}, 2},
    };
    for (const auto& row : rows) {
        g_now = 1000000;  // the clock does not start at 0
        OpenTrace t(&FakeClock);
        zk::test::RecordingReporter reporter;
        ASSERT_EQ(t.writer.ApplySetupValue("TraceSaveInterval", row.interval, reporter), S_OK);
        t.Open();
        for (ULONGLONG s : row.recordAtSeconds) {
            g_now = 1000000 + s * 1000;
            Record(t.writer);
        }
        EXPECT_EQ(t.writer.FlushCount(), row.flushes) << "interval " << row.interval;
    }
}

TEST(TraceFile, ThreadsWriteWholeRecords)
{
    OpenTrace t;
    t.Open();
    constexpr int kThreads = 4, kCalls = 100;
    struct Arg { TraceWriter* w; };
    Arg arg{&t.writer};
    auto body = [](void* p) -> DWORD {
        auto* w = static_cast<Arg*>(p)->w;
        for (int i = 0; i < kCalls; ++i) {
            HRESULT hr = S_OK, inner = S_OK;
            CMethodTrace outer(w, "IIviACPwrOutputPhase", "put_VoltageLevel", &hr, TraceParameter("val", 1.0 * i));
            Sleep(0);
            CMethodTrace nested(w, "IZelkorACPwrOutputVoltage", "put_ACLevel", &inner, TraceParameter("val", 2.0 * i));
        }
        return 0;
    };
    HANDLE threads[kThreads];
    for (auto& h : threads) h = CreateThread(nullptr, 0, body, &arg, 0, nullptr);
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    const std::string records = t.CloseAndRead();
    // Each outermost record is followed by its own nested record, on the same thread.
    const auto lines = zk::test::LinesWith(records, {"<Method"});
    ASSERT_EQ(lines.size(), 2u * kThreads * kCalls);
    for (size_t i = 0; i < lines.size(); i += 2) {
        ASSERT_EQ(lines[i].rfind("\t<Method Name=\"put_VoltageLevel\"", 0), 0u) << i;
        ASSERT_EQ(lines[i + 1].rfind("\t\t<Method Name=\"put_ACLevel\"", 0), 0u) << i;
    }
}

} // namespace
} // namespace zk::test::trace_trace_writer
