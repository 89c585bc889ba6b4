// Delivery by name on the kernel's side: the three routes a module sends a
// player message by, and the arrival of player messages on this server.
//
//   route 1  the target is a player (an object) of this server:
//            SendLocal, then Receive on this server after the world's queue
//   route 2  the target is online on another server: RemoteServerOf finds
//            it, SendRemote hands the message to the world by name, and the
//            target's server Receives it wherever the player is by then
//   route 3  the target is offline but has a record: QueryRecord,
//            CheckRecord and MakeNameValue check the record, SendStored has
//            the world store the message, and DeliverStored raises it when
//            the player logs in, acknowledging each one after its handlers
//
// The world carries the messages in between (WorldLink); what it does when
// a target is gone by the time a message arrives is the world's.
#pragma once

#include <string>

#include "IKernel.h"
#include "host/PlayerMessage.h"
#include "host/WorldLink.h"

namespace refhost {

class Server;

class PlayerRoutes {
public:
    PlayerRoutes(Server& server, WorldLink& link) : server_(server), link_(link) {}

    // --- route 1: 1 when the message was queued, 0 when `to` is not an
    // object of this server or the world refused it.
    int SendLocal(const ObjectId& from, const ObjectId& to, const IVarList& message);

    // --- route 2
    // The server where the player is online when that is another server, else 0.
    int RemoteServerOf(const char16_t* name) const;
    // 1 when the message was queued, 0 when the player is not online or the world refused it.
    int SendRemote(const char16_t* name, const IVarList& message);

    // --- route 3
    // Clears `result` and adds the player's record id: 1; 0 for an unknown name.
    int QueryRecord(const char16_t* name, IVarList& result) const;
    // 1 when `record` is the named player's record, else 0.
    int CheckRecord(const char16_t* name, const ObjectId& record) const;
    // A 64-bit FNV-1a hash of the name's 16-bit units, the same on every server.
    static NameValue MakeNameValue(const char16_t* senderName);
    // False unless the record is the player's and `senderValue` is
    // MakeNameValue(senderName), or when the world does not take the message.
    bool SendStored(const char16_t* name, const ObjectId& record, const char16_t* senderName,
                    const NameValue& senderValue, const IVarList& message);

    // --- arrival
    // Raises the message as the event of the target's class: self = message.to
    // (route 1) or the player named message.toName (routes 2 and 3), sender =
    // message.from for route 1 and null otherwise. False when the target is
    // not here.
    bool Receive(const PlayerMessage& message);
    // Raises the player's stored messages, oldest first, each acknowledged
    // to the world after its handlers ran. Stops when a handler takes the
    // player off this server (the rest wait for the next login).
    void DeliverStored(const std::u16string& name);

private:
    Server& server_;
    WorldLink& link_;
};

}  // namespace refhost
