// One game server of a world whose servers run as separate processes and
// meet in one shared Redis: the server (the kernel) and its WorldLink to the
// rest of the world. Presence, player records and saved objects, the inbox
// of each server (routes 1 and 2), the mailbox of each offline player
// (route 3) and the stream each client reads all live in Redis; the key
// layout and the delivery guarantees are in host/README.md ("A world over
// Redis") and WorldKeys.h.
//
//   RedisWorld world(options);                 // server options.server
//   Server& server = world.GetServer();        // load modules, declare classes
//   world.Start(std::chrono::seconds(10), error);
//   world.Login(u"Bob", error);                // saved objects back, mailbox raised
//   while (running) world.Poll(std::chrono::milliseconds(200));
//   world.Shutdown(error);                     // players saved, lease given up
//
// Single-threaded: the world, its server and the module run on one thread.
// Nothing is thrown but std::bad_alloc (and what an injected hook throws).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/ObjectStore.h"
#include "host/PlayerMessage.h"
#include "host/Traffic.h"
#include "host/WorldLink.h"
#include "host/WorldSettings.h"
#include "host/redis/RedisConnection.h"
#include "host/redis/RedisScript.h"
#include "host/redis/WorldKeys.h"
#include "host/wire/WireFormat.h"

namespace refhost {

class Server;

struct RedisWorldOptions {
    RedisOptions redis;              // address, timeouts, reconnect backoff
    std::string prefix = "look";     // every key starts with it; no braces
    int server = 1;                  // this server's number, from 1
    WorldSettings settings;          // maxStoredMessages bounds each mailbox; floodLimit the clients
    // The server's lease: another process cannot take the server's number
    // while it is renewed; it lapses this long after the process is gone.
    std::chrono::milliseconds lease{3000};
    // How long and how many (per player, newest kept) handled message ids
    // are remembered to drop copies.
    std::chrono::milliseconds seenFor{std::chrono::hours(24)};
    std::size_t seenLimit = 10000;
    std::size_t clientStreamLength = 1000;  // entries kept per client stream (about)
    std::size_t readBatch = 64;             // inbox entries read at once
    // Client messages for this server's players held in the process while
    // Redis cannot be reached; past it DeliverToClient reports failure.
    std::size_t heldClientMessages = 10000;
};

class RedisWorld final : public WorldLink {
public:
    // Makes the server; connects at the first command. Start before use.
    explicit RedisWorld(RedisWorldOptions options);
    ~RedisWorld() override;
    RedisWorld(const RedisWorld&) = delete;
    RedisWorld& operator=(const RedisWorld&) = delete;

    // The kernel of this process, server Number() of the world. Owned.
    Server& GetServer() { return *server_; }
    int Number() const { return options_.server; }
    const WorldKeys& Keys() const { return keys_; }
    const RedisWorldOptions& Options() const { return options_; }
    // Random per process: tells this run of the server from earlier ones.
    const std::string& BootId() const { return boot_; }

    // --- joining and leaving the world
    // Takes the server's lease (waiting up to `wait` while another process
    // holds it), makes the inbox's consumer group, and ends the presences
    // an earlier run of this server left behind. False with `error` set.
    bool Start(std::chrono::milliseconds wait, std::string& error);
    // Marks the server ready (PREFIX:server:N:ready) for those who wait for it.
    bool MarkReady(std::string& error);
    // Logs out every player of this server (saving them), hands on what is
    // left in the inbox (redirected as for a player who left), and gives up
    // the lease. False with `error` set when some of it failed.
    bool Shutdown(std::string& error);
    // False once another process took the lease (this one was stalled past
    // it): the server must stop, as it no longer owns its inbox.
    bool HoldsLease() const { return !leaseLost_; }

    // --- players
    enum class Registration { Registered, NameTaken, Failed };
    // Makes a known, offline player with these saved objects, in one step.
    Registration RegisterOffline(const std::u16string& name, const SavedObject& saved, std::string& error);
    // Logs a known, offline player in on this server: the saved objects come
    // back under new ids, then the stored messages are raised in order. The
    // player object, or null with `error` saying why ("Bob is online on
    // server 2", unknown, unreadable saved data, Redis unreachable).
    ObjectId Login(const std::u16string& name, std::string& error);
    // Saves an online player's objects, who stays online. False with `error`.
    bool Checkpoint(const std::u16string& name, std::string& error);
    // The players online on this server, in name order.
    std::vector<std::u16string> OnlinePlayers() const;

    // --- the pump
    // Writes what waits from an outage, renews the lease, then reads the
    // inbox (blocking up to `block` when nothing is there; 0: not at all)
    // and handles what it read. The number of entries handled.
    std::size_t Poll(std::chrono::milliseconds block);
    // Writes held in the process while Redis cannot be reached.
    std::size_t HeldWrites() const { return held_.size(); }

    // --- watching and faults
    // Each send, store, delivery, drop, client message, login and logout
    // as it happens (entries numbered from 1 in this process).
    void SetTrafficObserver(std::function<void(const TrafficEntry&)> observer) {
        observer_ = std::move(observer);
    }
    // Called with the message number right after the handlers of an inbox
    // entry ran and before the world records it as handled: a test makes
    // the process die there, as a crash between answer and acknowledgement.
    void SetAfterHandlersHook(std::function<void(int messageNumber)> hook) { afterHandlers_ = std::move(hook); }

    // ===== WorldLink
    int ServerOf(const std::u16string& name) const override;
    ObjectId PlayerRecord(const std::u16string& name) const override;
    bool RegisterPlayer(const std::u16string& name, int server, const ObjectId& object) override;
    bool Logout(const std::u16string& name) override;
    bool SendPlayerMessage(PlayerMessage message) override;
    bool StoreMessage(PlayerMessage message) override;
    std::optional<PlayerMessage> NextStoredMessage(const std::u16string& name) override;
    bool AcknowledgeStored(const std::u16string& name, const std::string& messageId) override;
    bool DeliverToClient(const std::u16string& name, const IVarList& message) override;
    bool DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                        const IVarList& args) override;

private:
    struct StreamEntry;
    // A message being handled: what it sends gets ids derived from its own.
    struct Cause {
        std::string id;
        unsigned sent = 0;
    };
    class CauseScope;
    // A write for work already done that waits for Redis to come back.
    struct HeldWrite {
        enum class Kind { Client, Remember, Acknowledge, RemoveStored };
        Kind kind;
        std::string key;          // Remember: the seen set
        std::u16string name;      // Client, RemoveStored: the player
        std::string id;           // message id, or stream entry id
        std::string bytes;        // Client: the envelope
    };
    enum class Outcome { Done, Stop };  // Stop: leave the entry for later

    std::string NextId();
    std::int64_t NowMs() const;
    bool IsLocal(const std::u16string& name) const;
    void Log(TrafficEntry entry);
    void LogMessage(TrafficKind kind, const PlayerMessage& message, int toServer,
                    const std::string& note = std::string());
    void Report(const std::string& text);

    RedisResult Run(RedisScript& script, const std::vector<std::string>& keys,
                    const std::vector<std::string>& args) const;
    RedisResult Command(const std::vector<std::string>& args) const;
    bool TakeLease();
    void RenewLeaseIfDue();
    bool EnsureGroup(std::string& error);
    bool ReleaseStalePresences(std::string& error);
    bool SaveObjects(const std::u16string& name, bool leave, std::string& error);

    // Writes now, or holds the write when Redis cannot be reached or older
    // writes still wait (they go in order).
    void WriteOrHold(HeldWrite write);
    bool Perform(const HeldWrite& write);  // false: Redis not reached
    bool WriteHeld();                      // false: some still wait

    bool ReadInbox(std::chrono::milliseconds block, std::vector<StreamEntry>& entries);
    Outcome Handle(const StreamEntry& entry);
    Outcome HandlePlayerMessage(const StreamEntry& entry, PlayerMessage message);
    Outcome HandleClientRequest(const StreamEntry& entry, const Envelope& request);
    Outcome Redirect(const StreamEntry& entry, PlayerMessage message, const std::string& why);
    // 1 seen, 0 not seen, -1 Redis not reached.
    int IsSeen(const std::string& seenKey, const std::string& id) const;
    void Remember(const std::string& seenKey, const std::string& id);
    void Acknowledge(const std::string& entryId);
    bool AppendToInbox(int server, const PlayerMessage& message, std::string& error);
    // Appends and logs the send, or the refusal when Redis cannot be reached.
    bool SendToInbox(int server, const PlayerMessage& message);
    // The result of kStore for the message: "stored", "online", "full",
    // "unknown", or "" when Redis was not reached; `server` for "online".
    std::string StoreForLogin(const PlayerMessage& message, int& server);
    bool AppendToClient(const std::u16string& name, const Envelope& envelope, const char* what);

    RedisWorldOptions options_;
    WorldKeys keys_;
    std::string boot_;
    mutable RedisConnection redis_;
    mutable RedisScript registerOnline_, registerOffline_, login_, save_, releaseStale_, releaseOwn_, store_,
        deliverToClient_, remember_, acknowledge_, takeLease_, releaseLease_;

    bool started_ = false;
    bool leaseLost_ = false;
    std::chrono::steady_clock::time_point leaseRenewed_{};
    bool readPending_ = true;  // read the inbox's pending list before new entries
    bool outage_ = false;      // reported once per outage
    std::set<std::u16string> online_;
    std::deque<HeldWrite> held_;
    std::size_t heldClientMessages_ = 0;
    std::vector<Cause> causes_;
    std::uint64_t fresh_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t trafficCount_ = 0;
    // Stored messages handed out during a login: the last stream entry taken
    // per player, and the entry of each message id not yet acknowledged.
    std::map<std::u16string, std::string> lastTaken_;
    std::map<std::u16string, std::map<std::string, std::string>> taken_;
    // The kernel asks where a player is (ServerOf) right before it sends to
    // that player by name: the send takes the answer just given, once,
    // instead of asking Redis again. A player who moved in between is
    // redirected by the server the message reaches.
    mutable std::u16string answeredName_;
    mutable int answeredServer_ = 0;
    std::function<void(const TrafficEntry&)> observer_;
    std::function<void(int)> afterHandlers_;
    std::unique_ptr<Server> server_;  // last: goes first, while the link is whole
};

}  // namespace refhost
