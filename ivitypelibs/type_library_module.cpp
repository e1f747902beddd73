// The entry points of a stand-in IVI shared type library: a DLL whose only content is the library
// (resource 1). Registration is the type library's own, as the IVI Shared Components installer
// registers IviDriverTypeLib.dll and IviACPwrTypeLib.dll: the TypeLib key and an Interface key per
// interface naming the library, so that the standard marshaler and the Global Interface Table can
// describe the interfaces to any process.
#include "base/hresult.h"
#include "combase/registrar.h"
#include <windows.h>

namespace {
HINSTANCE g_module = nullptr;
} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// Nothing of the library stays in use after a call: it may unload whenever COM asks.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_OK; }

extern "C" HRESULT WINAPI DllRegisterServer()
{
    try {
        return zk::com::RegisterModuleTypeLib(g_module, false);
    }
    CATCH_RETURN()
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    try {
        return zk::com::UnregisterModuleTypeLib(g_module, false);
    }
    CATCH_RETURN()
}
