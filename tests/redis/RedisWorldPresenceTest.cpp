// Who is online where: logins, logouts, the server lease, and what a crash
// or a clean shutdown leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RedisWorldFixture.h"

namespace redistest {
namespace {

using ::testing::HasSubstr;

// Adds a reader of the "server" field in a player's presence hash.
class RedisWorldPresenceTest : public RedisWorldTest {
protected:
    // The server the player's presence names, or "offline".
    std::string PresenceServer(const std::u16string& name) {
        const RedisResult at = Command({"HGET", keys.Presence(name), "server"});
        // A failed command or any non-string reply counts as offline, which covers a missing key
        // or field (nil).
        return at && at.reply.type == RedisReply::Type::String ? at.reply.text : "offline";
    }
};

// Server 3 is refused because Bob's presence names server 2. Server 2 itself refuses with its own
// message, and neither refusal changes the presence or leaves a player object on server 3.
TEST_F(RedisWorldPresenceTest, ASecondLoginOfAnOnlinePlayerIsRefused) {
    AddServer(1);
    RedisWorld& two = AddServer(2);
    RedisWorld& three = AddServer(3);
    AddPlayer(two, u"Bob");

    std::string error;
    EXPECT_TRUE(three.Login(u"Bob", error).IsNull());
    EXPECT_EQ("Bob is online on server 2; a second login is refused", error);
    EXPECT_TRUE(two.Login(u"Bob", error).IsNull());
    EXPECT_EQ("Bob is online on this server already", error);
    EXPECT_EQ("2", PresenceServer(u"Bob"));
    EXPECT_TRUE(three.GetServer().PlayerObject(u"Bob").IsNull());

    EXPECT_TRUE(three.Login(u"Nobody", error).IsNull());
    EXPECT_EQ("there is no player named Nobody", error);
}

// For 20 rounds, two threads log Bob in on servers 1 and 2 at once. One must win, the presence
// must name the winner, and the winner logs Bob out so the next round starts offline again.
TEST_F(RedisWorldPresenceTest, OfTwoServersLoggingThePlayerInAtOnceExactlyOneSucceeds) {
    RedisWorld& one = AddServer(1);
    RedisWorld& two = AddServer(2);
    AddOfflinePlayer(one, u"Bob");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        ObjectId got[2];
        RedisWorld* worlds[2] = {&one, &two};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                // This spin barrier holds both threads until each has started, so the two Login
                // calls overlap as closely as possible.
                while (ready < 2) {
                }
                std::string error;
                got[i] = worlds[i]->Login(u"Bob", error);
            });
        }
        for (std::thread& thread : threads) thread.join();
        // The IsNull results differ only when exactly one of the two logins returned an object.
        ASSERT_NE(got[0].IsNull(), got[1].IsNull()) << "exactly one login must succeed";
        RedisWorld& winner = got[0].IsNull() ? two : one;
        EXPECT_EQ(std::to_string(winner.Number()), PresenceServer(u"Bob"));
        ASSERT_TRUE(winner.Logout(u"Bob"));
    }
}

// Bob moves from server 2 to server 3 through a logout and a login. His look must come back
// unchanged except for Object-valued attributes, which must now name his new object on server 3.
TEST_F(RedisWorldPresenceTest, APlayerLogsInOnAnotherServerWithTheSameObjects) {
    RedisWorld& one = AddServer(1);
    RedisWorld& two = AddServer(2);
    RedisWorld& three = AddServer(3);
    AddPlayer(one, u"Alice");
    const ObjectId bob = AddPlayer(two, u"Bob");
    Server& server = two.GetServer();
    server.PutInt(bob, "Level", 58);
    server.PutWideStr(bob, "CastleName", u"\u9752\u9f99\u5821");
    const ObjectId box = server.FindObject(bob)->children.at(0);
    for (const char* uid : {"S-1", "S-2"}) {
        const ObjectId item = server.CreateChild(box, Server::kItemClass);
        server.PutString(item, "WorldUID", uid);
        server.PutObject(item, "Owner", bob);  // an id inside the tree follows the move
    }
    RedisPlayerClient alice = Client(u"Alice");
    const std::string before = Ask(alice, Request(20010, u"Bob"));
    ASSERT_EQ(0u, before.rfind("[20500, w\"Bob\"", 0)) << before;

    ASSERT_TRUE(two.Logout(u"Bob"));
    EXPECT_EQ("offline", PresenceServer(u"Bob"));
    std::string error;
    const ObjectId moved = three.Login(u"Bob", error);
    ASSERT_FALSE(moved.IsNull()) << error;
    EXPECT_EQ("3", PresenceServer(u"Bob"));
    // The same answer, but that the items' owner is Bob's new object.
    std::string expected = before;
    // Each "Owner=<old id>" in the first answer is rewritten to the new id. This builds the answer
    // expected after the move.
    const std::string owner = "Owner=" + refhost::FormatObjectIdText(bob);
    for (std::size_t at = expected.find(owner); at != std::string::npos; at = expected.find(owner, at)) {
        expected.replace(at, owner.size(), "Owner=" + refhost::FormatObjectIdText(moved));
    }
    // If no owner text had been found, expected would equal before and the final comparison would
    // prove nothing.
    EXPECT_NE(before, expected);  // both items name their owner
    EXPECT_EQ(expected, Ask(alice, Request(20010, u"Bob")));
}

// A crash leaves Bob's presence pointing at server 2. The next server 2 first waits out the old
// 800 ms lease. It then logs Bob out and records why in its host log, after which server 3 can
// take him.
TEST_F(RedisWorldPresenceTest, ARestartedServerLogsOutThePlayersItsCrashedRunLeftOnline) {
    RedisWorld& two = AddServer(2);
    AddPlayer(two, u"Bob");
    Crash(2);
    EXPECT_EQ("2", PresenceServer(u"Bob"));  // nobody is there to say otherwise

    RedisWorld& again = AddServer(2);  // takes the lease once the crashed one's lapsed
    EXPECT_EQ("offline", PresenceServer(u"Bob"));
    EXPECT_THAT(again.GetServer().LinesUtf8(refhost::LogKind::Host),
                ::testing::Contains(HasSubstr("Bob was left online by an earlier run of server 2")));
    std::string error;
    EXPECT_FALSE(AddServer(3).Login(u"Bob", error).IsNull()) << error;
}

// Bob is created but never checkpointed before the crash. The test still expects the restarted
// server 2 to clear him and server 3 to log him in with his Name.
TEST_F(RedisWorldPresenceTest, APlayerMadeOnAServerThatCrashedBeforeAnySaveCanLogInAgain) {
    const ObjectId made = AddServer(2).GetServer().CreatePlayer(u"Bob");  // never saved since
    ASSERT_FALSE(made.IsNull());
    Crash(2);
    AddServer(2);  // logs out what the crashed run left online
    std::string error;
    const ObjectId back = AddServer(3).Login(u"Bob", error);
    ASSERT_FALSE(back.IsNull()) << error;
    EXPECT_EQ(u"Bob", std::u16string(servers[3]->GetServer().QueryAttrWideStr(back, "Name")));
}

// The first server 2 still holds the lease, so a second world with the same number fails to start
// within 100 ms.
TEST_F(RedisWorldPresenceTest, AServerNumberRunsInOneProcessOnly) {
    AddServer(2);
    RedisWorld second(Options(2));
    std::string error;
    EXPECT_FALSE(second.Start(std::chrono::milliseconds(100), error));
    EXPECT_THAT(error, HasSubstr("server 2 is run by another process"));
}

// Overwriting the lease key stands in for another process taking the number. Only server 2 is
// pumped until a renewal notices the loss. After that its Poll handles nothing, and the new inbox
// entry stays unread.
TEST_F(RedisWorldPresenceTest, AServerWhoseLeaseWasTakenStopsReadingItsInbox) {
    RedisWorld& two = AddServer(2);
    // Another process took the number while this one was stalled.
    ASSERT_TRUE(Command({"SET", keys.Lease(2), "another-process"}));
    ASSERT_TRUE(PumpUntil([&] { return !two.HoldsLease(); }, "the lease found lost at a renewal", {2}));
    ASSERT_TRUE(Command({"XADD", keys.Inbox(2), "*", "e", "x"}));
    EXPECT_EQ(0u, two.Poll(std::chrono::milliseconds(0)));
    EXPECT_EQ(1, Integer({"XLEN", keys.Inbox(2)}));  // left for the process that has the number
    EXPECT_THAT(two.GetServer().LinesUtf8(refhost::LogKind::Host),
                ::testing::Contains(HasSubstr("lost its lease to another process")));
}

// Level 77 is set after the last checkpoint. It surviving into the next run shows that Shutdown
// saves. Deleting the lease lets a new server 2 start with zero patience.
TEST_F(RedisWorldPresenceTest, ShutdownSavesAndLogsOutEveryPlayerAndFreesTheServerNumber) {
    RedisWorld& two = AddServer(2);
    const ObjectId bob = AddPlayer(two, u"Bob");
    AddPlayer(two, u"Carol");
    two.GetServer().PutInt(bob, "Level", 77);  // changed since the last save

    std::string error;
    ASSERT_TRUE(two.Shutdown(error)) << error;
    EXPECT_EQ("offline", PresenceServer(u"Bob"));
    EXPECT_EQ("offline", PresenceServer(u"Carol"));
    EXPECT_EQ(0, Integer({"EXISTS", keys.Lease(2)}));

    RedisWorld next(Options(2));
    ASSERT_TRUE(next.Start(std::chrono::milliseconds(0), error)) << error;  // no lease to wait for
    const ObjectId back = next.Login(u"Bob", error);
    ASSERT_FALSE(back.IsNull()) << error;
    EXPECT_EQ(77, next.GetServer().QueryAttrInt(back, "Level"));
}

}  // namespace
}  // namespace redistest
