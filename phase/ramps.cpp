#include "phase/ramps.h"
#include "base/resource.h"
#include "format/engine_util.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrTrigger.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerTransient.h"
#include <cmath>

namespace zk {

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

// A ramp's arguments as the caller named them: the member, then the start, end and duration.
struct RampNames {
    const char* member;
    const char* start;
    const char* end;
};

// The refusals before anything is sent, also while simulating (the frame has refused every value that
// is not finite): a duration that is not positive, and arguments whose slew point is no number, as
// a span wider than a double holds or a duration too short for the span gives. Each names the
// caller's member and the argument to change, with its value.
HRESULT CheckRamp(const HookCall& call, const RampNames& names, double start, double end, double duration, const RampLists& lists)
{
    if (!(duration > 0.0)) return call.node.ReportInvalidDoubleValue(names.member, "Duration", duration);
    if (std::isfinite(lists.slew[1])) return S_OK;
    const bool span = !std::isfinite(end - start);
    CStrA detail(span ? "The ramp's span, " : "The ramp's slew rate, (");
    detail += names.end;
    detail += " - ";
    detail += names.start;
    detail += span ? ", is not a finite number." : ") / Duration, is not a finite number.";
    return call.driver.Reporter().ReportInvalidDouble(names.member, span ? names.end : "Duration", span ? end : duration,
                                                      CStrA("%.15g"), detail);
}

using SetList = HRESULT (STDMETHODCALLTYPE IZelkorACPwrOutputList::*)(SAFEARRAY**);

HRESULT SendList(const HookCall& call, SetList set, const double (&points)[2])
{
    UniqueSafeArray array;
    RETURN_IF_FAILED(NewPoints(points, array));
    SAFEARRAY* raw = array.get();
    return call.AskDriver(set, &raw);
}

// Steps 7 to 11 and 13 shared by both ramps; `outputOn` adds the voltage ramp's step 12.
HRESULT RunList(const HookCall& call, const RampLists& lists, bool outputOn)
{
    CDriver& driver = call.driver;
    RETURN_IF_FAILED(SendList(call, &IZelkorACPwrOutputList::SetDwellTimes, lists.dwell));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputList::put_StepMode, ZelkorACPwrListStepModeAuto));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputList::put_Count, 1));
    RETURN_IF_FAILED(driver.SendCommand(CStrA("SOUR:LIST:MODE EOT")));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrTriggerTransient::put_Source, ZelkorACPwrTransientTriggerSourceImmediate));
    if (outputOn) {
        RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutput::put_Enabled, VARIANT_TRUE));
    }
    return driver.SendCommand(CStrA("INIT"));
}

} // namespace

RampLists MakeRampLists(double start, double end, double duration)
{
    return RampLists{{start, end}, {kAtOnce, (end - start) / duration}, {kFirstDwell, duration}};
}

HRESULT IviOutputPhaseRampVoltageHook(const HookCall& call, double StartVoltage, double EndVoltage, double Duration)
{
    const RampLists lists = MakeRampLists(StartVoltage, EndVoltage, Duration);
    RETURN_IF_FAILED(CheckRamp(call, {"RampVoltage", "StartVoltage", "EndVoltage"}, StartVoltage, EndVoltage, Duration, lists));
    if (call.node.GetSimulateOption()) return S_OK;
    RETURN_IF_FAILED(call.node.SelectOwnPhase(false));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::put_Mode, ZelkorACPwrOutputVoltageModeList));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputVoltage::put_SlewMode, ZelkorACPwrOutputVoltageModeList));
    RETURN_IF_FAILED(SendList(call, &IZelkorACPwrOutputList::SetVoltageList, lists.level));
    RETURN_IF_FAILED(SendList(call, &IZelkorACPwrOutputList::SetVoltageSlewList, lists.slew));
    return RunList(call, lists, true);
}

HRESULT IviOutputPhasesRampFrequencyHook(const HookCall& call, double StartFrequency, double EndFrequency, double Duration)
{
    const RampLists lists = MakeRampLists(StartFrequency, EndFrequency, Duration);
    RETURN_IF_FAILED(CheckRamp(call, {"RampFrequency", "StartFrequency", "EndFrequency"}, StartFrequency, EndFrequency, Duration,
                               lists));
    if (call.node.GetSimulateOption()) return S_OK;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputFrequency::put_Mode, ZelkorACPwrOuputFrequencyModeList));
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrOutputFrequency::put_SlewMode, ZelkorACPwrOutputFrequencySlewModeList));
    RETURN_IF_FAILED(SendList(call, &IZelkorACPwrOutputList::SetFrequencyList, lists.level));
    RETURN_IF_FAILED(SendList(call, &IZelkorACPwrOutputList::SetFrequencySlewList, lists.slew));
    return RunList(call, lists, false);
}

HRESULT IviAbortRampHook(const HookCall& call)
{
    if (call.node.GetSimulateOption()) return S_OK;
    return call.AskDriver(&IZelkorACPwrTrigger::Abort);
}

HRESULT IviRampBusyHook(const HookCall& call, VARIANT_BOOL* val)
{
    ZelkorACPwrTriggerStateEnum state = ZelkorACPwrTriggerStateIdle;
    RETURN_IF_FAILED(call.AskDriver(&IZelkorACPwrTrigger::get_State, &state));
    *val = state == ZelkorACPwrTriggerStateBusy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT IviOutputPhaseRampCurrentHook(const HookCall& call, double, double, double)
{
    return call.driver.Reporter().ReportCurrentMethodNotSupported(CStrA());
}

HRESULT IviOutputPhaseAbortCurrentRampHook(const HookCall& call)
{
    return call.driver.Reporter().ReportCurrentMethodNotSupported(CStrA());
}

HRESULT IviNeverOnHook(const HookCall&, VARIANT_BOOL* val)
{
    *val = VARIANT_FALSE;
    return S_OK;
}

} // namespace zk
