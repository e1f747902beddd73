// The classes the tests derive from the driver class are all defined in one unit (test_drivers.cpp), the
// only test unit that compiles the class, which brings every interface with it: an edit of the type
// library rebuilds that unit, not the tests. The tests reach them through these functions and through
// the scripted driver's (output/tests/output_rig.h) and the recording driver's (core/tests/recording_driver.h).
#pragma once
#include <objbase.h>
#include <functional>

namespace zk::test {

// A new driver object over its real I/O session (reference count 1) whose settling waits go to
// onPause instead of being slept.
[[nodiscard]] HRESULT NewPausingDriver(std::function<void(DWORD)> onPause, IUnknown** out);
// Whether the driver object's last identified model matched the family pattern.
bool MatchedFamilyPattern(IUnknown* driver);

} // namespace zk::test
