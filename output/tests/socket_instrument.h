// The instrument of the end-to-end runs: the simulated AC source on a loopback socket, reached by a
// real driver object over its I/O session, the commands checked in the source's transcript. The
// source keeps what it is sent and answers from it; a queued reply takes the place of its answer.
#pragma once
#include "output/tests/output_rig.h"
#include "simsource/sim_source.h"
#include "testsupport/serial_link.h"
#include <memory>

namespace zk::test {

class SocketInstrument final : public Instrument {
public:
    SocketInstrument();

    // False while Initialize cannot open an instrument session in this build.
    bool Available();

    ComPtr<IUnknown> Start(bool simulate, const char* model) override;
    // A driver initialized with the option string as given ("Simulate=false, QueryInstrumentStatus=true").
    ComPtr<IUnknown> StartWithOptions(const std::string& options);
    // The same where Initialize may fail: its result, the driver object in `driver` either way.
    [[nodiscard]] HRESULT TryStart(const std::string& options, ComPtr<IUnknown>& driver);
    std::vector<std::string> TakeSent() override;
    void QueueReply(std::string reply) override;
    // The commands sent since the last look, without waiting: the driver (talking to this source)
    // then sends a marker query ("MODE?") on the same connection, so whatever it sent before has
    // arrived when the marker's answer comes back. The identity query that may open the marker's
    // exchange (after a refused reply) is left out.
    std::vector<std::string> TakeSentBeforeMarker(IUnknown* driver);

    sim::SimSource& Source() noexcept { return source_; }

    // From now on the driver reaches the source through a serial port (testsupport/serial_link.h)
    // instead of the socket; false, with the reason in LinkError(), when there is no such port.
    bool UseSerialLink();
    const std::string& LinkError() const noexcept { return linkError_; }
    // Waits until everything the source has sent so far waits at the driver's end of the link.
    bool WaitDelivered();

private:
    static ComPtr<IUnknown> Create();
    [[nodiscard]] HRESULT Open(IUnknown* driver, const std::string& options = "Simulate=false");
    std::string Resource() const { return link_ ? link_->Resource() : source_.Resource(); }

    sim::SimSource source_;
    bool started_ = false;
    std::unique_ptr<SerialLink> link_;
    std::string linkError_;
};

} // namespace zk::test
