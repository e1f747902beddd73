/*
 * Answers the output phase's two fetch members by translating the class's measurement number
 * through a table and asking the driver for the entry found. A simulating session gets made-up
 * numbers and does not reach the driver. Otherwise this phase is selected first, because the
 * driver's fetches read the selected output. The phase-to-phase voltage goes on from the phase's
 * own voltage to select and read other phases, and a waveform needs frequency and sample period
 * before its samples can be cut. Arrays go to the caller as newly made vectors of doubles.
 */
#include "phase/measurements.h"
#include "base/resource.h"
#include "contracts/message_ids.h"
#include "format/engine_util.h"
#include "format/formatted_io.h"
#include "phase/phase_face.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zk {

namespace {

// The lookup works only from class value to measurement: 0 and 12 share one measurement, so a row
// cannot be found back from it.
struct ScalarRow {
    long classValue;
    ZelkorACPwrMeasurementEnum measurement;
};
// The phase-to-phase voltage (12) starts from this phase's AC voltage; the phase angle (11) is no
// measurement and is answered before the table.
constexpr ScalarRow kScalars[] = {
    {0, ZelkorACPwrMeasurementACVoltage},        {12, ZelkorACPwrMeasurementACVoltage},
    {1, ZelkorACPwrMeasurementACCurrent},        {2, ZelkorACPwrMeasurementFrequency},
    {3, ZelkorACPwrMeasurementDCVoltage},        {4, ZelkorACPwrMeasurementDCCurrent},
    {5, ZelkorACPwrMeasurementACPowerFactor},    {6, ZelkorACPwrMeasurementCurrentCrestFactor},
    {7, ZelkorACPwrMeasurementMaxCurrent},       {8, ZelkorACPwrMeasurementACApparentPower},
    {9, ZelkorACPwrMeasurementACPower},          {10, ZelkorACPwrMeasurementDCPower},
    {15, ZelkorACPwrMeasurementCurrentTHD},      {18, ZelkorACPwrMeasurementVoltageTHD},
};
constexpr long kPhaseAngle = 11;
// The table writes the same 12 as a literal. If the two differed, the hook would return the plain
// phase voltage for this type.
constexpr long kPhaseToPhaseVoltage = 12;

// A class value without a row, such as 2 or 5, ends in the not-supported report.
struct ArrayRow {
    long classValue;
    ZelkorACPwrArrayMeasurementEnum measurement;
    bool oneCycle;  // a sampled waveform, cut to one cycle; harmonics come whole
};
constexpr ArrayRow kArrays[] = {
    {0, ZelkorACPwrArrayMeasurementCurrentHarmonicPhaseAngle, false},
    {1, ZelkorACPwrArrayMeasurementCurrentHarmonicAmplitude, false},
    {3, ZelkorACPwrArrayMeasurementVoltageHarmonicPhaseAngle, false},
    {4, ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, false},
    {6, ZelkorACPwrArrayMeasurementCurrent, true},
    {7, ZelkorACPwrArrayMeasurementVoltage, true},
};

// Given for every scalar type while simulating, even one without a row, since the simulation test
// comes before the lookup.
constexpr double kSimulatedValue = 0.1;
constexpr long kSimulatedSamples = 256;

CZelkorACPwrErrorReporter& Reporter(const HookCall& call) { return call.driver.Reporter(); }

// Reads whichever output is selected, so the caller must have selected the intended phase.
HRESULT FetchScalar(const HookCall& call, ZelkorACPwrMeasurementEnum measurement, double* value)
{
    return call.AskDriver(&IZelkorACPwrMeasurement::Fetch, measurement, value);
}

HRESULT PhaseAngle(const HookCall& call, double* value)
{
    return call.AskDriver(&IZelkorACPwrOutputPhase::get_Value, value);
}

// The voltage between the first and third phases from their AC voltages and the third phase's angle
// (the law of cosines). `own` is this object's AC voltage, already fetched; the all-phases object
// fetches both others, as the second phase does. The instrument stays with the last output selected.
HRESULT PhaseToPhaseVoltage(const HookCall& call, PhaseObject& self, double own, double* result)
{
    // Phases count from zero: 0 is the first and 2 the third. Any other value makes both branches
    // below fetch.
    const long phase = self.Phase();
    double first = own, third = own;
    // Both start as this phase's voltage, and the branches replace what belongs to another phase.
    // On the first phase only the third voltage is fetched, on the third only the first.
    if (phase != 0) {
        RETURN_IF_FAILED(self.SelectPhase(0));
        RETURN_IF_FAILED(FetchScalar(call, ZelkorACPwrMeasurementACVoltage, &first));
    }
    if (phase != 2) {
        RETURN_IF_FAILED(self.SelectPhase(2));
        RETURN_IF_FAILED(FetchScalar(call, ZelkorACPwrMeasurementACVoltage, &third));
    } else {
        // No voltage is needed here, but the angle read below comes from the selected output and
        // must be the third phase's.
        RETURN_IF_FAILED(self.SelectPhase(2));  // the first phase was selected last
    }
    double angle = 0.0;
    RETURN_IF_FAILED(PhaseAngle(call, &angle));
    // The cosine of 180 degrees minus the angle is the negated cosine of the angle, hence the plus
    // sign in the sum. With 120 V on both phases and an angle of 240 degrees, the cosine of -60
    // degrees is 0.5, the sum is 14400 + 14400 + 14400 = 43200, and the result is about 207.8 V.
    const double radians = (180.0 - angle) * std::numbers::pi / 180.0;
    *result = std::sqrt(first * first + third * third + 2.0 * first * third * std::cos(radians));
    return S_OK;
}

// A null `from` asks for simulated values: 0.001, 0.002 and so on, up to about 0.256 for 256
// samples. A count of zero gives an empty array, not a null one. *out is set only on success, and
// the caller then owns the array.
HRESULT NewDoubles(long count, const float* from, SAFEARRAY** out)
{
    UniqueSafeArray array(SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(count)));
    if (!array) return E_OUTOFMEMORY;
    {
        // The lock lives in its own block so that it ends before the array is handed out.
        fmt::SafeArrayData data;
        RETURN_IF_FAILED(data.Lock(array.get()));
        double* values = data.As<double>();
        double simulated = 0.001;
        for (long i = 0; i < count; ++i) {
            values[i] = from ? static_cast<double>(from[i]) : simulated;
            simulated += 0.001;
        }
    }
    *out = array.release();
    return S_OK;
}

} // namespace

std::optional<long> SamplesPerCycle(double frequency, double samplePeriod)
{
    // At 50 Hz with 0.00003 s per sample, 0.02 / 0.00003 is 666.67, so one cycle is 666 samples. A
    // zero frequency or period gives an infinity or NaN and is turned away below, as is a negative
    // result.
    const double samples = (1.0 / frequency) / samplePeriod;
    // The upper bound must be tested before the cast, because converting a double that does not
    // fit into a long is undefined.
    if (!std::isfinite(samples) || samples < 1.0 || samples >= 2147483648.0) return std::nullopt;
    return static_cast<long>(samples);
}

HRESULT IviOutputPhaseFetchMeasurementHook(const HookCall& call, IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement)
{
    if (call.node.GetSimulateOption()) {
        *Measurement = kSimulatedValue;
        return S_OK;
    }
    PhaseObject* self = call.phase;
    if (!self) return E_UNEXPECTED;  // the phase rows run on a phase node
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    const long type = static_cast<long>(MeasurementType);
    // Asked after the selection, since the angle too belongs to the selected output.
    if (type == kPhaseAngle) return PhaseAngle(call, Measurement);
    const ScalarRow* row = nullptr;
    for (const ScalarRow& r : kScalars)
        if (r.classValue == type) {
            row = &r;
            break;
        }
    if (!row) return Reporter(call).ReportMeasurementTypeNotSupported(CStrA());
    double value = 0.0;
    RETURN_IF_FAILED(FetchScalar(call, row->measurement, &value));
    if (type != kPhaseToPhaseVoltage) {
        *Measurement = value;
        return S_OK;
    }
    return PhaseToPhaseVoltage(call, *self, value, Measurement);
}

HRESULT IviOutputPhaseFetchMeasurementArrayHook(const HookCall& call, IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement)
{
    // Done before any exit, so simulated, refused and failed calls all treat an incoming array
    // alike.
    RETURN_IF_FAILED(ReleaseCallerArray(Measurement));
    if (call.node.GetSimulateOption()) return NewDoubles(kSimulatedSamples, nullptr, Measurement);
    const ArrayRow* row = nullptr;
    for (const ArrayRow& r : kArrays)
        if (r.classValue == static_cast<long>(MeasurementType)) {
            row = &r;
            break;
        }
    if (!row) return Reporter(call).ReportMeasurementTypeNotSupported(CStrA());
    // The type has already been looked up, so an unsupported one leaves the selection unchanged.
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    long cycle = 0;
    if (row->oneCycle) {
        double frequency = 0.0, period = 0.0;
        RETURN_IF_FAILED(FetchScalar(call, ZelkorACPwrMeasurementFrequency, &frequency));
        RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrMeasurement::get_SamplePeriod, &period));
        const std::optional<long> samples = SamplesPerCycle(frequency, period);
        if (!samples) {
            CStrA detail;
            RETURN_IF_FAILED(CFormattedIo::Sprintf(detail, nullptr,
                "A frequency of %lg Hz and a sample period of %lg s give no whole number of samples per cycle.", frequency, period));
            return Reporter(call).ReportUnexpectedResponse(detail);
        }
        cycle = *samples;
    }
    UniqueSafeArray fetched;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrMeasurementArray::Fetch, row->measurement, fetched.put()));
    long count = 0;
    // The elements are read as floats further down, so any other type must be refused here. A null
    // array skips the check and leaves the count at zero.
    if (fetched && FAILED(fmt::CheckVector(fetched.get(), VT_R4, count)))
        return Reporter(call).ReportUnexpectedResponse(CStrA("The instrument's samples came in an array of another shape."));
    // With 666 samples to a cycle, 512 are refused. A null array ends here too for a waveform, as
    // a cycle has at least one sample.
    if (row->oneCycle && count < cycle) {
        CStrA detail;
        RETURN_IF_FAILED(CFormattedIo::Sprintf(detail, nullptr,
            "Instrument returned %d samples, which is fewer than are required to span a complete cycle (%d).", count, cycle));
        return Reporter(call).ReportUnexpectedResponse(detail);
    }
    const long answered = row->oneCycle ? cycle : count;
    // Reached only for harmonics. It also keeps a null array away from the lock below.
    if (answered == 0) return NewDoubles(0, nullptr, Measurement);
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(fetched.get()));
    // Only the first samples are copied and widened to double: of 1024 samples with a cycle of
    // 666, the last 358 are dropped.
    return NewDoubles(answered, data.As<const float>(), Measurement);
}

} // namespace zk
