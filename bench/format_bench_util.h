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

// Figures of two sides called alternately, call by call, over several rounds: each round's nanoseconds
// per call of each side and their ratio. The minimum shows what the code costs when nothing else
// runs; the median, what a caller gets on a machine that is busy now and then. A round's ratio pairs
// the two sides of the same calls, so load that comes and goes between rounds falls out of it.
struct Rounds {
    std::vector<double> ours, reference, ratio;
};

inline double MinOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double MedianOf(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename Ours, typename Reference>
Rounds AlternatingRounds(Ours&& ours, Reference&& reference, int calls, int rounds)
{
    using Clock = std::chrono::steady_clock;
    Rounds r;
    for (int round = 0; round < rounds; ++round) {
        Clock::duration mine{}, theirs{};
        for (int i = 0; i < calls; ++i) {
            // Who goes first changes every call: the call after another one's exchange may find the
            // source still busy with it, and that must not fall on one side only.
            const auto t0 = Clock::now();
            if (i & 1) reference(i); else ours(i);
            const auto t1 = Clock::now();
            if (i & 1) ours(i); else reference(i);
            const auto t2 = Clock::now();
            mine += (i & 1) ? t2 - t1 : t1 - t0;
            theirs += (i & 1) ? t1 - t0 : t2 - t1;
        }
        const double a = std::chrono::duration<double, std::nano>(mine).count() / calls;
        const double b = std::chrono::duration<double, std::nano>(theirs).count() / calls;
        r.ours.push_back(a);
        r.reference.push_back(b);
        r.ratio.push_back(a / b);
    }
    return r;
}

// Calls too short for a clock reading each: each side runs `calls` calls as a block, the two blocks
// taking turns within every round.
template <typename Ours, typename Reference>
Rounds TakingTurnsRounds(Ours&& ours, Reference&& reference, int calls, int rounds)
{
    using Clock = std::chrono::steady_clock;
    Rounds r;
    for (int round = 0; round < rounds; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) ours(i);
        const auto t1 = Clock::now();
        for (int i = 0; i < calls; ++i) reference(i);
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
        const double b = std::chrono::duration<double, std::nano>(t2 - t1).count() / calls;
        r.ours.push_back(a);
        r.reference.push_back(b);
        r.ratio.push_back(a / b);
    }
    return r;
}

// One line per figure: our side and the reference, minimum and median of the rounds, the ratio's
// minimum and median, and the goal, judged on the median ratio.
inline void ReportRounds(const char* what, const Rounds& r, const char* referenceName, double goal)
{
    const double ratio = MedianOf(r.ratio);
    std::printf("%-42s min %9.1f med %9.1f ns | %-24s min %9.1f med %9.1f ns | ratio min %5.2f med %5.2f "
                "(goal <= %.2f) %s\n",
                what, MinOf(r.ours), MedianOf(r.ours), referenceName, MinOf(r.reference), MedianOf(r.reference),
                MinOf(r.ratio), ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

// A figure whose goal is a time: our side's minimum and median nanoseconds per call, judged on the
// median, beside the reference's.
inline void ReportNanos(const char* what, const Rounds& r, const char* referenceName, double goalNanos)
{
    const double median = MedianOf(r.ours);
    std::printf("%-36s min %9.1f med %9.1f ns | %-24s min %9.1f med %9.1f ns | (goal <= %.0f ns) %s\n", what,
                MinOf(r.ours), median, referenceName, MinOf(r.reference), MedianOf(r.reference), goalNanos,
                median <= goalNanos ? "ok" : "MISSED");
}

// A piece of the breakdown: the median time of our side less the reference's, per call.
inline void ReportPiece(const char* what, const Rounds& r, const char* lessWhat)
{
    std::vector<double> diff;
    for (size_t i = 0; i < r.ours.size(); ++i) diff.push_back(r.ours[i] - r.reference[i]);
    std::printf("  %-44s %9.1f ns (min %9.1f) over %s\n", what, MedianOf(diff), MinOf(diff), lessWhat);
}

inline void Report(const char* what, double ours, double reference, const char* referenceName, double goal)
{
    const double ratio = ours / reference;
    std::printf("%-34s %9.1f ns  %-22s %9.1f ns  ratio %5.2f  (goal <= %.1f) %s\n", what, ours, referenceName,
                reference, ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

} // namespace zk::bench
