// The suites' members on a driver that was never initialized: the child getters hand out the same
// object's interfaces; every other member fails with message 12 and leaves its out value alone. And
// a getter handed a null pointer names itself and "val".
#include "avionics/tests/avionics_rig.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"
#include <cstring>
#include <iterator>

namespace zk::test::avionics_uninitialized {
namespace {

// Every member of the fifteen interfaces but the child getters, in interface order.
const Member kMembers[] = {
    ZK_MEMBER(IZelkorACPwrDO160, get_Standard), ZK_MEMBER(IZelkorACPwrDO160, put_Standard),
    ZK_MEMBER(IZelkorACPwrDO160, get_Group), ZK_MEMBER(IZelkorACPwrDO160, put_Group),

    ZK_MEMBER(IZelkorACPwrDO160Normal, SetVoltageAndFrequencyMax), ZK_MEMBER(IZelkorACPwrDO160Normal, SetVoltageAndFrequencyMin),
    ZK_MEMBER(IZelkorACPwrDO160Normal, UnbalanceVoltage), ZK_MEMBER(IZelkorACPwrDO160Normal, SetVoltageDistortion),
    ZK_MEMBER(IZelkorACPwrDO160Normal, GenerateVoltageSurge), ZK_MEMBER(IZelkorACPwrDO160Normal, FrequencyTransient),
    ZK_MEMBER(IZelkorACPwrDO160Normal, FrequencyVariation),
    ZK_MEMBER(IZelkorACPwrDO160Normal, get_VoltageModulation), ZK_MEMBER(IZelkorACPwrDO160Normal, put_VoltageModulation),
    ZK_MEMBER(IZelkorACPwrDO160Normal, get_VoltageInterruption), ZK_MEMBER(IZelkorACPwrDO160Normal, put_VoltageInterruption),
    ZK_MEMBER(IZelkorACPwrDO160Normal, get_FrequencyModulation), ZK_MEMBER(IZelkorACPwrDO160Normal, put_FrequencyModulation),

    ZK_MEMBER(IZelkorACPwrDO160Emergency, SetVoltageAndFrequencyMin), ZK_MEMBER(IZelkorACPwrDO160Emergency, SetVoltageAndFrequencyMax),
    ZK_MEMBER(IZelkorACPwrDO160Emergency, UnbalanceVoltage),

    ZK_MEMBER(IZelkorACPwrDO160Abnormal, SetVoltageMin), ZK_MEMBER(IZelkorACPwrDO160Abnormal, SetVoltageMax),
    ZK_MEMBER(IZelkorACPwrDO160Abnormal, SetVoltageOver), ZK_MEMBER(IZelkorACPwrDO160Abnormal, SetVoltageUnder),
    ZK_MEMBER(IZelkorACPwrDO160Abnormal, SetVoltageUnbalance), ZK_MEMBER(IZelkorACPwrDO160Abnormal, FrequencyTransient),

    ZK_MEMBER(IZelkorACPwrMIL704, get_Version), ZK_MEMBER(IZelkorACPwrMIL704, put_Version),
    ZK_MEMBER(IZelkorACPwrMIL704, get_Frequency), ZK_MEMBER(IZelkorACPwrMIL704, put_Frequency),

    ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetFrequencyLevel), ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetVoltageLevel),
    ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetVoltageModulation), ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetVoltageUnbalance),
    ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetVoltageDistortion), ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetFrequencyModulation),
    ZK_MEMBER(IZelkorACPwrMIL704SteadyState, SetPhaseAngleUnbalance),

    ZK_MEMBER(IZelkorACPwrMIL704Transient, SetVoltageLow), ZK_MEMBER(IZelkorACPwrMIL704Transient, SetVoltageHigh),
    ZK_MEMBER(IZelkorACPwrMIL704Transient, SetFrequencyLow), ZK_MEMBER(IZelkorACPwrMIL704Transient, SetFrequencyHigh),

    ZK_MEMBER(IZelkorACPwrMIL704Abnormal, SetFrequencyOver), ZK_MEMBER(IZelkorACPwrMIL704Abnormal, SetFrequencyUnder),
    ZK_MEMBER(IZelkorACPwrMIL704Abnormal, SetVoltageOver), ZK_MEMBER(IZelkorACPwrMIL704Abnormal, SetVoltageUnder),

    ZK_MEMBER(IZelkorACPwrMIL704Emergency, SetVoltageLevel), ZK_MEMBER(IZelkorACPwrMIL704Emergency, SetFrequencyLevel),

    ZK_MEMBER(IZelkorACPwrMS704, Skip),
    ZK_MEMBER(IZelkorACPwrMS704, get_Frequency), ZK_MEMBER(IZelkorACPwrMS704, put_Frequency),
    ZK_MEMBER(IZelkorACPwrMS704, get_Group), ZK_MEMBER(IZelkorACPwrMS704, put_Group),
    ZK_MEMBER(IZelkorACPwrMS704, get_Revision), ZK_MEMBER(IZelkorACPwrMS704, put_Revision),
    ZK_MEMBER(IZelkorACPwrMS704, get_StepMode), ZK_MEMBER(IZelkorACPwrMS704, put_StepMode),
    ZK_MEMBER(IZelkorACPwrMS704, get_TestConditions), ZK_MEMBER(IZelkorACPwrMS704, put_TestConditions),
    ZK_MEMBER(IZelkorACPwrMS704, get_Status),

    ZK_MEMBER(IZelkorACPwrMS704SteadyState, StartLimitTest), ZK_MEMBER(IZelkorACPwrMS704SteadyState, StartVoltageTest),
    ZK_MEMBER(IZelkorACPwrMS704SteadyState, StartFrequencyTest),
    ZK_MEMBER(IZelkorACPwrMS704Abnormal, StartFrequencyTest), ZK_MEMBER(IZelkorACPwrMS704Abnormal, StartLimitTest),
    ZK_MEMBER(IZelkorACPwrMS704Abnormal, StartVoltageTest),
    ZK_MEMBER(IZelkorACPwrMS704Emergency, StartLimitTest),
    ZK_MEMBER(IZelkorACPwrMS704PowerFail, StartTest),
    ZK_MEMBER(IZelkorACPwrMS704Transfer, StartTest),
};
// The fifteen interfaces have 80 members; the twelve child getters have a table of their own.
static_assert(std::size(kMembers) == 80 - 12);

bool IsGetter(const Member& m) { return std::strstr(m.name, ".get_") != nullptr; }

TEST(AvionicsBeforeInitialize, EveryMemberButTheChildGettersFailsWithMessage12)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        std::string out;
        EXPECT_EQ(m.call(driver.get(), "1", &out), kNotInitialized);
        EXPECT_EQ(TakeErrorDescription(), kNotInitializedText);
        if (IsGetter(m)) {
            EXPECT_EQ(out, kUntouched);
        }
    }
}

TEST(AvionicsNullPointer, GettersNameThemselvesAndVal)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    ASSERT_EQ(InitializeDriver(driver.get(), "TCPIP0::127.0.0.1::5025::SOCKET", "Simulate=true"), S_OK);
    for (const Member& m : kMembers) {
        if (!IsGetter(m)) continue;
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.call(driver.get(), "", nullptr), kNullPointer);
        const char* member = std::strchr(m.name, '.') + 1;
        EXPECT_EQ(TakeErrorDescription(),
                  std::string("ZelkorACPwr: Null pointer passed for method '") + member + "', parameter 'val'.");
    }
}

// A getter of another interface, from the interface that declares it.
struct ChildCase {
    const char* name;
    HRESULT (*get)(IUnknown* driver, IUnknown** out);  // out null: the getter gets a null pointer
    const IID* iid;
};

template <class Parent, class Child, HRESULT (STDMETHODCALLTYPE Parent::*Get)(Child**)>
HRESULT GetChild(IUnknown* driver, IUnknown** out)
{
    ComPtr<Parent> parent;
    RETURN_IF_FAILED(driver->QueryInterface(__uuidof(Parent), parent.put_void()));
    return (parent.get()->*Get)(reinterpret_cast<Child**>(out));
}

#define ZK_CHILD_CASE(parent, member, child) \
    ChildCase{#parent "." #member, &GetChild<parent, child, &parent::member>, &IID_##child}

const ChildCase kChildren[] = {
    ZK_CHILD_CASE(IZelkorACPwr, get_DO160, IZelkorACPwrDO160),
    ZK_CHILD_CASE(IZelkorACPwr, get_MIL704, IZelkorACPwrMIL704),
    ZK_CHILD_CASE(IZelkorACPwr, get_MS704, IZelkorACPwrMS704),
    ZK_CHILD_CASE(IZelkorACPwrDO160, get_Normal, IZelkorACPwrDO160Normal),
    ZK_CHILD_CASE(IZelkorACPwrDO160, get_Emergency, IZelkorACPwrDO160Emergency),
    ZK_CHILD_CASE(IZelkorACPwrDO160, get_Abnormal, IZelkorACPwrDO160Abnormal),
    ZK_CHILD_CASE(IZelkorACPwrMIL704, get_SteadyState, IZelkorACPwrMIL704SteadyState),
    ZK_CHILD_CASE(IZelkorACPwrMIL704, get_Transient, IZelkorACPwrMIL704Transient),
    ZK_CHILD_CASE(IZelkorACPwrMIL704, get_Abnormal, IZelkorACPwrMIL704Abnormal),
    ZK_CHILD_CASE(IZelkorACPwrMIL704, get_Emergency, IZelkorACPwrMIL704Emergency),
    ZK_CHILD_CASE(IZelkorACPwrMS704, get_SteadyState, IZelkorACPwrMS704SteadyState),
    ZK_CHILD_CASE(IZelkorACPwrMS704, get_Abnormal, IZelkorACPwrMS704Abnormal),
    ZK_CHILD_CASE(IZelkorACPwrMS704, get_Emergency, IZelkorACPwrMS704Emergency),
    ZK_CHILD_CASE(IZelkorACPwrMS704, get_PowerFail, IZelkorACPwrMS704PowerFail),
    ZK_CHILD_CASE(IZelkorACPwrMS704, get_Transfer, IZelkorACPwrMS704Transfer),
};

#undef ZK_CHILD_CASE

TEST(AvionicsBeforeInitialize, ChildGettersHandOutTheSameObjectsInterfaces)
{
    ComPtr<IUnknown> driver = NewDriver();
    ASSERT_TRUE(driver);
    for (const ChildCase& c : kChildren) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> child;
        ASSERT_EQ(c.get(driver.get(), child.put()), S_OK) << TakeErrorDescription();
        ASSERT_TRUE(child);
        ComPtr<IUnknown> expected;
        ASSERT_EQ(driver->QueryInterface(*c.iid, expected.put_void()), S_OK);
        EXPECT_EQ(child.get(), expected.get());
        ComPtr<IUnknown> identity;
        ASSERT_EQ(child->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
        EXPECT_EQ(identity.get(), driver.get()) << "the driver object itself";

        EXPECT_EQ(c.get(driver.get(), nullptr), kNullPointer);
        const char* member = std::strchr(c.name, '.') + 1;
        EXPECT_EQ(TakeErrorDescription(),
                  std::string("ZelkorACPwr: Null pointer passed for method '") + member + "', parameter 'val'.");
    }
}

} // namespace
} // namespace zk::test::avionics_uninitialized
