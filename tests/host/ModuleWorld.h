// Two servers with the built look module loaded into each, in a world made
// with the given settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

class ModuleWorld : public ::testing::Test {
protected:
    explicit ModuleWorld(const refhost::WorldSettings& settings = refhost::WorldSettings())
        : world(settings), one(world.AddServer()), two(world.AddServer()) {}

    void SetUp() override {
        for (refhost::Server* s : {&one, &two}) {
            s->InstallStandIns();
            std::string error;
            ASSERT_TRUE(s->LoadLibrary(LOOK_MODULE_PATH, error)) << error;
            ASSERT_TRUE(s->StartModules().AllStarted());
        }
    }

    // A player with an equipment box, which every equipment look answers.
    ObjectId AddPlayer(refhost::Server& server, const std::u16string& name) {
        const ObjectId player = server.CreatePlayer(name);
        EXPECT_FALSE(server.CreateChild(player, refhost::Server::kContainerClass, u"EquipBox").IsNull());
        return player;
    }

    // "7920 [w\"Bob\"]" per system information the player received.
    std::vector<std::string> Infos(const std::u16string& name) const {
        std::vector<std::string> infos;
        for (const refhost::SysInfoMessage& info : world.SysInfoInbox(name)) {
            infos.push_back(info.textId + " " + refhost::FormatVarList(info.args));
        }
        return infos;
    }

    // The message numbers the player's client received.
    std::vector<int> Received(const std::u16string& name) const {
        std::vector<int> numbers;
        for (const CVarList& message : world.ClientInbox(name)) numbers.push_back(message.GetInt(0));
        return numbers;
    }

    refhost::World world;
    refhost::Server& one;
    refhost::Server& two;
};
