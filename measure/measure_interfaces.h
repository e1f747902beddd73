// The status and trigger interfaces this layer implements, as the driver class takes them: for each
// interface an overload of ImplementationOf names the class template (over the driver class) that
// implements its members, and the driver class derives from that in place of the bare interface.
// Declarations only: nothing here is called.
#pragma once
#include "measure/status.h"
#include "measure/trigger.h"
#include "ZelkorACPwr/IZelkorACPwrStatus.h"
#include "ZelkorACPwr/IZelkorACPwrStatusOperation.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionable.h"
#include "ZelkorACPwr/IZelkorACPwrStatusQuestionablePhaseSpecific.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStandardEvent.h"
#include "ZelkorACPwr/IZelkorACPwrStatusStatusByte.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerSynchronous.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"

namespace zk {

class ZelkorACPwr;

template <class T>
struct MeasureLayer {
    using type = T;
};

MeasureLayer<StatusImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrStatus*);
MeasureLayer<StatusOperationImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrStatusOperation*);
MeasureLayer<StatusQuestionableImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrStatusQuestionable*);
MeasureLayer<StatusQuestionablePhaseSpecificImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrStatusQuestionablePhaseSpecific*);
MeasureLayer<StatusStandardEventImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrStatusStandardEvent*);
MeasureLayer<StatusStatusByteImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrStatusStatusByte*);
MeasureLayer<TriggerImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrTrigger*);
MeasureLayer<TriggerTransientImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrTriggerTransient*);
MeasureLayer<TriggerSynchronousImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrTriggerSynchronous*);
MeasureLayer<TriggerAcquisitionImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrTriggerAcquisition*);

} // namespace zk
