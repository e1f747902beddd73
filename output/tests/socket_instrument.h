// The instrument of the end-to-end runs: the simulated AC source on a loopback socket, reached by a
// real driver object over its I/O session, the commands checked in the source's transcript. The
// source keeps what it is sent and answers from it; a queued reply takes the place of its answer.
#pragma once
#include "output/tests/output_rig.h"
#include "simsource/sim_source.h"

namespace zk::test {

class SocketInstrument final : public Instrument {
public:
    SocketInstrument();

    // False while Initialize cannot open an instrument session in this build.
    bool Available();

    ComPtr<IUnknown> Start(bool simulate, const char* model) override;
    // A driver initialized with the option string as given ("Simulate=false, QueryInstrumentStatus=true").
    ComPtr<IUnknown> StartWithOptions(const std::string& options);
    std::vector<std::string> TakeSent() override;
    void QueueReply(std::string reply) override;
    // The commands sent since the last look, without waiting: the driver (talking to this source)
    // then sends a marker query ("MODE?") on the same connection, so whatever it sent before has
    // arrived when the marker's answer comes back. The identity query that may open the marker's
    // exchange (after a refused reply) is left out.
    std::vector<std::string> TakeSentBeforeMarker(IUnknown* driver);

    sim::SimSource& Source() noexcept { return source_; }

private:
    static ComPtr<IUnknown> Create();
    [[nodiscard]] HRESULT Open(IUnknown* driver, const std::string& options = "Simulate=false");

    sim::SimSource source_;
    bool started_ = false;
};

} // namespace zk::test
