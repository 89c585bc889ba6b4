// Millisecond tick counter and elapsed time that survives one wrap of the
// 32-bit counter.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock (time since boot), modulo 2^32.
std::uint32_t TickCount();
// Milliseconds since `start` (a TickCount() value), in wrapping 32-bit arithmetic.
std::uint32_t TickElapsed(std::uint32_t start);
