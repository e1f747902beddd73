// What an identity answer looks like, and when two name the same instrument.
#include "io/identity_line.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::io_identity_line {
namespace {

// What Initialize takes for the identity answer, and the late replies of an earlier exchange it drops.
TEST(IdentityLine, OnlyALineShapedLikeAnIdentityIsOne)
{
    const struct { const char* line; bool shaped; } cases[] = {
        {"Zelkor,1853eY,SN000001,1.00", true},
        {"Zelkor,1853eY", true},
        {",1853eY,SN1,1.0", true},
        {"ZELKOR INSTRUMENTS,4101eYC AC SOURCE,SN1,2.0\r", true},
        {"Zelkor,4101eY,\"SN9\",2.7", true},      // a serial number written as a string
        {"Zelkor,4101eY,SN9,'fw 2.7'\r\n", true},
        {"Zelkor,1853eY,SN1,1.00 ", true},         // padding
        {"Zelkor\t,\t1853eY", true},
        {"Zelkor", false},             // an enumeration word, or an answer without fields
        {"3", false},
        {"230.5", false},
        {"1,2,3,4", false},            // a list of numbers
        {"+1.5E+02,-3.0E-01", false},  // numbers with exponents hold a letter only past the model
        {"1E3,2E-1", false},
        {"0,\"No error\"", false},     // an error-queue entry: the quotes are in the model's place
        {"-113,Undefined header", false},  // one without quotes: no maker is a number
        {"0,c17", false},              // answers joined by ",", the first a number
        {"+1.5E+02,Volt", false},
        {"\"Zelkor,1853eY\"", false},  // a string
        {"Zelkor,'1853eY',SN1", false},
        {"Zelkor,18\x01" "53eY", false},
        {"Zelkor,1853eY,SN\x01", false},  // control characters anywhere
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIdentityShaped(c.line), c.shaped) << "line \"" << c.line << "\"";
}

// Maker and model identify the instrument; what follows them may change.
TEST(IdentityLine, TheMakerAndTheModelNameTheInstrument)
{
    const char* kIdentity = "Zelkor,3501eY,SN000001,1.00";
    const struct { const char* other; bool same; } cases[] = {
        {"Zelkor,3501eY,SN000001,1.00", true},
        {"Zelkor,3501eY,SN000001,1.00 \r\n", true},
        {"Zelkor,3501eY,SN000002,1.01", true},
        {"Zelkor,3501eY,SN000001,1.00,build 7", true},
        {" Zelkor , 3501eY ,SN000001", true},
        {"Zelkor,3501eY", true},
        {"Zelkor,3501eY,\"SN1\",1.00", true},
        {"Zelkor,3501eY,SN000001,1.00;1", true},  // the answer to "*IDN?;*OPC?"
        {"Zelkor,3501eY;1", true},
        {"Zelkor,4101eY,SN000001,1.00", false},
        {"Zelkorr,3501eY,SN000001,1.00", false},
        {"zelkor,3501eY,SN000001,1.00", false},  // the maker's text as given, case and all
        {"Zelkor;3501eY", false},
        {"3501", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameInstrument(kIdentity, c.other), c.same) << "line \"" << c.other << "\"";
    EXPECT_FALSE(SameInstrument("", ""));
    EXPECT_FALSE(SameInstrument("1,2", "1,2"));  // no identity at all
}

// An instrument that joins its answers with "," rather than ";": the numbers after its identity, as
// Initialize read it, each after a ",".
TEST(IdentityLine, NumbersJoinedByCommasAfterTheIdentity)
{
    const char* kIdentity = "ZK,1,SN7,2.0";
    const struct { const char* line; long numbers; } cases[] = {
        {"ZK,1,SN7,2.0,0,0\r\n", 2},
        {"ZK,1,SN7,2.0,+0,32", 2},
        {"ZK,1,SN7,2.0,0", 1},
        {"ZK,1,SN7,2.0,0,0,0,0", 4},
        {"ZK,1,SN7,2.0", 0},
        {"ZK,1,SN7,2.0,", 0},
        {"ZK,1,SN7,2.0,0,", 0},
        {"ZK,1,SN7,2.0,0,x", 0},
        {"ZK,1,SN7,2.0;0;0", 0},   // joined by ";": the units' rule counts those
        {"ZK,1,SN8,2.1,0,0", 2},   // new serial and firmware text: the fields after the identity's four
        {"ZK,1,SN7,2.0,build 7,0", 0},
        {"ZK,2,SN7,2.0,0,0", 2},   // another instrument's: the fields after as many as the identity has
        {"ZK,1,\"SN,7\",2.0,0,0", 2},  // a comma in quoted text is no field's end
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NumbersAfterIdentityByComma(c.line, kIdentity), c.numbers) << "line \"" << c.line << "\"";
    EXPECT_EQ(NumbersAfterIdentityByComma("ZK,1,0,0", ""), 0);
    EXPECT_EQ(NumbersAfterIdentityByComma("1,2,3,4,5,6", kIdentity), 0);  // no identity at all
}

TEST(IdentityLine, TheIdentityQueryAlone)
{
    const struct { const char* text; bool query; } cases[] = {
        {"*IDN?", true}, {"*idn?", true}, {" *IDN?\r\n", true}, {"*IDN?\n", true},
        {"*IDN", false}, {"*IDN?;*CLS", false}, {"SYST:VERS?", false}, {"*IDN??", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIdentityQuery(c.text), c.query) << "text \"" << c.text << "\"";
}

TEST(IdentityLine, LinesAreQuotedPrintableAndShort)
{
    EXPECT_EQ(std::string(QuotedLine("771\r\n").view()), "'771'");
    EXPECT_EQ(std::string(QuotedLine(std::string("a\0b\x1b" "c", 5)).view()), "'a?b?c'");
    EXPECT_EQ(std::string(QuotedLine(std::string(100, 'x')).view()), "'" + std::string(80, 'x') + "...'");
    EXPECT_EQ(std::string(QuotedLine("").view()), "''");
}

} // namespace
} // namespace zk::test::io_identity_line
