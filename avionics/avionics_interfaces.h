// The avionics test suites' interfaces as the driver class takes them: for each interface an
// overload of ImplementationOf names the class template (over the driver class) that implements its
// members, and the driver class derives from that in place of the bare interface. Declarations only:
// nothing here is called.
#pragma once
#include "avionics/do160.h"
#include "avionics/mil704.h"
#include "avionics/ms704.h"
#include "ZelkorACPwr/IZelkorACPwrDO160.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrDO160Normal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMIL704Transient.h"
#include "ZelkorACPwr/IZelkorACPwrMS704.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Abnormal.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Emergency.h"
#include "ZelkorACPwr/IZelkorACPwrMS704PowerFail.h"
#include "ZelkorACPwr/IZelkorACPwrMS704SteadyState.h"
#include "ZelkorACPwr/IZelkorACPwrMS704Transfer.h"

namespace zk {

class ZelkorACPwr;

template <class T>
struct AvionicsLayer {
    using type = T;
};

AvionicsLayer<DO160Impl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrDO160*);
AvionicsLayer<DO160NormalImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrDO160Normal*);
AvionicsLayer<DO160EmergencyImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrDO160Emergency*);
AvionicsLayer<DO160AbnormalImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrDO160Abnormal*);
AvionicsLayer<MIL704Impl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMIL704*);
AvionicsLayer<MIL704SteadyStateImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMIL704SteadyState*);
AvionicsLayer<MIL704TransientImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMIL704Transient*);
AvionicsLayer<MIL704AbnormalImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMIL704Abnormal*);
AvionicsLayer<MIL704EmergencyImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMIL704Emergency*);
AvionicsLayer<MS704Impl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMS704*);
AvionicsLayer<MS704SteadyStateImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMS704SteadyState*);
AvionicsLayer<MS704AbnormalImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMS704Abnormal*);
AvionicsLayer<MS704EmergencyImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMS704Emergency*);
AvionicsLayer<MS704PowerFailImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMS704PowerFail*);
AvionicsLayer<MS704TransferImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMS704Transfer*);

} // namespace zk
