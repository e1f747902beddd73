// External synchronization on a script and simulating: the frequency mode it sets and reads, the
// lock after the settling time (from the enabling, or from Initialize for a mode that was Sense
// already), and the refused phase offset, also through Configure when it enables.
#include "phase/external_sync.h"
#include "phase/tests/class_rig.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include <mmsystem.h>
#include <functional>
#include <limits>

namespace zk::test::phase_external_sync {
namespace {

using X = IIviACPwrExternalSync;

ScriptedInstrument instrument;

TEST(ClassExternalSync, EnableAndDisableOnTheWire)
{
    const struct {
        const char* label;
        HRESULT (*call)(X* sync);
        const char* mode;  // the mode the instrument reports
        Lines wire;
    } cases[] = {
        {"enable from fixed", [](X* s) { return s->put_Enabled(VARIANT_TRUE); }, "FIX", {"FREQ:MODE?", "FREQ:MODE SENS"}},
        {"enable from a list", [](X* s) { return s->put_Enabled(1); }, "LIST", {"FREQ:MODE?", "FREQ:MODE SENS"}},
        {"enable again", [](X* s) { return s->put_Enabled(VARIANT_TRUE); }, "SENS", {"FREQ:MODE?"}},
        {"disable", [](X* s) { return s->put_Enabled(VARIANT_FALSE); }, "SENS", {"FREQ:MODE?", "FREQ:MODE FIX"}},
        {"disable again", [](X* s) { return s->put_Enabled(VARIANT_FALSE); }, "EXT", {"FREQ:MODE?"}},
        {"Configure with no offset enables", [](X* s) { return s->Configure(VARIANT_TRUE, 0.0); }, "FIX", {"FREQ:MODE?", "FREQ:MODE SENS"}},
        {"Configure with an offset of -0 enables", [](X* s) { return s->Configure(VARIANT_TRUE, -0.0); }, "FIX",
         {"FREQ:MODE?", "FREQ:MODE SENS"}},
        {"Configure with no offset disables", [](X* s) { return s->Configure(VARIANT_FALSE, 0.0); }, "SENS",
         {"FREQ:MODE?", "FREQ:MODE FIX"}},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<X> sync = Face<X>(driver.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Replies(instrument, {c.mode});
        EXPECT_EQ(c.call(sync.get()), S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), c.wire);
    }
    for (const char* mode : {"FIX", "STEP", "PULS", "LIST", "EXT", "SENS"}) {
        SCOPED_TRACE(mode);
        Replies(instrument, {mode});
        VARIANT_BOOL enabled = 7;
        EXPECT_EQ(sync->get_Enabled(&enabled), S_OK);
        EXPECT_EQ(enabled, std::string(mode) == "SENS" ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(instrument.TakeSent(), Lines{"FREQ:MODE?"});
    }
}

TEST(ClassExternalSync, SettlingAcrossTheTimersWrap)
{
    EXPECT_FALSE(SettledSince(1000, 1049));
    EXPECT_TRUE(SettledSince(1000, 1050));
    EXPECT_TRUE(SettledSince(0xFFFFFFF0u, 40));
    EXPECT_FALSE(SettledSince(0xFFFFFFF0u, 20));
}

// Not locked within 50 ms of the start (the call is repeated until one runs within the time, so a
// slow machine cannot make it pass or fail by chance), locked from 50 ms on while the mode is Sense.
void ExpectSettling(const std::function<void()>& start, const std::function<VARIANT_BOOL()>& locked)
{
    bool checkedEarly = false;
    DWORD started = 0;  // after the start: the clock started no later
    for (int attempt = 0; attempt < 5 && !checkedEarly; ++attempt) {
        const DWORD began = timeGetTime();  // before the start: the clock started no earlier
        start();
        started = timeGetTime();
        const VARIANT_BOOL early = locked();
        if (timeGetTime() - began < kSyncSettlingMs) {
            EXPECT_EQ(early, VARIANT_FALSE) << "locked before the settling time";
            checkedEarly = true;
        }
    }
    EXPECT_TRUE(checkedEarly) << "no attempt ran within the settling time";
    while (timeGetTime() - started <= kSyncSettlingMs) Sleep(5);
    EXPECT_EQ(locked(), VARIANT_TRUE);
}

TEST(ClassExternalSync, LockedAfterTheSettlingTime)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    auto locked = [&](const char* mode) {
        Replies(instrument, {mode});
        VARIANT_BOOL value = 7;
        EXPECT_EQ(Face<X>(driver.get())->get_Locked(&value), S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), Lines{"FREQ:MODE?"});
        return value;
    };
    {
        SCOPED_TRACE("enabled by the driver");
        // Each attempt switches off and on again, so the settling time starts anew.
        ExpectSettling(
            [&] {
                Replies(instrument, {"SENS", "FIX"});
                EXPECT_EQ(Face<X>(driver.get())->put_Enabled(VARIANT_FALSE), S_OK);
                EXPECT_EQ(Face<X>(driver.get())->put_Enabled(VARIANT_TRUE), S_OK);
                EXPECT_EQ(instrument.TakeSent(), (Lines{"FREQ:MODE?", "FREQ:MODE FIX", "FREQ:MODE?", "FREQ:MODE SENS"}));
            },
            [&] { return locked("SENS"); });
        EXPECT_EQ(locked("FIX"), VARIANT_FALSE) << "not enabled: never locked";
    }
    // A mode that is Sense already when the driver starts: locked once the settling time has passed
    // since Initialize (unlocked before, when Initialize itself took less than that).
    const DWORD began = timeGetTime();
    driver = instrument.Start(false, "3501eY");
    const DWORD started = timeGetTime();
    const VARIANT_BOOL early = locked("SENS");
    if (timeGetTime() - began < kSyncSettlingMs) {
        EXPECT_EQ(early, VARIANT_FALSE);
    }
    while (timeGetTime() - started <= kSyncSettlingMs) Sleep(5);
    EXPECT_EQ(locked("SENS"), VARIANT_TRUE);
}

TEST(ClassExternalSync, SimulatedWithoutIO)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<X> sync = Face<X>(driver.get());
    VARIANT_BOOL enabled = 7, locked = 7;
    EXPECT_EQ(sync->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(sync->get_Locked(&locked), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    EXPECT_EQ(locked, VARIANT_FALSE);
    ExpectSettling([&] { EXPECT_EQ(sync->put_Enabled(VARIANT_TRUE), S_OK); EXPECT_EQ(sync->put_Enabled(VARIANT_FALSE), S_OK);
                         EXPECT_EQ(sync->put_Enabled(VARIANT_TRUE), S_OK); },
                   [&] {
                       VARIANT_BOOL value = 7;
                       EXPECT_EQ(sync->get_Locked(&value), S_OK);
                       return value;
                   });
    EXPECT_EQ(sync->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    ZelkorACPwrOuputFrequencyModeEnum mode{};
    EXPECT_EQ(Face<IZelkorACPwrOutputFrequency>(driver.get())->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, ZelkorACPwrOuputFrequencyModeSense) << "the driver's frequency mode, cached";
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

TEST(ClassExternalSync, PhaseOffsetRefused)
{
    for (bool simulate : {false, true}) {
        SCOPED_TRACE(simulate ? "simulating" : "on the script");
        ComPtr<IUnknown> driver = instrument.Start(simulate, "3501eY");
        ComPtr<X> sync = Face<X>(driver.get());
        double offset = -1;
        EXPECT_EQ(sync->get_PhaseOffset(&offset), MessageHResult(MSG_PROPERTY_NOT_SUPPORTED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: property 'get_PhaseOffset'.\r\n"
                                          "Phase offset should be controlled via the appropriate repeated capability instance.");
        EXPECT_EQ(offset, 0.0);
        EXPECT_EQ(sync->put_PhaseOffset(30.0), MessageHResult(MSG_PROPERTY_NOT_SUPPORTED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: property 'put_PhaseOffset'.\r\n"
                                          "Phase offset should be controlled via the appropriate repeated capability instance.");
        EXPECT_EQ(instrument.TakeSent(), Lines{});
    }
}

// Configure enabling with any offset but 0 fails as the offset members do, naming Configure, and sends
// and changes nothing. NaN and the infinities are offsets too, judged by the hook rather than refused
// by the frame as invalid numbers. Disabling applies no offset: it disables whatever the offset.
TEST(ClassExternalSync, ConfigureRefusesAnOffsetOnlyWhenEnabling)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* label;
        double offset;
    } cases[] = {
        {"30 degrees", 30.0}, {"-120 degrees", -120.0}, {"the smallest denormal", std::numeric_limits<double>::denorm_min()},
        {"1e9", 1e9},         {"infinity", kInf},       {"minus infinity", -kInf},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
    };
    for (bool simulate : {false, true}) {
        ComPtr<IUnknown> driver = instrument.Start(simulate, "3501eY");
        ComPtr<X> sync = Face<X>(driver.get());
        VARIANT_BOOL enabled = 7;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(simulate ? "simulating, " : "on the script, ") + c.label);
            EXPECT_EQ(sync->Configure(VARIANT_TRUE, c.offset), MessageHResult(MSG_PROPERTY_NOT_SUPPORTED));
            EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: property 'Configure'.\r\n"
                                              "Phase offset should be controlled via the appropriate repeated capability instance.");
            EXPECT_EQ(instrument.TakeSent(), Lines{});
            if (simulate) {
                EXPECT_EQ(sync->get_Enabled(&enabled), S_OK);
                EXPECT_EQ(enabled, VARIANT_FALSE);  // the cached mode is still the default
                EXPECT_EQ(sync->put_Enabled(VARIANT_TRUE), S_OK);
            } else {
                Replies(instrument, {"SENS"});
            }
            EXPECT_EQ(sync->Configure(VARIANT_FALSE, c.offset), S_OK) << TakeErrorDescription();
            const Lines disabling = simulate ? Lines{} : Lines{"FREQ:MODE?", "FREQ:MODE FIX"};
            EXPECT_EQ(instrument.TakeSent(), disabling);
            if (simulate) {
                EXPECT_EQ(sync->get_Enabled(&enabled), S_OK);
                EXPECT_EQ(enabled, VARIANT_FALSE);
            }
        }
    }
}

} // namespace
} // namespace zk::test::phase_external_sync
