// The stand-in type libraries registered as the shared components' installer registers them: the
// TypeLib key naming the DLL, an Interface key per interface naming its library and the type-library
// marshaler, the import from IviACPwrLib to IviDriverLib resolved through the registry, and the keys
// gone after unregistration.
#include "testsupport/ivi_shared_interfaces.h"
#include "testsupport/registry.h"
#include "base/resource.h"
#include <gtest/gtest.h>

namespace zk::test::ivitypelibs_type_library_registration {
namespace {

// The standard marshaler that describes an interface from its registered type library.
const std::wstring kTypeLibMarshaler = L"{00020424-0000-0000-C000-000000000046}";

struct Library {
    const GUID* libid;
    const char* dll;
};
const Library kLibraries[] = {
    {&LIBID_IviDriverLib, "IviDriverTypeLib.dll"},
    {&LIBID_IviACPwrLib, "IviACPwrTypeLib.dll"},
};

std::wstring Dll(const Library& lib) { return DosPath(std::string(ZK_DLL_DIR "/") + lib.dll); }
std::wstring TypeLibKey(const Library& lib) { return L"TypeLib\\" + RegistryGuid(*lib.libid) + L"\\1.0"; }
std::wstring InterfaceKey(const SharedInterface& i) { return L"Interface\\" + RegistryGuid(*i.iid); }

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

void ExpectRegistered(const char* when)
{
    for (const Library& lib : kLibraries)
        EXPECT_EQ(Lower(ReadString(HKEY_CLASSES_ROOT, TypeLibKey(lib) + L"\\0\\win64")), Lower(Dll(lib)))
            << when << ": " << lib.dll;
    for (const SharedInterface& i : kSharedInterfaces) {
        const std::wstring key = InterfaceKey(i);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key), i.name) << when << ": " << Show(i.name);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + L"\\TypeLib"), RegistryGuid(*i.library)) << when << ": " << Show(i.name);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32"), kTypeLibMarshaler) << when << ": " << Show(i.name);
    }
}

TEST(SharedTypeLibraries, RegisteredLibrariesNameTheirDllsAndOwnTheirInterfaces)
{
    ExpectRegistered("as installed");
}

TEST(SharedTypeLibraries, TheClassLibraryFindsTheInherentInterfacesThroughTheRegistry)
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
        ComPtr<ITypeLib> lib;
        ASSERT_HRESULT_SUCCEEDED(LoadRegTypeLib(LIBID_IviACPwrLib, 1, 0, LOCALE_NEUTRAL, lib.put()));
        ComPtr<ITypeInfo> acpwr;
        ASSERT_HRESULT_SUCCEEDED(lib->GetTypeInfoOfGuid(IID_IIviACPwr, acpwr.put()));
        const ComPtr<ITypeInfo> base = BaseInterface(acpwr.get());
        ASSERT_TRUE(base) << "IIviDriver through IviDriverLib's registration";
        EXPECT_EQ(RegistryGuid(TypeGuid(base.get())), RegistryGuid(IID_IIviDriver));
        EXPECT_EQ(RegistryGuid(ContainingLibrary(base.get())), RegistryGuid(LIBID_IviDriverLib));
    }
    CoUninitialize();
}

TEST(SharedTypeLibraries, EachInterfaceIsDescribedByItsOwnLibrary)
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    for (const SharedInterface& i : kSharedInterfaces) {
        ComPtr<ITypeLib> lib;
        ASSERT_HRESULT_SUCCEEDED(LoadRegTypeLib(*i.library, 1, 0, LOCALE_NEUTRAL, lib.put())) << Show(i.name);
        ComPtr<ITypeInfo> info;
        ASSERT_HRESULT_SUCCEEDED(lib->GetTypeInfoOfGuid(*i.iid, info.put())) << Show(i.name);
        UniqueBstr name;
        ASSERT_HRESULT_SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr));
        EXPECT_EQ(std::wstring(name.get()), i.name);
    }
    CoUninitialize();
}

TEST(SharedTypeLibraries, UnregistrationRemovesTheLibrariesAndTheirInterfaces)
{
    // The class library first: it imports the other.
    for (auto lib = std::rbegin(kLibraries); lib != std::rend(kLibraries); ++lib)
        ASSERT_TRUE(RunRegsvr32(L"/u", Dll(*lib))) << lib->dll;
    for (const Library& lib : kLibraries) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, TypeLibKey(lib))) << lib.dll;
    for (const SharedInterface& i : kSharedInterfaces)
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, InterfaceKey(i))) << Show(i.name);

    // Back as installed, for every other test of the build.
    for (const Library& lib : kLibraries) ASSERT_TRUE(RunRegsvr32(L"", Dll(lib))) << lib.dll;
    ExpectRegistered("registered again");
}

} // namespace
} // namespace zk::test::ivitypelibs_type_library_registration
