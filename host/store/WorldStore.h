// Where an in-process World keeps what outlasts a login: the roster (every
// known player's name and record), the objects of players who logged out,
// and the messages stored for offline players. The world itself keeps who
// is online where. MemoryWorldStore keeps everything for the world's life
// only; SqliteWorldStore keeps it in a file across runs.
//
// Single-threaded: called from the thread that drives the world. Nothing is
// thrown but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ObjectId.h"
#include "host/ObjectStore.h"
#include "host/PlayerMessage.h"

namespace refhost {

class WorldStore {
public:
    enum class Result {
        Ok,
        Missing,  // no such player, nothing saved, or no such message
        Full,     // PutMessage: the player's mailbox holds as many messages as it may
        Damaged,  // what is kept cannot be read back; LastError says why, it stays kept
        Failed,   // the store failed; LastError says why and nothing changed
    };

    struct KnownPlayer {
        std::u16string name;
        ObjectId record;
    };

    virtual ~WorldStore() = default;

    // True when what the store keeps outlives the world that uses it.
    virtual bool Durable() const = 0;
    // Why the last call that gave Damaged or Failed did.
    virtual const std::string& LastError() const = 0;

    // --- what a new world starts from, as the store held it when it was made
    // Every known player, ordered by record (ident, then serial).
    virtual std::vector<KnownPlayer> KnownPlayers() const = 0;
    // The highest number among the ids of the kept messages that are decimal
    // numbers; 0 when there is none. A world numbers new messages past it,
    // so that no two kept messages share an id.
    virtual std::uint64_t LastMessageNumber() const = 0;

    // --- the roster
    // Ok or Failed (also when the name is known already).
    virtual Result AddPlayer(const std::u16string& name, const ObjectId& record) = 0;

    // --- objects of offline players
    // Replaces what was saved for the player. Ok, Missing (unknown player) or
    // Failed; on anything but Ok `objects` is left as it was.
    virtual Result SaveObjects(const std::u16string& name, SavedObject&& objects) = 0;
    // The objects saved at the player's last logout, for a login. Ok,
    // Missing (unknown player, or nothing saved), Damaged or Failed. The
    // store may let go of its copy once it is loaded (the memory store
    // does); a file keeps it until the next save, so that a program that
    // ends without logging its players out loses only what changed since.
    virtual Result LoadObjects(const std::u16string& name, SavedObject& objects) = 0;

    // --- mailboxes: messages kept for an offline player, oldest first
    // Keeps a message for message.toName. Ok, Missing (unknown player), Full
    // or Failed.
    virtual Result PutMessage(const PlayerMessage& message) = 0;
    // The oldest message of the player not taken yet, now taken: it stays
    // kept, and is not handed out again, until removed. Ok with `message`
    // set; Missing when none is waiting; Damaged when the oldest one cannot
    // be read (it stays kept but is passed over from then on: take again for
    // the next); Failed.
    virtual Result TakeMessage(const std::u16string& name, PlayerMessage& message) = 0;
    // Removes a kept message, taken or waiting, by its message id. Ok,
    // Missing or Failed.
    virtual Result RemoveMessage(const std::u16string& name, const std::string& messageId) = 0;
    // Every message of the player taken and not removed waits again, oldest
    // first, for the next take (a login that could not finish).
    virtual void ReleaseTaken(const std::u16string& name) = 0;
    // How many messages are kept for the player, taken ones included. Ok,
    // Missing (unknown player) or Failed.
    virtual Result CountMessages(const std::u16string& name, std::size_t& count) = 0;
};

}  // namespace refhost
