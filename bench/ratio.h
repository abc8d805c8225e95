#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

/**
 * Figures as ratios: each iteration times the baseline and the subject back
 * to back (in alternating order, so neither always runs on a warmer cache),
 * and the benchmark reports the median of subject time / baseline time.
 */
namespace ktv::bench {

struct Figure
{
    double ratio = 0;
    double baseline_ms = 0;
    double subject_ms = 0;
    double target = 0;
};

inline std::map<std::string, Figure> &figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/**
 * Runs one ratio figure; \a target 0 means "for information". \a idle runs
 * untimed right after each subject (so the baseline never pays for what the
 * subject left behind): what a program does while it waits for the user.
 */
template <class Baseline, class Subject, class Idle>
void compare(benchmark::State &state, const std::string &name, double target, Baseline baseline, Subject subject,
             Idle idle)
{
    using clock = std::chrono::steady_clock;
    std::vector<double> ratios, base_ms, subject_ms;
    bool subject_first = false;
    for (auto _ : state) {
        double b = 0, s = 0;
        for (int step = 0; step < 2; ++step) {
            const bool run_subject = (step == 0) == subject_first;
            const auto t0 = clock::now();
            if (run_subject)
                subject();
            else
                baseline();
            const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
            (run_subject ? s : b) = ms;
            if (run_subject)
                idle();
        }
        subject_first = !subject_first;
        base_ms.push_back(b);
        subject_ms.push_back(s);
        ratios.push_back(b > 0 ? s / b : 0);
    }
    Figure f{median(ratios), median(base_ms), median(subject_ms), target};
    figures()[name] = f;
    state.counters["baseline_ms"] = f.baseline_ms;
    state.counters["subject_ms"] = f.subject_ms;
    state.counters["ratio"] = f.ratio;
    if (target > 0)
        state.counters["target"] = target;
}

template <class Baseline, class Subject>
void compare(benchmark::State &state, const std::string &name, double target, Baseline baseline, Subject subject)
{
    compare(state, name, target, baseline, subject, [] {});
}

/** Prints one "name: ratio=R (target <= T)" line per figure; returns 1 when a target was missed. */
inline int print_summary()
{
    int missed = 0;
    for (const auto &[name, f] : figures()) {
        if (f.target > 0) {
            const bool ok = f.ratio <= f.target;
            missed += ok ? 0 : 1;
            std::printf("%s: ratio=%.2f (target <= %.1f, %s; baseline %.2f ms, subject %.2f ms)\n", name.c_str(),
                        f.ratio, f.target, ok ? "met" : "MISSED", f.baseline_ms, f.subject_ms);
        } else {
            std::printf("%s: ratio=%.2f (for information; baseline %.2f ms, subject %.2f ms)\n", name.c_str(),
                        f.ratio, f.baseline_ms, f.subject_ms);
        }
    }
    return missed > 0 ? 1 : 0;
}

}  // namespace ktv::bench

/** main() of a benchmark program: runs the benchmarks, then prints the ratio summary. */
#define KTV_BENCH_MAIN()                                                                  \
    int main(int argc, char **argv)                                                       \
    {                                                                                     \
        benchmark::Initialize(&argc, argv);                                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                           \
            return 1;                                                                     \
        benchmark::RunSpecifiedBenchmarks();                                              \
        benchmark::Shutdown();                                                            \
        return ktv::bench::print_summary();                                               \
    }
