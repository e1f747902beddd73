#include "ivic/attribute_callbacks.h"
#include "ivicshared/buffer_rule.h"

namespace zk::ivic::attributes {

ViStatus InherentString(ViSession vi, HRESULT hr, const UniqueBstr& text, ViInt32 size, ViChar value[])
{
    const ViStatus status = StatusFromHResult(vi, hr);
    if (FAILED(hr)) return status;
    return CombineStatus(status, CopyStringToBuffer(text, value, size));
}

ViStatus IdentityOf(ViSession vi, ComPtr<IIviDriverIdentity>& identity)
{
    identity = nullptr;
    ComPtr<IUnknown> object;
    if (vi) {
        if (const ViStatus status = GetDriverUnknown(vi, object)) return status;
    } else if (FAILED(CoCreateDriver(object.put())) || !object) {
        return kStatusUnmapped;
    }
    // The interface keeps the object alive; with Vi 0 its release at the end of the call ends it.
    return StatusFromHResult(vi, object.query_to(identity.put()));
}

ViStatus GetDriverPrefix(ViSession, ViConstString, ViInt32 size, ViChar value[])
{
    return CopyTextToBuffer("ZelkorACPwr", value, size);
}

} // namespace zk::ivic::attributes
