#include "phase/ramps.h"
#include "base/resource.h"
#include "format/engine_util.h"
#include "phase/driver_face.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"
#include <cmath>

namespace zk::phase {

namespace {

// SCPI's infinity: the first point is reached at once.
constexpr double kAtOnce = 9.9e+37;
constexpr double kFirstDwell = 0.001;

// A two-point list for one list member.
HRESULT NewPoints(const double (&points)[2], UniqueSafeArray& array)
{
    array.reset(SafeArrayCreateVector(VT_R8, 0, 2));
    if (!array) return E_OUTOFMEMORY;
    fmt::SafeArrayData data;
    RETURN_IF_FAILED(data.Lock(array.get()));
    data.As<double>()[0] = points[0];
    data.As<double>()[1] = points[1];
    return S_OK;
}

// The refusals before anything is sent: a duration that is not positive (the frame has refused
// every value that is not finite).
HRESULT CheckDuration(CNode& node, const char* member, double duration)
{
    if (duration > 0.0) return S_OK;
    return node.ReportInvalidDoubleValue(member, "Duration", duration);
}

using SetList = HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputList::*)(SAFEARRAY**);

HRESULT SendList(IZelkorACPwrOutputList& list, SetList set, const double (&points)[2])
{
    UniqueSafeArray array;
    RETURN_IF_FAILED(NewPoints(points, array));
    SAFEARRAY* raw = array.get();
    return (list.*set)(&raw);
}

// Steps 7 to 11 and 13 shared by both ramps; `outputOn` adds the voltage ramp's step 12.
HRESULT RunList(CNode& node, IZelkorACPwrOutputList& list, const RampLists& lists, bool outputOn)
{
    CDriver& driver = Frame::DriverOf(node);
    RETURN_IF_FAILED(SendList(list, &IZelkorACPwrOutputList::SetDwellTimes, lists.dwell));
    RETURN_IF_FAILED(list.put_StepMode(ZelkorACPwrListStepModeAuto));
    RETURN_IF_FAILED(list.put_Count(1));
    RETURN_IF_FAILED(driver.SendCommand(CStrA("SOUR:LIST:MODE EOT")));
    ComPtr<IZelkorACPwrTriggerTransient> transient;
    RETURN_IF_FAILED(DriverFace(node, transient));
    RETURN_IF_FAILED(transient->put_Source(ZelkorACPwrTransientTriggerSourceImmediate));
    if (outputOn) {
        ComPtr<IZelkorACPwrOutput> output;
        RETURN_IF_FAILED(DriverFace(node, output));
        RETURN_IF_FAILED(output->put_Enabled(VARIANT_TRUE));
    }
    return driver.SendCommand(CStrA("INIT"));
}

} // namespace

RampLists MakeRampLists(double start, double end, double duration)
{
    return RampLists{{start, end}, {kAtOnce, (end - start) / duration}, {kFirstDwell, duration}};
}

HRESULT RampVoltageHook(CNode& node, double StartVoltage, double EndVoltage, double Duration)
{
    RETURN_IF_FAILED(CheckDuration(node, "RampVoltage", Duration));
    if (node.GetSimulateOption()) return S_OK;
    const RampLists lists = MakeRampLists(StartVoltage, EndVoltage, Duration);
    RETURN_IF_FAILED(node.SelectOwnPhase(false));
    ComPtr<IZelkorACPwrOutputVoltage> voltage;
    RETURN_IF_FAILED(DriverFace(node, voltage));
    RETURN_IF_FAILED(voltage->put_Mode(ZelkorACPwrOutputVoltageModeList));
    RETURN_IF_FAILED(voltage->put_SlewMode(ZelkorACPwrOutputVoltageModeList));
    ComPtr<IZelkorACPwrOutputList> list;
    RETURN_IF_FAILED(DriverFace(node, list));
    RETURN_IF_FAILED(SendList(*list.get(), &IZelkorACPwrOutputList::SetVoltageList, lists.level));
    RETURN_IF_FAILED(SendList(*list.get(), &IZelkorACPwrOutputList::SetVoltageSlewList, lists.slew));
    return RunList(node, *list.get(), lists, true);
}

HRESULT RampFrequencyHook(CNode& node, double StartFrequency, double EndFrequency, double Duration)
{
    RETURN_IF_FAILED(CheckDuration(node, "RampFrequency", Duration));
    if (node.GetSimulateOption()) return S_OK;
    const RampLists lists = MakeRampLists(StartFrequency, EndFrequency, Duration);
    ComPtr<IZelkorACPwrOutputFrequency> frequency;
    RETURN_IF_FAILED(DriverFace(node, frequency));
    RETURN_IF_FAILED(frequency->put_Mode(ZelkorACPwrOuputFrequencyModeList));
    RETURN_IF_FAILED(frequency->put_SlewMode(ZelkorACPwrOutputFrequencySlewModeList));
    ComPtr<IZelkorACPwrOutputList> list;
    RETURN_IF_FAILED(DriverFace(node, list));
    RETURN_IF_FAILED(SendList(*list.get(), &IZelkorACPwrOutputList::SetFrequencyList, lists.level));
    RETURN_IF_FAILED(SendList(*list.get(), &IZelkorACPwrOutputList::SetFrequencySlewList, lists.slew));
    return RunList(node, *list.get(), lists, false);
}

HRESULT AbortRampHook(CNode& node)
{
    if (node.GetSimulateOption()) return S_OK;
    ComPtr<IZelkorACPwrTrigger> trigger;
    RETURN_IF_FAILED(DriverFace(node, trigger));
    return trigger->Abort();
}

HRESULT RampBusyHook(CNode& node, VARIANT_BOOL* val)
{
    ComPtr<IZelkorACPwrTrigger> trigger;
    RETURN_IF_FAILED(DriverFace(node, trigger));
    ZelkorACPwrTriggerStateEnum state = ZelkorACPwrTriggerStateIdle;
    RETURN_IF_FAILED(trigger->get_State(&state));
    *val = state == ZelkorACPwrTriggerStateBusy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CurrentRampNotSupportedHook(CNode& node, double, double, double)
{
    return Frame::DriverOf(node).Reporter().ReportCurrentMethodNotSupported(CStrA());
}

HRESULT AbortCurrentRampHook(CNode& node)
{
    return Frame::DriverOf(node).Reporter().ReportCurrentMethodNotSupported(CStrA());
}

HRESULT NeverOnHook(CNode&, VARIANT_BOOL* val)
{
    *val = VARIANT_FALSE;
    return S_OK;
}

} // namespace zk::phase
