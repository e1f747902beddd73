// The README's list of supported models against the driver's own table: a model added to, dropped
// from or moved in the table fails here until the README says the same.
#include "models/model_table.h"
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zk::test::models_readme_models {
namespace {

// The README and the table are both reduced to this form, so they can be compared family by family
// with the order of models kept.
struct Family {
    std::string name;
    std::vector<std::string> models;
};

std::string Join(const std::vector<std::string>& models)
{
    std::string text;
    for (const std::string& m : models) text += (text.empty() ? "" : ", ") + m;
    return text;
}

// Strips blanks only, not tabs, and gives an empty string for text that is all blanks. In "  a b "
// the first kept index is 2 and the last 4, so three characters, "a b", remain.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Empty pieces are dropped, so a list line that ends in a comma before its continuation adds no
// nameless model: "A, B," gives A and B.
void AddModels(const std::string& list, Family* family)
{
    std::istringstream in(list);
    std::string model;
    while (std::getline(in, model, ','))
        if (!Trim(model).empty()) family->models.push_back(Trim(model));
}

// The section's list: one item per family, "- <family>: <model>, <model>, ...", continued on lines
// indented by two blanks.
std::vector<Family> ListedFamilies(const std::string& section)
{
    std::vector<Family> families;
    bool inItem = false;
    std::istringstream in(section);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(": ");
        // rfind with position 0 tests only the start of the line. For "- X: A, B" the colon is at
        // 3, so the name is the one character from 2 and the models start at 5.
        if (line.rfind("- ", 0) == 0 && colon != std::string::npos) {
            families.push_back({.name = line.substr(2, colon - 2), .models = {}});
            AddModels(line.substr(colon + 2), &families.back());
            inItem = true;
        } else if (inItem && line.rfind("  ", 0) == 0 && !Trim(line).empty()) {
            AddModels(line, &families.back());
        } else {
            // Any other line, a blank one included, closes the item, so indented text further down
            // is not taken for models.
            inItem = false;
        }
    }
    return families;
}

// The driver's rows grouped by family, in their order.
std::vector<Family> TableFamilies()
{
    std::vector<Family> families;
    for (const ModelFamilyPair& row : GetSupportedModelRows()) {
        // Only neighbouring rows are merged: a family whose rows are split by another appears
        // twice here, and the README would have to list it twice.
        if (families.empty() || families.back().name != row.family) families.push_back({.name = row.family, .models = {}});
        families.back().models.push_back(row.model);
    }
    return families;
}

TEST(ReadmeModels, TheReadmeListsEverySupportedModelByFamilyInTheTablesOrder)
{
    std::ifstream file(ZK_README, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << ZK_README;
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const std::string heading = "\n## Supported models\n";
    const size_t start = readme.find(heading);
    ASSERT_NE(start, std::string::npos) << "no \"## Supported models\" section in " << ZK_README;
    // Deeper headings such as "### " do not match, so they stay inside the section; without a
    // later "## " heading it runs to the end of the file.
    const size_t end = readme.find("\n## ", start + heading.size());
    const std::string section = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);

    const std::vector<Family> expected = TableFamilies();
    const std::vector<Family> listed = ListedFamilies(section);
    size_t models = 0;
    for (const Family& f : expected) models += f.models.size();
    const std::string count = std::to_string(models) + " models in " + std::to_string(expected.size()) + " families";
    EXPECT_NE(section.find(count), std::string::npos) << "the section does not say \"" << count << "\"";

    // Fatal, unlike the checks around it, because the loop indexes both lists by the table's size.
    ASSERT_EQ(listed.size(), expected.size()) << "families listed: " << listed.size() << ", in the table: " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].name) << "family " << i + 1;
        EXPECT_EQ(Join(listed[i].models), Join(expected[i].models))
            << "family " << i + 1 << " (" << expected[i].name << "): the README against the table";
    }
}

} // namespace
} // namespace zk::test::models_readme_models
