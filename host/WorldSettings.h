// Settings of a world that every kind of world honours, in process or
// shared between processes.
#pragma once

#include <cstddef>

namespace refhost {

struct WorldSettings {
    // Stored messages kept per offline player. Past it, storing another
    // fails (the kernel's SendStoredMessage reports false), so a player who
    // never logs in cannot collect messages without limit.
    std::size_t maxStoredMessages = 1000;
};

}  // namespace refhost
