#include "trace/xml_text.h"
#include "base/resource.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace zk::test::trace_xml_text {
namespace {

TEST(XmlText, EscapesWideText)
{
    struct Row { std::wstring in; std::string out; } rows[] = {
        {L"plain", "plain"},
        {L"&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
        {L"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {std::wstring(L"x\0y", 3), "x\xe2\x90\x80y"},            // NUL as U+2400
        {L"\x01\x1f", "\xe2\x90\x81\xe2\x90\x9f"},               // other C0 controls as their signs
        {L"\u00b5\u03a9\u20ac", "\xc2\xb5\xce\xa9\xe2\x82\xac"},
        {L"\xd83d\xde00", "\xf0\x9f\x98\x80"},                   // a surrogate pair is one character
        {L"\xd83d" L"a", "\xef\xbf\xbd" "a"},                    // a lone high surrogate
        {L"\xde00", "\xef\xbf\xbd"},                             // a lone low surrogate
        {L"\xfffe\xffff", "\xef\xbf\xbd\xef\xbf\xbd"},
        {L"?>]]>", "?&gt;]]&gt;"},
    };
    for (const auto& row : rows) {
        CStrA out;
        zk::AppendXmlEscaped(out, row.in.data(), row.in.size());
        EXPECT_EQ(std::string(out.view()), row.out) << "input of " << row.in.size() << " units, first "
                                                    << static_cast<unsigned>(row.in[0]);
    }
}

TEST(XmlText, EscapesAnsiTextThroughTheCodePage)
{
    // wine's default ANSI code page is 1252: 0xB5 is the micro sign, 0x80 the euro sign.
    struct Row { std::string in, out; } rows[] = {
        {"C:\\a&b\\\"x\".xslt", "C:\\a&amp;b\\&quot;x&quot;.xslt"},
        {"5\xb5" "A", "5\xc2\xb5" "A"},
        {"\x80<", "\xe2\x82\xac&lt;"},
        {"\x07", "\xe2\x90\x87"},
    };
    for (const auto& row : rows) {
        CStrA out;
        zk::AppendXmlEscapedAnsi(out, row.in);
        EXPECT_EQ(std::string(out.view()), row.out) << row.in;
    }
}

TEST(XmlText, Utf8BackToBstr)
{
    zk::UniqueBstr b(zk::BstrFromUtf8("a\xc2\xb5\xf0\x9f\x98\x80"));
    EXPECT_STREQ(b.get(), L"a\u00b5\xd83d\xde00");
    zk::UniqueBstr empty(zk::BstrFromUtf8(""));
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(XmlText, NumberForms)
{
    struct Row { CStrA actual; const char* expected; } rows[] = {
        {zk::FormatInt(0), "0"},
        {zk::FormatInt(-2147483647 - 1), "-2147483648"},
        {zk::FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {zk::FormatUnsigned(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {zk::FormatDouble15g(5.0), "5"},
        {zk::FormatDouble15g(0.1), "0.1"},
        {zk::FormatDouble15g(1e21), "1e+21"},
        {zk::FormatDouble15g(1.0 / 3), "0.333333333333333"},
        {zk::FormatDouble15g(-1e-7), "-1e-07"},
        {zk::FormatExponent(1.523e-3), "1.523000e-03"},
        {zk::FormatExponent(0), "0.000000e+00"},
        {zk::FormatExponent(12345.678), "1.234568e+04"},
        {zk::FormatHResult(0), "0x00000000"},
        {zk::FormatHResult(static_cast<HRESULT>(0x80047058)), "0x80047058"},
        {zk::FormatHResult(0x00047065), "0x00047065"},
        {zk::FormatHResult(static_cast<HRESULT>(0xABCDEF01)), "0xABCDEF01"},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(std::string(rows[i].actual.view()), rows[i].expected) << "row " << i;
}

TEST(XmlText, NumbersIgnoreTheLocale)
{
    const char* set = std::setlocale(LC_ALL, "German_Germany.1252");
    if (!set) set = std::setlocale(LC_ALL, "de-DE");
    ASSERT_NE(set, nullptr) << "no comma-decimal locale here";
    EXPECT_EQ(std::string(zk::FormatDouble15g(230.5).view()), "230.5");
    EXPECT_EQ(std::string(zk::FormatExponent(1.5e-3).view()), "1.500000e-03");
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace zk::test::trace_xml_text
