// The time limits of a test's own child processes: a child that ends in time gives its exit code; a
// start, an end or an awaited output line that misses its limit fails with the command line and the
// time, and leaves no child running. The children are wine's cmd, waiting on an input pipe that stays
// open; the limits here are short, as the cases test them.
#include "testsupport/child_process.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::testsupport_child_process {
namespace {

constexpr DWORD kGenerousMs = 60000;
// A cmd that reads a line from its input: it ends only when that input closes.
const wchar_t kWaitsForInput[] = L"cmd.exe /c set /p line=";

// The two ends of a pipe; the child's end is inheritable.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    explicit Pipe(bool childReads)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&read, &write, &inherit, 0)) return;
        SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe()
    {
        if (read) CloseHandle(read);
        if (write) CloseHandle(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// Whether the child has gone, before its handles are closed.
bool Gone(const Child& child) { return WaitForSingleObject(child.info.hProcess, 0) == WAIT_OBJECT_0; }

TEST(ChildProcess, ExitCodeComesBackWhenTheChildEndsInTime)
{
    Child child;
    ASSERT_TRUE(ChildStart(&child, L"cmd.exe /c exit 3", nullptr, kGenerousMs)) << child.failure;
    DWORD code = 0;
    EXPECT_TRUE(ChildWait(&child, kGenerousMs, &code)) << child.failure;
    EXPECT_EQ(code, 3u);
    EXPECT_STREQ(child.failure, "");
    ChildClose(&child);
}

TEST(ChildProcess, AProgramThatDoesNotExistFailsWithItsCommandLine)
{
    Child child;
    EXPECT_FALSE(ChildStart(&child, L"no-such-program.exe --flag", nullptr, kGenerousMs));
    EXPECT_STREQ(child.failure, "no-such-program.exe --flag: could not be started (error 2)");
}

// This process's children now.
int Children()
{
    DWORD pids[ZK_CHILD_MAX_KNOWN];
    return ChildrenNow(pids, ZK_CHILD_MAX_KNOWN);
}

// A start gives no handle of the child to wait on until CreateProcess returns: a limit shorter than
// any start shows that the start itself is bounded, and that the child is ended, whether it was
// still coming up or came up just after the limit.
TEST(ChildProcess, AStartThatMissesItsLimitEndsTheChildAndSaysSo)
{
    const int before = Children();
    Pipe input(true);
    ASSERT_TRUE(input.read);
    const HANDLE handles[3] = {input.read, GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    Child child;
    EXPECT_FALSE(ChildStart(&child, kWaitsForInput, handles, 0));
    EXPECT_STREQ(child.failure, "cmd.exe /c set /p line=: did not start within 0 s (ended it)");
    EXPECT_EQ(Children(), before);
}

struct LateCase {
    const char* step;
    // Runs the step on a child that waits for input forever, with a short limit; true when in time.
    bool (*run)(Child& child, HANDLE output);
    const char* expected;  // after the command line
};

const LateCase kLateCases[] = {
    {"the end", [](Child& child, HANDLE) {
         DWORD code = 0;
         return ChildWait(&child, 1000, &code) != 0;
     },
     ": did not end within 1 s (ended it)"},
    {"an output line", [](Child& child, HANDLE output) {
         ChildWatch watch;
         if (!ChildWatchStart(&child, 1000, &watch)) return true;
         char byte;
         DWORD got = 0;
         const BOOL read = ReadFile(output, &byte, 1, &got, nullptr);
         const bool inTime = ChildWatchStop(&child, &watch, "wrote no line") != 0;
         EXPECT_FALSE(read && got == 1) << "the child wrote";
         return inTime;
     },
     ": wrote no line within 1 s (ended it)"},
};

TEST(ChildProcess, AnEndOrAnOutputLineThatMissesItsLimitEndsTheChildAndSaysSo)
{
    const std::string command = "cmd.exe /c set /p line=";
    for (const LateCase& c : kLateCases) {
        Pipe input(true), output(false);
        ASSERT_TRUE(input.read && output.write) << c.step;
        const HANDLE handles[3] = {input.read, output.write, output.write};
        Child child;
        ASSERT_TRUE(ChildStart(&child, kWaitsForInput, handles, kGenerousMs)) << c.step << ": " << child.failure;
        // The child holds the only write end of its output: a read ends when the child does.
        CloseHandle(output.write);
        output.write = nullptr;
        EXPECT_FALSE(c.run(child, output.read)) << c.step;
        EXPECT_EQ(child.failure, command + c.expected) << c.step;
        EXPECT_TRUE(Gone(child)) << c.step;
        ChildClose(&child);
    }
}

TEST(ChildProcess, AnOutputLineInTimeLeavesTheChildRunning)
{
    Pipe input(true), output(false);
    ASSERT_TRUE(input.read && output.write);
    const HANDLE handles[3] = {input.read, output.write, output.write};
    Child child;
    ASSERT_TRUE(ChildStart(&child, L"cmd.exe /c echo 4711& set /p line=", handles, kGenerousMs)) << child.failure;
    CloseHandle(output.write);
    output.write = nullptr;
    ChildWatch watch;
    ASSERT_TRUE(ChildWatchStart(&child, kGenerousMs, &watch)) << child.failure;
    char text[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(output.read, text, 4, &got, nullptr));
    EXPECT_TRUE(ChildWatchStop(&child, &watch, "wrote no line")) << child.failure;
    EXPECT_STREQ(text, "4711");
    EXPECT_FALSE(Gone(child));
    // Its input closed, it ends by itself.
    CloseHandle(input.write);
    input.write = nullptr;
    DWORD code = 0;
    EXPECT_TRUE(ChildWait(&child, kGenerousMs, &code)) << child.failure;
    ChildClose(&child);
}

} // namespace
} // namespace zk::test::testsupport_child_process
