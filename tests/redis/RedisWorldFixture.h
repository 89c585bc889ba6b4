// Servers of one world over a private redis-server, all in the test
// process: each is a RedisWorld with the built look module loaded, as
// `lookhost serve` runs it. The test pumps them until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CVarList.h"
#include "RedisServer.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/redis/RedisPlayerClient.h"
#include "host/redis/RedisWorld.h"

namespace redistest {

using refhost::ClientDelivery;
using refhost::EnvelopeKind;
using refhost::RedisConnection;
using refhost::RedisOptions;
using refhost::RedisPlayerClient;
using refhost::RedisReply;
using refhost::RedisResult;
using refhost::RedisWorld;
using refhost::RedisWorldOptions;
using refhost::Server;
using testsupport::RedisServer;

constexpr auto kPatience = std::chrono::seconds(30);  // generous: the machine may be loaded

// "[20500, w\"Bob\", ...]" for a client message, "info 7920 [w\"Bob\"]" for
// system information.
inline std::string Show(const refhost::Envelope& envelope) {
    if (envelope.kind == EnvelopeKind::SystemInfo) {
        return "info " + envelope.textId + " " + refhost::FormatVarList(envelope.list);
    }
    return refhost::FormatVarList(envelope.list);
}

inline CVarList Request(int id, const std::u16string& name) {
    CVarList message;
    message.AddInt(id);
    message.AddWideStr(name.c_str());
    return message;
}

class RedisWorldTest : public ::testing::Test {
protected:
    explicit RedisWorldTest(RedisServer::Aof aof = RedisServer::Aof::Off) : redis(aof) {}

    void SetUp() override {
        ASSERT_TRUE(redis.Start());
        raw = std::make_unique<RedisConnection>(Address());
    }

    RedisOptions Address() const {
        RedisOptions options;
        options.host = redis.Host();
        options.port = redis.Port();
        options.connectTimeout = std::chrono::milliseconds(2000);
        options.commandTimeout = std::chrono::milliseconds(10000);
        options.backoff = refhost::ReconnectBackoff(std::chrono::milliseconds(20), std::chrono::milliseconds(200));
        return options;
    }

    RedisWorldOptions Options(int number) const {
        RedisWorldOptions options;
        options.redis = Address();
        options.server = number;
        options.settings = settings;
        options.lease = std::chrono::milliseconds(800);
        return options;
    }

    // Server `number` with the look module, started (after a crash of an
    // earlier one of that number: once its lease lapsed).
    RedisWorld& AddServer(int number) {
        auto world = std::make_unique<RedisWorld>(Options(number));
        Server& server = world->GetServer();
        server.InstallStandIns();
        std::string error;
        EXPECT_TRUE(server.LoadLibrary(LOOK_MODULE_PATH, error)) << error;
        EXPECT_TRUE(server.StartModules().AllStarted());
        EXPECT_TRUE(world->Start(kPatience, error)) << error;
        RedisWorld& added = *world;
        servers[number] = std::move(world);
        return added;
    }

    // The process of server `number` dies: nothing is saved or handed on.
    void Crash(int number) { servers.erase(number); }

    // An online player with an "EquipBox" (every equipment look is answered),
    // its objects saved so that it can log in again after a crash.
    ObjectId AddPlayer(RedisWorld& world, const std::u16string& name) {
        Server& server = world.GetServer();
        const ObjectId player = server.CreatePlayer(name);
        EXPECT_FALSE(player.IsNull()) << refhost::WideToUtf8(name);
        EXPECT_FALSE(server.CreateChild(player, Server::kContainerClass, u"EquipBox").IsNull());
        std::string error;
        EXPECT_TRUE(world.Checkpoint(name, error)) << error;
        return player;
    }

    // A known player, offline.
    void AddOfflinePlayer(RedisWorld& world, const std::u16string& name) {
        AddPlayer(world, name);
        EXPECT_TRUE(world.Logout(name));
    }

    // Polls every server (or only those numbered in `only`) until `done`
    // holds; fails after kPatience.
    ::testing::AssertionResult PumpUntil(const std::function<bool()>& done, const std::string& what,
                                         const std::vector<int>& only = {}) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return ::testing::AssertionFailure() << "not within " << kPatience.count() << " s: " << what;
            }
            for (auto& server : servers) {
                if (only.empty() || std::find(only.begin(), only.end(), server.first) != only.end()) {
                    server.second->Poll(std::chrono::milliseconds(5));
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Polls until every inbox is empty and no server holds a write.
    ::testing::AssertionResult PumpUntilIdle() {
        return PumpUntil(
            [&] {
                for (auto& server : servers) {
                    if (server.second->HeldWrites() != 0 || Integer({"XLEN", server.second->Keys().Inbox(server.first)}) != 0) {
                        return false;
                    }
                }
                return true;
            },
            "every inbox handled");
    }

    // A command of the test's own; once more on a new connection when the
    // old one died with a restarted redis-server.
    RedisResult Command(const std::vector<std::string>& args) {
        RedisResult result = raw->Command(args);
        if (!result && !raw->IsConnected() && raw->Connect()) result = raw->Command(args);
        return result;
    }
    long long Integer(const std::vector<std::string>& args) {
        const RedisResult result = Command(args);
        EXPECT_TRUE(result && result.reply.type == RedisReply::Type::Integer) << args[0] << ": " << result.error
                                                                              << result.reply.text;
        return result.reply.integer;
    }

    // Everything in the player's client stream, copies included, oldest first.
    std::vector<std::string> ClientStream(const std::u16string& name) {
        std::vector<std::string> shown;
        const RedisResult range = Command({"XRANGE", keys.Client(name), "-", "+"});
        EXPECT_TRUE(range) << range.error;
        for (const RedisReply& entry : range.reply.elements) {
            refhost::Envelope envelope;
            const refhost::WireResult decoded =
                refhost::DecodeEnvelope(entry.elements.at(1).elements.at(1).text, envelope);
            shown.push_back(decoded ? Show(envelope) : "unreadable: " + decoded.error);
        }
        return shown;
    }

    // The client sends the request; the servers are pumped until its answer
    // is in the client stream. The answer as Show prints it, or why none came.
    std::string Ask(RedisPlayerClient& client, const IVarList& message) {
        std::string request, error;
        if (!client.Send(message, request, error)) return "not sent: " + error;
        std::string answer;
        const auto found = PumpUntil(
            [&] {
                std::vector<ClientDelivery> read;
                client.Read(std::chrono::milliseconds(0), read, error);
                for (const ClientDelivery& delivery : read) {
                    if (delivery.envelope.messageId.rfind(request + "/", 0) == 0) answer = Show(delivery.envelope);
                }
                return !answer.empty();
            },
            "an answer to " + refhost::FormatVarList(message));
        return found ? answer : "no answer";
    }

    RedisPlayerClient Client(const std::u16string& name) { return RedisPlayerClient(Address(), "look", name); }

    refhost::WorldSettings settings;
    RedisServer redis;
    std::unique_ptr<RedisConnection> raw;  // the test's own look at Redis
    refhost::WorldKeys keys{"look"};
    std::map<int, std::unique_ptr<RedisWorld>> servers;
};

}  // namespace redistest
