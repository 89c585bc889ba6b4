// A world of two servers with the built look module loaded into each, as
// lookhost and the tests run it: Alice on server 1 looks at Bob on server 2.
// Bob is the snapshot benchmarks' looked player (SnapshotBaseline.h) and wears
// a given number of items; filler players make up the world's size.
#pragma once

#include <string>

#include "ObjectId.h"
#include "host/Server.h"
#include "host/World.h"

namespace bench {

class LookWorld {
public:
    // Aborts the program when the module cannot be loaded or started.
    LookWorld(int players, int items, const refhost::WorldSettings& settings = refhost::WorldSettings());

    // The world of that many players and items, made at first use and kept
    // for the rest of the program.
    static LookWorld& Shared(int players, int items);

    refhost::World& world() { return world_; }
    refhost::Server& one() { return one_; }
    refhost::Server& two() { return two_; }
    const ObjectId& alice() const { return alice_; }
    const ObjectId& bob() const { return bob_; }
    int items() const { return items_; }

    // The description the item module gives Bob's item n (from 0), for checks.
    static std::string ItemDescription(int n);

private:
    refhost::World world_;
    refhost::Server& one_;
    refhost::Server& two_;
    ObjectId alice_, bob_;
    int items_;
};

}  // namespace bench
