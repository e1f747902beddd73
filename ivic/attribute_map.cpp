/*
 * Turns an attribute id into the typed callbacks that serve it and refuses calls that do not fit.
 * Check gets the entry from Find, compares its type, then tests for a getter or setter, and
 * reports a refusal through ReportError. Find fills the map at its first use through
 * BuildAttributeMap and later reads it without the lock. MakeEntry sets an entry's type and its
 * matching union members together.
 */
#include "ivic/attribute_map.h"
#include "ivic/status.h"

namespace zk::ivic {

bool AttributeMapEntry::CanGet() const noexcept
{
    switch (type) {
    case AttributeValueType::Int32: return get.int32 != nullptr;
    case AttributeValueType::Real64: return get.real64 != nullptr;
    case AttributeValueType::Boolean: return get.boolean != nullptr;
    case AttributeValueType::String: return get.string != nullptr;
    default: return false;
    }
}

bool AttributeMapEntry::CanSet() const noexcept
{
    switch (type) {
    case AttributeValueType::Int32: return set.int32 != nullptr;
    case AttributeValueType::Real64: return set.real64 != nullptr;
    case AttributeValueType::Boolean: return set.boolean != nullptr;
    case AttributeValueType::String: return set.string != nullptr;
    default: return false;
    }
}

AttributeMapEntry MakeEntry(GetInt32Callback get, SetInt32Callback set)
{
    return {AttributeValueType::Int32, {.int32 = get}, {.int32 = set}};
}
AttributeMapEntry MakeEntry(GetReal64Callback get, SetReal64Callback set)
{
    return {AttributeValueType::Real64, {.real64 = get}, {.real64 = set}};
}
AttributeMapEntry MakeEntry(GetBooleanCallback get, SetBooleanCallback set)
{
    return {AttributeValueType::Boolean, {.boolean = get}, {.boolean = set}};
}
AttributeMapEntry MakeEntry(GetStringCallback get, SetStringCallback set)
{
    return {AttributeValueType::String, {.string = get}, {.string = set}};
}

ViStatus CIviCAttributeManager::ReportError(ViSession vi, ViStatus status)
{
    return SetErrorWithDescription(vi, status, GetStatusMessage(status));
}

const AttributeMapEntry* CIviCAttributeMap::Find(ViAttr id)
{
    // Acquire pairs with the release store below: a thread that reads true here also sees the
    // finished map_, so it may skip the lock.
    if (!built_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(buildLock_);
        // Tested again under the lock, since another thread may have built the map while this one
        // waited; relaxed is enough because the mutex already orders the two.
        if (!built_.load(std::memory_order_relaxed)) {
            // Filled apart and moved in whole: a build that throws leaves no half map behind.
            Map map;
            build_(map);
            map_ = std::move(map);
            ++builds_;
            // Must stay after the move: set earlier, it would let readers without the lock into a
            // map still being assigned.
            built_.store(true, std::memory_order_release);
        }
    }
    const auto it = map_.find(id);
    return it == map_.end() ? nullptr : &it->second;
}

const AttributeMapEntry* CIviCAttributeMap::Check(ViSession vi, ViAttr id, AttributeValueType type, bool set, ViStatus& status)
{
    constexpr ViStatus kInvalidAttribute = static_cast<ViStatus>(0xBFFA000C);
    constexpr ViStatus kTypesDoNotMatch = static_cast<ViStatus>(0xBFFA0015);
    constexpr ViStatus kNotWritable = static_cast<ViStatus>(0xBFFA000D);
    constexpr ViStatus kNotReadable = static_cast<ViStatus>(0xBFFA000E);
    const AttributeMapEntry* entry = Find(id);
    // The order decides which status is reported: a set of the wrong type on a read-only attribute
    // gives 0xBFFA0015, not 0xBFFA000D. The null test has to come first, as the others read
    // through entry.
    status = !entry ? kInvalidAttribute
        : entry->type != type ? kTypesDoNotMatch
        : set ? (entry->CanSet() ? VI_SUCCESS : kNotWritable)
              : (entry->CanGet() ? VI_SUCCESS : kNotReadable);
    if (status == VI_SUCCESS) return entry;
    status = ReportError(vi, status);
    return nullptr;
}

// The rows of ivic/attributes.table, one unit per family of interfaces (ivic/attribute_rows.h).
#define ZK_ATTRIBUTE_FAMILY(family) void AddAttributes_##family(CIviCAttributeMap::Map& map);
#include "c_api/attribute_families.inc"
#undef ZK_ATTRIBUTE_FAMILY

void BuildAttributeMap(CIviCAttributeMap::Map& map)
{
    // Room for 256 entries up front spares rehashing while the rows go in. The rows use emplace,
    // so a repeated id keeps its first row.
    map.reserve(256);
#define ZK_ATTRIBUTE_FAMILY(family) AddAttributes_##family(map);
#include "c_api/attribute_families.inc"
#undef ZK_ATTRIBUTE_FAMILY
}

CIviCAttributeMap& AttributeMap()
{
    static CIviCAttributeMap map(&BuildAttributeMap);
    return map;
}

} // namespace zk::ivic
