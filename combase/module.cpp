#include "combase/module.h"

namespace zk::com {

ComModule& ComModule::Get() noexcept
{
    static ComModule module;
    return module;
}

HRESULT ComModule::GetGITPtr(IGlobalInterfaceTable** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ScopedLock lock(cs_);
    if (!git_) {
        HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git_));
        if (FAILED(hr)) {
            git_ = nullptr;
            return hr;
        }
    }
    git_->AddRef();
    *out = git_;
    return S_OK;
}

void ComModule::Term() noexcept
{
    ScopedLock lock(cs_);
    if (git_) {
        git_->Release();
        git_ = nullptr;
    }
}

HMODULE ThisModule() noexcept
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

} // namespace zk::com
