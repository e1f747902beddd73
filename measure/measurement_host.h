// What the measurement hooks use of the driver object beside its session node: whether the instrument
// identified as one of the family whose readings are ready at once, and the settling pause the other
// instruments need between a measurement query and its reading (tests count it instead of sleeping).
#pragma once
#include <windows.h>

namespace zk {

class CNode;

class IMeasurementHost {
public:
    virtual bool MatchedFamilyPattern() const noexcept = 0;
    virtual void Pause(DWORD milliseconds) = 0;

protected:
    ~IMeasurementHost() = default;
};

// The host a measurement hook's node belongs to: its driver object; null for a driver class that
// is not one (measure/measurement.cpp).
IMeasurementHost* MeasurementHostOf(CNode& node) noexcept;

// The wait before a measurement's reading is read; none for the instruments of the family pattern.
inline void SettlingPause(IMeasurementHost& host)
{
    if (!host.MatchedFamilyPattern()) host.Pause(500);
}

} // namespace zk
