#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace corvale::bench {

/// The processor time that the reaped children of this process have used so far, in milliseconds.
inline double childProcessorMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

/// Runs `iteration` once per benchmark iteration, which must start and reap child processes, and
/// reports the processor time those children used per iteration as "child_cpu_ms": the benchmark's
/// own CPU column only counts this process.
template <typename Iteration>
void measureWithChildren(benchmark::State& state, Iteration iteration) {
    const double before = childProcessorMilliseconds();
    for (auto _ : state)
        iteration();
    state.counters["child_cpu_ms"] =
        benchmark::Counter(childProcessorMilliseconds() - before, benchmark::Counter::kAvgIterations);
}

}  // namespace corvale::bench
