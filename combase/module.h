// The library module: the instance handle, the lock count that DllCanUnloadNow reads (every live COM
// object and every LockServer(TRUE) holds one), the module's critical section, and the lazily created
// Global Interface Table that the C layer shares.
#pragma once
#include "base/lock.h"
#include "base/resource.h"
#include <windows.h>
#include <objidl.h>
#include <atomic>

namespace zk::com {

class ComModule {
public:
    static ComModule& Get() noexcept;

    HINSTANCE Instance() const noexcept { return instance_; }
    void SetInstance(HINSTANCE instance) noexcept { instance_ = instance; }

    LONG Lock() noexcept { return ++locks_; }
    LONG Unlock() noexcept { return --locks_; }
    LONG LockCount() const noexcept { return locks_.load(); }

    CriticalSection& ModuleLock() noexcept { return cs_; }

    // The process's Global Interface Table, created on first use and kept; each caller gets a reference.
    [[nodiscard]] HRESULT GetGITPtr(IGlobalInterfaceTable** out) noexcept;
    // Drops the kept table (library unload).
    void Term() noexcept;

private:
    ComModule() = default;
    HINSTANCE instance_ = nullptr;
    std::atomic<LONG> locks_{0};
    CriticalSection cs_;
    ComPtr<IGlobalInterfaceTable> git_;
};

// The module handle of the code that calls it, also inside a static library linked into the DLL.
HMODULE ThisModule() noexcept;

} // namespace zk::com
