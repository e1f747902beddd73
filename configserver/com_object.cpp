// Helpers shared by every object of the server: module locks, type information, error objects.
#include "configserver/com_object.h"
#include "base/error_object.h"

namespace zk::cfg {

std::atomic<long>& ModuleLocks() noexcept
{
    static std::atomic<long> locks{0};
    return locks;
}

namespace {

HMODULE ThisModule() noexcept
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

} // namespace

HRESULT LoadServerTypeInfo(REFIID iid, ITypeInfo** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Loaded once and kept for the process: a library loaded per call was freed by one thread's last
    // release while another thread's load found it in oleaut32's cache.
    static const struct Loaded {
        ITypeLib* library = nullptr;
        HRESULT hr = S_OK;
        Loaded() noexcept
        {
            wchar_t path[MAX_PATH];
            const DWORD length = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
            hr = length == 0 || length >= MAX_PATH ? HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
                                                   : LoadTypeLibEx(path, REGKIND_NONE, &library);
        }
    } loaded;
    RETURN_IF_FAILED(loaded.hr);
    return loaded.library->GetTypeInfoOfGuid(iid, out);
}

HRESULT SetServerError(HRESULT hr, REFIID iid, const std::wstring& text) noexcept
{
    // hr goes back whether or not its description could be attached.
    (void)SetThreadErrorObject({.iid = iid, .source = L"IviConfigServer.IviConfigStore", .description = text.c_str()});
    return hr;
}

HRESULT ReturnBstr(std::wstring_view text, BSTR* out) noexcept
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace zk::cfg
