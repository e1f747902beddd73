// The "*IDN?" reply: its fields, the model clean-up and the family pattern.
#include "core/identification.h"
#include <gtest/gtest.h>

namespace zk::test::core_identification {
namespace {

// The fields are found by position. An empty one keeps its place, so "Zelkor,,123,1.0" has no
// model but still the serial number 123. Missing fields at the end are empty, anything after the
// fourth is dropped, and blanks, tabs and the carriage return around a field are trimmed.
TEST(Identification, FieldsKeepTheirPlaces)
{
    const struct { const char* reply; const char* manufacturer; const char* model; const char* serial; const char* firmware; } cases[] = {
        {"Zelkor,1853eY,SN000001,1.00", "Zelkor", "1853eY", "SN000001", "1.00"},
        {" Zelkor , 1853eY ,\tSN1 , 2.0 \r", "Zelkor", "1853eY", "SN1", "2.0"},
        {"Zelkor,,123,1.0", "Zelkor", "", "123", "1.0"},
        {",,,", "", "", "", ""},
        {",1853eY,SN1,1.0", "", "1853eY", "SN1", "1.0"},
        {"Zelkor,1853eY", "Zelkor", "1853eY", "", ""},
        {"Zelkor", "Zelkor", "", "", ""},
        {"", "", "", "", ""},
        {"Zelkor,1853eY,SN1,1.0,extra,more", "Zelkor", "1853eY", "SN1", "1.0"},
        {"Zelkor,1853eY,SN1,", "Zelkor", "1853eY", "SN1", ""},
    };
    for (const auto& c : cases) {
        const IdentificationFields f = SplitIdentification(c.reply);
        EXPECT_EQ(f.manufacturer, c.manufacturer) << "reply \"" << c.reply << "\"";
        EXPECT_EQ(f.model, c.model) << "reply \"" << c.reply << "\"";
        EXPECT_EQ(f.serialNumber, c.serial) << "reply \"" << c.reply << "\"";
        EXPECT_EQ(f.firmwareRevision, c.firmware) << "reply \"" << c.reply << "\"";
    }
}

// The suffix is " AC SOURCE" with its blank and in capitals, at the end once trailing blanks are
// gone. It is removed a single time, so a doubled suffix leaves one behind.
TEST(Identification, ModelCleanUpRemovesOnlyTheWholeSuffix)
{
    const struct { const char* model; const char* expected; } cases[] = {
        {"1853eY AC SOURCE", "1853eY"},
        {"1853eY AC SOURCE  ", "1853eY"},
        {"1853eY   AC SOURCE", "1853eY"},
        {"4101eYC", "4101eYC"},
        {"ORV-A", "ORV-A"},
        {"ZQ42-1", "ZQ42-1"},
        {"1853eYACSOURCE", "1853eYACSOURCE"},
        {"1853eY ac source", "1853eY ac source"},
        {"1853eY AC SOURCE AC SOURCE", "1853eY AC SOURCE"},
        {" AC SOURCE", "AC SOURCE"},  // the field is trimmed first: no blank before the words
        {"AC SOURCE", "AC SOURCE"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanModel(c.model), c.expected) << "model \"" << c.model << "\"";
}

TEST(Identification, FamilyPattern)
{
    // The whole text has to match, in either case: ORV, exactly four digits, A, one digit from 1
    // to 3, and optionally a B. ORV1234A2B fits, while ORV1234A2C and ORV12345A2 do not.
    const struct { const char* model; bool matches; } cases[] = {
        {"ORV1234A1", true},   {"ORV1234A2B", true}, {"orv0000a3b", true}, {"Orv9999A3", true},
        {"ORV1234A4", false},  {"ORV1234A0", false}, {"ORV12345A2", false}, {"ORV123A2", false},
        {"ORV1234A2BB", false}, {"ORV1234A2C", false}, {"ORV-1234A2", false}, {"XORV1234A2", false},
        {"ORV1234B2", false},  {"ORV12X4A2", false}, {"", false},            {"ORV1234A", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFamilyPattern(c.model), c.matches) << "model \"" << c.model << "\"";
}

} // namespace
} // namespace zk::test::core_identification
