// The voltage protection on a script: the emulated over-voltage switch as one state table (each
// member's selection, level query and level command, and what it answers), the tripped bit, the
// under-voltage refusals, Configure's order; and while simulating, each phase's own cached values.
#include "phase/tests/class_rig.h"
#include <limits>

namespace zk::test::phase_voltage_protection {
namespace {

using V = IIviACPwrVoltageProtection;

ScriptedInstrument instrument;
const Accessor OverEnabled = Property<&V::get_OverEnabled, &V::put_OverEnabled>("OverEnabled");
const Accessor OverLimit = Property<&V::get_OverLimit, &V::put_OverLimit>("OverLimit");
const Lines kSelect = {"INST:COUP NONE", "INST:NSEL 2"};

Lines Then(Lines first, std::initializer_list<const char*> more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

struct Step {
    Accessor property;
    bool put;
    double value;     // what a put sends in
    Lines replies;    // the instrument's answers to its queries
    Lines wire;
    double expected;  // what a get answers
};

// The phase starts as Initialize leaves it on the script: a maximum of 600 V and a level of 500 V, so
// the protection is on at 500 V. The maximum is kept; the limit follows the level the instrument
// reports while the protection is on, and waits while it is off.
TEST(ClassVoltageProtection, StateTable)
{
    const Step disable = {OverEnabled, true, VARIANT_FALSE, {}, Then(kSelect, {"VOLT:PROT 600"}), 0};
    const struct {
        const char* label;
        std::vector<Step> steps;
    } cases[] = {
        {"on: the level read is the limit", {{OverEnabled, false, 0, {"500"}, Then(kSelect, {"VOLT:PROT?"}), VARIANT_TRUE},
                                             {OverLimit, false, 0, {"450"}, Then(kSelect, {"VOLT:PROT?"}), 450.0}}},
        {"on: a level near the kept limit is answered as read and kept",
         {{OverLimit, false, 0, {"500.001"}, Then(kSelect, {"VOLT:PROT?"}), 500.001},
          {OverEnabled, false, 0, {"500.001"}, Then(kSelect, {"VOLT:PROT?"}), VARIANT_TRUE},
          {OverEnabled, true, VARIANT_TRUE, {}, Then(kSelect, {"VOLT:PROT 500.001"}), 0}}},
        {"off: a level near the maximum is off, the kept limit answered",
         {disable, {OverLimit, false, 0, {"599.999"}, Then(kSelect, {"VOLT:PROT?"}), 500.0}}},
        {"a level at the maximum (a reset, all phases switched off) is off, the limit kept",
         {{OverEnabled, false, 0, {"600"}, Then(kSelect, {"VOLT:PROT?"}), VARIANT_FALSE},
          {OverLimit, false, 0, {"600"}, Then(kSelect, {"VOLT:PROT?"}), 500.0}}},
        {"on: a new limit is sent", {{OverLimit, true, 200.0, {"500"}, Then(kSelect, {"VOLT:PROT?", "VOLT:PROT 200"}), 0},
                                     {OverLimit, false, 0, {"200"}, Then(kSelect, {"VOLT:PROT?"}), 200.0}}},
        {"off: a new limit waits for the switch",
         {disable, {OverLimit, true, 200.0, {"600"}, Then(kSelect, {"VOLT:PROT?"}), 0},
          {OverLimit, false, 0, {"600"}, Then(kSelect, {"VOLT:PROT?"}), 200.0},
          {OverEnabled, true, VARIANT_TRUE, {}, Then(kSelect, {"VOLT:PROT 200"}), 0},
          {OverEnabled, false, 0, {"200"}, Then(kSelect, {"VOLT:PROT?"}), VARIANT_TRUE}}},
        {"switched off and on again: the maximum, then the kept limit",
         {disable, {OverEnabled, false, 0, {"600"}, Then(kSelect, {"VOLT:PROT?"}), VARIANT_FALSE},
          {OverEnabled, true, VARIANT_TRUE, {}, Then(kSelect, {"VOLT:PROT 500"}), 0}}},
        {"switching on while on sends the limit again, off while off the maximum",
         {{OverEnabled, true, VARIANT_TRUE, {}, Then(kSelect, {"VOLT:PROT 500"}), 0}, disable, disable}},
        {"any non-zero switch value is on", {{OverEnabled, true, 1, {}, Then(kSelect, {"VOLT:PROT 500"}), 0}}},
        {"a level set some other way while off is read as on at that level",
         {disable, {OverEnabled, false, 0, {"300"}, Then(kSelect, {"VOLT:PROT?"}), VARIANT_TRUE},
          {OverEnabled, true, VARIANT_FALSE, {}, Then(kSelect, {"VOLT:PROT 600"}), 0},
          {OverEnabled, true, VARIANT_TRUE, {}, Then(kSelect, {"VOLT:PROT 300"}), 0}}},
        {"a limit above the maximum or below 0 is the instrument's to judge",
         {{OverLimit, true, 700.0, {"500"}, Then(kSelect, {"VOLT:PROT?", "VOLT:PROT 700"}), 0},
          {OverLimit, true, -5.0, {"500"}, Then(kSelect, {"VOLT:PROT?", "VOLT:PROT -5"}), 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
        ComPtr<IUnknown> phase = ObjectNamed(driver.get(), "OUTP2");
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(++n) + ": " + (s.put ? "put_" : "get_") + s.property.name);
            Replies(instrument, s.replies);
            if (s.put) {
                EXPECT_EQ(s.property.put(phase.get(), s.value), S_OK) << TakeErrorDescription();
            } else {
                double value = -1;
                EXPECT_EQ(s.property.get(phase.get(), &value), S_OK) << TakeErrorDescription();
                EXPECT_EQ(value, s.expected);
            }
            EXPECT_EQ(instrument.TakeSent(), s.wire);
            EXPECT_TRUE(instrument.Device().Drained());
        }
    }
}

// A failed level command or query changes nothing of the state.
TEST(ClassVoltageProtection, FailuresKeepTheState)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<IUnknown> phase = ObjectNamed(driver.get(), "OUTP2");
    instrument.Device().writeResults = {{-1, S_OK}, {-1, S_OK}, {0, E_FAIL}};
    EXPECT_TRUE(FAILED(OverEnabled.put(phase.get(), VARIANT_FALSE)));
    EXPECT_EQ(instrument.TakeSent(), kSelect);
    // The failed write may have left part of its line at the instrument: the next call's first write
    // is the line end alone.
    instrument.Device().writeResults = {{-1, S_OK}, {-1, S_OK}, {-1, S_OK}, {0, E_FAIL}};
    EXPECT_TRUE(FAILED(Face<V>(phase.get())->Configure(VARIANT_FALSE, VARIANT_TRUE, 0.0, 250.0))) << "the new limit refused";
    std::vector<std::string> afterALineEnd{""};
    afterALineEnd.insert(afterALineEnd.end(), kSelect.begin(), kSelect.end());
    EXPECT_EQ(instrument.TakeSent(), afterALineEnd);
    Replies(instrument, {"lots"});
    double value = -1;
    EXPECT_EQ(OverLimit.get(phase.get(), &value), kUnexpectedResponse);
    EXPECT_EQ(value, 0.0);
    (void)instrument.TakeSent();
    // Still on at 500: switching on sends 500.
    EXPECT_EQ(OverEnabled.put(phase.get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(instrument.TakeSent(), Then(kSelect, {"VOLT:PROT 500"}));
}

TEST(ClassVoltageProtection, TrippedIsBitZero)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    for (const char* object : {"OUTP2", "AllPhases"}) {
        for (int bits : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(object) + ", register " + std::to_string(bits));
            Replies(instrument, {std::to_string(bits)});
            VARIANT_BOOL tripped = 7;
            EXPECT_EQ(Face<V>(ObjectNamed(driver.get(), object).get())->get_Tripped(&tripped), S_OK) << TakeErrorDescription();
            EXPECT_EQ(tripped, (bits & 1) ? VARIANT_TRUE : VARIANT_FALSE);
            EXPECT_EQ(instrument.TakeSent(), Then(*object == 'A' ? Lines{"INST:COUP ALL"} : kSelect, {"STAT:QUES:INST:ISUM:COND?"}));
        }
    }
}

// Under-voltage protection: off, and only off, simulating or not; nothing is sent.
TEST(ClassVoltageProtection, UnderVoltageRefusals)
{
    for (bool simulate : {false, true}) {
        SCOPED_TRACE(simulate ? "simulating" : "on the script");
        ComPtr<IUnknown> driver = instrument.Start(simulate, "3501eY");
        ComPtr<V> protection = Face<V>(ObjectNamed(driver.get(), "OUTP1").get());
        VARIANT_BOOL on = 7;
        EXPECT_EQ(protection->get_UnderEnabled(&on), S_OK);
        EXPECT_EQ(on, VARIANT_FALSE);
        EXPECT_EQ(protection->put_UnderEnabled(VARIANT_FALSE), S_OK);
        for (VARIANT_BOOL value : {VARIANT_TRUE, VARIANT_BOOL{1}}) {
            EXPECT_EQ(protection->put_UnderEnabled(value), MessageHResult(MSG_VALUE_NOT_SUPPORTED));
            EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: Enumeration value 'True' "
                                              "passed as the value for parameter 'val' in method 'put_UnderEnabled'.");
        }
        double limit = -1;
        EXPECT_EQ(protection->get_UnderLimit(&limit), MessageHResult(MSG_PROPERTY_NOT_SUPPORTED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: property 'get_UnderLimit'.");
        EXPECT_EQ(limit, 0.0);
        EXPECT_EQ(protection->put_UnderLimit(10.0), MessageHResult(MSG_PROPERTY_NOT_SUPPORTED));
        EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Does not support this class-compliant feature: property 'put_UnderLimit'.");
        EXPECT_EQ(instrument.TakeSent(), Lines{});
    }
}

// Configure switching on sends the new limit alone, from either state, and keeps it; switching off
// sends the maximum and keeps the new limit for the next switching on. UnderLimit is not used. A
// refused under-voltage switch leaves the over-voltage part done.
TEST(ClassVoltageProtection, ConfigureSendsTheNewLimitOnly)
{
    const Lines onAt250 = Then(kSelect, {"VOLT:PROT 250"});
    const struct {
        const char* label;
        bool fromOff;  // the protection switched off first (it starts on at 500 V)
        VARIANT_BOOL under, over;
        double underLimit, overLimit;
        Lines replies;
        Lines wire;
        HRESULT hr;
    } cases[] = {
        {"on at 250, from on", false, VARIANT_FALSE, VARIANT_TRUE, 5.0, 250.0, {}, onAt250, S_OK},
        {"on at 250, from off", true, VARIANT_FALSE, VARIANT_TRUE, 5.0, 250.0, {}, onAt250, S_OK},
        {"any non-zero switch value is on", true, VARIANT_FALSE, 1, 5.0, 250.0, {}, onAt250, S_OK},
        {"on at 250, UnderLimit not a number", false, VARIANT_FALSE, VARIANT_TRUE, std::numeric_limits<double>::quiet_NaN(), 250.0,
         {}, onAt250, S_OK},
        {"off, 250 kept, from on", false, VARIANT_FALSE, VARIANT_FALSE, 5.0, 250.0, {"600"},
         Then(Then(kSelect, {"VOLT:PROT 600"}), {"INST:COUP NONE", "INST:NSEL 2", "VOLT:PROT?"}), S_OK},
        {"off, 250 kept, from off", true, VARIANT_FALSE, VARIANT_FALSE, 5.0, 250.0, {"600"},
         Then(Then(kSelect, {"VOLT:PROT 600"}), {"INST:COUP NONE", "INST:NSEL 2", "VOLT:PROT?"}), S_OK},
        {"under-voltage on: on at 250 all the same", false, VARIANT_TRUE, VARIANT_TRUE, 5.0, 250.0, {}, onAt250,
         MessageHResult(MSG_VALUE_NOT_SUPPORTED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
        ComPtr<IUnknown> phase = ObjectNamed(driver.get(), "OUTP2");
        ComPtr<V> protection = Face<V>(phase.get());
        if (c.fromOff) {
            ASSERT_EQ(OverEnabled.put(phase.get(), VARIANT_FALSE), S_OK) << TakeErrorDescription();
            (void)instrument.TakeSent();
        }
        Replies(instrument, c.replies);
        EXPECT_EQ(protection->Configure(c.under, c.over, c.underLimit, c.overLimit), c.hr) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), c.wire);
        EXPECT_TRUE(instrument.Device().Drained());
        // The new limit is the one kept: switching on sends it.
        EXPECT_EQ(OverEnabled.put(phase.get(), VARIANT_TRUE), S_OK) << TakeErrorDescription();
        EXPECT_EQ(instrument.TakeSent(), onAt250);
    }
}

// Simulating: each phase object keeps its own switch and limit, the defaults off and 600 V; the
// tripped bit reads clear and the reset succeeds, all without I/O.
TEST(ClassVoltageProtection, SimulatedPerPhase)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<IUnknown> first = ObjectNamed(driver.get(), "OUTP1"), all = ObjectNamed(driver.get(), "AllPhases");
    double value = -1;
    EXPECT_EQ(OverEnabled.get(first.get(), &value), S_OK);
    EXPECT_EQ(value, VARIANT_FALSE);
    EXPECT_EQ(OverLimit.get(first.get(), &value), S_OK);
    EXPECT_EQ(value, 600.0);
    ComPtr<V> protection = Face<V>(first.get());
    EXPECT_EQ(protection->Configure(VARIANT_FALSE, VARIANT_TRUE, std::numeric_limits<double>::max(), 250.0), S_OK);
    EXPECT_EQ(OverEnabled.get(first.get(), &value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    EXPECT_EQ(OverLimit.get(first.get(), &value), S_OK);
    EXPECT_EQ(value, 250.0);
    EXPECT_EQ(OverLimit.get(all.get(), &value), S_OK);
    EXPECT_EQ(value, 600.0) << "another phase's own value";
    VARIANT_BOOL tripped = 7;
    EXPECT_EQ(protection->get_Tripped(&tripped), S_OK);
    EXPECT_EQ(tripped, VARIANT_FALSE);
    EXPECT_EQ(protection->Reset(), S_OK);
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

} // namespace
} // namespace zk::test::phase_voltage_protection
