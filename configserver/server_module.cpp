// The DLL's entry points: the class factory of the store class and self-registration (the class, its
// ProgIDs and the type library; threading model "Both": every object is either immutable or locks).
#include "configserver/com_object.h"
#include "configserver/store_objects.h"
#include <string>

namespace zk::cfg {
namespace {

constexpr const wchar_t* kProgId = L"IviConfigServer.IviConfigStore.1";
constexpr const wchar_t* kVersionIndependentProgId = L"IviConfigServer.IviConfigStore";
constexpr const wchar_t* kClassName = L"IviConfigStore Class";

class CStoreFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // A static object: its references do not count, LockServer does.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return CreateConfigStore(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock) ++ModuleLocks(); else --ModuleLocks();
        return S_OK;
    }
};

CStoreFactory g_factory;

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40];
    StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}

std::wstring ModulePath()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&g_factory), &module);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return length && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// The registry entries under HKEY_CLASSES_ROOT; "{clsid}", "{libid}" and "{path}" are filled in.
struct RegistryRow {
    const wchar_t* key;
    const wchar_t* name;   // null: the key's default value
    const wchar_t* value;
};
constexpr RegistryRow kRegistry[] = {
    {.key = L"CLSID\\{clsid}", .name = nullptr, .value = kClassName},
    {.key = L"CLSID\\{clsid}\\InprocServer32", .name = nullptr, .value = L"{path}"},
    {.key = L"CLSID\\{clsid}\\InprocServer32", .name = L"ThreadingModel", .value = L"Both"},
    {.key = L"CLSID\\{clsid}\\ProgID", .name = nullptr, .value = kProgId},
    {.key = L"CLSID\\{clsid}\\VersionIndependentProgID", .name = nullptr, .value = kVersionIndependentProgId},
    {.key = L"CLSID\\{clsid}\\TypeLib", .name = nullptr, .value = L"{libid}"},
    {.key = kProgId, .name = nullptr, .value = kClassName},
    {.key = L"IviConfigServer.IviConfigStore.1\\CLSID", .name = nullptr, .value = L"{clsid}"},
    {.key = kVersionIndependentProgId, .name = nullptr, .value = kClassName},
    {.key = L"IviConfigServer.IviConfigStore\\CLSID", .name = nullptr, .value = L"{clsid}"},
    {.key = L"IviConfigServer.IviConfigStore\\CurVer", .name = nullptr, .value = kProgId},
};
// Removed whole on unregistration.
constexpr const wchar_t* kRegistryRoots[] = {L"CLSID\\{clsid}", kProgId, kVersionIndependentProgId};

std::wstring Expand(std::wstring text)
{
    const struct { const wchar_t* token; std::wstring value; } tokens[] = {
        {.token = L"{clsid}", .value = GuidText(CLSID_IviConfigStore)},
        {.token = L"{libid}", .value = GuidText(LIBID_ZkIviConfigServerLib)},
        {.token = L"{path}", .value = ModulePath()},
    };
    for (const auto& t : tokens) {
        const std::wstring_view token(t.token);
        for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + t.value.size()))
            text.replace(at, token.size(), t.value);
    }
    return text;
}

HRESULT Unregister() noexcept
{
    try {
        for (const wchar_t* root : kRegistryRoots) {
            const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, Expand(root).c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(status);
            (void)RegDeleteKeyW(HKEY_CLASSES_ROOT, Expand(root).c_str());
        }
        // Not registered is as good as unregistered.
        (void)UnRegisterTypeLib(LIBID_ZkIviConfigServerLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
        return S_OK;
    }
    CATCH_RETURN()
}

HRESULT Register() noexcept
{
    try {
        const std::wstring path = ModulePath();
        if (path.empty()) return E_UNEXPECTED;
        for (const RegistryRow& row : kRegistry) {
            HKEY key = nullptr;
            LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, Expand(row.key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &key, nullptr);
            if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
            const std::wstring value = Expand(row.value);
            status = RegSetValueExW(key, row.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
            if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
        }
        // The type library carries the marshaling of the dual interfaces across apartments.
        ComPtr<ITypeLib> library;
        RETURN_IF_FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, library.put()));
        return S_OK;
    }
    CATCH_RETURN()
}

} // namespace
} // namespace zk::cfg

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_IviConfigStore) return CLASS_E_CLASSNOTAVAILABLE;
    return zk::cfg::g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow()
{
    return zk::cfg::ModuleLocks().load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    const HRESULT hr = zk::cfg::Register();
    if (FAILED(hr)) (void)zk::cfg::Unregister();  // leave no half registration behind
    return hr;
}

STDAPI DllUnregisterServer()
{
    return zk::cfg::Unregister();
}

} // extern "C"
