// The driver's interface for the phase object's own steps outside any hook (its selection, the levels
// Initialize reads): each call through it runs that member's whole frame on the driver (its lock
// re-entered, its own trace record, its own simulation step), so an error it reports names that
// member. Hooks are given the same through HookCall::AskDriver.
#pragma once
#include "base/resource.h"
#include "core/frame.h"

namespace zk {

template <class I>
[[nodiscard]] HRESULT DriverFace(CNode& node, ComPtr<I>& face)
{
    return static_cast<IUnknown&>(Frame::DriverOf(node)).QueryInterface(__uuidof(I), face.put_void());
}

} // namespace zk
