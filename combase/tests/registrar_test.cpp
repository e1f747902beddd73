// The registrar's script language against a private key under HKEY_CURRENT_USER.
#include "combase/registrar.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::combase_registrar {

using namespace zk::com;  // the layer under test

namespace {

const wchar_t kBase[] = L"Software\\ZkRegistrarTest";

std::wstring ReadString(const std::wstring& path, const wchar_t* name)
{
    wchar_t buffer[256];
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<absent>";
    return buffer;
}

bool KeyExists(const std::wstring& path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

const char kScript[] =
    "HKCU { NoRemove Software { NoRemove ZkRegistrarTest {\n"
    "  Plain = s 'plain value' { Sub = s '%NAME%' }\n"
    "  ForceRemove Tree = s 'it''s 100%%' { Deep { val Named = s 'x' } }\n"
    "  NoRemove Kept { val Extra = s '%NAME%' }\n"
    "} } }\n";

TEST(Registrar, WritesAndRemovesKeysAsTheFlagsSay)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
    Registrar r;
    r.AddReplacement(L"NAME", L"replaced");
    ASSERT_HRESULT_SUCCEEDED(r.RegisterScript(kScript));
    const std::wstring base = kBase;
    struct Case { std::wstring path; const wchar_t* name; const wchar_t* expected; } written[] = {
        {base + L"\\Plain", nullptr, L"plain value"},
        {base + L"\\Plain\\Sub", nullptr, L"replaced"},
        {base + L"\\Tree", nullptr, L"it's 100%"},
        {base + L"\\Tree\\Deep", L"Named", L"x"},
        {base + L"\\Kept", L"Extra", L"replaced"},
    };
    for (const Case& c : written)
        EXPECT_EQ(ReadString(c.path, c.name), c.expected) << std::string(c.path.begin(), c.path.end());

    // Something a client added under the ForceRemove key goes with it; the NoRemove key stays.
    HKEY extra;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\Tree\\Foreign").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &extra, nullptr), ERROR_SUCCESS);
    RegCloseKey(extra);
    ASSERT_HRESULT_SUCCEEDED(r.UnregisterScript(kScript));
    struct Gone { std::wstring path; bool exists; } after[] = {
        {base + L"\\Plain", false}, {base + L"\\Tree", false}, {base + L"\\Kept", true}, {base, true},
    };
    for (const Gone& g : after)
        EXPECT_EQ(KeyExists(g.path), g.exists) << std::string(g.path.begin(), g.path.end());
    EXPECT_EQ(ReadString(base + L"\\Kept", L"Extra"), L"<absent>");
    RegDeleteTreeW(HKEY_CURRENT_USER, kBase);
}

TEST(Registrar, RefusesMalformedScriptsAndUnknownReplacements)
{
    Registrar r;
    const char* bad[] = {
        "HKCU { Software { x = s 'unterminated } }",
        "HKCU { Software { x = d '1' } }",
        "HKCU { Software { x = s '%MISSING%' } }",
        "HKCU { Software { x ",
        "HKXX { Software }",
    };
    for (const char* script : bad) EXPECT_EQ(r.RegisterScript(script), E_INVALIDARG) << script;
}

} // namespace
} // namespace zk::test::combase_registrar
