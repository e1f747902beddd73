// The avionics test suites' classes over the driver class, compiled here once (see driver_object.h).
#include "module/driver_object.h"

namespace zk {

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
