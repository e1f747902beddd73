#include "output/tests/socket_instrument.h"
#include "module/driver_factory.h"
#include "base/textconv.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "testsupport/recovery_query.h"

namespace zk::test {

SocketInstrument::SocketInstrument() { started_ = source_.Start(); }

bool SocketInstrument::Available()
{
    if (!started_) return false;
    ComPtr<IUnknown> driver = Create();
    return driver && Open(driver.get()) != MessageHResult(MSG_RESOURCE_UNKNOWN);
}

ComPtr<IUnknown> SocketInstrument::Start(bool simulate, const char* model)
{
    std::string options = simulate ? "Simulate=true" : "Simulate=false";
    if (model && *model) options += std::string(", DriverSetup=Model=") + model;
    // The identification names the model, as a real instrument's would.
    source_.SetIdentity(std::string("Zelkor,") + (model && *model ? model : "1853eY") + ",SN000001,1.00");
    return StartWithOptions(options);
}

ComPtr<IUnknown> SocketInstrument::StartWithOptions(const std::string& options)
{
    ComPtr<IUnknown> driver = Create();
    if (!driver) return driver;
    EXPECT_EQ(Open(driver.get(), options), S_OK) << options << ": " << TakeErrorDescription();
    source_.ClearTranscript();
    return driver;
}

HRESULT SocketInstrument::TryStart(const std::string& options, ComPtr<IUnknown>& driver)
{
    driver = Create();
    if (!driver) return E_FAIL;
    const HRESULT hr = Open(driver.get(), options);
    source_.ClearTranscript();
    return hr;
}

std::vector<std::string> SocketInstrument::TakeSent()
{
    // A command without a reply reaches the source after the driver's call has returned: wait for
    // the first line, then until no more arrive.
    std::vector<std::string> sent = source_.Transcript();
    for (int waited = 0; sent.empty() && waited < 2000; waited += 5) {
        Sleep(5);
        sent = source_.Transcript();
    }
    for (size_t before = 0; before != sent.size();) {
        before = sent.size();
        Sleep(20);
        sent = source_.Transcript();
    }
    source_.ClearTranscript();
    return sent;
}

std::vector<std::string> SocketInstrument::TakeSentBeforeMarker(IUnknown* driver)
{
    ComPtr<IZelkorACPwrOutput> output;
    EXPECT_EQ(driver->QueryInterface(IID_IZelkorACPwrOutput, output.put_void()), S_OK);
    ZelkorACPwrOutputModeEnum mode{};
    EXPECT_EQ(output ? output->get_Mode(&mode) : E_NOINTERFACE, S_OK) << "the marker query";
    std::vector<std::string> sent = source_.Transcript();
    source_.ClearTranscript();
    if (sent.empty() || sent.back() != "MODE?") {
        ADD_FAILURE() << "the marker query is not the last command";
        return sent;
    }
    sent.pop_back();
    // The marker's own exchange begins with the recovery's query when the call before it refused a
    // reply: the session gets back in step before its next query.
    if (!sent.empty() && IsRecoveryQuery(sent.back())) sent.pop_back();
    return sent;
}

void SocketInstrument::QueueReply(std::string reply)
{
    // The source ends each reply with its terminator.
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    source_.SetGarbageReply(std::move(reply));
}

bool SocketInstrument::UseSerialLink()
{
    if (!started_) {
        linkError_ = "the simulated source cannot listen";
        return false;
    }
    auto link = std::make_unique<SerialLink>(source_);
    if (link->Resource().empty()) {
        linkError_ = link->Error();
        return false;
    }
    link_ = std::move(link);
    return true;
}

bool SocketInstrument::WaitDelivered()
{
    // A socket on this machine holds what was sent at once; a serial link carries it on.
    return !link_ || link_->WaitDelivered();
}

ComPtr<IUnknown> SocketInstrument::Create()
{
    NewDriver();  // enters the thread's apartment
    ComPtr<IUnknown> unknown;
    (void)CreateDriverObject(nullptr, IID_IUnknown, unknown.put_void());
    return unknown;
}

HRESULT SocketInstrument::Open(IUnknown* driver, const std::string& options)
{
    ComPtr<IZelkorACPwr> root;
    RETURN_IF_FAILED(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()));
    UniqueBstr resource(BstrFromA(Resource()));
    UniqueBstr text(BstrFromA(options));
    return root->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, text.get());
}

} // namespace zk::test
