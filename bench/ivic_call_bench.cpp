// What the C interface costs, in simulation.
// 1. Each C function against the COM member it wraps, both called in this process and alternating
//    call by call over several rounds: minimum and median nanoseconds per call of each side, and the
//    median of what the C function costs more, against the goal (at most 1 us more per call). Two
//    pairs: ZelkorACPwr_ConfigureVoltageLevel on "OUTP1" against put_VoltageLevel on the phase object
//    (the session, the selector resolved through get_Item, the phase's put), and
//    ZelkorACPwr_ConfigureFrequency against put_Frequency (the same without the selector); from this
//    thread, which entered the multithreaded apartment itself, and from a thread that never
//    initialized COM, which the C layer joins to the multithreaded apartment at its first call.
// 2. The steps a C call is made of, each timed alone with the calls that make it, beside the ones the
//    layer avoids (a COM count added and dropped, the GIT's unmarshaling), so a change of the layer
//    shows which step it moved.
// 3. A simulated Initialize: the process's first (it lists the trace sink classes) and the later ones
//    of new driver objects, through COM and through the C functions.
// Needs the driver registered in the prefix (the C functions create its object through COM):
// "wine-run regsvr32 ZelkorACPwr.dll" from the build's bin folder, then wine-run ivic_call_bench.exe.
#include "c_api/ZelkorACPwr.h"
#include "base/resource.h"
#include "format_bench_util.h"
#include "ivicshared/IviCShared.h"
#include "ZelkorACPwr/classes.h"
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using zk::bench::AlternatingRounds;
using zk::bench::MedianOf;
using zk::bench::MinOf;
using zk::bench::Rounds;
using zk::bench::TakingTurnsRounds;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalNanos = 1000;  // what a C function may cost more than its COM member
constexpr int kCalls = 20000;
constexpr int kRounds = 9;
constexpr int kInitializes = 9;
const char* const kOptions = "Simulate=true, DriverSetup=Model=1853eY";

// The C function's cost over its member, round by round, judged on the median against the goal.
void ReportOver(const char* c, const char* com, const Rounds& r)
{
    std::vector<double> more;
    for (size_t i = 0; i < r.ours.size(); ++i) more.push_back(r.ours[i] - r.reference[i]);
    const double median = MedianOf(more);
    std::printf("%s\n  C   min %9.1f med %9.1f ns\n  COM min %9.1f med %9.1f ns (%s)\n"
                "  C over COM: min %7.1f med %7.1f ns more per call, ratio med %.2f (goal <= %.0f ns more) %s\n",
                c, MinOf(r.ours), MedianOf(r.ours), MinOf(r.reference), MedianOf(r.reference), com, MinOf(more),
                median, MedianOf(r.ratio), kGoalNanos, median <= kGoalNanos ? "ok" : "MISSED");
}

// One step timed alone: minimum and median nanoseconds per call over the rounds.
template <typename F>
void ReportStep(const char* what, F step)
{
    const Rounds r = TakingTurnsRounds(step, [](int) {}, kCalls, kRounds);
    std::printf("  %-66s min %8.1f med %8.1f ns\n", what, MinOf(r.ours), MedianOf(r.ours));
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void ReportMillis(const char* what, std::vector<double> ms)
{
    std::printf("  %-66s min %8.3f med %8.3f ms\n", what, MinOf(ms), MedianOf(ms));
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ViSession vi = 0;
    const auto firstStart = Clock::now();
    if (ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, kOptions, &vi) != VI_SUCCESS) {
        std::fprintf(stderr, "cannot open a simulated C session (is the driver registered?)\n");
        return 1;
    }
    const double firstInit = Millis(Clock::now() - firstStart);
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
    const auto cDriver = [&](int i) { failures += ZelkorACPwr_ConfigureFrequency(vi, 50.0 + (i & 7)) != VI_SUCCESS; };
    const auto comDriver = [&](int i) { failures += phases->put_Frequency(50.0 + (i & 7)) != S_OK; };
    for (int i = 0; i < 2000; ++i) { c(i); com(i); cDriver(i); comDriver(i); }  // warm up the roads

    std::printf("C functions against their COM members (this thread entered the multithreaded apartment):\n");
    ReportOver("ZelkorACPwr_ConfigureVoltageLevel(\"OUTP1\")", "IIviACPwrOutputPhase::put_VoltageLevel",
               AlternatingRounds(c, com, kCalls, kRounds));
    ReportOver("ZelkorACPwr_ConfigureFrequency", "IIviACPwrOutputPhases::put_Frequency",
               AlternatingRounds(cDriver, comDriver, kCalls, kRounds));
    std::thread([&] {
        std::printf("The same from a thread that never initialized COM:\n");
        ReportOver("ZelkorACPwr_ConfigureVoltageLevel(\"OUTP1\")", "IIviACPwrOutputPhase::put_VoltageLevel",
                   AlternatingRounds(c, com, kCalls, kRounds));
        ReportOver("ZelkorACPwr_ConfigureFrequency", "IIviACPwrOutputPhases::put_Frequency",
                   AlternatingRounds(cDriver, comDriver, kCalls, kRounds));
    }).join();

    std::printf("The steps of a C call, each alone:\n");
    ReportStep("COM check, a count added and dropped: CoInitializeEx, CoUninitialize", [](int) {
        if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_FALSE) CoUninitialize();
    });
    ReportStep("COM check, the apartment asked: CoGetApartmentType", [](int) {
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        CoGetApartmentType(&type, &qualifier);
    });
    ReportStep("session: IviSession_Lock, IviSession_Unlock", [&](int) {
        IviSession_Lock(vi, nullptr);
        IviSession_Unlock(vi, nullptr);
    });
    ReportStep("session: IviSession_GetDataPtr", [&](int) {
        ViAddr data = nullptr;
        IviSession_GetDataPtr(vi, &data);
    });
    {
        zk::ComPtr<IGlobalInterfaceTable> git;
        DWORD cookie = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IGlobalInterfaceTable, git.put_void()))
            && SUCCEEDED(git->RegisterInterfaceInGlobal(driver.get(), IID_IUnknown, &cookie))) {
            ReportStep("driver object out of the GIT: GetInterfaceFromGlobal, Release", [&](int) {
                zk::ComPtr<IUnknown> object;
                git->GetInterfaceFromGlobal(cookie, IID_IUnknown, object.put_void());
            });
            git->RevokeInterfaceFromGlobal(cookie);
        }
    }
    ReportStep("driver object kept by the session: AddRef, Release", [&](int) { zk::ComPtr<IUnknown> object(driver.get()); });
    ReportStep("interface: QueryInterface, Release", [&](int) {
        zk::ComPtr<IIviACPwrOutputPhases> asked;
        driver->QueryInterface(IID_IIviACPwrOutputPhases, asked.put_void());
    });
    ReportStep("name to BSTR through the code page: MultiByteToWideChar twice", [](int) {
        const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, "OUTP1", 5, nullptr, 0);
        const zk::UniqueBstr text(SysAllocStringLen(nullptr, static_cast<UINT>(n)));
        MultiByteToWideChar(CP_THREAD_ACP, 0, "OUTP1", 5, text.get(), n);
    });
    ReportStep("name to BSTR, ASCII widened in place", [](int) {
        const zk::UniqueBstr text(SysAllocStringLen(nullptr, 5));
        for (int k = 0; k < 5; ++k) text.get()[k] = static_cast<unsigned char>("OUTP1"[k]);
    });
    ReportStep("a heap block: new, delete", [](int) { delete new std::vector<int>(4); });
    ReportStep("selector resolution: get_Item(\"OUTP1\"), Release", [&](int) {
        zk::ComPtr<IIviACPwrOutputPhase> found;
        phases->get_Item(name.get(), found.put());
    });
    ReportStep("the member: put_VoltageLevel", [&](int i) { phase->put_VoltageLevel(100.0 + (i & 7)); });
    ReportStep("the member: put_Frequency", [&](int i) { phases->put_Frequency(50.0 + (i & 7)); });
    ReportStep("the C function: ZelkorACPwr_ConfigureVoltageLevel(\"OUTP1\")", c);
    ReportStep("the C function: ZelkorACPwr_ConfigureFrequency", cDriver);

    std::printf("A simulated Initialize:\n");
    std::printf("  %-66s %8.3f ms\n", "the process's first: ZelkorACPwr_InitWithOptions", firstInit);
    std::vector<double> comInit, cInit;
    for (int k = 0; k < kInitializes; ++k) {
        const auto t0 = Clock::now();
        zk::ComPtr<IIviDriver> another;
        if (FAILED(CoCreateInstance(CLSID_ZelkorACPwr, nullptr, CLSCTX_INPROC_SERVER, IID_IIviDriver, another.put_void()))
            || FAILED(another->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, simulate.get()))) {
            ++failures;
            break;
        }
        comInit.push_back(Millis(Clock::now() - t0));
        another->Close();
        ViSession session = 0;
        const auto t1 = Clock::now();
        failures += ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, kOptions, &session) != VI_SUCCESS;
        cInit.push_back(Millis(Clock::now() - t1));
        failures += ZelkorACPwr_close(session) != VI_SUCCESS;
    }
    ReportMillis("a new driver object: CoCreateInstance, IIviDriver::Initialize", comInit);
    ReportMillis("a new C session: ZelkorACPwr_InitWithOptions", cInit);

    if (failures) std::fprintf(stderr, "%d calls failed\n", failures);
    phase = nullptr;
    phases = nullptr;
    driver->Close();
    driver = nullptr;
    ZelkorACPwr_close(vi);
    CoUninitialize();
    return failures ? 1 : 0;
}
