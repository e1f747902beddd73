#include "combase/module.h"
#include "base/hresult.h"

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
        RETURN_IF_FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IGlobalInterfaceTable, git_.put_void()));
    }
    return git_.copy_to(out);
}

void ComModule::Term() noexcept
{
    ScopedLock lock(cs_);
    git_.reset();
}

HMODULE ThisModule() noexcept
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

} // namespace zk::com
