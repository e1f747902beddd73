// The output phase's measurements: the IVI class's measurement types mapped onto the driver's own
// measurements of the selected output, the phase angle read from the output's settings, the voltage
// between the first and third phases computed from both and the third phase's angle, and the sampled
// waveforms cut to one cycle of the measured frequency. The members' rows are the output phase's, in
// output_phase.h.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"
#include <optional>

namespace zk {

// The samples of one cycle: (1 / frequency) / samplePeriod truncated toward zero; none when that is
// not a finite count from 1 to the largest 32-bit one.
std::optional<long> SamplesPerCycle(double frequency, double samplePeriod);

[[nodiscard]] HRESULT IviOutputPhaseFetchMeasurementHook(const HookCall& call, IviACPwrMeasurementTypeEnum MeasurementType, double* Measurement);
[[nodiscard]] HRESULT IviOutputPhaseFetchMeasurementArrayHook(const HookCall& call, IviACPwrMeasurementTypeArrayEnum MeasurementType, SAFEARRAY** Measurement);

} // namespace zk
