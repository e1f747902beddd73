// The interfaces of the IVI shared type libraries that the driver implements, each with the library
// that owns its registration, and what a late-bound caller reads of an interface's type information.
#pragma once
#include "base/resource.h"
#include "IviACPwrTypeLib.h"
#include <objbase.h>
#include <string>

namespace zk::test {

struct SharedInterface {
    const IID* iid;
    const wchar_t* name;
    const GUID* library;
};

inline constexpr SharedInterface kSharedInterfaces[] = {
    {&IID_IIviComponentIdentity, L"IIviComponentIdentity", &LIBID_IviDriverLib},
    {&IID_IIviDriverIdentity, L"IIviDriverIdentity", &LIBID_IviDriverLib},
    {&IID_IIviDriverOperation, L"IIviDriverOperation", &LIBID_IviDriverLib},
    {&IID_IIviDriverUtility, L"IIviDriverUtility", &LIBID_IviDriverLib},
    {&IID_IIviDriver, L"IIviDriver", &LIBID_IviDriverLib},
    {&IID_IIviACPwr, L"IIviACPwr", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrOutputPhase, L"IIviACPwrOutputPhase", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrOutputPhases, L"IIviACPwrOutputPhases", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrArbWaveform, L"IIviACPwrArbWaveform", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrExternalSync, L"IIviACPwrExternalSync", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrCurrentProtection, L"IIviACPwrCurrentProtection", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrVoltageProtection, L"IIviACPwrVoltageProtection", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrImpedance, L"IIviACPwrImpedance", &LIBID_IviACPwrLib},
    {&IID_IIviACPwrDCGeneration, L"IIviACPwrDCGeneration", &LIBID_IviACPwrLib},
};

// "{...}" as the registry writes a GUID.
inline std::wstring RegistryGuid(const GUID& g)
{
    wchar_t text[40];
    StringFromGUID2(g, text, 40);
    return text;
}

// The type information of the interface an interface derives from (null when it has none or it
// cannot be loaded, e.g. its library is not registered).
inline ComPtr<ITypeInfo> BaseInterface(ITypeInfo* info)
{
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> base;
    if (SUCCEEDED(info->GetRefTypeOfImplType(0, &ref))) info->GetRefTypeInfo(ref, base.put());
    return base;
}

// The identifier of the type information's own interface, and of the library that holds it.
inline GUID TypeGuid(ITypeInfo* info)
{
    GUID guid = GUID_NULL;
    TYPEATTR* attr = nullptr;
    if (info && SUCCEEDED(info->GetTypeAttr(&attr))) {
        guid = attr->guid;
        info->ReleaseTypeAttr(attr);
    }
    return guid;
}
inline GUID ContainingLibrary(ITypeInfo* info)
{
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    GUID libid = GUID_NULL;
    TLIBATTR* attr = nullptr;
    if (info && SUCCEEDED(info->GetContainingTypeLib(lib.put(), &index)) && SUCCEEDED(lib->GetLibAttr(&attr))) {
        libid = attr->guid;
        lib->ReleaseTLibAttr(attr);
    }
    return libid;
}

} // namespace zk::test
