// The instrument's watt-hour meter (IZelkorACPwrWattHourMeter): started and stopped through Enabled,
// read as kilowatt-hours and as the elapsed metering time. Members in the order the type library
// declares them (GetTotalTime first).
//
// Quirks: Enabled's words are "0" and "1" only (no "ON"/"OFF"), and its simulated default is
// VARIANT_TRUE; KilowattHours answers 0.0 while simulating whatever was set; GetTotalTime does its
// whole exchange in its own hook and answers four zeros while simulating.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr.h"

#define ZK_WHM(member) ZK_CALL(IZelkorACPwrWattHourMeter, member)

namespace zk::rows::watt_hour_meter {

inline const MemberRow GetTotalTime = {.call = ZK_WHM(GetTotalTime)};
inline const MemberRow GetEnabled = {.call = ZK_WHM(get_Enabled), .sim = Sim::CachedRead, .command = "WHM?",
                                     .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = {.l = VARIANT_TRUE}};
inline const MemberRow PutEnabled = {.call = ZK_WHM(put_Enabled), .sim = Sim::CachedWrite, .command = "WHM %{VARIANT_BOOL}s",
                                     .hook = Hook::SendCommand};
inline const MemberRow GetKilowattHours = {.call = ZK_WHM(get_KilowattHours), .sim = Sim::BuiltinRead, .command = "WHM:WHO?",
                                           .response = "%lg", .hook = Hook::QueryCommand, .simDefault = {.d = 0.0}};

} // namespace zk::rows::watt_hour_meter

#undef ZK_WHM

namespace zk {

// The own hook (measure/watt_hour_meter.cpp).
[[nodiscard]] HRESULT WattHourMeterGetTotalTimeHook(CDriver& driver, double* hours, double* minutes, double* seconds,
                                                    double* milliseconds);

// The members of IZelkorACPwrWattHourMeter for the driver class D (a CDriver).
template <class D>
class WattHourMeterImpl : public IZelkorACPwrWattHourMeter {
public:
    STDMETHODIMP GetTotalTime(double* Hours, double* Minutes, double* Seconds, double* Milliseconds) override { return Frame::Call(Driver(), rows::watt_hour_meter::GetTotalTime, [&] { return WattHourMeterGetTotalTimeHook(Driver(), Hours, Minutes, Seconds, Milliseconds); }, Arg("Hours", Hours), Arg("Minutes", Minutes), Arg("Seconds", Seconds), Arg("Milliseconds", Milliseconds)); }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* val) override { return Frame::Get(Driver(), rows::watt_hour_meter::GetEnabled, val); }
    STDMETHODIMP put_Enabled(VARIANT_BOOL val) override { return Frame::Put(Driver(), rows::watt_hour_meter::PutEnabled, val); }
    STDMETHODIMP get_KilowattHours(double* val) override { return Frame::Get(Driver(), rows::watt_hour_meter::GetKilowattHours, val); }

private:
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
