// The shape setters' hooks: the name checked against the instrument's name syntax, then sent in the
// setter's command.
#include "output/waveform.h"

namespace zk {

HRESULT OutputWaveformPutShapeHook(const HookCall& call, BSTR val) { return SendNameCommand(call.driver, "FUNC %$Bs", val); }

HRESULT OutputWaveformPutTriggeredShapeHook(const HookCall& call, BSTR val)
{
    return SendNameCommand(call.driver, "FUNC:TRIG %$Bs", val);
}

} // namespace zk
