// The soak run: a long stream of looks of all four kinds over all three
// routes in a world of many players on several servers, with players
// logging out and in while the looks are under way. Every look asked for
// must end in the traffic log: answered, or refused or dropped with a
// reason. The run counts each ending and says whether they add up.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

struct SoakOptions {
    std::string modulePath;           // the look module library
    std::uint64_t looks = 1000000;    // client requests sent
    int players = 1000;
    int servers = 4;
    std::uint64_t seed = 1;
    std::uint64_t reportEvery = 100000;  // a progress line (RSS) every so many looks
    int roundLooks = 100;             // looks sent before the world is pumped
    int churn = 2;                    // players who log out, and in, each round
    double offlineShare = 0.1;        // players offline at the start
    // Simulated time between two looks; with 1,000 players at 100 us a
    // player sends about 11 looks a second, a little over the flood limit.
    std::uint64_t microsPerLook = 100;
};

struct SoakResult {
    std::map<std::string, std::uint64_t> requests;  // by look: "equipment", "item", "buff", "vip"
    std::map<std::string, std::uint64_t> endings;   // "answered", "refused: flood limit", ...
    std::map<std::string, std::uint64_t> told;      // system information the askers were shown, by text id
    std::map<int, std::uint64_t> routes;            // look requests between players, by the route first taken
    std::uint64_t pending = 0;                      // messages still queued or stored at the end
    double seconds = 0;

    std::uint64_t Requests() const;
    std::uint64_t Endings() const;
    // Every request ended, once, and nothing is left in the world.
    bool Balanced() const { return Requests() == Endings() && pending == 0; }
};

// Runs the soak, printing a progress line to `progress` every
// reportEvery looks. False with `error` set when the world cannot be
// built (the module does not start).
bool RunSoak(const SoakOptions& options, SoakResult& result, std::ostream& progress, std::string& error);

// The summary: looks per second, requests, endings and the balance.
void PrintSoakResult(const SoakResult& result, std::ostream& out);
