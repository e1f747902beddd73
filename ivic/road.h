// The road of one exported function, as adapters that each function's body plugs into:
//   1. its pointers, inputs and results, are checked in parameter order (CheckOutputs; the generated
//      functions' argument objects), its counts and sizes too (CheckCount), before anything else, so
//      a refused call reaches no driver, simulated or not;
//   2. the interface is fetched: the driver's (CallOnDriver), every selected phase's (CallOnPhases,
//      fan-out) or the first selected phase's (CallOnFirstPhase);
//   3. the call converts its inputs, calls the member and returns its HRESULT, which becomes the
//      status (StatusFromHResult) right after the call, on the same thread;
//   4. results are copied only when the status is not negative, and CombineStatus returns the
//      member's status if non-zero, else the copy's.
// Nothing escapes as an exception: CallGuarded ends every export, an allocation failure becoming
// 0xBFFA0056 "Could not allocate necessary memory.".
#pragma once
#include "base/hresult.h"
#include "base/resource.h"
#include "ivic/selector.h"
#include "ivic/session.h"
#include "ivic/status.h"
#include <string>
#include <utility>
#include <vector>

namespace zk::ivic {

struct OutputParameter {
    const void* pointer;
    const char* name;
};

// 0 when every pointer is set, else 0xBFFA0058 naming the first null one.
inline ViStatus CheckOutputs(ViSession vi, std::initializer_list<OutputParameter> outputs)
{
    for (const OutputParameter& out : outputs)
        if (!out.pointer) return NullParameter(vi, out.name);
    return VI_SUCCESS;
}

// A negative count or array size is refused before any COM call (0xBFFA0010, naming it).
inline ViStatus CheckCount(ViSession vi, ViInt32 count, const char* name)
{
    if (count >= 0) return VI_SUCCESS;
    return SetErrorWithDescription(vi, kStatusInvalidValue,
                                   "Invalid value (" + std::to_string(count) + ") for parameter " + name + ".");
}

// The member's status unless it is 0, else the result copy's (0 or a cut string's needed size).
inline ViStatus CombineStatus(ViStatus status, ViStatus copied) { return status ? status : copied; }

// call(I*) -> HRESULT on the session's driver object; then results(status) when the status is not
// negative, its value combined.
template <typename I, typename Call, typename Results>
ViStatus CallOnDriver(ViSession vi, Call call, Results results)
{
    ComPtr<I> target;
    if (const ViStatus status = GetDriverInterface(vi, target)) return status;
    const ViStatus status = StatusFromHResult(vi, call(target.get()));
    return status < 0 ? status : CombineStatus(status, results());
}

template <typename I, typename Call>
ViStatus CallOnDriver(ViSession vi, Call call)
{
    return CallOnDriver<I>(vi, call, [] { return VI_SUCCESS; });
}

// Fan-out: call(I*) on every selected phase in order; the first non-zero status (a warning
// included) ends the loop and is returned, the phases done before it staying done.
template <typename I, typename Call>
ViStatus CallOnPhases(ViSession vi, const char* channelName, Call call)
{
    PhaseList<I> phases;
    if (const ViStatus status = GetPhaseInterfaces(vi, channelName, true, phases)) return status;
    for (size_t i = 0; i < phases.size(); ++i)
        if (const ViStatus status = StatusFromHResult(vi, call(phases[i].get()))) return status;
    return VI_SUCCESS;
}

// Single phase: every name of the selector resolved, the member called on the first.
template <typename I, typename Call, typename Results>
ViStatus CallOnFirstPhase(ViSession vi, const char* channelName, Call call, Results results)
{
    PhaseList<I> phases;
    if (const ViStatus status = GetPhaseInterfaces(vi, channelName, false, phases)) return status;
    const ViStatus status = StatusFromHResult(vi, call(phases.front().get()));
    return status < 0 ? status : CombineStatus(status, results());
}

// The body of an export: its exceptions become statuses.
template <typename Body>
ViStatus CallGuarded(ViSession vi, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        const HRESULT hr = HrFromCaughtException();
        try {
            if (hr == E_OUTOFMEMORY)
                return SetErrorWithDescription(vi, kStatusOutOfMemory, "Could not allocate necessary memory.");
        } catch (...) {
        }
        return hr == E_OUTOFMEMORY ? kStatusOutOfMemory : kStatusUnmapped;
    }
}

} // namespace zk::ivic
