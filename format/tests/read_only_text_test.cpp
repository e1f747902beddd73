#include "format/read_only_text.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace zk::test::format_read_only_text {
namespace {

char g_writable[] = "VOLT %0.15lg";
const char g_constant[] = "VOLT %0.15lg";

// The caches skip comparing text only where it cannot change: a false "yes" would let a reused
// buffer be taken for the text it held before.
TEST(ReadOnlyImageText, OnlyTheImagesConstantDataQualifies)
{
    char stack[] = "VOLT %0.15lg";
    const auto heap = std::make_unique<char[]>(16);
    std::strcpy(heap.get(), "VOLT %0.15lg");
    const struct {
        const char* what;
        const void* text;
        size_t size;
        bool readOnly;
    } cases[] = {
        {"string literal", "VOLT %0.15lg", 13, true},
        {"constant array", g_constant, sizeof g_constant, true},
        {"writable global", g_writable, sizeof g_writable, false},
        {"stack buffer", stack, sizeof stack, false},
        {"heap buffer", heap.get(), 13, false},
        {"null", nullptr, 1, false},
        {"constant array running past every section", g_constant, static_cast<size_t>(-1) / 2, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.readOnly, IsReadOnlyImageText(c.text, c.size)) << c.what;
}

} // namespace
} // namespace zk::test::format_read_only_text
