#include "base/cstr.h"
#include "base/hashmap.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::base_cstr {
namespace {

TEST(CStrA, CopiesShareUntilOneChanges)
{
    CStrA a("VOLT");
    CStrA b(a);
    EXPECT_TRUE(a.SharesBufferWith(b));
    b += " 230";
    EXPECT_FALSE(a.SharesBufferWith(b));
    EXPECT_EQ(a, "VOLT");
    EXPECT_EQ(b, "VOLT 230");
}

TEST(CStrA, AppendOfItsOwnTextSurvivesGrowth)
{
    CStrA s("abc");
    for (int i = 0; i < 6; ++i) s.Append(s.c_str(), s.size());
    EXPECT_EQ(s.size(), 3u * 64u);
    EXPECT_EQ(s.view().substr(0, 6), "abcabc");
}

TEST(CStrA, KeepsEmbeddedNulsAndAlwaysTerminates)
{
    CStrA s("a\0b", 3);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.c_str()[3], '\0');
    s.Truncate(1);
    EXPECT_EQ(s, "a");
    EXPECT_STREQ(CStrA().c_str(), "");
    EXPECT_STREQ(CStrA(static_cast<const char*>(nullptr)).c_str(), "");
}

TEST(CStrA, GetBufferSetLengthKeepsPrefixAndZeroFills)
{
    CStrA s("xy");
    CStrA shared(s);
    char* p = s.GetBufferSetLength(4);
    EXPECT_EQ(p[0], 'x');
    EXPECT_EQ(p[2], '\0');
    EXPECT_EQ(shared, "xy");
}

// The member frame formats every command into one kept string: a private buffer is written again in
// place, while a copy still held elsewhere (a command a hook kept) must keep its text.
TEST(CStrA, ClearKeepingBufferReusesOnlyAPrivateBuffer)
{
    CStrA s("VOLT 230.5");
    const char* buffer = s.c_str();
    s.ClearKeepingBuffer();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.c_str()[0], '\0');
    s += "FREQ 50";
    EXPECT_EQ(s.c_str(), buffer) << "a private buffer is reused";
    EXPECT_EQ(s, "FREQ 50");

    CStrA kept(s);
    s.ClearKeepingBuffer();
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.SharesBufferWith(kept));
    s += "OUTP ON";
    EXPECT_EQ(kept, "FREQ 50") << "the copy's text is its own";
    EXPECT_EQ(s, "OUTP ON");

    CStrA none;
    none.ClearKeepingBuffer();
    EXPECT_STREQ(none.c_str(), "");
}

// A secret's text goes from the buffer itself, so no copy sharing it keeps it either; the buffer
// stays for the next text.
TEST(CStrA, WipeZeroesTheTextForEveryCopyAndKeepsTheBuffer)
{
    CStrA s("CAL:PASS 8259.125");
    const char* buffer = s.c_str();
    const size_t length = s.size();
    CStrA copy(s);
    s.Wipe();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(copy.empty()) << "a copy sharing the buffer is emptied too";
    EXPECT_EQ(std::string(buffer, length + 1), std::string(length + 1, '\0')) << "every byte of the text zeroed";
    copy = CStrA();
    s += "FREQ 50";
    EXPECT_EQ(s.c_str(), buffer) << "the buffer is kept";

    CStrA none;
    none.Wipe();
    EXPECT_STREQ(none.c_str(), "");
}

TEST(Hash, ExactHashIs33TimesPlusSignedByte)
{
    struct { const char* text; uint32_t expected; } cases[] = {
        {"", 0u},
        {"a", 97u},
        {"ab", 97u * 33u + 98u},
        {"\xff", 0xFFFFFFFFu},  // the byte counts as -1
    };
    for (const auto& c : cases)
        EXPECT_EQ(zk::HashExact(c.text), c.expected) << "text: " << c.text;
}

TEST(Maps, ExactKeysDistinguishCaseNoCaseKeysDoNot)
{
    zk::ExactMap<int> exact{{CStrA("1853eY"), 1}};
    EXPECT_NE(zk::Find(exact, "1853eY"), nullptr);
    EXPECT_EQ(zk::Find(exact, "1853EY"), nullptr);
    EXPECT_EQ(zk::Find(exact, " 1853eY"), nullptr);

    zk::NoCaseMap<int> nocase{{CStrA("IZelkorACPwrInstrument.Mode"), 2}};
    ASSERT_NE(zk::Find(nocase, "izelkoracpwrinstrument.MODE"), nullptr);
    EXPECT_EQ(*zk::Find(nocase, "izelkoracpwrinstrument.MODE"), 2);
}

} // namespace
} // namespace zk::test::base_cstr
