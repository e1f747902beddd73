// The driver class with its exchange steps recorded and its replies scripted, nothing opened, for the
// member frame's tests: made in module/tests/test_drivers.cpp, the one test unit that compiles the
// driver class, which brings every interface with it.
#pragma once
#include <objbase.h>
#include <deque>
#include <string>
#include <vector>

namespace zk::test {

struct RecordingState {
    std::vector<std::string> sent;   // the commands sent and queried, in order
    std::deque<std::string> replies; // the next queries' replies
    std::string failing;             // a command whose send fails
};

// A new recording driver object (reference count 1) and its state, which lives as long as the object.
[[nodiscard]] HRESULT NewRecordingDriver(IUnknown** out, RecordingState** state);

} // namespace zk::test
