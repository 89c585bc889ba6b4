// Counts heap allocations made through the global operator new, so that a
// benchmark can report allocations per iteration beside its time. The
// replacement allocation functions live in AllocCounter.cpp and serve the
// whole benchmark program, baselines included, so both sides pay the same
// small counting cost.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Allocations made by the calling thread since it started.
std::uint64_t AllocationsSoFar();

// True when a library opened at run time (the look module) binds operator
// new to this program's counting one, so its allocations are counted too.
bool LoadedLibrariesAreCounted();

// Measures the allocations of one benchmark loop: construct before the loop,
// call Report after it. The counter "allocs" is the mean per iteration.
class AllocScope {
public:
    AllocScope() : start_(AllocationsSoFar()) {}
    void Report(benchmark::State& state) const {
        const double made = static_cast<double>(AllocationsSoFar() - start_);
        state.counters["allocs"] =
            state.iterations() > 0 ? made / static_cast<double>(state.iterations()) : 0.0;
    }

private:
    std::uint64_t start_;
};

}  // namespace bench
