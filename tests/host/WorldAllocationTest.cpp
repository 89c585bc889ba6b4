// World::AddServer when memory runs out, at each of its allocations in turn:
// nothing made for the new server may be lost, and the world must stay as
// it was. The global allocation functions are replaced for the whole host
// test program: they count blocks and fail only when a test asks. They call
// malloc and free, so AddressSanitizer still sees every block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "host/Server.h"
#include "host/World.h"

namespace {

std::atomic<long> g_liveBlocks{0};
std::atomic<int> g_failCountdown{0};  // n > 0: the n-th allocation from now fails

void* Allocate(std::size_t size, bool nothrow) {
    if (g_failCountdown.load() > 0 && --g_failCountdown == 0) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    ++g_liveBlocks;
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    --g_liveBlocks;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n, false); }
void* operator new[](std::size_t n) { return Allocate(n, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

using namespace refhost;

namespace {

TEST(WorldAllocation, ServerAddedWhileMemoryRunsOutIsNotLost) {
    {
        // One whole run first, so that what is made once per process is made.
        World warmUp;
        warmUp.AddServer();
    }
    bool added = false;
    for (int n = 1; !added && n < 100000; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const long before = g_liveBlocks.load();
        {
            World world;
            g_failCountdown = n;
            try {
                world.AddServer();
                added = true;
            } catch (const std::bad_alloc&) {
            }
            g_failCountdown = 0;
            ASSERT_EQ(world.ServerCount(), added ? 1 : 0);
            // The world goes on as if the failed call had not happened.
            Server& next = world.AddServer();
            EXPECT_EQ(next.Number(), world.ServerCount());
            EXPECT_EQ(world.GetServer(next.Number()), &next);
        }
        ASSERT_EQ(g_liveBlocks.load(), before);
    }
    EXPECT_TRUE(added);
}

}  // namespace
