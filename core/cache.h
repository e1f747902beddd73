// The attribute cache of a node: one typed entry per property under the member's full name. It serves
// simulation only: a simulated setter stores, the simulated getter reads or falls back to its row's
// default. Entries keep their value type for life; a lookup that meets an entry of another type
// replaces it with a fresh one rather than reading its bytes as the wrong type.
#pragma once
#include "base/hashmap.h"
#include "base/resource.h"
#include <oleauto.h>
#include <memory>
#include <type_traits>

namespace zk {

class CCacheEntryBase {
public:
    virtual ~CCacheEntryBase() = default;
    virtual void Invalidate() { valid_ = false; }
    void SetValid() noexcept { valid_ = true; }
    bool IsValid() const noexcept { return valid_; }

private:
    bool valid_ = false;
};

// The entry type of a 16-bit integer property. VARIANT_BOOL is a short too; the two keep entries of
// their own types, so neither is ever read as the other.
enum class Int16 : short {};

// T: short (VARIANT_BOOL), Int16, long (also every enumeration), double.
template <typename T>
class CCacheEntry final : public CCacheEntryBase {
public:
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, Int16>);
    void Store(T value) noexcept
    {
        value_ = value;
        SetValid();
    }
    bool TryGet(T* out) const noexcept
    {
        if (!IsValid()) return false;
        *out = value_;
        return true;
    }

private:
    T value_{};
};

// A string entry owns its copy; a read hands out a new copy the caller owns.
template <>
class CCacheEntry<BSTR> final : public CCacheEntryBase {
public:
    void Invalidate() override
    {
        value_.reset();
        CCacheEntryBase::Invalidate();
    }
    // Throws HrException(E_OUTOFMEMORY) when the copy cannot be made; the entry is then unchanged.
    void SetString(BSTR text);
    // E_OUTOFMEMORY when the copy cannot be made; S_FALSE when nothing is stored.
    [[nodiscard]] HRESULT TryGet(BSTR* out) const noexcept;

private:
    UniqueBstr value_;
};

class CAttributeCache {
public:
    template <typename T>
    CCacheEntry<T>& Entry(std::string_view fullName)
    {
        auto it = map_.find(fullName);
        if (it != map_.end()) {
            if (auto* typed = dynamic_cast<CCacheEntry<T>*>(it->second.get())) return *typed;
            it->second = std::make_unique<CCacheEntry<T>>();
            return static_cast<CCacheEntry<T>&>(*it->second);
        }
        auto entry = std::make_unique<CCacheEntry<T>>();
        auto& ref = *entry;
        map_.emplace(CStrA(fullName), std::move(entry));
        return ref;
    }
    void InvalidateAll()
    {
        for (auto& [name, entry] : map_) entry->Invalidate();
    }
    void Clear() noexcept { map_.clear(); }
    size_t Size() const noexcept { return map_.size(); }

private:
    ExactMap<std::unique_ptr<CCacheEntryBase>> map_;
};

} // namespace zk
