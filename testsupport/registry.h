// What registration tests read and run: registry keys and values, regsvr32 on a DLL of the build,
// and a build path as the DOS path a Windows program takes.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace zk::test {

// A Unix path of the build tree as the prefix's Z: drive shows it.
inline std::wstring DosPath(const std::string& unix)
{
    std::wstring path = L"Z:";
    for (char c : unix) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

// Runs regsvr32 /s with the extra switches on the DLL; returns its exit code.
inline DWORD RunRegsvr32(const std::wstring& switches, const std::wstring& dll)
{
    std::wstring command = L"regsvr32.exe /s " + switches + L" \"" + dll + L"\"";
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

inline bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A string value, or "<absent>".
inline std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name = nullptr)
{
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return L"<absent>";
    return buffer;
}

// For failure messages; the tests' keys and values are ASCII.
inline std::string Show(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += static_cast<char>(c);
    return s;
}

} // namespace zk::test
