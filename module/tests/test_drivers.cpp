#include "module/tests/test_drivers.h"
#include "core/tests/recording_driver.h"
#include "format/tests/fake_io.h"
#include "module/driver_factory.h"
#include "module/driver_object.h"
#include "output/tests/output_rig.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include <objbase.h>

// The classes, in the file's own namespace; the functions that make them, in zk::test below.
namespace zk::test::module_test_drivers {
namespace {

// ---- the driver over its real session, its waits handed to the test ----

class PausingDriver : public ZelkorACPwr {
public:
    std::function<void(DWORD)> onPause;

protected:
    void Pause(DWORD milliseconds) override { onPause(milliseconds); }
};

// ---- the driver over the scripted device (output/tests/output_rig.h) ----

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

// ---- the driver with its exchange steps recorded (core/tests/recording_driver.h) ----

// The driver with its exchange steps recorded and its replies scripted; nothing is opened.
class RecordingDriver : public ZelkorACPwr {
public:
    RecordingState state;

protected:
    HRESULT OpenIoSession() override { return S_OK; }
    HRESULT IdentifyInstrument() override { return S_OK; }
    HRESULT SendCommand(const CStrA& command) override
    {
        state.sent.emplace_back(command.view());
        return command == state.failing.c_str() ? E_ABORT : S_OK;
    }
    HRESULT QueryCommand(const CStrA& command, const CStrA& format, void* out) override
    {
        state.sent.emplace_back(command.view());
        if (state.replies.empty()) return E_FAIL;
        FakeBuffer reply({{state.replies.front()}});
        state.replies.pop_front();
        const HRESULT hr = CFormattedIo::Scanf(&reply, this, format.c_str(), out);
        return hr == kMoreData ? S_OK : hr;
    }
};

} // namespace
} // namespace zk::test::module_test_drivers

namespace zk::test {

HRESULT NewPausingDriver(std::function<void(DWORD)> onPause, IUnknown** out)
{
    *out = nullptr;
    com::ComObject<module_test_drivers::PausingDriver>* object = nullptr;
    RETURN_IF_FAILED(com::ComObject<module_test_drivers::PausingDriver>::CreateInstance(&object));
    object->onPause = std::move(onPause);
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

bool MatchedFamilyPattern(IUnknown* driver) { return static_cast<ZelkorACPwr&>(DriverOf(driver)).MatchedFamilyPattern(); }

ComPtr<IUnknown> NewDriver()
{
    // Each test thread enters the multithreaded apartment once; the driver is free-threaded.
    static thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)com;
    com::ComObject<module_test_drivers::ScriptedDriver>* object = nullptr;
    ComPtr<IUnknown> unknown;
    const HRESULT hr = com::ComObject<module_test_drivers::ScriptedDriver>::CreateInstance(&object);
    EXPECT_EQ(hr, S_OK) << "creating the driver object";
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    }
    return unknown;
}

ScriptedState& StateOf(IUnknown* driver) { return module_test_drivers::ScriptedOf(driver)->state; }

HRESULT NewRecordingDriver(IUnknown** out, RecordingState** state)
{
    *out = nullptr;
    com::ComObject<module_test_drivers::RecordingDriver>* object = nullptr;
    RETURN_IF_FAILED(com::ComObject<module_test_drivers::RecordingDriver>::CreateInstance(&object));
    *state = &object->state;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

} // namespace zk::test
