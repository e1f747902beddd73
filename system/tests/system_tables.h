// The system folder's tables and runners of its own, run against the script in the folder's program
// and against the simulated source by its socket cases.
#pragma once
#include "output/tests/output_rig.h"
#include <string>
#include <vector>

namespace zk::test {

// Each defined in its test file's namespace, as the output folder's tables are.
namespace system_power_on_setup { extern const std::vector<PropertyCase> kPowerOnSetup; }
namespace system_display { extern const std::vector<PropertyCase> kDisplay; }
namespace system_calibration { extern const std::vector<PropertyCase> kCalibration; }
using system_power_on_setup::kPowerOnSetup;
using system_display::kDisplay;
using system_calibration::kCalibration;

// The display's text: what a set sends, what the instrument answers to the query and the text read.
struct TextCase {
    const wchar_t* text;
    const char* wire;
    const char* reply;  // without the terminator
    const wchar_t* read;
};
namespace system_display {
extern const std::vector<TextCase> kDisplayText;

// Each text set and read back on a driver talking to the instrument. With `script` the reply is
// queued; otherwise the instrument answers from what it was sent.
void RunTextRoundTrips(Instrument& instrument, const std::vector<TextCase>& cases, bool script);
} // namespace system_display
using system_display::kDisplayText;
using system_display::RunTextRoundTrips;

} // namespace zk::test
