// What registration tests read and run: registry keys and values, regsvr32 on a DLL of the build under
// a time limit, and a build path as the DOS path a Windows program takes.
#pragma once
#include "testsupport/child_process.h"
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

namespace zk::test {

// A Unix path of the build tree as the prefix's Z: drive shows it.
inline std::wstring DosPath(const std::string& unix)
{
    std::wstring path = L"Z:";
    for (char c : unix) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

// How long one regsvr32 run may take, from its start to its end, before the test fails and ends it:
// a healthy run takes about a second even on a loaded machine, and the limit stays below a case's
// ctest limit (120 s), so that a stuck run fails with its own message instead of at that limit.
constexpr DWORD kRegsvr32LimitMs = 60000;

// Runs regsvr32 /s with the extra switches on the DLL: success, or the command and what went wrong
// (its exit code, or that it did not start or end within the limit; it is then ended).
inline ::testing::AssertionResult RunRegsvr32(const std::wstring& switches, const std::wstring& dll)
{
    const std::wstring command = L"regsvr32.exe /s " + (switches.empty() ? L"" : switches + L" ") + L"\"" + dll + L"\"";
    const ULONGLONG start = GetTickCount64();
    Child child;
    if (!ChildStart(&child, command.c_str(), nullptr, kRegsvr32LimitMs)) return ::testing::AssertionFailure() << child.failure;
    const ULONGLONG spent = GetTickCount64() - start;
    const DWORD left = spent < kRegsvr32LimitMs ? kRegsvr32LimitMs - static_cast<DWORD>(spent) : 0;
    DWORD code = 0;
    const bool ended = ChildWait(&child, left, &code) != 0;
    ChildClose(&child);
    if (!ended) return ::testing::AssertionFailure() << child.failure;
    if (code != 0) return ::testing::AssertionFailure() << child.command << ": exit code " << code;
    return ::testing::AssertionSuccess();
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
