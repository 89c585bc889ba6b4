/*
 * Builds PlayerMessage values for the three routes and hands them to the WorldLink, which queues
 * or stores them. Receive and DeliverStored turn arriving messages back into class events on this
 * server through Server::RaiseArrivedMessage. The server supplies its own number, object checks
 * and name-to-object lookups. The link supplies player records, the server a name is on, and the
 * stored messages.
 */
#include "host/PlayerRoutes.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "host/Server.h"

namespace refhost {

namespace {

// Lets a null name be read and copied as an empty one.
const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

}  // namespace

// Only the recipient is checked here. fromName stays empty when from is not a player, because
// PlayerName then returns empty. The result is 1 only when the world accepted the message.
int PlayerRoutes::SendLocal(const ObjectId& from, const ObjectId& to, const IVarList& message) {
    if (!server_.Exists(to)) return 0;
    PlayerMessage local;
    local.route = kRouteLocal;
    local.fromServer = server_.Number();
    local.from = from;
    local.fromName = server_.PlayerName(from);
    local.toName = server_.PlayerName(to);
    local.toServer = server_.Number();
    local.to = to;
    local.message = message;
    return link_.SendPlayerMessage(std::move(local)) ? 1 : 0;
}

int PlayerRoutes::RemoteServerOf(const char16_t* name) const {
    if (name == nullptr) return 0;
    const int server = link_.ServerOf(name);
    // A result naming this server maps to 0, so a player already here is never reported as remote;
    // a zero or negative answer from the link also gives 0.
    return server > 0 && server != server_.Number() ? server : 0;
}

int PlayerRoutes::SendRemote(const char16_t* name, const IVarList& message) {
    if (name == nullptr) return 0;
    // Only the target name and the list travel; from stays null, so Receive raises the message
    // with a null sender. Whether the player is online is left to the world.
    PlayerMessage remote;
    remote.route = kRouteRemote;
    remote.fromServer = server_.Number();
    remote.toName = name;
    remote.message = message;
    return link_.SendPlayerMessage(std::move(remote)) ? 1 : 0;
}

int PlayerRoutes::QueryRecord(const char16_t* name, IVarList& result) const {
    // Cleared before any check, so a failed lookup leaves an empty list and not stale entries.
    result.Clear();
    if (name == nullptr) return 0;
    const ObjectId record = link_.PlayerRecord(name);
    if (record.IsNull()) return 0;
    result.AddObject(record);
    return 1;
}

int PlayerRoutes::CheckRecord(const char16_t* name, const ObjectId& record) const {
    // An unknown name's record is null too: a null record never matches.
    if (name == nullptr || record.IsNull()) return 0;
    return link_.PlayerRecord(name) == record ? 1 : 0;
}

NameValue PlayerRoutes::MakeNameValue(const char16_t* senderName) {
    // FNV-1a over each 16-bit unit, low byte first and then high byte, so the value does not
    // depend on the host's byte order; for u"A" the bytes hashed are 0x41 and then 0x00. A null
    // name hashes like an empty one.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char16_t* p = OrEmpty(senderName); *p != u'\0'; ++p) {
        hash = (hash ^ static_cast<std::uint64_t>(*p & 0xFF)) * 0x100000001b3ull;
        hash = (hash ^ static_cast<std::uint64_t>(*p >> 8)) * 0x100000001b3ull;
    }
    return hash;
}

bool PlayerRoutes::SendStored(const char16_t* name, const ObjectId& record, const char16_t* senderName,
                              const NameValue& senderValue, const IVarList& message) {
    // Both the record and the sender's value must match; a value made from another name fails
    // before anything reaches the world.
    if (CheckRecord(name, record) <= 0 || senderValue != MakeNameValue(senderName)) return false;
    PlayerMessage stored;
    stored.route = kRouteStored;
    stored.fromServer = server_.Number();
    stored.fromName = OrEmpty(senderName);
    stored.toName = name;
    stored.message = message;
    return link_.StoreMessage(std::move(stored));
}

bool PlayerRoutes::Receive(const PlayerMessage& message) {
    const bool local = message.route == kRouteLocal;
    // Route 1 carries its target object directly. Routes 2 and 3 look the player up by name on
    // arrival, so delivery succeeds only if the player is on this server at that moment.
    const ObjectId target = local ? message.to : server_.PlayerObject(message.toName);
    if (!server_.Exists(target)) return false;
    server_.RaiseArrivedMessage(target, message.message, local ? message.from : ObjectId());
    return true;
}

void PlayerRoutes::DeliverStored(const std::u16string& name) {
    const ObjectId player = server_.PlayerObject(name);
    // The name is looked up again on each pass because a handler may take the player off this
    // server. Once the object differs or is gone, the remaining messages stay stored.
    while (!player.IsNull() && server_.PlayerObject(name) == player) {
        const std::optional<PlayerMessage> stored = link_.NextStoredMessage(name);
        if (!stored) break;
        server_.RaiseArrivedMessage(player, stored->message, ObjectId());
        // Acknowledged only after the handlers ran, so the world does not drop a message before it
        // has been raised.
        link_.AcknowledgeStored(name, stored->messageId);
    }
}

}  // namespace refhost
