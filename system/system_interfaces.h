// The system interfaces this layer implements, as the driver class takes them: for each interface
// an overload of ImplementationOf names the class template (over the driver class) that implements
// its members, and the driver class derives from that in place of the bare interface. Declarations
// only: nothing here is called.
#pragma once
#include "system/instrument.h"
#include "system/limits.h"
#include "system/system.h"

namespace zk {

class ZelkorACPwr;

template <class T>
struct SystemLayer {
    using type = T;
};

SystemLayer<SystemImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrSystem*);
SystemLayer<InstrumentImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrInstrument*);
SystemLayer<LimitsImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrLimits*);

} // namespace zk
