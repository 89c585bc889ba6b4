// A per-player limit on the custom messages a client sends: a token bucket
// for each player. Each message takes a token; tokens come back at
// `perSecond` up to `burst`, so a player may send `burst` messages at once
// and `perSecond` a second after that. A real client stays far below the
// defaults; a script that floods the server does not.
// Single-threaded, like the server that owns it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <unordered_map>

namespace refhost {

struct FloodSettings {
    bool enabled = true;      // off: every message is admitted (load tests)
    double perSecond = 10.0;  // tokens given back per second; negative or NaN counts as 0
    double burst = 20.0;      // the bucket's size; below 1 (or NaN) counts as 1
};

// What the client of a refused message is shown: system information of
// this kind and text id, with the refused message's id (an int) as its one
// argument. Not a number, so it cannot clash with a module's text ids.
constexpr int kFloodInfoKind = 2;
constexpr const char* kFloodInfoTextId = "host.flood";

class FloodLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A null clock reads std::chrono::steady_clock.
    explicit FloodLimit(const FloodSettings& settings = FloodSettings(), Clock clock = nullptr);

    // New settings; every player starts again with a full bucket.
    void SetSettings(const FloodSettings& settings);
    const FloodSettings& Settings() const { return settings_; }
    // A clock of the caller's (a test's, a simulation's); null: the steady clock.
    void SetClock(Clock clock);

    // True when the player may send a message now, taking a token for it;
    // always true while the limit is off. A player not seen before starts
    // with a full bucket.
    bool Admit(const std::u16string& player);
    // Drops the player's bucket (the player left the server).
    void Forget(const std::u16string& player) { buckets_.erase(player); }

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point refilled;
    };

    FloodSettings settings_;
    Clock clock_;
    std::unordered_map<std::u16string, Bucket> buckets_;
};

}  // namespace refhost
