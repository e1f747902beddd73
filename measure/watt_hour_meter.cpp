#include "measure/watt_hour_meter.h"
#include "io/iio_session.h"
#include <cmath>
#include <limits>

namespace zk {

HRESULT WattHourMeterGetTotalTimeHook(const HookCall& call, double* hours, double* minutes, double* seconds, double* milliseconds)
{
    CDriver& driver = call.driver;
    // In-out by declaration, but nothing of what the caller passed in is read.
    *hours = *minutes = *seconds = *milliseconds = 0.0;
    if (driver.GetSimulateOption()) return S_OK;
    // The read format stores what it finds and leaves the rest when the reply ends early; a part the
    // reply did not hold stays NaN (which no reply gives) and the whole reply is refused.
    double parts[4];
    for (double& p : parts) p = std::numeric_limits<double>::quiet_NaN();
    IIoSession& io = driver.Io();
    RETURN_IF_FAILED(io.Queryf("WHM:ETIM?", "%lg,%lg,%lg,%lg", &parts[0], &parts[1], &parts[2], &parts[3]));
    for (double p : parts)
        if (std::isnan(p)) return driver.Reporter().ReportUnexpectedResponse("The elapsed time holds fewer than four numbers.");
    *hours = parts[0];
    *minutes = parts[1];
    *seconds = parts[2];
    *milliseconds = parts[3];
    return S_OK;
}

// ---- the members of IZelkorACPwrWattHourMeter: one line each, their rows in watt_hour_meter.h ----

STDMETHODIMP WattHourMeterImpl::GetTotalTime(double* Hours, double* Minutes, double* Seconds, double* Milliseconds) { return Frame::Member(driver_, rows::watt_hour_meter::GetTotalTime, &WattHourMeterGetTotalTimeHook, Hours, Minutes, Seconds, Milliseconds); }
STDMETHODIMP WattHourMeterImpl::get_Enabled(VARIANT_BOOL* val) { return Frame::Member(driver_, rows::watt_hour_meter::GetEnabled, val); }
STDMETHODIMP WattHourMeterImpl::put_Enabled(VARIANT_BOOL val) { return Frame::Member(driver_, rows::watt_hour_meter::PutEnabled, val); }
STDMETHODIMP WattHourMeterImpl::get_KilowattHours(double* val) { return Frame::Member(driver_, rows::watt_hour_meter::GetKilowattHours, val); }

} // namespace zk
