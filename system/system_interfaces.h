// The system interfaces this layer implements, as the driver class takes them: for each interface
// an overload of ImplementationOf names the class template (over the driver class) that implements
// its members, and the driver class derives from that in place of the bare interface. Declarations
// only: nothing here is called.
#pragma once
#include "system/calibration.h"
#include "system/display.h"
#include "system/instrument.h"
#include "system/limits.h"
#include "system/power_on_setup.h"
#include "system/system.h"
#include "ZelkorACPwr/IZelkorACPwrCalibration.h"
#include "ZelkorACPwr/IZelkorACPwrDisplay.h"
#include "ZelkorACPwr/IZelkorACPwrInstrument.h"
#include "ZelkorACPwr/IZelkorACPwrLimits.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrSystemPowerOnSetup.h"

namespace zk {

class ZelkorACPwr;

template <class T>
struct SystemLayer {
    using type = T;
};

SystemLayer<SystemImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrSystem*);
SystemLayer<InstrumentImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrInstrument*);
SystemLayer<LimitsImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrLimits*);
SystemLayer<PowerOnSetupImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrSystemPowerOnSetup*);
SystemLayer<DisplayImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrDisplay*);
SystemLayer<CalibrationImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrCalibration*);

} // namespace zk
