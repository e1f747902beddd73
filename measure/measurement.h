// Scalar readings and the measurement set-up of the instrument's selected output (IZelkorACPwrMeasurement).
// One row per member in type-library order; the bodies hand their row to the frame.
//
// Quirks: Measure, Fetch and ResetPeakCurrent do their whole exchange in their own hooks, which also
// answer while simulating (0.1 for every measurement value, no I/O). The THD mode is no word-table
// enumeration: its hooks write and read "FUND" and "RMSQ" themselves. The sample period is in
// seconds (the class capabilities size a cycle with it).
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"

namespace zk::rows::measurement {

inline const MemberRow Measure = ZK_ROW(IZelkorACPwrMeasurement, Measure, .params = {In("Measurement"), In("Timeout"), Out("val")});
inline const MemberRow ResetPeakCurrent = ZK_ROW(IZelkorACPwrMeasurement, ResetPeakCurrent);
inline const MemberRow Fetch = ZK_ROW(IZelkorACPwrMeasurement, Fetch, .params = {In("Measurement"), Out("val")});
inline const MemberRow GetTHDMode = ZK_ROW(IZelkorACPwrMeasurement, get_THDMode, .sim = Sim::CachedRead,
    .simDefault = Word(ZelkorACPwrTHDModeRMSquare));
inline const MemberRow PutTHDMode = ZK_ROW(IZelkorACPwrMeasurement, put_THDMode, .sim = Sim::CachedWrite);
inline const MemberRow GetCouplingMode = ZK_ROW(IZelkorACPwrMeasurement, get_CouplingMode, .sim = Sim::CachedRead, .command = "SENS?",
    .response = "%{ZelkorACPwrMeasurementCouplingEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(ZelkorACPwrMeasurementCouplingAC));
inline const MemberRow PutCouplingMode = ZK_ROW(IZelkorACPwrMeasurement, put_CouplingMode, .sim = Sim::CachedWrite,
    .command = "SENS %{ZelkorACPwrMeasurementCouplingEnum}s", .hook = Hook::SendCommand);
inline const MemberRow GetTriggerDelay = ZK_ROW(IZelkorACPwrMeasurement, get_TriggerDelay, .sim = Sim::CachedRead, .command = "SENS:SWE:OFFS?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutTriggerDelay = ZK_ROW(IZelkorACPwrMeasurement, put_TriggerDelay, .sim = Sim::CachedWrite,
    .command = "SENS:SWE:OFFS %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow GetTriggerDelayPoints = ZK_ROW(IZelkorACPwrMeasurement, get_TriggerDelayPoints, .sim = Sim::CachedRead,
    .command = "SENS:SWE:OFFS:POIN?", .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(0.0));
inline const MemberRow PutTriggerDelayPoints = ZK_ROW(IZelkorACPwrMeasurement, put_TriggerDelayPoints, .sim = Sim::CachedWrite,
    .command = "SENS:SWE:OFFS:POIN %0.15lg", .hook = Hook::SendCommand);
// The default is the decimal 1.04167e-05 as written (bits 0x3EE5D86C58BCDC49), not 1/96000.
inline const MemberRow GetSamplePeriod = ZK_ROW(IZelkorACPwrMeasurement, get_SamplePeriod, .sim = Sim::CachedRead, .command = "SENS:SWE:TINT?",
    .response = "%lg", .hook = Hook::QueryCommand, .simDefault = Real(1.04167e-05));
inline const MemberRow PutSamplePeriod = ZK_ROW(IZelkorACPwrMeasurement, put_SamplePeriod, .sim = Sim::CachedWrite,
    .command = "SENS:SWE:TINT %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow Array = ZK_ROW(IZelkorACPwrMeasurement, get_Array, .checkInitialized = false);
inline const MemberRow Harmonics = ZK_ROW(IZelkorACPwrMeasurement, get_Harmonics, .checkInitialized = false);

} // namespace zk::rows::measurement

namespace zk {

// The own hooks (measure/measurement.cpp). Each answers from the simulation or does the whole
// exchange. Measure's timeout is not used: the reading follows the settling pause.
[[nodiscard]] HRESULT MeasurementMeasureHook(const HookCall& call, ZelkorACPwrMeasurementEnum Measurement, long Timeout, double* Val);
[[nodiscard]] HRESULT MeasurementFetchHook(const HookCall& call, ZelkorACPwrMeasurementEnum Measurement, double* Val);
[[nodiscard]] HRESULT MeasurementResetPeakCurrentHook(const HookCall& call);
[[nodiscard]] HRESULT MeasurementGetTHDModeHook(const HookCall& call, ZelkorACPwrTHDModeEnum* val);
[[nodiscard]] HRESULT MeasurementPutTHDModeHook(const HookCall& call, ZelkorACPwrTHDModeEnum val);

// The members of IZelkorACPwrMeasurement, run on the driver; their bodies, one line each, in
// measurement.cpp.
class MeasurementImpl : public IZelkorACPwrMeasurement {
public:
    STDMETHODIMP Measure(ZelkorACPwrMeasurementEnum Measurement, long Timeout, double* Val) override;
    STDMETHODIMP ResetPeakCurrent() override;
    STDMETHODIMP Fetch(ZelkorACPwrMeasurementEnum Measurement, double* Val) override;
    STDMETHODIMP get_THDMode(ZelkorACPwrTHDModeEnum* val) override;
    STDMETHODIMP put_THDMode(ZelkorACPwrTHDModeEnum val) override;
    STDMETHODIMP get_CouplingMode(ZelkorACPwrMeasurementCouplingEnum* val) override;
    STDMETHODIMP put_CouplingMode(ZelkorACPwrMeasurementCouplingEnum val) override;
    STDMETHODIMP get_TriggerDelay(double* val) override;
    STDMETHODIMP put_TriggerDelay(double val) override;
    STDMETHODIMP get_TriggerDelayPoints(double* val) override;
    STDMETHODIMP put_TriggerDelayPoints(double val) override;
    STDMETHODIMP get_SamplePeriod(double* val) override;
    STDMETHODIMP put_SamplePeriod(double val) override;
    STDMETHODIMP get_Array(IZelkorACPwrMeasurementArray** val) override;
    STDMETHODIMP get_Harmonics(IZelkorACPwrMeasurementHarmonics** val) override;

protected:
    explicit MeasurementImpl(CDriver* driver) noexcept : driver_(*driver) {}

private:
    CDriver& driver_;
};

} // namespace zk
