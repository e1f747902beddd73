#include "models/enum_command.h"
#include <gtest/gtest.h>
#include <climits>
#include <span>
#include <vector>
#include <windows.h>
#include <oleauto.h>

namespace zk::test::models_enum_command {
namespace {

using BoolTable = CEnumCommand<VARIANT_BOOL>;
using LongTable = CEnumCommand<long>;

template <typename T>
std::vector<std::unique_ptr<CEnumCommand<T>>> Tables(std::unique_ptr<CEnumCommand<T>> a,
                                                     std::unique_ptr<CEnumCommand<T>> b = nullptr)
{
    std::vector<std::unique_ptr<CEnumCommand<T>>> v;
    v.push_back(std::move(a));
    if (b) v.push_back(std::move(b));
    return v;
}

// The boolean shape the driver uses: 1 before VARIANT_TRUE with the same words.
std::unique_ptr<BoolTable> OnOffTable(const char* key = "")
{
    return std::make_unique<BoolTable>(CStrA(key), std::initializer_list<EnumCommandEntry<VARIANT_BOOL>>{
        {1, {"1", "ON"}}, {VARIANT_TRUE, {"1", "ON"}}, {VARIANT_FALSE, {"0", "OFF"}}});
}

TEST(EnumCommand, ResponsesAreTrimmedThenMatchedExactly)
{
    const CEnumCommandConverter<VARIANT_BOOL> converter(Tables(OnOffTable()));
    struct Case {
        std::string_view response;
        bool reads;
        long value;
    };
    const Case cases[] = {
        {"ON", true, -1},        {"ON\n", true, -1},      {"\tON\r\n", true, -1},   {" \v\fOFF \t", true, 0},
        {"1", true, -1},         {"0", true, 0},          {"on", false, 0},         {"On", false, 0},
        {"ON,", false, 0},       {"\"ON\"", false, 0},    {"O N", false, 0},        {"", false, 0},
        {"   ", false, 0},       {"ONE", false, 0},       {"O", false, 0},          {"+1", false, 0},
        {std::string_view("ON\0", 3), false, 0},          {"1;", false, 0},
    };
    for (const Case& c : cases) {
        long value = 12345;
        const bool reads = converter.FromCommand("", CStrA(c.response), &value);
        EXPECT_EQ(reads, c.reads) << "response '" << std::string(c.response) << "'";
        EXPECT_EQ(value, c.reads ? c.value : 12345) << "response '" << std::string(c.response) << "'";
    }
}

TEST(EnumCommand, BooleanWordsAndWidths)
{
    const CEnumCommandConverter<VARIANT_BOOL> converter(Tables(OnOffTable()));
    struct Case {
        long value;
        const char* word;  // null: cannot be written
    };
    const Case cases[] = {{1, "1"}, {-1, "1"}, {65535, "1"}, {0, "0"}, {65536, "0"}, {2, nullptr}, {-2, nullptr}};
    for (const Case& c : cases) {
        CStrA word("untouched");
        EXPECT_EQ(converter.ToCommand("", c.value, word), c.word != nullptr) << c.value;
        EXPECT_EQ(word, c.word ? c.word : "untouched") << c.value;
    }
    VARIANT_BOOL b = 7;
    EXPECT_TRUE(converter.ParseCommand("", "ON", &b));
    EXPECT_EQ(b, VARIANT_TRUE);
    b = 7;
    EXPECT_FALSE(converter.ParseCommand("", "yes", &b));
    EXPECT_EQ(b, 7);
    EXPECT_FALSE(converter.ParseCommand("", "ON", nullptr));
    EXPECT_FALSE(converter.FromCommand("", "ON", nullptr));
    EXPECT_EQ(converter.GetMaxCommandLength(), 3);
}

TEST(EnumCommand, LaterEntriesWin)
{
    // Value 1 listed twice: the later first word is written, the earlier words still read back.
    // Word "B" listed under two values: reads as the later one.
    const CEnumCommandConverter<long> converter(Tables(std::make_unique<LongTable>("", std::initializer_list<EnumCommandEntry<long>>{
        {1, {"A", "AA"}}, {2, {"B"}}, {1, {"C"}}, {3, {"B", "D"}}})));
    struct Write {
        long value;
        const char* word;
    };
    for (const Write& w : {Write{1, "C"}, Write{2, "B"}, Write{3, "B"}}) {
        CStrA word;
        EXPECT_TRUE(converter.ToCommand("", w.value, word)) << w.value;
        EXPECT_EQ(word, w.word) << w.value;
    }
    struct Read {
        const char* word;
        long value;
    };
    for (const Read& r : {Read{"A", 1}, Read{"AA", 1}, Read{"C", 1}, Read{"B", 3}, Read{"D", 3}}) {
        long value = 0;
        EXPECT_TRUE(converter.FromCommand("", r.word, &value)) << r.word;
        EXPECT_EQ(value, r.value) << r.word;
    }
    EXPECT_EQ(converter.GetMaxCommandLength(), 2);
}

// Values close together are looked up by index, values far apart by a scan: both find every value's
// word, and no value between or beside them finds one.
TEST(EnumCommand, WordsOfCloseAndOfFarApartValues)
{
    struct Case {
        const char* what;
        std::vector<EnumCommandEntry<long>> entries;
        std::vector<long> without;  // values that have no word
    };
    const Case cases[] = {
        {"close", {{-2, {"M2"}}, {0, {"Z"}}, {3, {"P3"}}}, {-3, -1, 1, 2, 4, LONG_MIN, LONG_MAX}},
        {"far apart", {{-100000, {"LOW"}}, {0, {"Z"}}, {100000, {"HIGH"}}}, {-99999, 1, 99999, 100001, LONG_MIN}},
        {"ends of the range", {{LONG_MIN, {"MIN"}}, {LONG_MAX, {"MAX"}}}, {0, LONG_MIN + 1, LONG_MAX - 1}},
    };
    for (const Case& c : cases) {
        const CEnumCommandConverter<long> converter(
            Tables(std::make_unique<LongTable>("", std::span<const EnumCommandEntry<long>>(c.entries))));
        for (const EnumCommandEntry<long>& e : c.entries) {
            CStrA word;
            EXPECT_TRUE(converter.ToCommand("", e.value, word)) << c.what << " " << e.value;
            EXPECT_EQ(word, e.GetPrimaryCommand()) << c.what << " " << e.value;
            ASSERT_NE(converter.FindWords(""), nullptr) << c.what;
            EXPECT_EQ(converter.FindWords("")->Find(e.value), converter.FindCommand("", e.value)) << c.what;
        }
        for (long v : c.without) {
            CStrA word("untouched");
            EXPECT_FALSE(converter.ToCommand("", v, word)) << c.what << " " << v;
            EXPECT_EQ(word, "untouched") << c.what << " " << v;
        }
    }
}

TEST(EnumCommand, EntriesWithoutWordsAndPaddedWords)
{
    const CEnumCommandConverter<long> converter(Tables(std::make_unique<LongTable>("", std::initializer_list<EnumCommandEntry<long>>{
        {5, {}}, {6, {" PAD "}}, {7, {""}}})));
    CStrA word("x");
    EXPECT_TRUE(converter.ToCommand("", 5, word));  // written as an empty word
    EXPECT_EQ(word, "");
    long value = 0;
    EXPECT_FALSE(converter.FromCommand("", " PAD ", &value));  // trimmed first, so it never matches
    EXPECT_FALSE(converter.FromCommand("", "PAD", &value));
    EXPECT_TRUE(converter.FromCommand("", "  ", &value));       // only because "" is a word here
    EXPECT_EQ(value, 7);
    EXPECT_EQ(converter.GetMaxCommandLength(), 5);               // the padded word still counts
    const EnumCommandEntry<long> empty(5, {});
    EXPECT_EQ(empty.GetPrimaryCommand(), "");
}

TEST(EnumCommand, TableChosenByModel)
{
    auto compact = std::make_unique<LongTable>("Compact e/eY Series", std::initializer_list<EnumCommandEntry<long>>{{0, {"OUTP1"}}});
    auto every = std::make_unique<LongTable>("", std::initializer_list<EnumCommandEntry<long>>{{0, {"1"}}, {1, {"LONGER"}}});
    const CEnumCommandConverter<long> converter(Tables(std::move(compact), std::move(every)));
    struct Case {
        const char* model;
        const char* word;
        const char* foreignWord;  // a word of the other table, which must not read
    };
    const Case cases[] = {{"1853eY", "OUTP1", "1"}, {"951e", "OUTP1", "1"}, {"4101e", "1", "OUTP1"},
                          {"", "1", "OUTP1"},      {"1853EY", "1", "OUTP1"}, {"bogus", "1", "OUTP1"}};
    for (const Case& c : cases) {
        CStrA word;
        EXPECT_TRUE(converter.ToCommand(c.model, 0, word)) << c.model;
        EXPECT_EQ(word, c.word) << c.model;
        long value = -5;
        EXPECT_TRUE(converter.FromCommand(c.model, c.word, &value)) << c.model;
        EXPECT_EQ(value, 0) << c.model;
        EXPECT_FALSE(converter.FromCommand(c.model, c.foreignWord, &value)) << c.model;
    }
    CStrA word("untouched");
    EXPECT_FALSE(converter.ToCommand("1853eY", 1, word));  // the family's table has no word for 1
    EXPECT_EQ(word, "untouched");
    EXPECT_EQ(converter.GetMaxCommandLength(), 6);        // over every table, whichever model asks
}

// The converter finds a model's table again by the model string's buffer. A string used before, then
// changed or replaced, must select by its new text; more strings than the converter remembers must
// still select by their text.
TEST(EnumCommand, ModelStringsUsedAgainSelectByTheirText)
{
    auto compact = std::make_unique<LongTable>("Compact e/eY Series", std::initializer_list<EnumCommandEntry<long>>{{0, {"OUTP1"}}});
    auto every = std::make_unique<LongTable>("", std::initializer_list<EnumCommandEntry<long>>{{0, {"1"}}});
    const CEnumCommandConverter<long> converter(Tables(std::move(compact), std::move(every)));
    struct Step {
        size_t string;      // which of the caller's model strings
        const char* setTo;  // null: used as it is; "+..." appends to it; else assigned
        const char* word;
    };
    const Step steps[] = {
        {0, "1853eY", "OUTP1"}, {1, "4101e", "1"},   {0, nullptr, "OUTP1"}, {1, nullptr, "1"},
        {2, "951e", "OUTP1"},   {3, "8201e", "1"},   {4, "1851eY", "OUTP1"}, {5, "", "1"},
        {4, nullptr, "OUTP1"},  {5, nullptr, "1"},   {0, nullptr, "OUTP1"},  {0, "+X", "1"},
        {0, nullptr, "1"},      {1, "951eY", "OUTP1"}, {1, nullptr, "OUTP1"}, {3, "1201e", "OUTP1"},
    };
    CStrA models[6];
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        CStrA& model = models[step.string];
        if (step.setTo && step.setTo[0] == '+') model += std::string_view(step.setTo + 1);
        else if (step.setTo) model = step.setTo;
        CStrA word;
        EXPECT_TRUE(converter.ToCommand(model, 0, word)) << "step " << i << " model '" << model.c_str() << "'";
        EXPECT_EQ(word, step.word) << "step " << i << " model '" << model.c_str() << "'";
    }
}

TEST(EnumCommand, NoTableForTheModel)
{
    const CEnumCommandConverter<long> converter(Tables(std::make_unique<LongTable>("PLV Series", std::initializer_list<EnumCommandEntry<long>>{{0, {"X"}}})));
    CStrA word("untouched");
    long value = 9;
    EXPECT_FALSE(converter.ToCommand("4101e", 0, word));
    EXPECT_FALSE(converter.FromCommand("4101e", "X", &value));
    EXPECT_EQ(word, "untouched");
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(converter.ToCommand("PLV27", 0, word));

    const CEnumCommandConverter<long> empty({});
    EXPECT_EQ(empty.GetMaxCommandLength(), 0);
    EXPECT_FALSE(empty.ToCommand("", 0, word));
}

TEST(EnumCommand, WrittenWordSharesTheStoredText)
{
    const CEnumCommandConverter<VARIANT_BOOL> converter(Tables(OnOffTable()));
    CStrA first, second;
    ASSERT_TRUE(converter.ToCommand("", 0, first));
    ASSERT_TRUE(converter.ToCommand("", 0, second));
    EXPECT_TRUE(first.SharesBufferWith(second));
}

} // namespace
} // namespace zk::test::models_enum_command
