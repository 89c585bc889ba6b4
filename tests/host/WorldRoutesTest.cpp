// A world of two servers: players reached on the same server, on the other
// server and offline, message queueing and delivery, login, logout, moves,
// client inboxes, the traffic log and injected faults.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

// OnPlayerEvent answers a kPing with a kPong. The pong carries the answerer's name and goes by
// SendToName to the name in element 1, so it can take any of the three routes.
constexpr int kPing = 501;  // answered with kPong to the name in element 1
constexpr int kPong = 502;
constexpr int kNote = 503;  // only recorded

// One handler run: the server it ran on, the object raised on, its sender and its formatted
// arguments.
struct Arrival {
    int server;
    ObjectId self;
    ObjectId sender;
    std::string list;
};
// SetUp clears this, and so does StandaloneServer, which does not use the fixture.
std::vector<Arrival> g_arrivals;

// Returns an empty name for a null or vanished object, such as the null sender OnLeave passes.
std::u16string NameOf(IKernel* k, const ObjectId& object) {
    return k->Exists(object) ? std::u16string(k->QueryAttrWideStr(object, "Name")) : std::u16string();
}

// Delivery by name as a module does it: this server, another server, or
// the target's player record.
bool SendToName(IKernel* k, const ObjectId& sender, const std::u16string& name, const IVarList& message) {
    // Tried in order: a player on this server, which gets a local send; a player on another
    // server, which gets a by-name send; otherwise the player's record, for a stored send. An
    // unknown name with no record fails.
    const ObjectId target = k->FindPlayer(name.c_str());
    if (k->Exists(target)) {
        // When the sender no longer exists, the target is passed as its own sender, so the local
        // send always has an existing sender.
        return k->SendCustomMessage(k->Exists(sender) ? sender : target, target, message) != 0;
    }
    if (k->QueryRemotePlayer(name.c_str()) > 0) {
        return k->SendCustomMessageByName(name.c_str(), message) != 0;
    }
    const std::u16string senderName = NameOf(k, sender);
    CVarList records;
    // QueryPlayerRecord replaces the contents of `records`; a result of 0 or less means the name
    // has no record.
    if (k->QueryPlayerRecord(name.c_str(), records) <= 0) return false;
    const ObjectId record = records.GetObject(0);
    // The name value is built from the same senderName later passed to SendStoredMessage, so the
    // value check matches. When there is no sender, the name is empty on both sides.
    const NameValue value = k->MakeNameValue(senderName.c_str());
    if (k->CheckPlayerRecord(name.c_str(), record) <= 0) return false;
    return k->SendStoredMessage(name.c_str(), record, senderName.c_str(), value, message);
}

// Runs on either server for kPing, kPong and kNote, and on s2 also for kLeave and kRelogin where
// those tests add them.
int OnPlayerEvent(IKernel* k, const ObjectId& self, const ObjectId& sender, const IVarList& args) {
    g_arrivals.push_back(Arrival{static_cast<Server*>(k)->Number(), self, sender, FormatVarList(args)});
    if (args.GetInt(0) == kPing) {
        CVarList pong;
        pong.AddInt(kPong);
        pong.AddWideStr(NameOf(k, self).c_str());
        SendToName(k, self, args.GetWideStr(1), pong);
    }
    return 1;
}

CVarList Message(int id, const std::u16string& name) {
    CVarList list;
    list.AddInt(id);
    list.AddWideStr(name.c_str());
    return list;
}

std::vector<std::string> TrafficLines(const World& world) {
    std::vector<std::string> lines;
    for (const TrafficEntry& entry : world.Traffic()) lines.push_back(FormatTraffic(entry));
    return lines;
}

// Alice and Carol on server 1, Bob on server 2, Dave offline with a record.
class WorldRoutes : public ::testing::Test {
protected:
    // Dave is created and then logged out, so he is offline but keeps a player record.
    // ClearTraffic then makes every test's traffic ids start at #1.
    void SetUp() override {
        g_arrivals.clear();
        for (Server* s : {&s1, &s2}) {
            ASSERT_TRUE(s->AddClassEventCallback("player", kPing, OnPlayerEvent, 3));
            ASSERT_TRUE(s->AddClassEventCallback("player", kPong, OnPlayerEvent, 3));
            ASSERT_TRUE(s->AddClassEventCallback("player", kNote, OnPlayerEvent, 3));
        }
        alice = s1.CreatePlayer(u"Alice");
        carol = s1.CreatePlayer(u"Carol");
        bob = s2.CreatePlayer(u"Bob");
        ASSERT_FALSE(s1.CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world.Logout(u"Dave"));
        world.ClearTraffic();
    }

    World world;
    // The servers are numbered 1 and 2 in the order they are added; the traffic lines show Alice@1
    // and Bob@2. The tests keep these references for their whole run.
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();
    ObjectId alice, carol, bob;
};

TEST_F(WorldRoutes, SameServerMessageWaitsForThePumpThenArrivesAsPlayerEvent) {
    IKernel& k = s1;
    ASSERT_EQ(k.FindPlayer(u"Carol"), carol);
    // Returning 1 means the message was queued. No handler runs until RunUntilIdle pumps the
    // queue.
    EXPECT_EQ(k.SendCustomMessage(alice, carol, Message(kNote, u"Alice")), 1);
    EXPECT_TRUE(g_arrivals.empty());
    ASSERT_EQ(world.PendingCount(), 1u);
    EXPECT_EQ(world.Queue().front().route, kRouteLocal);
    EXPECT_EQ(world.RunUntilIdle(), 1u);
    ASSERT_EQ(g_arrivals.size(), 1u);
    EXPECT_EQ(g_arrivals[0].server, 1);
    EXPECT_EQ(g_arrivals[0].self, carol);
    EXPECT_EQ(g_arrivals[0].sender, alice);
    EXPECT_EQ(g_arrivals[0].list, "[503, w\"Alice\"]");
    // The queued message and both traffic lines use route 1 for the local route. Each entry is
    // numbered from the ClearTraffic in SetUp.
    EXPECT_EQ(TrafficLines(world), (std::vector<std::string>{
                                       "#1 sent route 1 Alice@1 -> Carol@1 [503, w\"Alice\"]",
                                       "#2 delivered route 1 Alice@1 -> Carol@1 [503, w\"Alice\"]"}));
}

TEST_F(WorldRoutes, OtherServerIsReachedByName) {
    IKernel& k = s1;
    EXPECT_TRUE(k.FindPlayer(u"Bob").IsNull());
    // For a player online elsewhere, QueryRemotePlayer returns that server's number. For a player
    // here, offline or unknown, it returns 0.
    EXPECT_EQ(k.QueryRemotePlayer(u"Bob"), 2);
    EXPECT_EQ(k.QueryRemotePlayer(u"Carol"), 0);  // here, not remote
    EXPECT_EQ(k.QueryRemotePlayer(u"Dave"), 0);   // offline
    EXPECT_EQ(k.QueryRemotePlayer(u"Nobody"), 0);
    EXPECT_EQ(k.SendCustomMessageByName(u"Bob", Message(kNote, u"Alice")), 1);
    world.RunUntilIdle();
    ASSERT_EQ(g_arrivals.size(), 1u);
    EXPECT_EQ(g_arrivals[0].server, 2);
    EXPECT_EQ(g_arrivals[0].self, bob);
    // A by-name send carries no sending object, so Bob's handler sees a null sender.
    EXPECT_TRUE(g_arrivals[0].sender.IsNull());
    EXPECT_EQ(k.SendCustomMessageByName(u"Dave", Message(kNote, u"Alice")), 0);
    EXPECT_EQ(k.SendCustomMessageByName(nullptr, Message(kNote, u"Alice")), 0);
    EXPECT_EQ(world.PendingCount(), 0u);
}

TEST_F(WorldRoutes, OfflinePlayerGetsTheStoredMessageAtLogin) {
    IKernel& k = s1;
    CVarList records;
    // The 7 shows that a successful query leaves exactly one element, the record.
    records.AddInt(7);  // filled from empty
    ASSERT_EQ(k.QueryPlayerRecord(u"Dave", records), 1);
    ASSERT_EQ(records.GetCount(), 1u);
    const ObjectId record = records.GetObject(0);
    EXPECT_EQ(record, world.PlayerRecord(u"Dave"));
    EXPECT_EQ(k.CheckPlayerRecord(u"Dave", record), 1);
    const NameValue value = k.MakeNameValue(u"Alice");
    ASSERT_TRUE(k.SendStoredMessage(u"Dave", record, u"Alice", value, Message(kNote, u"Alice")));
    // A stored message for an offline player is not queued, so the pump has nothing to process.
    EXPECT_EQ(world.RunUntilIdle(), 0u);
    EXPECT_TRUE(g_arrivals.empty());
    EXPECT_EQ(world.StoredCount(u"Dave"), 1u);

    // Stored messages are raised inside Login itself, before it returns, with no pumping needed.
    const ObjectId dave = world.Login(u"Dave", s2);
    ASSERT_FALSE(dave.IsNull());
    ASSERT_EQ(g_arrivals.size(), 1u);
    EXPECT_EQ(g_arrivals[0].server, 2);
    EXPECT_EQ(g_arrivals[0].self, dave);
    EXPECT_EQ(g_arrivals[0].list, "[503, w\"Alice\"]");
    EXPECT_EQ(world.StoredCount(u"Dave"), 0u);
    EXPECT_EQ(TrafficLines(world).back(), "#3 delivered route 3 Alice@1 -> Dave@2 [503, w\"Alice\"]");
}

TEST_F(WorldRoutes, StoredMessagesNeedTheRightRecordAndNameValue) {
    IKernel& k = s1;
    const ObjectId record = world.PlayerRecord(u"Dave");
    const NameValue value = k.MakeNameValue(u"Alice");
    // The name value depends on the exact spelling of the name, case included, but not on which
    // server makes it.
    EXPECT_NE(value, k.MakeNameValue(u"alice"));
    EXPECT_EQ(value, s2.MakeNameValue(u"Alice"));  // the same on every server
    EXPECT_EQ(k.CheckPlayerRecord(u"Dave", world.PlayerRecord(u"Alice")), 0);
    EXPECT_EQ(k.CheckPlayerRecord(u"Dave", ObjectId()), 0);
    EXPECT_EQ(k.CheckPlayerRecord(nullptr, record), 0);
    CVarList records;
    EXPECT_EQ(k.QueryPlayerRecord(u"Nobody", records), 0);
    EXPECT_TRUE(records.IsEmpty());
    // Any one wrong part makes the stored send fail: the name value, a record that is someone
    // else's, an unknown name, or a null name. None of these failures leaves a message in Dave's
    // mailbox.
    EXPECT_FALSE(k.SendStoredMessage(u"Dave", record, u"Alice", value + 1, Message(kNote, u"x")));
    EXPECT_FALSE(k.SendStoredMessage(u"Dave", world.PlayerRecord(u"Bob"), u"Alice", value, Message(kNote, u"x")));
    EXPECT_FALSE(k.SendStoredMessage(u"Nobody", record, u"Alice", value, Message(kNote, u"x")));
    EXPECT_FALSE(k.SendStoredMessage(nullptr, record, nullptr, value, Message(kNote, u"x")));
    EXPECT_EQ(world.StoredCount(u"Dave"), 0u);
}

TEST_F(WorldRoutes, RequestAndAnswerTravelEveryRoute) {
    // Alice asks Bob (other server), Carol (same server) and Dave (offline).
    EXPECT_TRUE(SendToName(&s1, alice, u"Bob", Message(kPing, u"Alice")));
    EXPECT_TRUE(SendToName(&s1, alice, u"Carol", Message(kPing, u"Alice")));
    EXPECT_TRUE(SendToName(&s1, alice, u"Dave", Message(kPing, u"Alice")));
    EXPECT_FALSE(SendToName(&s1, alice, u"Nobody", Message(kPing, u"Alice")));
    // Four messages are processed: the pings to Bob and to Carol, and their two pongs. Dave's ping
    // waits in his mailbox and is not counted.
    EXPECT_EQ(world.RunUntilIdle(), 4u);  // two pings, two pongs
    std::vector<std::string> seen;
    for (const Arrival& a : g_arrivals) seen.push_back(std::to_string(a.server) + " " + a.list);
    EXPECT_EQ(seen, (std::vector<std::string>{"2 [501, w\"Alice\"]", "1 [501, w\"Alice\"]",
                                              "1 [502, w\"Bob\"]", "1 [502, w\"Carol\"]"}));
    // Dave answers when he comes back; the answer reaches Alice by name.
    world.Login(u"Dave", s2);
    world.RunUntilIdle();
    EXPECT_EQ(g_arrivals.back().list, "[502, w\"Dave\"]");
    EXPECT_EQ(g_arrivals.back().self, alice);
}

// Each case refuses one route and checks that the send fails, that the queue and mailbox stay as
// they were, and that exactly one Refused entry is logged. The route is then reopened and the same
// send succeeds.
TEST_F(WorldRoutes, RefusedRouteSendsNothingAndReportsFailure) {
    IKernel& k = s1;
    const ObjectId record = world.PlayerRecord(u"Dave");
    const NameValue value = k.MakeNameValue(u"Alice");
    struct Case {
        int route;
        std::function<bool()> send;  // true when the send reported success
    };
    const Case cases[] = {
        {kRouteLocal, [&] { return k.SendCustomMessage(alice, carol, Message(kNote, u"Alice")) != 0; }},
        {kRouteRemote, [&] { return k.SendCustomMessageByName(u"Bob", Message(kNote, u"Alice")) != 0; }},
        {kRouteStored, [&] { return k.SendStoredMessage(u"Dave", record, u"Alice", value, Message(kNote, u"Alice")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        world.ClearTraffic();
        const std::size_t pending = world.PendingCount();
        const std::size_t stored = world.StoredCount(u"Dave");
        world.RefuseRoute(c.route, true);
        EXPECT_TRUE(world.IsRouteRefused(c.route));
        EXPECT_FALSE(c.send());
        EXPECT_EQ(world.PendingCount(), pending);
        EXPECT_EQ(world.StoredCount(u"Dave"), stored);
        ASSERT_EQ(world.Traffic().size(), 1u);
        EXPECT_EQ(world.Traffic()[0].kind, TrafficKind::Refused);
        world.RefuseRoute(c.route, false);
        EXPECT_TRUE(c.send());
    }
    // The two reopened sends, local and remote, are queued, and the reopened stored send is in
    // Dave's mailbox.
    EXPECT_EQ(world.PendingCount(), 2u);
    EXPECT_EQ(world.StoredCount(u"Dave"), 1u);
}

TEST_F(WorldRoutes, AskerWhoLogsOutBeforeTheAnswerGetsItAtTheNextLogin) {
    // Other server: the answer goes by name, finds Alice gone and is kept for her.
    ASSERT_TRUE(SendToName(&s1, alice, u"Bob", Message(kPing, u"Alice")));
    // Alice is logged out once the ping is delivered. Bob's pong to her was sent by name, so the
    // pump finds no target and keeps it for her next login.
    world.LogoutAfterDelivery(kPing, u"Alice");
    world.RunUntilIdle();
    ASSERT_EQ(g_arrivals.size(), 1u);  // only the ping so far
    EXPECT_FALSE(world.IsOnline(u"Alice"));
    // A by-name message has no sending object, so the traffic line shows its origin as "server 2".
    EXPECT_EQ(FormatTraffic(world.Traffic().back()),
              "#5 stored route 3 server 2 -> Alice [502, w\"Bob\"] "
              "(redirected from route 2: target logged out; kept for login)");
    const ObjectId back = world.Login(u"Alice", s2);
    ASSERT_EQ(g_arrivals.size(), 2u);
    EXPECT_EQ(g_arrivals[1].self, back);
    EXPECT_EQ(g_arrivals[1].list, "[502, w\"Bob\"]");

    // Same server: the answer was addressed to Carol's object, which is gone.
    g_arrivals.clear();
    ASSERT_TRUE(SendToName(&s1, carol, u"Dave", Message(kNote, u"Carol")));  // keeps Dave's mailbox busy
    const ObjectId dave = world.Login(u"Dave", s1);
    ASSERT_FALSE(dave.IsNull());
    // Dave is now on s1 with Carol, so the ping is local, and his pong is addressed to Carol's
    // object on s1. Carol logs out after the ping is delivered, so that object is gone by the time
    // the pong is pumped.
    ASSERT_TRUE(SendToName(&s1, carol, u"Dave", Message(kPing, u"Carol")));
    world.LogoutAfterDelivery(kPing, u"Carol");
    world.RunUntilIdle();
    EXPECT_EQ(world.Traffic().back().kind, TrafficKind::Stored);
    EXPECT_EQ(world.Traffic().back().note, "redirected from route 1: target object gone; kept for login");
    const ObjectId carolBack = world.Login(u"Carol", s2);
    ASSERT_FALSE(g_arrivals.empty());
    EXPECT_EQ(g_arrivals.back().self, carolBack);
    EXPECT_EQ(g_arrivals.back().list, "[502, w\"Dave\"]");
    EXPECT_TRUE(g_arrivals.back().sender.IsNull());  // the sending object is of another server's past
}

// Three messages are queued before either player leaves: a by-name one and an online stored one
// for Bob, and a local one for Carol.
TEST_F(WorldRoutes, MessageInFlightToAPlayerWhoLeavesWaitsForTheNextLogin) {
    ASSERT_EQ(s1.SendCustomMessageByName(u"Bob", Message(kNote, u"by name")), 1);
    ASSERT_EQ(s1.SendCustomMessage(alice, carol, Message(kNote, u"local")), 1);
    // A stored message for a player who is online is queued like any other.
    ASSERT_TRUE(s1.SendStoredMessage(u"Bob", world.PlayerRecord(u"Bob"), u"Alice",
                                     s1.MakeNameValue(u"Alice"), Message(kNote, u"stored")));
    ASSERT_TRUE(world.Logout(u"Bob"));
    ASSERT_TRUE(world.Logout(u"Carol"));
    world.RunUntilIdle();
    EXPECT_TRUE(g_arrivals.empty());
    // None is lost: each waits for its player's next login, in the order sent.
    EXPECT_EQ(world.StoredCount(u"Bob"), 2u);
    EXPECT_EQ(world.StoredCount(u"Carol"), 1u);
    world.Login(u"Bob", s1);
    std::vector<std::string> lists;
    for (const Arrival& a : g_arrivals) lists.push_back(a.list);
    EXPECT_EQ(lists, (std::vector<std::string>{"[503, w\"by name\"]", "[503, w\"stored\"]"}));
    EXPECT_EQ(world.Login(u"Carol", s2).IsNull(), false);
    ASSERT_EQ(g_arrivals.size(), 3u);
    EXPECT_EQ(g_arrivals[2].list, "[503, w\"local\"]");
}

TEST_F(WorldRoutes, SameServerMessageFollowsAPlayerWhoMovedBeforeDelivery) {
    ASSERT_EQ(s1.SendCustomMessage(alice, carol, Message(kNote, u"Alice")), 1);
    const ObjectId moved = world.MovePlayer(u"Carol", s2);
    ASSERT_FALSE(moved.IsNull());
    world.ClearTraffic();
    // RunUntilIdle counts each step it processes. The redirect to the stored route is one step and
    // the delivery at Carol's new object is another.
    EXPECT_EQ(world.RunUntilIdle(), 2u);  // redirected once, then delivered
    ASSERT_EQ(g_arrivals.size(), 1u);
    EXPECT_EQ(g_arrivals[0].server, 2);
    EXPECT_EQ(g_arrivals[0].self, moved);
    EXPECT_EQ(TrafficLines(world),
              (std::vector<std::string>{
                  "#1 sent route 3 Alice@1 -> Carol@2 [503, w\"Alice\"] (redirected from route 1: target object gone)",
                  "#2 delivered route 3 Alice@1 -> Carol@2 [503, w\"Alice\"]"}));
}

// A target that is not a player has no name to redirect to, so its message is dropped. ClearLog
// makes the drop reason the only line in both the Host and Trace logs.
TEST_F(WorldRoutes, MessageToAGoneObjectOfNoPlayerIsDroppedWithItsReason) {
    const ObjectId guard = s1.CreateChild(ObjectId(), "npc", u"Guard");
    ASSERT_FALSE(guard.IsNull());
    ASSERT_EQ(s1.SendCustomMessage(alice, guard, Message(kNote, u"Alice")), 1);
    ASSERT_TRUE(s1.DestroyObject(guard));
    s1.ClearLog();
    world.RunUntilIdle();
    const TrafficEntry& last = world.Traffic().back();
    EXPECT_EQ(last.kind, TrafficKind::Dropped);
    EXPECT_EQ(last.note, "target object gone");
    const std::vector<std::string> why{"player message 503 to " + FormatObjectIdText(guard) +
                                       " (route 1) dropped: target object gone"};
    EXPECT_EQ(s1.LinesUtf8(LogKind::Host), why);
    EXPECT_EQ(s1.LinesUtf8(LogKind::Trace), why);
}

// Sends the player away again and stores a message for him meanwhile.
constexpr int kLeave = 504;
// The handler runs while Dave's login is still raising his stored messages. It logs him out and
// then sends by name with no sender; since Dave is now offline, SendToName stores the note for
// him.
int OnLeave(IKernel* k, const ObjectId& self, const ObjectId&, const IVarList&) {
    const std::u16string name = NameOf(k, self);
    static_cast<Server*>(k)->GetWorld().Logout(name);
    SendToName(k, ObjectId(), name, Message(kNote, u"meanwhile"));
    return 1;
}

TEST_F(WorldRoutes, StoredMessagesKeepTheirOrderWhenALoginIsCutShort) {
    ASSERT_TRUE(s2.AddClassEventCallback("player", kLeave, OnLeave, 3));
    ASSERT_TRUE(SendToName(&s1, alice, u"Dave", Message(kLeave, u"Alice")));
    ASSERT_TRUE(SendToName(&s1, alice, u"Dave", Message(kNote, u"Alice")));
    // The kLeave message is consumed, but Dave is gone before the kNote after it can be raised.
    // That kNote stays ahead of the "meanwhile" note stored during the handler.
    ASSERT_FALSE(world.Login(u"Dave", s2).IsNull());
    EXPECT_FALSE(world.IsOnline(u"Dave"));  // gone again while the first message ran
    EXPECT_TRUE(g_arrivals.empty());
    ASSERT_EQ(world.StoredCount(u"Dave"), 2u);

    // kLeave is only registered on s2 and was already consumed, so this login on s1 raises just
    // the two notes, in order.
    ASSERT_FALSE(world.Login(u"Dave", s1).IsNull());
    std::vector<std::string> lists;
    for (const Arrival& a : g_arrivals) lists.push_back(a.list);
    EXPECT_EQ(lists, (std::vector<std::string>{"[503, w\"Alice\"]", "[503, w\"meanwhile\"]"}));
    EXPECT_EQ(world.StoredCount(u"Dave"), 0u);
}

// Logs the player out and straight back in, on the server it arrived on.
constexpr int kRelogin = 505;
// Logs the player out and back in from inside a handler that runs during Login. The nested Login
// then raises the remaining stored messages itself.
int OnRelogin(IKernel* k, const ObjectId& self, const ObjectId&, const IVarList&) {
    Server& server = *static_cast<Server*>(k);
    const std::u16string name = NameOf(k, self);
    g_arrivals.push_back(Arrival{server.Number(), self, ObjectId(), "relogin"});
    server.GetWorld().Logout(name);
    server.GetWorld().Login(name, server);
    return 1;
}

TEST_F(WorldRoutes, LoginInsideALoginHandlerRaisesEachStoredMessageOnce) {
    ASSERT_TRUE(s2.AddClassEventCallback("player", kRelogin, OnRelogin, 3));
    ASSERT_TRUE(SendToName(&s1, alice, u"Dave", Message(kRelogin, u"Alice")));
    ASSERT_TRUE(SendToName(&s1, alice, u"Dave", Message(kNote, u"Alice")));
    ASSERT_FALSE(world.Login(u"Dave", s2).IsNull());
    std::vector<std::string> lists;
    for (const Arrival& a : g_arrivals) lists.push_back(a.list);
    // The kNote that follows the relogin message is raised once in total, not once by each of the
    // two logins.
    EXPECT_EQ(lists, (std::vector<std::string>{"relogin", "[503, w\"Alice\"]"}));
    EXPECT_EQ(world.StoredCount(u"Dave"), 0u);
    EXPECT_TRUE(world.IsOnline(u"Dave"));
}

// Three messages wait in the queue (local, by name, and stored while online) and one in Dave's
// mailbox. All four ids are non-empty and no two are equal.
TEST_F(WorldRoutes, EveryMessageTheWorldTakesHasItsOwnId) {
    ASSERT_EQ(s1.SendCustomMessage(alice, carol, Message(kNote, u"local")), 1);
    ASSERT_EQ(s1.SendCustomMessageByName(u"Bob", Message(kNote, u"by name")), 1);
    ASSERT_TRUE(SendToName(&s1, alice, u"Dave", Message(kNote, u"stored")));
    ASSERT_TRUE(s1.SendStoredMessage(u"Bob", world.PlayerRecord(u"Bob"), u"Alice", s1.MakeNameValue(u"Alice"),
                                     Message(kNote, u"stored, online")));
    std::vector<std::string> ids;
    for (const PlayerMessage& m : world.Queue()) ids.push_back(m.messageId);
    // Reads the front of Dave's mailbox only to get its id.
    const std::optional<PlayerMessage> stored = world.NextStoredMessage(u"Dave");
    ASSERT_TRUE(stored.has_value());
    ids.push_back(stored->messageId);
    ASSERT_EQ(ids.size(), 4u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_FALSE(ids[i].empty());
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
    }
}

// MovePlayer rebuilds Bob, his container and its item on s1 under new ids, keeping attributes and
// parentage. It removes the old objects from s2.
TEST_F(WorldRoutes, MovedPlayerKeepsObjectsUnderNewIds) {
    ASSERT_TRUE(s2.PutInt(bob, "Level", 7));
    const ObjectId box = s2.CreateChild(bob, Server::kContainerClass, u"EquipBox");
    const ObjectId sword = s2.CreateChild(box, Server::kItemClass, u"");
    ASSERT_TRUE(s2.PutString(sword, "WorldUID", "S-1"));

    const ObjectId moved = world.MovePlayer(u"Bob", s1);
    ASSERT_FALSE(moved.IsNull());
    EXPECT_FALSE(s2.Exists(bob));
    EXPECT_FALSE(s2.Exists(box));
    EXPECT_EQ(world.ServerOf(u"Bob"), 1);
    EXPECT_EQ(s1.FindPlayer(u"Bob"), moved);
    // Once Bob has moved, s2 sees him as remote on server 1.
    EXPECT_EQ(s2.QueryRemotePlayer(u"Bob"), 1);
    EXPECT_EQ(s1.QueryAttrInt(moved, "Level"), 7);
    const ObjectId newBox = s1.GetChild(moved, u"EquipBox");
    // A cursor starting at 0 makes GetFirstChild return the first child; the box holds only the
    // sword.
    ChildCursor cursor = 0;
    const ObjectId newSword = s1.GetFirstChild(newBox, cursor);
    EXPECT_STREQ(s1.QueryAttrString(newSword, "WorldUID"), "S-1");
    EXPECT_EQ(s1.GetParent(newSword), newBox);

    // Only online players can be moved; Dave is offline and Nobody does not exist.
    EXPECT_TRUE(world.MovePlayer(u"Dave", s1).IsNull());  // offline
    EXPECT_TRUE(world.MovePlayer(u"Nobody", s1).IsNull());
}

// Login fails for an unknown name, for a player already online, and on a server that belongs to a
// different world. Logout fails for anyone not online.
TEST_F(WorldRoutes, LoginAndLogoutRefuseWhatCannotBe) {
    EXPECT_TRUE(world.Login(u"Nobody", s1).IsNull());
    EXPECT_TRUE(world.Login(u"Alice", s2).IsNull());  // already online
    EXPECT_FALSE(world.Logout(u"Dave"));               // already offline
    EXPECT_FALSE(world.Logout(u"Nobody"));
    Server stranger;  // a server of another world
    EXPECT_TRUE(world.Login(u"Dave", stranger).IsNull());
    EXPECT_FALSE(world.IsOnline(u"Dave"));
    // Names are listed in the order the players were first created, whether or not they are online
    // now.
    EXPECT_EQ(world.PlayerNames(), (std::vector<std::u16string>{u"Alice", u"Carol", u"Bob", u"Dave"}));
    // Servers are numbered from 1, so 0 and any number above the count give null.
    EXPECT_EQ(world.GetServer(0), nullptr);
    EXPECT_EQ(world.GetServer(3), nullptr);
    EXPECT_EQ(world.GetServer(2), &s2);
}

// Destroying the player object logs the player out, and a new login afterwards succeeds.
TEST_F(WorldRoutes, DestroyingAPlayerObjectLogsThePlayerOut) {
    ASSERT_TRUE(s1.DestroyObject(carol));
    EXPECT_FALSE(world.IsOnline(u"Carol"));
    EXPECT_TRUE(s1.FindPlayer(u"Carol").IsNull());
    EXPECT_FALSE(world.Login(u"Carol", s1).IsNull());
}

TEST_F(WorldRoutes, ClientsReceiveListsAndSystemInformationAcrossServers) {
    IKernel& k = s1;
    CVarList hello;
    hello.AddInt(20500);
    hello.AddWideStr(u"Bob");
    hello.AddString("text");
    EXPECT_TRUE(k.SendToClient(alice, alice, hello));
    EXPECT_TRUE(k.SendToClientByName(u"Bob", ObjectId(), hello));   // on server 2
    EXPECT_FALSE(k.SendToClientByName(u"Dave", ObjectId(), hello)); // offline
    // GetChild finds no child called "none", and a send to a target that is not a player fails.
    EXPECT_FALSE(k.SendToClient(s1.GetChild(alice, u"none"), ObjectId(), hello));
    CVarList args;
    args.AddWideStr(u"Nobody");
    EXPECT_TRUE(k.SysInfo(alice, 2, "7920", args));
    EXPECT_TRUE(k.SysInfoByName(u"Bob", 2, "7921", args));
    EXPECT_FALSE(k.SysInfoByName(u"Dave", 2, "7921", args));
    EXPECT_FALSE(k.SysInfoByName(nullptr, 2, "7921", args));

    ASSERT_EQ(world.ClientInbox(u"Alice").size(), 1u);
    EXPECT_EQ(FormatVarList(world.ClientInbox(u"Alice")[0]), "[20500, w\"Bob\", \"text\"]");
    // The same inbox is visible through the server as through the world.
    ASSERT_EQ(s2.ClientInbox(u"Bob").size(), 1u);
    EXPECT_TRUE(world.ClientInbox(u"Dave").empty());
    ASSERT_EQ(world.SysInfoInbox(u"Bob").size(), 1u);
    EXPECT_EQ(world.SysInfoInbox(u"Bob")[0].kind, 2);
    EXPECT_EQ(world.SysInfoInbox(u"Bob")[0].textId, "7921");
    EXPECT_EQ(FormatVarList(world.SysInfoInbox(u"Bob")[0].args), "[w\"Nobody\"]");

    // The inbox belongs to the player's client, whichever server it is on.
    world.MovePlayer(u"Alice", s2);
    EXPECT_EQ(world.ClientInbox(u"Alice").size(), 1u);

    // What could not reach an offline player's client is logged with the reason.
    EXPECT_EQ(TrafficLines(world), (std::vector<std::string>{
                                       "#1 client Alice@1 [20500, w\"Bob\", \"text\"]",
                                       "#2 client Bob@2 [20500, w\"Bob\", \"text\"]",
                                       "#3 dropped client Dave [20500, w\"Bob\", \"text\"] (client offline)",
                                       "#4 sysinfo Alice@1 kind 2 \"7920\" [w\"Nobody\"]",
                                       "#5 sysinfo Bob@2 kind 2 \"7921\" [w\"Nobody\"]",
                                       "#6 dropped client Dave [w\"Nobody\"] (client offline: sysinfo kind 2 \"7921\")",
                                       "#7 logout Alice@1",
                                       "#8 login Alice@2",
                                   }));
    std::ostringstream printed;
    world.PrintTraffic(printed);
    // Each printed traffic line ends with a newline.
    EXPECT_NE(printed.str().find("#1 client Alice@1 [20500, w\"Bob\", \"text\"]\n"), std::string::npos);
    world.ClearInboxes();
    EXPECT_TRUE(world.ClientInbox(u"Alice").empty());
}

TEST_F(WorldRoutes, ObserverSeesEachEntryAsItIsLogged) {
    std::vector<std::string> observed;
    // The observer is called as each entry is logged. Right after the send there is one entry;
    // after the pump, everything observed matches the full log.
    world.SetTrafficObserver([&observed](const TrafficEntry& e) { observed.push_back(FormatTraffic(e)); });
    SendToName(&s1, alice, u"Bob", Message(kPing, u"Alice"));
    EXPECT_EQ(observed.size(), 1u);
    world.RunUntilIdle();
    EXPECT_EQ(observed, TrafficLines(world));
}

// Each delivery queues one more message to the same player, so the queue never empties.
int Echoer(IKernel* k, const ObjectId& self, const ObjectId&, const IVarList& args) {
    k->SendCustomMessage(self, self, args);  // answers itself for ever
    return 1;
}

TEST_F(WorldRoutes, EndlessExchangeStopsAtTheDeliveryLimit) {
    ASSERT_TRUE(s1.AddClassEventCallback("player", 900, Echoer, 3));
    CVarList loop;
    loop.AddInt(900);
    ASSERT_EQ(s1.SendCustomMessage(alice, alice, loop), 1);
    // With a limit of 50, RunUntilIdle stops after 50 steps and leaves the next echo pending.
    EXPECT_EQ(world.RunUntilIdle(50), 50u);
    EXPECT_EQ(world.PendingCount(), 1u);
}

// A default-constructed Server is server 1 of its own world. Its RunUntilIdle pumps that world, so
// the whole local route works without a World object.
TEST(StandaloneServer, IsAWorldOfOne) {
    Server server;
    EXPECT_EQ(server.Number(), 1);
    EXPECT_EQ(server.GetWorld().GetServer(1), &server);
    const ObjectId ann = server.CreatePlayer(u"Ann");
    const ObjectId ben = server.CreatePlayer(u"Ben");
    g_arrivals.clear();
    ASSERT_TRUE(server.AddClassEventCallback("player", kNote, OnPlayerEvent, 3));
    ASSERT_TRUE(SendToName(&server, ann, u"Ben", Message(kNote, u"Ann")));
    EXPECT_EQ(server.RunUntilIdle(), 1u);
    ASSERT_EQ(g_arrivals.size(), 1u);
    EXPECT_EQ(g_arrivals[0].self, ben);
}

}  // namespace
