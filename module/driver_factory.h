// The driver class's creation function, for units that need the object and not the class (the DLL's
// class factory, the test rigs): aggregation supported, as CoCreateInstance's.
#pragma once
#include <objbase.h>

namespace zk {

HRESULT CreateDriverObject(IUnknown* outer, REFIID iid, void** out) noexcept;

} // namespace zk
