// The AC voltage level set and read through the driver's COM members (IZelkorACPwrOutputVoltage::
// put_ACLevel and get_ACLevel: the member frame, the command template, the I/O session over the
// VISA-COM layer) against the same text written and queried with bare Winsock, both against the
// simulated source in this process. Needs the VISA-COM layer registered in the prefix (the visacom
// tests' fixture does it, or "wine-run regsvr32 VisaComLite.dll" from the build's bin folder).
#include "module/driver_object.h"
#include "simsource/sim_source.h"
#include "format_bench_util.h"
#include "raw_link.h"
#include "base/textconv.h"
#include "io/io_session.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Nanoseconds per call of ours and of the reference, the two called alternately, call by call: the
// machine is shared, and a load that comes and goes then falls on both alike. Best of the rounds.
template <typename Ours, typename Reference>
std::pair<double, double> Alternating(Ours&& ours, Reference&& reference, int calls, int rounds)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300, bestReference = 1e300;
    for (int r = 0; r < rounds; ++r) {
        Clock::duration mine{}, theirs{};
        for (int i = 0; i < calls; ++i) {
            const auto t0 = Clock::now();
            ours(i);
            const auto t1 = Clock::now();
            reference(i);
            mine += t1 - t0;
            theirs += Clock::now() - t1;
        }
        best = std::min(best, std::chrono::duration<double, std::nano>(mine).count() / calls);
        bestReference = std::min(bestReference, std::chrono::duration<double, std::nano>(theirs).count() / calls);
    }
    return {best, bestReference};
}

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

    zk::ComPtr<IZelkorACPwr> driver;
    if (FAILED(zk::ZelkorACPwr::CreateInstance(nullptr, IID_IZelkorACPwr, driver.put_void()))) {
        std::fprintf(stderr, "cannot create the driver object\n");
        return 1;
    }
    zk::UniqueBstr resource(zk::BstrFromA(source.Resource()));
    zk::UniqueBstr options(zk::BstrFromA(""));
    if (FAILED(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()))) {
        std::fprintf(stderr, "cannot initialize on %s (is VisaComLite.dll registered?)\n", source.Resource().c_str());
        return 1;
    }
    zk::ComPtr<IZelkorACPwrOutputVoltage> voltage;
    if (FAILED(driver->QueryInterface(IID_IZelkorACPwrOutputVoltage, voltage.put_void()))) return 1;
    RawLink raw(source.Port());
    if (!raw.ok()) {
        std::fprintf(stderr, "cannot connect a raw socket\n");
        return 1;
    }

    const int kCalls = argc > 1 ? std::atoi(argv[1]) : 5000;  // a smaller count for a quick look
    bool wrong = false;
    static const char kSet[] = "VOLT 230.5\n";
    static const char kGet[] = "VOLT?\n";
    auto putThroughCom = [&](int) {
        if (FAILED(voltage->put_ACLevel(230.5))) wrong = true;
    };
    auto putRaw = [&](int) {
        if (!raw.Write(kSet, sizeof kSet - 1)) wrong = true;
    };
    auto getThroughCom = [&](int) {
        double v = 0;
        if (FAILED(voltage->get_ACLevel(&v)) || v != 230.5) wrong = true;
    };
    auto getRaw = [&](int) {
        if (raw.Query(kGet, sizeof kGet - 1) != 230.5) wrong = true;
    };
    // Where the time goes: the same write through the driver's I/O session alone, without COM and
    // the member frame.
    zk::IIoSession& io = static_cast<zk::ZelkorACPwr*>(driver.get())->Io();
    const zk::CStrA command("VOLT 230.5");
    auto putThroughSession = [&](int) {
        if (FAILED(io.WriteString(command, true, zk::kKeepTimeout))) wrong = true;
    };
    // Each getter's reply also proves that the source took every set before it.
    const size_t repliesBefore = source.RepliesSent();
    const auto [put, putReference] = Alternating(putThroughCom, putRaw, kCalls, 5);
    const auto [session, sessionReference] = Alternating(putThroughSession, putRaw, kCalls, 5);
    const auto [frame, frameReference] = Alternating(putThroughCom, putThroughSession, kCalls, 5);
    const auto [get, getReference] = Alternating(getThroughCom, getRaw, kCalls, 5);
    const bool allAnswered = source.RepliesSent() - repliesBefore == static_cast<size_t>(kCalls) * 5 * 2;  // the get rounds only
    if (wrong || !allAnswered) {
        std::fprintf(stderr, "a call failed, returned a wrong value or was not sent; no figures\n");
        return 1;
    }
    std::printf("%d calls each against the simulated source on 127.0.0.1\n", kCalls);
    zk::bench::Report("put_ACLevel through COM", put, putReference, "raw Winsock send", 1.1);
    zk::bench::Report("  of it the I/O session's write", session, sessionReference, "raw Winsock send", 1.1);
    zk::bench::Report("put_ACLevel through COM", frame, frameReference, "the session's write", 1.1);
    zk::bench::Report("get_ACLevel through COM", get, getReference, "raw Winsock send/recv", 1.1);
    (void)driver->Close();
    driver.reset();
    voltage.reset();
    source.Stop();
    CoUninitialize();
    WSACleanup();
    return 0;
}
