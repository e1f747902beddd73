// The driver class with its settling waits recorded instead of slept, for the session's tests: made in a
// unit of its own (pause_recording_driver.cpp), the one of these tests that compiles the driver class,
// which brings every interface with it.
#pragma once
#include <objbase.h>
#include <vector>

namespace zk {

// A new driver object (reference count 1) and the list of its waits, which lives as long as the object.
HRESULT NewPauseRecordingDriver(IUnknown** out, std::vector<DWORD>** pauses);
// Whether the driver object's last identified model matched the family pattern.
bool MatchedFamilyPattern(IUnknown* driver);

} // namespace zk
