// Millisecond tick counter and elapsed time that survives one wrap of the
// 32-bit counter.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock (time since boot), modulo 2^32.
std::uint32_t TickCount();
// Milliseconds from the tick `start` to the tick `now`, in wrapping 32-bit
// arithmetic: correct across one wrap of the counter between the two.
std::uint32_t TickInterval(std::uint32_t start, std::uint32_t now);
// Milliseconds since `start` (a TickCount() value): TickInterval(start, TickCount()).
std::uint32_t TickElapsed(std::uint32_t start);
