// The simulated source's answers that the IVI class's phases and collection read: the highest
// over-voltage protection level and the frequency range, each a fixed limit of the source that a test
// may change with SetSetting under its own header ("VOLT:PROT:MAX", "FREQ:MIN", "FREQ:MAX").
#pragma once

namespace zk::sim {

class SimSource;

// "VOLT:PROT? MAX" and "FREQ? MIN|MAX" (either form, any case) beside the plain queries of the stored
// level and frequency.
void InstallPhaseRows(SimSource& source);

} // namespace zk::sim
