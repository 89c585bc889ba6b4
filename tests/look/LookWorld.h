// A reference world of two servers with the built look module loaded into
// each, and helpers to dress players and read what their clients received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVarList.h"
#include "LookModuleHarness.h"
#include "host/Server.h"
#include "host/World.h"

// The reference host's names as the look tests use them.
using refhost::kRouteRemote;
using refhost::ScriptResult;
using refhost::Server;
using refhost::SysInfoMessage;
using refhost::TrafficEntry;
using refhost::TrafficKind;
using refhost::World;

class LookWorldTest : public ::testing::Test {
protected:
    LookWorldTest() : one(world.AddServer()), two(world.AddServer()) {}

    void SetUp() override {
        for (Server* server : {&one, &two}) {
            const refhost::LibraryStart start = server->StartModuleLibrary(LOOK_MODULE_PATH);
            ASSERT_TRUE(start.Ok()) << start.Problem();
        }
    }

    // Every snapshot that reached a client must be a document that strict
    // XML parsers accept; an empty text (a snapshot too long to send) is none.
    void TearDown() override {
        for (const TrafficEntry& entry : world.Traffic()) {
            if (entry.kind != TrafficKind::ClientMessage || entry.list.GetInt(0) != look::kClientShowEquips) {
                continue;
            }
            const std::u16string snapshot = entry.list.GetWideStr(2);
            if (!snapshot.empty()) {
                EXPECT_EQ(XmlWellFormednessError(snapshot), "") << "the snapshot of traffic entry " << entry.sequence;
            }
        }
    }

    // A player with a full set of snapshot properties at zero.
    ObjectId AddPlayer(Server& server, const std::u16string& name) {
        const ObjectId player = server.CreatePlayer(name);
        EXPECT_FALSE(player.IsNull());
        return player;
    }

    ObjectId AddContainer(Server& server, const ObjectId& owner, const std::u16string& name) {
        const ObjectId box = server.CreateChild(owner, Server::kContainerClass, name);
        EXPECT_FALSE(box.IsNull());
        return box;
    }

    ObjectId AddItem(Server& server, const ObjectId& box, const std::u16string& itemName,
                     const std::string& worldUid) {
        const ObjectId item = server.CreateChild(box, Server::kItemClass);
        EXPECT_FALSE(item.IsNull());
        server.PutWideStr(item, "Name", itemName);
        server.PutString(item, "WorldUID", worldUid);
        return item;
    }

    // What the item module writes for an item when the look asks for it.
    std::string Describe(Server& server, const ObjectId& item) {
        std::string text(16384, '\0');
        EXPECT_TRUE(server.StandInItemBase()->DescribeItem(server.Kernel(), item, text, true, true, false));
        return text.c_str();
    }

    // A client message from player, then the world pumped until quiet.
    void ClientSends(Server& server, const ObjectId& player, const IVarList& message) {
        EXPECT_EQ(server.RaiseCustomMessage(player, message), 1);
        world.RunUntilIdle();
    }

    std::vector<std::vector<std::string>> Inbox(const std::u16string& name) const {
        std::vector<std::vector<std::string>> out;
        for (const CVarList& message : world.ClientInbox(name)) out.push_back(Entries(message));
        return out;
    }

    // "7920 w:Bob" per system information received.
    std::vector<std::string> Infos(const std::u16string& name) const {
        std::vector<std::string> out;
        for (const SysInfoMessage& info : world.SysInfoInbox(name)) {
            std::string line = std::to_string(info.kind) + " " + info.textId;
            for (const std::string& e : Entries(info.args)) line += " " + e;
            out.push_back(line);
        }
        return out;
    }

    World world;
    Server& one;
    Server& two;
};
