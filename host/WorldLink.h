// How a server reaches the rest of its world. The kernel (Server) knows the
// world only through this interface: where a named player is online, the
// players' records, player messages for players on other servers or offline,
// and what reaches a player's client.
//
// World implements it for servers that share one process. A world of one
// server per process over a shared store implements the same operations; it
// cannot hand out references into its storage and may lose its connection,
// so every result here is a value or a copy, and every failure shows as
// false, the null id, -1 or an empty result. Called from the server's
// thread only.
#pragma once

#include <optional>
#include <string>

#include "IVarList.h"
#include "ObjectId.h"
#include "host/PlayerMessage.h"

namespace refhost {

class WorldLink {
public:
    virtual ~WorldLink() = default;

    // --- presence
    // The number of the server where the player is online; 0 when the player
    // is offline or unknown, -1 when the world cannot tell.
    virtual int ServerOf(const std::u16string& name) const = 0;

    // --- player records
    // The player's record id, fixed for the player's life; the null id when
    // the name is unknown or the world cannot tell.
    virtual ObjectId PlayerRecord(const std::u16string& name) const = 0;
    // Records a new player, online on server `server` as `object`. False when
    // the name is empty or taken, or the world cannot record it.
    virtual bool RegisterPlayer(const std::u16string& name, int server, const ObjectId& object) = 0;
    // The player leaves the world: the world has the player's server save and
    // remove the player's objects, which come back at the next login. False
    // when the player is not online.
    virtual bool Logout(const std::u16string& name) = 0;

    // --- player messages
    // Takes a message of route 1 (for message.to on message.toServer) or
    // route 2 (for the player named message.toName, wherever that player is
    // online when it arrives) for delivery. The message arrives later, at
    // the target's server, through Server::ReceivePlayerMessage. False when
    // the world refuses it, or for route 2 when the player is not online.
    virtual bool SendPlayerMessage(PlayerMessage message) = 0;
    // Route 3: keeps the message for the player named message.toName until
    // that player logs in; a player who is online after all gets it like a
    // route 2 message. False when the world refuses it or the player is
    // unknown.
    virtual bool StoreMessage(PlayerMessage message) = 0;
    // At login: the oldest stored message of the player not yet handed out.
    // It stays stored until acknowledged, and is not handed out again
    // meanwhile. Empty when there is none or the world cannot tell.
    virtual std::optional<PlayerMessage> NextStoredMessage(const std::u16string& name) = 0;
    // Removes a stored message once the login's handlers for it ran; false
    // when it is not stored (any more).
    virtual bool AcknowledgeStored(const std::u16string& name, const std::string& messageId) = 0;

    // --- the player's client
    // The list reaches the client of the named player; false when the player
    // is not online.
    virtual bool DeliverToClient(const std::u16string& name, const IVarList& message) = 0;
    // System information (kind, text id, arguments) reaches the client of
    // the named player; false when the player is not online.
    virtual bool DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                                const IVarList& args) = 0;
    // Told when server `server` refused a message from the named player's
    // client (`reason`: "flood limit"), for the world's records; the server
    // tells the client itself. Nothing by default.
    virtual void ClientMessageRefused(const std::u16string& /*name*/, int /*server*/,
                                      const IVarList& /*message*/, const std::string& /*reason*/) {}
};

}  // namespace refhost
