// Timing for the benchmark programs: best-of-runs nanoseconds per call, so one scheduler hiccup does
// not decide a ratio.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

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

// Our side and the reference take turns, best run of each: the machine is shared, and load from other
// processes then hits both sides alike instead of whichever happened to run during it.
template <typename Ours, typename Reference>
std::pair<double, double> NanosPerCallTaking(Ours&& ours, Reference&& reference, int calls = 20000, int rounds = 25)
{
    double best = 1e300, bestReference = 1e300;
    for (int r = 0; r < rounds; ++r) {
        best = std::min(best, NanosPerCall(ours, calls, 1));
        bestReference = std::min(bestReference, NanosPerCall(reference, calls, 1));
    }
    return {best, bestReference};
}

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

// The same alternation, each side's median nanoseconds per call: exchanges over a socket take a
// scheduler's time slice now and then, which a mean passes on to whichever side it fell on.
template <typename Ours, typename Reference>
std::pair<double, double> AlternatingMedian(Ours&& ours, Reference&& reference, int calls)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> mine, theirs;
    mine.reserve(static_cast<size_t>(calls));
    theirs.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const auto t0 = Clock::now();
        ours(i);
        const auto t1 = Clock::now();
        reference(i);
        mine.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        theirs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t1).count());
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(mine), median(theirs)};
}

inline void Report(const char* what, double ours, double reference, const char* referenceName, double goal)
{
    const double ratio = ours / reference;
    std::printf("%-34s %9.1f ns  %-22s %9.1f ns  ratio %5.2f  (goal <= %.1f) %s\n", what, ours, referenceName,
                reference, ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

} // namespace zk::bench
