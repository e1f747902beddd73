// The member frame's cost, by hand: simulated put/get pairs of a cached property through the COM
// interface (the whole frame: object lock, call context, initialized check, error object cleared,
// out check, cache) against the same pair on a bare virtual interface that only stores a double.
// Prints calls per second and the ratio; both sides run in this one process.
#include "module/driver_object.h"
#include "base/resource.h"
#include <cstdio>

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

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

template <typename Fn>
double PairsPerSecond(long pairs, Fn&& pair)
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (long i = 0; i < pairs; ++i) pair(i);
    QueryPerformanceCounter(&b);
    return pairs / Seconds(a, b, f);
}

} // namespace

int main()
{
    using namespace zk;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    {
        ComPtr<IZelkorACPwr> driver;
        if (FAILED(zk::ZelkorACPwr::CreateInstance(nullptr, IID_IZelkorACPwr, driver.put_void()))) return 1;
        UniqueBstr resource(SysAllocString(L""));
        UniqueBstr options(SysAllocString(L"Simulate=true"));
        if (FAILED(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()))) return 1;
        ComPtr<IZelkorACPwrOutputVoltage> voltage;
        if (FAILED(driver.query_to(IID_IZelkorACPwrOutputVoltage, voltage.put_void()))) return 1;

        Bare bareObject;
        // Read through a volatile so the compiler cannot see the object and inline its methods.
        IBare* volatile bare = &bareObject;
        constexpr long kPairs = 200000;
        double sink = 0;
        // Warm up both paths (first-use statics, caches).
        for (int i = 0; i < 1000; ++i) {
            voltage->put_ACLevel(i);
            voltage->get_ACLevel(&sink);
        }
        const double frame = PairsPerSecond(kPairs, [&](long i) {
            voltage->put_ACLevel(static_cast<double>(i));
            voltage->get_ACLevel(&sink);
        });
        const double virt = PairsPerSecond(kPairs, [&](long i) {
            bare->Put(static_cast<double>(i));
            bare->Get(&sink);
        });
        std::printf("(last value read %.0f)\n", sink);
        std::printf("simulated put_ACLevel/get_ACLevel through COM: %12.0f calls/s\n", 2 * frame);
        std::printf("bare virtual put/get:                          %12.0f calls/s\n", 2 * virt);
        std::printf("frame cost per call: %.0f ns (%.1fx a bare virtual call)\n", 1e9 / (2 * frame) - 1e9 / (2 * virt),
                    virt / frame);
        driver->Close();
    }
    CoUninitialize();
    return 0;
}
