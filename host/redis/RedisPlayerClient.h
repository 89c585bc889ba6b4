// A player's game client in a world over Redis: it sends the player's
// custom messages (a look request) to the server where the player is
// online, and reads what the player's client receives from the player's
// client stream (PREFIX:{NAME}:client), which every server writes to.
//
//   RedisPlayerClient alice(options, "look", u"Alice");
//   std::string request, error;
//   alice.Send(look, request, error);               // [20010, w"Bob"]
//   auto answer = alice.WaitForAnswer(request, std::chrono::seconds(10), error);
//
// Each delivery is seen once: the servers write a message id once, and
// this client drops an id it has already read. Not thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "IVarList.h"
#include "host/redis/RedisConnection.h"
#include "host/redis/WorldKeys.h"
#include "host/wire/WireFormat.h"

namespace refhost {

// One thing the client received: a client message (envelope kind
// ClientMessage) or system information (SystemInfo).
struct ClientDelivery {
    std::string streamId;  // where it stands in the client stream
    Envelope envelope;     // messageId, list; infoKind and textId for system information
};

class RedisPlayerClient {
public:
    // Reads from the end of the player's stream as it is at the first Send
    // or Read; `prefix` is the world's key prefix.
    RedisPlayerClient(RedisOptions options, std::string prefix, std::u16string player);

    const std::u16string& Player() const { return player_; }

    // Sends a custom message (element 0 its id) as the player's client, to
    // the player's server. False with `error` set when the player is not
    // online or Redis cannot be reached. `requestId` names the request:
    // what the servers send for it carries ids that start with it and "/".
    bool Send(const IVarList& message, std::string& requestId, std::string& error, int* server = nullptr);

    // What reached the client since the last read, oldest first, waiting up
    // to `wait` while nothing is there. False with `error` when Redis cannot
    // be reached or a stream entry cannot be read (it is skipped then).
    bool Read(std::chrono::milliseconds wait, std::vector<ClientDelivery>& out, std::string& error);

    // Reads until something sent for the request arrives; it is returned,
    // and what else arrived meanwhile stays available to Read. Empty, with
    // `error` saying so, after `timeout`.
    std::optional<ClientDelivery> WaitForAnswer(const std::string& requestId, std::chrono::milliseconds timeout,
                                                std::string& error);

private:
    bool StartReading(std::string& error);

    RedisConnection redis_;
    WorldKeys keys_;
    std::u16string player_;
    std::string position_;  // last stream id read; empty before the first
    std::set<std::string> seenIds_;
    std::vector<ClientDelivery> unread_;
};

}  // namespace refhost
