// The driver class's creation function, for units that need the object and not the class (the DLL's
// class factory, the test rigs): aggregation supported, as CoCreateInstance's. And the driver core
// behind an object it made, for the units that look behind the interfaces (tests, benchmarks) without
// compiling the class, which brings every interface with it.
#pragma once
#include <objbase.h>

namespace zk {

class CDriver;

[[nodiscard]] HRESULT CreateDriverObject(IUnknown* outer, REFIID iid, void** out) noexcept;
// The driver core of an object CreateDriverObject made (or of a class derived from the driver class),
// reached through any of its interfaces; valid while the caller holds the object.
CDriver& DriverOf(IUnknown* driver) noexcept;

} // namespace zk
