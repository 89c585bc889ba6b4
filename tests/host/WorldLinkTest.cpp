// A server's kernel over a world that is not the in-process one: a scripted
// WorldLink answers as a shared world would, failures included (a lost
// connection shows as -1, a null id, false or nothing). The kernel must turn
// each answer into the result the module relies on and leave nothing half
// made when the world fails.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/WorldLink.h"

using namespace refhost;

namespace {

// SetUp clears this vector once more after Ann is created and the callbacks are added, so Ann's
// own "register Ann@2" entry never appears in a test's expected list. The link and OnPlayerEvent
// both append to it, which is how a test sees "take m1", "raised ...", "ack m1" in the order they
// really happened.
std::vector<std::string> g_events;  // what happened, in order, link and handlers alike

std::string Utf8(const std::u16string& text) { return WideToUtf8(text); }

// Each field scripts one kind of answer, and every name gets that same answer. The overrides
// either return a field unchanged or log an event to g_events before answering.
class ScriptedLink final : public WorldLink {
public:
    // Returned for every name; -1 stands for the case where the world cannot tell.
    int serverOf = 0;
    // CreatePlayer treats a non-null record as a taken name, so SetUp depends on this starting
    // null for Ann to be created.
    ObjectId record;           // every known name's record; null: unknown
    // Read by RegisterPlayer, Logout, DeliverToClient, DeliverSysInfo and Keep. A refusal still
    // logs its event, except for sends and stores.
    bool accept = true;        // registrations, sends, stores, logouts
    // NextStoredMessage only peeks at the front. The front is removed only by AcknowledgeStored
    // with a matching id, which lets a test tell take from ack.
    std::deque<PlayerMessage> stored;
    // Sends and stores both land here once accepted, so one size check covers all three kinds of
    // send.
    std::vector<PlayerMessage> sent;

    int ServerOf(const std::u16string&) const override { return serverOf; }
    ObjectId PlayerRecord(const std::u16string&) const override { return record; }
    bool RegisterPlayer(const std::u16string& name, int server, const ObjectId&) override {
        g_events.push_back("register " + Utf8(name) + "@" + std::to_string(server));
        return accept;
    }
    bool Logout(const std::u16string& name) override {
        g_events.push_back("logout " + Utf8(name));
        return accept;
    }
    bool SendPlayerMessage(PlayerMessage message) override { return Keep(std::move(message)); }
    bool StoreMessage(PlayerMessage message) override { return Keep(std::move(message)); }
    std::optional<PlayerMessage> NextStoredMessage(const std::u16string&) override {
        if (stored.empty()) return std::nullopt;
        g_events.push_back("take " + stored.front().messageId);
        return stored.front();  // stays until acknowledged
    }
    // The ack is logged before it is checked. An id that is not the front one, or an empty queue,
    // returns false and leaves the queue as it was.
    bool AcknowledgeStored(const std::u16string&, const std::string& messageId) override {
        g_events.push_back("ack " + messageId);
        if (stored.empty() || stored.front().messageId != messageId) return false;
        stored.pop_front();
        return true;
    }
    bool DeliverToClient(const std::u16string& name, const IVarList& message) override {
        g_events.push_back("client " + Utf8(name) + " " + FormatVarList(message));
        return accept;
    }
    bool DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                        const IVarList& args) override {
        g_events.push_back("sysinfo " + Utf8(name) + " " + std::to_string(kind) + " " + textId + " " +
                           FormatVarList(args));
        return accept;
    }

private:
    // A refused message is dropped and never recorded, so `sent` stays empty when accept is false.
    bool Keep(PlayerMessage message) {
        if (!accept) return false;
        sent.push_back(std::move(message));
        return true;
    }
};

// The " from <id>" suffix is added only for a non-null sender. This tells a local-route delivery,
// which carries its sender, from a by-name one, which has none.
int OnPlayerEvent(IKernel*, const ObjectId&, const ObjectId& sender, const IVarList& args) {
    g_events.push_back("raised " + FormatVarList(args) + (sender.IsNull() ? "" : " from " + FormatObjectIdText(sender)));
    return 1;
}

// Formats as [number, w"name"], which is the text the FormatVarList expectations compare against.
CVarList Message(int number, const std::u16string& name) {
    CVarList list;
    list.AddInt(number);
    list.AddWideStr(name.c_str());
    return list;
}

// Builds a stored-route message for Ann whose body names Bob, so the handler logs "raised [n,
// w\"Bob\"]".
PlayerMessage Stored(const std::string& id, int number) {
    PlayerMessage message;
    message.messageId = id;
    message.route = kRouteStored;
    message.toName = u"Ann";
    message.message = Message(number, u"Bob");
    return message;
}

// Server 2 of a scripted world, with Ann online on it.
class KernelOverLink : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        ann = server.CreatePlayer(u"Ann");
        ASSERT_FALSE(ann.IsNull());
        ASSERT_TRUE(server.AddClassEventCallback("player", 501, OnPlayerEvent, 3));
        ASSERT_TRUE(server.AddClassEventCallback("player", 502, OnPlayerEvent, 3));
        g_events.clear();
    }

    // The members are built in declaration order. The link must exist before the server that is
    // given a reference to it, and the server must exist before k binds to it as an IKernel.
    ScriptedLink link;
    Server server{link, 2};
    IKernel& k = server;
    ObjectId ann;
};

TEST_F(KernelOverLink, RemotePlayerIsAnotherServerNumberOnly) {
    struct Case {
        int serverOf;  // what the world says
        int remote;    // what the kernel reports
    };
    // Only a positive number other than this server's own 2 counts as remote. 2 itself, 0 and -1
    // all come back as 0.
    const Case cases[] = {{3, 3}, {1, 1}, {2, 0} /* this server */, {0, 0}, {-1, 0} /* world cannot tell */};
    for (const Case& c : cases) {
        link.serverOf = c.serverOf;
        EXPECT_EQ(k.QueryRemotePlayer(u"Bob"), c.remote) << "world says " << c.serverOf;
    }
    EXPECT_EQ(k.QueryRemotePlayer(nullptr), 0);
}

TEST_F(KernelOverLink, RecordsComeFromTheWorld) {
    CVarList records;
    records.AddInt(7);
    link.record = ObjectId();
    // The 7 placed in the list beforehand shows that a failed query empties the caller's list
    // rather than leaving it untouched.
    EXPECT_EQ(k.QueryPlayerRecord(u"Bob", records), 0);
    EXPECT_TRUE(records.IsEmpty());
    // An unknown name's null record must not match a null record asked about.
    EXPECT_EQ(k.CheckPlayerRecord(u"Bob", ObjectId()), 0);

    link.record = ObjectId(0, 9);
    // On success the list is replaced by the single record, so the earlier 7 is gone: "[#0.9]".
    ASSERT_EQ(k.QueryPlayerRecord(u"Bob", records), 1);
    EXPECT_EQ(FormatVarList(records), "[#0.9]");
    EXPECT_EQ(k.CheckPlayerRecord(u"Bob", ObjectId(0, 9)), 1);
    EXPECT_EQ(k.CheckPlayerRecord(u"Bob", ObjectId(0, 8)), 0);
}

TEST_F(KernelOverLink, PlayerTheWorldCannotRecordLeavesNoObject) {
    const std::size_t objects = server.ObjectCount();
    link.accept = false;
    // The world's refusal of the registration leaves the object count unchanged and nothing
    // findable by name. The only trace is the register event.
    EXPECT_TRUE(server.CreatePlayer(u"Cid").IsNull());
    EXPECT_EQ(g_events, std::vector<std::string>{"register Cid@2"});
    EXPECT_EQ(server.ObjectCount(), objects);
    EXPECT_TRUE(k.FindPlayer(u"Cid").IsNull());

    // A name the world knows is taken before any object is made.
    link.accept = true;
    link.record = ObjectId(0, 4);
    g_events.clear();
    EXPECT_TRUE(server.CreatePlayer(u"Dee").IsNull());
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(server.ObjectCount(), objects);
}

// With accept true, each of the three sends succeeds and adds one message to `sent`; with accept
// false, none does. SendStoredMessage returns bool, while the other two return 1 or 0.
TEST_F(KernelOverLink, SendsAreBuiltForTheWorldAndItsRefusalIsTheResult) {
    // The stored send passes its record check only when the record given matches the one the world
    // reports, here (0,5).
    link.record = ObjectId(0, 5);
    const NameValue value = k.MakeNameValue(u"Ann");
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "world accepts" : "world refuses");
        link.accept = accept;
        link.sent.clear();
        EXPECT_EQ(k.SendCustomMessage(ann, ann, Message(501, u"Ann")), accept ? 1 : 0);
        EXPECT_EQ(k.SendCustomMessageByName(u"Bob", Message(501, u"Ann")), accept ? 1 : 0);
        EXPECT_EQ(k.SendStoredMessage(u"Bob", ObjectId(0, 5), u"Ann", value, Message(501, u"Ann")), accept);
        EXPECT_EQ(link.sent.size(), accept ? 3u : 0u);
    }
    link.accept = true;
    link.sent.clear();
    k.SendCustomMessage(ann, ann, Message(501, u"Ann"));
    k.SendCustomMessageByName(u"Bob", Message(502, u"Ann"));
    k.SendStoredMessage(u"Bob", ObjectId(0, 5), u"Ann", value, Message(503, u"Ann"));
    ASSERT_EQ(link.sent.size(), 3u);
    // A local send fills in both objects, both server numbers (2) and both names, each taken from
    // Ann's object.
    const PlayerMessage& local = link.sent[0];
    EXPECT_EQ(local.route, kRouteLocal);
    EXPECT_EQ(local.from, ann);
    EXPECT_EQ(local.to, ann);
    EXPECT_EQ(local.fromServer, 2);
    EXPECT_EQ(local.toServer, 2);
    EXPECT_EQ(local.fromName, u"Ann");
    EXPECT_EQ(local.toName, u"Ann");
    // A by-name send carries this server as its origin and the target only by name. The body
    // reaches the world unchanged.
    const PlayerMessage& remote = link.sent[1];
    EXPECT_EQ(remote.route, kRouteRemote);
    EXPECT_EQ(remote.fromServer, 2);
    EXPECT_EQ(remote.toName, u"Bob");
    EXPECT_EQ(FormatVarList(remote.message), "[502, w\"Ann\"]");
    const PlayerMessage& stored = link.sent[2];
    EXPECT_EQ(stored.route, kRouteStored);
    EXPECT_EQ(stored.fromName, u"Ann");
    EXPECT_EQ(stored.toName, u"Bob");

    // Refused before the world is asked: no target here, a wrong record or name value.
    link.sent.clear();
    EXPECT_EQ(k.SendCustomMessage(ann, ObjectId(2, 999), Message(501, u"Ann")), 0);
    EXPECT_FALSE(k.SendStoredMessage(u"Bob", ObjectId(0, 6), u"Ann", value, Message(501, u"Ann")));
    EXPECT_FALSE(k.SendStoredMessage(u"Bob", ObjectId(0, 5), u"Ann", value + 1, Message(501, u"Ann")));
    EXPECT_TRUE(link.sent.empty());
}

// For each stored message the kernel takes it, raises it, and only then acknowledges it, so the
// queue empties one message at a time.
TEST_F(KernelOverLink, StoredMessagesAreAcknowledgedOnlyAfterTheirHandlersRan) {
    link.stored = {Stored("m1", 501), Stored("m2", 502)};
    server.DeliverStoredMessages(u"Ann");
    EXPECT_EQ(g_events, (std::vector<std::string>{"take m1", "raised [501, w\"Bob\"]", "ack m1", "take m2",
                                                  "raised [502, w\"Bob\"]", "ack m2"}));
    EXPECT_TRUE(link.stored.empty());

    // Nobody of that name here: nothing is taken.
    link.stored = {Stored("m3", 501)};
    g_events.clear();
    // Bob is not a player on this server, so NextStoredMessage is never called and m3 stays
    // queued.
    server.DeliverStoredMessages(u"Bob");
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(link.stored.size(), 1u);
}

// A remote-route message is matched by toName and a local-route one by its `to` object. When no
// target is on this server, the call returns false and raises nothing.
TEST_F(KernelOverLink, ArrivingMessageFindsItsTargetHereOrReportsItAbsent) {
    PlayerMessage byName = Stored("m1", 501);
    byName.route = kRouteRemote;
    EXPECT_TRUE(server.ReceivePlayerMessage(byName));
    byName.toName = u"Bob";
    EXPECT_FALSE(server.ReceivePlayerMessage(byName));

    PlayerMessage local = byName;
    local.route = kRouteLocal;
    local.to = ann;
    local.from = ObjectId(2, 77);
    EXPECT_TRUE(server.ReceivePlayerMessage(local));
    local.to = ObjectId(2, 999);
    EXPECT_FALSE(server.ReceivePlayerMessage(local));
    // Only the local-route arrival passes its `from` id (2.77) through as the handler's sender,
    // even though no such object exists here.
    EXPECT_EQ(g_events, (std::vector<std::string>{"raised [501, w\"Bob\"]", "raised [501, w\"Bob\"] from 2.77"}));
}

// Client sends and system information are passed to the world under the target player's name. The
// target object must be a player on this server, or the call fails without asking the world.
TEST_F(KernelOverLink, ClientsAndLeavingPlayersGoThroughTheWorld) {
    CVarList args;
    args.AddWideStr(u"Bob");
    EXPECT_TRUE(k.SendToClient(ann, ann, Message(20500, u"Bob")));
    EXPECT_TRUE(k.SysInfo(ann, 2, "7920", args));
    EXPECT_TRUE(k.SysInfoByName(u"Bob", 2, "7921", args));
    EXPECT_FALSE(k.SendToClient(ObjectId(2, 999), ObjectId(), Message(20500, u"Bob")));  // not a player here
    link.accept = false;
    // Now that accept is false, the world refuses: the call returns false, yet "client Bob" is
    // still logged.
    EXPECT_FALSE(k.SendToClientByName(u"Bob", ObjectId(), Message(20500, u"Bob")));
    // Destroying a player's object is that player's logout, which the world carries out.
    EXPECT_FALSE(server.DestroyObject(ann));
    EXPECT_EQ(g_events, (std::vector<std::string>{"client Ann [20500, w\"Bob\"]", "sysinfo Ann 2 7920 [w\"Bob\"]",
                                                  "sysinfo Bob 2 7921 [w\"Bob\"]", "client Bob [20500, w\"Bob\"]",
                                                  "logout Ann"}));
}

}  // namespace
