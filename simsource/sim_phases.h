// The simulated source's answers that the IVI class's phases collection reads: the frequency range,
// the same limits the limit queries answer ("LIM:FREQ:LOW", "LIM:FREQ:HIGH", which a test may set).
#pragma once

namespace zk::sim {

class SimSource;

// "FREQ? MIN|MAX" (either form, any case) beside the plain query of the stored frequency.
void InstallPhaseRows(SimSource& source);

} // namespace zk::sim
