// Settings of a world that every kind of world honours, in process or
// shared between processes.
#pragma once

#include <cstddef>

#include "host/FloodLimit.h"

namespace refhost {

struct WorldSettings {
    // Stored messages kept per offline player. Past it, storing another
    // fails (the kernel's SendStoredMessage reports false), so a player who
    // never logs in cannot collect messages without limit.
    std::size_t maxStoredMessages = 1000;
    // The limit on each player's client messages that every server of the
    // world applies (Server::SetFloodLimit). On by default; load tests
    // switch it off.
    FloodSettings floodLimit;
};

}  // namespace refhost
