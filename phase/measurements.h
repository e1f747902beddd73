// The output phase's measurements: the IVI class's measurement types mapped onto the driver's own
// measurements of the selected output, the phase angle read from the output's settings, the voltage
// between the first and third phases computed from both and the third phase's angle, and the sampled
// waveforms cut to one cycle of the measured frequency.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"
#include <optional>

namespace zk::rows::ivi_phase {

// Both test simulation themselves and select the phase only once the type is known to the table.
inline const MemberRow FetchMeasurement = ZK_ROW(IIviACPwrOutputPhase, FetchMeasurement,
    .params = {In("MeasurementType"), Out("Measurement")});
// The array passed in is the caller's to give up: it is destroyed first, also when the call fails.
inline const MemberRow FetchMeasurementArray = ZK_ROW(IIviACPwrOutputPhase, FetchMeasurementArray,
    .params = {In("MeasurementType"), InOut("Measurement")});

} // namespace zk::rows::ivi_phase

namespace zk {

// The samples of one cycle: (1 / frequency) / samplePeriod truncated toward zero; none when that is
// not a finite count from 1 to the largest 32-bit one.
std::optional<long> SamplesPerCycle(double frequency, double samplePeriod);

HRESULT IviOutputPhaseFetchMeasurementHook(const HookCall& call, IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement);
HRESULT IviOutputPhaseFetchMeasurementArrayHook(const HookCall& call, IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement);

} // namespace zk
