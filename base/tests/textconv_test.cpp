#include "base/textconv.h"
#include <gtest/gtest.h>

namespace zk::test::base_textconv {
namespace {

TEST(TextConv, RoundTripsThroughTheAnsiCodePage)
{
    // 0xB5 is the micro sign in code page 1252, wine's default ANSI code page.
    const char text[] = "I=5\xb5" "A";
    zk::UniqueBstr b(zk::BstrFromA(text));
    ASSERT_TRUE(b);
    EXPECT_EQ(SysStringLen(b.get()), 5u);
    EXPECT_EQ(b.get()[3], L'\u00b5');
    EXPECT_EQ(zk::AFromBstr(b.get()), text);
}

TEST(TextConv, EmptyAndNullAndEmbeddedNul)
{
    zk::UniqueBstr empty(zk::BstrFromA(""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
    EXPECT_TRUE(zk::AFromBstr(nullptr).empty());

    zk::UniqueBstr nul(zk::BstrFromA(std::string_view("a\0b", 3)));
    EXPECT_EQ(SysStringLen(nul.get()), 3u);
    EXPECT_EQ(zk::AFromBstr(nul.get()).size(), 3u);
}

TEST(TextConv, OutParameterFormChecksPointer)
{
    EXPECT_EQ(zk::BstrFromA("x", nullptr), E_POINTER);
    zk::UniqueBstr b;
    EXPECT_EQ(zk::BstrFromA("x", b.put()), S_OK);
    EXPECT_EQ(zk::AFromBstr(b.get()), "x");
    EXPECT_EQ(zk::BstrFromA("yz", b.put()), S_OK);  // put() freed the first one
    EXPECT_EQ(zk::AFromBstr(b.get()), "yz");
}

} // namespace
} // namespace zk::test::base_textconv
