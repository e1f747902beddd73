// The DLL's COM entry points: class factories for the two creatable classes and self-registration
// under the class identifiers and ProgIDs clients look VISA-COM up by.
#include "visacom/resource_manager.h"
#include "VisaComLite.h"
#include "base/hresult.h"
#include "base/resource.h"
#include "combase/class_factory.h"
#include <string>

namespace {

HINSTANCE g_module = nullptr;

zk::com::ClassFactory g_resourceManagerFactory(zk::visa::CreateResourceManager);
zk::com::ClassFactory g_formattedIoFactory(zk::visa::CreateFormattedIo);

struct ClassRow {
    const CLSID* clsid;
    const wchar_t* clsidText;
    const wchar_t* progId;
    const wchar_t* description;
    zk::com::ClassFactory* factory;
};

const ClassRow kClasses[] = {
    {.clsid = &CLSID_ResourceManager, .clsidText = L"{DB8CBF1C-D6D3-11D4-AA51-00A024EE30BD}", .progId = L"VISA.GlobalRM",
     .description = L"VISA-COM Global Resource Manager", .factory = &g_resourceManagerFactory},
    {.clsid = &CLSID_FormattedIO488, .clsidText = L"{DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD}", .progId = L"VISA.BasicFormattedIO",
     .description = L"VISA-COM FormattedIO488", .factory = &g_formattedIoFactory},
};

HRESULT SetKey(const std::wstring& path, const wchar_t* name, const wchar_t* value)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(rc);
}

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    return std::wstring(path, n);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const ClassRow& row : kClasses)
        if (IsEqualCLSID(clsid, *row.clsid)) return row.factory->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Sessions hold sockets and locks that outlive any one object count we could keep cheaply; the
// library stays loaded until the process ends.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer()
{
    const std::wstring path = ModulePath();
    for (const ClassRow& row : kClasses) {
        const std::wstring key = std::wstring(L"CLSID\\") + row.clsidText;
        RETURN_IF_FAILED(SetKey(key, nullptr, row.description));
        RETURN_IF_FAILED(SetKey(key + L"\\InprocServer32", nullptr, path.c_str()));
        RETURN_IF_FAILED(SetKey(key + L"\\InprocServer32", L"ThreadingModel", L"Both"));
        RETURN_IF_FAILED(SetKey(key + L"\\ProgID", nullptr, row.progId));
        RETURN_IF_FAILED(SetKey(row.progId, nullptr, row.description));
        RETURN_IF_FAILED(SetKey(std::wstring(row.progId) + L"\\CLSID", nullptr, row.clsidText));
    }
    zk::ComPtr<ITypeLib> typeLib;
    return LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, typeLib.put());
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    for (const ClassRow& row : kClasses) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + row.clsidText).c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + row.clsidText).c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, row.progId);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, row.progId);
    }
    UnRegisterTypeLib(LIBID_VisaComLiteLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    return S_OK;
}
