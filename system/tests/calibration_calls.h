// The calibration tables shared by the scripted and the socket runs.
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
extern const std::vector<CalibrationRead> kCalibrationReads;

// A method (or the password's setter): the command it sends, and its result while simulating.
struct CalibrationCall {
    const char* name;
    HRESULT (*call)(IZelkorACPwrCalibration* calibration);
    const char* wire;
    HRESULT simulated;
};
extern const std::vector<CalibrationCall> kCalibrationCalls;

ComPtr<IZelkorACPwrCalibration> Calibration(IUnknown* driver);

} // namespace zk::test
