#include "system/calibration.h"
#include "io/io_session.h"

namespace zk {

HRESULT CalibrationReadHook(const HookCall& call, double* val)
{
    IIoSession& io = call.driver.Io();
    RETURN_IF_FAILED(io.WriteQueryNoPoll(call.command, kKeepTimeout));
    call.driver.SettlingPause();
    double reading = 0.0;
    RETURN_IF_FAILED(io.ReadNumber(&reading, true, kKeepTimeout));
    *val = reading;
    return S_OK;
}

} // namespace zk
