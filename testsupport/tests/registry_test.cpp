// regsvr32 as registration tests run it: a failed run names its command line and its exit code. (A
// DLL that does not exist: nothing is registered.)
#include "testsupport/registry.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::testsupport_registry {
namespace {

TEST(Regsvr32, AFailedRunNamesTheCommandAndItsExitCode)
{
    struct Case {
        const wchar_t* switches;
        const char* command;
    } cases[] = {
        {L"", R"(regsvr32.exe /s "Z:\no-such-folder\none.dll")"},
        {L"/u", R"(regsvr32.exe /s /u "Z:\no-such-folder\none.dll")"},
    };
    for (const Case& c : cases) {
        const ::testing::AssertionResult result = RunRegsvr32(c.switches, L"Z:\\no-such-folder\\none.dll");
        EXPECT_FALSE(result) << c.command;
        EXPECT_EQ(std::string(result.message()).rfind(std::string(c.command) + ": exit code ", 0), 0u)
            << c.command << " gave: " << result.message();
    }
}

} // namespace
} // namespace zk::test::testsupport_registry
