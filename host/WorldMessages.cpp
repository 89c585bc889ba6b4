// The player messages of an in-process world: the queue of routes 1 and 2
// and the pump that delivers it, route 3's stored messages (taken from and
// acknowledged by the logins), and what happens to a message whose target
// is gone when it arrives.
#include <optional>
#include <string>
#include <utility>

#include "TextConversion.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

namespace refhost {

// The counter gives every queued or stored message one place in a single sending order across all
// servers. An id the sender chose is kept; otherwise, e.g., sequence 7 gives id "7".
void World::Stamp(PlayerMessage& message) {
    message.sequence = nextSequence_++;
    if (message.messageId.empty()) message.messageId = std::to_string(message.sequence);
}

void World::Enqueue(PlayerMessage message, const std::string& note) {
    Stamp(message);
    // Route 1 names its server. For routes 2 and 3 the log shows the server the player is on when
    // sent, which can differ from the one it arrives at.
    const int toServer = message.route == kRouteLocal ? message.toServer : ServerOf(message.toName);
    traffic_.AddMessage(TrafficKind::Sent, message, toServer, note);
    queue_.push_back(std::move(message));
}

bool World::SendPlayerMessage(PlayerMessage message) {
    // Route 3 comes only through StoreMessage. Any other route number is refused here without a
    // traffic entry.
    if (message.route != kRouteLocal && message.route != kRouteRemote) return false;
    if (IsRouteRefused(message.route)) {
        const int toServer = message.route == kRouteLocal ? message.toServer : 0;
        traffic_.AddMessage(TrafficKind::Refused, message, toServer, "route refused");
        return false;
    }
    // A route 2 message for an offline or unknown player is refused without a traffic entry. A
    // route 1 target is only checked on arrival, in Deliver.
    if (message.route == kRouteRemote && !IsOnline(message.toName)) return false;
    Enqueue(std::move(message));
    return true;
}

bool World::StoreMessage(PlayerMessage message) {
    // Whatever route the caller set, the message is logged and kept as route 3.
    message.route = kRouteStored;
    if (IsRouteRefused(kRouteStored)) {
        traffic_.AddMessage(TrafficKind::Refused, message, 0, "route refused");
        return false;
    }
    PlayerEntry* player = EditPlayer(message.toName);
    // An unknown player is refused without a traffic entry.
    if (player == nullptr) return false;
    if (player->server != 0) {
        // Online after all: handed over at the next delivery, as any message.
        Enqueue(std::move(message));
        return true;
    }
    // A refused message takes no number: the next one gets it.
    const std::uint64_t nextSequence = nextSequence_;
    const bool hadId = !message.messageId.empty();
    Stamp(message);
    const WorldStore::Result kept = store_->PutMessage(message);
    if (kept != WorldStore::Result::Ok) {
        nextSequence_ = nextSequence;
        // Only an id that Stamp made is cleared, so a retry is stamped afresh. With the counter at
        // 5, the message would get id "5", and after the refusal the next message gets 5 again.
        if (!hadId) message.messageId.clear();
        const std::string why = NotKept(kept);
        traffic_.AddMessage(TrafficKind::Refused, message, 0, why);
        // A full mailbox is the bound doing its work; a failing store is news for the server.
        if (kept != WorldStore::Result::Full) {
            NoteStoreFailure(message.fromServer, "player message " + std::to_string(message.Number()) + " to " +
                                                     WideToUtf8(message.toName) + " (route 3) refused: " + why);
        }
        return false;
    }
    traffic_.AddMessage(TrafficKind::Stored, message, 0);
    return true;
}

std::string World::NotKept(WorldStore::Result result) const {
    return result == WorldStore::Result::Full ? std::string("mailbox full") : StoreFailure();
}

// A message taken here is marked as handed out in the store but stays there until
// AcknowledgeStored removes it. Damaged entries are skipped by looping to the next one, and any
// other failure ends the login's stored messages early.
std::optional<PlayerMessage> World::NextStoredMessage(const std::u16string& name) {
    PlayerEntry* player = EditPlayer(name);
    if (player == nullptr) return std::nullopt;
    for (;;) {
        PlayerMessage message;
        switch (store_->TakeMessage(name, message)) {
        case WorldStore::Result::Ok:
            traffic_.AddMessage(TrafficKind::Delivered, message, player->server);
            return message;
        case WorldStore::Result::Missing:
            return std::nullopt;
        case WorldStore::Result::Damaged: {
            // Passed over, and left in the store for whoever looks into it.
            TrafficEntry entry;
            entry.kind = TrafficKind::Dropped;
            entry.route = kRouteStored;
            entry.toName = name;
            entry.toServer = player->server;
            entry.note = store_->LastError() + "; left in the store";
            NoteStoreFailure(player->server, "a message stored for " + WideToUtf8(name) + " is passed over: " +
                                                 entry.note);
            traffic_.Add(std::move(entry));
            continue;
        }
        default:
            NoteStoreFailure(player->server, "stored messages of " + WideToUtf8(name) + " not read: " +
                                                 StoreFailure() + "; they wait for the next login");
            return std::nullopt;
        }
    }
}

bool World::AcknowledgeStored(const std::u16string& name, const std::string& messageId) {
    PlayerEntry* player = EditPlayer(name);
    if (player == nullptr) return false;
    // Missing is a quiet false. A failing store keeps the message, so the next login hands it out
    // again.
    switch (store_->RemoveMessage(name, messageId)) {
    case WorldStore::Result::Ok:
        return true;
    case WorldStore::Result::Missing:
        return false;
    default:
        NoteStoreFailure(player->server, "stored message " + messageId + " of " + WideToUtf8(name) +
                                             " not removed: " + StoreFailure() + "; it comes again at the next login");
        return false;
    }
}

// Unknown players and store failures both read as 0, so 0 alone does not mean an empty mailbox.
std::size_t World::StoredCount(const std::u16string& name) const {
    std::size_t count = 0;
    return FindPlayer(name) != nullptr && store_->CountMessages(name, count) == WorldStore::Result::Ok ? count : 0;
}

// Presence is checked on arrival, not at sending. Route 1 needs the object still on its server,
// while routes 2 and 3 follow the player by name to wherever the player is online now.
void World::Deliver(const PlayerMessage& message) {
    if (message.route == kRouteLocal) {
        Server* server = GetServer(message.toServer);
        if (server != nullptr && server->Exists(message.to)) {
            traffic_.AddMessage(TrafficKind::Delivered, message, message.toServer);
            server->ReceivePlayerMessage(message);
        } else if (message.toName.empty()) {
            // Not a player's object: there is nobody to keep it for.
            Drop(message, message.toServer, "target object gone");
        } else {
            Redirect(message, "target object gone");
        }
        return;
    }
    const PlayerEntry* player = FindPlayer(message.toName);
    if (player == nullptr) {
        Drop(message, 0, "no such player");
    } else if (player->server == 0) {
        Redirect(message, "target logged out");
    } else {
        traffic_.AddMessage(TrafficKind::Delivered, message, player->server);
        // An online player's server is one this world holds, so the lookup is not checked for
        // null.
        GetServer(player->server)->ReceivePlayerMessage(message);
    }
}

void World::Redirect(PlayerMessage message, const std::string& why) {
    PlayerEntry* player = EditPlayer(message.toName);
    if (player == nullptr) {
        Drop(message, 0, why + "; no such player");
        return;
    }
    // A route 1 or 2 reason gains a prefix, e.g. "redirected from route 2: target logged out"; a
    // route 3 reason is left as it was.
    const std::string how =
        message.route == kRouteStored ? why : "redirected from route " + std::to_string(message.route) + ": " + why;
    // From here Deliver looks the target up by name, so a later move of the player is followed.
    message.route = kRouteStored;
    if (player->server != 0) {
        // Back online elsewhere (a move, a new login): delivered there like any stored message.
        Enqueue(std::move(message), how);
        return;
    }
    KeepForLogin(message, how);
}

void World::KeepForLogin(const PlayerMessage& message, const std::string& why) {
    // Not stamped again: the stored message keeps the sequence and id it already had.
    const WorldStore::Result kept = store_->PutMessage(message);
    if (kept != WorldStore::Result::Ok) {
        // The drop names both causes, e.g. "target logged out; mailbox full; kept nowhere" is not
        // produced, only "target logged out; mailbox full".
        Drop(message, 0, why + "; " + NotKept(kept));
        return;
    }
    traffic_.AddMessage(TrafficKind::Stored, message, 0, why + "; kept for login");
}

void World::Drop(const PlayerMessage& message, int toServer, const std::string& why) {
    traffic_.AddMessage(TrafficKind::Dropped, message, toServer, why);
    Server* sender = GetServer(message.fromServer);
    // A sender number that names no server of this world leaves only the traffic entry.
    if (sender == nullptr) return;
    const std::string target =
        message.toName.empty() ? FormatObjectIdText(message.to) : WideToUtf8(message.toName);
    const std::string line = "player message " + std::to_string(message.Number()) + " to " + target + " (route " +
                             std::to_string(message.route) + ") dropped: " + why;
    sender->Note(line);
    // Trace lines are in the server's code page, as a module writes them.
    sender->Trace(ToNarrowText(Utf8ToWideText(line.c_str()), 0).c_str());
}

void World::FinishLogins() {
    while (!unfinishedLogins_.empty()) {
        // The name is copied, not referenced, because the set is changed below while it is still
        // used.
        const std::u16string name = *unfinishedLogins_.begin();
        PlayerEntry* player = EditPlayer(name);
        if (player != nullptr) {
            // Taken but unacknowledged messages become available again before the server hands
            // them out to a player who is still online.
            store_->ReleaseTaken(name);
            if (Server* server = GetServer(player->server)) server->DeliverStoredMessages(name);
        }
        unfinishedLogins_.erase(name);
    }
}

bool World::Step() {
    // A step finishes interrupted logins first, so a step on an empty queue still finishes them
    // before returning false.
    if (!unfinishedLogins_.empty()) FinishLogins();
    if (queue_.empty()) return false;
    PlayerMessage message = std::move(queue_.front());
    queue_.pop_front();
    const int number = message.Number();
    try {
        Deliver(message);
    } catch (...) {
        // Memory ran out on the way: the message is not lost, it is first
        // again for the next step.
        queue_.push_front(std::move(message));
        // Once the message is back at the front, the exception goes on out of Step and
        // RunUntilIdle.
        throw;
    }
    // The logout comes after the delivery and its handlers ran, so any answer they queued is
    // already in the queue. Logout's false for a player not online is ignored.
    if (const std::optional<std::u16string> leaving = faults_.TakeLogoutAfter(number)) Logout(*leaving);
    return true;
}

std::size_t World::RunUntilIdle(std::size_t maxDeliveries) {
    std::size_t delivered = 0;
    while (delivered < maxDeliveries && Step()) ++delivered;
    return delivered;
}

}  // namespace refhost
