// Hash maps keyed by CStrA: ExactMap compares keys byte for byte (model names, family names),
// NoCaseMap ignores ASCII case (member full names, enum type names, option names).
#pragma once
#include "base/cstr.h"
#include <unordered_map>
#include <unordered_set>

namespace zk {

struct ExactHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return HashExact(s); }
};
struct ExactEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return HashNoCase(s); }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsNoCase(a, b); }
};

template <typename V>
using ExactMap = std::unordered_map<CStrA, V, ExactHash, ExactEqual>;
template <typename V>
using NoCaseMap = std::unordered_map<CStrA, V, NoCaseHash, NoCaseEqual>;
using ExactSet = std::unordered_set<CStrA, ExactHash, ExactEqual>;
using NoCaseSet = std::unordered_set<CStrA, NoCaseHash, NoCaseEqual>;

// Lookup without building a CStrA for the key; null when absent.
template <typename Map>
auto Find(Map& map, std::string_view key) noexcept -> decltype(&map.begin()->second)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace zk
