// Class factories: a static object per creatable class that pairs the IClassFactory table with the
// class's creation function. They live as long as the library, so AddRef and Release count nothing;
// LockServer holds the module.
#pragma once
#include "combase/module.h"
#include <windows.h>
#include <unknwn.h>

namespace zk::com {

using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

class ClassFactory final : public IClassFactory {
public:
    constexpr explicit ClassFactory(CreatorFn create) noexcept : create_(create) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        return create_(outer, iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock) ComModule::Get().Lock();
        else ComModule::Get().Unlock();
        return S_OK;
    }

private:
    CreatorFn create_;
};

// One row of the library's object map: a class, its registry script and its factory (null for a class
// that clients reach only through another object).
struct ObjectMapEntry {
    const CLSID* clsid;
    UINT registryScript;   // REGISTRY resource id
    ClassFactory* factory;
};

} // namespace zk::com
