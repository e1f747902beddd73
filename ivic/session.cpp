#include "ivic/session.h"
#include "ivic/status.h"
#include "ivicshared/IviCShared.h"
#include "ZelkorACPwr/classes.h"
#include <atomic>
#include <cstdint>

namespace zk::ivic {
namespace {

// Every class context a client may be served in: in-process server and handler, local, remote.
constexpr DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Set once CoInitializeEx gave this thread its own count; never reset (the layer never uninitializes).
thread_local bool t_comInitialized = false;

// The process has one global interface table, usable from any apartment: it is created on first
// need and kept, since creating it again on every call was most of a C function's cost. Its one
// reference is held for the process's life (the layer never uninitializes COM); a failed creation is
// tried again on the next call.
HRESULT GetGit(ComPtr<IGlobalInterfaceTable>& git)
{
    static std::atomic<IGlobalInterfaceTable*> kept{nullptr};
    IGlobalInterfaceTable* table = kept.load(std::memory_order_acquire);
    if (!table) {
        IGlobalInterfaceTable* created = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, kAnyContext,
                                            IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&created));
        if (FAILED(hr)) return hr;
        if (kept.compare_exchange_strong(table, created, std::memory_order_acq_rel)) {
            table = created;
        } else {
            created->Release();  // another thread kept its own first
        }
    }
    git = table;  // a reference of the caller's own
    return S_OK;
}

DWORD CookieOf(ViAddr data) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(data)); }

// Unlocks the session on every way out of the look-up.
class SessionLookupLock {
public:
    explicit SessionLookupLock(ViSession vi) : vi_(vi) { if (vi_) IviSession_Lock(vi_, nullptr); }
    ~SessionLookupLock() { if (vi_) IviSession_Unlock(vi_, nullptr); }
    SessionLookupLock(const SessionLookupLock&) = delete;
    SessionLookupLock& operator=(const SessionLookupLock&) = delete;
private:
    ViSession vi_;
};

} // namespace

HRESULT EnsureComInitialized()
{
    if (t_comInitialized) return S_OK;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == RPC_E_CHANGED_MODE) return S_OK;
    if (hr == S_FALSE) {
        CoUninitialize();  // the thread was in COM already: drop the count this call added
        return S_OK;
    }
    if (FAILED(hr)) return hr;
    t_comInitialized = true;
    return S_OK;
}

HRESULT CreateDriverObject(IUnknown** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (const HRESULT hr = EnsureComInitialized(); FAILED(hr)) return hr;
    return CoCreateInstance(CLSID_ZelkorACPwr, nullptr, kAnyContext, IID_IUnknown, reinterpret_cast<void**>(out));
}

ViStatus GetDriverUnknown(ViSession vi, ComPtr<IUnknown>& out)
{
    out = nullptr;
    SessionLookupLock lock(vi);
    if (FAILED(EnsureComInitialized())) return SetErrorWithDescription(vi, kStatusCannotRecover, "Could not initialize COM.");
    ViAddr data = nullptr;
    if (const ViStatus status = IviSession_GetDataPtr(vi, &data)) return status;
    ComPtr<IGlobalInterfaceTable> git;
    if (FAILED(GetGit(git)))
        return SetErrorWithDescription(vi, kStatusCannotRecover, "Could not access global interface table.");
    if (FAILED(git->GetInterfaceFromGlobal(CookieOf(data), IID_IUnknown, out.put_void())) || !out)
        return SetErrorWithDescription(vi, kStatusCannotRecover,
                                       "Could not retrieve pointer to IVI-COM driver from global interface table.");
    return VI_SUCCESS;
}

ViStatus RegisterDriverSession(IUnknown* driver, ViSession* out)
{
    *out = 0;
    ViSession vi = 0;
    if (const ViStatus status = IviSession_New(&vi))
        return SetErrorWithDescription(0, status, "Could not open an IVI-C session.");
    ComPtr<IGlobalInterfaceTable> git;
    DWORD cookie = 0;
    ViStatus status = VI_SUCCESS;
    const char* text = nullptr;
    if (FAILED(GetGit(git))) {
        status = kStatusCannotRecover;
        text = "Could not access global interface table.";
    } else if (FAILED(git->RegisterInterfaceInGlobal(driver, IID_IUnknown, &cookie))) {
        status = kStatusCannotRecover;
        text = "Could not register IVI-COM driver pointer in global interface table.";
    } else {
        status = IviSession_SetDataPtr(vi, reinterpret_cast<ViAddr>(static_cast<uintptr_t>(cookie)));
    }
    if (status == VI_SUCCESS) {
        *out = vi;
        return VI_SUCCESS;
    }
    // Nothing of a session that cannot be used stays behind: no GIT entry holding the driver, no
    // handle; the caller reads what went wrong where a failed init leaves it, on handle 0.
    if (cookie) git->RevokeInterfaceFromGlobal(cookie);
    IviSession_Dispose(vi);
    return SetErrorWithDescription(0, status, text ? text : "Could not open an IVI-C session.");
}

ViStatus DisposeSession(ViSession vi)
{
    ViAddr data = nullptr;
    if (const ViStatus status = IviSession_GetDataPtr(vi, &data)) return status;
    ViStatus revoke = VI_SUCCESS;
    ComPtr<IGlobalInterfaceTable> git;
    if (FAILED(GetGit(git)))
        revoke = SetErrorWithDescription(vi, kStatusCannotRecover, "Could not access global interface table.");
    else if (FAILED(git->RevokeInterfaceFromGlobal(CookieOf(data))))
        revoke = SetErrorWithDescription(vi, kStatusCannotRecover,
                                         "Could not remove IVI-COM driver pointer from global interface table.");
    const ViStatus disposed = IviSession_Dispose(vi);
    return revoke ? revoke : disposed;
}

ViStatus QueryDriverInterface(ViSession vi, REFIID iid, void** out)
{
    *out = nullptr;
    ComPtr<IUnknown> driver;
    if (const ViStatus status = GetDriverUnknown(vi, driver)) return status;
    return StatusFromHResult(vi, driver->QueryInterface(iid, out));
}

} // namespace zk::ivic
