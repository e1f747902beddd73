/*
 * Compares the driver's model and family table with a second list kept here by hand, then probes
 * the lookup rules with near misses and a small table of its own. The hand-written list is used
 * twice: once family by family against the lookups, and once flattened against the supported rows,
 * so both its grouping and its order matter. A model added to or removed from the driver therefore
 * needs the same change in this list and in the fixed totals. The last test builds a separate
 * table from four local rows, which lets it cover repeated models and empty families without
 * touching the shared table.
 */
#include "models/model_table.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zk::test::models_model_table {
namespace {

// One family with its models; the order of `models` is compared as well as the content.
struct ExpectedFamily {
    const char* family;
    std::vector<const char*> models;
};

// The supported models by family, in published order, written out independently of the driver's rows.
const ExpectedFamily kExpectedFamilies[] = {
    {.family = "Compact e/eY Series", .models = {
        "1853eY", "951e", "951eY", "1201e", "1201eY", "1853e", "4101eYC", "1851e", "1851eY",
    }},
    {.family = "e/eY Series", .models = {
        "3501eY", "4101eY", "8202eY", "6401eY", "6403eY", "13001eY", "13002eY", "11501eY", "11503eY",
        "24502eY", "17503eY", "4101e", "3501e", "8202e", "6401e", "6403e", "13001e", "13002e", "11501e",
        "11503e", "24502e", "17503e", "8201e", "8201eY",
    }},
    {.family = "ZQ Series", .models = {
        "ZQ42-1", "ZQ42-1Qm", "ZQ105-1", "ZQ24-1", "ZQ105-3", "ZQ24-3", "ZQ68-3", "ZQ195-3", "ZQ36-3",
        "ZQ105-3Qm", "ZQ24-3Qm", "ZQ195-3Qm", "ZQ68-3Qm", "ZQ36-3Qm", "ZQ85-3Qm", "ZQ160-3Qm", "ZQ54-3Qm",
        "ZQ68-2Qm", "ZQ24-1Qm", "ZQ250-2Qm", "ZQ105-2Qm", "ZQ310-2Qm", "ZQ105-1Qm", "ZQ195-2Qm", "ZQ85-2Qm",
    }},
    {.family = "HV Series", .models = {
        "HV1250-3Qm", "HV960-3Qm", "HV1530-3Qm", "HV680-3Qm", "HV215-3Qm", "HV1170-3Qm", "HV330-2Qm",
        "HV140-2Qm", "HV75-2Qm", "HV680-2Qm", "HV290-3Qm", "HV960-2Qm", "HV865-3Qm", "HV410-2Qm",
        "HV1390-3Qm", "HV505-3Qm",
    }},
    {.family = "Tn/Tk Series", .models = {
        "7200Tk", "2600Tk", "11400Tk", "5300Tk", "16800Tk", "3900Tk", "8700Tk", "7200Tn", "2600Tn",
        "11400Tn", "5300Tn", "16800Tn", "3900Tn", "8700Tn",
    }},
    {.family = "PLV Series", .models = {
        "PLV27", "PLV12", "PLV41",
    }},
    {.family = "KTR Series", .models = {
        "KTR4630", "KTR12870", "KTR6940", "KTR15310", "KTR10450", "KTR8120", "KTR3280", "KTR9770",
    }},
    {.family = "Orvalen", .models = {
        "ORV-A641", "ORV-A1101", "ORV-A851", "ORV-A4301", "ORV-A3901", "ORV-A1103", "ORV-A853", "ORV-A4303",
        "ORV-A1703", "ORV-A3903", "ORV-A21503", "ORV-A34603", "ORV-A641L", "ORV-A1101L", "ORV-A851L",
        "ORV-A4301L", "ORV-A3901L", "ORV-A1103L", "ORV-A853L", "ORV-A4303L", "ORV-A1703L", "ORV-A3903L",
        "ORV-A21503L", "ORV-A34603L",
    }},
};

// Works in both directions: each listed model must be found with its family, and the counts then
// rule out models or families that the list lacks.
TEST(ModelTable, EveryModelIsFoundWithItsFamily)
{
    const CModelFamilyTable& table = GetModelFamilyTable();
    size_t total = 0;
    for (const ExpectedFamily& f : kExpectedFamilies) {
        total += f.models.size();
        const ExactSet* set = table.FindFamilyModels(f.family);
        // The set is dereferenced on the next line, so a missing family has to end the test here.
        ASSERT_NE(set, nullptr) << f.family;
        // Equal sizes together with the membership checks below mean that the family holds no
        // model beyond the listed ones.
        EXPECT_EQ(set->size(), f.models.size()) << f.family;
        for (const char* model : f.models) {
            EXPECT_TRUE(table.IsSupportedModel(model)) << model;
            const CStrA* family = table.FindFamily(model);
            ASSERT_NE(family, nullptr) << model;
            EXPECT_EQ(*family, f.family) << model;
            EXPECT_TRUE(table.IsModelInFamily(model, f.family)) << model << " in " << f.family;
        }
    }
    // Guards the list itself against a dropped entry: 9 + 24 + 25 + 16 + 14 + 3 + 8 + 24 = 123.
    EXPECT_EQ(total, 123u);
    EXPECT_EQ(table.ModelCount(), 123u);
    EXPECT_EQ(table.FamilyCount(), 8u);
}

TEST(ModelTable, SupportedModelListKeepsThePublishedOrder)
{
    // Both sides are copied into std::string so that the vectors compare by text and position, not
    // by pointer.
    std::vector<std::string> expected;
    for (const ExpectedFamily& f : kExpectedFamilies)
        for (const char* model : f.models) expected.emplace_back(model);
    std::vector<std::string> actual;
    for (const ModelFamilyPair& row : GetSupportedModelRows()) actual.emplace_back(row.model);
    EXPECT_EQ(actual, expected);
    // Calling front() on an empty vector is undefined, so the test stops first.
    ASSERT_FALSE(actual.empty());
    EXPECT_EQ(actual.front(), "1853eY");  // the model a simulated session assumes
}

// Names come from the instrument's identification reply: nothing is folded or trimmed.
TEST(ModelTable, LookupsAreExact)
{
    // Several names differ from a supported one by a single character. "1853e" is found because it
    // is a model of its own, not as a prefix of "1853eY", whereas "1853" and "ZQ42-1Q" match
    // nothing. Family names are not models either.
    struct Case {
        const char* name;
        bool supported;
    };
    const Case cases[] = {
        {"1853eY", true},           {"1853EY", false},    {"1853ey", false},      {" 1853eY", false},
        {"1853eY ", false},         {"1853eY\n", false},  {"1853e", true},        {"1853", false},
        {"ORV-A34603L", true},      {"orv-a34603l", false}, {"Orvalen", false},   {"Compact e/eY Series", false},
        {"", false},                {"ZQ42-1", true},     {"ZQ42-1Q", false},
    };
    const CModelFamilyTable& table = GetModelFamilyTable();
    for (const Case& c : cases) EXPECT_EQ(table.IsSupportedModel(c.name), c.supported) << "'" << c.name << "'";
    // An embedded NUL is part of the name, not its end.
    EXPECT_FALSE(table.IsSupportedModel(std::string_view("ZQ42-1\0x", 8)));
}

TEST(ModelTable, FamilyMembership)
{
    // Both names must match exactly, and an unknown model or family gives false. "4101eY" and
    // "4101eYC" differ by one letter yet belong to different families, so a prefix match would
    // fail here.
    struct Case {
        const char* model;
        const char* family;
        bool member;
    };
    const Case cases[] = {
        {"1853eY", "Compact e/eY Series", true},  {"1853eY", "e/eY Series", false},
        {"1853e", "Compact e/eY Series", true},   {"4101e", "e/eY Series", true},
        {"4101eY", "e/eY Series", true},          {"4101eYC", "Compact e/eY Series", true},
        {"4101eYC", "e/eY Series", false},        {"1853eY", "compact e/eY series", false},
        {"1853eY", "Compact e/eY Series ", false}, {"PLV12", "PLV Series", true},
        {"PLV12", "Unknown Series", false},       {"Orvalen", "Orvalen", false},
        {"", "Orvalen", false},                   {"ORV-A641", "", false},
    };
    const CModelFamilyTable& table = GetModelFamilyTable();
    for (const Case& c : cases)
        EXPECT_EQ(table.IsModelInFamily(c.model, c.family), c.member) << c.model << " in '" << c.family << "'";
    // Unknown names give null from both lookups: a family name is no model, and a family name in
    // another case is no family.
    EXPECT_EQ(table.FindFamily("Orvalen"), nullptr);
    EXPECT_EQ(table.FindFamilyModels("orvalen"), nullptr);
}

TEST(ModelTable, BuiltOnce)
{
    // Compares addresses, not contents: a second table with equal rows would fail.
    EXPECT_EQ(&GetModelFamilyTable(), &GetModelFamilyTable());
}

TEST(ModelTable, RowsAreAppliedInOrder)
{
    // Four rows name three models, since A1 appears twice with different families.
    const ModelFamilyPair rows[] = {
        {.model = "A1", .family = "Alpha"},
        {.model = "B1", .family = "Beta"},
        {.model = "Loose", .family = ""},
        {.model = "A1", .family = "Beta"},  // a later row for the same model wins the model's family
    };
    const CModelFamilyTable table(rows);
    EXPECT_EQ(table.ModelCount(), 3u);
    // Alpha still counts although a later row gives its only model to Beta; the empty family of
    // Loose does not.
    EXPECT_EQ(table.FamilyCount(), 2u);
    ASSERT_NE(table.FindFamily("A1"), nullptr);
    EXPECT_EQ(*table.FindFamily("A1"), "Beta");
    EXPECT_TRUE(table.IsModelInFamily("A1", "Beta"));
    // A model without a family is supported but lies in no set, and "" is no family.
    EXPECT_TRUE(table.IsSupportedModel("Loose"));
    // A supported model without a family yields a pointer to an empty string, which callers can
    // tell apart from the null given for an unknown model.
    ASSERT_NE(table.FindFamily("Loose"), nullptr);
    EXPECT_TRUE(table.FindFamily("Loose")->empty());
    EXPECT_EQ(table.FindFamilyModels(""), nullptr);
}

} // namespace
} // namespace zk::test::models_model_table
