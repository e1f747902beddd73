// Phase rows against the simulated source over a socket: the selection commands then the forwarded
// member's, as the source receives them; and two phases used from two threads at once, whose
// selections never come between another member's selection and its command, since a phase member
// holds its driver's lock for its whole call.
#include "core/tests/phase_test_rows.h"
#include "module/phase_object.h"
#include "output/tests/socket_instrument.h"
#include <thread>

namespace zk::test {
namespace {

ZelkorACPwrOutputPhase& PhaseOf(IUnknown* driver, const char* name)
{
    ComPtr<IZelkorACPwr> root;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    for (CRepCap* p : *static_cast<ZelkorACPwr*>(root.get())->Children("ZelkorACPwrOutputPhase"))
        if (p->Name() == name) return static_cast<ZelkorACPwrOutputPhase&>(*p);
    ADD_FAILURE() << "no phase " << name;
    std::abort();
}

TEST(MembersOverSocket, PhaseRowsSelectThenForward)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    EXPECT_EQ(Frame::Member(PhaseOf(driver.get(), "OUTP2"), kPutVoltageLevel, 120.0), S_OK) << TakeErrorDescription();
    double level = -1;
    EXPECT_EQ(Frame::Member(PhaseOf(driver.get(), "OUTP2"), kGetVoltageLevel, &level), S_OK) << TakeErrorDescription();
    EXPECT_EQ(level, 120.0) << "the source's stored level, read through the selection";
    EXPECT_EQ(Frame::Member(PhaseOf(driver.get(), "AllPhases"), kPutVoltageLevel, 230.0), S_OK) << TakeErrorDescription();
    EXPECT_EQ(instrument.TakeSent(), (std::vector<std::string>{"INST:COUP NONE", "INST:NSEL 2", "VOLT 120", "INST:COUP NONE",
                                                               "INST:NSEL 2", "VOLT?", "INST:COUP ALL", "VOLT 230"}));
}

TEST(MembersOverSocket, PhasesOnTwoThreadsKeepTheirSelectionWithTheirCommand)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << TakeErrorDescription();
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    constexpr int kCalls = 12;
    // The level names its phase: 100 + n for the first, 300 + n for the third.
    auto run = [&](const char* name, int base, HRESULT* result) {
        (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ZelkorACPwrOutputPhase& phase = PhaseOf(driver.get(), name);
        for (int n = 0; n < kCalls && SUCCEEDED(*result); ++n) *result = Frame::Member(phase, kPutVoltageLevel, base + n + 0.0);
        CoUninitialize();
    };
    HRESULT first = S_OK, third = S_OK;
    std::thread a(run, "OUTP1", 100, &first), b(run, "OUTP3", 300, &third);
    a.join();
    b.join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(third, S_OK);
    const std::vector<std::string> sent = instrument.TakeSent();
    ASSERT_EQ(sent.size(), 3u * 2 * kCalls);
    for (size_t i = 0; i + 2 < sent.size(); i += 3) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(sent[i], "INST:COUP NONE");
        ASSERT_EQ(sent[i + 1].rfind("INST:NSEL ", 0), 0u) << sent[i + 1];
        ASSERT_EQ(sent[i + 2].rfind("VOLT ", 0), 0u) << sent[i + 2];
        const int level = std::stoi(sent[i + 2].substr(5));
        EXPECT_EQ(sent[i + 1], level < 300 ? "INST:NSEL 1" : "INST:NSEL 3") << "VOLT " << level;
    }
}

} // namespace
} // namespace zk::test
