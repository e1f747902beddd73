// Scalar readings and the measurement set-up of the instrument's selected output (IZelkorACPwrMeasurement).
// One row per member in type-library order; the bodies hand their row to the frame.
//
// Quirks: Measure, Fetch and ResetPeakCurrent do their whole exchange in their own hooks, which also
// answer while simulating (0.1 for every measurement value, no I/O). The THD mode is no word-table
// enumeration: its hooks write and read "FUND" and "RMSQ" themselves. The sample period is in
// seconds (the class capabilities size a cycle with it).
#pragma once
#include "core/frame.h"
#include "measure/measurement_host.h"
#include "ZelkorACPwr.h"

#define ZK_MEASUREMENT(member) ZK_CALL(IZelkorACPwrMeasurement, member)

namespace zk::rows::measurement {

inline const MemberRow Measure = {.call = ZK_MEASUREMENT(Measure)};
inline const MemberRow ResetPeakCurrent = {.call = ZK_MEASUREMENT(ResetPeakCurrent)};
inline const MemberRow Fetch = {.call = ZK_MEASUREMENT(Fetch)};
inline const MemberRow GetTHDMode = {.call = ZK_MEASUREMENT(get_THDMode), .sim = Sim::CachedRead,
                                     .simDefault = {.l = ZelkorACPwrTHDModeRMSquare}};
inline const MemberRow PutTHDMode = {.call = ZK_MEASUREMENT(put_THDMode), .sim = Sim::CachedWrite};
inline const MemberRow GetCouplingMode = {.call = ZK_MEASUREMENT(get_CouplingMode), .sim = Sim::CachedRead, .command = "SENS?",
                                          .response = "%{ZelkorACPwrMeasurementCouplingEnum}s", .hook = Hook::QueryCommand,
                                          .simDefault = {.l = ZelkorACPwrMeasurementCouplingAC}};
inline const MemberRow PutCouplingMode = {.call = ZK_MEASUREMENT(put_CouplingMode), .sim = Sim::CachedWrite,
                                          .command = "SENS %{ZelkorACPwrMeasurementCouplingEnum}s", .hook = Hook::SendCommand};
inline const MemberRow GetTriggerDelay = {.call = ZK_MEASUREMENT(get_TriggerDelay), .sim = Sim::CachedRead, .command = "SENS:SWE:OFFS?",
                                          .response = "%lg", .hook = Hook::QueryCommand, .simDefault = {.d = 0.0}};
inline const MemberRow PutTriggerDelay = {.call = ZK_MEASUREMENT(put_TriggerDelay), .sim = Sim::CachedWrite,
                                          .command = "SENS:SWE:OFFS %0.15lg", .hook = Hook::SendCommand};
inline const MemberRow GetTriggerDelayPoints = {.call = ZK_MEASUREMENT(get_TriggerDelayPoints), .sim = Sim::CachedRead,
                                                .command = "SENS:SWE:OFFS:POIN?", .response = "%lg", .hook = Hook::QueryCommand,
                                                .simDefault = {.d = 0.0}};
inline const MemberRow PutTriggerDelayPoints = {.call = ZK_MEASUREMENT(put_TriggerDelayPoints), .sim = Sim::CachedWrite,
                                                .command = "SENS:SWE:OFFS:POIN %0.15lg", .hook = Hook::SendCommand};
// The default is the decimal 1.04167e-05 as written (bits 0x3EE5D86C58BCDC49), not 1/96000.
inline const MemberRow GetSamplePeriod = {.call = ZK_MEASUREMENT(get_SamplePeriod), .sim = Sim::CachedRead, .command = "SENS:SWE:TINT?",
                                          .response = "%lg", .hook = Hook::QueryCommand, .simDefault = {.d = 1.04167e-05}};
inline const MemberRow PutSamplePeriod = {.call = ZK_MEASUREMENT(put_SamplePeriod), .sim = Sim::CachedWrite,
                                          .command = "SENS:SWE:TINT %0.15lg", .hook = Hook::SendCommand};
inline const MemberRow Array = {.call = ZK_MEASUREMENT(get_Array), .checkInitialized = false};
inline const MemberRow Harmonics = {.call = ZK_MEASUREMENT(get_Harmonics), .checkInitialized = false};

} // namespace zk::rows::measurement

#undef ZK_MEASUREMENT

namespace zk {

// The own hooks (measure/measurement.cpp). Each checks its out value, then answers from the
// simulation or does the whole exchange.
[[nodiscard]] HRESULT MeasurementMeasureHook(CDriver& driver, IMeasurementHost& host, ZelkorACPwrMeasurementEnum measurement,
                                             double* val);
[[nodiscard]] HRESULT MeasurementFetchHook(CDriver& driver, ZelkorACPwrMeasurementEnum measurement, double* val);
[[nodiscard]] HRESULT MeasurementResetPeakCurrentHook(CDriver& driver);
[[nodiscard]] HRESULT MeasurementGetTHDModeHook(CDriver& driver, ZelkorACPwrTHDModeEnum* val);
[[nodiscard]] HRESULT MeasurementPutTHDModeHook(CDriver& driver, ZelkorACPwrTHDModeEnum val);

// The members of IZelkorACPwrMeasurement for the driver class D (a CDriver and an IMeasurementHost).
template <class D>
class MeasurementImpl : public IZelkorACPwrMeasurement {
public:
    STDMETHODIMP Measure(ZelkorACPwrMeasurementEnum Measurement, long Timeout, double* Val) override { return Frame::Call(Driver(), rows::measurement::Measure, [&] { return MeasurementMeasureHook(Driver(), Host(), Measurement, Val); }, Arg("Measurement", Measurement), Arg("Timeout", Timeout), Arg("val", Val)); }
    STDMETHODIMP ResetPeakCurrent() override { return Frame::Call(Driver(), rows::measurement::ResetPeakCurrent, [&] { return MeasurementResetPeakCurrentHook(Driver()); }); }
    STDMETHODIMP Fetch(ZelkorACPwrMeasurementEnum Measurement, double* Val) override { return Frame::Call(Driver(), rows::measurement::Fetch, [&] { return MeasurementFetchHook(Driver(), Measurement, Val); }, Arg("Measurement", Measurement), Arg("val", Val)); }
    STDMETHODIMP get_THDMode(ZelkorACPwrTHDModeEnum* val) override { return Frame::Get(Driver(), rows::measurement::GetTHDMode, val, [&] { return MeasurementGetTHDModeHook(Driver(), val); }); }
    STDMETHODIMP put_THDMode(ZelkorACPwrTHDModeEnum val) override { return Frame::Put(Driver(), rows::measurement::PutTHDMode, val, [&] { return MeasurementPutTHDModeHook(Driver(), val); }); }
    STDMETHODIMP get_CouplingMode(ZelkorACPwrMeasurementCouplingEnum* val) override { return Frame::Get(Driver(), rows::measurement::GetCouplingMode, val); }
    STDMETHODIMP put_CouplingMode(ZelkorACPwrMeasurementCouplingEnum val) override { return Frame::Put(Driver(), rows::measurement::PutCouplingMode, val); }
    STDMETHODIMP get_TriggerDelay(double* val) override { return Frame::Get(Driver(), rows::measurement::GetTriggerDelay, val); }
    STDMETHODIMP put_TriggerDelay(double val) override { return Frame::Put(Driver(), rows::measurement::PutTriggerDelay, val); }
    STDMETHODIMP get_TriggerDelayPoints(double* val) override { return Frame::Get(Driver(), rows::measurement::GetTriggerDelayPoints, val); }
    STDMETHODIMP put_TriggerDelayPoints(double val) override { return Frame::Put(Driver(), rows::measurement::PutTriggerDelayPoints, val); }
    STDMETHODIMP get_SamplePeriod(double* val) override { return Frame::Get(Driver(), rows::measurement::GetSamplePeriod, val); }
    STDMETHODIMP put_SamplePeriod(double val) override { return Frame::Put(Driver(), rows::measurement::PutSamplePeriod, val); }
    STDMETHODIMP get_Array(IZelkorACPwrMeasurementArray** val) override { return Frame::Child(Driver(), rows::measurement::Array, IID_IZelkorACPwrMeasurementArray, val); }
    STDMETHODIMP get_Harmonics(IZelkorACPwrMeasurementHarmonics** val) override { return Frame::Child(Driver(), rows::measurement::Harmonics, IID_IZelkorACPwrMeasurementHarmonics, val); }

private:
    CDriver& Driver() noexcept { return static_cast<D&>(*this); }
    IMeasurementHost& Host() noexcept { return static_cast<D&>(*this); }
};

} // namespace zk
