// The system layer's classes over the driver class, compiled here once (see driver_object.h).
#include "module/driver_object.h"

namespace zk {

template class SystemImpl<ZelkorACPwr>;
template class InstrumentImpl<ZelkorACPwr>;
template class LimitsImpl<ZelkorACPwr>;
template class PowerOnSetupImpl<ZelkorACPwr>;
template class DisplayImpl<ZelkorACPwr>;
template class CalibrationImpl<ZelkorACPwr>;

} // namespace zk
