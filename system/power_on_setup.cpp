// The members of IZelkorACPwrSystemPowerOnSetup, one line each: each hands its row (power_on_setup.h) to the frame.
#include "system/power_on_setup.h"

namespace zk {

STDMETHODIMP PowerOnSetupImpl::get_Clock(ZelkorACPwrPowerOnClockModeEnum* val) { return Frame::Member(node_, rows::power_on::GetClock, val); }
STDMETHODIMP PowerOnSetupImpl::put_Clock(ZelkorACPwrPowerOnClockModeEnum val) { return Frame::Member(node_, rows::power_on::PutClock, val); }
// Simulating, the row's .simDefault makes 0.2 the starting answer; a row without that field starts
// at zero.
STDMETHODIMP PowerOnSetupImpl::get_RelayHold(double* val) { return Frame::Member(node_, rows::power_on::GetRelayHold, val); }
STDMETHODIMP PowerOnSetupImpl::put_RelayHold(double val) { return Frame::Member(node_, rows::power_on::PutRelayHold, val); }
STDMETHODIMP PowerOnSetupImpl::get_PeakCurrentProtectionEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::power_on::GetPeakCurrentProtectionEnabled, val); }
// A VARIANT_BOOL is a 16-bit integer whose true is -1, not 1. The value goes on unchanged, and the
// row's %{VARIANT_BOOL}s conversion makes the instrument's word from it.
STDMETHODIMP PowerOnSetupImpl::put_PeakCurrentProtectionEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::power_on::PutPeakCurrentProtectionEnabled, val); }
STDMETHODIMP PowerOnSetupImpl::get_ReferenceLevel(double* val) { return Frame::Member(node_, rows::power_on::GetReferenceLevel, val); }
// val goes on without a range test. To the compiler the row of one double setter fits the body of
// another, so ReferenceLevel and VoltageLevel could be swapped without a diagnostic.
STDMETHODIMP PowerOnSetupImpl::put_ReferenceLevel(double val) { return Frame::Member(node_, rows::power_on::PutReferenceLevel, val); }
STDMETHODIMP PowerOnSetupImpl::get_ReferenceMode(ZelkorACPwrReferenceSourceEnum* val) { return Frame::Member(node_, rows::power_on::GetReferenceMode, val); }
STDMETHODIMP PowerOnSetupImpl::put_ReferenceMode(ZelkorACPwrReferenceSourceEnum val) { return Frame::Member(node_, rows::power_on::PutReferenceMode, val); }
STDMETHODIMP PowerOnSetupImpl::get_ALCEnabled(VARIANT_BOOL* val) { return Frame::Member(node_, rows::power_on::GetALCEnabled, val); }
STDMETHODIMP PowerOnSetupImpl::put_ALCEnabled(VARIANT_BOOL val) { return Frame::Member(node_, rows::power_on::PutALCEnabled, val); }
STDMETHODIMP PowerOnSetupImpl::get_CurrentLimit(double* val) { return Frame::Member(node_, rows::power_on::GetCurrentLimit, val); }
STDMETHODIMP PowerOnSetupImpl::put_CurrentLimit(double val) { return Frame::Member(node_, rows::power_on::PutCurrentLimit, val); }
STDMETHODIMP PowerOnSetupImpl::get_Frequency(double* val) { return Frame::Member(node_, rows::power_on::GetFrequency, val); }
STDMETHODIMP PowerOnSetupImpl::put_Frequency(double val) { return Frame::Member(node_, rows::power_on::PutFrequency, val); }
STDMETHODIMP PowerOnSetupImpl::get_OutputConfiguration(ZelkorACPwrPowerOnOutputConfigurationEnum* val) { return Frame::Member(node_, rows::power_on::GetOutputConfiguration, val); }
STDMETHODIMP PowerOnSetupImpl::put_OutputConfiguration(ZelkorACPwrPowerOnOutputConfigurationEnum val) { return Frame::Member(node_, rows::power_on::PutOutputConfiguration, val); }
STDMETHODIMP PowerOnSetupImpl::get_OutputRelayState(ZelkorACPwrRelayStateEnum* val) { return Frame::Member(node_, rows::power_on::GetOutputRelayState, val); }
// The enum value is passed as it is, because the inversion between value and word belongs to the
// row's conversion. Off arrives as 1 and leaves as "PONS:OUTP 0"; turning it round here as well
// would reverse the relay state.
STDMETHODIMP PowerOnSetupImpl::put_OutputRelayState(ZelkorACPwrRelayStateEnum val) { return Frame::Member(node_, rows::power_on::PutOutputRelayState, val); }
STDMETHODIMP PowerOnSetupImpl::get_OverCurrentMode(ZelkorACPwrProtectionModeEnum* val) { return Frame::Member(node_, rows::power_on::GetOverCurrentMode, val); }
STDMETHODIMP PowerOnSetupImpl::put_OverCurrentMode(ZelkorACPwrProtectionModeEnum val) { return Frame::Member(node_, rows::power_on::PutOverCurrentMode, val); }
STDMETHODIMP PowerOnSetupImpl::get_PhaseAngle(double* val) { return Frame::Member(node_, rows::power_on::GetPhaseAngle, val); }
STDMETHODIMP PowerOnSetupImpl::put_PhaseAngle(double val) { return Frame::Member(node_, rows::power_on::PutPhaseAngle, val); }
STDMETHODIMP PowerOnSetupImpl::get_Sense(ZelkorACPwrVoltageSenseEnum* val) { return Frame::Member(node_, rows::power_on::GetSense, val); }
STDMETHODIMP PowerOnSetupImpl::put_Sense(ZelkorACPwrVoltageSenseEnum val) { return Frame::Member(node_, rows::power_on::PutSense, val); }
STDMETHODIMP PowerOnSetupImpl::get_VoltageLevel(double* val) { return Frame::Member(node_, rows::power_on::GetVoltageLevel, val); }
STDMETHODIMP PowerOnSetupImpl::put_VoltageLevel(double val) { return Frame::Member(node_, rows::power_on::PutVoltageLevel, val); }
STDMETHODIMP PowerOnSetupImpl::get_VoltageMode(ZelkorACPwrOutputModeEnum* val) { return Frame::Member(node_, rows::power_on::GetVoltageMode, val); }
// The mode has a command of its own, PONS:VOLT:MODE, so this call sends no level and
// put_VoltageLevel sends no mode.
STDMETHODIMP PowerOnSetupImpl::put_VoltageMode(ZelkorACPwrOutputModeEnum val) { return Frame::Member(node_, rows::power_on::PutVoltageMode, val); }
STDMETHODIMP PowerOnSetupImpl::get_VoltageRange(ZelkorACPwrVoltageRangeEnum* val) { return Frame::Member(node_, rows::power_on::GetVoltageRange, val); }
// This sends the range alone. Level and range are separate settings and nothing here orders one
// before the other, so a caller who changes both chooses the order.
STDMETHODIMP PowerOnSetupImpl::put_VoltageRange(ZelkorACPwrVoltageRangeEnum val) { return Frame::Member(node_, rows::power_on::PutVoltageRange, val); }
STDMETHODIMP PowerOnSetupImpl::get_WaveformGroup(long* val) { return Frame::Member(node_, rows::power_on::GetWaveformGroup, val); }
// long is 32 bits wide on Windows, the size the row's plain %d takes: group 3 leaves as "PONS:WGR
// 3".
STDMETHODIMP PowerOnSetupImpl::put_WaveformGroup(long val) { return Frame::Member(node_, rows::power_on::PutWaveformGroup, val); }

} // namespace zk
