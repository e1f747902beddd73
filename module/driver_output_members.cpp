// The output layer's classes over the driver class, and the IVI class interfaces', compiled here once
// (see driver_object.h).
#include "module/driver_object.h"

namespace zk {

template class OutputImpl<ZelkorACPwr>;
template class OutputCurrentImpl<ZelkorACPwr>;
template class OutputFrequencyImpl<ZelkorACPwr>;
template class OutputPhaseImpl<ZelkorACPwr>;
template class OutputPulseImpl<ZelkorACPwr>;
template class OutputVoltageImpl<ZelkorACPwr>;
template class OutputImpedanceImpl<ZelkorACPwr>;
template class OutputInterharmonicsImpl<ZelkorACPwr>;
template class OutputListImpl<ZelkorACPwr>;
template class OutputWaveformImpl<ZelkorACPwr>;
template class OutputWaveformArbitraryImpl<ZelkorACPwr>;
template class IviACPwrOutputPhasesImpl<ZelkorACPwr>;
template class IviACPwrArbWaveformImpl<ZelkorACPwr>;
template class IviACPwrExternalSyncImpl<ZelkorACPwr>;

} // namespace zk
