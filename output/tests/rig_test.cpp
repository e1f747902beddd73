// The rig itself: own hooks, which use the driver's I/O session directly instead of the send and
// query steps, reach the scripted device just as the default hooks do.
#include "output/tests/output_rig.h"
#include "IviDriverTypeLib.h"

namespace zk::test::output_rig {
namespace {

ScriptedInstrument instrument;

TEST(ScriptedRig, OwnHooksReachTheScriptedDevice)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "");
    ASSERT_TRUE(driver);
    ComPtr<IIviDriverUtility> utility;
    ASSERT_EQ(driver->QueryInterface(IID_IIviDriverUtility, utility.put_void()), S_OK);

    instrument.QueueReply("-113,\"Undefined header\"\n");
    long code = 0;
    UniqueBstr message;
    EXPECT_EQ(utility->ErrorQuery(&code, message.put()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(code, -113);
    EXPECT_STREQ(message.get(), L"Undefined header");
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{":SYST:ERR?"});

    // The reply to the self test comes in two device reads; the session puts them together.
    instrument.Device().Script({{"1", kMoreData}, {"\n", S_OK}});
    long result = -1;
    EXPECT_EQ(utility->SelfTest(&result, message.put()), S_OK) << TakeErrorDescription();
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(message.get(), L"Selftest failed");
    EXPECT_EQ(instrument.TakeSent(), std::vector<std::string>{"*TST?"});
    EXPECT_TRUE(instrument.Device().Drained());
}

} // namespace
} // namespace zk::test::output_rig
