// What the class hooks of a phase need of the phase object beyond its node: which phase it stands
// for, the selection of any one phase (the phase-to-phase voltage selects the others), and the state
// of the over-voltage emulation, which only the phase object keeps. The frame hands it to them with
// the call (HookCall::phase), from the node's own typed face (CNode::AsPhaseObject).
#pragma once
#include <windows.h>
#include "core/node.h"

namespace zk {

// The emulated over-voltage switch: the protection counts as off while the instrument's level stands
// at its maximum; the limit is the level it gets when switched on.
struct OvpState {
    double maxLevel = 600.0;  // volts: the instrument's highest over-voltage protection level
    double limit = 600.0;     // volts: the level the protection has while on
    bool enabled = false;
};

class PhaseObject {
public:
    static constexpr long kAllPhases = -1;
    // 0 to 2, or kAllPhases.
    virtual long Phase() const noexcept = 0;
    // The outputs uncoupled and that phase made active, through the driver's instrument members.
    [[nodiscard]] virtual HRESULT SelectPhase(long phase) = 0;
    // Read and written under the phase's lock only.
    virtual OvpState& Ovp() noexcept = 0;

protected:
    ~PhaseObject() = default;
};

} // namespace zk
