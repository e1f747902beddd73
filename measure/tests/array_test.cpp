// IZelkorACPwrMeasurementArray through COM: the simulated arrays, the exact exchanges of the harmonic
// lists and of the sampled waveforms (the nested data-format command, the two halves, ";*OPC?" for a
// new acquisition, the pause before the first block), blocks split across reads, and every bad block.
#include "measure/tests/measurement_rig.h"
#include "simsource/measurements.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrWattHourMeter.h"
#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <optional>

namespace zk::test::measure_array {
namespace {

using A = IZelkorACPwrMeasurementArray;

const Accessor DataFormat = Property<&A::get_DataFormat, &A::put_DataFormat>("DataFormat");

const std::vector<PropertyCase> kArrayProperties = {
    {.property = DataFormat, .simDefault = ZelkorACPwrMeasurementDataFormatBinary, .value = ZelkorACPwrMeasurementDataFormatASCII,
     .model = "", .wire = "MEAS:ARR:MODE ASC", .query = "MEAS:ARR:MODE?", .reply = "BIN\n",
     .expected = ZelkorACPwrMeasurementDataFormatBinary},
};

TEST(MeasurementArray, DataFormat)
{
    SourceInstrument instrument;
    RunSimulatedDefaultsAndRoundTrips(instrument, kArrayProperties);
    RunExchanges(instrument, kArrayProperties);
    RunFrameRefusals(instrument, kArrayProperties);
    RunRefusedValues(instrument, {{.property = DataFormat, .value = 2,
                                   .description = "ZelkorACPwr: Invalid value '2' for method 'put_DataFormat', parameter 'nVal'."}});
}

// One call of Fetch or Measure; the array it returned (destroyed with the result).
struct ArrayResult {
    HRESULT hr;
    UniqueSafeArray array;
};
ArrayResult Read(MeasurementRig& rig, bool measure, long measurement)
{
    ArrayResult r;
    const auto m = static_cast<ZelkorACPwrArrayMeasurementEnum>(measurement);
    ComPtr<A> a = rig.As<A>();
    r.hr = measure ? a->Measure(m, 1, r.array.put()) : a->Fetch(m, r.array.put());
    return r;
}

TEST(MeasurementArray, SimulatedArraysHoldTheFiveValuesForAnyMeasurement)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(true));
    for (bool measure : {false, true}) {
        for (long value : {0L, 1L, 9L, -1L}) {
            SCOPED_TRACE(std::string(measure ? "Measure " : "Fetch ") + std::to_string(value));
            ArrayResult r = Read(rig, measure, value);
            EXPECT_EQ(r.hr, S_OK);
            EXPECT_EQ(Elements(r.array.get()), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
        }
    }
    EXPECT_TRUE(rig.pauses().empty());
}

// A harmonic list is one query and a comma list of harmonics 0 to 50; Fetch polls the instrument's
// status after it like every exchange; Measure pauses before reading it unless the pattern matched,
// and sends nothing after its read.
TEST(MeasurementArray, HarmonicListsAndTheirExactExchanges)
{
    struct Case {
        const char* identity;
        bool measure;
        ZelkorACPwrArrayMeasurementEnum measurement;
        Lines wire;
        size_t pauses;
    } cases[] = {
        {kPausingIdentity, false, ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, {"FETC:ARR:VOLT:HARM:AMPL?", "*ESR?"}, 0},
        {kPausingIdentity, true, ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, {"MEAS:ARR:VOLT:HARM:AMPL?"}, 1},
        {kPatternIdentity, true, ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, {"MEAS:ARR:VOLT:HARM:AMPL?"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.wire) + " " + c.identity);
        MeasurementRig rig;
        ASSERT_TRUE(rig.Start(false, c.identity, "QueryInstrStatus=true"));
        rig.source.SetSetting("VOLT", "230");
        rig.source.SetSetting("VOLT:DC", "-5");
        ArrayResult r = Read(rig, c.measure, c.measurement);
        EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
        const std::vector<float> v = Elements(r.array.get());
        ASSERT_EQ(v.size(), 51u);
        EXPECT_EQ(v[0], 5.0f);
        EXPECT_EQ(v[1], 230.0f);
        EXPECT_EQ(v[3], static_cast<float>(sim::kThirdHarmonic * 230));
        EXPECT_EQ(v[2], 0.0f);
        EXPECT_EQ(rig.Sent(), c.wire);
        ASSERT_EQ(rig.pauses().size(), c.pauses);
        if (c.pauses) {
            EXPECT_EQ(rig.pauses()[0].milliseconds, 500u);
            EXPECT_EQ(rig.pauses()[0].sentBefore, Lines{c.wire[0]});
        }
    }
}

// Every element of a list reply is one number: a reply that stops being a list partway is no
// shorter list. A number a single-precision float cannot hold is the I/O error of every float read.
// Nothing of a refused reply is left for the next exchange.
TEST(MeasurementArray, HarmonicListReplies)
{
    const HRESULT kIoError = MessageHResult(MSG_IO_ERROR);
    const std::string unexpected = "ZelkorACPwr: Unexpected response from the instrument.\r\n";
    const std::string range = "ZelkorACPwr: I/O error: .\r\nOverflow or underflow reading value of '";
    struct Case {
        const char* reply;
        std::vector<float> expected;  // empty: refused
        HRESULT hr;
        std::string description;
    } cases[] = {
        {"1.0, 0.02 ,+1E-2", {1.0f, 0.02f, 0.01f}, S_OK, ""},
        {"-5", {-5.0f}, S_OK, ""},
        {"1.0;2.0", {}, kUnexpectedResponse, unexpected + "Element 0 of the list is not a number."},
        {"1.0,,2.0", {}, kUnexpectedResponse, unexpected + "Element 1 of the list is not a number."},
        {"1.0,2.0,", {}, kUnexpectedResponse, unexpected + "Element 2 of the list is not a number."},
        {"1.0,2.0 V", {}, kUnexpectedResponse, unexpected + "Element 1 of the list is not a number."},
        {"", {}, kUnexpectedResponse, unexpected + "Element 0 of the list is not a number."},
        {"nan,1", {}, kUnexpectedResponse, unexpected + "Element 0 of the list is not a number."},
        {"1,-inf", {}, kUnexpectedResponse, unexpected + "Element 1 of the list is not a number."},
        {"1e400", {}, kUnexpectedResponse, unexpected + "Element 0 of the list is not a number."},
        // A float's limits, inclusive; below double's smallest normal number a value is 0.
        {"3.4028234663852886e38,-1.1754943508222875e-38,1e-320,0", {FLT_MAX, -FLT_MIN, 0.0f, 0.0f}, S_OK, ""},
        {"1,1e-39", {}, kIoError, range + "1.000000e-39' into a single-precision float."},
        {"-1e-39", {}, kIoError, range + "-1.000000e-39' into a single-precision float."},
        {"3.5e38", {}, kIoError, range + "3.500000e+38' into a single-precision float."},
        {"1,-1e39", {}, kIoError, range + "-1.000000e+39' into a single-precision float."},
    };
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        rig.source.SetGarbageReply(c.reply);
        ArrayResult r = Read(rig, false, ZelkorACPwrArrayMeasurementCurrentHarmonicAmplitude);
        EXPECT_EQ(r.hr, c.hr);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        if (FAILED(c.hr)) {
            EXPECT_EQ(r.array.get(), nullptr);
        } else {
            EXPECT_EQ(Elements(r.array.get()), c.expected);
        }
        double frequency = 0;
        EXPECT_EQ(rig.As<IZelkorACPwrMeasurement>()->Fetch(ZelkorACPwrMeasurementFrequency, &frequency), S_OK);
        EXPECT_EQ(frequency, 60.0);
    }
}

TEST(MeasurementArray, EveryHarmonicListHasItsQueries)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    for (long value : {1L, 2L, 4L, 5L, 7L, 8L}) {
        for (bool measure : {false, true}) {
            SCOPED_TRACE(std::string(measure ? "Measure " : "Fetch ") + std::to_string(value));
            ArrayResult r = Read(rig, measure, value);
            EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
            EXPECT_EQ(Elements(r.array.get()).size(), 51u);
        }
    }
}

// A sampled waveform: the data format set to ASCII through the member, then each half's query and
// its block; a new acquisition appends "*OPC?" and pauses once, before the first block.
TEST(MeasurementArray, SampledWaveformsAndTheirExactExchanges)
{
    struct Case {
        const char* identity;
        bool measure;
        long measurement;
        Lines wire;
        size_t pauses;
    } cases[] = {
        {kPatternIdentity, false, ZelkorACPwrArrayMeasurementVoltage,
         {"MEAS:ARR:MODE ASC", "FETC:ARR:VOLT:DC? 0,8", "FETC:ARR:VOLT:DC? 8,8"}, 0},
        {kPausingIdentity, false, ZelkorACPwrArrayMeasurementVoltage,
         {"MEAS:ARR:MODE ASC", "FETC:ARR:VOLT:DC? 0,8", "FETC:ARR:VOLT:DC? 8,8"}, 1},
        {kPatternIdentity, true, ZelkorACPwrArrayMeasurementVoltage,
         {"MEAS:ARR:MODE ASC", "MEAS:ARR:VOLT:DC? 0,8;*OPC?", "MEAS:ARR:VOLT:DC? 8,8;*OPC?"}, 0},
        {kPausingIdentity, true, ZelkorACPwrArrayMeasurementCurrent,
         {"MEAS:ARR:MODE ASC", "MEAS:ARR:CURR:DC? 0,8;*OPC?", "MEAS:ARR:CURR:DC? 8,8;*OPC?"}, 1},
        {kPatternIdentity, false, ZelkorACPwrArrayMeasurementNeutralCurrent,
         {"MEAS:ARR:MODE ASC", "FETC:ARR:CURR:NEUT:DC? 0,8", "FETC:ARR:CURR:NEUT:DC? 8,8"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.wire) + " " + c.identity);
        MeasurementRig rig;
        ASSERT_TRUE(rig.Start(false, c.identity));
        rig.source.SetSetting("VOLT", "100");
        rig.source.SetSetting("VOLT:DC", "2.5");
        ArrayResult r = Read(rig, c.measure, c.measurement);
        EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
        const std::vector<float> v = Elements(r.array.get());
        ASSERT_EQ(v.size(), static_cast<size_t>(sim::kRecordSamples));
        // The record starts at the zero crossing of the AC part; its peak is near the model's.
        const double scale = c.measurement == ZelkorACPwrArrayMeasurementVoltage ? 1.0 : 1 / sim::kLoadOhms;
        EXPECT_EQ(v[0], static_cast<float>(2.5 * scale));
        const float peak = *std::max_element(v.begin(), v.end());
        EXPECT_NEAR(peak, (100 * std::sqrt(2.0) * (1 + sim::kThirdHarmonic) + 2.5) * scale, 0.01 * scale * 100);
        EXPECT_EQ(rig.Sent(), c.wire);
        ASSERT_EQ(rig.pauses().size(), c.pauses);
        if (c.pauses) {
            // After the first half's query, before its block: the second half is not asked for yet.
            EXPECT_EQ(rig.pauses()[0].sentBefore, (Lines{c.wire[0], c.wire[1]}));
        }
    }
}

// With the status query on, the poll follows each block only after the whole of its reply was read,
// "*OPC?"'s answer included (otherwise the poll would read that answer for its own).
TEST(MeasurementArray, TheStatusPollFollowsEachWholeReply)
{
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false, kPatternIdentity, "QueryInstrStatus=true"));
    ArrayResult r = Read(rig, true, ZelkorACPwrArrayMeasurementVoltage);
    EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
    EXPECT_EQ(rig.Sent(), (Lines{"MEAS:ARR:MODE ASC", "*ESR?", "MEAS:ARR:VOLT:DC? 0,8;*OPC?", "*ESR?",
                                 "MEAS:ARR:VOLT:DC? 8,8;*OPC?", "*ESR?"}));
    // The nested data-format command's failure ends the read before any query.
    rig.source.RaiseEventStatus(0x20);
    r = Read(rig, false, ZelkorACPwrArrayMeasurementVoltage);
    EXPECT_EQ(r.hr, MessageHResult(MSG_INSTRUMENT_STATUS));
    EXPECT_EQ(r.array.get(), nullptr);
    EXPECT_EQ(rig.Sent(), (Lines{"MEAS:ARR:MODE ASC", "*ESR?"}));
}

// Exact samples from crafted first halves (the second half is the source's): each group of eight
// digits in either case is the float's bits, most significant byte first; a trailing part of a group
// is ignored. The replies are split across the driver's reads, at the 4096-byte read buffer and with
// a pause on the wire anywhere: in the header, in the data before and past the buffer's end, around
// the answer to "*OPC?".
TEST(MeasurementArray, BlocksAreReadWholeWhereverTheirRepliesAreSplit)
{
    const std::string a4090(4090, 'A');  // after "#44090" it fills the 4096-byte read buffer exactly
    const std::string a4096(4096, 'A');
    struct Case {
        const char* name;
        bool measure;
        std::string reply;  // the first half's reply, without its terminator
        size_t split;       // 0: sent whole; else the bytes sent before a pause
        std::vector<float> first;
        size_t count;  // elements of the first half
    } cases[] = {
        {"two samples", false, "#2163F800000c0490fdb", 0, {1.0f, -3.14159274f}, 2},
        {"a part of a group is ignored", false, "#2203F800000C0490FDB0123", 0, {1.0f, -3.14159274f}, 2},
        {"no samples", false, "#10", 0, {}, 0},
        {"with the answer to *OPC?", true, "#183F800000;1", 0, {1.0f}, 1},
        {"split in the header", false, "#2163F800000C0490FDB", 2, {1.0f, -3.14159274f}, 2},
        {"split in the data", true, "#2163F800000C0490FDB;1", 9, {1.0f, -3.14159274f}, 2},
        {"split before the answer", true, "#2163F800000C0490FDB;1", 20, {1.0f, -3.14159274f}, 2},
        {"split inside the answer", true, "#2163F800000C0490FDB;1", 21, {1.0f, -3.14159274f}, 2},
        {"the data fills the read buffer", false, "#44090" + a4090, 0, {}, 4090 / 8},
        {"the data goes on past the buffer", false, "#44096" + a4096, 0, {}, 4096 / 8},
        {"the answer past the buffer", true, "#44090" + a4090 + ";1", 0, {}, 4090 / 8},
        {"the answer past the buffer, late", true, "#44090" + a4090 + ";1", 4096, {}, 4090 / 8},
        {"the data past the buffer, late", false, "#44096" + a4096, 4100, {}, 4096 / 8},
    };
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    ArrayResult whole = Read(rig, false, ZelkorACPwrArrayMeasurementVoltage);
    ASSERT_EQ(whole.hr, S_OK) << TakeErrorDescription();
    const std::vector<float> record = Elements(whole.array.get());
    ASSERT_EQ(record.size(), static_cast<size_t>(sim::kRecordSamples));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.source.SetGarbageReply(c.reply);
        if (c.split) rig.source.SplitNextReply(c.split, 100);
        ArrayResult r = Read(rig, c.measure, ZelkorACPwrArrayMeasurementVoltage);
        EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
        const std::vector<float> v = Elements(r.array.get());
        ASSERT_EQ(v.size(), c.count + sim::kRecordSamples / 2);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(v[i], c.first[i]) << "element " << i;
        // The second half is the source's, whatever the first reply held.
        EXPECT_TRUE(std::equal(v.begin() + static_cast<long>(c.count), v.end(), record.begin() + sim::kRecordSamples / 2));
        // Nothing of either reply is left for the next exchange.
        double frequency = 0;
        EXPECT_EQ(rig.As<IZelkorACPwrMeasurement>()->Fetch(ZelkorACPwrMeasurementFrequency, &frequency), S_OK);
        EXPECT_EQ(frequency, 60.0);
    }
}

// A bad block is the unexpected-response message, never zeros or a shorter array with success; the
// whole of its reply is read, so the next exchange reads its own reply.
TEST(MeasurementArray, BadBlocksAreUnexpectedResponses)
{
    struct Case {
        const char* name;
        bool measure;
        std::string reply;           // a crafted first reply, unless the source's has a fault
        std::optional<sim::BlockFault> fault;
        const char* detail;          // the text after the message's line break
    } cases[] = {
        {"no #", false, "", sim::BlockFault::NoHash, " Expecting response header to begin with #."},
        {"a bad hexadecimal group", false, "", sim::BlockFault::BadHexGroup, "Sample 1 of the block is not eight hexadecimal digits."},
        {"a huge length", true, "", sim::BlockFault::HugeLength, "The sample block is longer than the driver accepts."},
        {"a short block", false, "", sim::BlockFault::ShortBlock, "The sample block ended before its announced length."},
        {"a digit instead of #", false, "183F800000", {}, " Expecting response header to begin with #."},
        {"an empty reply", false, "", {}, nullptr},
        {"digit count 0", false, "#03F800000", {}, "The sample block has no digit count from 1 to 9."},
        {"digit count not a digit", false, "#x83F800000", {}, "The sample block has no digit count from 1 to 9."},
        {"the header ends early", false, "#3", {}, "The sample block's header ends before its byte count."},
        {"a letter in the byte count", false, "#21x3F800000", {}, "The sample block's byte count is not a decimal number."},
        {"a blank in the byte count", false, "#2 83F800000", {}, "The sample block's byte count is not a decimal number."},
        {"a byte count above the cap", false, "#9999999999", {}, "The sample block is longer than the driver accepts."},
        {"text after the block", false, "#183F800000;1", {}, "Unexpected text after the sample block: ';1'."},
        {"no answer to *OPC?", true, "#183F800000;", {}, "Expecting the answer 1 to \"*OPC?\" after the sample block, not ';'."},
        {"*OPC? answers 0", true, "#183F800000;0", {}, "Expecting the answer 1 to \"*OPC?\" after the sample block, not ';0'."},
        {"the block alone where *OPC? was asked", true, "#183F800000", {}, "Expecting the answer 1 to \"*OPC?\" after the sample block, not ''."},
    };
    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) sim::InjectBlockFault(rig.source, *c.fault);
        else rig.source.SetGarbageReply(c.reply);
        ArrayResult r = Read(rig, c.measure, ZelkorACPwrArrayMeasurementVoltage);
        EXPECT_EQ(r.hr, kUnexpectedResponse);
        const std::string description = TakeErrorDescription();
        if (c.detail) {
            EXPECT_EQ(description, std::string("ZelkorACPwr: Unexpected response from the instrument.\r\n") + c.detail);
        }
        EXPECT_EQ(r.array.get(), nullptr);
        double frequency = 0;
        EXPECT_EQ(rig.As<IZelkorACPwrMeasurement>()->Fetch(ZelkorACPwrMeasurementFrequency, &frequency), S_OK)
            << TakeErrorDescription();
        EXPECT_EQ(frequency, 60.0);
    }
}

TEST(MeasurementArray, RefusedReadsSendNothing)
{
    struct Case {
        bool simulate;
        bool measure;
        long value;
        bool nullOut;
        HRESULT hr;
        const char* description;
    } cases[] = {
        {false, false, 9, false, kInvalidValue, "ZelkorACPwr: Invalid value '9' for method 'Fetch', parameter 'Measurement'."},
        {false, true, -1, false, kInvalidValue, "ZelkorACPwr: Invalid value '-1' for method 'Measure', parameter 'Measurement'."},
        {true, false, 0, true, kNullPointer, "ZelkorACPwr: Null pointer passed for method 'Fetch', parameter 'val'."},
        {false, true, 0, true, kNullPointer, "ZelkorACPwr: Null pointer passed for method 'Measure', parameter 'val'."},
    };
    MeasurementRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        if (!rig.Started(c.simulate)) {
            ASSERT_TRUE(rig.Start(c.simulate));
        }
        ComPtr<A> a = rig.As<A>();
        UniqueSafeArray array;
        SAFEARRAY** out = c.nullOut ? nullptr : array.put();
        const auto m = static_cast<ZelkorACPwrArrayMeasurementEnum>(c.value);
        EXPECT_EQ(c.measure ? a->Measure(m, 0, out) : a->Fetch(m, out), c.hr);
        EXPECT_EQ(TakeErrorDescription(), c.description);
        EXPECT_EQ(array.get(), nullptr);
        EXPECT_EQ(rig.source.Transcript(), Lines{});
    }
}

// A host program's comma-decimal locale changes no number: the simulated arrays' strings, the lists
// and blocks read, the numbers written.
TEST(MeasurementArray, ACommaDecimalLocaleChangesNothing)
{
    struct LocaleScope {
        LocaleScope() { set = std::setlocale(LC_ALL, "German_Germany.1252") || std::setlocale(LC_ALL, "de-DE"); }
        ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
        bool set = false;
    } locale;
    ASSERT_TRUE(locale.set) << "no comma-decimal locale to run under";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");

    MeasurementRig simulated;
    ASSERT_TRUE(simulated.Start(true));
    ArrayResult r = Read(simulated, false, ZelkorACPwrArrayMeasurementVoltage);
    EXPECT_EQ(Elements(r.array.get()), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));

    MeasurementRig rig;
    ASSERT_TRUE(rig.Start(false));
    rig.source.SetGarbageReply("1.5,0.25");
    r = Read(rig, false, ZelkorACPwrArrayMeasurementVoltageHarmonicPhaseAngle);
    EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
    EXPECT_EQ(Elements(r.array.get()), (std::vector<float>{1.5f, 0.25f}));
    rig.source.SetGarbageReply("#2163FC00000BE800000");
    r = Read(rig, false, ZelkorACPwrArrayMeasurementCurrent);
    EXPECT_EQ(r.hr, S_OK) << TakeErrorDescription();
    const std::vector<float> v = Elements(r.array.get());
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], -0.25f);
    EXPECT_EQ(rig.As<IZelkorACPwrMeasurement>()->put_SamplePeriod(2.5e-05), S_OK);
    double h = 0, m = 0, sec = 0, ms = 0;
    rig.source.SetGarbageReply("1.5,2,3,4.25");
    EXPECT_EQ(rig.As<IZelkorACPwrWattHourMeter>()->GetTotalTime(&h, &m, &sec, &ms), S_OK);
    EXPECT_EQ(ms, 4.25);
    EXPECT_EQ(rig.Sent(), (Lines{"FETC:ARR:VOLT:HARM:PHAS?", "MEAS:ARR:MODE ASC", "FETC:ARR:CURR:DC? 0,8", "FETC:ARR:CURR:DC? 8,8",
                                 "SENS:SWE:TINT 2.5e-05", "WHM:ETIM?"}));
}

} // namespace
} // namespace zk::test::measure_array
