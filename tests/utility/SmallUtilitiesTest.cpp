/*
 * Tests four small utilities: the per-thread random generator with its scaled draws, the wrapping
 * 32-bit millisecond tick helpers, two plane-geometry functions, and scratch buffers that keep
 * small sizes inline. The random tests reseed before every sequence they check, because the
 * expected values are traced by hand from the draw table that follows seed 1. SeedForLargestDraws
 * runs the generator's step backwards to find a seed whose first two draws reach the float
 * rounding edge of RandomIntLarge. The buffer tests tell inline storage from a separate block by
 * where Get() points relative to the buffer object.
 */
#include "Geometry.h"
#include "Random.h"
#include "ScratchBuffer.h"
#include "TickTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// ---- Random numbers ---------------------------------------------------------

// The first draws of the classic C runtime generator after seeding with 1.
const std::int32_t kDrawsAfterSeedOne[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

// The draws are compared in order, so one skipped or extra draw would shift every later
// comparison.
TEST(RandomTest, SeedOneGivesTheClassicRuntimeSequence) {
    SeedRandom(1);
    for (std::int32_t expected : kDrawsAfterSeedOne) EXPECT_EQ(RandomDraw(), expected);
}

// Reseeding and drawing from std::rand between SeedRandom and RandomDraw must not move this
// generator, so its first draw still matches the table.
TEST(RandomTest, OnlySeedRandomReachesTheGenerator) {
    SeedRandom(1);
    std::srand(12345);
    (void)std::rand();
    EXPECT_EQ(RandomDraw(), kDrawsAfterSeedOne[0]);
}

// The main thread has used one draw before the other thread starts. The other thread's first three
// draws equal the table's first three, so it starts fresh from seed 1. The main thread's next draw
// is the table's second, so the other thread's SeedRandom(99) and its 1000 draws never touched the
// main thread's state.
TEST(RandomTest, EachThreadHasItsOwnGenerator) {
    SeedRandom(1);
    EXPECT_EQ(RandomDraw(), kDrawsAfterSeedOne[0]);

    std::vector<std::int32_t> fresh;
    std::thread other([&fresh] {
        // A new thread starts from seed 1 and its reseeding stays its own.
        for (int i = 0; i < 3; ++i) fresh.push_back(RandomDraw());
        SeedRandom(99);
        for (int i = 0; i < 1000; ++i) RandomDraw();
    });
    // The thread is joined before fresh is read, so its three draws are all in place for the
    // comparison.
    other.join();

    EXPECT_EQ(fresh, std::vector<std::int32_t>(kDrawsAfterSeedOne, kDrawsAfterSeedOne + 3));
    EXPECT_EQ(RandomDraw(), kDrawsAfterSeedOne[1]);
}

TEST(RandomTest, DrawsAreScaledNotReducedModuloTheLimit) {
    // From the draws 41, 18467, 6334, 26500 after seeding with 1, worked out
    // by hand. Modulo 10 would give 1, 7, 4, 0 instead.
    SeedRandom(1);
    std::vector<std::int32_t> tens;
    // RandomInt(n) is draw * n / 32768 truncated. For example, 41 gives 0.01 → 0, 18467 gives 5.64
    // → 5, 6334 gives 1.93 → 1 and 26500 gives 8.09 → 8.
    for (int i = 0; i < 4; ++i) tens.push_back(RandomInt(10));
    EXPECT_EQ(tens, (std::vector<std::int32_t>{0, 5, 1, 8}));

    // Two draws, the first in the high bits: (41 << 15) + 18467 = 1361955, and
    // (6334 << 15) + 26500 = 207579012, which a float holds as 207579008.
    SeedRandom(1);
    // With a limit of 2^30 the scale factor is 1, so the combined value comes back unchanged,
    // apart from the low bits a float's 24-bit significand drops.
    EXPECT_EQ(RandomIntLarge(1 << 30), 1361955);
    EXPECT_EQ(RandomIntLarge(1 << 30), 207579008);
    SeedRandom(1);
    EXPECT_EQ(RandomIntLarge(1000), 1);    // 1361955 / 2^30 * 1000 = 1.27
    EXPECT_EQ(RandomIntLarge(1000), 193);  // 207579008 / 2^30 * 1000 = 193.3

    // r / 32768 * 2.5: 41 gives 205 / 65536 and 18467 gives 92335 / 65536, both exact.
    SeedRandom(1);
    EXPECT_EQ(RandomFloat(2.5f), 205.0f / 65536.0f);
    EXPECT_EQ(RandomFloat(2.5f), 92335.0f / 65536.0f);
}

TEST(RandomTest, OutOfRangeLimitsGiveZeroWithoutDrawing) {
    // Valid limits are 1..32768 for RandomInt, 1..2^30 for RandomIntLarge and positive values for
    // RandomFloat. Negative zero counts as out of range.
    const std::int32_t intLimits[] = {0, -1, 32769, INT_MIN, INT_MAX};
    const std::int32_t largeLimits[] = {0, -1, (1 << 30) + 1, INT_MIN, INT_MAX};
    const float floatLimits[] = {0.0f, -1.0f, -0.0f};
    SeedRandom(1);
    for (std::int32_t n : intLimits) EXPECT_EQ(RandomInt(n), 0) << n;
    for (std::int32_t n : largeLimits) EXPECT_EQ(RandomIntLarge(n), 0) << n;
    for (float limit : floatLimits) EXPECT_EQ(RandomFloat(limit), 0.0f) << limit;
    // Nothing above consumed a draw.
    EXPECT_EQ(RandomDraw(), kDrawsAfterSeedOne[0]);
}

TEST(RandomTest, RandomIntCoversExactlyZeroToLimitMinusOne) {
    SeedRandom(12345);
    // Limit 1 can only give 0. ASSERT stops at the first wrong value instead of reporting a
    // thousand.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomInt(1), 0);

    std::set<std::int32_t> tens;
    for (int i = 0; i < 1000; ++i) tens.insert(RandomInt(10));
    EXPECT_EQ(tens, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // At the top limit every draw maps to itself: all of 0..32767 appear.
    std::vector<bool> seen(32768, false);
    // With limit 32768, each draw maps to itself (draw * 32768 / 32768). So 2^20 calls, about 32
    // per value, are expected to reach every value from 0 to 32767.
    for (int i = 0; i < (1 << 20); ++i) {
        const std::int32_t value = RandomInt(32768);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 32768);
        seen[static_cast<std::size_t>(value)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32768);
}

// A seed whose next two draws are 32767 and at least 32736, the draws that
// round up to 2^30 in RandomIntLarge.
std::uint32_t SeedForLargestDraws() {
    // These are the multiplier and increment of the step state = state * multiplier + increment,
    // and each draw is bits 16..30 of the new state, as the 0x7FFF mask below reads it.
    const std::uint32_t multiplier = 214013u;
    const std::uint32_t increment = 2531011u;
    // For an odd multiplier m, m * m ≡ 1 mod 8, so the starting guess already has 3 correct low
    // bits. Five steps give 6, 12, 24, 48 and then beyond the 32 needed, making multiplier *
    // inverse ≡ 1 mod 2^32.
    std::uint32_t inverse = multiplier;  // Newton steps double the correct low bits
    for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
    // Bits 16..30 are fixed at 0x7FFF, so state1 always yields the draw 32767. Only bit 31 and the
    // low 16 bits are searched.
    for (std::uint32_t high = 0; high < 2; ++high) {
        for (std::uint32_t low = 0; low < 0x10000u; ++low) {
            const std::uint32_t state1 = (high << 31) | (0x7FFFu << 16) | low;
            const std::uint32_t state2 = state1 * multiplier + increment;
            // This line checks that the following state's draw is at least 32736. It then undoes
            // one step: (state1 - increment) * inverse is the state that steps into state1, so
            // seeding with it makes 32767 the first draw.
            if (((state2 >> 16) & 0x7FFFu) >= 32736u) return (state1 - increment) * inverse;
        }
    }
    // If no seed is found this returns 0. The callers' ASSERTs on the first two draws then fail
    // rather than testing the wrong draws.
    return 0;
}

TEST(RandomTest, RandomIntLargeReachesTheLimitOnlyForTheLargestDraws) {
    const std::uint32_t seed = SeedForLargestDraws();
    SeedRandom(seed);
    ASSERT_EQ(RandomDraw(), 32767);
    ASSERT_GE(RandomDraw(), 32736);

    SeedRandom(seed);
    // (32767 << 15) + 32736 = 2^30 - 32 rounds up to 2^30 as a float, so the result equals the
    // limit itself, both for 2^30 and for a limit of 1000.
    EXPECT_EQ(RandomIntLarge(1 << 30), 1 << 30);
    SeedRandom(seed);
    EXPECT_EQ(RandomIntLarge(1000), 1000);

    // From ordinary draws the highest of 100000 results is 999. Reaching the limit is confined to
    // the rounded-up top draws, and limit 1 gives 0 for a typical draw.
    SeedRandom(7);
    std::int32_t highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::int32_t value = RandomIntLarge(1000);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 1000);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(highest, 999);
    EXPECT_EQ(RandomIntLarge(1), 0);
}

TEST(RandomTest, RandomIntLargeNeverExceedsALimitThatFloatRoundsUp) {
    // The largest draws scale to float(n) itself. A limit float cannot hold
    // may round up past n; the result still stays within 0..n.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {(1 << 30) - 1, (1 << 30) - 1},    // float: 2^30
        {(1 << 30) - 31, (1 << 30) - 31},  // float: 2^30 (steps of 64 below it)
        {100000007, 100000007},            // float: 100000008 (steps of 8)
        {16777217, 16777216},              // float: 2^24, rounded down
        {(1 << 30), (1 << 30)},
    };
    const std::uint32_t seed = SeedForLargestDraws();
    for (const auto& c : cases) {
        // Each case reseeds so that it scales the same top pair of draws. For example, 16777217 is
        // held as 2^24 and so returns 16777216, still within 0..n.
        SeedRandom(seed);
        EXPECT_EQ(RandomIntLarge(c.first), c.second) << c.first;
    }
}

// The result is draw / 32768 * limit with a draw of at most 32767, so it stays below 2.5. The
// lowest and highest values seen show the range is covered near both ends.
TEST(RandomTest, RandomFloatStaysBelowItsLimit) {
    SeedRandom(3);
    float lowest = 10.0f;
    float highest = -1.0f;
    for (int i = 0; i < 100000; ++i) {
        const float value = RandomFloat(2.5f);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 2.5f);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 2.499f);
}

// ---- Ticks --------------------------------------------------------------------

TEST(TickTimerTest, ElapsedIsMeasuredInWrappingThirtyTwoBitArithmetic) {
    // TickElapsed(start) is TickCount() - start in unsigned 32-bit arithmetic, so a start 1000
    // ticks back gives at least 1000 even if the clock moves between the two readings.
    EXPECT_GE(TickElapsed(TickCount() - 1000u), 1000u);
    // A start tick "in the future" wraps to nearly 2^32 rather than going negative.
    EXPECT_GE(TickElapsed(TickCount() + 1000u), 0xFFFFFFFFu - 1000u);
    // Readings never go backwards.
    const std::uint32_t first = TickCount();
    // A later reading earlier than first would wrap to nearly 2^32, so any value at or above 2^31
    // would reveal a backward step.
    EXPECT_LT(TickElapsed(first), 0x80000000u);
}

TEST(TickTimerTest, IntervalSurvivesOneWrapOfTheCounter) {
    struct IntervalCase {
        std::uint32_t start, now, expected;
    };
    // From 0xFFFFFFF0 to 0x10 is 16 + 16 = 32 ticks. From 0x80000000 to 0x7FFFFFFF is 0xFFFFFFFF,
    // the longest interval short of a second wrap.
    const IntervalCase cases[] = {
        {0xFFFFFFF0u, 0x00000010u, 32},
        {0xFFFFFFFFu, 0x00000000u, 1},
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
        {1000, 1500, 500},
        {7, 7, 0},
    };
    for (const IntervalCase& c : cases) {
        EXPECT_EQ(TickInterval(c.start, c.now), c.expected) << std::hex << c.start << " to " << c.now;
    }
}

TEST(TickTimerTest, ElapsedFollowsTheRealClock) {
    const std::uint32_t start = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Both readings are whole milliseconds, taken at least 20 ms apart.
    EXPECT_GE(TickElapsed(start), 20u);
}

// ---- Plane geometry -----------------------------------------------------------

struct AngleCase {
    float x1, y1, x2, y2;
    float expected;
};

// Angles are measured clockwise from +y: (0,1) gives 0, (1,0) gives π/2, (0,-1) gives π and (-1,0)
// gives 3π/2. Coincident points give 0, and every result lies in [0, 2π), where 6.2831855f is
// float 2π.
TEST(GeometryTest, DirectionAngleQuadrants) {
    const float pi = 3.14159265f;
    const AngleCase cases[] = {
        {0, 0, 0, 1, 0.0f},
        {0, 0, 1, 0, 1.5707964f},
        {0, 0, 0, -1, pi},
        {0, 0, -1, 0, 4.712389f},
        {5, 5, 5, 5, 0.0f},
        {0, 0, 1, 1, pi / 4},
        {0, 0, 1, -1, 3 * pi / 4},
        {0, 0, -1, -1, 5 * pi / 4},
        {0, 0, -1, 1, 7 * pi / 4},
        {10, 20, 10, 25, 0.0f},
        {-3, -3, -6, -3, 4.712389f},
    };
    for (const AngleCase& c : cases) {
        const float angle = DirectionAngle(c.x1, c.y1, c.x2, c.y2);
        EXPECT_NEAR(angle, c.expected, 1e-6f) << "(" << c.x1 << "," << c.y1 << ") to (" << c.x2 << "," << c.y2 << ")";
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 6.2831855f);
    }
}

TEST(GeometryTest, Distance2D) {
    // This is the 3-4-5 triangle, checked in both point orders and with negative coordinates.
    // Equal points give 0.
    EXPECT_EQ(Distance2D(0, 0, 3, 4), 5.0f);
    EXPECT_EQ(Distance2D(3, 4, 0, 0), 5.0f);
    EXPECT_EQ(Distance2D(-1, -1, 2, 3), 5.0f);
    EXPECT_EQ(Distance2D(1, 1, 1, 1), 0.0f);
}

// ---- Scratch buffers ------------------------------------------------------

template <typename Buffer>
bool StorageIsInside(Buffer& buffer) {
    // Get() points inside the buffer object's own bytes only when the inline array is in use.
    const auto* begin = reinterpret_cast<const unsigned char*>(&buffer);
    const auto* start = reinterpret_cast<const unsigned char*>(buffer.Get());
    return start >= begin && start < begin + sizeof(Buffer);
}

// Sizes 0, 1 and 256 stay inline and 257 or more go to their own block, for narrow and wide
// buffers alike. Filling the full size checks the storage really holds it, and the wide buffer's
// Count() is in char16_t units.
TEST(ScratchBufferTest, UpTo256StayInlineAndLargerSizesGetTheirOwnBlock) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256}}) {
        ScratchBuffer narrow(size);
        EXPECT_FALSE(narrow.OnHeap()) << size;
        EXPECT_TRUE(StorageIsInside(narrow)) << size;
        std::memset(narrow.Get(), 'x', size);
        WideScratchBuffer wide(size);
        EXPECT_FALSE(wide.OnHeap()) << size;
        EXPECT_TRUE(StorageIsInside(wide)) << size;
        std::fill(wide.Get(), wide.Get() + size, u'x');
    }
    for (std::size_t size : {std::size_t{257}, std::size_t{100000}}) {
        ScratchBuffer narrow(size);
        EXPECT_TRUE(narrow.OnHeap()) << size;
        EXPECT_FALSE(StorageIsInside(narrow)) << size;
        EXPECT_EQ(narrow.Size(), size);
        // The whole requested size is usable (the sanitizer build checks the bounds).
        std::memset(narrow.Get(), 'x', size);
        WideScratchBuffer wide(size);
        EXPECT_TRUE(wide.OnHeap()) << size;
        EXPECT_FALSE(StorageIsInside(wide)) << size;
        EXPECT_EQ(wide.Count(), size);
        std::fill(wide.Get(), wide.Get() + size, u'x');
    }
}

}  // namespace
