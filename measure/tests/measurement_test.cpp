// IZelkorACPwrMeasurement through COM: the set-up properties simulating and against the simulated
// source, the scalar readings with their exact exchanges and the settling pause, the THD mode's own
// words, and the peak-current reset's result.
#include "measure/tests/measurement_rig.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"
#include <bit>
#include <cstdint>

namespace zk::test::measure_measurement {
namespace {

using M = IZelkorACPwrMeasurement;

// Each accessor binds one getter and putter pair to a name, so the table-driven runs can handle
// enum and numeric properties through the same interface, with values passing as double. The
// tables below are built from these objects and have to stay after them, because objects at
// namespace scope in one file are initialized in the order they are defined.
const Accessor THDMode = Property<&M::get_THDMode, &M::put_THDMode>("THDMode");
const Accessor CouplingMode = Property<&M::get_CouplingMode, &M::put_CouplingMode>("CouplingMode");
const Accessor TriggerDelay = Property<&M::get_TriggerDelay, &M::put_TriggerDelay>("TriggerDelay");
const Accessor TriggerDelayPoints = Property<&M::get_TriggerDelayPoints, &M::put_TriggerDelayPoints>("TriggerDelayPoints");
const Accessor SamplePeriod = Property<&M::get_SamplePeriod, &M::put_SamplePeriod>("SamplePeriod");

// A row covers both directions: putting value must send wire, while query, answered with reply,
// must read as expected. The two sides mostly differ on purpose. TriggerDelay puts -0.0125 but is
// answered "+2.5E-03" and must read 0.0025, so a getter that merely repeated the last value put
// would fail. The replies "fund" and " RMSQ" require the reading of words to ignore case and a
// leading blank. Designated initializers must keep the order in which PropertyCase declares its
// members.
const std::vector<PropertyCase> kMeasurementProperties = {
    {.property = THDMode, .simDefault = ZelkorACPwrTHDModeRMSquare, .value = ZelkorACPwrTHDModeFundamental, .model = "",
     .wire = "MEAS:SCAL:THD:MODE FUND", .query = "MEAS:SCAL:THD:MODE?", .reply = "fund\n", .expected = ZelkorACPwrTHDModeFundamental},
    {.property = THDMode, .simDefault = ZelkorACPwrTHDModeRMSquare, .value = ZelkorACPwrTHDModeRMSquare, .model = "",
     .wire = "MEAS:SCAL:THD:MODE RMSQ", .query = "MEAS:SCAL:THD:MODE?", .reply = " RMSQ\n", .expected = ZelkorACPwrTHDModeRMSquare},
    {.property = CouplingMode, .simDefault = ZelkorACPwrMeasurementCouplingAC, .value = ZelkorACPwrMeasurementCouplingDC, .model = "",
     .wire = "SENS DC", .query = "SENS?", .reply = "AC\n", .expected = ZelkorACPwrMeasurementCouplingAC},
    {.property = TriggerDelay, .simDefault = 0.0, .value = -0.0125, .model = "",
     .wire = "SENS:SWE:OFFS -0.0125", .query = "SENS:SWE:OFFS?", .reply = "+2.5E-03\n", .expected = 0.0025},
    {.property = TriggerDelayPoints, .simDefault = 0.0, .value = 512, .model = "",
     .wire = "SENS:SWE:OFFS:POIN 512", .query = "SENS:SWE:OFFS:POIN?", .reply = "-64\n", .expected = -64},
    {.property = SamplePeriod, .simDefault = 1.04167e-05, .value = 2.5e-05, .model = "",
     .wire = "SENS:SWE:TINT 2.5e-05", .query = "SENS:SWE:TINT?", .reply = "1.04167E-05\n", .expected = 1.04167e-05},
};

// simDefault is what a property reads in simulation before anything is put, and value is what must
// come back after the put. A new property needs only a row in the table to be covered here and in
// the two tests that follow.
TEST(Measurement, SimulatedDefaultsAndRoundTrips)
{
    SourceInstrument instrument;
    RunSimulatedDefaultsAndRoundTrips(instrument, kMeasurementProperties);
}
TEST(Measurement, PropertyExchangesWithTheSource)
{
    SourceInstrument instrument;
    RunExchanges(instrument, kMeasurementProperties);
}
TEST(Measurement, PropertiesRefusedBeforeInitializeAndForNullPointers)
{
    SourceInstrument instrument;
    RunFrameRefusals(instrument, kMeasurementProperties);
}

// The simulated sample period is the decimal as written, which the class capabilities divide by: not
// 1/96000, whose cycle count at 60 Hz differs.
TEST(Measurement, SimulatedSamplePeriodIsTheDecimalAsWritten)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(true));
    double period = 0;
    ASSERT_EQ(rig.As<M>()->get_SamplePeriod(&period), S_OK);
    // Comparing the bit pattern pins the exact double, so a default computed by division instead
    // of taken from the literal 1.04167e-05 fails even where both would print alike.
    EXPECT_EQ(std::bit_cast<uint64_t>(period), 0x3EE5D86C58BCDC49ull);
    // One 60 Hz cycle lasts 0.0166667 s, and divided by 1.04167e-05 that gives about 1599.995. The
    // cast truncates it to 1599, where a period of 1/96000 would put the quotient at about 1600.
    EXPECT_EQ(static_cast<long>((1 / 60.0) / period), 1599);
}

// THDMode is tried at 2 and at -1, so the check has to cover both ends of the enum. The
// description quotes the number as it was passed, together with the putter's name and its
// parameter.
TEST(Measurement, ValuesWithoutAWord)
{
    SourceInstrument instrument;
    RunRefusedValues(instrument, {
        {.property = THDMode, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_THDMode', parameter 'nVal'."},
        {.property = THDMode, .value = -1,
         .description = "ZelkorACPwr: Invalid value '-1' for method 'put_THDMode', parameter 'nVal'."},
        {.property = CouplingMode, .value = 2,
         .description = "ZelkorACPwr: Invalid value '2' for method 'put_CouplingMode', parameter 'nVal'."},
    });
}

// "FUNDAMENTAL" begins with FUND and "ACDC" begins with AC, so matching a reply by its prefix
// would wrongly accept both. The description quotes the reply without its line end. An empty reply
// is an unexpected value too and does not fall back to a default, and "fast" fails as a number.
TEST(Measurement, RepliesItCannotTake)
{
    SourceInstrument instrument;
    RunBadReplies(instrument, {
        // Only the two words are modes: anything else is not taken for the default one.
        {.property = THDMode, .reply = "FUNDAMENTAL\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'FUNDAMENTAL' for enum "
                        "'ZelkorACPwrTHDModeEnum'."},
        {.property = THDMode, .reply = "\n", .hr = kUnexpectedResponse, .description = nullptr},
        {.property = CouplingMode, .reply = "ACDC\n", .hr = kUnexpectedResponse,
         .description = "ZelkorACPwr: Unexpected response from the instrument.\r\nUnexpected value 'ACDC' for enum 'ZelkorACPwrMeasurementCouplingEnum'."},
        {.property = SamplePeriod, .reply = "fast\n", .hr = kAnyFailure, .description = nullptr},
    });
}

// ---- readings -----------------------------------------------------------------------------------

// Every measurement value's query, Measure's and Fetch's, is one the instrument knows: each reads a
// number and leaves the instrument's error queue empty.
TEST(Measurement, EveryMeasurementValueHasItsQueries)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    ComPtr<M> m = rig.As<M>();
    // The loop counts through the enum's numbers, so it relies on the enumerators from DCCurrent
    // to VoltageExternal being consecutive. A value added after VoltageExternal is not covered
    // until this bound moves.
    for (long value = ZelkorACPwrMeasurementDCCurrent; value <= ZelkorACPwrMeasurementVoltageExternal; ++value) {
        SCOPED_TRACE(value);
        const auto measurement = static_cast<ZelkorACPwrMeasurementEnum>(value);
        double fetched = -1, measured = -1;
        EXPECT_EQ(m->Fetch(measurement, &fetched), S_OK) << TakeErrorDescription();
        EXPECT_EQ(m->Measure(measurement, 0, &measured), S_OK) << TakeErrorDescription();
        EXPECT_EQ(fetched, measured);
        const Lines sent = rig.Sent();
        // Two lines are expected on each pass, so Sent must hand over only what went out since it
        // was last called. The assertion stops the test before the indexing below could run past
        // the end of a shorter list.
        ASSERT_EQ(sent.size(), 2u) << Show(sent);
        EXPECT_EQ(sent[0].substr(0, 5), "FETC:");
        // Only the root of the query may differ: "FETC:SCAL:FREQ?" loses its first five characters
        // and must reappear as "MEAS:SCAL:FREQ?".
        EXPECT_EQ(sent[1], "MEAS:" + sent[0].substr(5));
    }
    // The code starts at -1 so that the 0 for an empty queue has to be written by ErrorQuery
    // itself. Asking once after the loop is enough, because a SCPI error queue keeps its entries
    // until they are read.
    long code = -1;
    UniqueBstr message;
    ComPtr<IIviDriverUtility> utility = rig.As<IIviDriverUtility>();
    EXPECT_EQ(utility->ErrorQuery(&code, message.put()), S_OK);
    EXPECT_EQ(code, 0) << AFromBstr(message.get()).c_str();
}

// The exact exchange of each kind of reading and what it reads, from the source's model of the
// output: a resistive load of 10 ohms, the readings of the levels set.
TEST(Measurement, ReadingsAndTheirExactExchanges)
{
    // The flag measure selects Measure or Fetch for the row. With 10 ohms, 230.5 V gives 23.05 A
    // and 5313.025 W, and the DC level of -12.5 V gives -1.25 A, so the sign has to survive the
    // reading.
    struct Case {
        const char* name;
        bool measure;
        ZelkorACPwrMeasurementEnum measurement;
        const char* wire;
        double expected;
    } cases[] = {
        {"AC voltage", true, ZelkorACPwrMeasurementACVoltage, "MEAS:SCAL:VOLT:AC?", 230.5},
        {"AC voltage, fetched", false, ZelkorACPwrMeasurementACVoltage, "FETC:SCAL:VOLT:AC?", 230.5},
        {"frequency", false, ZelkorACPwrMeasurementFrequency, "FETC:SCAL:FREQ?", 50.0},
        {"AC current", false, ZelkorACPwrMeasurementACCurrent, "FETC:SCAL:CURR:AC?", 23.05},
        {"DC current", true, ZelkorACPwrMeasurementDCCurrent, "MEAS:SCAL:CURR:DC?", -1.25},
        {"AC power", false, ZelkorACPwrMeasurementACPower, "FETC:SCAL:POW:AC?", 230.5 * 230.5 / 10},
        {"external voltage, no SCAL level", false, ZelkorACPwrMeasurementVoltageExternal, "FETC:VOLT:EXT?", 0.0},
        {"external voltage measured", true, ZelkorACPwrMeasurementVoltageExternal, "MEAS:VOLT:EXT?", 0.0},
    };
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    // The levels are set on the source directly and not through the driver, so the first case
    // finds nothing but its own query among the lines sent.
    rig.source.SetSetting("VOLT", "230.5");
    rig.source.SetSetting("VOLT:DC", "-12.5");
    rig.source.SetSetting("FREQ", "50");
    ComPtr<M> m = rig.As<M>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double v = -1;
        EXPECT_EQ(c.measure ? m->Measure(c.measurement, 2000, &v) : m->Fetch(c.measurement, &v), S_OK) << TakeErrorDescription();
        // The comparison has no tolerance: the reply must carry enough digits to give back the
        // same double.
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(rig.Sent(), Lines{c.wire});
    }
    EXPECT_TRUE(rig.pauses().empty()) << "an instrument of the family pattern needs no pause";
}

// Measure pauses between its query and the reading unless the instrument matched the family pattern;
// Fetch never pauses.
TEST(Measurement, MeasurePausesBeforeItsReadingUnlessThePatternMatched)
{
    // The expected pauses are a list of lengths in milliseconds: {500} demands exactly one pause
    // of half a second, and an empty list demands none. The second row uses the pausing identity
    // with Fetch, which shows that the identity alone does not cause the pause.
    struct Case {
        const char* identity;
        bool measure;
        std::vector<DWORD> pauses;
    } cases[] = {
        {kPausingIdentity, true, {500}},
        {kPausingIdentity, false, {}},
        {kPatternIdentity, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + (c.measure ? ", Measure" : ", Fetch"));
        // The identity is given at Start, so each case needs a rig of its own. It also keeps one
        // case's recorded pauses out of the next.
        MeasurementRig rig;
        ASSERT_TRUE(rig.Start(false, c.identity));
        double v = -1;
        ComPtr<M> m = rig.As<M>();
        EXPECT_EQ(c.measure ? m->Measure(ZelkorACPwrMeasurementACVoltage, 0, &v) : m->Fetch(ZelkorACPwrMeasurementACVoltage, &v), S_OK);
        EXPECT_EQ(v, 120.0);
        std::vector<DWORD> pauses;
        for (const auto& p : rig.pauses()) {
            // sentBefore holds the lines that had gone out when the pause began. Finding the query
            // there proves the order, which the total of lines after the call could not show.
            pauses.push_back(p.milliseconds);
            // The query is out before the pause, its reading read after it.
            EXPECT_EQ(p.sentBefore, Lines{"MEAS:SCAL:VOLT:AC?"});
        }
        EXPECT_EQ(pauses, c.pauses);
    }
}

// Measure's timeout argument is only recorded: a reply slower than it still arrives in the session's.
TEST(Measurement, MeasureKeepsTheSessionsTimeout)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    // The reply takes 300 ms while the call passes 100. If Measure applied its argument as the
    // timeout, this reading would fail instead of returning 60.
    rig.source.SetReplyDelay(300);
    double v = -1;
    EXPECT_EQ(rig.As<M>()->Measure(ZelkorACPwrMeasurementFrequency, 100, &v), S_OK) << TakeErrorDescription();
    EXPECT_EQ(v, 60.0);
}

TEST(Measurement, SimulatedReadingsForEveryValue)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(true));
    ComPtr<M> m = rig.As<M>();
    // The numbers 21 and -1 are refused when not simulating, yet here they read 0.1 like the
    // others. The simulated answer therefore comes before the check of the measurement value, and
    // moving that check ahead of it would break this test.
    for (long value : {0L, 9L, 20L, 21L, -1L}) {
        SCOPED_TRACE(value);
        double fetched = -1, measured = -1;
        EXPECT_EQ(m->Fetch(static_cast<ZelkorACPwrMeasurementEnum>(value), &fetched), S_OK);
        EXPECT_EQ(m->Measure(static_cast<ZelkorACPwrMeasurementEnum>(value), 100, &measured), S_OK);
        EXPECT_EQ(fetched, 0.1);
        EXPECT_EQ(measured, 0.1);
    }
    EXPECT_EQ(m->ResetPeakCurrent(), S_OK);
    EXPECT_TRUE(rig.pauses().empty());
}

// A bad measurement value and a null output pointer are refused before anything is sent. The last
// row passes null while simulating, so the pointer check must come ahead of the simulated answer,
// unlike the check of the measurement value.
TEST(Measurement, RefusedReadingsSendNothing)
{
    struct Case {
        const char* name;
        bool simulate;
        bool measure;
        long value;
        bool nullOut;
        HRESULT hr;
        const char* description;
    } cases[] = {
        {"Fetch of 21", false, false, 21, false, kInvalidValue, "ZelkorACPwr: Invalid value '21' for method 'Fetch', parameter 'Measurement'."},
        {"Measure of -1", false, true, -1, false, kInvalidValue, "ZelkorACPwr: Invalid value '-1' for method 'Measure', parameter 'Measurement'."},
        {"Fetch into null", false, false, 9, true, kNullPointer, "ZelkorACPwr: Null pointer passed for method 'Fetch', parameter 'val'."},
        {"Measure into null, simulating", true, true, 9, true, kNullPointer, "ZelkorACPwr: Null pointer passed for method 'Measure', parameter 'val'."},
    };
    MeasurementRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first three rows share one session without simulation, and the rig is started again
        // only when a row asks for the other mode.
        if (!rig.Started(c.simulate)) {
            ASSERT_TRUE(rig.Start(c.simulate));
        }
        ComPtr<M> m = rig.As<M>();
        double v = -1;
        double* out = c.nullOut ? nullptr : &v;
        const auto value = static_cast<ZelkorACPwrMeasurementEnum>(c.value);
        EXPECT_EQ(c.measure ? m->Measure(value, 0, out) : m->Fetch(value, out), c.hr);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        if (!c.nullOut) {
            // The variable starts at -1, so reading 0 shows that the refused call cleared the
            // caller's output and did not leave it alone.
            EXPECT_EQ(v, 0.0) << "a refused reading is no value";
        }
        EXPECT_EQ(rig.source.Transcript(), Lines{});
    }
    // The rig starts its driver, so the refusal before Initialize needs a fresh object that has
    // never been initialized. ResetPeakCurrent has no output pointer or value to refuse, which
    // leaves the missing initialization as its only reason to fail.
    ComPtr<IUnknown> fresh = NewDriver();
    ComPtr<M> m;
    ASSERT_EQ(fresh->QueryInterface(IID_IZelkorACPwrMeasurement, m.put_void()), S_OK);
    double v = -1;
    EXPECT_EQ(m->Fetch(ZelkorACPwrMeasurementACVoltage, &v), kNotInitialized);
    EXPECT_EQ(m->ResetPeakCurrent(), kNotInitialized);
}

// A reply that is no number is no reading: the failure, and zero rather than a value.
TEST(Measurement, AReplyThatIsNoNumberIsNoReading)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    // The garbage replaces one reply only: the Fetch of the frequency further down gets a proper
    // 60 without the source being set back.
    rig.source.SetGarbageReply("OVERLOAD");
    double v = -1;
    EXPECT_TRUE(FAILED(rig.As<M>()->Fetch(ZelkorACPwrMeasurementACVoltage, &v)));
    EXPECT_EQ(v, 0.0);
    // The bad reply is gone: the next reading is the instrument's.
    EXPECT_EQ(rig.As<M>()->Fetch(ZelkorACPwrMeasurementFrequency, &v), S_OK);
    EXPECT_EQ(v, 60.0);
}

// The reset's command, and its failure passed on: an instrument error found after it is reported, not
// taken for a reset done.
TEST(Measurement, ResetPeakCurrentReportsWhatTheInstrumentDid)
{
    MeasurementRig rig;
    // QueryInstrStatus=true makes the driver follow the command with "*ESR?", and that poll is how
    // an error on the instrument becomes the call's result.
    ASSERT_TRUE(rig.Start(false, kPatternIdentity, "QueryInstrStatus=true"));
    ComPtr<M> m = rig.As<M>();
    EXPECT_EQ(m->ResetPeakCurrent(), S_OK) << TakeErrorDescription();
    EXPECT_EQ(rig.Sent(), (Lines{"MEAS:SCAL:CURR:AMPL:RES", "*ESR?"}));
    // 0x10 is the execution error bit of the standard event register. It is raised before the call
    // but found only by the poll after the command, so the lines sent are the same as for the
    // successful reset, and only the result differs.
    rig.source.RaiseEventStatus(0x10);
    EXPECT_EQ(m->ResetPeakCurrent(), MessageHResult(MSG_INSTRUMENT_STATUS));
    EXPECT_EQ(rig.Sent(), (Lines{"MEAS:SCAL:CURR:AMPL:RES", "*ESR?"}));
}

// The child getters hand out the other interfaces of the same object, also before Initialize.
TEST(Measurement, ChildInterfacesBeforeInitialize)
{
    ComPtr<IUnknown> fresh = NewDriver();
    ComPtr<M> m;
    ASSERT_EQ(fresh->QueryInterface(IID_IZelkorACPwrMeasurement, m.put_void()), S_OK);
    ComPtr<IZelkorACPwrMeasurementArray> array;
    ComPtr<IZelkorACPwrMeasurementHarmonics> harmonics;
    EXPECT_EQ(m->get_Array(array.put()), S_OK);
    EXPECT_EQ(m->get_Harmonics(harmonics.put()), S_OK);
    // COM guarantees a stable pointer only for IUnknown, so two interfaces belong to the same
    // object exactly when their IUnknown pointers are equal. The array and harmonics pointers
    // themselves may differ from the driver's and cannot be compared directly.
    ComPtr<IUnknown> a, h;
    // Both pointers are dereferenced next, so a getter that returned success without an interface
    // has to end the test here.
    ASSERT_TRUE(array && harmonics);
    EXPECT_EQ(array->QueryInterface(IID_IUnknown, a.put_void()), S_OK);
    EXPECT_EQ(harmonics->QueryInterface(IID_IUnknown, h.put_void()), S_OK);
    EXPECT_EQ(a.get(), fresh.get());
    EXPECT_EQ(h.get(), fresh.get());
    EXPECT_EQ(m->get_Array(nullptr), kNullPointer);
    EXPECT_EQ(TakeErrorDescription(), "ZelkorACPwr: Null pointer passed for method 'get_Array', parameter 'val'.");
}

} // namespace
} // namespace zk::test::measure_measurement
