// The system, measurement, status, trigger and avionics layers' classes over the driver class, compiled
// here once (see driver_object.h), beside the output layer's (driver_output_members.cpp) and the class's
// own members (driver_object.cpp).
#include "module/driver_object.h"

namespace zk {

// An explicit instantiation generates each ordinary member whose definition is visible here,
// whether or not anything calls it, so a member without callers still has to compile against
// ZelkorACPwr.
template class SystemImpl<ZelkorACPwr>;
template class InstrumentImpl<ZelkorACPwr>;
template class LimitsImpl<ZelkorACPwr>;
template class PowerOnSetupImpl<ZelkorACPwr>;
template class DisplayImpl<ZelkorACPwr>;
template class CalibrationImpl<ZelkorACPwr>;
template class MeasurementImpl<ZelkorACPwr>;
// A nested interface's class is a template of its own: instantiating MeasurementImpl does not
// generate the members of MeasurementHarmonicsImpl, so a new nested class needs its own line.
template class MeasurementHarmonicsImpl<ZelkorACPwr>;
template class MeasurementArrayImpl<ZelkorACPwr>;
template class WattHourMeterImpl<ZelkorACPwr>;
template class StatusImpl<ZelkorACPwr>;
template class StatusOperationImpl<ZelkorACPwr>;
template class StatusQuestionableImpl<ZelkorACPwr>;
template class StatusQuestionablePhaseSpecificImpl<ZelkorACPwr>;
template class StatusStandardEventImpl<ZelkorACPwr>;
template class StatusStatusByteImpl<ZelkorACPwr>;
// The order of these lines has no effect on the driver object; its bases are constructed in the
// order the class declares them.
template class TriggerImpl<ZelkorACPwr>;
template class TriggerTransientImpl<ZelkorACPwr>;
template class TriggerSynchronousImpl<ZelkorACPwr>;
template class TriggerAcquisitionImpl<ZelkorACPwr>;
template class DO160Impl<ZelkorACPwr>;
template class DO160NormalImpl<ZelkorACPwr>;
template class DO160EmergencyImpl<ZelkorACPwr>;
template class DO160AbnormalImpl<ZelkorACPwr>;
template class MIL704Impl<ZelkorACPwr>;
template class MIL704SteadyStateImpl<ZelkorACPwr>;
template class MIL704TransientImpl<ZelkorACPwr>;
template class MIL704AbnormalImpl<ZelkorACPwr>;
template class MIL704EmergencyImpl<ZelkorACPwr>;
template class MS704Impl<ZelkorACPwr>;
template class MS704SteadyStateImpl<ZelkorACPwr>;
template class MS704AbnormalImpl<ZelkorACPwr>;
template class MS704EmergencyImpl<ZelkorACPwr>;
template class MS704PowerFailImpl<ZelkorACPwr>;
template class MS704TransferImpl<ZelkorACPwr>;

} // namespace zk
