// The calibration tables shared by the scripted and the socket runs, defined in the calibration test
// file's namespace.
#pragma once
#include "system/tests/system_tables.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"

namespace zk::test {

// A read of the calibration interface: its simulated value, its query, and whether it waits for the
// instrument's settling time between query and reply.
struct CalibrationRead {
    const char* name;
    HRESULT (STDMETHODCALLTYPE IZelkorACPwrCalibration::*get)(double*);
    double simulated;
    const char* query;
    bool settles;
};
namespace system_calibration { extern const std::vector<CalibrationRead> kCalibrationReads; }
using system_calibration::kCalibrationReads;

// A method (or the password's setter): the command it sends, and its result while simulating.
struct CalibrationCall {
    const char* name;
    HRESULT (*call)(IZelkorACPwrCalibration* calibration);
    const char* wire;
    HRESULT simulated;
};
namespace system_calibration {
extern const std::vector<CalibrationCall> kCalibrationCalls;
ComPtr<IZelkorACPwrCalibration> Calibration(IUnknown* driver);
} // namespace system_calibration
using system_calibration::kCalibrationCalls;
using system_calibration::Calibration;

} // namespace zk::test
