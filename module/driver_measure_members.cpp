// The measurement, status and trigger classes over the driver class, compiled here once (see
// driver_object.h).
#include "module/driver_object.h"

namespace zk {

template class MeasurementImpl<ZelkorACPwr>;
template class MeasurementHarmonicsImpl<ZelkorACPwr>;
template class MeasurementArrayImpl<ZelkorACPwr>;
template class WattHourMeterImpl<ZelkorACPwr>;
template class StatusImpl<ZelkorACPwr>;
template class StatusOperationImpl<ZelkorACPwr>;
template class StatusQuestionableImpl<ZelkorACPwr>;
template class StatusQuestionablePhaseSpecificImpl<ZelkorACPwr>;
template class StatusStandardEventImpl<ZelkorACPwr>;
template class StatusStatusByteImpl<ZelkorACPwr>;
template class TriggerImpl<ZelkorACPwr>;
template class TriggerTransientImpl<ZelkorACPwr>;
template class TriggerSynchronousImpl<ZelkorACPwr>;
template class TriggerAcquisitionImpl<ZelkorACPwr>;

} // namespace zk
