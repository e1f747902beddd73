/*
 * Runs the calibration members by handing each one's row from calibration.h, with its arguments,
 * to Frame::Member together with the driver's node. Most rows name a standard hook for the
 * exchange. The five "CAL:MEAS" queries name none, so their members pass CalibrationReadHook,
 * which splits the exchange into write, pause and read.
 */
#include "system/calibration.h"
#include "io/iio_session.h"

namespace zk {

HRESULT CalibrationReadHook(const HookCall& call, double* val)
{
    IIoSession& io = call.driver.Io();
    // The write and the read are separate calls so that the pause can fall between them; a single
    // query call would leave no room for it.
    RETURN_IF_FAILED(io.WriteQueryNoPoll(call.command, kKeepTimeout));
    call.driver.SettlingPause();
    double reading = 0.0;
    // The number lands in a local first, so a failed read returns its error before *val is
    // assigned.
    RETURN_IF_FAILED(io.ReadNumber(&reading, true, kKeepTimeout));
    *val = reading;
    return S_OK;
}

// ---- the members of IZelkorACPwrCalibration: one line each, their rows in calibration.h ----

STDMETHODIMP CalibrationImpl::CalibrateCurrent() { return Frame::Member(node_, rows::calibration::CalibrateCurrent); }
STDMETHODIMP CalibrationImpl::CalibrateVoltage() { return Frame::Member(node_, rows::calibration::CalibrateVoltage); }
STDMETHODIMP CalibrationImpl::Save() { return Frame::Member(node_, rows::calibration::Save); }
STDMETHODIMP CalibrationImpl::SetCurrentCalibrationDate(BSTR Date) { return Frame::Member(node_, rows::calibration::SetCurrentCalibrationDate, Date); }
STDMETHODIMP CalibrationImpl::SetNextCalibrationDate(BSTR Date) { return Frame::Member(node_, rows::calibration::SetNextCalibrationDate, Date); }
// The row's "%0.15lg" formats the argument with up to 15 significant digits: 120.5 goes out as
// "CAL:MEAS:EXT:FSC 120.5".
STDMETHODIMP CalibrationImpl::CalibrateExternalInput(double ExpectedOutputVoltage) { return Frame::Member(node_, rows::calibration::CalibrateExternalInput, ExpectedOutputVoltage); }
STDMETHODIMP CalibrationImpl::ZeroExternalOffset() { return Frame::Member(node_, rows::calibration::ZeroExternalOffset); }
// The hook must be passed here because the row has no .hook entry; the same holds for the other
// members that pass it.
STDMETHODIMP CalibrationImpl::get_CurrentCalibrationCoefficient(double* val) { return Frame::Member(node_, rows::calibration::GetCurrentCalibrationCoefficient, &CalibrationReadHook, val); }
STDMETHODIMP CalibrationImpl::get_SinglePhaseCurrentCalibrationCoefficient(double* val) { return Frame::Member(node_, rows::calibration::GetSinglePhaseCurrentCalibrationCoefficient, &CalibrationReadHook, val); }
STDMETHODIMP CalibrationImpl::get_ActualVoltageCalibrationCoefficient(double* val) { return Frame::Member(node_, rows::calibration::GetActualVoltageCalibrationCoefficient, &CalibrationReadHook, val); }
STDMETHODIMP CalibrationImpl::put_Password(double val) { return Frame::Member(node_, rows::calibration::PutPassword, val); }
// No settling pause here: the row's own QueryCommand hook does the exchange.
STDMETHODIMP CalibrationImpl::get_PhaseCalibrationCoefficient(double* val) { return Frame::Member(node_, rows::calibration::GetPhaseCalibrationCoefficient, val); }
STDMETHODIMP CalibrationImpl::put_PhaseCalibrationCoefficient(double val) { return Frame::Member(node_, rows::calibration::PutPhaseCalibrationCoefficient, val); }
STDMETHODIMP CalibrationImpl::get_OutputVoltageCalibrationCoefficient(double* val) { return Frame::Member(node_, rows::calibration::GetOutputVoltageCalibrationCoefficient, val); }
STDMETHODIMP CalibrationImpl::get_ExternalGain(double* val) { return Frame::Member(node_, rows::calibration::GetExternalGain, val); }
STDMETHODIMP CalibrationImpl::put_ExternalGain(double val) { return Frame::Member(node_, rows::calibration::PutExternalGain, val); }
// Unlike the three coefficient reads that share the hook, this row and the next give no simulated
// default.
STDMETHODIMP CalibrationImpl::get_ExternalInputVoltage(double* val) { return Frame::Member(node_, rows::calibration::GetExternalInputVoltage, &CalibrationReadHook, val); }
STDMETHODIMP CalibrationImpl::get_ExternalOffset(double* val) { return Frame::Member(node_, rows::calibration::GetExternalOffset, &CalibrationReadHook, val); }

} // namespace zk
