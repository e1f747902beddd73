// The skeleton every object of the configuration server shares: one dual interface (plus the
// interfaces it derives from), ISupportErrorInfo, one reference count, and IDispatch answered from
// our own type library, so script clients and the driver's late-bound reads see the same members
// as early-bound callers. Each live object holds the module, so the DLL does not unload under it.
#pragma once
#include "IviConfigServer.h"
#include "base/hresult.h"
#include "base/resource.h"
#include <atomic>
#include <string>
#include <string_view>

namespace zk::cfg {

// Live objects plus LockServer(TRUE) calls; DllCanUnloadNow answers S_OK only at zero.
std::atomic<long>& ModuleLocks() noexcept;

// The type description of one of our interfaces, from the type library embedded in the module that
// holds this code (the server DLL, or a test program that embeds the same resource).
[[nodiscard]] HRESULT LoadServerTypeInfo(REFIID iid, ITypeInfo** out) noexcept;

// Installs a COM error object (source "IviConfigServer.IviConfigStore", the interface, the text)
// and returns hr, so failures read "return SetServerError(...)".
[[nodiscard]] HRESULT SetServerError(HRESULT hr, REFIID iid, const std::wstring& text) noexcept;

// A new BSTR copy of text into *out, which is checked and cleared first.
[[nodiscard]] HRESULT ReturnBstr(std::wstring_view text, BSTR* out) noexcept;

template <typename Itf, typename... Bases>
class CDispObject : public Itf, public ISupportErrorInfo {
public:
    CDispObject() noexcept { ++ModuleLocks(); }
    CDispObject(const CDispObject&) = delete;
    CDispObject& operator=(const CDispObject&) = delete;

    static bool Implements(REFIID riid) noexcept
    {
        return riid == __uuidof(Itf) || (... || (riid == __uuidof(Bases)));
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || Implements(riid))
            *ppv = static_cast<Itf*>(this);
        else if (riid == IID_ISupportErrorInfo)
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG ref = InterlockedDecrement(&ref_);
        if (ref == 0) delete this;
        return static_cast<ULONG>(ref);
    }

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override { return Implements(riid) ? S_OK : S_FALSE; }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return LoadServerTypeInfo(__uuidof(Itf), info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ComPtr<ITypeInfo> info;
        RETURN_IF_FAILED(LoadServerTypeInfo(__uuidof(Itf), info.put()));
        return DispGetIDsOfNames(info.get(), names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ComPtr<ITypeInfo> info;
        RETURN_IF_FAILED(LoadServerTypeInfo(__uuidof(Itf), info.put()));
        return DispInvoke(static_cast<Itf*>(this), info.get(), id, flags, params, result, excep, argErr);
    }

protected:
    virtual ~CDispObject() { --ModuleLocks(); }

private:
    LONG ref_ = 1;
};

// Creates an object of class T (reference count 1) and hands its interface to a ComPtr.
template <typename T, typename Itf, typename... Args>
[[nodiscard]] HRESULT MakeObject(ComPtr<Itf>& out, Args&&... args) noexcept
{
    try {
        out = ComPtr<Itf>::Attach(static_cast<Itf*>(new T(std::forward<Args>(args)...)));
        return S_OK;
    }
    CATCH_RETURN()
}

} // namespace zk::cfg
