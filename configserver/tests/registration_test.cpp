// The server as registered in the prefix by the test fixture (regsvr32): activation through the
// registry by class and store interface, the keys it wrote, and its type library.
#include "configserver/com_object.h"
#include "store_files.h"
#include <gtest/gtest.h>
#include <string>

namespace zk::test::configserver_registration {
namespace {

class Registration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    void TearDown() override { CoUninitialize(); }
};

std::wstring RegistryText(const std::wstring& key, const wchar_t* name)
{
    wchar_t value[512];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<absent>";
    return value;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST_F(Registration, WritesTheClassItsProgIdsAndThreadingModel)
{
    const std::wstring clsid = L"CLSID\\{EBC90D48-10D2-4E40-AE35-C993E127B815}";
    const struct { std::wstring key; const wchar_t* name; const wchar_t* expected; } cases[] = {
        {clsid + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {clsid + L"\\ProgID", nullptr, L"IviConfigServer.IviConfigStore.1"},
        {clsid + L"\\VersionIndependentProgID", nullptr, L"IviConfigServer.IviConfigStore"},
        {clsid + L"\\TypeLib", nullptr, L"{EFD9EB9E-050A-4D4A-8A03-857A552FEC8B}"},
        {L"IviConfigServer.IviConfigStore.1\\CLSID", nullptr, L"{EBC90D48-10D2-4E40-AE35-C993E127B815}"},
        {L"IviConfigServer.IviConfigStore\\CurVer", nullptr, L"IviConfigServer.IviConfigStore.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegistryText(c.key, c.name), c.expected) << Narrow(c.key);
    }
    const std::wstring server = RegistryText(clsid + L"\\InprocServer32", nullptr);
    EXPECT_NE(server.find(L"ZkIviConfigServer.dll"), std::wstring::npos) << Narrow(server);
}

// The driver's way in: CoCreateInstance for IUnknown, then the store interface; then a load and a
// late-bound read through the DLL's own type information.
TEST_F(Registration, ActivatesByClassAndStoreInterface)
{
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"IviConfigServer.IviConfigStore", &clsid));
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_IviConfigStore));

    ComPtr<IUnknown> unknown;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.put_void()));
    ASSERT_HRESULT_SUCCEEDED(OleRun(unknown.get()));
    ComPtr<IIviConfigStore> store;
    ASSERT_HRESULT_SUCCEEDED(unknown.query_to(store.put()));

    const std::wstring path = WriteStoreFile(L"registered.xml", StoreXml(
        "<Name>ZelkorACPwr</Name>", "<IviDriverSession><Name>S</Name><HardwareAsset>AC1</HardwareAsset></IviDriverSession>"));
    UniqueBstr location(SysAllocString(path.c_str()));
    ASSERT_HRESULT_SUCCEEDED(store->Deserialize(location.get()));

    ComPtr<ITypeInfo> info;
    ASSERT_HRESULT_SUCCEEDED(store->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()));
    TYPEATTR* attr = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetTypeAttr(&attr));
    EXPECT_TRUE(IsEqualIID(attr->guid, __uuidof(IIviConfigStore)));
    info->ReleaseTypeAttr(attr);

    ComPtr<ITypeLib> library;
    EXPECT_HRESULT_SUCCEEDED(LoadRegTypeLib(LIBID_ZkIviConfigServerLib, 1, 0, LOCALE_NEUTRAL, library.put()))
        << "the type library marshals the interfaces across apartments";
}

// A store made on one thread and used from another apartment goes through the registered type
// library's marshaling.
TEST_F(Registration, StoreIsUsableFromAnotherApartment)
{
    ComPtr<IIviConfigStore> store;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_INPROC_SERVER,
                                              __uuidof(IIviConfigStore), store.put_void()));
    ComPtr<IGlobalInterfaceTable> git;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IGlobalInterfaceTable, git.put_void()));
    DWORD cookie = 0;
    ASSERT_HRESULT_SUCCEEDED(git->RegisterInterfaceInGlobal(store.get(), __uuidof(IIviConfigStore), &cookie));

    struct Context { IGlobalInterfaceTable* git; DWORD cookie; HRESULT hr; std::wstring name; } context{git.get(), cookie, E_FAIL, {}};
    HANDLE thread = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto& c = *static_cast<Context*>(p);
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
        {
            ComPtr<IIviConfigStore> remote;
            c.hr = c.git->GetInterfaceFromGlobal(c.cookie, __uuidof(IIviConfigStore), remote.put_void());
            UniqueBstr name;
            if (SUCCEEDED(c.hr)) c.hr = remote->get_Name(name.put());
            if (SUCCEEDED(c.hr)) c.name = name.get();
        }
        CoUninitialize();
        return 0;
    }, &context, 0, nullptr);
    ASSERT_TRUE(thread);
    // The apartment thread must pump messages while the other thread calls into it.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    CloseHandle(thread);
    EXPECT_HRESULT_SUCCEEDED(context.hr);
    EXPECT_EQ(Narrow(context.name), "IVI Configuration Server");
    EXPECT_HRESULT_SUCCEEDED(git->RevokeInterfaceFromGlobal(cookie));
}

} // namespace
} // namespace zk::test::configserver_registration
