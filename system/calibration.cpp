#include "system/calibration.h"
#include "io/io_session.h"

namespace zk {

HRESULT CalibrationReadHook(const HookCall& call, double* val)
{
    CDriver& driver = call.driver;
    // The settling pause and the family pattern are the driver object's, beside its session node.
    auto* host = dynamic_cast<IMeasurementHost*>(&driver);
    if (!host) return E_NOINTERFACE;
    IIoSession& io = driver.Io();
    RETURN_IF_FAILED(io.WriteQueryNoPoll(call.command, kKeepTimeout));
    SettlingPause(*host);
    double reading = 0.0;
    RETURN_IF_FAILED(io.ReadNumber(&reading, true, kKeepTimeout));
    *val = reading;
    return S_OK;
}

} // namespace zk
