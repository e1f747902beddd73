// The attribute cache of a node: one typed entry per property under the member's full name. It serves
// simulation only: a simulated setter stores, the simulated getter reads or falls back to its row's
// default. Entries keep their value type for life; a lookup that meets an entry of another type
// replaces it with a fresh one rather than reading its bytes as the wrong type.
#pragma once
#include "base/hashmap.h"
#include "base/resource.h"
#include <oleauto.h>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace zk {

// An entry's value type, known by the address of this tag: a cheaper check than a dynamic_cast on
// every simulated call.
template <typename T>
inline constexpr char kCacheEntryTag = 0;

class CCacheEntryBase {
public:
    explicit CCacheEntryBase(const void* tag) noexcept : tag_(tag) {}
    virtual ~CCacheEntryBase() = default;
    virtual void Invalidate() { valid_ = false; }
    void SetValid() noexcept { valid_ = true; }
    bool IsValid() const noexcept { return valid_; }
    template <typename T>
    bool Holds() const noexcept { return tag_ == &kCacheEntryTag<T>; }

private:
    const void* tag_;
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
    CCacheEntry() noexcept : CCacheEntryBase(&kCacheEntryTag<T>) {}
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
    CCacheEntry() noexcept : CCacheEntryBase(&kCacheEntryTag<BSTR>) {}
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

// Every simulated call looks its entry up by the member's full name. The names come from the members'
// call descriptors, the same text at the same address on every call, so the entries found last are
// kept by the name's address in a few slots; a slot is confirmed by the name's text (a caller's buffer
// reused for another name never finds the earlier entry) and by the entry's value type. Hashing and
// comparing the name in the map then happens once per member. A slot is cleared when its entry goes.
class CAttributeCache {
public:
    template <typename T>
    CCacheEntry<T>& Entry(std::string_view fullName)
    {
        Recent& recent = recent_[SlotOf(fullName.data())];
        if (recent.entry && recent.name == fullName.data() && recent.entry->Holds<T>() && 
            recent.key.size() == fullName.size() && SameBytes(recent.key.c_str(), fullName.data(), fullName.size()))
            return static_cast<CCacheEntry<T>&>(*recent.entry);
        auto it = map_.find(fullName);
        if (it == map_.end() || !it->second->Holds<T>()) {
            auto fresh = std::make_unique<CCacheEntry<T>>();
            if (it == map_.end()) {
                it = map_.emplace(CStrA(fullName), std::move(fresh)).first;
            } else {
                Forget(it->second.get());
                it->second = std::move(fresh);
            }
        }
        recent = Recent{fullName.data(), it->first, it->second.get()};
        return static_cast<CCacheEntry<T>&>(*it->second);
    }
    void InvalidateAll()
    {
        for (auto& [name, entry] : map_) entry->Invalidate();
    }
    void Clear() noexcept
    {
        for (Recent& r : recent_) r = Recent{};
        map_.clear();
    }
    size_t Size() const noexcept { return map_.size(); }

private:
    struct Recent {
        const char* name = nullptr;  // the address the name was found under
        CStrA key;                   // the map's key, sharing its buffer
        CCacheEntryBase* entry = nullptr;
    };
    static constexpr size_t kRecentSlots = 16;

    static size_t SlotOf(const char* name) noexcept
    {
        const auto a = reinterpret_cast<uintptr_t>(name);
        return static_cast<size_t>((a >> 3) ^ (a >> 9)) % kRecentSlots;
    }
    // The entry is about to go: no slot may keep it.
    void Forget(const CCacheEntryBase* entry) noexcept
    {
        if (!entry) return;
        for (Recent& r : recent_)
            if (r.entry == entry) r = Recent{};
    }

    ExactMap<std::unique_ptr<CCacheEntryBase>> map_;
    Recent recent_[kRecentSlots];
};

} // namespace zk
