// The bench the measurement tests run on: the driver object in this process with its settling pauses
// recorded instead of slept, initialized over a loopback socket on the simulated AC source (through
// the VISA-COM layer registered in the prefix) or in simulation.
//
// The source answers as identified by its "*IDN?" reply: kPatternIdentity matches the family pattern,
// whose instruments need no settling pause, so tests use it except where the pause is under test
// (kPausingIdentity). Each recorded pause keeps the lines the source had received at that moment.
//
// SourceInstrument adapts the bench to the output tests' property runners (output/tests/output_rig.h):
// a table of properties runs simulating and against the source unchanged.
//
// The driver whose pauses the rig records is made by module/tests/test_drivers.h's NewPausingDriver: the
// tests reach it through its interfaces and the rig's accessors, so they compile without the class.
#pragma once
#include "base/resource.h"
#include "io/iio_session.h"
#include "core/driver.h"
#include "output/tests/output_rig.h"
#include "simsource/sim_source.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <string>
#include <vector>

namespace zk::test {

inline constexpr char kPatternIdentity[] = "Zelkor,ORV1234A3,SN000001,1.00";
inline constexpr char kPausingIdentity[] = "Zelkor,1853eY,SN000001,1.00";

using Lines = std::vector<std::string>;

// A settling pause the driver asked for.
struct Pause {
    DWORD milliseconds;
    Lines sentBefore;  // the source's transcript when the pause began
};

class MeasurementRig {
public:
    // Starts the source; fails the test when it cannot.
    MeasurementRig();
    ~MeasurementRig();

    // A new driver initialized on the source with this identity (or simulating); the options are
    // added after "Simulate=...". Fails the test when Initialize fails. The object's IUnknown, kept by
    // the rig until the next Start; null when the object could not be created.
    IUnknown* Start(bool simulate, const char* identity = kPatternIdentity, const std::string& options = "");
    // Whether a driver is started, simulating or not as asked (a table's rows share it while they can).
    bool Started(bool simulate) const { return driver_ && simulating_ == simulate; }
    // Another interface of the last driver started.
    template <class I>
    ComPtr<I> As()
    {
        ComPtr<I> i;
        EXPECT_EQ(unknown_->QueryInterface(__uuidof(I), i.put_void()), S_OK);
        return i;
    }
    // The pauses the last driver started asked for, in order (a test may clear them).
    std::vector<Pause>& pauses();
    // The last driver started's own I/O session (open once Initialize talked to the source).
    IIoSession& Io();
    // The last driver started's session node.
    CDriver& Driver() { return *driver_; }

    // The lines the source received since the last call (or since Start), in order, those of commands
    // without a reply included.
    Lines Sent();

    sim::SimSource source;

private:
    ComPtr<IUnknown> unknown_;
    CDriver* driver_ = nullptr;
    std::vector<Pause> pauses_;  // the last started driver's
    bool simulating_ = false;
};

// The bench as an instrument of the property runners.
class SourceInstrument final : public Instrument {
public:
    ComPtr<IUnknown> Start(bool simulate, const char* model) override;
    std::vector<std::string> TakeSent() override { return rig_.Sent(); }
    void QueueReply(std::string reply) override;

private:
    MeasurementRig rig_;
};

// The elements of a VT_R4 array with lower bound 0 (fails the test for any other array).
std::vector<float> Elements(SAFEARRAY* array);

// "{ "a" "b" }" for failure messages.
std::string Show(const Lines& lines);

} // namespace zk::test
