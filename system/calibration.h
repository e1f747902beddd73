// The instrument's calibration ("CAL" commands): the password that unlocks it, the metering
// calibrations, the coefficient reads, the external input, saving the constants and the dates.
//
// Quirks kept from the instrument's protocol:
// - The five "CAL:MEAS" reads need the instrument's settling time between query and reply (500 ms,
//   none for the family that answers at once): one own hook writes the row's query, waits, reads one
//   number. The other three reads are plain queries.
// - Calibrating the external input, zeroing its offset and writing the dates have no simulated
//   answer: while simulating they reach the closed session and fail with message 12.
// - The password is withheld from the trace: its record names the value and its direction only.
// - The dates go out as one quoted string (embedded quotes doubled), so a date never adds a command.
// One row per member in type-library order; the bodies hand their row to the frame.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"

namespace zk {

// The "CAL:MEAS" reads' own hook: the row's query (the head of the node's command stack) written
// without a status poll, the settling pause unless the instrument matched the family pattern, then
// one number read, the rest of the reply dropped, and the status polled. A failed write returns at
// once; a failed read leaves the value at 0.
[[nodiscard]] HRESULT CalibrationReadHook(const HookCall& call, double* val);

} // namespace zk

namespace zk::rows::calibration {

inline const MemberRow CalibrateCurrent = ZK_ROW(IZelkorACPwrCalibration, CalibrateCurrent, .command = "CAL:MEAS:CURR",
    .hook = Hook::SendIfNotSimulating);
inline const MemberRow CalibrateVoltage = ZK_ROW(IZelkorACPwrCalibration, CalibrateVoltage, .command = "CAL:MEAS:VOLT",
    .hook = Hook::SendIfNotSimulating);
inline const MemberRow Save = ZK_ROW(IZelkorACPwrCalibration, Save, .command = "CAL:SAVE", .hook = Hook::SendIfNotSimulating);
inline const MemberRow SetCurrentCalibrationDate = ZK_ROW(IZelkorACPwrCalibration, SetCurrentCalibrationDate,
    .params = {In("Date")}, .command = "CAL:LAST %$BQs", .hook = Hook::SendCommand);
inline const MemberRow SetNextCalibrationDate = ZK_ROW(IZelkorACPwrCalibration, SetNextCalibrationDate,
    .params = {In("Date")}, .command = "CAL:NEXT %$BQs", .hook = Hook::SendCommand);
inline const MemberRow CalibrateExternalInput = ZK_ROW(IZelkorACPwrCalibration, CalibrateExternalInput,
    .params = {In("ExpectedOutputVoltage")}, .command = "CAL:MEAS:EXT:FSC %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow ZeroExternalOffset = ZK_ROW(IZelkorACPwrCalibration, ZeroExternalOffset, .command = "CAL:MEAS:EXT:OFFS:DC 0",
    .hook = Hook::SendCommand);
inline const MemberRow GetCurrentCalibrationCoefficient = ZK_ROW(IZelkorACPwrCalibration, get_CurrentCalibrationCoefficient,
    .sim = Sim::BuiltinRead, .command = "CAL:MEAS:CURR?", .response = "%lg", .simDefault = Real(-2473.26));
inline const MemberRow GetSinglePhaseCurrentCalibrationCoefficient = ZK_ROW(IZelkorACPwrCalibration,
    get_SinglePhaseCurrentCalibrationCoefficient, .sim = Sim::BuiltinRead, .command = "CAL:MEAS:CURR:SPH?", .response = "%lg",
    .simDefault = Real(-2473.26));
inline const MemberRow GetActualVoltageCalibrationCoefficient = ZK_ROW(IZelkorACPwrCalibration,
    get_ActualVoltageCalibrationCoefficient, .sim = Sim::BuiltinRead, .command = "CAL:MEAS:VOLT?", .response = "%lg",
    .simDefault = Real(150.25));
// Sent only when not simulating, and never stored: the driver keeps no copy of the password.
inline const MemberRow PutPassword = ZK_ROW(IZelkorACPwrCalibration, put_Password, .command = "CAL:PASS %0.15lg",
    .hook = Hook::SendIfNotSimulating, .param = kWithheldVal);
inline const MemberRow GetPhaseCalibrationCoefficient = ZK_ROW(IZelkorACPwrCalibration, get_PhaseCalibrationCoefficient,
    .sim = Sim::CachedRead, .command = "CAL:PHAS?", .response = "%lg", .hook = Hook::QueryCommand);
inline const MemberRow PutPhaseCalibrationCoefficient = ZK_ROW(IZelkorACPwrCalibration, put_PhaseCalibrationCoefficient,
    .sim = Sim::CachedWrite, .command = "CAL:PHAS %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow GetOutputVoltageCalibrationCoefficient = ZK_ROW(IZelkorACPwrCalibration,
    get_OutputVoltageCalibrationCoefficient, .sim = Sim::BuiltinRead, .command = "CAL:VOLT?", .response = "%lg",
    .hook = Hook::QueryCommand, .simDefault = Real(74.0));
inline const MemberRow GetExternalGain = ZK_ROW(IZelkorACPwrCalibration, get_ExternalGain, .sim = Sim::CachedRead,
    .command = "CAL:EXT?", .response = "%lg", .hook = Hook::QueryCommand);
inline const MemberRow PutExternalGain = ZK_ROW(IZelkorACPwrCalibration, put_ExternalGain, .sim = Sim::CachedWrite,
    .command = "CAL:EXT %0.15lg", .hook = Hook::SendCommand);
inline const MemberRow GetExternalInputVoltage = ZK_ROW(IZelkorACPwrCalibration, get_ExternalInputVoltage,
    .sim = Sim::BuiltinRead, .command = "CAL:MEAS:EXT:FSC?", .response = "%lg");
inline const MemberRow GetExternalOffset = ZK_ROW(IZelkorACPwrCalibration, get_ExternalOffset, .sim = Sim::BuiltinRead,
    .command = "CAL:MEAS:EXT:OFFS:DC?", .response = "%lg");

} // namespace zk::rows::calibration

namespace zk {

// The members of IZelkorACPwrCalibration, run on the driver's node; their bodies, one line each, in
// calibration.cpp.
class CalibrationImpl : public IZelkorACPwrCalibration {
public:
    STDMETHODIMP CalibrateCurrent() override;
    STDMETHODIMP CalibrateVoltage() override;
    STDMETHODIMP Save() override;
    STDMETHODIMP SetCurrentCalibrationDate(BSTR Date) override;
    STDMETHODIMP SetNextCalibrationDate(BSTR Date) override;
    STDMETHODIMP CalibrateExternalInput(double ExpectedOutputVoltage) override;
    STDMETHODIMP ZeroExternalOffset() override;
    STDMETHODIMP get_CurrentCalibrationCoefficient(double* val) override;
    STDMETHODIMP get_SinglePhaseCurrentCalibrationCoefficient(double* val) override;
    STDMETHODIMP get_ActualVoltageCalibrationCoefficient(double* val) override;
    STDMETHODIMP put_Password(double val) override;
    STDMETHODIMP get_PhaseCalibrationCoefficient(double* val) override;
    STDMETHODIMP put_PhaseCalibrationCoefficient(double val) override;
    STDMETHODIMP get_OutputVoltageCalibrationCoefficient(double* val) override;
    STDMETHODIMP get_ExternalGain(double* val) override;
    STDMETHODIMP put_ExternalGain(double val) override;
    STDMETHODIMP get_ExternalInputVoltage(double* val) override;
    STDMETHODIMP get_ExternalOffset(double* val) override;

protected:
    explicit CalibrationImpl(CNode* node) noexcept : node_(*node) {}

private:
    CNode& node_;
};

} // namespace zk
