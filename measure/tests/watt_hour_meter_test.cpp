// IZelkorACPwrWattHourMeter through COM: Enabled's words, the energy and the elapsed time from the
// simulated source's meter, the simulated answers, and GetTotalTime's pointer checks and replies.
#include "measure/tests/measurement_rig.h"
#include "simsource/measurements.h"
#include "ZelkorACPwr/IZelkorACPwrWattHourMeter.h"

namespace zk::test::measure_watt_hour_meter {
namespace {

using W = IZelkorACPwrWattHourMeter;

// The switch that starts and stops the meter, sent as "WHM 1" or "WHM 0".
const Accessor Enabled = Property<&W::get_Enabled, &W::put_Enabled>("Enabled");

// Each reply is the opposite of the value written, so the expected result can come only from the
// reply.
const std::vector<PropertyCase> kMeterProperties = {
    {.property = Enabled, .simDefault = VARIANT_TRUE, .value = VARIANT_FALSE, .model = "",
     .wire = "WHM 0", .query = "WHM?", .reply = "1\n", .expected = VARIANT_TRUE},
    {.property = Enabled, .simDefault = VARIANT_TRUE, .value = VARIANT_TRUE, .model = "",
     .wire = "WHM 1", .query = "WHM?", .reply = "0\n", .expected = VARIANT_FALSE},
};

TEST(WattHourMeter, Enabled)
{
    SourceInstrument instrument;
    // The same two rows go through simulation, the exchanges and the refusals; the refused value
    // and the bad reply are given separately, since they have no place in a property row.
    RunSimulatedDefaultsAndRoundTrips(instrument, kMeterProperties);
    RunExchanges(instrument, kMeterProperties);
    RunFrameRefusals(instrument, kMeterProperties);
    RunRefusedValues(instrument, {{.property = Enabled, .value = 5,
                                   .description = "ZelkorACPwr: Invalid value '5' for method 'put_Enabled', parameter 'nVal'."}});
    // No "ON" or "OFF" in this vocabulary.
    RunBadReplies(instrument, {{.property = Enabled, .reply = "ON\n", .hr = kUnexpectedResponse,
                                 .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'ON' for enum 'VARIANT_BOOL'."}});
}

// Gathers the four outputs of GetTotalTime so that one comparison checks them together.
struct Time {
    double hours, minutes, seconds, milliseconds;
    // Exact comparison of doubles is sound here because the expected numbers, such as 4.25 and
    // 250, have exact binary forms.
    friend bool operator==(const Time&, const Time&) = default;
};
// Lets a failed comparison print the four numbers. It has to stay in the namespace of Time, where
// the test library's lookup finds it.
std::ostream& operator<<(std::ostream& os, const Time& t)
{
    return os << t.hours << "," << t.minutes << "," << t.seconds << "," << t.milliseconds;
}

// The meter run and stopped on the source: its time and energy as the instrument reports them; it is
// started and stopped through Enabled.
TEST(WattHourMeter, TimeAndEnergyFromTheInstrument)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    ComPtr<W> meter = rig.As<W>();
    // In milliseconds: 12 h is 43200000, 30 min is 1800000 and 15.25 s is 15250, together
    // 45015250.
    sim::SetMeterElapsed(rig.source, 45015250);  // 12 h 30 min 15.25 s
    rig.source.SetSetting("VOLT", "100");         // 1 kW into the load
    Time t{-1, -1, -1, -1};
    EXPECT_EQ(meter->GetTotalTime(&t.hours, &t.minutes, &t.seconds, &t.milliseconds), S_OK) << TakeErrorDescription();
    // The extra parentheses are needed: braces do not keep the preprocessor from splitting macro
    // arguments at commas.
    EXPECT_EQ(t, (Time{12, 30, 15, 250}));
    double energy = -1;
    EXPECT_EQ(meter->get_KilowattHours(&energy), S_OK);
    // 45015.25 s divided by 3600 is 12.504236 h, which at 1 kW is the same number of
    // kilowatt-hours.
    EXPECT_DOUBLE_EQ(energy, 12.50423611111111);
    EXPECT_EQ(rig.Sent(), (Lines{"WHM:ETIM?", "WHM:WHO?"}));

    // Starts as true so that the false below must have been written by the getter.
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(meter->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(meter->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(meter->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    EXPECT_EQ(meter->GetTotalTime(&t.hours, &t.minutes, &t.seconds, &t.milliseconds), S_OK);
    EXPECT_EQ(t.hours, 12.0);
    // Seconds and milliseconds are joined because the milliseconds alone can wrap: 16 s and 10 ms
    // is later than 15 s and 250 ms, though 10 is less than 250.
    EXPECT_GE(t.seconds * 1000 + t.milliseconds, 15250.0) << "a running meter only gains time";
}

// The four numbers are the reply's in order, each as a double; a reply that does not hold all four is
// no time at all.
TEST(WattHourMeter, ElapsedTimeReplies)
{
    // A refused reply must leave four zeros, even where some numbers could be read: "12,30" does
    // not give 12 hours and 30 minutes. Fractions are kept as they come, so 1.5 hours is not
    // carried into the minutes.
    struct Case {
        const char* reply;
        bool taken;
        Time expected;
    } cases[] = {
        {"12,30,15,250", true, {12, 30, 15, 250}},
        {"+1.5E+00,2,3,4.25", true, {1.5, 2, 3, 4.25}},
        {"12,30", false, {0, 0, 0, 0}},
        {"12,30,15,x", false, {0, 0, 0, 0}},
        {"", false, {0, 0, 0, 0}},
    };
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        rig.source.SetGarbageReply(c.reply);
        Time t{-1, -1, -1, -1};
        const HRESULT hr = rig.As<W>()->GetTotalTime(&t.hours, &t.minutes, &t.seconds, &t.milliseconds);
        EXPECT_EQ(hr, c.taken ? S_OK : kUnexpectedResponse) << TakeErrorDescription();
        EXPECT_EQ(t, c.expected);
        // Exactly one query in each pass, so a refused reply does not lead to a second try.
        EXPECT_EQ(rig.Sent(), Lines{"WHM:ETIM?"});
    }
}

// The first null pointer in the order Hours, Minutes, Seconds, Milliseconds is named; nothing is
// written to the others.
TEST(WattHourMeter, GetTotalTimeNamesItsFirstNullPointer)
{
    struct Case {
        bool hours, minutes, seconds, milliseconds;  // whether each is given
        const char* named;
    } cases[] = {
        {false, true, true, true, "Hours"},
        {true, false, false, true, "Minutes"},
        {true, true, false, true, "Seconds"},
        {true, true, true, false, "Milliseconds"},
        {false, false, false, false, "Hours"},
    };
    // Simulation sends no query, yet it must refuse null pointers in the same way.
    for (bool simulate : {true, false}) {
        MeasurementRig rig;
        ASSERT_TRUE(rig.Start(simulate));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.named) + (simulate ? ", simulating" : ""));
            Time t{7, 7, 7, 7};
            EXPECT_EQ(rig.As<W>()->GetTotalTime(c.hours ? &t.hours : nullptr, c.minutes ? &t.minutes : nullptr,
                                               c.seconds ? &t.seconds : nullptr, c.milliseconds ? &t.milliseconds : nullptr),
                      kNullPointer);
            EXPECT_EQ(TakeErrorDescription(),
                      std::string("ZelkorACPwr: Null pointer passed for method 'GetTotalTime', parameter '") + c.named + "'.");
            // The sevens show that the pointers are checked before anything is written, even to
            // the outputs that were given.
            EXPECT_EQ(t, (Time{7, 7, 7, 7}));
        }
        // Checked after all the cases: the refusal comes before the query is sent.
        EXPECT_EQ(rig.source.Transcript(), Lines{});
    }
}

TEST(WattHourMeter, SimulatedMeterReadsZero)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(true));
    ComPtr<W> meter = rig.As<W>();
    for (VARIANT_BOOL enabled : {VARIANT_TRUE, VARIANT_FALSE}) {
        SCOPED_TRACE(enabled);
        Time t{7, 7, 7, 7};
        EXPECT_EQ(meter->GetTotalTime(&t.hours, &t.minutes, &t.seconds, &t.milliseconds), S_OK);
        EXPECT_EQ(t, (Time{0, 0, 0, 0})) << "the caller's values are not used";
        double energy = -1;
        EXPECT_EQ(meter->get_KilowattHours(&energy), S_OK);
        EXPECT_EQ(energy, 0.0);
        EXPECT_EQ(meter->put_Enabled(enabled), S_OK);
    }
    ComPtr<IUnknown> fresh = NewDriver();
    ComPtr<W> idle;
    ASSERT_EQ(fresh->QueryInterface(IID_IZelkorACPwrWattHourMeter, idle.put_void()), S_OK);
    Time t{7, 7, 7, 7};
    EXPECT_EQ(idle->GetTotalTime(&t.hours, &t.minutes, &t.seconds, &t.milliseconds), kNotInitialized);
    // Without Initialize the outputs stay as they were, unlike a refused reply, which sets them to
    // zero.
    EXPECT_EQ(t, (Time{7, 7, 7, 7}));
}

} // namespace
} // namespace zk::test::measure_watt_hour_meter
