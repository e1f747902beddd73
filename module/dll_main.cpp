// The library's entry points: the object map, the class factory of the driver class, registration of
// the three registry scripts and the type library, and DllInstall's per-user switch.
#include "base/hresult.h"
#include "combase/class_factory.h"
#include "combase/module.h"
#include "combase/registrar.h"
#include "module/driver_factory.h"
#include "module/resource_ids.h"
#include "ZelkorACPwr/classes.h"
#include <string>

namespace {



// The driver's AppID; the registry scripts get it as %APPID%.
constexpr wchar_t kAppId[] = L"{248082C1-D7D0-4A18-A6F9-8955AAA94D67}";

zk::com::ClassFactory g_driverFactory(&zk::CreateDriverObject);

// The phase class has no factory: clients reach phases only through a driver.
const zk::com::ObjectMapEntry kObjectMap[] = {
    {&CLSID_ZelkorACPwr, IDR_DRIVER_CLASS, &g_driverFactory},
    {&CLSID_ZelkorACPwrOutputPhase, IDR_PHASE_CLASS, nullptr},
};

bool g_perUser = false;

// The thread locale is the system's while registration runs, as the registrar's text expects.
class SystemLocaleScope {
public:
    SystemLocaleScope() noexcept : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~SystemLocaleScope() { SetThreadLocale(saved_); }
private:
    LCID saved_;
};

HRESULT MakeRegistrar(zk::com::Registrar& registrar)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(zk::com::ComModule::Get().Instance(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    registrar.AddReplacement(L"APPID", kAppId);
    registrar.AddReplacement(L"Module", std::wstring(path, n));
    registrar.AddReplacement(L"Module_Raw", std::wstring(path, n));
    return S_OK;
}

HRESULT Unregister(zk::com::Registrar& registrar, HMODULE module)
{
    HRESULT first = S_OK;
    for (const auto& entry : kObjectMap) {
        const HRESULT hr = registrar.ResourceRegister(module, entry.registryScript, false);
        if (SUCCEEDED(first)) first = hr;
    }
    const HRESULT tlb = zk::com::UnregisterModuleTypeLib(module, g_perUser);
    if (SUCCEEDED(first)) first = tlb;
    const HRESULT app = registrar.ResourceRegister(module, IDR_APPID, false);
    return SUCCEEDED(first) ? app : first;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        zk::com::ComModule::Get().SetInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    return zk::com::ComModule::Get().LockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const auto& entry : kObjectMap)
        if (IsEqualCLSID(clsid, *entry.clsid) && entry.factory) return entry.factory->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllRegisterServer()
{
    try {
        SystemLocaleScope locale;
        const HMODULE module = zk::com::ComModule::Get().Instance();
        zk::com::Registrar registrar(g_perUser);
        RETURN_IF_FAILED(MakeRegistrar(registrar));
        RETURN_IF_FAILED(registrar.ResourceRegister(module, IDR_APPID, true));
        for (const auto& entry : kObjectMap) RETURN_IF_FAILED(registrar.ResourceRegister(module, entry.registryScript, true));
        return zk::com::RegisterModuleTypeLib(module, g_perUser);
    }
    CATCH_RETURN()
}

STDAPI DllUnregisterServer()
{
    try {
        SystemLocaleScope locale;
        zk::com::Registrar registrar(g_perUser);
        RETURN_IF_FAILED(MakeRegistrar(registrar));
        return Unregister(registrar, zk::com::ComModule::Get().Instance());
    }
    CATCH_RETURN()
}

STDAPI DllInstall(BOOL install, LPCWSTR commandLine)
{
    // "user" exactly, ignoring case: a longer text is not the switch.
    if (commandLine && _wcsicmp(commandLine, L"user") == 0) g_perUser = true;
    if (!install) return DllUnregisterServer();
    const HRESULT hr = DllRegisterServer();
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}
