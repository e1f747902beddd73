// The measurement interfaces this layer implements, as the driver class takes them: for each interface
// an overload of ImplementationOf names the class template (over the driver class) that implements its
// members (see core/driver_object.h). Declarations only: nothing here is called.
#pragma once
#include "measure/array.h"
#include "measure/harmonics.h"
#include "measure/measurement.h"
#include "measure/watt_hour_meter.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"
#include "ZelkorACPwr/IZelkorACPwrWattHourMeter.h"

namespace zk {

class ZelkorACPwr;

template <class T>
struct MeasurementLayer {
    using type = T;
};

MeasurementLayer<MeasurementImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMeasurement*);
MeasurementLayer<MeasurementHarmonicsImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMeasurementHarmonics*);
MeasurementLayer<MeasurementArrayImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrMeasurementArray*);
MeasurementLayer<WattHourMeterImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrWattHourMeter*);

} // namespace zk
