#include "ivic/session.h"
#include "ivic/status.h"
#include "base/lock.h"
#include "ivicshared/IviCShared.h"
#include "ZelkorACPwr/classes.h"
#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace zk::ivic {
namespace {

// Each thread's ComInitializedFlag, set once CoInitializeEx gave the thread its own count and never
// reset (the layer never uninitializes). A TLS slot of the process's own, made on first use and freed
// when the library unloads: C++ thread_local is emulated under mingw-w64, a call and a table look-up
// on every C call. Without a slot (none left) every call asks the thread's apartment instead.
class ComInitializedFlag {
public:
    ComInitializedFlag() noexcept : slot_(TlsAlloc()) {}
    ~ComInitializedFlag()
    {
        if (slot_ != TLS_OUT_OF_INDEXES) TlsFree(slot_);
    }
    ComInitializedFlag(const ComInitializedFlag&) = delete;
    ComInitializedFlag& operator=(const ComInitializedFlag&) = delete;
    bool IsSet() const noexcept { return slot_ != TLS_OUT_OF_INDEXES && TlsGetValue(slot_); }
    void Set() noexcept
    {
        if (slot_ != TLS_OUT_OF_INDEXES) TlsSetValue(slot_, reinterpret_cast<void*>(1));
    }

private:
    DWORD slot_;
};

ComInitializedFlag& ThreadComFlag()
{
    static ComInitializedFlag flag;
    return flag;
}

// The process has one global interface table, usable from any apartment: it is created on first
// need and kept, since creating it again on every call was most of a C function's cost. Its one
// reference is held for the process's life (the layer never uninitializes COM); a failed creation is
// tried again on the next call.
HRESULT GetGit(ComPtr<IGlobalInterfaceTable>& git)
{
    static std::atomic<IGlobalInterfaceTable*> kept{nullptr};
    IGlobalInterfaceTable* table = kept.load(std::memory_order_acquire);
    if (!table) {
        ComPtr<IGlobalInterfaceTable> created;
        const HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IGlobalInterfaceTable, created.put_void());
        if (FAILED(hr)) return hr;
        // Kept, its reference becomes the process's; else another thread kept its own first, and
        // this one goes with created.
        if (kept.compare_exchange_strong(table, created.get(), std::memory_order_acq_rel)) table = created.detach();
    }
    git = table;  // a reference of the caller's own
    return S_OK;
}

DWORD CookieOf(ViAddr data) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(data)); }

// The driver objects whose marshaler is the free-threaded one, by session. Such a pointer is valid
// in every apartment, and the GIT would only hand the same pointer back after an unmarshaling that
// costs far more than the member call it precedes (tens of microseconds under wine); so the session
// keeps the object itself and the GIT serves only the other objects. An entry lives from the
// session's registration to its disposal and is read and removed under the session's lock, so a
// look-up that finds one finds its own session's object: a handle that is not a session here (made
// by another driver, or disposed) finds none and goes the GIT's way, which refuses it.
class AgileDrivers {
public:
    void Add(ViSession vi, IUnknown* driver)
    {
        ScopedLock lock(lock_);
        drivers_[vi] = driver;
    }
    void Remove(ViSession vi)
    {
        ComPtr<IUnknown> gone;  // released after the lock
        ScopedLock lock(lock_);
        const auto it = drivers_.find(vi);
        if (it == drivers_.end()) return;
        gone = std::move(it->second);
        drivers_.erase(it);
    }
    // The object with a reference of the caller's own; null when the session keeps none.
    ComPtr<IUnknown> Find(ViSession vi)
    {
        ScopedLock lock(lock_);
        const auto it = drivers_.find(vi);
        return it == drivers_.end() ? nullptr : it->second;
    }

private:
    CriticalSection lock_;
    std::unordered_map<ViSession, ComPtr<IUnknown>> drivers_;
};

// Made once and never destroyed, like the GIT: a session still open when the process ends keeps its
// object, rather than having it released while the process's DLLs unload.
AgileDrivers& Agile()
{
    static AgileDrivers* const drivers = new AgileDrivers;
    return *drivers;
}

// The class that unmarshals what the free-threaded marshaler writes in process. Ours, because
// mingw-w64's uuid library gives CLSID_InProcFreeMarshaler another value than COM's.
constexpr CLSID kInProcFreeMarshaler = {0x0000033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Whether the object marshals in process through the free-threaded marshaler, which hands every
// apartment the object itself.
bool IsFreeThreaded(IUnknown* object)
{
    ComPtr<IMarshal> marshal;
    if (FAILED(object->QueryInterface(IID_IMarshal, marshal.put_void())) || !marshal) return false;
    CLSID unmarshaler{};
    return SUCCEEDED(marshal->GetUnmarshalClass(IID_IUnknown, object, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL,
                                                &unmarshaler))
           && IsEqualCLSID(unmarshaler, kInProcFreeMarshaler);
}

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
    ComInitializedFlag& flag = ThreadComFlag();
    if (flag.IsSet()) return S_OK;
    // A thread in an apartment it entered itself, single- or multithreaded, is served there with its
    // count untouched; asking costs no count to add and drop again. A thread without one, or only in
    // the multithreaded apartment that other threads keep (the implicit one, which ends with them),
    // joins the multithreaded apartment.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (CoGetApartmentType(&type, &qualifier) == S_OK && qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA) return S_OK;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == RPC_E_CHANGED_MODE) return S_OK;
    if (hr == S_FALSE) {
        CoUninitialize();  // the thread was in COM already: drop the count this call added
        return S_OK;
    }
    if (FAILED(hr)) return hr;
    flag.Set();
    return S_OK;
}

HRESULT CoCreateDriver(IUnknown** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (const HRESULT hr = EnsureComInitialized(); FAILED(hr)) return hr;
    // In process only: the driver is this DLL, and asking for other contexts makes COM look for
    // servers that do not exist.
    return CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(out));
}

ViStatus GetDriverUnknown(ViSession vi, ComPtr<IUnknown>& out)
{
    out = nullptr;
    SessionLookupLock lock(vi);
    if (FAILED(EnsureComInitialized())) return SetErrorWithDescription(vi, kStatusCannotRecover, "Could not initialize COM.");
    out = Agile().Find(vi);
    if (out) return VI_SUCCESS;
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
        // Without the kept pointer (no memory for it) the GIT serves the session, only slower.
        if (IsFreeThreaded(driver)) {
            try {
                Agile().Add(vi, driver);
            } catch (...) {
            }
        }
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
    ViStatus revoke = VI_SUCCESS;
    {
        // Under the session's lock, as the look-ups read them: the kept pointer and the GIT entry go,
        // and the session forgets the cookie, before the GIT may hand the cookie to another session.
        SessionLookupLock lock(vi);
        ViAddr data = nullptr;
        if (const ViStatus status = IviSession_GetDataPtr(vi, &data)) return status;
        Agile().Remove(vi);
        IviSession_SetDataPtr(vi, nullptr);
        ComPtr<IGlobalInterfaceTable> git;
        if (FAILED(GetGit(git)))
            revoke = SetErrorWithDescription(vi, kStatusCannotRecover, "Could not access global interface table.");
        else if (FAILED(git->RevokeInterfaceFromGlobal(CookieOf(data))))
            revoke = SetErrorWithDescription(vi, kStatusCannotRecover,
                                             "Could not remove IVI-COM driver pointer from global interface table.");
    }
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
