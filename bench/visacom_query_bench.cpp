// The cost of one instrument query through the driver's whole I/O path (IIoSession::Queryf over the
// instrument buffer, the VISA-COM session and the project's VISA-COM layer) against the same
// exchange done with bare Winsock send/recv, both against the simulated source in this process.
// Needs the VISA-COM layer registered in the prefix (the visacom tests' fixture does it, or
// "wine-run regsvr32 VisaComLite.dll" from the build's bin folder).
#include "io/visacom_session.h"
#include "simsource/sim_source.h"
#include "format_bench_util.h"
#include "testsupport/recording_reporter.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class NoPoll : public zk::IInstrErrorPoller {
public:
    HRESULT PollInstrumentStatus() override { return S_OK; }
};

class NoEnums : public zk::IEnumFormatter {
public:
    HRESULT FormatEnum(const zk::CStrA&, long, zk::CStrA&) override { return E_FAIL; }
    HRESULT ParseEnum(const zk::CStrA&, const zk::CStrA&, long*) override { return E_FAIL; }
    long GetMaxEnumLength(const zk::CStrA&) override { return 0; }
};

// The reference: the same query with a plain socket and a hand-written line reader.
class RawQuery {
public:
    explicit RawQuery(uint16_t port)
    {
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL noDelay = TRUE;
        setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        ok_ = connect(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawQuery() { closesocket(s_); }
    bool ok() const { return ok_; }
    double Query()
    {
        static const char command[] = "VOLT?\n";
        send(s_, command, sizeof command - 1, 0);
        std::string line;
        char chunk[256];
        for (;;) {
            int n = recv(s_, chunk, sizeof chunk, 0);
            if (n <= 0) return -1;
            line.append(chunk, static_cast<size_t>(n));
            if (line.back() == '\n') break;
        }
        double value = 0;
        std::from_chars(line.data(), line.data() + line.size() - 1, value);
        return value;
    }

private:
    SOCKET s_ = INVALID_SOCKET;
    bool ok_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    zk::sim::SimSource source;
    if (!source.Start()) {
        std::fprintf(stderr, "cannot start the simulated source\n");
        return 1;
    }
    source.SetSetting("VOLT", "230.5");

    NoPoll poller;
    NoEnums enums;
    zk::test::RecordingReporter reporter;  // any report means the run is broken, not fast
    zk::CVisaComSession session;
    if (FAILED(session.Initialize(source.Resource().c_str(), &poller, &reporter, &enums))) {
        std::fprintf(stderr, "cannot open %s through VISA-COM (is VisaComLite.dll registered?)\n", source.Resource().c_str());
        return 1;
    }
    zk::IIoSession& io = session;
    RawQuery raw(source.Port());
    if (!raw.ok()) {
        std::fprintf(stderr, "cannot connect a raw socket\n");
        return 1;
    }

    const int kQueries = argc > 1 ? std::atoi(argv[1]) : 10000;  // a smaller count for a quick look
    bool wrong = false;
    auto viaSession = [&](int) {
        double volts = 0;
        if (FAILED(io.Queryf("VOLT?", "%lf", &volts)) || volts != 230.5) wrong = true;
    };
    auto viaRawSocket = [&](int) {
        if (raw.Query() != 230.5) wrong = true;
    };
    // The two take turns, best of five rounds each, so load from other processes hits both alike.
    double ours = 1e300, reference = 1e300;
    for (int round = 0; round < 5; ++round) {
        ours = std::min(ours, zk::bench::NanosPerCall(viaSession, kQueries, 1));
        reference = std::min(reference, zk::bench::NanosPerCall(viaRawSocket, kQueries, 1));
    }
    if (wrong || !reporter.reports.empty()) {
        std::fprintf(stderr, "a query failed or returned a wrong value; no figures\n");
        return 1;
    }
    std::printf("%d queries \"VOLT?\" against the simulated source on 127.0.0.1\n", kQueries);
    zk::bench::Report("IIoSession::Queryf over VISA-COM", ours, reference, "raw Winsock send/recv", 1.1);
    (void)session.Close();
    source.Stop();
    CoUninitialize();
    WSACleanup();
    return 0;
}
