#include "trace/trace_paths.h"
#include "trace/trace_writer.h"
#include "testsupport/recording_reporter.h"
#include "trace/tests/trace_test_util.h"

namespace zk::test::trace_trace_paths {
namespace {

constexpr char kCompany[] = "Zelkor Test Lab & Co";  // trace_tests.rc

std::string ModulePath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// HKEY_LOCAL_MACHINE redirected, for this process only, to a scratch key of the current user, so the
// tests can set the IVI root without touching the machine's registry.
class ScratchMachineKey {
public:
    ScratchMachineKey()
    {
        name_ = "Software\\ZelkorTraceTests\\" + std::to_string(GetCurrentProcessId());
        RegCreateKeyExA(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        overridden_ = RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_) == ERROR_SUCCESS;
    }
    ~ScratchMachineKey()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(key_);
        RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str());
    }
    bool overridden() const { return overridden_; }
    void SetRoot(DWORD type, const void* data, DWORD size)
    {
        HKEY ivi = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &ivi, nullptr);
        RegSetValueExA(ivi, "IviStandardRootDir", 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(ivi);
    }
    void SetRoot(const std::string& text) { SetRoot(REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)); }

private:
    std::string name_;
    HKEY key_ = nullptr;
    bool overridden_ = false;
};

void MakeFile(const std::string& path) { CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)); }

TEST(TracePaths, VersionResourceStrings)
{
    const std::string self = ModulePath();
    EXPECT_EQ(std::string(zk::GetFileCompanyName(self.c_str()).view()), kCompany);
    EXPECT_EQ(std::string(zk::GetFileVersionString(self.c_str(), "ProductName").view()), "trace tests");
    EXPECT_EQ(std::string(zk::GetModuleCompanyName().view()), kCompany);
    EXPECT_TRUE(zk::GetFileVersionString(self.c_str(), "NoSuchKey").empty());
    EXPECT_TRUE(zk::GetFileCompanyName("C:\\no\\such\\file.dll").empty());
}

TEST(TracePaths, IviRootFromTheRegistry)
{
    ScratchMachineKey machine;
    ASSERT_TRUE(machine.overridden()) << "HKEY_LOCAL_MACHINE cannot be redirected for this process";
    EXPECT_TRUE(zk::GetIviStandardRootDir().empty()) << "no value yet";
    const DWORD number = 5;
    const std::string tooLong(300, 'x');
    const char unterminated[] = {'C', ':', '\\', 'I'};
    struct Row { const char* what; DWORD type; const void* data; DWORD size; std::string expected; } rows[] = {
        {"string", REG_SZ, "C:\\IVI", 7, "C:\\IVI"},
        {"expandable, not expanded", REG_EXPAND_SZ, "%ProgramFiles%\\IVI", 19, "%ProgramFiles%\\IVI"},
        {"no terminating NUL", REG_SZ, unterminated, sizeof unterminated, "C:\\I"},
        {"a number", REG_DWORD, &number, sizeof number, ""},
        {"longer than a path", REG_SZ, tooLong.c_str(), 301, ""},
    };
    for (const auto& row : rows) {
        machine.SetRoot(row.type, row.data, row.size);
        EXPECT_EQ(std::string(zk::GetIviStandardRootDir().view()), row.expected) << row.what;
    }
}

TEST(TracePaths, StylesheetLookup)
{
    ScratchMachineKey machine;
    ASSERT_TRUE(machine.overridden()) << "HKEY_LOCAL_MACHINE cannot be redirected for this process";
    ScratchFolder root;
    machine.SetRoot(root.path());
    const std::string components = root.file("Components");
    const std::string company = components + "\\" + kCompany;
    const std::string fallback = components + "\\Brelvane Labs";
    CreateDirectoryA(components.c_str(), nullptr);

    // Without the company folder the stylesheet is looked for in the fallback folder.
    EXPECT_EQ(std::string(zk::GetStylesheetFolder().view()), fallback);
    CreateDirectoryA(company.c_str(), nullptr);
    EXPECT_EQ(std::string(zk::GetStylesheetFolder().view()), company);

    struct Row { const char* transform; std::string expected; } rows[] = {
        {"", company + "\\trace.xslt"},
        {"my", company + "\\my.xslt"},
        {"my.XSLT", company + "\\my.XSLT"},
        {"my.xsl", company + "\\my.xsl"},
        {"..\\x\\my", "..\\x\\my"},
        {"D:\\style\\t.xslt", "D:\\style\\t.xslt"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(std::string(zk::ResolveTraceTransform(row.transform).view()), row.expected) << row.transform;
}

TEST(TracePaths, StylesheetLineOnlyWhenTheFileExists)
{
    ScratchMachineKey machine;
    ASSERT_TRUE(machine.overridden()) << "HKEY_LOCAL_MACHINE cannot be redirected for this process";
    ScratchFolder root;
    machine.SetRoot(root.path());
    const std::string company = root.file("Components") + "\\" + kCompany;
    CreateDirectoryA(root.file("Components").c_str(), nullptr);
    CreateDirectoryA(company.c_str(), nullptr);

    ScratchFolder out;
    const std::string without = out.file("without.xml");
    {
        TraceWriter w;
        ASSERT_EQ(w.OpenFile(without.c_str()), S_OK);
    }
    EXPECT_EQ(ReadWholeFile(without), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TraceRecords/>\r\n");

    MakeFile(company + "\\trace.xslt");
    const std::string with = out.file("with.xml");
    {
        TraceWriter w;
        ASSERT_EQ(w.OpenFile(with.c_str()), S_OK);
        EXPECT_EQ(std::string(w.TraceTransform().view()), company + "\\trace.xslt");
    }
    std::string escaped = company;
    escaped.replace(escaped.find('&'), 1, "&amp;");
    EXPECT_EQ(ReadWholeFile(with), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<?xml-stylesheet type=\"text/xsl\" href=\"file:\\\\" + escaped + "\\trace.xslt\"?>\r\n"
                                   "<TraceRecords/>\r\n");
}

} // namespace
} // namespace zk::test::trace_trace_paths
