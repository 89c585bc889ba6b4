// World::AddServer when memory runs out, at each of its allocations in turn:
// nothing made for the new server may be lost, and the world must stay as
// it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>

#include "FailingAllocator.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

TEST(WorldAllocation, ServerAddedWhileMemoryRunsOutIsNotLost) {
    {
        // One whole run first, so that what is made once per process is made.
        World warmUp;
        warmUp.AddServer();
    }
    bool added = false;
    for (std::size_t n = 1; !added && n < 100000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const alloctest::HeapUse use = alloctest::Measure([&] {
            World world;
            {
                alloctest::FailingAllocation fail(n);
                try {
                    world.AddServer();
                    added = true;
                } catch (const std::bad_alloc&) {
                }
            }
            ASSERT_EQ(world.ServerCount(), added ? 1 : 0);
            // The world goes on as if the failed call had not happened.
            Server& next = world.AddServer();
            EXPECT_EQ(next.Number(), world.ServerCount());
            EXPECT_EQ(world.GetServer(next.Number()), &next);
        });
        ASSERT_EQ(use.frees, use.allocations);
    }
    EXPECT_TRUE(added);
}

}  // namespace
