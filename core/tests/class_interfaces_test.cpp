// The phase objects' IviACPwr interfaces against the class library's published layout: each phase
// answers QueryInterface for all five, and every slot the library declares is served: a built member
// runs (called with zeros and null pointers on a simulating driver, a failure carries its error
// object), and the members no layer builds yet answer E_NOTIMPL and leave no error object. The
// library is read from the stand-in's DLL, so the test needs no registration.
#include "core/driver.h"
#include "module/driver_factory.h"
#include "module/phase_class.h"
#include "base/resource.h"
#include "testsupport/registry.h"
#include "testsupport/slot_calls.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <gtest/gtest.h>

namespace zk::test::core_class_interfaces {
namespace {

struct PhaseInterface {
    const IID* iid;
    const char* name;
    size_t members;  // as the published definition declares them
    size_t built;    // of them
};
const PhaseInterface kPhaseInterfaces[] = {
    {&IID_IIviACPwrOutputPhase, "IIviACPwrOutputPhase", 26, 26},
    {&IID_IIviACPwrImpedance, "IIviACPwrImpedance", 8, 8},
    {&IID_IIviACPwrCurrentProtection, "IIviACPwrCurrentProtection", 9, 9},
    {&IID_IIviACPwrVoltageProtection, "IIviACPwrVoltageProtection", 11, 11},
    {&IID_IIviACPwrDCGeneration, "IIviACPwrDCGeneration", 10, 10},
};

TEST(PhaseClassInterfaces, EveryPhaseServesEverySlotOfItsFiveInterfaces)
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
        ComPtr<ITypeLib> lib;
        const std::wstring dll = DosPath(ZK_DLL_DIR "/IviACPwrTypeLib.dll");
        ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(dll.c_str(), REGKIND_NONE, lib.put()));
        ComPtr<IZelkorACPwr> iface;
        ASSERT_HRESULT_SUCCEEDED(CreateDriverObject(nullptr, IID_IZelkorACPwr, iface.put_void()));
        UniqueBstr resource(SysAllocString(L"GPIB0::5::INSTR"));
        UniqueBstr options(SysAllocString(L"Simulate=true"));
        ASSERT_HRESULT_SUCCEEDED(iface->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()));
        auto* phases = DriverOf(iface.get()).Children("ZelkorACPwrOutputPhase");
        ASSERT_TRUE(phases);
        ASSERT_EQ(phases->size(), 4u);
        for (CRepCap* node : *phases) {
            auto* phase = static_cast<ZelkorACPwrOutputPhase*>(node);
            for (const PhaseInterface& pi : kPhaseInterfaces) {
                const std::string where = std::string(phase->Name().c_str()) + " " + pi.name;
                ComPtr<IUnknown> served;
                ASSERT_HRESULT_SUCCEEDED(static_cast<IIviACPwrOutputPhase*>(phase)->QueryInterface(*pi.iid, served.put_void()))
                    << where;
                ComPtr<ITypeInfo> info;
                ASSERT_HRESULT_SUCCEEDED(lib->GetTypeInfoOfGuid(*pi.iid, info.put())) << where;
                const std::vector<SlotCall> calls = CallEverySlot(info.get(), served.get());
                EXPECT_EQ(calls.size(), pi.members) << where;
                size_t built = 0;
                for (const SlotCall& c : calls) {
                    ASSERT_HRESULT_SUCCEEDED(c.called) << where << "." << c.member;
                    if (c.result == E_NOTIMPL) {
                        EXPECT_FALSE(c.errorObject) << where << "." << c.member;
                        continue;
                    }
                    ++built;
                    if (FAILED(c.result)) {
                        EXPECT_TRUE(c.errorObject) << where << "." << c.member;
                    }
                }
                EXPECT_EQ(built, pi.built) << where;
            }
        }
        EXPECT_HRESULT_SUCCEEDED(iface->Close());
    }
    CoUninitialize();
}

} // namespace
} // namespace zk::test::core_class_interfaces
