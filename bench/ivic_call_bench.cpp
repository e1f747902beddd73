// What the C interface costs per call: ZelkorACPwr_ConfigureVoltageLevel on "OUTP1" in simulation
// (the session's look-up, the driver object out of the Global Interface Table, the selector parsed
// and resolved through get_Item, the phase's put) against put_VoltageLevel called straight on the
// phase object of a driver simulating in the same process. Both sides alternate call by call over
// several rounds; the figures are calls per second (minimum and median rounds) and their ratio. A
// driver-level function (ZelkorACPwr_ConfigureFrequency against put_Frequency) shows the same without
// the selector, so the difference of the two is the selector's part.
// Needs the driver registered in the prefix (the C functions create its object through COM):
// "wine-run regsvr32 ZelkorACPwr.dll" from the build's bin folder, then wine-run bench/ivic_call_bench.exe.
#include "c_api/ZelkorACPwr.h"
#include "base/resource.h"
#include "format_bench_util.h"
#include "ZelkorACPwr/classes.h"
#include <cstdio>

using zk::bench::AlternatingRounds;
using zk::bench::MedianOf;
using zk::bench::MinOf;

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const char* options = "Simulate=true, DriverSetup=Model=1853eY";
    ViSession vi = 0;
    if (ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, options, &vi) != VI_SUCCESS) {
        std::fprintf(stderr, "cannot open a simulated C session (is the driver registered?)\n");
        return 1;
    }
    zk::ComPtr<IIviDriver> driver;
    zk::ComPtr<IIviACPwrOutputPhases> phases;
    zk::ComPtr<IIviACPwrOutputPhase> phase;
    const zk::UniqueBstr simulate(SysAllocString(L"Simulate=true, DriverSetup=Model=1853eY"));
    const zk::UniqueBstr name(SysAllocString(L"OUTP1"));
    const zk::UniqueBstr resource(SysAllocString(L""));
    if (FAILED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IIviDriver, driver.put_void()))
        || FAILED(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, simulate.get()))
        || FAILED(driver->QueryInterface(IID_IIviACPwrOutputPhases, phases.put_void()))
        || FAILED(phases->get_Item(name.get(), phase.put()))) {
        std::fprintf(stderr, "cannot make a simulated driver's phase object\n");
        return 1;
    }
    int failures = 0;
    const auto c = [&](int i) { failures += ZelkorACPwr_ConfigureVoltageLevel(vi, "OUTP1", 100.0 + (i & 7)) != VI_SUCCESS; };
    const auto com = [&](int i) { failures += phase->put_VoltageLevel(100.0 + (i & 7)) != S_OK; };
    for (int i = 0; i < 2000; ++i) { c(i); com(i); }  // warm up both roads
    const zk::bench::Rounds r = AlternatingRounds(c, com, 20000, 9);
    if (failures) std::fprintf(stderr, "%d calls failed\n", failures);
    std::printf("ZelkorACPwr_ConfigureVoltageLevel(\"OUTP1\")  min %10.0f med %10.0f calls/s\n", 1e9 / MinOf(r.ours),
                1e9 / MedianOf(r.ours));
    std::printf("IIviACPwrOutputPhase::put_VoltageLevel      min %10.0f med %10.0f calls/s\n", 1e9 / MinOf(r.reference),
                1e9 / MedianOf(r.reference));
    std::printf("time per call, C over COM: ratio min %.2f med %.2f (%.0f ns more per call, median)\n", MinOf(r.ratio),
                MedianOf(r.ratio), MedianOf(r.ours) - MedianOf(r.reference));

    // The share of the selector: a driver-level function (the session and the driver object only)
    // against its member on the phases collection.
    const auto cDriver = [&](int i) { failures += ZelkorACPwr_ConfigureFrequency(vi, 50.0 + (i & 7)) != VI_SUCCESS; };
    const auto comDriver = [&](int i) { failures += phases->put_Frequency(50.0 + (i & 7)) != S_OK; };
    const zk::bench::Rounds d = AlternatingRounds(cDriver, comDriver, 20000, 9);
    std::printf("ZelkorACPwr_ConfigureFrequency             min %10.0f med %10.0f calls/s\n", 1e9 / MinOf(d.ours),
                1e9 / MedianOf(d.ours));
    std::printf("IIviACPwrOutputPhases::put_Frequency       min %10.0f med %10.0f calls/s\n", 1e9 / MinOf(d.reference),
                1e9 / MedianOf(d.reference));
    std::printf("time per call, C over COM: ratio min %.2f med %.2f (%.0f ns more per call, median)\n", MinOf(d.ratio),
                MedianOf(d.ratio), MedianOf(d.ours) - MedianOf(d.reference));
    if (failures) std::fprintf(stderr, "%d calls failed\n", failures);
    phase = nullptr;
    phases = nullptr;
    driver->Close();
    driver = nullptr;
    ZelkorACPwr_close(vi);
    CoUninitialize();
    return failures ? 1 : 0;
}
