// Timing for the benchmark programs: best-of-runs nanoseconds per call, so one scheduler hiccup does
// not decide a ratio.
#pragma once
#include <chrono>
#include <cstdio>

namespace zk::bench {

template <typename F>
double NanosPerCall(F&& f, int calls = 20000, int runs = 7)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) f(i);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        if (took.count() / calls < best) best = took.count() / calls;
    }
    return best;
}

inline void Report(const char* what, double ours, double reference, const char* referenceName, double goal)
{
    const double ratio = ours / reference;
    std::printf("%-34s %9.1f ns  %-22s %9.1f ns  ratio %5.2f  (goal <= %.1f) %s\n", what, ours, referenceName,
                reference, ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

} // namespace zk::bench
