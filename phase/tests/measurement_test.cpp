// The phases' measurements on a script: the class's measurement types against the driver's fetch
// commands, the phase angle and the voltage between the first and third phases, the sampled waveform
// cut to one cycle, and the caller's array given up in every case.
#include "format/engine_util.h"
#include "phase/measurements.h"
#include "phase/tests/class_rig.h"
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zk::test::phase_measurement {
namespace {

using P = IIviACPwrOutputPhase;

// One instrument serves every test here: each Start opens a driver on it anew, and TakeSent hands
// over the commands logged so far and empties the log, so a comparison covers only what was sent
// since the last one.
ScriptedInstrument instrument;
// Reaching a single phase takes two commands in this order: the coupling is lifted, then the phase
// is chosen by number. AllPhases sends INST:COUP ALL alone instead.
const Lines kSelectFirst = {"INST:COUP NONE", "INST:NSEL 1"};
const Lines kSelectThird = {"INST:COUP NONE", "INST:NSEL 3"};

// Flattens the parts in the order given, so a row can spell its wire as selections and queries
// that follow one another.
Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ClassMeasurements, ScalarTypesOnTheWire)
{
    // Type 12 reads the object's own voltage first and then fetches the first and third phases'
    // voltages where it has not got them. From OUTP3 that means going to phase 1 and back to phase
    // 3 before PHAS?. On AllPhases the coupled reading, scripted as 1, must not enter the result,
    // so both phases are fetched after it.
    const struct {
        long type;
        const char* object;
        Lines wire;
        Lines replies;
        HRESULT hr;
        // For two voltages of 230 at 240 degrees the law of cosines gives sqrt(230² + 230² - 2 x
        // 230² x cos 240) = 230 x sqrt(3), about 398.37. Rows that fail expect 0.
        double expected;
    } cases[] = {
        {0, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:VOLT:AC?"}}), {"230.5"}, S_OK, 230.5},
        {1, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:CURR:AC?"}}), {"2.5"}, S_OK, 2.5},
        {2, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:FREQ?"}}), {"50"}, S_OK, 50.0},
        {3, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:VOLT:DC?"}}), {"1.5"}, S_OK, 1.5},
        {4, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:CURR:DC?"}}), {"0.25"}, S_OK, 0.25},
        {5, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:POW:AC:PFAC?"}}), {"0.9"}, S_OK, 0.9},
        {6, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:CURR:CRES?"}}), {"1.41"}, S_OK, 1.41},
        {7, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:CURR:AMPL:MAX?"}}), {"3.5"}, S_OK, 3.5},
        {8, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:POW:AC:APP?"}}), {"500"}, S_OK, 500.0},
        {9, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:POW:AC?"}}), {"450"}, S_OK, 450.0},
        {10, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:POW:DC?"}}), {"12"}, S_OK, 12.0},
        {15, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:CURR:HARM:THD?"}}), {"3"}, S_OK, 3.0},
        {18, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:VOLT:HARM:THD?"}}), {"0.5"}, S_OK, 0.5},
        // The phase angle is the output's setting; all phases couple first and are not refused.
        {11, "OUTP3", Join({kSelectThird, {"PHAS?"}}), {"240"}, S_OK, 240.0},
        {11, "AllPhases", {"INST:COUP ALL", "PHAS?"}, {"0"}, S_OK, 0.0},
        // The first and third phases at 230 V, 240 degrees apart: 230 x sqrt(3).
        {12, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:VOLT:AC?"}, kSelectThird, {"FETC:SCAL:VOLT:AC?", "PHAS?"}}),
         {"230", "230", "240"}, S_OK, 230.0 * std::sqrt(3.0)},
        {12, "OUTP3", Join({kSelectThird, {"FETC:SCAL:VOLT:AC?"}, kSelectFirst, {"FETC:SCAL:VOLT:AC?"}, kSelectThird, {"PHAS?"}}),
         {"230", "230", "240"}, S_OK, 230.0 * std::sqrt(3.0)},
        {12, "AllPhases", Join({{"INST:COUP ALL", "FETC:SCAL:VOLT:AC?"}, kSelectFirst, {"FETC:SCAL:VOLT:AC?"}, kSelectThird,
                                {"FETC:SCAL:VOLT:AC?", "PHAS?"}}),
         {"1", "230", "230", "240"}, S_OK, 230.0 * std::sqrt(3.0)},
        // Not a type the table knows: refused after the selection.
        {13, "OUTP1", kSelectFirst, {}, MessageHResult(MSG_MEASUREMENT_TYPE_NOT_SUPPORTED), 0.0},
        {-1, "OUTP1", kSelectFirst, {}, MessageHResult(MSG_MEASUREMENT_TYPE_NOT_SUPPORTED), 0.0},
        {19, "OUTP1", kSelectFirst, {}, MessageHResult(MSG_MEASUREMENT_TYPE_NOT_SUPPORTED), 0.0},
        // A failed fetch of the second voltage leaves the answer 0.
        {12, "OUTP1", Join({kSelectFirst, {"FETC:SCAL:VOLT:AC?"}, kSelectThird, {"FETC:SCAL:VOLT:AC?"}}), {"230", "volts"},
         kUnexpectedResponse, 0.0},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ASSERT_TRUE(driver);
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " on " + c.object);
        ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), c.object).get());
        ASSERT_TRUE(phase);
        Replies(instrument, c.replies);
        // A start value that no row expects, so an answer the call never wrote shows up; failing
        // rows need the 0 actually stored.
        double value = -1;
        // The cast lets a row pass numbers such as -1 and 19, which must come back as an error and
        // not as some other measurement.
        EXPECT_EQ(phase->FetchMeasurement(static_cast<IviACPwrMeasurementTypeEnum>(c.type), &value), c.hr) << TakeErrorDescription();
        // A tolerance is needed because the voltage between phases is computed, and its last bits
        // depend on the order of the arithmetic.
        EXPECT_NEAR(value, c.expected, 1e-9);
        EXPECT_EQ(instrument.TakeSent(), c.wire);
        EXPECT_TRUE(instrument.Device().Drained()) << "every scripted reply read";
        // Emptied after each row, so that nothing it holds carries over into the next row's check.
        instrument.Device().reads.clear();
    }
}

// Simulating, every type answers 0.1 and every array the 256 simulated steps, nothing sent.
TEST(ClassMeasurements, Simulated)
{
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    for (const char* object : {"OUTP2", "AllPhases"}) {
        SCOPED_TRACE(object);
        ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), object).get());
        // Types 11 and 12 take paths of their own on the wire and 13 is refused there; simulating,
        // the type makes no difference, not even for 99.
        for (long type : {0L, 11L, 12L, 13L, 99L}) {
            double value = -1;
            EXPECT_EQ(phase->FetchMeasurement(static_cast<IviACPwrMeasurementTypeEnum>(type), &value), S_OK);
            EXPECT_EQ(value, 0.1) << "type " << type;
        }
        // Type 2 is refused on the script while 7 is a sampled waveform, yet both give the same
        // simulated array.
        for (long type : {2L, 7L}) {
            SAFEARRAY* array = nullptr;
            EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(type), &array), S_OK);
            // Owned from here on, because an ASSERT below leaves the test early and would
            // otherwise leak the array.
            UniqueSafeArray owned(array);
            long count = 0;
            // The data pointer is read as doubles further down, so the element type and the count
            // have to be confirmed first.
            ASSERT_EQ(fmt::CheckVector(array, VT_R8, count), S_OK);
            ASSERT_EQ(count, 256);
            const double* values = static_cast<const double*>(array->pvData);
            double expected = 0.001;
            // The comparison is exact, so the expected value is built by repeated addition as
            // well; i x 0.001 can round differently in the last bits. The last element is about
            // 0.256.
            for (long i = 0; i < count; ++i, expected += 0.001) ASSERT_EQ(values[i], expected) << "element " << i;
        }
    }
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

TEST(ClassMeasurements, SamplesPerCycle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The count is 1 / (frequency x period), cut to a whole number: 50 x 1.04167e-05 gives
    // 1919.99, hence 1919 and not 1920. At 1000 Hz and 0.002 s only half a sample fits, which is
    // no count. 1e-9 with 1e-9 would give 1e18, beyond a long, while the last row lands exactly on
    // the largest 32-bit value and is still accepted.
    const struct {
        double frequency;
        double period;
        long expected;  // 0: no count
    } cases[] = {
        {50.0, 1.04167e-05, 1919}, {60.0, 1.04167e-05, 1599}, {1000.0, 0.001, 1}, {400.0, 1e-4, 25},
        {0.0, 1.04167e-05, 0},     {-50.0, 1.04167e-05, 0},   {nan, 1.04167e-05, 0}, {50.0, 0.0, 0},
        {50.0, -1.04167e-05, 0},   {50.0, nan, 0},             {inf, 1.04167e-05, 0}, {1000.0, 0.002, 0},
        {1e-9, 1e-9, 0},           {1.0, 1.0 / 2147483647.0, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz at " + std::to_string(c.period) + " s");
        // An empty optional is folded into 0, the table's mark for no count.
        const std::optional<long> n = SamplesPerCycle(c.frequency, c.period);
        EXPECT_EQ(n.value_or(0), c.expected);
    }
}

// A sampled-waveform block of the instrument: eight hexadecimal digits per float.
std::string HexBlock(size_t samples, float first)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string data;
    for (size_t i = 0; i < samples; ++i) {
        // Samples rise by one from the first value. Whole numbers of this size are exact in a
        // float, which lets the tests compare them without a tolerance.
        const uint32_t bits = std::bit_cast<uint32_t>(first + static_cast<float>(i));
        // The highest four bits go first, so 1.0f is written as 3F800000.
        for (int shift = 28; shift >= 0; shift -= 4) data += kHex[(bits >> shift) & 15];
    }
    // The header is #, the number of digits in the length, then the length in characters: 1000
    // samples make 8000 characters and the header #48000.
    const std::string length = std::to_string(data.size());
    return "#" + std::to_string(length.size()) + length + data;
}

// The voltage waveform at 50 Hz and the usual sample period: one cycle is 1919 samples.
TEST(ClassMeasurements, WaveformCutToOneCycle)
{
    // Frequency and sample period are asked before the data, since they decide how many samples a
    // cycle needs. The waveform then arrives through two fetches, each answered by a block of its
    // own.
    const Lines wire = {"INST:COUP NONE", "INST:NSEL 2", "FETC:SCAL:FREQ?", "SENS:SWE:TINT?", "MEAS:ARR:MODE ASC",
                        "FETC:ARR:VOLT:DC? 0,8", "FETC:ARR:VOLT:DC? 8,8"};
    // With 2000 samples the last 81 are dropped to leave 1919. With 1800 the cycle is incomplete,
    // and the call fails although both fetches went through.
    const struct {
        size_t samples;  // in all, the halves equal
        HRESULT hr;
        long expected;
        const char* description;
    } cases[] = {
        {2000, S_OK, 1919, ""},
        {1800, kUnexpectedResponse, 0,
         "ZelkorACPwr: Unexpected response from the instrument.\r\nInstrument returned 1800 samples, which is fewer than are "
         "required to span a complete cycle (1919)."},
    };
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP2").get());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples");
        Replies(instrument, {"50", "1.04167e-05"});
        instrument.QueueReply(HexBlock(c.samples / 2, 0.0f) + "\n");
        // The second block continues where the first stopped, at 1000 for 2000 samples, so in the
        // joined waveform each value equals its index.
        instrument.QueueReply(HexBlock(c.samples / 2, static_cast<float>(c.samples / 2)) + "\n");
        SAFEARRAY* array = nullptr;
        EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(7), &array), c.hr);
        // Checked on success too, where the empty text shows that no error was left behind.
        EXPECT_EQ(TakeErrorDescription(), c.description);
        UniqueSafeArray owned(array);
        EXPECT_EQ(instrument.TakeSent(), wire);
        if (FAILED(c.hr)) {
            EXPECT_EQ(array, nullptr);
            continue;
        }
        long count = 0;
        ASSERT_EQ(fmt::CheckVector(array, VT_R8, count), S_OK);
        ASSERT_EQ(count, c.expected);
        const double* values = static_cast<const double*>(array->pvData);
        // Element 1000 is the first from the second block; swapped, overlapping or gapped halves
        // would break the equality there or earlier.
        for (long i = 0; i < count; ++i) ASSERT_EQ(values[i], static_cast<double>(i)) << "sample " << i << " in order, across the halves";
    }
}

// The cycle needs a count from the measured frequency and the sample period: a frequency of zero or
// below, or a period of zero, is an unexpected response before any sample is fetched.
TEST(ClassMeasurements, NoCycleLengthFetchesNothing)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP1").get());
    // Each pair is the frequency reply, then the period reply. The last pair is positive in both
    // but asks for 1e18 samples, more than a long can hold.
    for (const Lines& replies : {Lines{"0", "1.04167e-05"}, Lines{"-50", "1.04167e-05"}, Lines{"50", "0"}, Lines{"1e-9", "1e-9"}}) {
        SCOPED_TRACE(replies[0] + " Hz at " + replies[1] + " s");
        Replies(instrument, replies);
        SAFEARRAY* array = nullptr;
        EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(6), &array), kUnexpectedResponse);
        EXPECT_EQ(array, nullptr);
        // The wire stops after the two queries: neither the array mode nor a fetch may follow.
        EXPECT_EQ(instrument.TakeSent(), Join({kSelectFirst, {"FETC:SCAL:FREQ?", "SENS:SWE:TINT?"}}));
    }
}

// A harmonic list comes whole; an unsupported array type is refused before anything is sent.
TEST(ClassMeasurements, HarmonicsWholeAndUnsupportedArrays)
{
    ComPtr<IUnknown> driver = instrument.Start(false, "3501eY");
    ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "AllPhases").get());
    // The four values are exact in binary, so the vectors can be compared for equality.
    Replies(instrument, {"0.5,230.25,0,1.125"});
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(4), &array), S_OK) << TakeErrorDescription();
    UniqueSafeArray owned(array);
    long count = 0;
    ASSERT_EQ(fmt::CheckVector(array, VT_R8, count), S_OK);
    ASSERT_EQ(count, 4);
    const double* values = static_cast<const double*>(array->pvData);
    EXPECT_EQ((std::vector<double>(values, values + 4)), (std::vector<double>{0.5, 230.25, 0.0, 1.125}));
    // A harmonic list has no cycle to cut, so neither the frequency nor the sample period is
    // asked.
    EXPECT_EQ(instrument.TakeSent(), (Lines{"INST:COUP ALL", "FETC:ARR:VOLT:HARM:AMPL?"}));
    // Unlike FetchMeasurement, which selects the phase and then refuses an unknown type, the array
    // member refuses before selecting.
    for (long type : {2L, 5L, 8L, -1L}) {
        SAFEARRAY* none = nullptr;
        EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(type), &none),
                  MessageHResult(MSG_MEASUREMENT_TYPE_NOT_SUPPORTED)) << "type " << type;
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(instrument.TakeSent(), Lines{});
}

// An object that counts its references: held by an array passed in, it tells whether the member
// destroyed that array.
class Counted final : public IUnknown {
public:
    // The first reference stands for the test's own variable; each further one belongs to a holder
    // such as an array.
    long refs = 1;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = this;
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // Nothing is deleted at zero, because the object lives on the stack and its count is read
    // after the array has gone.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

SAFEARRAY* HoldingArray(Counted& counted)
{
    // An array of VT_UNKNOWN owns its elements: putting one in adds a reference, and destroying
    // the array releases it. That makes the count 2 while the array lives and 1 afterwards.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    long index = 0;
    EXPECT_EQ(SafeArrayPutElement(array, &index, static_cast<IUnknown*>(&counted)), S_OK);
    return array;
}

// The array passed in is given up first: destroyed when the call succeeds and when it fails after
// that; only an array that cannot be destroyed (locked) stays the caller's, and the call fails.
TEST(ClassMeasurements, ArrayPassedInIsDestroyed)
{
    // The rows end the call at different points: a simulated answer, a fetched answer, a refusal
    // before any command, and a failure after the two queries.
    const struct {
        const char* label;
        bool simulate;
        long type;
        Lines replies;
        HRESULT hr;
    } cases[] = {
        {"simulating", true, 7, {}, S_OK},
        {"a harmonic list", false, 1, {"1,2"}, S_OK},
        {"an unsupported type", false, 2, {}, MessageHResult(MSG_MEASUREMENT_TYPE_NOT_SUPPORTED)},
        {"no cycle length", false, 6, {"0", "1e-5"}, kUnexpectedResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IUnknown> driver = instrument.Start(c.simulate, "3501eY");
        ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP1").get());
        // Declared before the owner of the answer, so it outlives any array that might still refer
        // to it.
        Counted counted;
        SAFEARRAY* array = HoldingArray(counted);
        ASSERT_EQ(counted.refs, 2);
        Replies(instrument, c.replies);
        EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(c.type), &array), c.hr);
        UniqueSafeArray answered(array);
        // Read while the owner above is still alive, so the drop from 2 to 1 can only come from
        // the call itself.
        EXPECT_EQ(counted.refs, 1) << "the array passed in is destroyed";
        (void)instrument.TakeSent();
    }
    ComPtr<IUnknown> driver = instrument.Start(true, "3501eY");
    ComPtr<P> phase = Face<P>(ObjectNamed(driver.get(), "OUTP1").get());
    Counted counted;
    SAFEARRAY* locked = HoldingArray(counted);
    // SafeArrayDestroy refuses a locked array with DISP_E_ARRAYISLOCKED, which is the error the
    // call must pass on.
    ASSERT_EQ(SafeArrayLock(locked), S_OK);
    // The call gets a copy of the pointer, so the original remains for the comparison and the
    // cleanup even if the call changes its argument.
    SAFEARRAY* array = locked;
    EXPECT_EQ(phase->FetchMeasurementArray(static_cast<IviACPwrMeasurementTypeArrayEnum>(7), &array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array, locked) << "still the caller's";
    // The lock has to go before the destroy can succeed; the count of 1 after it shows that the
    // array held its element until then.
    EXPECT_EQ(SafeArrayUnlock(locked), S_OK);
    EXPECT_EQ(SafeArrayDestroy(locked), S_OK);
    EXPECT_EQ(counted.refs, 1);
}

} // namespace
} // namespace zk::test::phase_measurement
