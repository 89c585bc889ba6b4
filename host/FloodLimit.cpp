/*
 * Admits messages per player by token bucket. A bucket is created on the player's first message,
 * and all buckets are thrown away whenever the settings or the clock change, so every player then
 * starts full.
 */
#include "host/FloodLimit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace refhost {

namespace {

FloodSettings Sane(FloodSettings settings) {
    // The negated comparison turns NaN, zero and negative rates all into 0, so a bucket never
    // refills after its burst is spent.
    if (!(settings.perSecond > 0)) settings.perSecond = 0;  // NaN fails every comparison
    if (!(settings.burst >= 1)) settings.burst = 1;
    return settings;
}

}  // namespace

FloodLimit::FloodLimit(const FloodSettings& settings, Clock clock) : settings_(Sane(settings)) {
    SetClock(std::move(clock));
}

void FloodLimit::SetSettings(const FloodSettings& settings) {
    settings_ = Sane(settings);
    buckets_.clear();
}

void FloodLimit::SetClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
    buckets_.clear();
}

bool FloodLimit::Admit(const std::u16string& player) {
    if (!settings_.enabled) return true;
    const auto now = clock_();
    auto found = buckets_.find(player);
    if (found == buckets_.end()) {
        // A new bucket starts at burst tokens stamped with now, so the refill below adds nothing
        // for it.
        found = buckets_.emplace(player, Bucket{settings_.burst, now}).first;
    }
    Bucket& bucket = found->second;
    // Only time gone forward refills; a clock that went back gives nothing.
    const double elapsed = std::chrono::duration<double>(now - bucket.refilled).count();
    if (elapsed > 0) {
        // With perSecond 10, burst 20, 5 tokens left and 0.3 s elapsed, the bucket holds 5 + 3 = 8
        // tokens; after 2 s it would be capped at 20.
        bucket.tokens = std::min(settings_.burst, bucket.tokens + elapsed * settings_.perSecond);
        bucket.refilled = now;
    }
    // A fraction below one is kept rather than spent: 0.5 tokens refuses now but admits after
    // another 0.05 s at 10 a second.
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace refhost
