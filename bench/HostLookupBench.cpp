// The reference host finding players by name and by id as the world grows:
// the same work with 100,000 players in the world as with 10. Each size is
// the other's baseline (read the two as a ratio, 100000 / 10).
//
// BM_HostFindPlayer: the kernel's lookups of one look's delivery by name.
// The whole look round trip at both sizes is BM_LookRoundTrip
// (LookRoundTripBench.cpp).
#include <benchmark/benchmark.h>

#include "IKernel.h"
#include "LookWorld.h"

namespace {

void BM_HostFindPlayer(benchmark::State& state) {
    bench::LookWorld& w = bench::LookWorld::Shared(static_cast<int>(state.range(0)), 12);
    IKernel& here = w.two();
    IKernel& there = w.one();
    for (auto _ : state) {
        const ObjectId bob = here.FindPlayer(u"Bob");
        benchmark::DoNotOptimize(here.QueryAttrWideStr(bob, "Name"));
        benchmark::DoNotOptimize(there.QueryRemotePlayer(u"Bob"));
        benchmark::DoNotOptimize(there.FindPlayer(u"Bob"));
    }
}
BENCHMARK(BM_HostFindPlayer)->Arg(10)->Arg(100000);

}  // namespace
