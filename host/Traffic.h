// The traffic log of a world: every player message sent, refused, stored,
// delivered or dropped, every client message and system information, every
// login and logout, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ObjectId.h"
#include "host/PlayerMessage.h"

namespace refhost {

enum class TrafficKind {
    Sent,           // a player message entered the queue
    Refused,        // a send was refused (an injected fault, a full mailbox), or a client's
                    // message (route none, the client's player as target: the flood limit)
    Stored,         // a player message was kept for an offline player
    Delivered,      // raised as the "player" event on the target
    Dropped,        // could not be delivered nor kept; the note says why. Route none: a
                    // client message or system information for a player not online
    ClientMessage,  // a list reached a player's client inbox
    SystemInfo,     // system information reached a player's inbox
    Login,
    Logout,
};
constexpr std::size_t kTrafficKindCount = static_cast<std::size_t>(TrafficKind::Logout) + 1;

const char* TrafficKindName(TrafficKind kind);

struct TrafficEntry {
    std::uint64_t sequence = 0;  // entry number since the log was cleared, from 1
    TrafficKind kind = TrafficKind::Sent;
    int route = kRouteNone;      // player messages only; none for a client's message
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
//   #12 refused client Alice@1 [20010, w"Bob"] (flood limit)
//   #13 dropped client Dave [101191, 4] (client offline)
std::string FormatTraffic(const TrafficEntry& entry);

class TrafficLog {
public:
    // Numbers an entry (from 1 since the last Clear) and keeps it, within the limit.
    void Add(TrafficEntry entry);
    // An entry for a player message of that kind, as it travels to toServer
    // (0: none yet). Nothing of the message is copied when Wanted() is false.
    void AddMessage(TrafficKind kind, const PlayerMessage& message, int toServer,
                    const std::string& note = std::string());
    // False when an entry would be neither kept nor observed: a caller may
    // then leave its list empty.
    bool Wanted() const { return limit_ > 0 || observer_ != nullptr; }
    // The entries kept, oldest first; valid until the next change of the log.
    const std::vector<TrafficEntry>& Entries() const;
    void Clear();
    // Keeps at most the newest maxEntries entries, dropping older ones now
    // and from then on; 0 keeps none. Unlimited until set.
    void SetLimit(std::size_t maxEntries);
    // Called for each new entry as it is logged, kept or not.
    void SetObserver(std::function<void(const TrafficEntry&)> observer);
    void Print(std::ostream& out) const;  // one FormatTraffic line per entry
    // Entries of that kind logged since the last Clear, kept or not: the
    // count a run with a bounded log (or none) still has, refusals included.
    std::uint64_t Count(TrafficKind kind) const { return counts_[static_cast<std::size_t>(kind)]; }

private:
    // Puts a log that went round its limit back in the order of logging.
    void Unwind() const;

    // In the order of logging from head_ on, round the end to head_: a log
    // at its limit writes each new entry over the oldest.
    mutable std::vector<TrafficEntry> entries_;
    mutable std::size_t head_ = 0;
    std::uint64_t logged_ = 0;  // entries numbered since the last Clear
    std::uint64_t counts_[kTrafficKindCount] = {};
    std::size_t limit_ = SIZE_MAX;
    std::function<void(const TrafficEntry&)> observer_;
};

}  // namespace refhost
