// A game world in one process: several servers, the player roster, the queue
// of player messages, the stored messages of offline players, the client
// inboxes, the traffic log and fault injection. Its servers reach it only
// through WorldLink; the rest is for the program or test that drives it.
// The roster, the objects of offline players and the stored messages live
// in a WorldStore chosen when the world is made: in memory by default, or a
// file (SqliteWorldStore) that a later world on the same file starts from.
// Single-threaded: the world and its servers are driven from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CVarList.h"
#include "IKernel.h"
#include "host/ClientInboxes.h"
#include "host/ObjectStore.h"
#include "host/PlayerMessage.h"
#include "host/Traffic.h"
#include "host/WorldFaults.h"
#include "host/WorldLink.h"
#include "host/WorldSettings.h"
#include "host/store/WorldStore.h"

namespace refhost {

class Server;

class World final : public WorldLink {
public:
    explicit World(const WorldSettings& settings = WorldSettings());
    // A world whose roster, offline players' objects and stored messages
    // live in `store` (opened with settings.maxStoredMessages as its mailbox
    // bound; null: in memory). Every player the store knows is an offline
    // player of this world, with the record it had.
    World(const WorldSettings& settings, std::unique_ptr<WorldStore> store);
    // The private world of a standalone server: `soleServer`, made elsewhere
    // and not owned, is its server 1. Server's default constructor makes it.
    explicit World(Server& soleServer);
    // On a durable store, a clean stop first: LogoutEveryone, with the
    // traffic observer and the servers' log observers dropped beforehand.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const WorldSettings& Settings() const { return settings_; }

    // --- servers, numbered from 1 in the order they are added
    Server& AddServer();
    Server* GetServer(int number);
    int ServerCount() const { return static_cast<int>(servers_.size()); }

    // --- the roster. A player is known from CreatePlayer on a server on;
    // once known, the name stays taken and the player keeps a record.
    bool HasPlayer(const std::u16string& name) const;
    bool IsOnline(const std::u16string& name) const;
    int ServerOf(const std::u16string& name) const override;          // 0 when offline or unknown
    ObjectId PlayerObject(const std::u16string& name) const;          // null when offline or unknown
    ObjectId PlayerRecord(const std::u16string& name) const override; // null when unknown
    std::vector<std::u16string> PlayerNames() const;         // in order of creation

    // Logs an offline player in on a server: the player's saved objects come
    // back under new ids, then each stored message is raised as the "player"
    // event on the player. The new player object, or null when the player is
    // unknown, already online or the server is not of this world, or when
    // the store cannot give the saved objects back (the server's log says
    // why). A player the store knows with nothing saved (a program that
    // stopped without logging its players out) comes back as a new player
    // object with only its "Name", noted in the server's log.
    ObjectId Login(const std::u16string& name, Server& server);
    // Saves and removes an online player's objects; false when not online.
    // When the store cannot take the objects, the player is logged out all
    // the same: the objects stay in memory for the next login of this world
    // and the failure is in the traffic log and the server's log.
    bool Logout(const std::u16string& name) override;
    // A clean stop: logs out every player online on the servers this world
    // made (AddServer), saving their objects, and saves again the objects a
    // failed save left in memory. A world on a durable store does it when it
    // is destroyed, so a program that ends normally loses nothing.
    void LogoutEveryone();
    // Logout, then Login on the other server; the new object, or null.
    ObjectId MovePlayer(const std::u16string& name, Server& server);

    // --- player messages
    const std::deque<PlayerMessage>& Queue() const { return queue_; }
    std::size_t PendingCount() const { return queue_.size(); }
    // The messages kept for the player; 0 also when the store cannot tell.
    std::size_t StoredCount(const std::u16string& name) const;
    // Delivers the oldest queued message; false when the queue is empty.
    bool Step();
    // Delivers until the queue is empty or maxDeliveries were made (a guard
    // against two handlers answering each other for ever); the number made.
    std::size_t RunUntilIdle(std::size_t maxDeliveries = 100000);

    // --- client side of each player, kept by name across servers and logins
    const std::vector<CVarList>& ClientInbox(const std::u16string& name) const { return inboxes_.Messages(name); }
    const std::vector<SysInfoMessage>& SysInfoInbox(const std::u16string& name) const {
        return inboxes_.SysInfo(name);
    }
    void ClearInboxes() { inboxes_.Clear(); }

    // --- traffic log
    // Every entry since the last ClearTraffic, oldest first, unless a limit
    // is set.
    const std::vector<TrafficEntry>& Traffic() const { return traffic_.Entries(); }
    void ClearTraffic() { traffic_.Clear(); }
    // Entries of one kind since the last ClearTraffic, whatever the limit
    // kept: e.g. TrafficCount(TrafficKind::Refused) for the refusals.
    std::uint64_t TrafficCount(TrafficKind kind) const { return traffic_.Count(kind); }
    // Keeps only the newest maxEntries entries (the log of a long run stays
    // bounded); 0 keeps none, and each message's list is then not even
    // copied for the log unless an observer is set. Entries are numbered as
    // before either way.
    void SetTrafficLimit(std::size_t maxEntries) { traffic_.SetLimit(maxEntries); }
    // Called for each new entry as it is logged.
    void SetTrafficObserver(std::function<void(const TrafficEntry&)> observer) {
        traffic_.SetObserver(std::move(observer));
    }
    void PrintTraffic(std::ostream& out) const { traffic_.Print(out); }

    // --- fault injection
    // While set, the kernel's send of that route reports failure (0 or
    // false) on every server and nothing is sent.
    void RefuseRoute(int route, bool refuse) { faults_.RefuseRoute(route, refuse); }
    bool IsRouteRefused(int route) const { return faults_.IsRouteRefused(route); }
    // Right after the next delivery of a message whose number (element 0)
    // is messageNumber, the named player logs out (a player leaving between
    // request and answer).
    void LogoutAfterDelivery(int messageNumber, const std::u16string& name) {
        faults_.LogoutAfterDelivery(messageNumber, name);
    }

    // ===== WorldLink: what the servers' kernels use
    // ServerOf, PlayerRecord and Logout above are also WorldLink operations.
    bool RegisterPlayer(const std::u16string& name, int server, const ObjectId& object) override;
    bool SendPlayerMessage(PlayerMessage message) override;
    bool StoreMessage(PlayerMessage message) override;
    std::optional<PlayerMessage> NextStoredMessage(const std::u16string& name) override;
    bool AcknowledgeStored(const std::u16string& name, const std::string& messageId) override;
    bool DeliverToClient(const std::u16string& name, const IVarList& message) override;
    bool DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                        const IVarList& args) override;
    // Logged as a refusal of the client's message.
    void ClientMessageRefused(const std::u16string& name, int server, const IVarList& message,
                              const std::string& reason) override;

private:
    struct PlayerEntry {
        std::u16string name;
        int server = 0;        // 0 while offline
        ObjectId object;       // while online
        ObjectId record;       // the player record, fixed for life
        // Objects the store could not take at logout, for the next login.
        std::unique_ptr<SavedObject> unsaved;
    };

    const PlayerEntry* FindPlayer(const std::u16string& name) const;
    PlayerEntry* EditPlayer(const std::u16string& name);
    // Gives the message its place in the sending order (and, when new, its id).
    void Stamp(PlayerMessage& message);
    void Enqueue(PlayerMessage message, const std::string& note = std::string());
    // Copies the message only where it goes on (redirected).
    void Deliver(const PlayerMessage& message);
    // A message whose target is not there when it arrives goes on by route
    // 3, as a real server would redirect it: to the player's server if the
    // player is online again elsewhere, else into the mailbox for login.
    void Redirect(PlayerMessage message, const std::string& why);
    // Keeps a message that found its target offline for the target's next
    // login; when the mailbox is full, drops it instead.
    void KeepForLogin(const PlayerMessage& message, const std::string& why);
    // Records why a message cannot be delivered, in the traffic log and in
    // the sending server's log.
    void Drop(const PlayerMessage& message, int toServer, const std::string& why);
    void MarkOffline(PlayerEntry& player);
    // Keeps the player's objects in the store, or in memory when it fails.
    void SaveObjects(PlayerEntry& player, SavedObject&& objects, Server* server);
    // The objects a login brings back; false when the store cannot give them.
    bool ObjectsForLogin(PlayerEntry& player, Server& server, SavedObject& objects);
    // "store failed: " and the store's reason.
    std::string StoreFailure() const;
    // A line in the log of server number `server`, when there is one.
    void NoteStoreFailure(int server, const std::string& text);
    // Why the store did not keep a message: "mailbox full" or its failure.
    std::string NotKept(WorldStore::Result result) const;
    // Logs what could not reach the client of a player who is not online.
    void ClientOffline(const std::u16string& name, const IVarList& list, const std::string& what);
    // Finishes the logins that memory ran out in: their taken stored
    // messages wait again and, for a player online, go out now.
    void FinishLogins();

    WorldSettings settings_;
    std::unique_ptr<WorldStore> store_;
    std::vector<Server*> servers_;
    std::vector<std::unique_ptr<Server>> ownedServers_;
    std::deque<PlayerEntry> players_;  // entries never move
    std::unordered_map<std::u16string, std::size_t> playerIndex_;  // into players_
    std::deque<PlayerMessage> queue_;
    std::unordered_set<std::u16string> unfinishedLogins_;
    std::uint64_t nextSequence_ = 1;
    std::uint32_t nextRecordSerial_ = 1;
    ClientInboxes inboxes_;
    TrafficLog traffic_;
    WorldFaults faults_;
};

}  // namespace refhost
