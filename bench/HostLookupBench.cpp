// The reference host finding players by name and by id as the world grows:
// the same work with 100,000 players in the world as with 10. Each size is
// the other's baseline (read the two as a ratio, 100000 / 10).
//
// BM_HostRoundTrip: an equipment look from Alice (server 1) at Bob (server
// 2) through the loaded look module, answered back to Alice's client.
// BM_HostFindPlayer: the kernel's lookups of one look's delivery by name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "CVarList.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

class LookWorld {
public:
    // Fillers first, so that Alice and Bob come last wherever players are kept in order.
    explicit LookWorld(int players) : world_(Unlimited()), one_(world_.AddServer()), two_(world_.AddServer()) {
        for (Server* server : {&one_, &two_}) {
            server->InstallStandIns();
            std::string error;
            if (!server->LoadLibrary(LOOK_MODULE_PATH, error) || !server->StartModules().AllStarted()) {
                std::fprintf(stderr, "cannot start the look module: %s\n", error.c_str());
                std::abort();
            }
        }
        for (int n = 0; n < players - 2; ++n) {
            Server& server = n % 2 == 0 ? one_ : two_;
            const std::string name = "P" + std::to_string(n);
            server.CreatePlayer(std::u16string(name.begin(), name.end()));
        }
        alice_ = one_.CreatePlayer(u"Alice");
        bob_ = two_.CreatePlayer(u"Bob");
        const ObjectId box = two_.CreateChild(bob_, Server::kContainerClass, u"EquipBox");
        for (const char* uid : {"E-1", "E-2", "E-3"}) {
            const ObjectId item = two_.CreateChild(box, Server::kItemClass);
            two_.PutWideStr(item, "Name", u"Sword");
            two_.PutString(item, "WorldUID", uid);
        }
        if (alice_.IsNull() || bob_.IsNull() || world_.PlayerNames().size() != static_cast<std::size_t>(players)) {
            std::abort();
        }
    }

    World& world() { return world_; }
    Server& one() { return one_; }
    Server& two() { return two_; }
    const ObjectId& alice() const { return alice_; }

private:
    // A load test: the flood limit on Alice's client is off.
    static WorldSettings Unlimited() {
        WorldSettings settings;
        settings.floodLimit.enabled = false;
        return settings;
    }

    World world_;
    Server& one_;
    Server& two_;
    ObjectId alice_, bob_;
};

LookWorld& WorldOf(int players) {
    static std::map<int, std::unique_ptr<LookWorld>> worlds;
    std::unique_ptr<LookWorld>& world = worlds[players];
    if (world == nullptr) world = std::make_unique<LookWorld>(players);
    return *world;
}

void BM_HostRoundTrip(benchmark::State& state) {
    LookWorld& w = WorldOf(static_cast<int>(state.range(0)));
    CVarList look;
    look.AddInt(20010);
    look.AddWideStr(u"Bob");
    for (auto _ : state) {
        w.one().RaiseCustomMessage(w.alice(), look);
        w.world().RunUntilIdle();
        if (w.world().ClientInbox(u"Alice").size() != 1) state.SkipWithError("no answer");
        // Neither log may grow with the iterations.
        w.world().ClearInboxes();
        w.world().ClearTraffic();
    }
}
BENCHMARK(BM_HostRoundTrip)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_HostFindPlayer(benchmark::State& state) {
    LookWorld& w = WorldOf(static_cast<int>(state.range(0)));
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
