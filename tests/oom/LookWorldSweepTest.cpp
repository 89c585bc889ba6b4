// Looks of each kind, logins with stored messages, logouts and moves in a
// world of two servers with the look module loaded, each swept with every
// allocation failing in turn. After each failed attempt the world must be
// whole: every player online on exactly the server the world says, no
// objects left over, no message lost, and a full look answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "Sweep.h"
#include "host/ListFormat.h"
#include "look/LookProtocol.h"

using namespace refhost;

namespace {

CVarList LookRequest(int id, const std::u16string& name, const char* itemId = nullptr) {
    CVarList message;
    message.AddInt(id);
    message.AddWideStr(name.c_str());
    if (itemId != nullptr) message.AddString(itemId);
    return message;
}

// Alice on server 1, Bob on server 2 with equipment, a tool box, a buff
// and a VIP level.
class SweepWorld : public ::testing::Test {
protected:
    void SetUp() override {
        for (Server* s : {&one, &two}) {
            const LibraryStart start = s->StartModuleLibrary(LOOK_MODULE_PATH);
            ASSERT_TRUE(start.Ok()) << start.Problem();
        }
        ASSERT_FALSE(one.CreatePlayer(u"Alice").IsNull());
        const ObjectId bob = two.CreatePlayer(u"Bob");
        ASSERT_FALSE(bob.IsNull());
        two.PutInt(bob, "Level", 42);
        two.PutInt(bob, "VIPLevel", 4);
        two.PutString(bob, "ChargeItemBuff", "speed+20%");
        two.PutWideStr(bob, "CastleName", u"\u57ce\u5821 & Co.");
        const ObjectId equips = two.CreateChild(bob, Server::kContainerClass, u"EquipBox");
        for (const char* uid : {"E-1", "E-2"}) {
            const ObjectId item = two.CreateChild(equips, Server::kItemClass);
            two.PutWideStr(item, "Name", u"\u957f\u5251");
            two.PutString(item, "WorldUID", uid);
        }
        const ObjectId tools = two.CreateChild(bob, Server::kContainerClass, u"ToolBox");
        const ObjectId pick = two.CreateChild(tools, Server::kItemClass);
        two.PutWideStr(pick, "Name", u"Pick");
        two.PutString(pick, "WorldUID", "T-1");
        objectsOnTwo = two.ObjectCount();
        // Once whole before any sweep: what is made once per process (the
        // module's code-page converters) is made.
        for (int kind = 0; kind < 4; ++kind) ASSERT_TRUE(LookIsAnswered(kind));
    }

    // The look of that kind (0 equipment, 1 item, 2 buff, 3 VIP) from
    // Alice's client, as the client sends it.
    CVarList Request(int kind) const {
        switch (kind) {
            case 0: return LookRequest(look::kClientLookEquips, u"Bob");
            case 1: return LookRequest(look::kClientLookItem, u"Bob", "T-1");
            case 2: return LookRequest(look::kClientLookBuff, u"Bob");
            default: return LookRequest(look::kClientLookVip, u"Bob");
        }
    }

    static int AnswerId(int kind) {
        const int answers[] = {look::kClientShowEquips, look::kClientShowItem, look::kClientShowBuff,
                               look::kClientShowVip};
        return answers[kind];
    }

    // A whole look, nothing failing: Alice's client gets its answer.
    bool LookIsAnswered(int kind) {
        world.ClearInboxes();
        one.RaiseCustomMessage(world.PlayerObject(u"Alice"), Request(kind));
        world.RunUntilIdle();
        const std::vector<CVarList>& inbox = world.ClientInbox(u"Alice");
        return inbox.size() == 1 && inbox[0].GetInt(0) == AnswerId(kind) && world.SysInfoInbox(u"Alice").empty();
    }

    // Each player online on exactly the server the world names, or on none.
    void ExpectRosterMatchesServers() {
        for (const std::u16string& name : world.PlayerNames()) {
            const int where = world.ServerOf(name);
            for (Server* s : {&one, &two}) {
                const bool here = !s->PlayerObject(name).IsNull();
                EXPECT_EQ(here, where == s->Number()) << WideToUtf8(name) << " on server " << s->Number();
                if (here) {
                    EXPECT_TRUE(s->Exists(s->PlayerObject(name)));
                }
            }
            if (where != 0) {
                EXPECT_EQ(world.PlayerObject(name), GetServerOf(name).PlayerObject(name));
            }
        }
    }

    Server& GetServerOf(const std::u16string& name) { return *world.GetServer(world.ServerOf(name)); }

    // Logs in whoever is offline, on their usual server, and delivers what waits.
    void EveryoneBack() {
        if (!world.IsOnline(u"Alice")) world.Login(u"Alice", one);
        if (!world.IsOnline(u"Bob")) world.Login(u"Bob", two);
        world.RunUntilIdle();
    }

    World world{SweepWorldSettings()};
    Server& one = world.AddServer();
    Server& two = world.AddServer();
    std::size_t objectsOnTwo = 0;
};

// --- one look of each kind

struct LookKind {
    const char* name;
    int kind;
};

void PrintTo(const LookKind& k, std::ostream* os) { *os << k.name; }

class LookSweep : public SweepWorld, public ::testing::WithParamInterface<LookKind> {};

TEST_P(LookSweep, EveryFailedLookLeavesAWorldThatAnswersTheNext) {
    const int kind = GetParam().kind;
    bool asked = false;  // the client's message was taken; the rest is the pump's
    const std::size_t failures = SweepFailures(
        [&] {
            world.ClearInboxes();
            asked = false;
            one.RaiseCustomMessage(world.PlayerObject(u"Alice"), Request(kind));
            asked = true;
            world.RunUntilIdle();
        },
        [&](bool threw) {
            // Whatever the failed attempt left in flight goes on now.
            world.RunUntilIdle();
            EXPECT_EQ(world.PendingCount(), 0u);
            if (threw && asked) {
                // The pump ran out of memory, not the module: the look in
                // flight must not be lost.
                ASSERT_EQ(world.ClientInbox(u"Alice").size(), 1u);
                EXPECT_EQ(world.ClientInbox(u"Alice")[0].GetInt(0), AnswerId(kind));
            }
            ExpectRosterMatchesServers();
            EXPECT_EQ(two.ObjectCount(), objectsOnTwo);
            EXPECT_TRUE(LookIsAnswered(kind));
            world.ClearTraffic();
            one.ClearLog();
            two.ClearLog();
        });
    EXPECT_GT(failures, 0u) << "a look allocates";
}

INSTANTIATE_TEST_SUITE_P(Kinds, LookSweep,
                         ::testing::Values(LookKind{"Equipment", 0}, LookKind{"Item", 1}, LookKind{"Buff", 2},
                                           LookKind{"Vip", 3}),
                         [](const ::testing::TestParamInfo<LookKind>& info) { return info.param.name; });

// --- logins with stored messages, logouts, moves

// Bob's objects on a server: him, two boxes, three items.
constexpr std::size_t kBobsObjects = 6;

class PlayerSweep : public SweepWorld {
protected:
    // Bob whole, wherever he is: every look of his answered with all he has.
    void ExpectBobWhole() {
        EveryoneBack();
        ASSERT_TRUE(LookIsAnswered(0));
        EXPECT_EQ(world.ClientInbox(u"Alice")[0].GetCount(), 5u) << "name, snapshot, two items";
        EXPECT_TRUE(LookIsAnswered(1));
    }

    // Objects on both servers beyond Alice's, and Bob's when he is online.
    void ExpectNoObjectsLeftOver() {
        const std::size_t bob = world.IsOnline(u"Bob") ? kBobsObjects : 0;
        EXPECT_EQ(one.ObjectCount() + two.ObjectCount(), 1 + bob);
    }
};

TEST_F(PlayerSweep, LoginWithStoredLooksAnswersEachOfThemOnce) {
    const std::vector<int> stored = {0, 1, 2};  // equipment, item and buff looks wait for Bob
    const auto storeLooks = [&] {
        ASSERT_TRUE(world.Logout(u"Bob"));
        for (int kind : stored) one.RaiseCustomMessage(world.PlayerObject(u"Alice"), Request(kind));
        ASSERT_EQ(world.StoredCount(u"Bob"), stored.size());
        world.ClearInboxes();
    };
    storeLooks();
    const std::size_t failures = SweepFailures([&] { world.Login(u"Bob", two); },
                                               [&](bool threw) {
                                                   ExpectRosterMatchesServers();
                                                   ExpectNoObjectsLeftOver();
                                                   EveryoneBack();
                                                   EXPECT_EQ(world.StoredCount(u"Bob"), 0u);
                                                   std::vector<int> answered;
                                                   for (const CVarList& m : world.ClientInbox(u"Alice")) {
                                                       answered.push_back(m.GetInt(0));
                                                   }
                                                   // The host loses none; the module may end the
                                                   // one look it ran out of memory in.
                                                   std::vector<int> all = {AnswerId(0), AnswerId(1), AnswerId(2)};
                                                   if (!threw && answered.size() + 1 == all.size()) {
                                                       all.erase(std::remove_if(all.begin(), all.end(), [&](int id) {
                                                                     return std::find(answered.begin(), answered.end(),
                                                                                      id) == answered.end();
                                                                 }),
                                                                 all.end());
                                                   }
                                                   EXPECT_EQ(answered, all);
                                                   ExpectBobWhole();
                                                   world.ClearTraffic();
                                                   storeLooks();
                                               });
    EXPECT_GT(failures, 0u);
}

TEST_F(PlayerSweep, LogoutEndsWithBobOnlineOrSavedWhole) {
    const std::size_t failures = SweepFailures([&] { world.Logout(u"Bob"); },
                                               [&](bool) {
                                                   ExpectRosterMatchesServers();
                                                   ExpectNoObjectsLeftOver();
                                                   ExpectBobWhole();
                                                   world.ClearTraffic();
                                               });
    EXPECT_GT(failures, 0u);
}

TEST_F(PlayerSweep, MoveEndsWithBobOnOneServerWhole) {
    const std::size_t failures = SweepFailures([&] { world.MovePlayer(u"Bob", one); },
                                               [&](bool) {
                                                   ExpectRosterMatchesServers();
                                                   ExpectNoObjectsLeftOver();
                                                   ExpectBobWhole();
                                                   if (world.ServerOf(u"Bob") != 2) {
                                                       ASSERT_FALSE(world.MovePlayer(u"Bob", two).IsNull());
                                                   }
                                                   world.ClearTraffic();
                                               });
    EXPECT_GT(failures, 0u);
}

}  // namespace
