// The simulated source's output-state, list and waveform commands, added as rows to a source.
#pragma once

namespace zk::sim {

class SimSource;

// Output state and protection ("OUTP..."), the output mode ("MODE"), the waveform settings ("FUNC..."),
// the transient lists ("SOUR:LIST:<keyword>", their ":POIN?" counts, "LIST:COUN", "LIST:STEP") and a
// waveform store of the fixed SINUSOID, CSINUSOID and SQUARE plus up to kUserWaveforms user
// waveforms ("TRAC:DEF", "TRAC:DATA", "TRAC:DEL", "TRAC:DEL:ALL", "TRAC:CAT?").
void InstallOutputRows(SimSource& source);

inline constexpr int kUserWaveforms = 50;

} // namespace zk::sim
