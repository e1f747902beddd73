// ISupportErrorInfo and IProvideClassInfo2 for a class with an interface map. Both are mixins whose
// IUnknown comes from ComObject / ContainedObject like every other interface of the class.
#pragma once
#include "base/resource.h"
#include "combase/object.h"
#include <oaidl.h>
#include <ocidl.h>

namespace zk::com {

// The module's type library (resource 1), loaded once and kept until the process ends.
[[nodiscard]] HRESULT GetModuleTypeLib(ITypeLib** out) noexcept;

// Every interface of the map except ISupportErrorInfo itself and delegated ones (the marshaler)
// supports error information.
template <class T>
class SupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override
    {
        if (IsEqualIID(iid, IID_ISupportErrorInfo)) return S_FALSE;
        for (const InterfaceEntry* e = T::InterfaceMap(); e->iid; ++e)
            if (e->kind == InterfaceEntry::Offset && IsEqualIID(iid, *e->iid)) return S_OK;
        return S_FALSE;
    }
};

// Only the interfaces T lists (T::ErrorInfoInterfaces(), ended by a null) support error information:
// a class whose published interfaces are all its members report through, beside helper interfaces
// (class information) that report nothing.
template <class T>
class SupportErrorInfoListImpl : public ISupportErrorInfo {
public:
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override
    {
        for (const IID* const* e = T::ErrorInfoInterfaces(); *e; ++e)
            if (IsEqualIID(iid, **e)) return S_OK;
        return S_FALSE;
    }
};

// The class's type information from the module's type library; the class has no outgoing interface.
template <const CLSID* Clsid>
class ProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    STDMETHODIMP GetClassInfo(ITypeInfo** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        ComPtr<ITypeLib> lib;
        RETURN_IF_FAILED(GetModuleTypeLib(lib.put()));
        return lib->GetTypeInfoOfGuid(*Clsid, out);
    }
    STDMETHODIMP GetGUID(DWORD kind, GUID* out) override
    {
        if (!out) return E_POINTER;
        *out = GUID_NULL;
        return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG;
    }
};

} // namespace zk::com
