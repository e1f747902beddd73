// The AC voltage level set and read through the driver's COM members (IZelkorACPwrOutputVoltage::
// put_ACLevel and get_ACLevel: the member frame, the command template, the I/O session over the
// VISA-COM layer) against the same text written and queried with bare Winsock, both against the
// simulated source in this process. Needs the VISA-COM layer registered in the prefix (the visacom
// tests' fixture does it, or "wine-run regsvr32 VisaComLite.dll" from the build's bin folder).
//
// With a port as third argument the source is one already serving in a process of its own
// (simsource.exe, which answers at once), and the figures are against it instead:
//   wine-run simsource/simsource.exe &  (it prints its port), then wine-run bench/output_level_bench.exe 2000 9 <port>
//
// Every figure alternates the driver's call and the reference call by call over several rounds and
// prints the minimum and the median of the rounds. The breakdown then times the same exchange cut
// off at each layer (the VISA-COM layer's own Write and Read, the I/O session, the driver's command
// step) against the same raw call, so each layer's share is the difference between two lines.
#include "core/driver.h"
#include "module/driver_factory.h"
#include "simsource/sim_source.h"
#include "format_bench_util.h"
#include "raw_link.h"
#include "driver_on_source.h"
#include "base/textconv.h"
#include "io/visacom_session.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using zk::bench::AlternatingRounds;
using zk::bench::ReportPiece;
using zk::bench::ReportRounds;
using zk::bench::Rounds;

namespace {

// "VOLT 230.5\n" as a byte array, made once.
SAFEARRAY* MakeBytes(const char* text, size_t n)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
    if (psa) std::memcpy(psa->pvData, text, n);
    return psa;
}

// The reply of a raw VISA-COM read as a number.
double NumberOf(SAFEARRAY* psa)
{
    if (!psa) return -1;
    const char* p = static_cast<const char*>(psa->pvData);
    const size_t n = psa->rgsabound[0].cElements;
    double value = -1;
    std::from_chars(p, p + (n && p[n - 1] == '\n' ? n - 1 : n), value);
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int apartPort = argc > 3 ? std::atoi(argv[3]) : 0;  // a source in a process of its own
    zk::sim::SimSource source;
    if (!apartPort && !source.Start()) {
        std::fprintf(stderr, "cannot start the simulated source\n");
        return 1;
    }
    const uint16_t port = apartPort ? static_cast<uint16_t>(apartPort) : source.Port();
    RawLink raw(port);
    if (!raw.ok()) {
        std::fprintf(stderr, "cannot connect a raw socket\n");
        return 1;
    }
    // The level, set before the driver starts selecting outputs (its query's answer says it was taken).
    static const char kLevel[] = "VOLT 230.5\n";
    static const char kLevelQuery[] = "VOLT?\n";
    if (!raw.Write(kLevel, sizeof kLevel - 1) || raw.Query(kLevelQuery, sizeof kLevelQuery - 1) != 230.5) {
        std::fprintf(stderr, "the source did not take the level\n");
        return 1;
    }

    zk::ComPtr<IZelkorACPwr> driver =
        StartDriverOnResource("TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET", "");
    if (!driver) return 1;
    zk::ComPtr<IZelkorACPwrOutputVoltage> voltage;
    if (FAILED(driver->QueryInterface(IID_IZelkorACPwrOutputVoltage, voltage.put_void()))) return 1;
    zk::CDriver& object = zk::DriverOf(driver.get());
    zk::IIoSession& io = object.Io();
    zk::ComPtr<IMessage> message;
    if (FAILED(object.VisaSession().GetIMessagePointer(message.put())) || !message) {
        std::fprintf(stderr, "cannot reach the session's VISA-COM message interface\n");
        return 1;
    }

    const int kCalls = argc > 1 ? std::atoi(argv[1]) : 2000;  // a smaller count for a quick look
    const int kRounds = argc > 2 ? std::atoi(argv[2]) : 9;
    bool wrong = false;
    const char* firstWrong = nullptr;  // the figure whose call went wrong first
    size_t queries = 0;
    static const char kSet[] = "VOLT 230.5\n";
    static const char kGet[] = "VOLT?\n";
    zk::UniqueSafeArray setBytes(MakeBytes(kSet, sizeof kSet - 1));
    zk::UniqueSafeArray getBytes(MakeBytes(kGet, sizeof kGet - 1));
    const zk::CStrA setCommand("VOLT 230.5");
    const zk::CStrA getCommand("VOLT?");
    const zk::CStrA getFormat("%lg");

    // The references.
    auto putRaw = [&](int) {
        if (!raw.Write(kSet, sizeof kSet - 1)) wrong = true;
    };
    auto getRaw = [&](int) {
        ++queries;
        if (raw.Query(kGet, sizeof kGet - 1) != 230.5) wrong = true;
    };
    auto getRawAsking = [&](int) {
        ++queries;
        if (raw.Waiting() || raw.Query(kGet, sizeof kGet - 1) != 230.5) wrong = true;
    };
    // The driver's member calls.
    auto putThroughCom = [&](int) {
        if (FAILED(voltage->put_ACLevel(230.5))) wrong = true;
    };
    auto getThroughCom = [&](int) {
        ++queries;
        double v = 0;
        const ULONGLONG start = GetTickCount64();
        const HRESULT hr = voltage->get_ACLevel(&v);
        if ((FAILED(hr) || v != 230.5) && !wrong) {
            std::fprintf(stderr, "get_ACLevel: 0x%08lx, %.15g after %llu ms (query %zu)\n", static_cast<unsigned long>(hr), v,
                         GetTickCount64() - start, queries);
            wrong = true;
        }
    };
    // The layers underneath, each cut off where the next one starts.
    auto putVisaKeptArray = [&](int) {
        SAFEARRAY* psa = setBytes.get();
        LONG written = 0;
        if (FAILED(message->Write(&psa, sizeof kSet - 1, &written))) wrong = true;
    };
    auto putVisaNewArray = [&](int) {
        zk::UniqueSafeArray bytes(MakeBytes(kSet, sizeof kSet - 1));
        SAFEARRAY* psa = bytes.get();
        LONG written = 0;
        if (!psa || FAILED(message->Write(&psa, sizeof kSet - 1, &written))) wrong = true;
    };
    auto putSession = [&](int) {
        if (FAILED(io.WriteString(setCommand, true, zk::kKeepTimeout))) wrong = true;
    };
    auto getVisa = [&](int) {
        ++queries;
        SAFEARRAY* psa = getBytes.get();
        LONG written = 0;
        zk::UniqueSafeArray reply;
        if (FAILED(message->Write(&psa, sizeof kGet - 1, &written)) || FAILED(message->Read(4096, reply.put())) ||
            NumberOf(reply.get()) != 230.5)
            wrong = true;
    };
    // As the driver's default query step: the command as an argument, the row's response format.
    auto getSession = [&](int) {
        ++queries;
        double v = 0;
        if (FAILED(io.Queryf("%$Cs", getFormat.c_str(), &getCommand, &v)) || v != 230.5) wrong = true;
    };

    // In the process alone, free of the socket's noise: the byte array a write hands to VISA-COM, made,
    // filled and freed per command (as before) against one kept array filled again.
    SAFEARRAY* volatile sink = nullptr;
    auto arrayPerCall = [&](int) {
        zk::UniqueSafeArray bytes(MakeBytes(kSet, sizeof kSet - 1));
        sink = bytes.get();
    };
    zk::UniqueSafeArray kept(SafeArrayCreateVector(VT_UI1, 0, 64 * 1024));
    auto arrayKept = [&](int) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(kept.get(), &data))) return;
        std::memcpy(data, kSet, sizeof kSet - 1);
        SafeArrayUnaccessData(kept.get());
        sink = kept.get();
    };
    const Rounds arrays = zk::bench::TakingTurnsRounds(arrayPerCall, arrayKept, 20000, kRounds);

    // Sets are not answered, so a round of them can leave the source working through a backlog longer
    // than a query's timeout: one query on each link, with time enough, waits it out before the gets.
    auto drain = [&] {
        long timeout = 0;
        message->get_Timeout(&timeout);
        message->put_Timeout(120000);
        getVisa(0);
        message->put_Timeout(timeout);
        getRaw(0);
    };
    // A source apart is not asked how many replies it sent: every query's value is checked instead.
    auto repliesSent = [&] { return apartPort ? queries : source.RepliesSent(); };
    const size_t repliesBefore = apartPort ? 0 : source.RepliesSent();
    const Rounds put = AlternatingRounds(putThroughCom, putRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "put";
    drain();
    const Rounds get = AlternatingRounds(getThroughCom, getRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "get";
    const Rounds putKept = AlternatingRounds(putVisaKeptArray, putRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "putKept";
    const Rounds putNew = AlternatingRounds(putVisaNewArray, putRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "putNew";
    const Rounds putIo = AlternatingRounds(putSession, putRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "putIo";
    const Rounds rawPair = AlternatingRounds(putRaw, putRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "rawPair";
    drain();
    const Rounds getV = AlternatingRounds(getVisa, getRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "getV";
    const Rounds getIo = AlternatingRounds(getSession, getRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "getIo";
    const Rounds rawQueries = AlternatingRounds(getRaw, getRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "rawQueries";
    const Rounds rawAsking = AlternatingRounds(getRawAsking, getRaw, kCalls, kRounds);
    if (wrong && !firstWrong) firstWrong = "rawAsking";
    // Each query's reply also proves that the source took every set before it. The source counts a
    // reply once it is sent, which may be a moment after the reply arrived here.
    for (int wait = 0; wait < 100 && repliesSent() - repliesBefore < queries; ++wait) Sleep(10);
    if (wrong || repliesSent() - repliesBefore != queries) {
        std::fprintf(stderr, "a call failed (first in %s), returned a wrong value or was not sent (%zu replies for %zu queries); no figures\n",
                     firstWrong ? firstWrong : "none", repliesSent() - repliesBefore, queries);
        return 1;
    }
    std::printf("%d calls per round, %d rounds, against the simulated source on 127.0.0.1, %s\n", kCalls, kRounds,
                apartPort ? "in a process of its own" : "in this process");
    ReportRounds("put_ACLevel through COM", put, "raw Winsock send", 1.05);
    // A query first asks the system whether anything came unasked (one ioctl; a trip to the wine
    // server under wine): the get's goal allows for it.
    ReportRounds("get_ACLevel through COM", get, "raw Winsock send/recv", 1.15);
    std::printf("where a put's time goes (each line: the median round's extra time per call):\n");
    ReportPiece("raw send beside raw send (the noise)", rawPair, "the other raw send");
    ReportPiece("a write's byte array made and freed", arrays, "one array kept and filled");
    ReportPiece("VISA-COM Write, array made once", putKept, "raw send");
    ReportPiece("VISA-COM Write, array made per call", putNew, "raw send");
    ReportPiece("I/O session WriteString", putIo, "raw send");
    ReportPiece("put_ACLevel through COM", put, "raw send");
    std::printf("where a get's time goes:\n");
    ReportPiece("raw query beside raw query (the noise)", rawQueries, "the other raw query");
    ReportPiece("raw query, the system asked first", rawAsking, "raw query");
    ReportPiece("VISA-COM Write and Read, parsed", getV, "raw query");
    ReportPiece("I/O session Queryf", getIo, "raw query");
    ReportPiece("get_ACLevel through COM", get, "raw query");
    (void)driver->Close();
    message.reset();
    driver.reset();
    voltage.reset();
    if (!apartPort) source.Stop();
    CoUninitialize();
    WSACleanup();
    return 0;
}
