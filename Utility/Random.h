// Bounded pseudo-random numbers from a per-thread 15-bit generator
// (seed = seed * 214013 + 2531011, draw = (seed >> 16) & 0x7FFF), so the same
// seed gives the same sequence on every platform. Each thread starts with
// seed 1 until it calls SeedRandom.
//
// The generator is this library's own, not the C library's: srand() does not
// reach it, and rand() does not advance it. Seed it with SeedRandom only.
#pragma once

#include <cstdint>

// Seeds the calling thread's generator.
void SeedRandom(std::uint32_t seed);
// The calling thread's next draw, 0..32767.
std::int32_t RandomDraw();

// 0..n-1; 0 when n < 1 or n > 32768.
std::int32_t RandomInt(std::int32_t n);
// 0..n from two draws (n itself only for the very largest draws, and never
// more than n even where float rounds n up); 0 when n < 1 or n > 2^30.
std::int32_t RandomIntLarge(std::int32_t n);
// [0, limit); 0 when limit <= 0.
float RandomFloat(float limit);
