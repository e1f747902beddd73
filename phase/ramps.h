// The voltage ramp of an output phase and the frequency ramp of the collection: a two-point transient
// list (the start at once, then a slew to the end over the duration) run once by the instrument's
// transient system on an immediate trigger. Nothing of a ramp is kept: whether one runs is the
// transient system's state (busy), and aborting one aborts that system, so every ramp, of any phase
// or of the frequency, shares the one busy state and the one abort. Current ramps are not offered.
//
// A ramp runs as one member call: the frame holds the driver's lock for its whole sequence, its two
// direct writes included, so no other thread's member comes between its steps. The members' rows are
// those of their interfaces, in output_phase.h and output_phases.h.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"

namespace zk {

// The points of a ramp's three lists: the level (start, end), the slew (at once, the signed rate that
// fills the duration) and the dwell (a moment, the duration).
struct RampLists {
    double level[2];
    double slew[2];
    double dwell[2];
};
RampLists MakeRampLists(double start, double end, double duration);

[[nodiscard]] HRESULT IviOutputPhaseRampVoltageHook(const HookCall& call, double StartVoltage, double EndVoltage, double Duration);
[[nodiscard]] HRESULT IviOutputPhasesRampFrequencyHook(const HookCall& call, double StartFrequency, double EndFrequency, double Duration);
// On the driver or a phase: the driver's transient system, no phase selected.
[[nodiscard]] HRESULT IviAbortRampHook(const HookCall& call);
[[nodiscard]] HRESULT IviRampBusyHook(const HookCall& call, VARIANT_BOOL* val);
// The current ramps, and under-voltage protection's switch reading: never on.
[[nodiscard]] HRESULT IviOutputPhaseRampCurrentHook(const HookCall& call, double Start, double End, double Duration);
[[nodiscard]] HRESULT IviOutputPhaseAbortCurrentRampHook(const HookCall& call);
[[nodiscard]] HRESULT IviNeverOnHook(const HookCall& call, VARIANT_BOOL* val);

} // namespace zk
