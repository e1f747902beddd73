// The output interface's getters of the other output interfaces.
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"

namespace zk::test::output_output_root {
namespace {

#define ZK_CHILD_CASE(name) {"get_" #name, &ChildThrough<&IZelkorACPwrOutput::get_##name>, &IID_IZelkorACPwrOutput##name}

// Each getter hands out the same object's interface, as QueryInterface does, with a reference the
// caller owns, before Initialize, while simulating and after Close alike; a null pointer names it.
TEST(OutputChildren, HandOutTheSameObjectsInterfaces)
{
    RunChildren({
        ZK_CHILD_CASE(Current), ZK_CHILD_CASE(Frequency), ZK_CHILD_CASE(Waveform),  ZK_CHILD_CASE(Phase),
        ZK_CHILD_CASE(Pulse),   ZK_CHILD_CASE(Voltage),   ZK_CHILD_CASE(List),      ZK_CHILD_CASE(Impedance),
        ZK_CHILD_CASE(Interharmonics),
    });
}

#undef ZK_CHILD_CASE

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
} // namespace zk::test::output_output_root
