#include "measure/harmonics.h"
#include "io/iio_session.h"
#include "ZelkorACPwr/types.h"
#include <charconv>

namespace zk {

namespace {

constexpr double kSimulatedReading = 0.1;
constexpr unsigned long kHighestHarmonic = 50;

struct HarmonicQuery {
    ZelkorACPwrHarmonicMeasurementEnum measurement;
    const char* fetch;
    const char* measure;
};

constexpr HarmonicQuery kHarmonicQueries[] = {
    {ZelkorACPwrHarmonicMeasurementCurrentAmplitude, "FETC:SCAL:CURR:HARM:AMPL?", "MEAS:SCAL:CURR:HARM:AMPL?"},
    {ZelkorACPwrHarmonicMeasurementNeutralCurrentAmplitude, "FETC:SCAL:CURR:NEUT:HARM:AMPL?", "MEAS:SCAL:CURR:NEUT:HARM:AMPL?"},
    {ZelkorACPwrHarmonicMeasurementCurrentPhaseAngle, "FETC:SCAL:CURR:HARM:PHAS?", "MEAS:SCAL:CURR:HARM:PHAS?"},
    {ZelkorACPwrHarmonicMeasurementNeutralCurrentPhaseAngle, "FETC:SCAL:CURR:NEUT:HARM:PHAS?", "MEAS:SCAL:CURR:NEUT:HARM:PHAS?"},
    {ZelkorACPwrHarmonicMeasurementVoltageAmplitude, "FETC:SCAL:VOLT:HARM:AMPL?", "MEAS:SCAL:VOLT:HARM:AMPL?"},
    {ZelkorACPwrHarmonicMeasurementVoltagePhaseAngle, "FETC:SCAL:VOLT:HARM:PHAS?", "MEAS:SCAL:VOLT:HARM:PHAS?"},
};

// The measurement's query of the member; null for a value without a row.
const char* FindQuery(ZelkorACPwrHarmonicMeasurementEnum measurement, bool fetch) noexcept
{
    for (const HarmonicQuery& row : kHarmonicQueries)
        if (row.measurement == measurement) return fetch ? row.fetch : row.measure;
    return nullptr;
}

// Both members: the harmonic number first (also while simulating), then the simulation, then the row;
// the query with the number appended is written, one number read, the rest of the reply dropped and
// the status polled, under the given timeout.
HRESULT ReadHarmonic(CDriver& driver, bool fetch, ZelkorACPwrHarmonicMeasurementEnum measurement, long harmonicNumber,
                     long timeout, double* val)
{
    *val = 0.0;
    // A negative number, taken as unsigned, is above the highest harmonic too.
    if (static_cast<unsigned long>(harmonicNumber) > kHighestHarmonic)
        return driver.Reporter().ReportCurrentInvalidLong("HarmonicNumber", harmonicNumber, "%d", CStrA());
    if (driver.GetSimulateOption()) {
        *val = kSimulatedReading;
        return S_OK;
    }
    const char* query = FindQuery(measurement, fetch);
    if (!query) return driver.Reporter().ReportCurrentInvalidLong("Measurement", measurement, "%d", CStrA());
    char number[4];
    const auto end = std::to_chars(number, number + sizeof number, harmonicNumber).ptr;
    CStrA command(query);
    command += ' ';
    command += std::string_view(number, static_cast<size_t>(end - number));
    IIoSession& io = driver.Io();
    double reading = 0.0;
    RETURN_IF_FAILED(io.QueryNumber(command, &reading, true, timeout));
    *val = reading;
    return S_OK;
}

} // namespace

HRESULT MeasurementHarmonicsFetchHook(const HookCall& call, ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, double* Val)
{
    return ReadHarmonic(call.driver, true, Measurement, HarmonicNumber, kKeepTimeout, Val);
}

HRESULT MeasurementHarmonicsMeasureHook(const HookCall& call, ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, long Timeout,
                                        double* Val)
{
    return ReadHarmonic(call.driver, false, Measurement, HarmonicNumber, Timeout, Val);
}

// ---- the members of IZelkorACPwrMeasurementHarmonics: one line each, their rows in harmonics.h ----

STDMETHODIMP MeasurementHarmonicsImpl::Fetch(ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, double* Val) { return Frame::Member(driver_, rows::harmonics::Fetch, &MeasurementHarmonicsFetchHook, Measurement, HarmonicNumber, Val); }
STDMETHODIMP MeasurementHarmonicsImpl::Measure(ZelkorACPwrHarmonicMeasurementEnum Measurement, long HarmonicNumber, long Timeout, double* Val) { return Frame::Member(driver_, rows::harmonics::Measure, &MeasurementHarmonicsMeasureHook, Measurement, HarmonicNumber, Timeout, Val); }

} // namespace zk
