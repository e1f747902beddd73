// The driver class with its exchange steps recorded and its replies scripted, nothing opened, for the
// member frame's tests: made in a unit of its own (recording_driver.cpp), the one of these tests that
// compiles the driver class, which brings every interface with it.
#pragma once
#include <objbase.h>
#include <deque>
#include <string>
#include <vector>

namespace zk {

struct RecordingState {
    std::vector<std::string> sent;   // the commands sent and queried, in order
    std::deque<std::string> replies; // the next queries' replies
    std::string failing;             // a command whose send fails
};

// A new recording driver object (reference count 1) and its state, which lives as long as the object.
[[nodiscard]] HRESULT NewRecordingDriver(IUnknown** out, RecordingState** state);

} // namespace zk
