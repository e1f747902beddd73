// The member frame's cost: a simulated put_ACLevel and get_ACLevel through the COM interface (the
// whole frame: object lock, call context, initialized check, error object cleared, out check, trace
// check, finite check, the cached write or read) against the same call on a bare virtual interface
// that only stores a double, the two taking turns within every round; minimum and median of the
// rounds. Then the frame's steps one by one, each timed on its own against an empty call.
#include "core/driver.h"
#include "module/driver_factory.h"
#include "base/resource.h"
#include "core/frame.h"
#include "format_bench_util.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include <cstdio>
#include <cstdlib>

using zk::bench::ReportNanos;
using zk::bench::ReportPiece;
using zk::bench::Rounds;
using zk::bench::TakingTurnsRounds;

namespace {

struct IBare {
    virtual HRESULT Put(double v) = 0;
    virtual HRESULT Get(double* v) = 0;
protected:
    ~IBare() = default;
};

struct Bare final : IBare {
    HRESULT Put(double v) override { value = v; return S_OK; }
    HRESULT Get(double* v) override { if (!v) return E_POINTER; *v = value; return S_OK; }
    double value = 0;
};

volatile double g_sink;
volatile bool g_flag;

} // namespace

int main(int argc, char** argv)
{
    using namespace zk;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    {
        ComPtr<IZelkorACPwr> driver;
        if (FAILED(zk::CreateDriverObject(nullptr, IID_IZelkorACPwr, driver.put_void()))) return 1;
        UniqueBstr resource(SysAllocString(L""));
        UniqueBstr options(SysAllocString(L"Simulate=true"));
        if (FAILED(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()))) return 1;
        ComPtr<IZelkorACPwrOutputVoltage> voltage;
        if (FAILED(driver.query_to(IID_IZelkorACPwrOutputVoltage, voltage.put_void()))) return 1;
        CDriver& node = zk::DriverOf(driver.get());

        Bare bareObject;
        // Read through a volatile so the compiler cannot see the object and inline its methods.
        IBare* volatile bare = &bareObject;
        const int kCalls = argc > 1 ? std::atoi(argv[1]) : 100000;
        const int kRounds = argc > 2 ? std::atoi(argv[2]) : 15;
        bool wrong = false;
        // Warm up both paths (first-use statics, caches).
        for (int i = 0; i < 1000; ++i) {
            double v = 0;
            if (FAILED(voltage->put_ACLevel(i)) || FAILED(voltage->get_ACLevel(&v)) || v != i) wrong = true;
        }
        auto putCom = [&](int i) {
            if (FAILED(voltage->put_ACLevel(static_cast<double>(i)))) wrong = true;
        };
        auto putBare = [&](int i) { bare->Put(static_cast<double>(i)); };
        auto getCom = [&](int) {
            double v = 0;
            if (FAILED(voltage->get_ACLevel(&v))) wrong = true;
            g_sink = v;
        };
        auto getBare = [&](int) {
            double v = 0;
            bare->Get(&v);
            g_sink = v;
        };
        const Rounds put = TakingTurnsRounds(putCom, putBare, kCalls, kRounds);
        const Rounds get = TakingTurnsRounds(getCom, getBare, kCalls, kRounds);
        double last = 0;
        if (FAILED(voltage->get_ACLevel(&last)) || last != kCalls - 1) wrong = true;

        // The steps, each alone (the reference: an empty call through the same lambda).
        auto nothing = [](int) { g_flag = true; };
        const CallContextEntry entry = ZK_CALL(IZelkorACPwrOutputVoltage, put_ACLevel);
        auto lock = [&](int) { ScopedLock l(node.NodeLock()); g_flag = true; };
        auto context = [&](int) { CallContextGuard c(node.CallContexts(), entry); g_flag = true; };
        auto errorInfo = [&](int) { ::SetErrorInfo(0, nullptr); };
        auto checks = [&](int) { g_flag = node.IsInitialized() && frame_detail::PropertyTraced(node) && node.GetSimulateOption(); };
        auto cacheStore = [&](int i) { node.Cache().Entry<double>(entry.fullName).Store(i); };
        auto cacheRead = [&](int) {
            double v = 0;
            (void)node.Cache().Entry<double>(entry.fullName).TryGet(&v);
            g_sink = v;
        };
        // The member body's call into the frame and back, with the frame's probe answering at once.
        auto probed = [&](int i) {
            if (FAILED(voltage->put_ACLevel(static_cast<double>(i)))) wrong = true;
        };
        Frame::SetProbe([](const MemberProbe&) { return S_OK; });
        const Rounds probeR = TakingTurnsRounds(probed, nothing, kCalls, kRounds);
        Frame::SetProbe(nullptr);
        const Rounds lockR = TakingTurnsRounds(lock, nothing, kCalls, kRounds);
        const Rounds contextR = TakingTurnsRounds(context, nothing, kCalls, kRounds);
        const Rounds errorR = TakingTurnsRounds(errorInfo, nothing, kCalls, kRounds);
        const Rounds checksR = TakingTurnsRounds(checks, nothing, kCalls, kRounds);
        const Rounds storeR = TakingTurnsRounds(cacheStore, nothing, kCalls, kRounds);
        const Rounds readR = TakingTurnsRounds(cacheRead, nothing, kCalls, kRounds);
        if (wrong) {
            std::fprintf(stderr, "a simulated call failed or read back a wrong value; no figures\n");
            return 1;
        }
        std::printf("%d calls per round, %d rounds, simulating\n", kCalls, kRounds);
        ReportNanos("simulated put_ACLevel through COM", put, "bare virtual put", 100);
        ReportNanos("simulated get_ACLevel through COM", get, "bare virtual get", 100);
        std::printf("the frame's steps, each alone (extra time per call over an empty call):\n");
        ReportPiece("COM call into the frame and back", probeR, "nothing");
        ReportPiece("the object's lock, taken and left", lockR, "nothing");
        ReportPiece("the call context, pushed and popped", contextR, "nothing");
        ReportPiece("the thread's error object cleared", errorR, "nothing");
        ReportPiece("initialized, trace and simulate checks", checksR, "nothing");
        ReportPiece("the cache entry found and stored", storeR, "nothing");
        ReportPiece("the cache entry found and read", readR, "nothing");
        ReportPiece("simulated put_ACLevel, all of it", put, "a bare virtual put");
        ReportPiece("simulated get_ACLevel, all of it", get, "a bare virtual get");
        (void)driver->Close();
    }
    CoUninitialize();
    return 0;
}
