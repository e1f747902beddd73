/*
 * Checks which table a CModelBasedMap hands out for a model name when tables keyed by a model, by
 * a family or by the empty key compete. Each test builds a vector of owning pointers, moves it
 * into the map with Add and then queries Find, so the order of the vector is the order in which
 * tables compete. NamedTable makes the outcome visible: its name tells which table was found, and
 * its destructor counts into a std::map owned by the test. That counter is declared before the map
 * under test, because the tables write to it while the map is being destroyed.
 */
#include "models/model_based_map.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace zk::test::models_model_based_map {
namespace {

// A table that knows its name and counts its deletions.
class NamedTable : public CModelBasedType {
public:
    // The key decides which models the table serves; the name only identifies it in expectations
    // and deletion counts, so names must be unique within one case.
    NamedTable(const char* key, std::string name, std::map<std::string, int>& deletions)
        : CModelBasedType(key), name(std::move(name)), deletions_(deletions) {}
    ~NamedTable() override { ++deletions_[name]; }
    std::string name;
private:
    // Held by reference, so the counter must outlive every table that points to it.
    std::map<std::string, int>& deletions_;
};

struct Added {
    const char* name;
    const char* key;
};

// Which table serves each looked-up name, for one sequence of added tables.
struct PrecedenceCase {
    // Printed with each failed expectation, since all cases run inside one test.
    const char* what;
    std::vector<Added> added;
    std::vector<std::pair<const char*, const char*>> expected;  // model name -> table name ("" none)
    // Stays false when keys are given but match no model, as in the last case.
    bool modelKeys = false;  // whether some table serves particular models
};

// The order of `added` matters: two tables for PLV12 give the second, while two for PLV Series
// give the first.
const PrecedenceCase kPrecedence[] = {
    {"family table and every-model table, family first",
     {{"compact", "Compact e/eY Series"}, {"every", ""}},
     {{"1853eY", "compact"}, {"1851eY", "compact"}, {"8201e", "every"}, {"NotAModel", "every"},
      {"Compact e/eY Series", "every"}, {"1853EY", "every"}, {"", "every"}},
     true},
    {"family table and every-model table, every-model first",
     {{"every", ""}, {"compact", "Compact e/eY Series"}},
     {{"1853eY", "compact"}, {"951e", "compact"}, {"8201e", "every"}, {"NotAModel", "every"}},
     true},
    {"a model's own table beats its family's, whichever comes first",
     {{"own", "951e"}, {"family", "Compact e/eY Series"}, {"every", ""}},
     {{"951e", "own"}, {"951eY", "family"}, {"4101e", "every"}},
     true},
    {"a model's own table replaces an earlier family table for that model only",
     {{"family", "Compact e/eY Series"}, {"own", "951e"}},
     {{"951e", "own"}, {"951eY", "family"}, {"4101e", ""}},
     true},
    {"of two tables keyed by the model, the later",
     {{"first", "PLV12"}, {"second", "PLV12"}},
     {{"PLV12", "second"}, {"PLV27", ""}},
     true},
    {"of two tables keyed by the family, the earlier",
     {{"first", "PLV Series"}, {"second", "PLV Series"}},
     {{"PLV12", "first"}, {"PLV41", "first"}},
     true},
    {"of two every-model tables, the later",
     {{"first", ""}, {"second", ""}},
     {{"PLV12", "second"}, {"", "second"}}},
    {"without an every-model table other models get none",
     {{"family", "KTR Series"}},
     {{"KTR4630", "family"}, {"ORV-A641", ""}, {"", ""}},
     true},
    {"a key naming neither a model nor a family serves nobody",
     {{"stray", "No Such Series"}, {"lower", "ktr series"}},
     {{"KTR4630", ""}, {"No Such Series", ""}, {"", ""}}},
};

TEST(ModelBasedMap, Precedence)
{
    for (const PrecedenceCase& c : kPrecedence) {
        std::map<std::string, int> deletions;
        {
            // The inner scope destroys the map, and the tables it owns, before the deletion counts
            // are read below.
            CModelBasedMap<NamedTable> map;
            std::vector<std::unique_ptr<NamedTable>> tables;
            for (const Added& a : c.added) tables.push_back(std::make_unique<NamedTable>(a.key, a.name, deletions));
            map.Add(std::move(tables));
            // Replaced tables and tables serving nobody still count as owned: the last case owns
            // two although every lookup finds none.
            EXPECT_EQ(map.OwnedCount(), c.added.size()) << c.what;
            // Without tables for particular models every model must get the same table.
            EXPECT_EQ(map.HasModelKeys(), c.modelKeys) << c.what;
            for (const auto& [model, name] : c.expected) {
                const NamedTable* found = map.Find(model);
                // A null result is compared as an empty name, which is why no table here may have
                // an empty name.
                EXPECT_EQ(found ? found->name : std::string(), name) << c.what << ": model '" << model << "'";
            }
        }
        // Every table is deleted exactly once, however many models it served or whether it was replaced.
        for (const Added& a : c.added) EXPECT_EQ(deletions[a.name], 1) << c.what << ": table " << a.name;
    }
}

TEST(ModelBasedMap, FamilyKeysAreStoredUnderEachModel)
{
    std::map<std::string, int> deletions;
    CModelBasedMap<NamedTable> map;
    std::vector<std::unique_ptr<NamedTable>> tables;
    tables.push_back(std::make_unique<NamedTable>("Orvalen", "orv", deletions));
    map.Add(std::move(tables));
    EXPECT_EQ(map.KeyCount(), 24u);  // one key per model of the family, none for the family itself
    // The family name is not itself a model, and there is no every-model table to fall back on.
    EXPECT_EQ(map.Find("Orvalen"), nullptr);
}

TEST(ModelBasedMap, NullTablesAreSkipped)
{
    std::map<std::string, int> deletions;
    CModelBasedMap<NamedTable> map;
    std::vector<std::unique_ptr<NamedTable>> tables;
    // The null comes first, so the test also shows that the table after it is still added.
    tables.push_back(nullptr);
    tables.push_back(std::make_unique<NamedTable>("", "every", deletions));
    map.Add(std::move(tables));
    EXPECT_EQ(map.OwnedCount(), 1u);
    ASSERT_NE(map.Find("anything"), nullptr);
}

// A table type that claims models from earlier family tables: the map must let it.
class GreedyTable : public NamedTable {
public:
    using NamedTable::NamedTable;
    // Refusing to defer reverses the usual result for two tables of one family, where the earlier
    // one keeps the model.
    bool DefersTo(const CModelBasedType&) const noexcept override { return false; }
};

TEST(ModelBasedMap, DefersToDecidesBetweenFamilyTables)
{
    std::map<std::string, int> deletions;
    CModelBasedMap<NamedTable> map;
    std::vector<std::unique_ptr<NamedTable>> tables;
    tables.push_back(std::make_unique<NamedTable>("PLV Series", "first", deletions));
    tables.push_back(std::make_unique<GreedyTable>("PLV Series", "greedy", deletions));
    map.Add(std::move(tables));
    // ASSERT ends the test on null, because the next line dereferences the result.
    ASSERT_NE(map.Find("PLV27"), nullptr);
    EXPECT_EQ(map.Find("PLV27")->name, "greedy");
}

} // namespace
} // namespace zk::test::models_model_based_map
