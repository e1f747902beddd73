// The simulated source's answers that the IVI class reads: the frequency range (the same limits the
// limit queries answer, "LIM:FREQ:LOW", "LIM:FREQ:HIGH", which a test may set); per output the
// frequency mode, the voltage and slew modes, the DC level and offset, the list mode and the
// over-voltage protection level, each with its value after "*RST"; the protection's maximum, which
// "*RST" keeps.
#pragma once
#include <string>

namespace zk::sim {

class SimSource;

// The highest over-voltage protection level, kept through "*RST" (volts).
inline constexpr double kDefaultMaxProtection = 600.0;
inline constexpr char kMaxProtectionKey[] = "VOLT:PROT:MAX";

// "FREQ? MIN|MAX" beside the plain query of the stored frequency, and the settings above.
void InstallPhaseRows(SimSource& source);

} // namespace zk::sim
