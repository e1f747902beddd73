// The instrument's watt-hour meter (IZelkorACPwrWattHourMeter): started and stopped through Enabled,
// read as kilowatt-hours and as the elapsed metering time. Members in the order the type library
// declares them (GetTotalTime first).
//
// Quirks: Enabled's words are "0" and "1" only (no "ON"/"OFF"), and its simulated default is
// VARIANT_TRUE; KilowattHours answers 0.0 while simulating whatever was set; GetTotalTime does its
// whole exchange in its own hook and answers four zeros while simulating.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrWattHourMeter.h"

namespace zk::rows::watt_hour_meter {

inline const MemberRow GetTotalTime = ZK_ROW(IZelkorACPwrWattHourMeter, GetTotalTime,
    .params = {InOut("Hours"), InOut("Minutes"), InOut("Seconds"), InOut("Milliseconds")});
inline const MemberRow GetEnabled = ZK_ROW(IZelkorACPwrWattHourMeter, get_Enabled, .sim = Sim::CachedRead, .command = "WHM?",
    .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_TRUE));
inline const MemberRow PutEnabled = ZK_ROW(IZelkorACPwrWattHourMeter, put_Enabled, .sim = Sim::CachedWrite, .command = "WHM %{VARIANT_BOOL}s",
    .hook = Hook::SendCommand);
inline const MemberRow GetKilowattHours = ZK_ROW(IZelkorACPwrWattHourMeter, get_KilowattHours, .sim = Sim::BuiltinRead, .command = "WHM:WHO?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));

} // namespace zk::rows::watt_hour_meter

namespace zk {

// The own hook (measure/watt_hour_meter.cpp).
[[nodiscard]] HRESULT WattHourMeterGetTotalTimeHook(const HookCall& call, double* Hours, double* Minutes, double* Seconds,
                                                    double* Milliseconds);

// The members of IZelkorACPwrWattHourMeter, run on the driver; their bodies, one line each, in
// watt_hour_meter.cpp.
class WattHourMeterImpl : public IZelkorACPwrWattHourMeter {
public:
    STDMETHODIMP GetTotalTime(double* Hours, double* Minutes, double* Seconds, double* Milliseconds) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override;
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override;
    STDMETHODIMP get_KilowattHours(double* val) override;

protected:
    explicit WattHourMeterImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

} // namespace zk
