// The AC voltage level set and read through the driver's COM members (IZelkorACPwrOutputVoltage::
// put_ACLevel and get_ACLevel: the member frame, the command template, the I/O session over the
// VISA-COM layer) against the same text written and queried with bare Winsock, both against the
// simulated source in this process. Needs the VISA-COM layer registered in the prefix (the visacom
// tests' fixture does it, or "wine-run regsvr32 VisaComLite.dll" from the build's bin folder).
#include "module/driver_object.h"
#include "simsource/sim_source.h"
#include "format_bench_util.h"
#include "raw_link.h"
#include "driver_on_source.h"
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

using zk::bench::Alternating;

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

    zk::ComPtr<IZelkorACPwr> driver = StartDriverOn(source, "");
    if (!driver) return 1;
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
