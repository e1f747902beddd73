#include "trace/trace_paths.h"
#include "base/hresult.h"
#include <shlwapi.h>
#include <utility>
#include <vector>

namespace zk {

namespace {

constexpr char kDefaultStylesheet[] = "trace.xslt";
// The folder the stylesheet ships in when the library's own company folder is missing.
constexpr char kFallbackCompany[] = "Brelvane Labs";

void AppendTwoDigits(CStrA& out, unsigned v)
{
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

} // namespace

CStrA GetIviStandardRootDir()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char value[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH;
    const LSTATUS rc = RegQueryValueExA(key, "IviStandardRootDir", nullptr, &type,
                                        reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    // A stored string need not end with its NUL.
    return CStrA(value, strnlen(value, size));
}

CStrA GetFileVersionString(const char* file, const char* key)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0) return {};
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoA(file, 0, size, info.data())) return {};
    struct Translation { WORD language, codePage; };
    Translation* tr = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len)
        || len < sizeof(Translation))
        return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    CStrA sub("\\StringFileInfo\\");
    for (WORD w : {tr->language, tr->codePage})
        for (int shift = 12; shift >= 0; shift -= 4) sub += kHex[(w >> shift) & 0xF];
    sub += "\\";
    sub += key;
    char* text = nullptr;
    if (!VerQueryValueA(info.data(), sub.c_str(), reinterpret_cast<void**>(&text), &len) || !text || len == 0)
        return {};
    return CStrA(text, strnlen(text, len));
}

CStrA GetFileCompanyName(const char* file) { return GetFileVersionString(file, "CompanyName"); }

CStrA GetModuleCompanyName()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&GetModuleCompanyName), &self))
        return {};
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return GetFileCompanyName(path);
}

CStrA GetCurrentFolder()
{
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, path);
    return n == 0 || n >= MAX_PATH ? CStrA() : CStrA(path, n);
}

CStrA CombinePath(const CStrA& folder, const CStrA& name)
{
    char out[MAX_PATH] = {};
    if (!PathCombineA(out, folder.empty() ? nullptr : folder.c_str(), name.c_str())) return {};
    return CStrA(out);
}

CStrA ResolveTraceFileName(const CStrA& traceName)
{
    CStrA name = traceName;
    if (!EqualsNoCase(PathFindExtensionA(traceName.c_str()), ".xml")) name += ".xml";
    if (PathIsRelativeA(name.c_str()) || PathIsFileSpecA(name.c_str())) return CombinePath(GetCurrentFolder(), name);
    return name;
}

CStrA MakeDefaultTraceFileName(const CStrA& identifier, const SYSTEMTIME& t)
{
    CStrA name = identifier;
    name += "_";
    AppendTwoDigits(name, t.wYear / 100);
    AppendTwoDigits(name, t.wYear);
    for (const auto& [sep, v] : {std::pair{'-', t.wMonth}, {'-', t.wDay}, {'_', t.wHour}, {'-', t.wMinute},
                                 {'-', t.wSecond}}) {
        name += sep;
        AppendTwoDigits(name, v);
    }
    name += ".xml";
    return CombinePath(GetCurrentFolder(), name);
}

CStrA GetStylesheetFolder()
{
    // Without a registered root there is no folder to look in (not the current one).
    const CStrA root = GetIviStandardRootDir();
    if (root.empty()) return {};
    const CStrA components = CombinePath(root, "Components");
    const CStrA company = GetModuleCompanyName();
    if (!company.empty()) {
        CStrA folder = CombinePath(components, company);
        if (!folder.empty() && PathIsDirectoryA(folder.c_str())) return folder;
    }
    return CombinePath(components, kFallbackCompany);
}

CStrA ResolveStylesheetPath(const CStrA& name)
{
    CStrA file = name;
    if (*PathFindExtensionA(name.c_str()) == '\0') file += ".xslt";
    const CStrA folder = GetStylesheetFolder();
    return folder.empty() ? CStrA() : CombinePath(folder, file);
}

CStrA ResolveTraceTransform(const CStrA& transform)
{
    if (transform.empty()) return ResolveStylesheetPath(kDefaultStylesheet);
    if (PathIsFileSpecA(transform.c_str())) return ResolveStylesheetPath(transform);
    return transform;
}

} // namespace zk
