/*
 * Turns a scalar measurement value into one query and one number read back, and handles the peak
 * current reset and the THD mode with fixed command strings. The members at the end hand the frame
 * a row from measurement.h; the readings, the reset and the THD mode also pass a hook defined
 * here. The Measure and Fetch hooks meet in ReadScalar, which picks the query from a table and
 * differs between them only in how the exchange runs. Nothing is kept here between calls: the
 * hooks reach the simulation option, the session and the error reporter through the driver in
 * their HookCall.
 */
#include "measure/measurement.h"
#include "io/iio_session.h"
#include "core/options.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"
#include "ZelkorACPwr/types.h"

namespace zk {

namespace {

// What every simulated reading is.
constexpr double kSimulatedReading = 0.1;

// The scalar queries, one row per measurement value: the query that acquires anew and the one that
// computes from the data already acquired. The external voltage has no "SCAL" level.
struct ScalarQuery {
    ZelkorACPwrMeasurementEnum measurement;
    // Rows are filled by position, measure before fetch, the reverse of HarmonicQuery in
    // harmonics.cpp. Both are plain strings, so a swapped pair would still compile and exchange
    // the two kinds of reading.
    const char* measure;
    const char* fetch;
};

// Rows are found by their measurement value, so their order is free; of two rows with the same
// value the first would win. A new enumeration value needs a row here, or it is refused outside
// simulation.
constexpr ScalarQuery kScalarQueries[] = {
    {ZelkorACPwrMeasurementACCurrent, "MEAS:SCAL:CURR:AC?", "FETC:SCAL:CURR:AC?"},
    {ZelkorACPwrMeasurementDCCurrent, "MEAS:SCAL:CURR:DC?", "FETC:SCAL:CURR:DC?"},
    {ZelkorACPwrMeasurementACDCCurrent, "MEAS:SCAL:CURR:ACDC?", "FETC:SCAL:CURR:ACDC?"},
    {ZelkorACPwrMeasurementMaxCurrent, "MEAS:SCAL:CURR:AMPL:MAX?", "FETC:SCAL:CURR:AMPL:MAX?"},
    {ZelkorACPwrMeasurementCurrentCrestFactor, "MEAS:SCAL:CURR:CRES?", "FETC:SCAL:CURR:CRES?"},
    {ZelkorACPwrMeasurementCurrentTHD, "MEAS:SCAL:CURR:HARM:THD?", "FETC:SCAL:CURR:HARM:THD?"},
    {ZelkorACPwrMeasurementNeutralACCurrent, "MEAS:SCAL:CURR:NEUT:AC?", "FETC:SCAL:CURR:NEUT:AC?"},
    {ZelkorACPwrMeasurementNeutralDCCurrent, "MEAS:SCAL:CURR:NEUT:DC?", "FETC:SCAL:CURR:NEUT:DC?"},
    {ZelkorACPwrMeasurementNeutralACDCCurrent, "MEAS:SCAL:CURR:NEUT:ACDC?", "FETC:SCAL:CURR:NEUT:ACDC?"},
    {ZelkorACPwrMeasurementACVoltage, "MEAS:SCAL:VOLT:AC?", "FETC:SCAL:VOLT:AC?"},
    {ZelkorACPwrMeasurementDCVoltage, "MEAS:SCAL:VOLT:DC?", "FETC:SCAL:VOLT:DC?"},
    {ZelkorACPwrMeasurementACDCVoltage, "MEAS:SCAL:VOLT:ACDC?", "FETC:SCAL:VOLT:ACDC?"},
    {ZelkorACPwrMeasurementVoltageTHD, "MEAS:SCAL:VOLT:HARM:THD?", "FETC:SCAL:VOLT:HARM:THD?"},
    {ZelkorACPwrMeasurementFrequency, "MEAS:SCAL:FREQ?", "FETC:SCAL:FREQ?"},
    {ZelkorACPwrMeasurementDCPower, "MEAS:SCAL:POW:DC?", "FETC:SCAL:POW:DC?"},
    {ZelkorACPwrMeasurementACPower, "MEAS:SCAL:POW:AC?", "FETC:SCAL:POW:AC?"},
    {ZelkorACPwrMeasurementACApparentPower, "MEAS:SCAL:POW:AC:APP?", "FETC:SCAL:POW:AC:APP?"},
    {ZelkorACPwrMeasurementACReactivePower, "MEAS:SCAL:POW:AC:REAC?", "FETC:SCAL:POW:AC:REAC?"},
    {ZelkorACPwrMeasurementACPowerFactor, "MEAS:SCAL:POW:AC:PFAC?", "FETC:SCAL:POW:AC:PFAC?"},
    {ZelkorACPwrMeasurementACTotalPower, "MEAS:SCAL:POW:AC:TOT?", "FETC:SCAL:POW:AC:TOT?"},
    {ZelkorACPwrMeasurementVoltageExternal, "MEAS:VOLT:EXT?", "FETC:VOLT:EXT?"},
};

// The pointer goes into the constant table and stays valid; null means no row has this value.
const ScalarQuery* FindScalarQuery(ZelkorACPwrMeasurementEnum measurement) noexcept
{
    for (const ScalarQuery& row : kScalarQueries)
        if (row.measurement == measurement) return &row;
    return nullptr;
}

// Both readings: the simulated value, or the row's query and one number read from its reply. A new
// acquisition is written first and read after the settling pause; a fetch is one query. Only a
// reading read whole, with the instrument's status clean, is handed out.
HRESULT ReadScalar(CDriver& driver, bool acquire, ZelkorACPwrMeasurementEnum measurement, double* val)
{
    *val = 0.0;
    // Tested before the table lookup, so while simulating even a value without a row answers 0.1
    // and S_OK.
    if (driver.GetSimulateOption()) {
        *val = kSimulatedReading;
        return S_OK;
    }
    const ScalarQuery* row = FindScalarQuery(measurement);
    // Refused before the session is touched; the caller's value stays at the 0.0 set on entry.
    if (!row) return driver.Reporter().ReportCurrentInvalidLong("Measurement", measurement, "%d", CStrA());
    IIoSession& io = driver.Io();
    // Kept local until the exchange has succeeded, so a failed write or read leaves 0.0 in the
    // caller's variable.
    double reading = 0.0;
    // For ACVoltage, acquiring writes "MEAS:SCAL:VOLT:AC?", pauses and then reads the number;
    // fetching sends "FETC:SCAL:VOLT:AC?" and reads in a single call, with no pause.
    if (acquire) {
        // A failed write returns here, so there is neither a pause nor a read for a query that was
        // not sent.
        RETURN_IF_FAILED(io.WriteQueryNoPoll(row->measure, kKeepTimeout));
        driver.SettlingPause();
        RETURN_IF_FAILED(io.ReadNumber(&reading, true, kKeepTimeout));
    } else {
        RETURN_IF_FAILED(io.QueryNumber(CStrA(row->fetch), &reading, true, kKeepTimeout));
    }
    *val = reading;
    return S_OK;
}

} // namespace

// Timeout stays in the signature because the member passes its arguments on to the hook; the
// exchange runs with kKeepTimeout, unlike the harmonic Measure, which passes its own timeout on.
HRESULT MeasurementMeasureHook(const HookCall& call, ZelkorACPwrMeasurementEnum Measurement, long Timeout, double* Val)
{
    (void)Timeout;
    return ReadScalar(call.driver, true, Measurement, Val);
}

HRESULT MeasurementFetchHook(const HookCall& call, ZelkorACPwrMeasurementEnum Measurement, double* Val)
{
    return ReadScalar(call.driver, false, Measurement, Val);
}

// Has to test for simulation itself, since its row holds no simulation setting; it then succeeds
// without sending anything.
HRESULT MeasurementResetPeakCurrentHook(const HookCall& call)
{
    CDriver& driver = call.driver;
    if (driver.GetSimulateOption()) return S_OK;
    // A reset that did not reach the instrument, or that it refused, is reported as such.
    return driver.Io().WriteString("MEAS:SCAL:CURR:AMPL:RES", true, kKeepTimeout);
}

// Has no simulation test, unlike the readings: its row carries Sim::CachedRead with RMSquare as
// the default.
HRESULT MeasurementGetTHDModeHook(const HookCall& call, ZelkorACPwrTHDModeEnum* val)
{
    CDriver& driver = call.driver;
    CStrA reply;
    RETURN_IF_FAILED(driver.Io().QueryString(CStrA("MEAS:SCAL:THD:MODE?"), reply, kKeepTimeout));
    // The word is a view into reply, which must stay unchanged while the word is in use, including
    // for the error text below.
    const std::string_view word = TrimBlanks(reply.view());
    // The whole word is compared without regard to case: "fund" is taken, but "FUNDAMENTAL" falls
    // through to the error.
    if (EqualsNoCase(word, "FUND")) {
        *val = ZelkorACPwrTHDModeFundamental;
        return S_OK;
    }
    if (EqualsNoCase(word, "RMSQ")) {
        *val = ZelkorACPwrTHDModeRMSquare;
        return S_OK;
    }
    // Any other word is no mode the driver knows, not the default one.
    CStrA detail("Unexpected value '");
    // A reply of "OFF" gives "Unexpected value 'OFF' for enum 'ZelkorACPwrTHDModeEnum'."; *val is
    // not written on this path.
    detail += word;
    detail += "' for enum 'ZelkorACPwrTHDModeEnum'.";
    return driver.Reporter().ReportUnexpectedResponse(detail);
}

// The words sent here must remain the ones MeasurementGetTHDModeHook recognises, or a mode that
// was set could not be read back.
HRESULT MeasurementPutTHDModeHook(const HookCall& call, ZelkorACPwrTHDModeEnum val)
{
    CDriver& driver = call.driver;
    const char* command = nullptr;
    // A client can pass any integer as the enumeration, so the default case is reachable; it
    // returns, which leaves command non-null at the write.
    switch (static_cast<long>(val)) {
    case ZelkorACPwrTHDModeRMSquare: command = "MEAS:SCAL:THD:MODE RMSQ"; break;
    case ZelkorACPwrTHDModeFundamental: command = "MEAS:SCAL:THD:MODE FUND"; break;
    // As for the enumerations with word tables: a value without a word is refused, nothing is sent.
    default: return driver.Reporter().ReportCurrentInvalidLong("nVal", static_cast<long>(val), "%d", CStrA());
    }
    return driver.Io().WriteString(command, true, kKeepTimeout);
}

// ---- the members of IZelkorACPwrMeasurement: one line each, their rows in measurement.h ----

STDMETHODIMP MeasurementImpl::Measure(ZelkorACPwrMeasurementEnum Measurement, long Timeout, double* Val) { return Frame::Member(driver_, rows::measurement::Measure, &MeasurementMeasureHook, Measurement, Timeout, Val); }
STDMETHODIMP MeasurementImpl::ResetPeakCurrent() { return Frame::Member(driver_, rows::measurement::ResetPeakCurrent, &MeasurementResetPeakCurrentHook); }
STDMETHODIMP MeasurementImpl::Fetch(ZelkorACPwrMeasurementEnum Measurement, double* Val) { return Frame::Member(driver_, rows::measurement::Fetch, &MeasurementFetchHook, Measurement, Val); }
STDMETHODIMP MeasurementImpl::get_THDMode(ZelkorACPwrTHDModeEnum* val) { return Frame::Member(driver_, rows::measurement::GetTHDMode, &MeasurementGetTHDModeHook, val); }
STDMETHODIMP MeasurementImpl::put_THDMode(ZelkorACPwrTHDModeEnum val) { return Frame::Member(driver_, rows::measurement::PutTHDMode, &MeasurementPutTHDModeHook, val); }
// From here on no hook is passed: the row's command, response format and Hook value describe the
// exchange, here "SENS?" with a coupling word as the reply.
STDMETHODIMP MeasurementImpl::get_CouplingMode(ZelkorACPwrMeasurementCouplingEnum* val) { return Frame::Member(driver_, rows::measurement::GetCouplingMode, val); }
STDMETHODIMP MeasurementImpl::put_CouplingMode(ZelkorACPwrMeasurementCouplingEnum val) { return Frame::Member(driver_, rows::measurement::PutCouplingMode, val); }
STDMETHODIMP MeasurementImpl::get_TriggerDelay(double* val) { return Frame::Member(driver_, rows::measurement::GetTriggerDelay, val); }
STDMETHODIMP MeasurementImpl::put_TriggerDelay(double val) { return Frame::Member(driver_, rows::measurement::PutTriggerDelay, val); }
STDMETHODIMP MeasurementImpl::get_TriggerDelayPoints(double* val) { return Frame::Member(driver_, rows::measurement::GetTriggerDelayPoints, val); }
// The point count travels as a double with up to 15 significant digits and is not rounded here, so
// 2.5 is passed on as 2.5.
STDMETHODIMP MeasurementImpl::put_TriggerDelayPoints(double val) { return Frame::Member(driver_, rows::measurement::PutTriggerDelayPoints, val); }
STDMETHODIMP MeasurementImpl::get_SamplePeriod(double* val) { return Frame::Member(driver_, rows::measurement::GetSamplePeriod, val); }
STDMETHODIMP MeasurementImpl::put_SamplePeriod(double val) { return Frame::Member(driver_, rows::measurement::PutSamplePeriod, val); }
// Child objects go through Frame::Child with the interface id to hand out; their rows set
// checkInitialized to false, unlike the other rows of this interface.
STDMETHODIMP MeasurementImpl::get_Array(IZelkorACPwrMeasurementArray** val) { return Frame::Child(driver_, rows::measurement::Array, IID_IZelkorACPwrMeasurementArray, val); }
STDMETHODIMP MeasurementImpl::get_Harmonics(IZelkorACPwrMeasurementHarmonics** val) { return Frame::Child(driver_, rows::measurement::Harmonics, IID_IZelkorACPwrMeasurementHarmonics, val); }

} // namespace zk
