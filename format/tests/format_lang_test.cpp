// The tokenizer: which kind each piece of format text is, where tokens end, what is refused, and
// what a token's spec holds.
#include "format/format_token.h"
#include "format/formatted_io.h"
#include "test_arrays.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace zk::test::format_format_lang {

using namespace zk::fmt;  // the layer under test

namespace {

// Expected tokens hold the text itself, while the parser reports a start and a length. The test
// cuts that range out of the format and compares the two, so a token boundary that is off by one
// character shows up as different text.
struct Tok {
    uint32_t kind;
    std::string text;
};

// One format with the outcome that both the parser and the checker of its direction must give. A
// refusal keeps the tokens cut before it: "100%" gives E_UNEXPECTED and still leaves the literal
// "100".
struct TokenCase {
    Dir dir;
    const char* format;
    HRESULT hr;
    std::vector<Tok> tokens;  // on failure: the tokens before the refused text
};

// The same characters can mean different things in the two directions, so a row holds only for its
// own Dir. "%(;,)d" is refused for writing and is a list for reading; "#" is refused in "%#x" when
// writing but accepted in "%#s" when reading. A comma after a finished token is literal text, as
// in "%d,%$Ct", while a comma before the conversion letter makes a list, as in "%,$Shd".
const TokenCase kTokenCases[] = {
    {Dir::Write, "VOLT %0.15lg", S_OK, {{kWLiteral, "VOLT "}, {kWReal, "%0.15lg"}}},
    {Dir::Write, "%%", S_OK, {{kWLiteral, "%%"}}},
    {Dir::Write, "50%%", S_OK, {{kWLiteral, "50"}, {kWLiteral, "%%"}}},
    {Dir::Write, "100%", E_UNEXPECTED, {{kWLiteral, "100"}}},
    {Dir::Write, "VOLT %", E_UNEXPECTED, {{kWLiteral, "VOLT "}}},
    {Dir::Write, "A\nB", S_OK, {{kWLiteral, "A\nB"}}},
    {Dir::Write, "TRAC:DATA %$Bs,%1.2,$Slf", S_OK,
     {{kWLiteral, "TRAC:DATA "}, {kWString, "%$Bs"}, {kWLiteral, ","}, {kWRealList, "%1.2,$Slf"}}},
    {Dir::Write, "INIT:CONT:NAME TRAN,%{VARIANT_BOOL}s", S_OK,
     {{kWLiteral, "INIT:CONT:NAME TRAN,"}, {kWEnum, "%{VARIANT_BOOL}s"}}},
    {Dir::Write, "%{ VARIANT_BOOL }-12s", S_OK, {{kWEnum, "%{ VARIANT_BOOL }-12s"}}},
    {Dir::Write, "%{Mode},*$Ss", S_OK, {{kWEnumList, "%{Mode},*$Ss"}}},
    {Dir::Write, "%D", E_UNEXPECTED, {}},
    {Dir::Write, "%#x", E_UNEXPECTED, {}},
    {Dir::Write, "%lld", E_UNEXPECTED, {}},
    {Dir::Write, "%I64d", E_UNEXPECTED, {}},
    {Dir::Write, "%p", E_UNEXPECTED, {}},
    {Dir::Write, "%X", E_UNEXPECTED, {}},
    {Dir::Write, "%[abc]", E_UNEXPECTED, {}},
    {Dir::Write, "%.d", E_UNEXPECTED, {}},
    {Dir::Write, "%99999999999d", E_UNEXPECTED, {}},
    {Dir::Write, "%Id", S_OK, {{kWInteger, "%Id"}}},
    {Dir::Write, "%(;)d", S_OK, {{kWIntegerList, "%(;)d"}}},
    {Dir::Write, "%(;,)d", E_UNEXPECTED, {}},
    {Dir::Write, "%*.*f", S_OK, {{kWReal, "%*.*f"}}},
    {Dir::Write, "%0*d", S_OK, {{kWInteger, "%0*d"}}},
    {Dir::Write, "%-+ 0@H 8.3hx", S_OK, {{kWInteger, "%-+ 0@H 8.3hx"}}},
    {Dir::Write, "%(s)3hd", S_OK, {{kWIntegerList, "%(s)3hd"}}},
    {Dir::Write, "%,5d", S_OK, {{kWIntegerList, "%,5d"}}},
    {Dir::Write, "%3b%2hB", S_OK, {{kWDefiniteBlock, "%3b"}, {kWIndefiniteBlock, "%2hB"}}},
    {Dir::Write, "%$SZB", S_OK, {{kWIndefiniteBlock, "%$SZB"}}},
    {Dir::Write, "%2!olhy", S_OK, {{kWRaw, "%2!olhy"}}},
    {Dir::Write, "%-4c", S_OK, {{kWCharacter, "%-4c"}}},
    {Dir::Write, "%,2Qs", S_OK, {{kWStringList, "%,2Qs"}}},
    {Dir::Write, "%-20.8$CQs", S_OK, {{kWString, "%-20.8$CQs"}}},
    {Dir::Write, "%+s", E_UNEXPECTED, {}},
    {Dir::Write, "%{}s", E_UNEXPECTED, {}},
    {Dir::Read, "%(;,)d", S_OK, {{kRIntegerList, "%(;,)d"}}},
    {Dir::Read, "%*d", S_OK, {{kRInteger, "%*d"}}},
    {Dir::Read, "%#s", S_OK, {{kRString, "%#s"}}},
    {Dir::Read, "%[^,]", S_OK, {{kRCharSet, "%[^,]"}}},
    {Dir::Read, "%[#]", S_OK, {{kRCharSet, "%[#]"}}},
    {Dir::Read, "%T%t%c", S_OK, {{kRLine, "%T"}, {kRRest, "%t"}, {kRCharacter, "%c"}}},
    {Dir::Read, "%d,%$Ct", S_OK, {{kRInteger, "%d"}, {kRLiteral, ","}, {kRRest, "%$Ct"}}},
    {Dir::Read, "%,$Shd", S_OK, {{kRIntegerList, "%,$Shd"}}},
    {Dir::Read, "%{VARIANT_BOOL}[^,]", S_OK, {{kREnumCharSet, "%{VARIANT_BOOL}[^,]"}}},
    {Dir::Read, "%{Mode},#s", S_OK, {{kREnumList, "%{Mode},#s"}}},
    {Dir::Read, "%{Mode}s", S_OK, {{kREnum, "%{Mode}s"}}},
    {Dir::Read, "%*#$Sb", S_OK, {{kRBlock, "%*#$Sb"}}},
    {Dir::Read, "%!ol$Shy", S_OK, {{kRRaw, "%!ol$Shy"}}},
    {Dir::Read, "%,3$S$BQs", S_OK, {{kRStringList, "%,3$S$BQs"}}},
    {Dir::Read, "%$BQs", S_OK, {{kRString, "%$BQs"}}},
    {Dir::Read, "%QT", E_UNEXPECTED, {}},  // only a word is quoted
    {Dir::Read, "%B", E_UNEXPECTED, {}},
    {Dir::Read, "%-d", E_UNEXPECTED, {}},
    {Dir::Read, "%.2f", E_UNEXPECTED, {}},
    {Dir::Read, "abc%", E_UNEXPECTED, {{kRLiteral, "abc"}}},
    {Dir::Read, "%[abc", E_UNEXPECTED, {}},
};

// Runs each row through the parser for its direction, compares status, token count, kinds and
// text, then asks the checker for the same verdict.
TEST(FormatLanguage, CutsFormatsIntoTokensOfTheFirstKindThatFits)
{
    for (const TokenCase& c : kTokenCases) {
        std::vector<FormatToken> tokens;
        const HRESULT hr =
            c.dir == Dir::Write ? ParsePrintfFormat(c.format, tokens) : ParseScanfFormat(c.format, tokens);
        const std::string what = std::string(c.dir == Dir::Write ? "write " : "read ") + Escaped(c.format);
        EXPECT_EQ(c.hr, hr) << what;
        // The count has to match before the loop below indexes c.tokens with positions taken from
        // tokens. A mismatch leaves the whole test, so later rows do not run.
        ASSERT_EQ(c.tokens.size(), tokens.size()) << what;
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(c.tokens[i].kind, tokens[i].kind) << what << " token " << i;
            EXPECT_EQ(c.tokens[i].text, std::string_view(c.format).substr(tokens[i].start, tokens[i].length))
                << what << " token " << i;
        }
        // The checker takes only the format and returns only a status. It has to agree with the
        // parser on each row, otherwise a format could pass the check and then be refused when
        // used.
        const HRESULT check = c.dir == Dir::Write ? CheckPrintfFormat(c.format) : CheckScanfFormat(c.format);
        EXPECT_EQ(c.hr, check) << what << " (checker)";
    }
}

// The callback fills in a default FormatSpec, so a part it does not set is expected to keep its
// default. A row therefore also fails when the matcher sets something the token does not contain.
struct SpecCase {
    Dir dir;
    const char* token;
    void (*expect)(FormatSpec&);  // sets the parts the token has; text is not compared
};

// The place of a number decides its meaning. Before the separators it is a width, after them it is
// a count: "%10(,s)3$Cs" has width 10 and count 3. Separators are kept as the codes written in the
// token, here ",s", and are not decoded at this stage.
const SpecCase kSpecCases[] = {
    {Dir::Write, "%0.15lg", [](FormatSpec& s) {
         // The 0 is the zero flag and not a width, so width keeps its default and only the 15
         // after the point is stored as precision.
         s.kind = kWReal; s.zero = true; s.size = 'l'; s.conv = 'g'; s.precision = 15;
     }},
    {Dir::Write, "%*.*f", [](FormatSpec& s) {
         // Stars are recorded as flags only; the numbers come from the arguments when the text is
         // written.
         s.kind = kWReal; s.widthArg = true; s.precisionArg = true; s.conv = 'f';
     }},
    {Dir::Write, "% d", [](FormatSpec& s) { s.kind = kWInteger; s.space = true; s.conv = 'd'; }},
    {Dir::Write, "%@H08d", [](FormatSpec& s) {
         // The 0 still counts as the zero flag when it follows the "@H" modifier, which leaves 8
         // as the width.
         s.kind = kWInteger; s.zero = true; s.modifier = 'H'; s.conv = 'd'; s.width = 8;
     }},
    {Dir::Write, "%1.2,$Slf", [](FormatSpec& s) {
         // No number follows the comma, so count keeps its default and the array is left to supply
         // the length.
         s.kind = kWRealList; s.safeArray = true; s.size = 'l'; s.conv = 'f'; s.width = 1; s.precision = 2;
         s.separators = ",";
     }},
    {Dir::Write, "%(;)5d", [](FormatSpec& s) {
         s.kind = kWIntegerList; s.conv = 'd'; s.count = 5; s.separators = ";";
     }},
    {Dir::Write, "%,Id", [](FormatSpec& s) {
         // A list with neither a count nor "$S" still matches as a token.
         s.kind = kWIntegerList; s.size = 'I'; s.conv = 'd'; s.separators = ",";
     }},
    {Dir::Write, "%{ VARIANT_BOOL }-12s", [](FormatSpec& s) {
         // The blanks inside the braces are not part of the type name.
         s.kind = kWEnum; s.minus = true; s.conv = 's'; s.width = 12; s.typeName = "VARIANT_BOOL";
     }},
    {Dir::Write, "%2!olhy", [](FormatSpec& s) {
         s.kind = kWRaw; s.littleEndian = true; s.size = 'h'; s.conv = 'y'; s.count = 2;
     }},
    {Dir::Write, "%-8.3$BQs", [](FormatSpec& s) {
         s.kind = kWString; s.minus = true; s.source = 'B'; s.quote = 'Q'; s.conv = 's'; s.width = 8;
          s.precision = 3;
     }},
    {Dir::Read, "%*d", [](FormatSpec& s) { s.kind = kRInteger; s.suppress = true; s.conv = 'd'; }},
    {Dir::Read, "%#s", [](FormatSpec& s) { s.kind = kRString; s.widthArg = true; s.conv = 's'; }},
    {Dir::Read, "%@Q5ld", [](FormatSpec& s) {
         // This Q belongs to "@" and goes into modifier; quote keeps its default.
         s.kind = kRInteger; s.modifier = 'Q'; s.size = 'l'; s.conv = 'd'; s.width = 5;
     }},
    {Dir::Read, "%10(,s)3$Cs", [](FormatSpec& s) {
         s.kind = kRStringList; s.source = 'C'; s.conv = 's'; s.width = 10; s.count = 3; s.separators = ",s";
     }},
    {Dir::Read, "%3[0-9]", [](FormatSpec& s) { s.kind = kRCharSet; s.conv = '['; s.width = 3; s.charSet = "0-9"; }},
    {Dir::Read, "%{VARIANT_BOOL},#$Ss", [](FormatSpec& s) {
         // After the separators "#" asks for the count from an argument, whereas in "%#s" it asks
         // for the width. It can stand together with "$S".
         s.kind = kREnumList; s.safeArray = true; s.countArg = true; s.conv = 's'; s.separators = ",";
          s.typeName = "VARIANT_BOOL";
     }},
};

// Matches each token alone and compares the resulting spec field by field, so a failure names the
// exact part that differs.
TEST(FormatLanguage, TokenSpecsCarryEveryPart)
{
    for (const SpecCase& c : kSpecCases) {
        FormatSpec s;
        const size_t n = MatchToken(c.dir, c.token, s);
        FormatSpec e;
        c.expect(e);
        // The matcher returns how many characters it took. A shorter match would mean the spec
        // describes only a prefix of the token, so the fields are compared only after the full
        // length is confirmed.
        ASSERT_EQ(std::string_view(c.token).size(), n) << c.token;
        EXPECT_EQ(e.kind, s.kind) << c.token;
        EXPECT_EQ(e.minus, s.minus) << c.token;
        EXPECT_EQ(e.plus, s.plus) << c.token;
        EXPECT_EQ(e.zero, s.zero) << c.token;
        EXPECT_EQ(e.space, s.space) << c.token;
        EXPECT_EQ(e.suppress, s.suppress) << c.token;
        EXPECT_EQ(e.safeArray, s.safeArray) << c.token;
        EXPECT_EQ(e.littleEndian, s.littleEndian) << c.token;
        EXPECT_EQ(e.widthArg, s.widthArg) << c.token;
        EXPECT_EQ(e.precisionArg, s.precisionArg) << c.token;
        EXPECT_EQ(e.countArg, s.countArg) << c.token;
        EXPECT_EQ(e.modifier, s.modifier) << c.token;
        EXPECT_EQ(e.source, s.source) << c.token;
        EXPECT_EQ(e.quote, s.quote) << c.token;
        EXPECT_EQ(e.size, s.size) << c.token;
        EXPECT_EQ(e.conv, s.conv) << c.token;
        EXPECT_EQ(e.width, s.width) << c.token;
        EXPECT_EQ(e.precision, s.precision) << c.token;
        EXPECT_EQ(e.count, s.count) << c.token;
        EXPECT_EQ(e.separators, s.separators) << c.token;
        EXPECT_EQ(e.typeName, s.typeName) << c.token;
        EXPECT_EQ(e.charSet, s.charSet) << c.token;
    }
}

// The letters s, t, r and n stand for blank, tab, carriage return and line feed; the three
// punctuation marks stand for themselves. Order is kept, so seven codes give seven characters.
TEST(FormatLanguage, SeparatorCodesStandForTheirCharacters)
{
    const SeparatorSet set = DecodeSeparators(",;:strn");
    // The string is built from the pointer and the size, so the comparison does not rely on a
    // terminator after the characters.
    EXPECT_EQ(std::string(",;: \t\r\n"), std::string(set.chars, set.size));
}

} // namespace
} // namespace zk::test::format_format_lang
