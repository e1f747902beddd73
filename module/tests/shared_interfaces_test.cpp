// The IVI shared interfaces as a client of the driver finds them: described by the shared type
// libraries (the driver's library refers to them and holds no copy, its classes list them by
// reference), and served by the driver object in every slot their published definitions declare.
#include "com_test_support.h"
#include "testsupport/ivi_shared_interfaces.h"
#include "testsupport/slot_calls.h"
#include "base/resource.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace zk::test::module_shared_interfaces {
namespace {

class SharedInterfaces : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override { CoUninitialize(); }

    static ComPtr<ITypeLib> Registered(const GUID& libid)
    {
        ComPtr<ITypeLib> lib;
        EXPECT_HRESULT_SUCCEEDED(LoadRegTypeLib(libid, 1, 0, LOCALE_NEUTRAL, lib.put())) << GuidText(libid);
        return lib;
    }
};

TEST_F(SharedInterfaces, TheDriversLibraryRefersToTheSharedLibrariesAndHoldsNoCopy)
{
    ComPtr<ITypeLib> driverLib = Registered(LIBID_ZelkorACPwrLib);
    ASSERT_TRUE(driverLib);
    for (const SharedInterface& i : kSharedInterfaces) {
        ComPtr<ITypeInfo> copy;
        EXPECT_EQ(driverLib->GetTypeInfoOfGuid(*i.iid, copy.put()), TYPE_E_ELEMENTNOTFOUND) << Show(i.name);
    }
    // The root interface's base, as a late-bound caller walks to it.
    ComPtr<ITypeInfo> root;
    ASSERT_HRESULT_SUCCEEDED(driverLib->GetTypeInfoOfGuid(IID_IZelkorACPwr, root.put()));
    const ComPtr<ITypeInfo> base = BaseInterface(root.get());
    ASSERT_TRUE(base);
    EXPECT_EQ(GuidText(TypeGuid(base.get())), GuidText(IID_IIviDriver));
    EXPECT_EQ(GuidText(ContainingLibrary(base.get())), GuidText(LIBID_IviDriverLib));
}

// The driver-level class interfaces: the driver answers QueryInterface for each, and every slot the
// shared library declares answers, as a member not built yet (E_NOTIMPL, no error object) or as a
// built member refusing the null arguments (its error object names this interface).
TEST_F(SharedInterfaces, DriverServesEverySlotOfTheClassInterfaces)
{
    const IID* const classInterfaces[] = {&IID_IIviACPwr, &IID_IIviACPwrOutputPhases, &IID_IIviACPwrArbWaveform,
                                          &IID_IIviACPwrExternalSync};
    ComPtr<IUnknown> driver;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                              driver.put_void()));
    ComPtr<ITypeLib> lib = Registered(LIBID_IviACPwrLib);
    ASSERT_TRUE(lib);
    for (const IID* iid : classInterfaces) {
        ComPtr<IUnknown> iface;
        ASSERT_HRESULT_SUCCEEDED(driver.query_to(*iid, iface.put_void())) << GuidText(*iid);
        ComPtr<ITypeInfo> info;
        ASSERT_HRESULT_SUCCEEDED(lib->GetTypeInfoOfGuid(*iid, info.put())) << GuidText(*iid);
        const std::vector<SlotCall> calls = CallEverySlot(info.get(), iface.get());
        EXPECT_FALSE(calls.empty()) << GuidText(*iid);
        for (const SlotCall& c : calls) {
            ASSERT_HRESULT_SUCCEEDED(c.called) << c.member;
            if (c.result == E_NOTIMPL) {
                EXPECT_FALSE(c.errorObject) << c.member << ": not built, and says nothing more";
            } else {
                EXPECT_TRUE(FAILED(c.result)) << c.member << " answered null arguments";
                EXPECT_TRUE(c.errorObject) << c.member;
                EXPECT_EQ(GuidText(c.errorIid), GuidText(*iid)) << c.member;
            }
        }
    }
}

// What a type-library walker finds from an object: its class through IProvideClassInfo, and there
// the interfaces the object answers, each described by the library that owns it.
struct Listed {
    GUID iid;
    GUID library;
    int flags;
};
std::vector<Listed> ClassListing(IUnknown* object)
{
    std::vector<Listed> out;
    ComPtr<IProvideClassInfo> provider;
    EXPECT_HRESULT_SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo, provider.put_void()));
    ComPtr<ITypeInfo> coclass;
    if (!provider || FAILED(provider->GetClassInfo(coclass.put()))) {
        ADD_FAILURE() << "no class information";
        return out;
    }
    TYPEATTR* attr = nullptr;
    if (FAILED(coclass->GetTypeAttr(&attr))) return out;
    const UINT count = attr->cImplTypes;
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    coclass->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        HREFTYPE ref = 0;
        INT flags = 0;
        ComPtr<ITypeInfo> info;
        EXPECT_HRESULT_SUCCEEDED(coclass->GetImplTypeFlags(i, &flags));
        if (FAILED(coclass->GetRefTypeOfImplType(i, &ref)) || FAILED(coclass->GetRefTypeInfo(ref, info.put()))) {
            ADD_FAILURE() << "implemented interface " << i << " cannot be loaded";
            continue;
        }
        out.push_back({TypeGuid(info.get()), ContainingLibrary(info.get()), flags});
    }
    return out;
}

// Every interface of the driver's library and of the shared ones: the driver's own first.
std::vector<std::pair<GUID, GUID>> EveryInterface(ITypeLib* driverLib)
{
    std::vector<std::pair<GUID, GUID>> out;
    for (UINT i = 0; i < driverLib->GetTypeInfoCount(); ++i) {
        TYPEKIND kind;
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(driverLib->GetTypeInfoType(i, &kind)) && kind == TKIND_INTERFACE && SUCCEEDED(driverLib->GetTypeInfo(i, info.put())))
            out.push_back({TypeGuid(info.get()), LIBID_ZelkorACPwrLib});
    }
    for (const SharedInterface& i : kSharedInterfaces) out.push_back({*i.iid, *i.library});
    return out;
}

// Each class lists exactly the interfaces its objects answer (of its library and the shared ones), a
// shared interface by reference to the library that owns it, and its first one as the default.
TEST_F(SharedInterfaces, EachClassListsWhatItsObjectsAnswerTheSharedOnesByReference)
{
    ComPtr<ITypeLib> driverLib = Registered(LIBID_ZelkorACPwrLib);
    ASSERT_TRUE(driverLib);
    ComPtr<IZelkorACPwr> driver;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkorACPwr, driver.put_void()));
    UniqueBstr resource(SysAllocString(L"GPIB0::5::INSTR")), options(SysAllocString(L"Simulate=true"));
    ASSERT_HRESULT_SUCCEEDED(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()));
    ComPtr<IIviACPwr> root;
    ComPtr<IIviACPwrOutputPhases> phases;
    ComPtr<IIviACPwrOutputPhase> phase;
    ASSERT_HRESULT_SUCCEEDED(driver.query_to(IID_IIviACPwr, root.put_void()));
    ASSERT_HRESULT_SUCCEEDED(root->get_OutputPhases(phases.put()));
    UniqueBstr name(SysAllocString(L"OUTP2"));
    ASSERT_HRESULT_SUCCEEDED(phases->get_Item(name.get(), phase.put()));

    const struct {
        const char* what;
        IUnknown* object;
        GUID defaultIid;
        size_t count;
    } classes[] = {
        {"driver", driver.get(), IID_IZelkorACPwr, 56},
        {"phase", phase.get(), IID_IIviACPwrOutputPhase, 5},
    };
    const std::vector<std::pair<GUID, GUID>> candidates = EveryInterface(driverLib.get());
    for (const auto& c : classes) {
        SCOPED_TRACE(c.what);
        const std::vector<Listed> listed = ClassListing(c.object);
        EXPECT_EQ(listed.size(), c.count);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(GuidText(listed[0].iid), GuidText(c.defaultIid));
        EXPECT_EQ(listed[0].flags, IMPLTYPEFLAG_FDEFAULT);
        for (const auto& [iid, library] : candidates) {
            ComPtr<IUnknown> answered;
            const bool answers = SUCCEEDED(c.object->QueryInterface(iid, answered.put_void()));
            const Listed* entry = nullptr;
            for (const Listed& l : listed)
                if (IsEqualGUID(l.iid, iid)) entry = &l;
            EXPECT_EQ(entry != nullptr, answers) << GuidText(iid) << (answers ? " answered, not listed" : " listed, not answered");
            if (entry) {
                EXPECT_EQ(GuidText(entry->library), GuidText(library)) << GuidText(iid) << ": described by its own library";
            }
        }
    }
    EXPECT_HRESULT_SUCCEEDED(driver->Close());
}

} // namespace
} // namespace zk::test::module_shared_interfaces
