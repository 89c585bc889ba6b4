// Finding a player by name and by object, on every server, after each way a
// player comes and goes: the lookups must name the player's current object
// on the current server only, and nothing for an object that is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

struct Step {
    const char* what;
    std::function<ObjectId(World&, Server&, Server&)> run;  // Erin's object afterwards, null when offline
    int server;                                             // where Erin is then, 0 offline
};

class PlayerLookup : public ::testing::Test {
protected:
    World world;
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();

    // Every lookup by name and by object agrees with where Erin is now.
    void ExpectErinAt(int server, const ObjectId& now, const std::vector<ObjectId>& gone) {
        for (Server* s : {&s1, &s2}) {
            SCOPED_TRACE("server " + std::to_string(s->Number()));
            const bool here = s->Number() == server;
            IKernel& k = *s;
            EXPECT_EQ(k.FindPlayer(u"Erin"), here ? now : ObjectId());
            EXPECT_EQ(s->PlayerObject(u"Erin"), here ? now : ObjectId());
            EXPECT_EQ(s->PlayerName(now), here ? u"Erin" : u"");
            EXPECT_EQ(k.QueryRemotePlayer(u"Erin"), !here && server != 0 ? server : 0);
            CVarList hello;
            hello.AddInt(1);
            EXPECT_EQ(k.SendToClient(now, now, hello), here);
            for (const ObjectId& old : gone) {
                EXPECT_EQ(s->PlayerName(old), u"") << FormatObjectIdText(old);
                EXPECT_FALSE(k.SendToClient(old, old, hello)) << FormatObjectIdText(old);
            }
        }
        EXPECT_EQ(world.ServerOf(u"Erin"), server);
        EXPECT_EQ(world.PlayerObject(u"Erin"), server != 0 ? now : ObjectId());
    }
};

TEST_F(PlayerLookup, FollowsCreateLoginLogoutMoveAndDestroy) {
    // Other players around Erin, so that a lookup cannot succeed by accident.
    ASSERT_FALSE(s1.CreatePlayer(u"Ann").IsNull());
    ASSERT_FALSE(s2.CreatePlayer(u"Bob").IsNull());
    const Step steps[] = {
        {"create on 1", [](World&, Server& a, Server&) { return a.CreatePlayer(u"Erin"); }, 1},
        {"logout", [](World& w, Server&, Server&) { w.Logout(u"Erin"); return ObjectId(); }, 0},
        {"login on 2", [](World& w, Server&, Server& b) { return w.Login(u"Erin", b); }, 2},
        {"move to 1", [](World& w, Server& a, Server&) { return w.MovePlayer(u"Erin", a); }, 1},
        {"move to 1 again", [](World& w, Server& a, Server&) { return w.MovePlayer(u"Erin", a); }, 1},
        {"object destroyed",
         [](World& w, Server& a, Server&) {
             a.DestroyObject(w.PlayerObject(u"Erin"));
             return ObjectId();
         },
         0},
        {"login on 1", [](World& w, Server& a, Server&) { return w.Login(u"Erin", a); }, 1},
    };
    std::vector<ObjectId> gone;
    ObjectId now;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!now.IsNull()) gone.push_back(now);
        now = step.run(world, s1, s2);
        ASSERT_EQ(now.IsNull(), step.server == 0);
        ExpectErinAt(step.server, now, gone);
    }
    // The others were never disturbed.
    EXPECT_EQ(s1.PlayerName(s1.FindPlayer(u"Ann")), u"Ann");
    EXPECT_EQ(s2.PlayerName(s2.FindPlayer(u"Bob")), u"Bob");
}

}  // namespace
