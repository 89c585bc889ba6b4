// The Redis keys of one world, all under one prefix so that several worlds
// can share a Redis. Everything about one player sits under the player's
// hash tag, so that what must be atomic for a player (login, logout, storing
// a message, appending to the client stream) touches one Redis Cluster slot:
//
//   PREFIX:records               string  last player record number (INCR)
//   PREFIX:{NAME}:record         string  the player's record number n; the record id is 0.n
//   PREFIX:{NAME}:presence       hash    server, boot, since: while the player is online
//   PREFIX:{NAME}:data           string  the player's saved objects (player archive bytes)
//   PREFIX:{NAME}:mail           stream  messages stored for login (route 3), oldest first
//   PREFIX:{NAME}:seen           zset    ids of messages already handled for the player
//   PREFIX:{NAME}:client         stream  what the player's client receives
//   PREFIX:server:N:inbox        stream  player messages and client requests for server N
//   PREFIX:server:N:lease        string  the boot id of the process that runs server N
//   PREFIX:server:N:players      set     names server N logged in (to release after a crash)
//   PREFIX:server:N:seen         zset    ids handled for objects of server N that are no player's
//   PREFIX:server:N:ready        string  the boot id, once server N has logged its players in
//
// NAME is the player's UTF-16 name as UTF-8 with '{', '}' and '%' written as
// %7B, %7D and %25, and each unpaired surrogate as %uXXXX: the tag of any
// name holds no brace, so Redis hashes exactly the name, and different names
// give different keys.
#pragma once

#include <string>
#include <utility>

namespace refhost {

class WorldKeys {
public:
    // The consumer group every server reads its inbox through.
    static constexpr const char* kInboxGroup = "servers";

    // `prefix` must pass IsValidPrefix.
    explicit WorldKeys(std::string prefix) : prefix_(std::move(prefix)) {}

    // True for a non-empty prefix without '{' or '}' (a brace would make the
    // prefix, not the player, the hash tag); else false with `why` set.
    static bool IsValidPrefix(const std::string& prefix, std::string& why);
    // The name as it appears between the braces of the player's keys.
    static std::string EncodeName(const std::u16string& name);

    const std::string& Prefix() const { return prefix_; }

    std::string RecordCounter() const { return prefix_ + ":records"; }
    std::string Record(const std::u16string& name) const { return Player(name, "record"); }
    std::string Presence(const std::u16string& name) const { return Player(name, "presence"); }
    std::string Data(const std::u16string& name) const { return Player(name, "data"); }
    std::string Mail(const std::u16string& name) const { return Player(name, "mail"); }
    std::string Seen(const std::u16string& name) const { return Player(name, "seen"); }
    std::string Client(const std::u16string& name) const { return Player(name, "client"); }

    std::string Inbox(int server) const { return ServerKey(server, "inbox"); }
    std::string Lease(int server) const { return ServerKey(server, "lease"); }
    std::string Players(int server) const { return ServerKey(server, "players"); }
    std::string ServerSeen(int server) const { return ServerKey(server, "seen"); }
    std::string Ready(int server) const { return ServerKey(server, "ready"); }
    // The name under which server N reads its inbox in kInboxGroup.
    static std::string Consumer(int server) { return "server-" + std::to_string(server); }

private:
    std::string Player(const std::u16string& name, const char* what) const;
    std::string ServerKey(int server, const char* what) const;

    std::string prefix_;
};

}  // namespace refhost
