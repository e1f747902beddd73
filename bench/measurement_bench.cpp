// The measurement hot path through the driver's COM members (the member frame, the own hook, the I/O
// session over the VISA-COM layer) against the same text exchanged with bare Winsock, both against the
// simulated source in this process, with the instrument-status query off: a scalar Fetch, a harmonic
// Fetch, a 51-value harmonic-list Fetch, a scalar Measure on an instrument of the family pattern (no
// settling pause), and a sampled-waveform Fetch (the data-format command, two queries, two blocks of
// 512 samples). The reference parses what it reads as the driver does: numbers, a list, hex samples.
// The two sides alternate call by call and each side's median call is reported.
// Needs the VISA-COM layer registered in the prefix (the visacom tests' fixture does it, or
// "wine-run regsvr32 VisaComLite.dll" from the build's bin folder).
#include "simsource/measurements.h"
#include "simsource/sim_source.h"
#include "format_bench_util.h"
#include "raw_link.h"
#include "driver_on_source.h"
#include "base/resource.h"
#include "base/textconv.h"
#include "core/hex.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurement.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementArray.h"
#include "ZelkorACPwr/IZelkorACPwrMeasurementHarmonics.h"
#include <winsock2.h>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using zk::bench::AlternatingMedian;

namespace {

// The reference's parsing: the numbers of a comma list, the samples of a hex block.
bool ParseList(const std::string& line, std::vector<float>& out)
{
    out.clear();
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end) {
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return false;
        out.push_back(static_cast<float>(v));
        p = r.ptr < end && *r.ptr == ',' ? r.ptr + 1 : r.ptr;
        if (r.ptr == end) break;
    }
    return true;
}

bool ParseBlock(const std::string& line, std::vector<float>& out)
{
    if (line.size() < 2 || line[0] != '#') return false;
    const size_t digits = static_cast<size_t>(line[1] - '0');
    size_t length = 0;
    std::from_chars(line.data() + 2, line.data() + 2 + digits, length);
    if (line.size() < 2 + digits + length) return false;
    for (size_t k = 0; k + 8 <= length; k += 8) {
        uint32_t bits = 0;
        if (!zk::ParseHex32(std::string_view(line).substr(2 + digits + k, 8), &bits)) return false;
        out.push_back(std::bit_cast<float>(bits));
    }
    return true;
}

// The elements of a driver's array; -1 when there is none.
long CountOf(const zk::UniqueSafeArray& array)
{
    if (!array) return -1;
    LONG upper = -1;
    SafeArrayGetUBound(array.get(), 1, &upper);
    return upper + 1;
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
    // An identification of the family pattern: Measure reads without the settling pause.
    source.SetIdentity("Zelkor,ORV1234A3,SN000001,1.00");
    source.SetSetting("VOLT", "230.5");

    zk::ComPtr<IZelkorACPwr> driver = StartDriverOn(source, "QueryInstrStatus=false");
    if (!driver) return 1;
    zk::ComPtr<IZelkorACPwrMeasurement> measurement;
    zk::ComPtr<IZelkorACPwrMeasurementHarmonics> harmonics;
    zk::ComPtr<IZelkorACPwrMeasurementArray> array;
    if (FAILED(driver->QueryInterface(IID_IZelkorACPwrMeasurement, measurement.put_void())) ||
        FAILED(driver->QueryInterface(IID_IZelkorACPwrMeasurementHarmonics, harmonics.put_void())) ||
        FAILED(driver->QueryInterface(IID_IZelkorACPwrMeasurementArray, array.put_void())))
        return 1;
    RawLink raw(source.Port());
    if (!raw.ok()) {
        std::fprintf(stderr, "cannot connect a raw socket\n");
        return 1;
    }

    const int kCalls = argc > 1 ? std::atoi(argv[1]) : 4000;  // a smaller count for a quick look
    bool wrong = false;
    std::string line;
    std::vector<float> values;

    static const char kFetch[] = "FETC:SCAL:VOLT:AC?\n";
    auto fetch = [&](int) {
        double v = 0;
        if (FAILED(measurement->Fetch(ZelkorACPwrMeasurementACVoltage, &v)) || v != 230.5) wrong = true;
    };
    auto fetchRaw = [&](int) {
        if (raw.Query(kFetch, sizeof kFetch - 1) != 230.5) wrong = true;
    };
    static const char kMeasure[] = "MEAS:SCAL:VOLT:AC?\n";
    auto measure = [&](int) {
        double v = 0;
        if (FAILED(measurement->Measure(ZelkorACPwrMeasurementACVoltage, 1000, &v)) || v != 230.5) wrong = true;
    };
    auto measureRaw = [&](int) {
        if (raw.Query(kMeasure, sizeof kMeasure - 1) != 230.5) wrong = true;
    };
    static const char kHarmonic[] = "FETC:SCAL:VOLT:HARM:AMPL? 1\n";
    auto harmonic = [&](int) {
        double v = 0;
        if (FAILED(harmonics->Fetch(ZelkorACPwrHarmonicMeasurementVoltageAmplitude, 1, &v)) || v != 230.5) wrong = true;
    };
    auto harmonicRaw = [&](int) {
        if (raw.Query(kHarmonic, sizeof kHarmonic - 1) != 230.5) wrong = true;
    };
    static const char kList[] = "FETC:ARR:VOLT:HARM:AMPL?\n";
    auto list = [&](int) {
        zk::UniqueSafeArray a;
        if (FAILED(array->Fetch(ZelkorACPwrArrayMeasurementVoltageHarmonicAmplitude, a.put())) || CountOf(a) != 51) wrong = true;
    };
    auto listRaw = [&](int) {
        if (!raw.QueryLine(kList, sizeof kList - 1, line) || !ParseList(line, values) || values.size() != 51) wrong = true;
    };
    static const char kMode[] = "MEAS:ARR:MODE ASC\n";
    static const char kFirst[] = "FETC:ARR:VOLT:DC? 0,8\n";
    static const char kSecond[] = "FETC:ARR:VOLT:DC? 8,8\n";
    auto waveform = [&](int) {
        zk::UniqueSafeArray a;
        if (FAILED(array->Fetch(ZelkorACPwrArrayMeasurementVoltage, a.put())) || CountOf(a) != zk::sim::kRecordSamples) wrong = true;
    };
    auto waveformRaw = [&](int) {
        values.clear();
        if (!raw.Write(kMode, sizeof kMode - 1) || !raw.QueryLine(kFirst, sizeof kFirst - 1, line) || !ParseBlock(line, values) ||
            !raw.QueryLine(kSecond, sizeof kSecond - 1, line) || !ParseBlock(line, values) || values.size() != static_cast<size_t>(zk::sim::kRecordSamples))
            wrong = true;
    };

    const auto [f, fRef] = AlternatingMedian(fetch, fetchRaw, kCalls);
    const auto [h, hRef] = AlternatingMedian(harmonic, harmonicRaw, kCalls);
    const auto [l, lRef] = AlternatingMedian(list, listRaw, kCalls);
    const auto [m, mRef] = AlternatingMedian(measure, measureRaw, kCalls);
    const auto [w, wRef] = AlternatingMedian(waveform, waveformRaw, kCalls / 4);
    if (wrong) {
        std::fprintf(stderr, "a call failed or returned a wrong value; no figures\n");
        return 1;
    }
    std::printf("%d calls each (%d for the waveform) against the simulated source on 127.0.0.1, medians\n", kCalls,
                kCalls / 4);
    zk::bench::Report("scalar Fetch through COM", f, fRef, "raw Winsock query", 1.1);
    zk::bench::Report("harmonic Fetch through COM", h, hRef, "raw Winsock query", 1.1);
    zk::bench::Report("51-value list Fetch through COM", l, lRef, "raw query, parsed", 1.1);
    zk::bench::Report("scalar Measure, no pause", m, mRef, "raw Winsock query", 1.1);
    zk::bench::Report("sampled-waveform Fetch", w, wRef, "raw 3 writes, 2 blocks", 1.1);
    (void)driver->Close();
    measurement.reset();
    harmonics.reset();
    array.reset();
    driver.reset();
    source.Stop();
    CoUninitialize();
    WSACleanup();
    return 0;
}
