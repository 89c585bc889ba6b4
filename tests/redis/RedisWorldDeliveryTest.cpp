// What the delivery promises: at least once through crashes, copies
// dropped by message id, a bounded mailbox that refuses rather than drops,
// and bad stream entries reported and acknowledged, never fatal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "RedisWorldFixture.h"

namespace redistest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Thrown by a hook where the process would die.
struct ProcessDied : std::runtime_error {
    // The exception stands for the process dying, so a test can stop a server in the middle of a
    // poll.
    ProcessDied() : std::runtime_error("died") {}
};

// Before each test, Alice is online on server 1 and Bob on server 2.
class RedisWorldDeliveryTest : public RedisWorldTest {
protected:
    void SetUp() override {
        RedisWorldTest::SetUp();
        AddPlayer(AddServer(1), u"Alice");
        AddPlayer(AddServer(2), u"Bob");
    }

    // Traffic notes of the server from now on.
    std::vector<std::string>& Watch(int number) {
        // Notes start empty. The observer appends "kind: note" for each traffic entry the server
        // reports from now on.
        notes_[number].clear();
        servers[number]->SetTrafficObserver([this, number](const refhost::TrafficEntry& entry) {
            notes_[number].push_back(std::string(refhost::TrafficKindName(entry.kind)) + ": " + entry.note);
        });
        // A reference into a std::map stays valid when other keys are added, so notes for both
        // servers can be held at once.
        return notes_[number];
    }

    std::map<int, std::vector<std::string>> notes_;
};

TEST_F(RedisWorldDeliveryTest, AServerDyingBetweenHandlersAndAcknowledgementGivesTheAnswerExactlyOnce) {
    struct Case {
        const char* what;
        int dying;          // the server that dies
        int messageNumber;  // after the handlers of this message ran
    };
    const Case cases[] = {
        {"Bob's server after answering 135 with 136", 2, 135},
        {"Alice's server after forwarding 136 to the client", 1, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Command({"DEL", keys.Client(u"Alice")});
        // The hook captures the case by reference. This is safe only because the case lives for
        // the whole loop iteration.
        servers[c.dying]->SetAfterHandlersHook([&c](int number) {
            if (number == c.messageNumber) throw ProcessDied();
        });
        RedisPlayerClient alice = Client(u"Alice");
        std::string request, error;
        ASSERT_TRUE(alice.Send(Request(20010, u"Bob"), request, error)) << error;
        bool died = false;
        // Every server is polled in 5 ms steps until the hook throws, which ends the loop. The
        // ASSERT fails the case if the deadline passes first.
        for (const auto deadline = std::chrono::steady_clock::now() + kPatience; !died;) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server did not die";
            try {
                for (auto& server : servers) server.second->Poll(std::chrono::milliseconds(5));
            } catch (const ProcessDied&) {
                died = true;
            }
        }
        Crash(c.dying);

        RedisWorld& restarted = AddServer(c.dying);
        // Watching starts only after the restart, so the notes cover the handling that happens
        // again.
        std::vector<std::string>& notesOne = Watch(1);
        std::vector<std::string>& notesTwo = Watch(2);
        const std::u16string player = c.dying == 1 ? u"Alice" : u"Bob";
        // The player of the dead server logs in again on the restarted one, so that server handles
        // his messages once more.
        ASSERT_FALSE(restarted.Login(player, error).IsNull()) << error;
        ASSERT_TRUE(PumpUntilIdle());

        const std::vector<std::string> stream = ClientStream(u"Alice");
        ASSERT_EQ(1u, stream.size());
        // rfind with start 0 returning 0 means the entry starts with the prefix, which here is
        // Bob's equipment answer.
        EXPECT_EQ(0u, stream[0].rfind("[20500, w\"Bob\"", 0)) << stream[0];
        // The handlers ran again and what they sent again was known for a copy.
        std::vector<std::string> notes = notesOne;
        notes.insert(notes.end(), notesTwo.begin(), notesTwo.end());
        // The notes of both servers are joined because the test does not fix which of them detects
        // the copy.
        EXPECT_THAT(notes, Contains(HasSubstr("a copy of a")));
        std::vector<ClientDelivery> read;
        ASSERT_TRUE(alice.Read(std::chrono::milliseconds(0), read, error)) << error;
        // Alice's client reads one delivery, although the handlers ran twice.
        EXPECT_EQ(1u, read.size());
    }
}

TEST_F(RedisWorldDeliveryTest, AStoredMessageHandledBeforeACrashIsNotRaisedAgainAtLogin) {
    AddOfflinePlayer(*servers[2], u"Carol");
    RedisPlayerClient alice = Client(u"Alice");
    std::string request, error;
    // Both sends go while Carol is offline, and request keeps the id of the second one.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(2, Integer({"XLEN", keys.Mail(u"Carol")}));
    // The second look's request was handled at an earlier login that died
    // before removing it: its id is in Carol's seen set.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The member is the second request's id with "/1" appended, scored with the current time in
    // milliseconds.
    Command({"ZADD", keys.Seen(u"Carol"), std::to_string(now.count()), request + "/1"});

    ASSERT_FALSE(servers[2]->Login(u"Carol", error).IsNull()) << error;
    ASSERT_TRUE(PumpUntilIdle());
    // Only the first stored look is raised and answered at this login.
    EXPECT_EQ(1u, ClientStream(u"Alice").size());
    // Both stored entries are removed, the one skipped as seen included.
    EXPECT_EQ(0, Integer({"XLEN", keys.Mail(u"Carol")}));
}

TEST_F(RedisWorldDeliveryTest, PastTheMailboxBoundTheAskerIsToldAndNothingIsDropped) {
    // Clearing the servers and setting the bound before AddServer makes the new servers use a
    // mailbox limit of 2. It also discards the fixture's logins, so Alice logs in again below.
    servers.clear();
    settings.maxStoredMessages = 2;
    AddServer(1);
    AddServer(2);
    std::string error;
    ASSERT_FALSE(servers[1]->Login(u"Alice", error).IsNull()) << error;
    AddOfflinePlayer(*servers[2], u"Carol");

    RedisPlayerClient alice = Client(u"Alice");
    // Two sends fill Carol's mailbox to the bound, so the third look is refused with system
    // information 7920 naming Carol.
    EXPECT_EQ("info 7920 [w\"Carol\"]", [&] {
        for (int i = 0; i < 2; ++i) {
            std::string request;
            EXPECT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
        }
        return Ask(alice, Request(20010, u"Carol"));
    }());
    // The mailbox still holds exactly the two earlier looks: the refused one was never stored, and
    // nothing was pushed out.
    EXPECT_EQ(2, Integer({"XLEN", keys.Mail(u"Carol")}));

    ASSERT_FALSE(servers[2]->Login(u"Carol", error).IsNull()) << error;
    ASSERT_TRUE(PumpUntilIdle());
    const std::vector<std::string> stream = ClientStream(u"Alice");
    // The stream holds three entries: the refusal first, then the two stored looks answered at
    // Carol's login.
    ASSERT_EQ(3u, stream.size());
    EXPECT_EQ(0u, stream[1].rfind("[20500, w\"Carol\"", 0)) << stream[1];
    EXPECT_EQ(0u, stream[2].rfind("[20500, w\"Carol\"", 0)) << stream[2];
}

TEST_F(RedisWorldDeliveryTest, MalformedInboxEntriesAreReportedSkippedAndAcknowledged) {
    refhost::Envelope notForAnInbox;
    notForAnInbox.kind = EnvelopeKind::ClientMessage;
    notForAnInbox.messageId = "x";
    notForAnInbox.toName = u"Bob";
    notForAnInbox.list.AddInt(20500);
    refhost::Envelope routeOneWithoutTarget;
    routeOneWithoutTarget.kind = EnvelopeKind::PlayerMessage;
    // A route-local player message without a target object is one of the malformed cases below.
    routeOneWithoutTarget.route = refhost::kRouteLocal;
    routeOneWithoutTarget.messageId = "y";
    routeOneWithoutTarget.toName = u"Bob";
    routeOneWithoutTarget.list.AddInt(135);
    struct Case {
        const char* what;
        std::vector<std::string> fields;
        const char* reason;
    };
    const Case cases[] = {
        {"no envelope field", {"x", "1"}, "no field e"},
        {"bytes that are no envelope", {"e", "\x01garbage"}, "malformed"},
        {"an envelope of another wire version", {"e", "\x09"}, "unsupported wire version 9"},
        {"a client message", {"e", refhost::EncodeEnvelope(notForAnInbox)}, "has no place in an inbox"},
        {"route 1 without a target object", {"e", refhost::EncodeEnvelope(routeOneWithoutTarget)}, "target object"},
    };
    for (const Case& c : cases) {
        // All five bad entries go into Bob's inbox ahead of the good look, so the server has to
        // get past them to answer it.
        std::vector<std::string> add = {"XADD", keys.Inbox(2), "*"};
        add.insert(add.end(), c.fields.begin(), c.fields.end());
        ASSERT_TRUE(Command(add));
    }
    // A good look behind them still gets its answer.
    RedisPlayerClient alice = Client(u"Alice");
    // Request 150538 must be answered with a list starting at 101191, even though the bad entries
    // were read first.
    EXPECT_EQ(0u, Ask(alice, Request(150538, u"Bob")).rfind("[101191,", 0));
    ASSERT_TRUE(PumpUntilIdle());

    const std::vector<std::string> log = servers[2]->GetServer().LinesUtf8(refhost::LogKind::Host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's reason must appear in a host log line that also says "is malformed".
        EXPECT_THAT(log, Contains(::testing::AllOf(HasSubstr("is malformed"), HasSubstr(c.reason))));
    }
    const RedisResult pending = Command({"XPENDING", keys.Inbox(2), refhost::WorldKeys::kInboxGroup});
    ASSERT_TRUE(pending);
    EXPECT_EQ(0, pending.reply.elements.at(0).integer);  // acknowledged: they do not come back
}

TEST_F(RedisWorldDeliveryTest, MalformedMailboxAndClientStreamEntriesAreSkippedAndTheRestDelivered) {
    AddOfflinePlayer(*servers[2], u"Carol");
    RedisPlayerClient alice = Client(u"Alice");
    std::string request, error;
    ASSERT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
    // The first look must be stored before the bad entry is added, so the bad entry sits between
    // two good ones.
    ASSERT_TRUE(PumpUntil([&] { return Integer({"XLEN", keys.Mail(u"Carol")}) == 1; }, "the first look stored"));
    ASSERT_TRUE(Command({"XADD", keys.Mail(u"Carol"), "*", "e", "\x01\xc1"}));
    ASSERT_TRUE(Command({"XADD", keys.Client(u"Alice"), "*", "e", "not an envelope"}));
    ASSERT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
    // Three entries: the first look, the bad entry and the second look.
    ASSERT_TRUE(PumpUntil([&] { return Integer({"XLEN", keys.Mail(u"Carol")}) == 3; }, "the second look stored"));

    ASSERT_FALSE(servers[2]->Login(u"Carol", error).IsNull()) << error;
    EXPECT_THAT(servers[2]->GetServer().LinesUtf8(refhost::LogKind::Host),
                Contains(HasSubstr("stored message")));
    const auto answer = [&] {
        std::vector<ClientDelivery> all;
        // Reads are collected across pumps, because the two answers may arrive in different reads.
        // PumpUntil's result is not checked here, and the size ASSERT below catches a shortfall.
        PumpUntil(
            [&] {
                std::vector<ClientDelivery> read;
                alice.Read(std::chrono::milliseconds(0), read, error);
                all.insert(all.end(), read.begin(), read.end());
                return all.size() >= 2;
            },
            "both answers");
        return all;
    }();
    ASSERT_EQ(2u, answer.size());
    for (const ClientDelivery& delivery : answer) {
        EXPECT_THAT(Show(delivery.envelope), ::testing::StartsWith("[20500, w\"Carol\""));
    }
    // The Read calls put "skipped" into error when they met the bad client-stream entry.
    EXPECT_THAT(error, HasSubstr("skipped"));  // the client said so about the bad entry
    // The mailbox is emptied at login, bad entry included.
    EXPECT_EQ(0, Integer({"XLEN", keys.Mail(u"Carol")}));
}

TEST_F(RedisWorldDeliveryTest, AClientRequestFollowsItsPlayerOrIsReportedWhenThePlayerLeft) {
    RedisPlayerClient bob = Client(u"Bob");
    std::string request, error;
    ASSERT_TRUE(bob.Send(Request(150538, u"Alice"), request, error)) << error;
    // Bob moves to server 1 before server 2 reads the request.
    ASSERT_TRUE(servers[2]->Logout(u"Bob"));
    ASSERT_FALSE(servers[1]->Login(u"Bob", error).IsNull()) << error;
    ASSERT_TRUE(PumpUntilIdle());
    // The answer reaches Bob's client stream through his new server 1.
    EXPECT_THAT(ClientStream(u"Bob"), ::testing::ElementsAre("[101191, 0]"));

    ASSERT_TRUE(bob.Send(Request(150538, u"Alice"), request, error)) << error;
    // With Bob logged out everywhere, the second request cannot follow him and must be dropped
    // with a log line.
    ASSERT_TRUE(servers[1]->Logout(u"Bob"));
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_THAT(servers[1]->GetServer().LinesUtf8(refhost::LogKind::Host),
                Contains(HasSubstr("client request " + request + " of Bob dropped: Bob is not online")));
}

// The flood limit of the world's settings holds for the clients of a server
// process as for those of an in-process world; off, a load run's burst is
// admitted whole.
TEST_F(RedisWorldDeliveryTest, TheSettingsFloodLimitAppliesToTheServersClients) {
    struct Case {
        const char* what;
        bool enabled;
        int admitted;  // of 25 requests at once
    };
    const Case cases[] = {{"on: a burst of 20", true, 20}, {"off", false, 25}};
    // Each case adds a new server and player, Ann on 1 and Ben on 2, because the settings take
    // effect only for servers added after the change.
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.floodLimit.enabled = c.enabled;
        RedisWorld& world = AddServer(number);
        const ObjectId ann = AddPlayer(world, number == 1 ? u"Ann" : u"Ben");
        int admitted = 0;
        for (int i = 0; i < 25; ++i) {
            CVarList look;
            look.AddInt(20010);
            look.AddWideStr(u"Nobody");
            // A nonzero result from RaiseCustomMessage counts as admitted. With the limit on, 20
            // of the 25 requests get through.
            if (world.GetServer().RaiseCustomMessage(ann, look) != 0) ++admitted;
        }
        EXPECT_EQ(admitted, c.admitted);
        ++number;
    }
}

}  // namespace
}  // namespace redistest
