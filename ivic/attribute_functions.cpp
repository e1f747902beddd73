// The ten exported attribute functions: the map's checks in their order, then the attribute's
// callback with the caller's arguments unchanged. The functions test neither Vi, ChannelName nor
// AttributeValue: the callbacks do.
#include "c_api/ZelkorACPwr.h"  // the generated C header: these definitions must match it
#include "ivic/attribute_map.h"
#include "ivic/road.h"

using namespace zk::ivic;

namespace {

// The callback of the map's entry for a call of this type, or the checks' status.
template <typename Call>
ViStatus Dispatch(ViSession vi, ViAttr id, AttributeValueType type, bool set, Call call)
{
    // The look-up belongs inside the lambda given to CallGuarded: the first call may build the
    // map, which can throw std::bad_alloc, and an exception must not leave through the exported C
    // functions.
    return CallGuarded(vi, [&]() -> ViStatus {
        ViStatus status = VI_SUCCESS;
        const AttributeMapEntry* entry = AttributeMap().Check(vi, id, type, set, status);
        // A null entry means Check has already reported the status on Vi, so it is returned
        // without a second report; otherwise the callback's own status goes back.
        return entry ? call(*entry) : status;
    });
}

// Names for Dispatch's `set` argument. The constant must agree with the union the lambda uses:
// with kGet, Check proves the get callback non-null and says nothing about the set one.
constexpr bool kGet = false;
constexpr bool kSet = true;

} // namespace

extern "C" {

ViStatus _VI_FUNC ZelkorACPwr_GetAttributeViInt32(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                  ViInt32* AttributeValue)
{
    // The type code and the union member go together: Check compares the code with the entry's
    // type and tests that type's pointer, so after Int32 the lambda may call get.int32 and no
    // other member.
    return Dispatch(Vi, AttributeId, AttributeValueType::Int32, kGet,
                    [&](const AttributeMapEntry& e) { return e.get.int32(Vi, ChannelName, AttributeValue); });
}

ViStatus _VI_FUNC ZelkorACPwr_GetAttributeViReal64(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                   ViReal64* AttributeValue)
{
    // Nothing is converted between numeric types: asking for an Int32 attribute here ends with
    // 0xBFFA0015, and the callback is not called.
    return Dispatch(Vi, AttributeId, AttributeValueType::Real64, kGet,
                    [&](const AttributeMapEntry& e) { return e.get.real64(Vi, ChannelName, AttributeValue); });
}

ViStatus _VI_FUNC ZelkorACPwr_GetAttributeViBoolean(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                    ViBoolean* AttributeValue)
{
    return Dispatch(Vi, AttributeId, AttributeValueType::Boolean, kGet,
                    [&](const AttributeMapEntry& e) { return e.get.boolean(Vi, ChannelName, AttributeValue); });
}

// No attribute has the type ViSession: the checks always answer.
ViStatus _VI_FUNC ZelkorACPwr_GetAttributeViSession(ViSession Vi, ViConstString, ViAttr AttributeId, ViSession*)
{
    // MakeEntry gives no entry the type Session, so a known id ends with 0xBFFA0015 and an unknown
    // one with 0xBFFA000C. The lambda is there because Dispatch needs a callable.
    return Dispatch(Vi, AttributeId, AttributeValueType::Session, kGet,
                    [](const AttributeMapEntry&) { return static_cast<ViStatus>(0xBFFA0015); });
}

ViStatus _VI_FUNC ZelkorACPwr_GetAttributeViString(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                   ViInt32 BufferSize, ViChar AttributeValue[])
{
    return Dispatch(Vi, AttributeId, AttributeValueType::String, kGet, [&](const AttributeMapEntry& e) {
        return e.get.string(Vi, ChannelName, BufferSize, AttributeValue);
    });
}

ViStatus _VI_FUNC ZelkorACPwr_SetAttributeViInt32(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                  ViInt32 AttributeValue)
{
    // A read-only attribute has a null set.int32, which Check turns into 0xBFFA000D before the
    // lambda could call through it.
    return Dispatch(Vi, AttributeId, AttributeValueType::Int32, kSet,
                    [&](const AttributeMapEntry& e) { return e.set.int32(Vi, ChannelName, AttributeValue); });
}

ViStatus _VI_FUNC ZelkorACPwr_SetAttributeViReal64(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                   ViReal64 AttributeValue)
{
    return Dispatch(Vi, AttributeId, AttributeValueType::Real64, kSet,
                    [&](const AttributeMapEntry& e) { return e.set.real64(Vi, ChannelName, AttributeValue); });
}

ViStatus _VI_FUNC ZelkorACPwr_SetAttributeViBoolean(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                    ViBoolean AttributeValue)
{
    return Dispatch(Vi, AttributeId, AttributeValueType::Boolean, kSet,
                    [&](const AttributeMapEntry& e) { return e.set.boolean(Vi, ChannelName, AttributeValue); });
}

ViStatus _VI_FUNC ZelkorACPwr_SetAttributeViSession(ViSession Vi, ViConstString, ViAttr AttributeId, ViSession)
{
    // The type test comes before the writable test, so a known id gives 0xBFFA0015 here, not
    // 0xBFFA000D.
    return Dispatch(Vi, AttributeId, AttributeValueType::Session, kSet,
                    [](const AttributeMapEntry&) { return static_cast<ViStatus>(0xBFFA0015); });
}

ViStatus _VI_FUNC ZelkorACPwr_SetAttributeViString(ViSession Vi, ViConstString ChannelName, ViAttr AttributeId,
                                                   ViConstString AttributeValue)
{
    // The caller's pointer is handed on without a copy, so the text must stay valid until the
    // setter returns.
    return Dispatch(Vi, AttributeId, AttributeValueType::String, kSet,
                    [&](const AttributeMapEntry& e) { return e.set.string(Vi, ChannelName, AttributeValue); });
}

} // extern "C"
