// The simulated source's limits and the output levels it holds to them, as the instrument does.
//
// The limits are what its limit queries answer ("LIM:VOLT:LOW?", "LIM:VOLT:HIGH?", "LIM:CURR?",
// "LIM:FREQ:LOW?", "LIM:FREQ:HIGH?", sim_system.cpp; "FREQ? MIN|MAX", sim_phases.cpp): a 150 V and a
// 300 V range, 5 A, 16 Hz to 1 kHz, the driver's simulated limits too, until a test stores others under
// the query's header (SetSetting("LIM:CURR", "7.5")). Every identity gets them: the source has one
// set of limits, not one per model. The program's help names these ranges (main.cpp).
//
// The levels and their ranges, per output (the frequency is common to all outputs, sim_outputs.cpp):
//   "VOLT", "VOLT:TRIG"  the AC level and its triggered value: 0 V to the top of the highest range
//   "FREQ", "FREQ:TRIG"  the frequency and its triggered value: the lowest to the highest frequency
//   "CURR"               the current limit: 0 A to the maximum current
// A level outside its range is refused: "-222,"Data out of range"" on the error queue, the execution
// error bit (16) in the event status register, the level unchanged. A text that is no number is
// "-104,"Data type error"", none at all "-109,"Missing parameter"" (command errors, bit 32). Long
// forms ("VOLTage 120") set the same level. Their queries answer the level as it was sent; before the
// first write (and again after "*RST") "VOLT?" answers the level each output starts with and "CURR?"
// the maximum current, "FREQ?" its own row's 60 Hz (sim_phases.cpp), the triggered values nothing.
#pragma once

namespace zk::sim {

// The AC level every output starts with: what it measures (measurements.h) and "VOLT?" answers until
// the first "VOLT". The current limit starts at the maximum current: at 0 A the outputs would deliver
// nothing at this level, which they measure driving their load.
inline constexpr double kStartVoltage = 120.0;

class SimSource;

// A limit: the header of its query (without "?") under which it is kept, and its answer until a
// test sets it. The voltage ranges are lists, one value per output.
struct Limit {
    const char* key;
    const char* initial;
};
inline constexpr Limit kLowVoltageRanges{"LIM:VOLT:LOW", "150,150,150"};
inline constexpr Limit kHighVoltageRanges{"LIM:VOLT:HIGH", "300,300,300"};
inline constexpr Limit kMaxCurrent{"LIM:CURR", "5"};
inline constexpr Limit kMinFrequency{"LIM:FREQ:LOW", "16"};
inline constexpr Limit kMaxFrequency{"LIM:FREQ:HIGH", "1000"};

void InstallLevelRows(SimSource& source);

} // namespace zk::sim
