#include "com_test_support.h"
#include "base/resource.h"
#include <oleauto.h>
#include <vector>

namespace zk::test {

std::wstring DllPath()
{
    std::string unix = ZK_DLL_DIR "/ZelkorACPwr.dll";
    std::wstring path = L"Z:";
    for (char c : unix) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

DWORD RunRegsvr32(const std::wstring& switches)
{
    std::wstring command = L"regsvr32.exe /s " + switches + L" \"" + DllPath() + L"\"";
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

std::string Narrow(BSTR text)
{
    if (!text) return "<null>";
    int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(SysStringLen(text)), s.data(), n, nullptr, nullptr);
    return s;
}

std::string GuidText(const GUID& g)
{
    wchar_t buf[64];
    StringFromGUID2(g, buf, 64);
    std::string s;
    for (const wchar_t* p = buf; *p; ++p) s += static_cast<char>(*p);
    return s;
}

ErrorObject TakeError()
{
    ErrorObject e;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return e;
    e.present = true;
    ComPtr<IErrorInfo> owner = ComPtr<IErrorInfo>::Attach(info);
    info->GetGUID(&e.iid);
    UniqueBstr text;
    if (SUCCEEDED(info->GetDescription(text.put()))) e.description = Narrow(text.get());
    if (SUCCEEDED(info->GetSource(text.put())) && text) e.source = Narrow(text.get());
    if (SUCCEEDED(info->GetHelpFile(text.put())) && text) e.helpFile = Narrow(text.get());
    info->GetHelpContext(&e.helpContext);
    return e;
}

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name)
{
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return L"<absent>";
    return buffer;
}

} // namespace zk::test
