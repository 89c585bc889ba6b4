/*
 * Builds the two-server look world: the look module is loaded and started on each server, then
 * filler players, Alice and Bob are created. Bob receives the snapshot properties from
 * SnapshotBaseline's tables, a life-skill container and an equip box of the requested number of
 * items, whose fields match ItemDescription. Shared keeps one world for each pair of player and
 * item counts. Any failure aborts.
 */
#include "LookWorld.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "SnapshotBaseline.h"

using namespace refhost;

namespace bench {

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "LookWorld: %s\n", why.c_str());
    std::abort();
}

// Copies each byte into one UTF-16 unit, which is correct only for ASCII.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string ItemName(int n) { return "Rune Blade " + std::to_string(n); }
std::string ItemUid(int n) { return "BOB-ITEM-" + std::to_string(100000 + n); }
// Levels run from 10 to 59; item 57 gets 10 + 7 = 17.
int ItemLevel(int n) { return 10 + n % 50; }

}  // namespace

// For n = 3 this gives "Name=Rune Blade 3; WorldUID=BOB-ITEM-100003; Level=13".
std::string LookWorld::ItemDescription(int n) {
    return "Name=" + ItemName(n) + "; WorldUID=" + ItemUid(n) + "; Level=" + std::to_string(ItemLevel(n));
}

// Fillers first, so that Alice and Bob come last wherever players are kept in order.
namespace {
// Benchmarks are load runs: a client's flood limit would refuse their looks.
WorldSettings WithoutFloodLimit(WorldSettings settings) {
    // The settings are taken by value, so the caller's copy keeps its flood limit.
    settings.floodLimit.enabled = false;
    return settings;
}
}  // namespace

LookWorld::LookWorld(int players, int items, const WorldSettings& settings)
    : world_(WithoutFloodLimit(settings)), one_(world_.AddServer()), two_(world_.AddServer()), items_(items) {
    for (Server* server : {&one_, &two_}) {
        server->InstallStandIns();
        std::string error;
        if (!server->LoadLibrary(LOOK_MODULE_PATH, error)) Fail("cannot load the look module: " + error);
        if (!server->StartModules().AllStarted()) Fail("the look module did not start");
    }
    // Makes players - 2 fillers, with even n on server 1 and odd n on server 2. For players = 6,
    // P0 and P2 go to server 1, and P1 and P3 to server 2.
    for (int n = 0; n < players - 2; ++n) {
        (n % 2 == 0 ? one_ : two_).CreatePlayer(Widen("P" + std::to_string(n)));
    }
    alice_ = one_.CreatePlayer(u"Alice");
    bob_ = two_.CreatePlayer(u"Bob");

    // The name tables end with a null entry.
    for (const char* const* name = kSnapshotIntProperties; *name != nullptr; ++name) {
        two_.PutInt(bob_, *name, SnapshotIntValue(*name));
    }
    for (const char* const* name = kSnapshotFloatProperties; *name != nullptr; ++name) {
        two_.PutFloat(bob_, *name, kSnapshotFloatValue);
    }
    two_.PutWideStr(bob_, "CastleName", kSnapshotCastleName);
    const ObjectId skills = two_.CreateChild(bob_, Server::kContainerClass, u"LifeSkillContainer");
    for (int n = 0; n < kSnapshotLifeSkills; ++n) {
        const ObjectId skill = two_.CreateChild(skills, Server::kItemClass);
        two_.PutInt(skill, "LifeSkillType", SnapshotIntValue("LifeSkillType"));
        two_.PutInt(skill, "Level", SnapshotIntValue("Level"));
    }
    const ObjectId box = two_.CreateChild(bob_, Server::kContainerClass, u"EquipBox");
    for (int n = 0; n < items; ++n) {
        const ObjectId item = two_.CreateChild(box, Server::kItemClass);
        two_.PutWideStr(item, "Name", Widen(ItemName(n)));
        two_.PutString(item, "WorldUID", ItemUid(n));
        two_.PutInt(item, "Level", ItemLevel(n));
    }
    // Alice and Bob are always created, so any players value below 2 fails the count check here.
    if (alice_.IsNull() || bob_.IsNull() || box.IsNull() ||
        world_.PlayerNames().size() != static_cast<std::size_t>(players)) {
        Fail("the world could not be built");
    }
}

LookWorld& LookWorld::Shared(int players, int items) {
    // Never destroyed: the loaded modules' own static objects are destroyed
    // at exit before a static map made earlier would be, and a world shut
    // after them would call modules that are gone.
    static auto* worlds = new std::map<std::pair<int, int>, std::unique_ptr<LookWorld>>;
    // On the first lookup, operator[] inserts a null entry, which the next line fills with a world
    // built with default settings. Later calls return that same world.
    std::unique_ptr<LookWorld>& world = (*worlds)[{players, items}];
    if (world == nullptr) world = std::make_unique<LookWorld>(players, items);
    return *world;
}

}  // namespace bench
