// Redis going away under running servers: sends report failure, the work
// already done is written once Redis is back, and with AOF (appendfsync
// always) nothing a server was told succeeded is lost by a Redis crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RedisWorldFixture.h"

namespace redistest {
namespace {

class RedisWorldOutageTest : public RedisWorldTest {
protected:
    RedisWorldOutageTest() : RedisWorldTest(RedisServer::Aof::Always) {}

    void SetUp() override {
        RedisWorldTest::SetUp();
        AddPlayer(AddServer(1), u"Alice");
        AddPlayer(AddServer(2), u"Bob");
    }
};

TEST_F(RedisWorldOutageTest, WhileRedisIsAwayTheAskerIsToldThePlayerCannotBeReached) {
    Server& one = servers[1]->GetServer();
    const ObjectId alice = one.PlayerObject(u"Alice");
    CVarList item = Request(20011, u"Bob");
    item.AddString("S-1");
    const CVarList requests[] = {Request(20010, u"Bob"), item, Request(150538, u"Bob")};

    redis.Kill();
    // Requests a client had sent, being handled as the connection drops.
    for (const CVarList& request : requests) one.RaiseCustomMessage(alice, request);
    EXPECT_EQ(3u, servers[1]->HeldWrites());  // the answers for Alice's client wait

    ASSERT_TRUE(redis.Restart());
    ASSERT_TRUE(PumpUntil([&] { return ClientStream(u"Alice").size() == 3; }, "the held answers"));
    EXPECT_THAT(ClientStream(u"Alice"),
                ::testing::ElementsAre("info 7920 [w\"Bob\"]", "info 7920 [w\"Bob\"]", "info 7910 [w\"Bob\"]"));
    EXPECT_EQ(0, Integer({"XLEN", keys.Inbox(2)}));  // no request went out
    EXPECT_EQ(0u, servers[1]->HeldWrites());

    // And looks work again.
    RedisPlayerClient client = Client(u"Alice");
    EXPECT_EQ("[101191, 0]", Ask(client, Request(150538, u"Bob")));
}

TEST_F(RedisWorldOutageTest, StoredMessagesSurviveARedisCrash) {
    AddOfflinePlayer(*servers[2], u"Carol");
    RedisPlayerClient alice = Client(u"Alice");
    std::string request, error;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(2, Integer({"XLEN", keys.Mail(u"Carol")}));

    redis.Kill();
    ASSERT_TRUE(redis.Restart());
    // The first command of each server after the restart finds its old
    // connection dead; the login is tried until the server has reconnected.
    ASSERT_TRUE(PumpUntil([&] { return !servers[2]->Login(u"Carol", error).IsNull(); }, "Carol's login: " + error));
    ASSERT_TRUE(PumpUntil([&] { return ClientStream(u"Alice").size() == 2; }, "both answers"));
    for (const std::string& answer : ClientStream(u"Alice")) {
        EXPECT_EQ(0u, answer.rfind("[20500, w\"Carol\"", 0)) << answer;
    }
    EXPECT_EQ(0, Integer({"XLEN", keys.Mail(u"Carol")}));
}

}  // namespace
}  // namespace redistest
