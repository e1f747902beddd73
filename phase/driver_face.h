// The driver's interface for a class hook's nested member: each call through it runs that member's
// whole frame on the driver (its lock re-entered, its own trace record, its own simulation step), so
// an error it reports names that member.
#pragma once
#include "base/resource.h"
#include "core/frame.h"

namespace zk {

template <class I>
HRESULT DriverFace(CNode& node, ComPtr<I>& face)
{
    return static_cast<IUnknown&>(Frame::DriverOf(node)).QueryInterface(__uuidof(I), face.put_void());
}

} // namespace zk
