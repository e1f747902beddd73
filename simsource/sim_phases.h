// The simulated source's answers that the IVI class's phases collection reads: the frequency range,
// fixed limits of the source that a test may change with SetSetting under their own headers
// ("FREQ:MIN", "FREQ:MAX").
#pragma once

namespace zk::sim {

class SimSource;

// "FREQ? MIN|MAX" (either form, any case) beside the plain query of the stored frequency.
void InstallPhaseRows(SimSource& source);

} // namespace zk::sim
