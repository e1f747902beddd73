// The IVI shared interfaces as a client of the driver finds them: described by the shared type
// libraries (the driver's library refers to them and holds no copy), and served by the driver object
// in every slot their published definitions declare.
#include "com_test_support.h"
#include "testsupport/ivi_shared_interfaces.h"
#include "testsupport/slot_calls.h"
#include "base/resource.h"
#include "ZelkorACPwr/classes.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <gtest/gtest.h>

namespace zk::test {
namespace {

class SharedInterfaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(RunRegsvr32(L""), 0u); }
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

} // namespace
} // namespace zk::test
