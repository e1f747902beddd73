// Per-model tables. A table carries a model key: a model name (serves that model), a family name
// (serves every model of the family) or empty (serves every model). CModelBasedMap expands family
// keys through the model table once, when the tables are added, so a lookup is at most two hash
// lookups and never walks the families.
#pragma once
#include "base/hashmap.h"
#include "models/model_table.h"
#include <memory>
#include <vector>

namespace zk {

class CModelBasedType {
public:
    explicit CModelBasedType(const CStrA& modelKey) : modelKey_(modelKey) {}
    virtual ~CModelBasedType() = default;
    CModelBasedType(const CModelBasedType&) = delete;
    CModelBasedType& operator=(const CModelBasedType&) = delete;

    const CStrA& ModelKey() const noexcept { return modelKey_; }
    // Whether this table, keyed by a family, leaves a model's existing entry in place. Every table
    // type of the driver does, so among family tables the first one added serves a model.
    virtual bool DefersTo(const CModelBasedType& /*existing*/) const noexcept { return true; }

private:
    CStrA modelKey_;
};

// Invariants: every key is a model name of the model table or the empty key, never a family name;
// every table in the map is also in owned_, which alone deletes them (each exactly once); everyModel_
// is the map's entry for the empty key (or null), and hasModelKeys_ says whether there is any other.
template <typename T>
class CModelBasedMap {
public:
    CModelBasedMap() = default;
    CModelBasedMap(const CModelBasedMap&) = delete;
    CModelBasedMap& operator=(const CModelBasedMap&) = delete;

    // Takes every table, in order. Precedence for one model: a table keyed by its own name (the
    // later of two), else the first table keyed by its family, else the table keyed by the empty
    // string (the later of two). A key naming neither a model nor a family serves nobody.
    void Add(std::vector<std::unique_ptr<T>> tables)
    {
        owned_.reserve(owned_.size() + tables.size());
        for (std::unique_ptr<T>& table : tables) {
            if (!table) continue;
            T* raw = table.get();
            owned_.push_back(std::move(table));  // owned before it is entered, so nothing leaks
            Enter(raw);
        }
    }

    // The table for the model (exact, case-sensitive), else the table for every model, else null.
    const T* Find(std::string_view model) const noexcept
    {
        // Most members have one table for every model: then the model needs no lookup at all.
        if (!hasModelKeys_) return everyModel_;
        if (auto it = map_.find(model); it != map_.end()) return it->second;
        if (auto it = map_.find(std::string_view()); it != map_.end()) return it->second;
        return nullptr;
    }

    // Whether some table serves particular models; when not, Find gives every model the same table.
    bool HasModelKeys() const noexcept { return hasModelKeys_; }
    size_t OwnedCount() const noexcept { return owned_.size(); }
    size_t KeyCount() const noexcept { return map_.size(); }

private:
    void Enter(T* table)
    {
        const CStrA& key = table->ModelKey();
        if (key.empty()) {
            map_.insert_or_assign(key, table);
            everyModel_ = table;
            return;
        }
        // Only keyed tables need the model table, so a map of every-model tables never builds it.
        const CModelFamilyTable& models = GetModelFamilyTable();
        if (models.IsSupportedModel(key)) {
            map_.insert_or_assign(key, table);
            hasModelKeys_ = true;
            return;
        }
        if (const ExactSet* family = models.FindFamilyModels(key)) {
            hasModelKeys_ = hasModelKeys_ || !family->empty();
            for (const CStrA& model : *family) {
                auto [it, inserted] = map_.try_emplace(model, table);
                if (!inserted && !table->DefersTo(*it->second)) it->second = table;
            }
        }
    }

    ExactMap<T*> map_;
    std::vector<std::unique_ptr<T>> owned_;
    T* everyModel_ = nullptr;    // the table keyed by the empty string, also in map_
    bool hasModelKeys_ = false;  // whether map_ holds any key besides the empty one
};

} // namespace zk
