// The shape setters' hooks: the name checked against the instrument's name syntax, then sent in the
// setter's command.
#include "output/waveform.h"

namespace zk {

HRESULT OutputWaveformPutShapeHook(CNode& node, BSTR val) { return SendNameCommand(Frame::DriverOf(node), "FUNC %$Bs", val); }

HRESULT OutputWaveformPutTriggeredShapeHook(CNode& node, BSTR val)
{
    return SendNameCommand(Frame::DriverOf(node), "FUNC:TRIG %$Bs", val);
}

} // namespace zk
