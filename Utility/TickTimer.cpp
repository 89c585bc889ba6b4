/*
 * Milliseconds of the steady clock, cut to 32 bits; intervals come from unsigned subtraction of
 * two such ticks.
 */
#include "TickTimer.h"

#include <chrono>

std::uint32_t TickCount() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
}

// Example: start 0xFFFFFFF0 and now 0x10 give 0x20, that is 32 ms.
std::uint32_t TickInterval(std::uint32_t start, std::uint32_t now) { return now - start; }

std::uint32_t TickElapsed(std::uint32_t start) { return TickInterval(start, TickCount()); }
