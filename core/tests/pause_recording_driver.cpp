/*
 * Builds a driver object whose waits are appended to a vector instead of being slept, and hands
 * the caller an interface pointer together with a pointer to that vector inside the object.
 */
#include "core/tests/pause_recording_driver.h"
#include "module/driver_factory.h"
#include "module/driver_object.h"

namespace zk {
namespace {

class PauseRecordingDriver : public ZelkorACPwr {
public:
    std::vector<DWORD> pauses;

protected:
    void Pause(DWORD milliseconds) override { pauses.push_back(milliseconds); }
};

} // namespace

HRESULT NewPauseRecordingDriver(IUnknown** out, std::vector<DWORD>** pauses)
{
    *out = nullptr;
    com::ComObject<PauseRecordingDriver>* object = nullptr;
    // On failure here, out is already null and pauses is left untouched.
    RETURN_IF_FAILED(com::ComObject<PauseRecordingDriver>::CreateInstance(&object));
    *pauses = &object->pauses;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

// The downcast is unchecked, so the object must really be a ZelkorACPwr.
bool MatchedFamilyPattern(IUnknown* driver) { return static_cast<ZelkorACPwr&>(DriverOf(driver)).MatchedFamilyPattern(); }

} // namespace zk
