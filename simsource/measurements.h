// The simulated source's measurement system: the scalar and harmonic readings, the harmonic lists and
// the sampled waveforms ("MEAS:..." acquires anew, "FETC:..." computes from the last acquisition; both
// answer the same here), the measurement set-up ("MEAS:SCAL:THD:MODE", "MEAS:ARR:MODE", "SENS...")
// and the watt-hour meter ("WHM", "WHM:WHO?", "WHM:ETIM?").
//
// The readings follow the addressed output's settings (the first output's while coupled): the AC
// level "VOLT" (kStartVoltage, 120 V, unless set), the DC level "VOLT:DC" (0 V) and the frequency "FREQ" (60 Hz, one
// for all outputs), each as the source last accepted it (sim_levels.h), on a resistive load of
// kLoadOhms with a third harmonic of kThirdHarmonic of the fundamental in antiphase; one output
// carries the whole current, so the neutral readings equal the line readings. A sampled
// waveform is a record of kRecordSamples samples taken at the sample period "SENS:SWE:TINT"
// (1.04167e-05 s), more than one cycle at 50 Hz; its query takes "start,count" in sixteenths of the
// record and answers a definite-length block, in the ASCII data format as eight hexadecimal digits per
// single-precision sample, in the binary one as the samples' big-endian bytes.
//
// Every SimSource has these rows. Tests inject the block faults and set the meter's time below.
#pragma once
#include "simsource/sim_source.h"

namespace zk::sim {

inline constexpr double kLoadOhms = 10.0;
inline constexpr double kThirdHarmonic = 0.005;
inline constexpr int kRecordSamples = 2048;

void InstallMeasurementRows(SimSource& source);

// What the next sampled-waveform reply gets wrong (once).
enum class BlockFault {
    NoHash,       // the block starts with its digit count, without "#"
    BadHexGroup,  // the second sample's group holds a character that is no hexadecimal digit
    HugeLength,   // the header announces 999999999 bytes; the data sent is the real one
    ShortBlock,   // the data ends 8 bytes before the header's count
};
void InjectBlockFault(SimSource& source, BlockFault fault);

// The meter's elapsed time, as if it had run that long and stopped.
void SetMeterElapsed(SimSource& source, long long milliseconds);

} // namespace zk::sim
