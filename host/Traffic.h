// What crosses between players and clients in a world: the traffic log, the
// queued player messages and the client inboxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A player message waiting in the world's queue (or, for route 3, in the
// target's mailbox until login).
struct PlayerMessage {
    std::uint64_t sequence = 0;  // order of sending, world-wide
    int route = kRouteNone;
    int fromServer = 0;
    ObjectId from;               // the sending object on fromServer
    std::u16string fromName;     // the sender's player name; empty when not a player
    std::u16string toName;       // the target's player name
    int toServer = 0;            // route 1: the target's server
    ObjectId to;                 // route 1: the target object
    CVarList message;            // deep copy; element 0 is the message id

    int MessageId() const;       // element 0, or 0 when it is not an int
};

// A system-information text shown to a player.
struct SysInfoMessage {
    int kind = 0;
    std::string textId;
    CVarList args;
};

enum class TrafficKind {
    Sent,           // a player message entered the queue
    Refused,        // a send was refused by an injected fault; nothing queued
    Stored,         // a player message was kept for an offline player
    Delivered,      // raised as the "player" event on the target
    Dropped,        // could not be delivered (target gone); see note
    ClientMessage,  // a list reached a player's client inbox
    SystemInfo,     // system information reached a player's inbox
    Login,
    Logout,
};

const char* TrafficKindName(TrafficKind kind);

struct TrafficEntry {
    std::uint64_t sequence = 0;  // entry number in the log, from 1
    TrafficKind kind = TrafficKind::Sent;
    int route = kRouteNone;      // player messages only
    int fromServer = 0;
    std::u16string fromName;
    int toServer = 0;
    std::u16string toName;
    CVarList list;               // the message, client message or information arguments
    int infoKind = 0;            // system information only
    std::string textId;          // system information only
    std::string note;            // why a message was dropped or refused
};

// One readable UTF-8 line, e.g.
//   #4 delivered route 1 Alice@1 -> Carol@1 [135, w"Alice"]
//   #5 delivered route 2 server 1 -> Bob@2 [135, w"Alice"]   (a sender by name is known only by server)
//   #7 client Alice@1 [20500, w"Bob", w"<Player .../>"]
//   #9 sysinfo Alice@1 kind 2 "7920" [w"Nobody"]
std::string FormatTraffic(const TrafficEntry& entry);

}  // namespace refhost
