/*
 * Builds a driver object whose open and identify steps succeed at once, while sends and queries
 * are logged in a RecordingState inside the object. The test gets a pointer to that state, through
 * which it scripts replies and picks the command to fail.
 */
#include "core/tests/recording_driver.h"
#include "module/driver_object.h"
#include "format/tests/fake_io.h"

namespace zk {
namespace {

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
        // The command is logged before this check, so a failing one still appears in sent. Queries
        // ignore failing.
        return command == state.failing.c_str() ? E_ABORT : S_OK;
    }
    HRESULT QueryCommand(const CStrA& command, const CStrA& format, void* out) override
    {
        state.sent.emplace_back(command.view());
        if (state.replies.empty()) return E_FAIL;
        test::FakeBuffer reply({{state.replies.front()}});
        // The reply is used up even when the scan fails.
        state.replies.pop_front();
        const HRESULT hr = CFormattedIo::Scanf(&reply, this, format.c_str(), out);
        return hr == kMoreData ? S_OK : hr;
    }
};

} // namespace

HRESULT NewRecordingDriver(IUnknown** out, RecordingState** state)
{
    *out = nullptr;
    com::ComObject<RecordingDriver>* object = nullptr;
    RETURN_IF_FAILED(com::ComObject<RecordingDriver>::CreateInstance(&object));
    *state = &object->state;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

} // namespace zk
