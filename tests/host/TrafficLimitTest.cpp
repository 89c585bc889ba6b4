// A world's traffic log keeps every entry unless told to keep fewer: a long
// run bounds it, a load run turns it off; the observer sees every entry
// either way, and the messages go as they would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVarList.h"
#include "host/Server.h"
#include "host/Traffic.h"
#include "host/World.h"

using namespace refhost;

namespace {

class TrafficLimit : public ::testing::Test {
protected:
    TrafficLimit() : one(world.AddServer()), two(world.AddServer()) {}

    // Alice looks at Bob: sent and delivered 135 and 136, then the client's 20500.
    void Look() {
        CVarList look;
        look.AddInt(20010);
        look.AddWideStr(u"Bob");
        one.RaiseCustomMessage(alice, look);
        world.RunUntilIdle();
    }

    std::vector<std::string> Logged() const {
        std::vector<std::string> lines;
        for (const TrafficEntry& entry : world.Traffic()) lines.push_back(FormatTraffic(entry));
        return lines;
    }

    // A player with an equipment box, which every equipment look answers.
    static ObjectId AddPlayer(Server& server, const std::u16string& name) {
        const ObjectId player = server.CreatePlayer(name);
        EXPECT_FALSE(server.CreateChild(player, Server::kContainerClass, u"EquipBox").IsNull());
        return player;
    }

    void SetUp() override {
        for (Server* server : {&one, &two}) {
            const LibraryStart start = server->StartModuleLibrary(LOOK_MODULE_PATH);
            ASSERT_TRUE(start.Ok()) << start.Problem();
        }
        alice = AddPlayer(one, u"Alice");
        AddPlayer(two, u"Bob");
        world.SetTrafficObserver([this](const TrafficEntry& entry) { observed.push_back(FormatTraffic(entry)); });
    }

    World world;
    Server& one;
    Server& two;
    ObjectId alice;
    std::vector<std::string> observed;
};

TEST_F(TrafficLimit, TheLogKeepsTheNewestEntriesUpToItsLimit) {
    struct Case {
        const char* what;
        bool limited;
        std::size_t limit;
        std::size_t kept;  // of the two looks' ten entries
    };
    const Case cases[] = {{"unlimited", false, 0, 10}, {"ten", true, 10, 10}, {"three", true, 3, 3},
                          {"one", true, 1, 1}, {"off", true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.ClearTraffic();
        world.ClearInboxes();
        observed.clear();
        if (c.limited) world.SetTrafficLimit(c.limit);
        Look();
        Look();
        ASSERT_EQ(observed.size(), 10u);
        EXPECT_EQ(observed[0].rfind("#1 sent route 2", 0), 0u) << observed[0];
        EXPECT_EQ(observed[9].rfind("#10 client Alice@1 [20500, w\"Bob\"", 0), 0u) << observed[9];
        const std::vector<std::string> newest(observed.end() - static_cast<std::ptrdiff_t>(c.kept), observed.end());
        EXPECT_EQ(Logged(), newest);
        EXPECT_EQ(world.ClientInbox(u"Alice").size(), 2u);
        // Counted whatever was kept.
        EXPECT_EQ(world.TrafficCount(TrafficKind::Sent), 4u);
        EXPECT_EQ(world.TrafficCount(TrafficKind::Delivered), 4u);
        EXPECT_EQ(world.TrafficCount(TrafficKind::ClientMessage), 2u);
        EXPECT_EQ(world.TrafficCount(TrafficKind::Refused), 0u);
    }
}

TEST_F(TrafficLimit, ALowerLimitDropsTheOldestAtOnceAndOffLogsNothing) {
    Look();
    ASSERT_EQ(world.Traffic().size(), 5u);
    world.SetTrafficLimit(2);
    EXPECT_EQ(Logged(), std::vector<std::string>(observed.end() - 2, observed.end()));
    // A log that went round its limit keeps its order when lowered again.
    Look();
    world.SetTrafficLimit(3);
    Look();
    world.SetTrafficLimit(1);
    EXPECT_EQ(Logged(), std::vector<std::string>(observed.end() - 1, observed.end()));

    world.SetTrafficLimit(0);
    EXPECT_TRUE(world.Traffic().empty());
    world.SetTrafficObserver(nullptr);
    Look();
    EXPECT_TRUE(world.Traffic().empty());
    EXPECT_EQ(world.ClientInbox(u"Alice").size(), 4u);

    // Numbering goes on from where it was, as the entries were made.
    world.SetTrafficLimit(5);
    Look();
    ASSERT_EQ(world.Traffic().size(), 5u);
    EXPECT_EQ(world.Traffic().front().sequence, 21u);
}

}  // namespace
