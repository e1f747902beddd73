// The property tables again, end to end: the driver's own exchange steps over the I/O session to the
// simulated AC source on a loopback socket, the commands checked in the source's transcript. The
// source stores each "HEADER value" it is sent and answers "HEADER?" from it; a table's reply takes
// the place of that answer.
#include "output/tests/output_rig.h"
#include "simsource/sim_source.h"

namespace zk::test {
namespace {

class SocketInstrument final : public Instrument {
public:
    SocketInstrument() { started_ = source_.Start(); }

    // Empty when the source listens and the driver opens a session on it; else what failed.
    std::string Unready()
    {
        if (!started_) return "the simulated source cannot listen on 127.0.0.1";
        ComPtr<IUnknown> driver = Create();
        if (!driver) return "the driver object cannot be created";
        if (FAILED(Open(driver.get()))) return "Initialize on " + source_.Resource() + ": " + TakeErrorDescription();
        return {};
    }

    ComPtr<IUnknown> Start(bool simulate, const char* model) override
    {
        ComPtr<IUnknown> driver = Create();
        if (!driver) return driver;
        std::string options = simulate ? "Simulate=true" : "Simulate=false";
        if (model && *model) options += std::string(", DriverSetup=Model=") + model;
        EXPECT_EQ(Open(driver.get(), options), S_OK) << options << ": " << TakeErrorDescription();
        source_.ClearTranscript();
        return driver;
    }
    std::vector<std::string> TakeSent() override
    {
        // A command without a reply reaches the source after the driver's call has returned: wait
        // for the first line, then until no more arrive.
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
    void QueueReply(std::string reply) override
    {
        // The source ends each reply with its terminator.
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        source_.SetGarbageReply(std::move(reply));
    }

private:
    static ComPtr<IUnknown> Create()
    {
        NewDriver();  // enters the thread's apartment
        com::ComObject<ZelkorACPwr>* object = nullptr;
        ComPtr<IUnknown> unknown;
        if (FAILED(com::ComObject<ZelkorACPwr>::CreateInstance(&object))) return unknown;
        (void)object->QueryInterface(IID_IUnknown, unknown.put_void());
        return unknown;
    }
    HRESULT Open(IUnknown* driver, const std::string& options = "Simulate=false")
    {
        ComPtr<IZelkorACPwr> root;
        RETURN_IF_FAILED(driver->QueryInterface(IID_IZelkorACPwr, root.put_void()));
        UniqueBstr resource(BstrFromA(source_.Resource()));
        UniqueBstr text(BstrFromA(options));
        return root->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, text.get());
    }

    sim::SimSource source_;
    bool started_ = false;
};

struct Table {
    const char* name;
    const std::vector<PropertyCase>* cases;
};
const Table kTables[] = {
    {"voltage", &kVoltage}, {"current", &kCurrent}, {"frequency", &kFrequency}, {"pulse", &kPulse},
    {"phase", &kPhase}, {"impedance", &kImpedance}, {"interharmonics", &kInterharmonics},
};

TEST(OutputOverSocket, CommandsAndReplies)
{
    SocketInstrument instrument;
    const std::string unready = instrument.Unready();
    ASSERT_TRUE(unready.empty()) << unready;
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.name);
        RunExchanges(instrument, *t.cases);
    }
}

} // namespace
} // namespace zk::test
