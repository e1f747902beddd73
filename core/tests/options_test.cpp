// The option-string grammar: pair splitting, the DriverSetup keyword, boolean words, leading integers.
#include "core/hex.h"
#include "core/options.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::core_options {
namespace {

// Renders the pairs in list order as [name=value] with nothing between them, so one string
// comparison covers the count, the order and the exact trimming. An empty list gives an empty
// string, and a stray blank would show inside the brackets.
std::string Show(const std::vector<std::pair<CStrA, CStrA>>& pairs)
{
    std::string s;
    for (const auto& [n, v] : pairs) {
        s.push_back('[');
        s.append(n.view());
        s.push_back('=');
        s.append(v.view());
        s.push_back(']');
    }
    return s;
}

TEST(OptionPairs, SplitAsTheGrammarSays)
{
    // A pair lacking its name, its value or the equals sign is dropped without disturbing its
    // neighbours, and repeated names are kept in order. A second equals sign ends the value, so
    // "a=b=c" gives b, while a blank inside a value stays, so "a=b c=d" gives "b c".
    struct Case { const char* text; const char* expected; } cases[] = {
        {"", ""},
        {"Simulate=true", "[Simulate=true]"},
        {" Simulate = True ,RangeCheck= vi_false , QueryInstrStatus=1", "[Simulate=True][RangeCheck=vi_false][QueryInstrStatus=1]"},
        {"Cache=, Simulate=true", "[Simulate=true]"},
        {"Simulate", ""},
        {"a=b=c", "[a=b]"},
        {"a=b c=d", "[a=b c]"},
        {"=x, y=", ""},
        {",,a=1,,b=2,", "[a=1][b=2]"},
        {"a=1,a=2", "[a=1][a=2]"},
        {"x,y=2", "[y=2]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(SplitOptionPairs(c.text)), c.expected) << "text '" << c.text << "'";
}

TEST(OptionPairs, DriverSetupKeywordSplitsTheString)
{
    // The keyword matches in any letter case and takes everything after its equals sign, commas
    // included. The part before it keeps its trailing comma and blank. At the very end of the text
    // the keyword counts even without an equals sign, but "DRIVERSETUP x=1" is left whole.
    struct Case { const char* text; bool has; const char* ivi; const char* setup; } cases[] = {
        {"Simulate=true", false, "Simulate=true", ""},
        {"RangeCheck=true DRIVERSETUP=Model:1853eY", true, "RangeCheck=true ", "Model:1853eY"},
        {"Simulate=true, driversetup =Model=1853eY, NumPhases:3", true, "Simulate=true, ", "Model=1853eY, NumPhases:3"},
        {"DriverSetup=Model=1853eY, Simulate=true", true, "", "Model=1853eY, Simulate=true"},
        {"DRIVERSETUP x=1", false, "DRIVERSETUP x=1", ""},
        {"a=1, DriverSetup   ", true, "a=1, ", ""},
        {"DriverSetup= ", true, "", " "},
    };
    for (const Case& c : cases) {
        SplitOptionString s = SplitAtDriverSetup(c.text);
        EXPECT_EQ(s.hasDriverSetup, c.has) << c.text;
        EXPECT_EQ(std::string(s.iviPart), c.ivi) << c.text;
        EXPECT_EQ(std::string(s.driverSetup), c.setup) << c.text;
    }
}

TEST(OptionPairs, BooleanWordsAndLeadingIntegers)
{
    struct Bool { const char* text; bool ok; bool value; } bools[] = {
        {"true", true, true}, {"VI_TRUE", true, true}, {"1", true, true}, {"TRUE", true, true},
        {"false", true, false}, {"vi_false", true, false}, {"0", true, false},
        {"yes", false, false}, {"", false, false}, {"10", false, false}, {" true", false, false},
    };
    for (const Bool& b : bools) {
        // Starting from the opposite of the expected value makes a parser that reports success
        // without storing a result fail the check.
        bool v = !b.value;
        EXPECT_EQ(ParseOptionBool(b.text, v), b.ok) << b.text;
        if (b.ok) {
            EXPECT_EQ(v, b.value) << b.text;
        }
    }
    // Reading stops at the first character that is not a digit, so "1e6" gives 1. Numbers too
    // large for a 32-bit long stop at its limits; the lower one is written as a subtraction
    // because 2147483648 does not fit that type.
    struct Int { const char* text; long value; } ints[] = {
        {"1e6", 1}, {"19200", 19200}, {"-3x", -3}, {"+7", 7}, {"abc", 0}, {"", 0},
        {"99999999999999999999", 2147483647L}, {"-99999999999999999999", -2147483647L - 1},
    };
    for (const Int& i : ints) EXPECT_EQ(LeadingInteger(i.text), i.value) << i.text;
}

TEST(Hex32, EightDigitsMostSignificantPairFirst)
{
    struct Case { const char* text; bool ok; uint32_t value; } cases[] = {
        {"0A1B2C3D", true, 0x0A1B2C3Du},
        {"0a1B2c3D", true, 0x0A1B2C3Du},
        {"FFFFFFFF", true, 0xFFFFFFFFu},
        {"0A1B2C3D99", true, 0x0A1B2C3Du},   // eight characters are read, the rest is not looked at
        {"0AG12345", false, 0x0A000000u},    // the bytes before the bad digit stay
        {"0A1B", false, 0x0A1B0000u},        // too short: nothing past the end is read
        {"", false, 0u},
        {" 0A1B2C3", false, 0u},
    };
    for (const Case& c : cases) {
        // The filler matches no expected value, so the check after a refusal proves that the
        // output is written then too: empty text must leave 0, not the filler.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(ParseHex32(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

} // namespace
} // namespace zk::test::core_options
