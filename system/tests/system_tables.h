// The system folder's tables and runners of its own, run against the script in the folder's program
// and against the simulated source by its socket cases.
#pragma once
#include "output/tests/output_rig.h"
#include <string>
#include <vector>

namespace zk::test {

extern const std::vector<PropertyCase> kPowerOnSetup;
extern const std::vector<PropertyCase> kDisplay;
extern const std::vector<PropertyCase> kCalibration;

// The display's text: what a set sends, what the instrument answers to the query and the text read.
struct TextCase {
    const wchar_t* text;
    const char* wire;
    const char* reply;  // without the terminator
    const wchar_t* read;
};
extern const std::vector<TextCase> kDisplayText;

// Each text set and read back on a driver talking to the instrument. With `script` the reply is
// queued; otherwise the instrument answers from what it was sent.
void RunTextRoundTrips(Instrument& instrument, const std::vector<TextCase>& cases, bool script);

} // namespace zk::test
