// The simulated source's power-on setup, front-panel display and calibration commands, added as rows
// to a source.
#pragma once
#include <string>

namespace zk::sim {

class SimSource;

// The power-on setup ("PONS:<setting>" and its query): each setting keeps the last value it accepted
// and answers its default until then; "*RST" leaves them alone, as the instrument keeps its setup.
// A value it does not accept is a parameter error, the setting unchanged.
void InstallPowerOnRows(SimSource& source);

// The display: "DISP" (on or off), "DISP:MODE" (NORM or TEXT) and "DISP:TEXT" with a quoted string,
// answered in quotes with embedded quotes doubled; "*RST" brings the defaults back.
void InstallDisplayRows(SimSource& source);

// Calibration: a lock opened by "CAL:PASS" with the password the test set (none set: it never
// opens); until then every non-query "CAL" command is an execution error. The coefficient reads
// ("CAL:MEAS:...?", "CAL:VOLT?"), the phase coefficient and external gain ("CAL:PHAS", "CAL:EXT"), the
// external input's level and offset, and the dates ("CAL:LAST", "CAL:NEXT", quoted strings), all kept
// through "*RST".
void InstallCalibrationRows(SimSource& source);
// The password "CAL:PASS" must carry, compared as a number.
void SetCalibrationPassword(SimSource& source, const std::string& password);

// What the source answers to the coefficient reads before any calibration.
inline constexpr char kSimCurrentCoefficient[] = "-2471.5";
inline constexpr char kSimSinglePhaseCurrentCoefficient[] = "-2470.25";
inline constexpr char kSimActualVoltageCoefficient[] = "149.75";
inline constexpr char kSimOutputVoltageCoefficient[] = "73.5";
inline constexpr char kSimExternalOffset[] = "0.0125";

} // namespace zk::sim
