// The driver class over the scripted device, on its own: the one unit of the rig that compiles the
// driver class (and so every interface), so that an edit of the type library rebuilds it and not the
// table runners.
#include "output/tests/output_rig.h"
#include "module/driver_object.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <objbase.h>

namespace zk::test {

namespace {

class ScriptedDriver : public ZelkorACPwr {
public:
    ScriptedState state;
    IIoSession& Io() noexcept override { return state.session; }
    bool MatchedFamilyPattern() const noexcept override
    {
        return state.familyPattern ? *state.familyPattern : ZelkorACPwr::MatchedFamilyPattern();
    }

protected:
    // The session over the script opens as a session does; no VISA-COM, no serial set-up.
    HRESULT OpenIoSession() override { return CDriver::OpenIoSession(); }
    HRESULT IdentifyInstrument() override { return S_OK; }
    void Pause(DWORD milliseconds) override { state.pauses.push_back(milliseconds); }
};

// The object's first interface is the driver class's own, so the cast is the one QueryInterface made.
ScriptedDriver* ScriptedOf(IUnknown* driver)
{
    ComPtr<IZelkorACPwr> root;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()), S_OK);
    return static_cast<ScriptedDriver*>(static_cast<ZelkorACPwr*>(root.get()));
}

} // namespace

ComPtr<IUnknown> NewDriver()
{
    // Each test thread enters the multithreaded apartment once; the driver is free-threaded.
    static thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)com;
    com::ComObject<ScriptedDriver>* object = nullptr;
    ComPtr<IUnknown> unknown;
    const HRESULT hr = com::ComObject<ScriptedDriver>::CreateInstance(&object);
    EXPECT_EQ(hr, S_OK) << "creating the driver object";
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    }
    return unknown;
}

ScriptedState& StateOf(IUnknown* driver) { return ScriptedOf(driver)->state; }

} // namespace zk::test
