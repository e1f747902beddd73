// Shared helpers of the trace tests: a scratch folder, a writer open on a file in it, and the record
// text with the values that change from run to run (time, thread, counter) blanked.
#pragma once
#include "base/resource.h"
#include "trace/trace_writer.h"
#include "trace/xml_text.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zk::test {

// A folder of its own under the temp folder, removed with what is in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        static int serial;
        path_ = std::string(temp) + "zktrace_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { Remove(path_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    static void Remove(const std::string& folder)
    {
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = d.cFileName;
                if (name == "." || name == "..") continue;
                const std::string full = folder + "\\" + name;
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Remove(full); else DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &d));
            FindClose(h);
        }
        RemoveDirectoryA(folder.c_str());
    }
    std::string path_;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with the value of each run-dependent attribute replaced by "*" (file text or an event's).
template <class Char>
std::basic_string<Char> BlankVolatile(const std::basic_string<Char>& text)
{
    static const auto names = [] {
        std::vector<std::basic_string<Char>> wide;
        for (const char* name : {" StartTime=\"", " Thread=\"", " Timestamp=\"", " ExecutionTime=\""})
            wide.emplace_back(name, name + strlen(name));
        return wide;
    }();
    std::basic_string<Char> out;
    size_t from = 0;
    for (;;) {
        size_t at = std::basic_string<Char>::npos, length = 0;
        for (const auto& name : names) {
            const size_t p = text.find(name, from);
            if (p < at) { at = p; length = name.size(); }
        }
        if (at == std::basic_string<Char>::npos) break;
        out.append(text, from, at + length - from);
        out += Char('*');
        from = text.find(Char('"'), at + length);
    }
    if (from != std::basic_string<Char>::npos) out.append(text, from, std::basic_string<Char>::npos);
    return out;
}

// The text between the root's start and end tags of a closed trace file.
inline std::string RecordsOf(const std::string& file)
{
    const std::string open = "<TraceRecords>\r\n", close = "</TraceRecords>\r\n";
    const size_t a = file.find(open), b = file.rfind(close);
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    return file.substr(a + open.size(), b - a - open.size());
}

inline std::vector<std::string> LinesWith(const std::string& text, std::initializer_list<const char*> marks)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const char* m : marks)
            if (line.find(m) != std::string::npos) { lines.push_back(line); break; }
    }
    return lines;
}

// The records of a closed trace file as one wide string per outermost record, from its start tag
// (indentation dropped) through its end tag's line: the text a trace event sink receives.
inline std::vector<std::wstring> OutermostRecords(const std::string& path)
{
    const std::string records = RecordsOf(ReadWholeFile(path));
    // An outermost record starts a line with one tab and runs to the next one.
    std::vector<size_t> starts;
    for (size_t p = 0; p + 2 < records.size(); ++p)
        if ((p == 0 || records[p - 1] == '\n') && records.compare(p, 2, "\t<") == 0 && records[p + 2] != '/')
            starts.push_back(p);
    std::vector<std::wstring> out;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : records.size();
        UniqueBstr wide(BstrFromUtf8(std::string_view(records).substr(starts[i] + 1, end - starts[i] - 1)));
        out.emplace_back(wide.get(), SysStringLen(wide.get()));
    }
    return out;
}

// A writer with a trace file open in its own scratch folder.
class OpenTrace {
public:
    explicit OpenTrace(TraceWriter::Clock clock = nullptr) : writer(clock) {}
    void Open(const std::string& name = "t.xml")
    {
        path = folder.file(name);
        ASSERT_EQ(writer.OpenFile(path.c_str()), S_OK);
    }
    // Closes the trace and returns the blanked records.
    std::string CloseAndRead()
    {
        writer.CloseTrace();
        return BlankVolatile(RecordsOf(ReadWholeFile(path)));
    }
    ScratchFolder folder;
    TraceWriter writer;
    std::string path;
};

} // namespace zk::test
