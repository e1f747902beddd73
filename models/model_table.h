// The table of supported models and their families. Built once from the literal rows in
// model_table.cpp, read-only afterwards; every lookup compares names exactly (byte for byte, case
// counts, no trimming) because the model name comes straight from the instrument's "*IDN?" reply.
#pragma once
#include "base/hashmap.h"
#include <span>
#include <string_view>

namespace zk {

// One row of the literal table: a model and the family it belongs to.
struct ModelFamilyPair {
    const char* model;
    const char* family;  // empty: the model belongs to no family
};

class CModelFamilyTable {
public:
    // Rows are taken in order; a later row for the same model wins.
    explicit CModelFamilyTable(std::span<const ModelFamilyPair> rows);
    CModelFamilyTable(const CModelFamilyTable&) = delete;
    CModelFamilyTable& operator=(const CModelFamilyTable&) = delete;

    bool IsSupportedModel(std::string_view model) const noexcept { return models_.find(model) != models_.end(); }
    // The model's family; null when the model is unknown.
    const CStrA* FindFamily(std::string_view model) const noexcept;
    // The models of a family; null for an unknown family (family names are not models).
    const ExactSet* FindFamilyModels(std::string_view family) const noexcept;
    bool IsModelInFamily(std::string_view model, std::string_view family) const noexcept;

    size_t ModelCount() const noexcept { return models_.size(); }
    size_t FamilyCount() const noexcept { return families_.size(); }

private:
    ExactMap<CStrA> models_;     // model name -> family name
    ExactMap<ExactSet> families_; // family name -> its model names
};

// The process-wide table, built on first use. A failed build (out of memory) leaves nothing behind
// and the next call tries again.
const CModelFamilyTable& GetModelFamilyTable();

// The literal rows in their published order: families in order, models in order within each. The
// same order is the driver's supported-models list; the first row is the model a simulated session
// assumes when none is configured.
std::span<const ModelFamilyPair> GetSupportedModelRows() noexcept;

} // namespace zk
