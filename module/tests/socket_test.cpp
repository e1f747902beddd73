// The member tables again, end to end: the driver's own exchange steps over the I/O session to the
// simulated AC source on a loopback socket, the commands checked in the source's transcript. This
// program holds the VISA-COM layer's registration lock; the scripted runs of the same tables, in
// their folders' programs, need no lock and run in parallel.
#include "output/tests/socket_instrument.h"

namespace zk::test::module_socket {
namespace {

struct Table {
    const char* name;
    const std::vector<PropertyCase>* cases;
};
const Table kTables[] = {
    {"voltage", &kVoltage}, {"current", &kCurrent}, {"frequency", &kFrequency}, {"pulse", &kPulse},
    {"phase", &kPhase}, {"impedance", &kImpedance}, {"interharmonics", &kInterharmonics},
    {"output state", &kOutputState}, {"waveform", &kWaveform}, {"list", &kList}, {"instrument", &kInstrument},
};

TEST(MembersOverSocket, CommandsAndReplies)
{
    SocketInstrument instrument;
    ASSERT_TRUE(instrument.Available()) << "the simulated source or the VISA-COM layer is missing: " << TakeErrorDescription();
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.name);
        RunExchanges(instrument, *t.cases);
    }
}

} // namespace
} // namespace zk::test::module_socket
