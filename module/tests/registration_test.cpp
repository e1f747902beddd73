// Registration through regsvr32: the keys of the three registry scripts and the type library, their
// removal, the shared interfaces' keys left to the shared type libraries, and the per-user switch of
// DllInstall.
#include "com_test_support.h"
#include "testsupport/ivi_shared_interfaces.h"
#include "base/resource.h"
#include <gtest/gtest.h>

namespace zk::test::module_registration {
namespace {

// The expected values are compared as exact text, so the braces and upper case of these GUIDs
// count. Where they form part of a key path, case does not matter, because the registry ignores
// it.
const std::wstring kDriverClsid = L"{7D8600A1-D628-49CA-8880-79D0EA29D952}";
const std::wstring kPhaseClsid = L"{484C099A-E4D1-4393-A5A9-EA3521C59F24}";
const std::wstring kAppId = L"{248082C1-D7D0-4A18-A6F9-8955AAA94D67}";
const std::wstring kLibId = L"{A091BC1F-4F3C-4492-A7E6-00EF790FE7A2}";

// One value to check. The path is relative, so the same row serves HKEY_CLASSES_ROOT and a
// per-user prefix; a null name means the key's default value.
struct KeyValue {
    std::wstring path;
    const wchar_t* name;
    std::wstring expected;
};

std::vector<KeyValue> ExpectedKeys()
{
    const std::wstring driver = L"CLSID\\" + kDriverClsid;
    const std::wstring phase = L"CLSID\\" + kPhaseClsid;
    return {
        {L"AppID\\" + kAppId, nullptr, L"ZelkorACPwrLib"},
        {L"AppID\\ZelkorACPwr.dll", L"AppID", kAppId},
        {L"ZelkorACPwr.ZelkorACPwr.1", nullptr, L"ZelkorACPwr Class"},
        {L"ZelkorACPwr.ZelkorACPwr.1\\CLSID", nullptr, kDriverClsid},
        {L"ZelkorACPwr.ZelkorACPwr", nullptr, L"ZelkorACPwr Class"},
        {L"ZelkorACPwr.ZelkorACPwr\\CLSID", nullptr, kDriverClsid},
        {L"ZelkorACPwr.ZelkorACPwr\\CurVer", nullptr, L"ZelkorACPwr.ZelkorACPwr.1"},
        {driver, nullptr, L"ZelkorACPwr Class"},
        {driver, L"AppID", kAppId},
        {driver + L"\\ProgID", nullptr, L"ZelkorACPwr.ZelkorACPwr.1"},
        {driver + L"\\VersionIndependentProgID", nullptr, L"ZelkorACPwr.ZelkorACPwr"},
        {driver + L"\\InprocServer32", nullptr, DllPath()},
        {driver + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {driver + L"\\TypeLib", nullptr, kLibId},
        {L"ZelkorACPwr.OutputPhase.1", nullptr, L"ZelkorACPwrOutputPhase Class"},
        {L"ZelkorACPwr.OutputPhase.1\\CLSID", nullptr, kPhaseClsid},
        {L"ZelkorACPwr.OutputPhase", nullptr, L"ZelkorACPwrOutputPhase Class"},
        {L"ZelkorACPwr.OutputPhase\\CLSID", nullptr, kPhaseClsid},
        {L"ZelkorACPwr.OutputPhase\\CurVer", nullptr, L"ZelkorACPwr.OutputPhase.1"},
        {phase, nullptr, L"ZelkorACPwrOutputPhase Class"},
        {phase, L"AppID", kAppId},
        {phase + L"\\ProgID", nullptr, L"ZelkorACPwr.OutputPhase.1"},
        {phase + L"\\VersionIndependentProgID", nullptr, L"ZelkorACPwr.OutputPhase"},
        {phase + L"\\InprocServer32", nullptr, DllPath()},
        {phase + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {phase + L"\\TypeLib", nullptr, kLibId},
    };
}

// The keys whose removal unregistration must leave behind nothing of.
std::vector<std::wstring> RemovedKeys()
{
    // Only the topmost keys are listed. A registry key cannot exist without its parent, so a
    // missing CLSID\{...} also proves that its ProgID, InprocServer32 and TypeLib subkeys are
    // gone. A new top-level key in ExpectedKeys needs an entry here too.
    return {L"AppID\\" + kAppId, L"AppID\\ZelkorACPwr.dll", L"ZelkorACPwr.ZelkorACPwr.1", L"ZelkorACPwr.ZelkorACPwr",
            L"CLSID\\" + kDriverClsid, L"ZelkorACPwr.OutputPhase.1", L"ZelkorACPwr.OutputPhase",
            L"CLSID\\" + kPhaseClsid};
}

// The checks are EXPECTs, so one run reports every wrong value rather than stopping at the first.
void ExpectRegistered(HKEY root, const std::wstring& prefix, const char* where)
{
    for (const KeyValue& k : ExpectedKeys())
        EXPECT_EQ(ReadString(root, prefix + k.path, k.name), k.expected)
            << where << ": " << Show(k.path) << " value " << (k.name ? Show(k.name) : "(default)");
}

void ExpectRemoved(HKEY root, const std::wstring& prefix, const char* where)
{
    for (const std::wstring& key : RemovedKeys()) EXPECT_FALSE(KeyExists(root, prefix + key)) << where << ": " << Show(key);
    // The shared roots are never removed.
    EXPECT_TRUE(KeyExists(root, prefix + L"CLSID")) << where;
    EXPECT_TRUE(KeyExists(root, prefix + L"AppID")) << where;
}

// The trailing backslash is required: prefix and path are joined with no separator between them.
const std::wstring kUserClasses = L"Software\\Classes\\";

// Every other test that creates the driver finds it registered machine-wide by the ctest fixture
// "driver_registered": each case leaves it so, also after a failure halfway.
class Registration : public ::testing::Test {
protected:
    // googletest runs TearDown even when an ASSERT has ended the test body early. The empty
    // switches give the plain machine-wide registration.
    void TearDown() override { EXPECT_TRUE(RunRegsvr32(L"")) << "registering the driver again for the tests after this one"; }
};

TEST_F(Registration, Regsvr32WritesEveryKeyAndTheTypeLibraryAndUnregisterRemovesThem)
{
    ASSERT_TRUE(RunRegsvr32(L""));
    ExpectRegistered(HKEY_CLASSES_ROOT, L"", "machine");
    // The type library's key is not in ExpectedKeys or RemovedKeys, so it is checked separately,
    // here and after /u.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId + L"\\1.0"));

    ASSERT_TRUE(RunRegsvr32(L"/u"));
    ExpectRemoved(HKEY_CLASSES_ROOT, L"", "machine");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibId + L"\\1.0"));
}

// The interfaces of the driver's own type library, read from the DLL (no registration needed).
std::vector<std::wstring> OwnInterfaceKeys()
{
    // A library that fails to load gives an empty list, and an entry that cannot be read is
    // skipped. The caller must therefore check the count, or its loops would pass over nothing.
    std::vector<std::wstring> keys;
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE matters: a load that registered the library would itself write the keys under
    // test.
    if (FAILED(LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, lib.put()))) return keys;
    // The count covers the types this library defines; interfaces it merely refers to in other
    // libraries are not among them.
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        TYPEKIND kind;
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_INTERFACE || FAILED(lib->GetTypeInfo(i, info.put())))
            continue;
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr))) continue;
        keys.push_back(L"Interface\\" + RegistryGuid(attr->guid));
        // The attributes belong to the type info and must go back to it, after the GUID has been
        // turned into text.
        info->ReleaseTypeAttr(attr);
    }
    return keys;
}

// The shared interfaces still described by their own libraries, as the shared components'
// registration left them.
void ExpectSharedInterfacesUntouched(const char* when)
{
    for (const SharedInterface& i : kSharedInterfaces) {
        const std::wstring key = L"Interface\\" + RegistryGuid(*i.iid);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key), i.name) << when << ": " << Show(i.name);
        // The TypeLib subkey names the library that describes the interface. If registering the
        // driver took a shared interface over, its own library's GUID would show up here.
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + L"\\TypeLib"), RegistryGuid(*i.library)) << when << ": " << Show(i.name);
    }
}

TEST_F(Registration, DriverRegistrationWritesAndRemovesOnlyItsOwnInterfaces)
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    const std::vector<std::wstring> own = OwnInterfaceKeys();
    // COM can be closed already: the helper has released its pointers, and only strings remain.
    CoUninitialize();
    ASSERT_GE(own.size(), 47u) << "the root and the instrument-specific interfaces";

    ASSERT_TRUE(RunRegsvr32(L""));
    ExpectSharedInterfacesUntouched("driver registered");
    for (const std::wstring& key : own) EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + L"\\TypeLib"), kLibId) << Show(key);

    ASSERT_TRUE(RunRegsvr32(L"/u"));
    ExpectSharedInterfacesUntouched("driver unregistered");
    for (const std::wstring& key : own) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << Show(key);
}

TEST_F(Registration, DllInstallUserRegistersUnderTheCurrentUserOnly)
{
    struct Case {
        // With /n, regsvr32 skips DllRegisterServer and DllUnregisterServer, so DllInstall alone
        // does the work, with the text after /i: as its argument.
        const wchar_t* switches;
        bool perUser;
    } cases[] = {
        {L"/n /i:user", true},
        {L"/n /i:USER", true},
        {L"/n /i:userx", false},   // a longer text is not the switch: machine-wide
    };
    for (const Case& c : cases) {
        const char* where = c.perUser ? "per user" : "machine-wide";
        // A machine-wide registration left from before would fail the per-user check of
        // HKEY_LOCAL_MACHINE. From the second case on nothing is registered here, so /u must also
        // succeed when there is nothing to remove.
        ASSERT_TRUE(RunRegsvr32(L"/u"));
        ASSERT_TRUE(RunRegsvr32(c.switches)) << Show(c.switches);
        if (c.perUser) {
            ExpectRegistered(HKEY_CURRENT_USER, kUserClasses, where);
            // HKEY_CLASSES_ROOT merges the user's and the machine's classes, so only the separate
            // hives show where the keys went.
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + kDriverClsid)) << Show(c.switches);
        } else {
            ExpectRegistered(HKEY_CLASSES_ROOT, L"", where);
            EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + L"CLSID\\" + kDriverClsid)) << Show(c.switches);
        }
        // The undo needs the same switches, for example "/u /n /i:user"; a bare /u would go
        // through DllUnregisterServer instead.
        std::wstring undo = std::wstring(L"/u ") + c.switches;
        ASSERT_TRUE(RunRegsvr32(undo)) << Show(undo);
        if (c.perUser) ExpectRemoved(HKEY_CURRENT_USER, kUserClasses, where);
        else ExpectRemoved(HKEY_CLASSES_ROOT, L"", where);
    }
}

} // namespace
} // namespace zk::test::module_registration
