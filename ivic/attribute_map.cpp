#include "ivic/attribute_map.h"
#include "ivic/attribute_callbacks.h"
#include "ZelkorACPwr.h"  // the rows name members of every interface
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
    if (!built_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(buildLock_);
        if (!built_.load(std::memory_order_relaxed)) {
            // Filled apart and moved in whole: a build that throws leaves no half map behind.
            Map map;
            build_(map);
            map_ = std::move(map);
            ++builds_;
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
    status = !entry ? kInvalidAttribute
        : entry->type != type ? kTypesDoNotMatch
        : set ? (entry->CanSet() ? VI_SUCCESS : kNotWritable)
              : (entry->CanGet() ? VI_SUCCESS : kNotReadable);
    if (status == VI_SUCCESS) return entry;
    status = ReportError(vi, status);
    return nullptr;
}

// The rows of ivic/attributes.table. A family's callbacks for one property: the get_ member for a
// readable row, the put_ member for a writable one; the value type follows from the callbacks'
// signatures, so a row whose type is not its member's does not compile.
#define ZK_ATTRIBUTE_GET_Int32(F, I, P) &attributes::F<I>::template Read<&I::get_##P>
#define ZK_ATTRIBUTE_GET_Real64(F, I, P) &attributes::F<I>::template Read<&I::get_##P>
#define ZK_ATTRIBUTE_GET_Boolean(F, I, P) &attributes::F<I>::template Read<&I::get_##P>
#define ZK_ATTRIBUTE_GET_String(F, I, P) &attributes::F<I>::template ReadString<&I::get_##P>
#define ZK_ATTRIBUTE_SET_Int32(F, I, P) &attributes::F<I>::template Write<&I::put_##P>
#define ZK_ATTRIBUTE_SET_Real64(F, I, P) &attributes::F<I>::template Write<&I::put_##P>
#define ZK_ATTRIBUTE_SET_Boolean(F, I, P) &attributes::F<I>::template Write<&I::put_##P>
#define ZK_ATTRIBUTE_SET_String(F, I, P) &attributes::F<I>::template WriteString<&I::put_##P>
#define ZK_ATTRIBUTE_R(id, T, F, I, P) map.emplace(id, MakeEntry(ZK_ATTRIBUTE_GET_##T(F, I, P), nullptr));
#define ZK_ATTRIBUTE_W(id, T, F, I, P) map.emplace(id, MakeEntry(nullptr, ZK_ATTRIBUTE_SET_##T(F, I, P)));
#define ZK_ATTRIBUTE_RW(id, T, F, I, P) \
    map.emplace(id, MakeEntry(ZK_ATTRIBUTE_GET_##T(F, I, P), ZK_ATTRIBUTE_SET_##T(F, I, P)));
#define ZK_ATTRIBUTE_PREFIX(id) map.emplace(id, MakeEntry(&attributes::GetDriverPrefix, nullptr));

void BuildAttributeMap(CIviCAttributeMap::Map& map)
{
    map.reserve(256);
#include "c_api/attribute_rows.inc"
}

#undef ZK_ATTRIBUTE_PREFIX
#undef ZK_ATTRIBUTE_RW
#undef ZK_ATTRIBUTE_W
#undef ZK_ATTRIBUTE_R

CIviCAttributeMap& AttributeMap()
{
    static CIviCAttributeMap map(&BuildAttributeMap);
    return map;
}

} // namespace zk::ivic
