// The output interface's getters of the other output interfaces.
#include "output/tests/output_rig.h"

namespace zk::test {
namespace {

struct ChildCase {
    const char* member;
    HRESULT (*get)(IZelkorACPwrOutput* output, IUnknown** out);  // out null: the getter gets a null pointer
    const IID* iid;
};

template <class I, HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutput::*Get)(I**)>
HRESULT GetChild(IZelkorACPwrOutput* output, IUnknown** out)
{
    return (output->*Get)(reinterpret_cast<I**>(out));
}

#define ZK_CHILD_CASE(name) {"get_" #name, &GetChild<IZelkorACPwrOutput##name, &IZelkorACPwrOutput::get_##name>, &IID_IZelkorACPwrOutput##name}

const ChildCase kChildren[] = {
    ZK_CHILD_CASE(Current), ZK_CHILD_CASE(Frequency), ZK_CHILD_CASE(Waveform),  ZK_CHILD_CASE(Phase),
    ZK_CHILD_CASE(Pulse),   ZK_CHILD_CASE(Voltage),   ZK_CHILD_CASE(List),      ZK_CHILD_CASE(Impedance),
    ZK_CHILD_CASE(Interharmonics),
};

#undef ZK_CHILD_CASE

// Each getter hands out the same object's interface, as QueryInterface does, with a reference the
// caller owns; before Initialize, while simulating and after Close alike.
TEST(OutputChildren, HandOutTheSameObjectsInterfaces)
{
    for (const char* stage : {"before Initialize", "simulating", "after Close"}) {
        ComPtr<IUnknown> driver = NewDriver();
        ASSERT_TRUE(driver);
        if (std::string(stage) != "before Initialize") {
            ASSERT_EQ(InitializeDriver(driver.get(), "Simulate=true"), S_OK);
        }
        if (std::string(stage) == "after Close") {
            ComPtr<IZelkorACPwr> root;
            ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
            ASSERT_EQ(root->Close(), S_OK);
        }
        ComPtr<IZelkorACPwrOutput> output;
        ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutput, output.put_void()), S_OK);
        for (const ChildCase& c : kChildren) {
            SCOPED_TRACE(std::string(c.member) + " " + stage);
            ComPtr<IUnknown> child;
            ASSERT_EQ(c.get(output.get(), child.put()), S_OK);
            ASSERT_TRUE(child);
            ComPtr<IUnknown> expected;
            ASSERT_EQ(driver->QueryInterface(*c.iid, expected.put_void()), S_OK);
            EXPECT_EQ(child.get(), expected.get());
            ComPtr<IUnknown> identity;
            ASSERT_EQ(child->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
            EXPECT_EQ(identity.get(), driver.get()) << "the driver object itself";
        }
    }
}

TEST(OutputChildren, NullPointerNamesTheGetter)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrOutput> output;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutput, output.put_void()), S_OK);
    for (const ChildCase& c : kChildren) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(c.get(output.get(), nullptr), kNullPointer);
        EXPECT_EQ(TakeErrorDescription(),
                  std::string("ZelkorACPwr: Null pointer passed for method '") + c.member + "', parameter 'val'.");
    }
}

// The members behind a getter's interface still need an initialized driver.
TEST(OutputChildren, MembersBehindThemNeedInitialize)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ComPtr<IZelkorACPwrOutput> output;
    ASSERT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutput, output.put_void()), S_OK);
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    ASSERT_EQ(output->get_Voltage(voltage.put()), S_OK);
    double level = 1;
    EXPECT_EQ(voltage->get_ACLevel(&level), kNotInitialized);
    EXPECT_EQ(level, 1) << "untouched";
}

} // namespace
} // namespace zk::test
