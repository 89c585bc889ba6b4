// A player message between two players who know each other by name: what a
// server's kernel hands to its world, what the world keeps for an offline
// player, and what arrives at the target's server.
#pragma once

#include <cstdint>
#include <string>

#include "CVarList.h"
#include "ObjectId.h"

namespace refhost {

// The three ways a player message travels.
enum PlayerRoute : int {
    kRouteNone = 0,
    kRouteLocal = 1,   // the target is a player of the sender's server
    kRouteRemote = 2,  // the target is online on another server, sent by name
    kRouteStored = 3,  // the target is offline: kept with the player record
};

struct PlayerMessage {
    // Unique world-wide, given by the world when it takes the message and
    // kept wherever the message goes next (queued again, stored for login),
    // so that a receiver can drop a copy delivered twice.
    std::string messageId;
    std::uint64_t sequence = 0;  // order of sending, world-wide
    int route = kRouteNone;
    int fromServer = 0;
    ObjectId from;               // the sending object on fromServer
    std::u16string fromName;     // the sender's player name; empty when not a player
    std::u16string toName;       // the target's player name
    int toServer = 0;            // route 1: the target's server
    ObjectId to;                 // route 1: the target object
    CVarList message;            // deep copy; element 0 is the message number

    int Number() const;          // element 0, or 0 when it is not an int
};

}  // namespace refhost
