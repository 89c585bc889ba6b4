// Looks between servers that meet only in Redis: each kind of look over
// each route, asked by a client through its server's inbox and answered in
// the asker's client stream.
#include <gtest/gtest.h>

#include "RedisWorldFixture.h"

namespace redistest {
namespace {

// Two servers meet only through Redis. Alice and Dave are online on server 1. Bob is online on
// server 2 with VIPLevel 5, ChargeItemBuff "x2" and a sword item. Carol is known to server 2 but
// offline. Every test below asks from Alice's client.
class RedisWorldLookTest : public RedisWorldTest {
protected:
    void SetUp() override {
        RedisWorldTest::SetUp();
        RedisWorld& one = AddServer(1);
        RedisWorld& two = AddServer(2);
        AddPlayer(one, u"Alice");
        AddPlayer(one, u"Dave");
        const ObjectId bob = AddPlayer(two, u"Bob");
        Server& server = two.GetServer();
        server.PutInt(bob, "VIPLevel", 5);
        server.PutString(bob, "ChargeItemBuff", "x2");
        // The sword goes under Bob's first child, and its WorldUID "S-1" is what the item requests
        // below name.
        const ObjectId sword = server.CreateChild(server.FindObject(bob)->children.at(0), Server::kItemClass);
        server.PutWideStr(sword, "Name", u"Sword");
        server.PutString(sword, "WorldUID", "S-1");
        AddOfflinePlayer(two, u"Carol");
    }
};

// Bob's cases cross to server 2; Dave's case stays on Alice's own server 1. Answers are compared
// by their start only, since an equipment answer goes on with the player's whole look text.
TEST_F(RedisWorldLookTest, EachKindOfLookIsAnsweredInTheAskersClientStream) {
    struct Case {
        const char* what;
        CVarList request;
        std::string answerStart;
    };
    // An item request is the look id, the owner's name, then a WorldUID; "NONE" matches no item of
    // Bob's, so the answer is info 7921.
    CVarList item = Request(20011, u"Bob");
    item.AddString("S-1");
    CVarList missingItem = Request(20011, u"Bob");
    missingItem.AddString("NONE");
    const Case cases[] = {
        {"equipment, route 2", Request(20010, u"Bob"), "[20500, w\"Bob\", w\"<Player"},
        {"equipment, route 1", Request(20010, u"Dave"), "[20500, w\"Dave\", w\"<Player"},
        {"item, route 2", item, "[20501, w\"Bob\", \"Name=Sword; WorldUID=S-1\"]"},
        {"item not found", missingItem, "info 7921 [w\"Bob\"]"},
        {"charge buff, route 2", Request(150527, u"Bob"), "[101184, w\"Bob\", 1056, w\"Bob\", \"x2\"]"},
        {"VIP level to the client by name from Bob's server", Request(150538, u"Bob"), "[101191, 5]"},
        {"equipment of nobody", Request(20010, u"Nobody"), "info 7920 [w\"Nobody\"]"},
        {"VIP level of nobody", Request(150538, u"Nobody"), "info 7910 [w\"Nobody\"]"},
    };
    RedisPlayerClient alice = Client(u"Alice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = Ask(alice, c.request);
        // rfind(prefix, 0) returns 0 exactly when the answer starts with the prefix.
        EXPECT_EQ(0u, answer.rfind(c.answerStart, 0)) << answer;
    }
    // Idling first lets any late duplicate answer land before the stream is counted.
    ASSERT_TRUE(PumpUntilIdle());
    // One client message per look, no copies.
    EXPECT_EQ(std::size(cases), ClientStream(u"Alice").size());
}

// Carol's server knows her but she is offline, so the look waits in her mailbox. Alice gets
// nothing until Carol logs in, and her login empties the mailbox.
TEST_F(RedisWorldLookTest, ALookAtAnOfflinePlayerIsAnsweredWhenThePlayerLogsIn) {
    RedisPlayerClient alice = Client(u"Alice");
    std::string request, error;
    ASSERT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return Integer({"XLEN", keys.Mail(u"Carol")}) == 1; }, "135 stored for Carol"));
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_TRUE(ClientStream(u"Alice").empty());

    ASSERT_FALSE(servers[2]->Login(u"Carol", error).IsNull()) << error;
    ASSERT_TRUE(PumpUntil([&] { return ClientStream(u"Alice").size() == 1; }, "Carol's answer"));
    EXPECT_EQ(0u, ClientStream(u"Alice").at(0).rfind("[20500, w\"Carol\", w\"<Player", 0)) << ClientStream(u"Alice").at(0);
    EXPECT_EQ(0, Integer({"XLEN", keys.Mail(u"Carol")}));
}

// The answer comes back to server 1 after Alice has gone, so it must be kept in her mailbox rather
// than dropped.
TEST_F(RedisWorldLookTest, AnAnswerForAPlayerWhoLeftWaitsInTheMailboxForTheNextLogin) {
    // Alice asks, then leaves before Bob's answer arrives on server 1.
    RedisPlayerClient alice = Client(u"Alice");
    std::string request, error;
    ASSERT_TRUE(alice.Send(Request(20010, u"Bob"), request, error)) << error;
    // Only server 1 is pumped, so server 2 cannot answer before Alice logs out.
    ASSERT_TRUE(PumpUntil([&] { return Integer({"XLEN", keys.Inbox(2)}) == 1; }, "135 in server 2's inbox", {1}));
    ASSERT_TRUE(servers[1]->Logout(u"Alice"));
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(1, Integer({"XLEN", keys.Mail(u"Alice")}));

    // Alice comes back on server 2, not the server she asked from. Stored mail follows the player
    // to whichever server she logs in on.
    ASSERT_FALSE(servers[2]->Login(u"Alice", error).IsNull()) << error;
    ASSERT_TRUE(PumpUntil([&] { return ClientStream(u"Alice").size() == 1; }, "the answer at login"));
    EXPECT_EQ(0u, ClientStream(u"Alice").at(0).rfind("[20500, w\"Bob\"", 0));
}

}  // namespace
}  // namespace redistest
