// The equipment look round trip in the reference host, through the built
// module: Alice's client asks on server 1, message 135 goes to Bob on server
// 2, message 136 comes back and reaches Alice's client as 20500. The world is
// one as lookhost and the tests use it, traffic log on; the baseline is
// TinyXML building and printing Bob's snapshot tree from constants
// (BM_TinyXmlSnapshotFromConstants, SnapshotBaseline.h).
//
// BM_LookRoundTrip/players:P/items:I, with Bob wearing I items in a world of P
// players: the items curve at 10 players, the players curve at 12 items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AllocCounter.h"
#include "CVarList.h"
#include "LookWorld.h"
#include "SnapshotBaseline.h"
#include "TextConversion.h"
#include "look/LookProtocol.h"

using namespace refhost;

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "LookRoundTripBench: %s\n", why.c_str());
    std::abort();
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

CVarList LookAtBob() {
    CVarList look;
    look.AddInt(look::kClientLookEquips);
    look.AddWideStr(u"Bob");
    return look;
}

// One look, then both logs emptied, as a long run must empty them: what
// emptying costs is the price of having logged. Out of line, so that a
// profile can count the looks alone (valgrind --toggle-collect='*LookOnce*').
[[gnu::noinline]] void LookOnce(bench::LookWorld& w, const IVarList& look) {
    w.one().RaiseCustomMessage(w.alice(), look);
    w.world().RunUntilIdle();
    w.world().ClearInboxes();
    w.world().ClearTraffic();
}

// What Alice's client receives must be Bob's whole answer, with the very
// snapshot the baseline prints, or the figures compare different work.
void CheckAnswer(bench::LookWorld& w, std::size_t trafficEntries) {
    w.one().RaiseCustomMessage(w.alice(), LookAtBob());
    w.world().RunUntilIdle();
    const std::vector<CVarList>& inbox = w.world().ClientInbox(u"Alice");
    if (inbox.size() != 1) Fail("Alice's client got " + std::to_string(inbox.size()) + " messages");
    const CVarList& answer = inbox[0];
    if (answer.GetInt(0) != look::kClientShowEquips || answer.GetWideStr(1) != std::u16string(u"Bob") ||
        answer.GetCount() != 3 + static_cast<std::size_t>(w.items())) {
        Fail("the answer is not Bob's equipment");
    }
    if (answer.GetWideStr(2) != ToWideText(bench::PrintBaselineTree(), 0)) {
        Fail("Bob's snapshot differs from the baseline tree:\n" + ToNarrowText(answer.GetWideStr(2), 0) +
             "\n" + bench::PrintBaselineTree());
    }
    for (int n = 0; n < w.items(); ++n) {
        if (answer.GetWideStr(3 + static_cast<std::size_t>(n)) != Widen(bench::LookWorld::ItemDescription(n))) {
            Fail("item " + std::to_string(n) + " is not described as expected");
        }
    }
    if (w.world().Traffic().size() != trafficEntries) Fail("the traffic log does not hold the look");
    w.world().ClearInboxes();
    w.world().ClearTraffic();
}

// The counter must see the module's allocations too: it is a dlopen'ed
// library whose operator new must bind to this program's.
void CheckModuleAllocationsCounted() {
    if (!bench::LoadedLibrariesAreCounted()) {
        Fail("operator new of the loaded module is not the counting one: its allocations are not counted");
    }
}

bench::LookWorld& CheckedWorld(int players, int items) {
    bench::LookWorld& w = bench::LookWorld::Shared(players, items);
    CheckModuleAllocationsCounted();
    // sent 135, delivered 135, sent 136, delivered 136, client 20500
    CheckAnswer(w, 5);
    return w;
}

void RunLooks(benchmark::State& state, bench::LookWorld& w, int items) {
    const CVarList look = LookAtBob();
    LookOnce(w, look);  // whatever is made once per world is made now
    bench::AllocScope allocs;
    for (auto _ : state) {
        LookOnce(w, look);
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_LookRoundTrip(benchmark::State& state) {
    const int items = static_cast<int>(state.range(1));
    RunLooks(state, CheckedWorld(static_cast<int>(state.range(0)), items), items);
}
BENCHMARK(BM_LookRoundTrip)
    ->ArgNames({"players", "items"})
    ->Args({10, 1})
    ->Args({10, 12})
    ->Args({10, 100})
    ->Args({10, 1000})
    ->Args({1000, 12})
    ->Args({100000, 12});  // nanoseconds, as the baseline: the table does not convert units

// The same look with the traffic log off, as a load run keeps it: what
// logging costs, against BM_LookRoundTrip/players:10/items:12.
void BM_LookRoundTripTrafficOff(benchmark::State& state) {
    // Never destroyed, as LookWorld::Shared's worlds, for the same reason.
    static bench::LookWorld* const w = [] {
        auto* world = new bench::LookWorld(10, 12);
        world->world().SetTrafficLimit(0);
        CheckAnswer(*world, 0);
        return world;
    }();
    RunLooks(state, *w, w->items());
}
BENCHMARK(BM_LookRoundTripTrafficOff);

}  // namespace
