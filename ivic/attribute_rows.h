// The attribute map's rows, as the units made from ivic/attributes.table write them (one unit per
// family of interfaces, each defining AddAttributes_<family>, which ivic/attribute_map.cpp calls).
#pragma once
#include "ivic/attribute_callbacks.h"
#include "ivic/attribute_map.h"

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
