// The IVI-C session over the driver's COM object: each session's driver object lives in the process's
// Global Interface Table, its cookie in the session's data pointer, so any thread, in any apartment,
// gets a pointer valid where it runs. An object that aggregates the free-threaded marshaler (the
// driver does) is valid in every apartment as it is: the session keeps it beside its GIT entry and
// hands it out without asking the GIT. The C layer reaches the driver only as a client would: through
// the type library's interfaces and CoCreateInstance of the driver class, in process.
#pragma once
#include "base/resource.h"
#include "ivicshared/vi_types.h"
#include "ZelkorACPwr/types.h"  // the type library's declarations; a unit includes the interfaces it calls

namespace zk::ivic {

// Joins the calling thread to the multithreaded apartment once; a thread that is in an apartment of
// its own already is served there (S_OK) with its COM count unchanged, and the next call asks again.
[[nodiscard]] HRESULT EnsureComInitialized();
// A new driver object, made by COM from the driver class in this process, as a client makes one.
[[nodiscard]] HRESULT CoCreateDriver(IUnknown** out);
// The session's driver object, under the session's lock only until the table look-up is done.
ViStatus GetDriverUnknown(ViSession vi, ComPtr<IUnknown>& out);
// Opens a session whose data pointer holds the object's GIT cookie. On a failure after the session
// was made, the GIT entry is revoked, the session disposed, *out is 0 and the status and text stand
// on the calling thread's record (handle 0).
ViStatus RegisterDriverSession(IUnknown* driver, ViSession* out);
// Revokes the GIT entry, drops the kept pointer and disposes of the session.
ViStatus DisposeSession(ViSession vi);

// The session's driver object as one of its interfaces; null, with the status, when the session or the
// interface is missing. A template over the interface, so that this layer's units include only the
// interfaces they call.
ViStatus QueryDriverInterface(ViSession vi, REFIID iid, void** out);
template <class I>
ViStatus GetDriverInterface(ViSession vi, ComPtr<I>& out)
{
    out = nullptr;
    return QueryDriverInterface(vi, __uuidof(I), out.put_void());
}

} // namespace zk::ivic
