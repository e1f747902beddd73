#include "combase/error_info.h"
#include "base/lock.h"
#include <string>

namespace zk::com {

HRESULT GetModuleTypeLib(ITypeLib** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    static CriticalSection lock;
    static ITypeLib* cached = nullptr;
    ScopedLock guard(lock);
    if (!cached) {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return E_FAIL;
        HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &cached);
        if (FAILED(hr)) {
            cached = nullptr;
            return hr;
        }
    }
    cached->AddRef();
    *out = cached;
    return S_OK;
}

} // namespace zk::com
