// The cost of one instrument query through the driver's whole I/O path (IIoSession::Queryf over the
// instrument buffer, the VISA-COM session and the project's VISA-COM layer) against the same
// exchange done with bare Winsock send/recv, both against the simulated source in this process.
// Needs the VISA-COM layer registered in the prefix (the visacom tests' fixture does it, or
// "wine-run regsvr32 VisaComLite.dll" from the build's bin folder).
#include "io/visacom_session.h"
#include "simsource/sim_source.h"
#include "format_bench_util.h"
#include "raw_link.h"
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
    RawLink raw(source.Port());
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
    static const char kQuery[] = "VOLT?\n";
    auto viaRawSocket = [&](int) {
        if (raw.Query(kQuery, sizeof kQuery - 1) != 230.5) wrong = true;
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
