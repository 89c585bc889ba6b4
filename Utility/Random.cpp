#include "Random.h"

#include <algorithm>

namespace {

thread_local std::uint32_t t_seed = 1;

constexpr float kDrawScale = 3.0517578e-05f;        // 2^-15
constexpr float kLargeDrawScale = 9.3132257e-10f;   // 2^-30
constexpr std::int32_t kLargeLimit = 0x40000000;    // 2^30

}  // namespace

void SeedRandom(std::uint32_t seed) { t_seed = seed; }

std::int32_t RandomDraw() {
    t_seed = t_seed * 214013u + 2531011u;
    return static_cast<std::int32_t>((t_seed >> 16) & 0x7FFFu);
}

std::int32_t RandomInt(std::int32_t n) {
    // One unsigned comparison rejects both n < 1 and n > 32768.
    if (static_cast<std::uint32_t>(n) - 1u > 32767u) return 0;
    const float draw = static_cast<float>(RandomDraw());
    return static_cast<std::int32_t>(draw * kDrawScale * static_cast<float>(n));
}

std::int32_t RandomIntLarge(std::int32_t n) {
    if (n < 1 || n > kLargeLimit) return 0;
    const std::int32_t high = RandomDraw();
    const std::int32_t low = RandomDraw();
    // The 30-bit value is rounded to float's 24 bits, so the largest draws
    // reach 2^30 and give float(n). That is n + 1 or more when float rounds n
    // up (2^30 - 1 becomes 2^30): the result is held to n.
    const float value = static_cast<float>((high << 15) + low);
    const auto scaled = static_cast<std::int32_t>(value * kLargeDrawScale * static_cast<float>(n));
    return std::min(scaled, n);
}

float RandomFloat(float limit) {
    if (limit <= 0.0f) return 0.0f;
    return static_cast<float>(RandomDraw()) * kDrawScale * limit;
}
