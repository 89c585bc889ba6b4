// What crosses between players and clients in a world: the traffic log and
// the client inboxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ObjectId.h"
#include "host/PlayerMessage.h"

namespace refhost {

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
