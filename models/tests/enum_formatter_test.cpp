#include "models/enum_formatter.h"
#include "testsupport/recording_reporter.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <optional>

namespace zk::test::models_enum_formatter {
namespace {

struct Member {
    const char* called;    // as called, for the reports
    const char* fullName;  // selects the converter
};
constexpr Member kDisplayPutMode{"put_Mode", "IZelkorACPwrDisplay.Mode"};
constexpr Member kDisplayGetMode{"get_Mode", "IZelkorACPwrDisplay.Mode"};
constexpr Member kOutputPutMode{"put_Mode", "IZelkorACPwrOutput.Mode"};
constexpr Member kInstrumentPutMode{"put_Mode", "IZelkorACPwrInstrument.Mode"};
constexpr Member kInstrumentGetMode{"get_Mode", "IZelkorACPwrInstrument.Mode"};
constexpr Member kPutActivePhase{"put_ActivePhase", "IZelkorACPwrInstrument.ActivePhase"};
constexpr Member kGetActivePhase{"get_ActivePhase", "IZelkorACPwrInstrument.ActivePhase"};
constexpr Member kPutVoltageRange{"put_VoltageRange", "IZelkorACPwrSystemPowerOnSetup.VoltageRange"};
constexpr Member kPutStandard{"put_Standard", "IZelkorACPwrDO160.Standard"};
constexpr Member kPutRelayState{"put_OutputRelayState", "IZelkorACPwrSystemPowerOnSetup.OutputRelayState"};
constexpr Member kPutEnabled{"put_Enabled", "IZelkorACPwrOutput.Enabled"};
constexpr Member kGetEnabled{"get_Enabled", "IZelkorACPwrOutput.Enabled"};
constexpr Member kPutCoupled{"put_OutputsCoupled", "IZelkorACPwrInstrument.OutputsCoupled"};

struct FormatCase {
    Member member;
    const char* model;
    const char* type;
    long value;
    const char* word;
};

const FormatCase kFormatCases[] = {
    {kDisplayPutMode, "4101e", "ZelkorACPwrDisplayModeEnum", 1, "TEXT"},
    {kDisplayPutMode, "4101e", "DisplayMode", 1, "TEXT"},
    {kDisplayPutMode, "4101e", "DisplayModeEnum", 0, "NORM"},
    {kDisplayPutMode, "4101e", "zelkoracpwrdisplaymodeenum", 1, "TEXT"},
    {kInstrumentPutMode, "4101e", "ZelkorACPwrInstrumentModeEnum", 0, "1"},
    {kInstrumentPutMode, "4101e", "ZelkorACPwrInstrumentModeEnum", 1, "3"},
    {kPutActivePhase, "1853eY", "ZelkorACPwrOutputPhaseEnum", 1, "OUTP2"},
    {kPutActivePhase, "4101eYC", "ZelkorACPwrOutputPhaseEnum", 0, "OUTP1"},
    {kPutActivePhase, "4101eY", "ZelkorACPwrOutputPhaseEnum", 1, "2"},
    {kPutActivePhase, "", "ZelkorACPwrOutputPhaseEnum", 2, "3"},
    {kPutStandard, "PLV12", "DO160TestStandard", 2, "EUR"},
    {kPutRelayState, "PLV12", "RelayState", 0, "1"},
    {kPutRelayState, "PLV12", "RelayState", 1, "0"},
    {kPutEnabled, "", "VARIANT_BOOL", VARIANT_TRUE, "1"},
    {kPutEnabled, "", "VARIANT_BOOL", 1, "1"},
    {kPutEnabled, "", "variant_bool", VARIANT_FALSE, "0"},
    {kPutCoupled, "", "VARIANT_BOOL", VARIANT_TRUE, "ALL"},
    {kPutCoupled, "", "VARIANT_BOOL", VARIANT_FALSE, "NONE"},
};

TEST(EnumFormatter, FormatsTheMembersWordForTheModel)
{
    for (const FormatCase& c : kFormatCases) {
        FakeSession session;
        session.model = c.model;
        CEnumFormatter formatter(session);
        ScopedCall call(session, c.member.called, c.member.fullName);
        CStrA word;
        EXPECT_EQ(formatter.FormatEnum(c.type, c.value, word), S_OK) << c.member.fullName << " " << c.type << " " << c.value;
        EXPECT_EQ(word, c.word) << c.member.fullName << " " << c.type << " " << c.value << " model " << c.model;
        // The engine's form: the same word, viewed in place, nothing copied into the holder.
        CStrA holder;
        std::string_view viewed;
        EXPECT_EQ(formatter.FormatEnumWord(c.type, c.value, holder, viewed), S_OK) << c.member.fullName << " " << c.type;
        EXPECT_EQ(viewed, c.word) << c.member.fullName << " " << c.type << " " << c.value << " model " << c.model;
        EXPECT_TRUE(holder.empty()) << c.member.fullName << " " << c.type;
        EXPECT_TRUE(session.reporter.reports.empty()) << c.member.fullName;
    }
}

// One formatter keeps the table it found last: going through every case with the same session, each
// change of member, type or model must still give that case's word, and a value without a word after
// a found one must still be reported. A model set again is a new string each time, which the kept
// table must not take for the model before it.
TEST(EnumFormatter, OneFormatterFollowsEveryChangeOfMemberTypeAndModel)
{
    FakeSession session;
    CEnumFormatter formatter(session);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t row = 0; row < std::size(kFormatCases); ++row) {
            const FormatCase& c = kFormatCases[row];
            session.model = c.model;
            ScopedCall call(session, c.member.called, c.member.fullName);
            for (int again = 0; again < 2; ++again) {
                CStrA holder;
                std::string_view viewed;
                EXPECT_EQ(formatter.FormatEnumWord(c.type, c.value, holder, viewed), S_OK) << "row " << row;
                EXPECT_EQ(viewed, c.word) << "row " << row << " " << c.member.fullName << " " << c.type
                                          << " model " << c.model << " pass " << pass;
            }
        }
    }
    EXPECT_TRUE(session.reporter.reports.empty());

    session.model = "4101e";
    ScopedCall call(session, kDisplayPutMode.called, kDisplayPutMode.fullName);
    CStrA holder;
    std::string_view viewed;
    ASSERT_EQ(formatter.FormatEnumWord("DisplayMode", 1, holder, viewed), S_OK);
    EXPECT_EQ(formatter.FormatEnumWord("DisplayMode", 7, holder, viewed), static_cast<HRESULT>(0x80047010));
    ASSERT_EQ(session.reporter.reports.size(), 1u);
    EXPECT_EQ(session.reporter.last().id, 8u);
    EXPECT_EQ(session.reporter.last().inserts, (std::vector<std::string>{"7", "put_Mode", "nVal"}));
}

struct ParseCase {
    Member member;
    const char* model;
    const char* type;
    const char* response;
    long value;
};

const ParseCase kParseCases[] = {
    {kDisplayGetMode, "", "ZelkorACPwrDisplayModeEnum", "  TEXT ", 1},
    {kInstrumentGetMode, "4101e", "InstrumentMode", "+3", 1},
    {kInstrumentGetMode, "4101e", "InstrumentMode", "1\n", 0},
    {kGetActivePhase, "1853e", "OutputPhase", "OUTP3", 2},
    {kGetActivePhase, "ZQ24-1", "OutputPhase", "3", 2},
    {kGetEnabled, "", "VARIANT_BOOL", "ON", VARIANT_TRUE},
    {kGetEnabled, "", "VARIANT_BOOL", "1", VARIANT_TRUE},
    {kGetEnabled, "", "VARIANT_BOOL", " OFF", VARIANT_FALSE},
    {{"get_Standard", "IZelkorACPwrDO160.Standard"}, "", "DO160TestStandard", "EUROCAE", 2},
};

TEST(EnumFormatter, ParsesTheMembersWordsForTheModel)
{
    for (const ParseCase& c : kParseCases) {
        FakeSession session;
        session.model = c.model;
        CEnumFormatter formatter(session);
        ScopedCall call(session, c.member.called, c.member.fullName);
        long value = 77;
        EXPECT_EQ(formatter.ParseEnum(c.type, c.response, &value), S_OK) << c.member.fullName << " '" << c.response << "'";
        EXPECT_EQ(value, c.value) << c.member.fullName << " '" << c.response << "'";
        EXPECT_TRUE(session.reporter.reports.empty()) << c.member.fullName;
    }
}

enum class Op { Format, Parse };

struct ErrorCase {
    const char* what;
    Op op;
    Member member;
    const char* model;
    const char* type;
    long value;            // Format
    const char* response;  // Parse
    HRESULT hr;
    DWORD id;
    std::vector<std::string> inserts;
    const char* detail;
};

const ErrorCase kErrorCases[] = {
    {"type without a table for the member", Op::Format, kOutputPutMode, "", "ZelkorACPwrDisplayModeEnum", 0, nullptr,
     static_cast<HRESULT>(0x80047000), 2, {}, "Unrecognized enum name 'ZelkorACPwrDisplayModeEnum'."},
    {"type named by an alias keeps the alias in the detail", Op::Format, kOutputPutMode, "", "DisplayMode", 0, nullptr,
     static_cast<HRESULT>(0x80047000), 2, {}, "Unrecognized enum name 'DisplayMode'."},
    {"type without words", Op::Format, kDisplayPutMode, "", "ZelkorACPwrMeasurementEnum", 0, nullptr,
     static_cast<HRESULT>(0x80047000), 2, {}, "Unrecognized enum name 'ZelkorACPwrMeasurementEnum'."},
    {"type without words, reading", Op::Parse, kDisplayGetMode, "", "ZelkorACPwrMeasurementEnum", 0, "X",
     static_cast<HRESULT>(0x80047000), 2, {}, "Unrecognized enum name 'ZelkorACPwrMeasurementEnum'."},
    {"unknown type", Op::Parse, kDisplayGetMode, "", "NoSuchEnum", 0, "TEXT",
     static_cast<HRESULT>(0x80047000), 2, {}, "Unrecognized enum name 'NoSuchEnum'."},
    {"two-phase mode has no word", Op::Format, kInstrumentPutMode, "4101e", "ZelkorACPwrInstrumentModeEnum", 2, nullptr,
     static_cast<HRESULT>(0x80047010), 8, {"2", "put_Mode", "nVal"}, ""},
    {"voltage range 250 has no word", Op::Format, kPutVoltageRange, "4101e", "VoltageRange", 4, nullptr,
     static_cast<HRESULT>(0x80047010), 8, {"4", "put_VoltageRange", "nVal"}, ""},
    {"voltage range 312 has no word", Op::Format, kPutVoltageRange, "4101e", "VoltageRange", 7, nullptr,
     static_cast<HRESULT>(0x80047010), 8, {"7", "put_VoltageRange", "nVal"}, ""},
    {"number outside the enumeration", Op::Format, kDisplayPutMode, "4101e", "DisplayMode", -5, nullptr,
     static_cast<HRESULT>(0x80047010), 8, {"-5", "put_Mode", "nVal"}, ""},
    {"boolean other than 0, -1 and 1", Op::Format, kPutEnabled, "4101e", "VARIANT_BOOL", 2, nullptr,
     static_cast<HRESULT>(0x80047010), 8, {"2", "put_Enabled", "nVal"}, ""},
    {"words are case-sensitive", Op::Parse, kDisplayGetMode, "4101e", "ZelkorACPwrDisplayModeEnum", 0, "text",
     static_cast<HRESULT>(0x80047059), 23, {}, "Unexpected value 'text' for enum 'ZelkorACPwrDisplayModeEnum'."},
    {"the detail shows the reply untrimmed and the type as passed", Op::Parse, kDisplayGetMode, "", "displaymode", 0, " BAD\r\n",
     static_cast<HRESULT>(0x80047059), 23, {}, "Unexpected value ' BAD\r\n' for enum 'displaymode'."},
    {"voltage range 250 does not read back", Op::Parse, {"get_VoltageRange", kPutVoltageRange.fullName}, "", "VoltageRange", 0, "250",
     static_cast<HRESULT>(0x80047059), 23, {}, "Unexpected value '250' for enum 'VoltageRange'."},
    {"output names read only for the Compact e/eY Series", Op::Parse, kGetActivePhase, "4101e", "OutputPhase", 0, "OUTP3",
     static_cast<HRESULT>(0x80047059), 23, {}, "Unexpected value 'OUTP3' for enum 'OutputPhase'."},
    {"display switch reads only digits", Op::Parse, {"get_Enabled", "IZelkorACPwrDisplay.Enabled"}, "", "VARIANT_BOOL", 0, "ON",
     static_cast<HRESULT>(0x80047059), 23, {}, "Unexpected value 'ON' for enum 'VARIANT_BOOL'."},
    {"coupling reads only ALL and NONE", Op::Parse, {"get_OutputsCoupled", kPutCoupled.fullName}, "", "VARIANT_BOOL", 0, "1",
     static_cast<HRESULT>(0x80047059), 23, {}, "Unexpected value '1' for enum 'VARIANT_BOOL'."},
};

TEST(EnumFormatter, ReportsEachFailureWithItsMessage)
{
    for (const ErrorCase& c : kErrorCases) {
        FakeSession session;
        session.model = c.model;
        CEnumFormatter formatter(session);
        ScopedCall call(session, c.member.called, c.member.fullName);
        HRESULT hr;
        if (c.op == Op::Format) {
            CStrA word("untouched");
            hr = formatter.FormatEnum(c.type, c.value, word);
            EXPECT_EQ(word, "untouched") << c.what;
        } else {
            long value = 77;
            hr = formatter.ParseEnum(c.type, c.response, &value);
            EXPECT_EQ(value, 77) << c.what;
        }
        EXPECT_EQ(hr, c.hr) << c.what;
        ASSERT_EQ(session.reporter.reports.size(), 1u) << c.what;
        const ReportRecord& r = session.reporter.last();
        EXPECT_EQ(r.id, c.id) << c.what;
        EXPECT_EQ(r.inserts, c.inserts) << c.what;
        EXPECT_EQ(r.detail, c.detail) << c.what;
        if (c.op != Op::Format) continue;
        // The engine's form reports the same failure the same way.
        FakeSession again;
        again.model = c.model;
        CEnumFormatter viewing(again);
        ScopedCall viewingCall(again, c.member.called, c.member.fullName);
        CStrA holder;
        std::string_view word = "untouched";
        EXPECT_EQ(viewing.FormatEnumWord(c.type, c.value, holder, word), c.hr) << c.what;
        EXPECT_EQ(word, "untouched") << c.what;
        ASSERT_EQ(again.reporter.reports.size(), 1u) << c.what;
        EXPECT_EQ(again.reporter.last().id, c.id) << c.what;
        EXPECT_EQ(again.reporter.last().inserts, c.inserts) << c.what;
        EXPECT_EQ(again.reporter.last().detail, c.detail) << c.what;
    }
}

TEST(EnumFormatter, InnermostCallSelectsTheMember)
{
    FakeSession session;
    CEnumFormatter formatter(session);
    ScopedCall outer(session, "put_Enabled", "IZelkorACPwrDisplay.Enabled");
    {
        // A member called from inside another member's hook is the current one while it runs.
        ScopedCall inner(session, "put_OutputsCoupled", "IZelkorACPwrInstrument.OutputsCoupled");
        CStrA word;
        ASSERT_EQ(formatter.FormatEnum("VARIANT_BOOL", VARIANT_FALSE, word), S_OK);
        EXPECT_EQ(word, "NONE");
    }
    CStrA word;
    ASSERT_EQ(formatter.FormatEnum("VARIANT_BOOL", VARIANT_FALSE, word), S_OK);
    EXPECT_EQ(word, "0");
}

// Members are found again by where their names lie, so a name buffer reused for another member must
// select that member, whatever was looked up through the same address before.
struct ReusedNameCase {
    const char* fullName;  // written into the same buffer, in order
    const char* word;      // VARIANT_FALSE's word for that member
};

const ReusedNameCase kReusedNames[] = {
    {"IZelkorACPwrInstrument.OutputsCoupled", "NONE"},
    {"IZelkorACPwrOutput.Enabled", "0"},
    {"IZelkorACPwrInstrument.OutputsCoupled", "NONE"},
    {"IZelkorACPwrInstrument.OutputsCouple", "0, OFF"},   // a prefix is another (unlisted) member
    {"IZelkorACPwrInstrument.OutputsCoupledX", "0, OFF"},
    {"izelkoracpwrinstrument.outputscoupled", "NONE"},  // names compare without case
    {"IZelkorACPwrOutput.Enabled", "0"},
};

TEST(EnumFormatter, NameBufferReusedForAnotherMember)
{
    FakeSession session;
    CEnumFormatter formatter(session);
    char name[64];
    const CStrA type("VARIANT_BOOL");
    for (size_t row = 0; row < std::size(kReusedNames); ++row) {
        const ReusedNameCase& c = kReusedNames[row];
        std::snprintf(name, sizeof name, "%s", c.fullName);
        ScopedCall call(session, "put_Enabled", name);
        for (int pass = 0; pass < 2; ++pass) {  // the first lookup of the pair and the one that finds it again
            CStrA word;
            EXPECT_EQ(formatter.FormatEnum(type, VARIANT_FALSE, word), S_OK) << "row " << row << " " << c.fullName;
            EXPECT_EQ(word, c.word) << "row " << row << " " << c.fullName << " pass " << pass;
        }
    }
    EXPECT_TRUE(session.reporter.reports.empty());
}

TEST(EnumFormatter, MaxEnumLength)
{
    struct Case {
        Member member;
        const char* type;
        long length;
    };
    const Case cases[] = {
        {kDisplayGetMode, "DisplayMode", 4},
        {kDisplayGetMode, "ZelkorACPwrMeasurementEnum", 0},
        {kDisplayGetMode, "ZelkorACPwrInstrumentModeEnum", 0},  // no table for this member
        {kGetEnabled, "VARIANT_BOOL", 3},
        {{"get_Enabled", "IZelkorACPwrDisplay.Enabled"}, "VARIANT_BOOL", 1},
        {{"get_OutputsCoupled", "IZelkorACPwrInstrument.OutputsCoupled"}, "VARIANT_BOOL", 4},
        {kGetActivePhase, "OutputPhase", 5},  // the longest over every model's table
        {{"get_Source", "IZelkorACPwrTriggerTransient.Source"}, "TransientTriggerSource", 9},
    };
    for (const Case& c : cases) {
        FakeSession session;
        CEnumFormatter formatter(session);
        ScopedCall call(session, c.member.called, c.member.fullName);
        EXPECT_EQ(formatter.GetMaxEnumLength(c.type), c.length) << c.member.fullName << " " << c.type;
        EXPECT_TRUE(session.reporter.reports.empty());
    }
}

TEST(EnumFormatter, NoMemberCallInProgress)
{
    FakeSession session;
    CEnumFormatter formatter(session);
    CStrA word;
    long value = 0;
    auto hrOf = [](auto&& f) -> HRESULT {
        try {
            f();
        } catch (const HrException& e) {
            return e.hr();
        }
        return S_OK;
    };
    EXPECT_EQ(hrOf([&] { (void)formatter.FormatEnum("DisplayMode", 0, word); }), E_FAIL);
    EXPECT_EQ(hrOf([&] { (void)formatter.ParseEnum("DisplayMode", "NORM", &value); }), E_FAIL);
    EXPECT_EQ(hrOf([&] { (void)formatter.GetMaxEnumLength("DisplayMode"); }), E_FAIL);
}

TEST(EnumFormatter, NullValuePointer)
{
    FakeSession session;
    CEnumFormatter formatter(session);
    ScopedCall call(session, "get_Mode", "IZelkorACPwrDisplay.Mode");
    EXPECT_EQ(formatter.ParseEnum("DisplayMode", "NORM", nullptr), E_POINTER);
    EXPECT_TRUE(session.reporter.reports.empty());
}

TEST(ParseVariantBool, UsesTheCurrentMembersWords)
{
    struct Case {
        const char* member;
        const char* model;
        const char* text;
        std::optional<VARIANT_BOOL> value;  // empty: not recognised
    };
    const Case cases[] = {
        {"IZelkorACPwrOutput.Enabled", "", "1", VARIANT_TRUE},
        {"IZelkorACPwrOutput.Enabled", "4101e", " ON\r\n", VARIANT_TRUE},
        {"IZelkorACPwrOutput.Enabled", "4101e", "OFF", VARIANT_FALSE},
        {"IZelkorACPwrOutput.Enabled", "4101e", "on", std::nullopt},
        {"IZelkorACPwrDisplay.Enabled", "", "ON", std::nullopt},
        {"IZelkorACPwrDisplay.Enabled", "", "0", VARIANT_FALSE},
        {"izelkoracpwrinstrument.outputscoupled", "", "ALL", VARIANT_TRUE},
        {"IZelkorACPwrInstrument.OutputsCoupled", "", "1", std::nullopt},
        {"IZelkorACPwrNoSuch.Flag", "", "1", std::nullopt},  // the default words are "1, ON" and "0, OFF"
        {"IZelkorACPwrNoSuch.Flag", "", "1, ON", VARIANT_TRUE},
        {"", "", "1", VARIANT_TRUE},
    };
    for (const Case& c : cases) {
        FakeSession session;
        session.model = c.model;
        ScopedCall call(session, "get_X", c.member);
        VARIANT_BOOL value = 5;
        EXPECT_EQ(ParseVariantBool(session, c.text, &value), c.value.has_value()) << c.member << " '" << c.text << "'";
        EXPECT_EQ(value, c.value.value_or(5)) << c.member << " '" << c.text << "'";
        EXPECT_TRUE(session.reporter.reports.empty());
    }
    FakeSession session;
    ScopedCall call(session, "get_Enabled", "IZelkorACPwrOutput.Enabled");
    EXPECT_FALSE(ParseVariantBool(session, "1", nullptr));
}

} // namespace
} // namespace zk::test::models_enum_formatter
