// Whole looks through the module loaded into a two-server reference world:
// the asking client's message goes in, the world is pumped, and the test
// reads what the asking client received.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "LookWorld.h"
#include "look/LookProtocol.h"

namespace {

using Strings = std::vector<std::string>;
using Inboxes = std::vector<Strings>;

// The message is the id followed by the name as wide text.
CVarList Request(int id, const std::u16string& name) {
    CVarList message;
    message << id << name.c_str();
    return message;
}

// The name is sent wide and the item id narrow. A wide id would read as empty.
CVarList ItemRequest(const std::u16string& name, const std::string& itemId) {
    CVarList message;
    message << look::kClientLookItem << name.c_str() << itemId.c_str();
    return message;
}

class LookExchangeTest : public LookWorldTest {
protected:
    // Alice always logs in on server one. Each test adds Bob itself where it needs him.
    void SetUp() override {
        LookWorldTest::SetUp();
        if (HasFatalFailure()) return;
        alice = AddPlayer(one, u"Alice");
    }

    // Bob: equipment of three items, a tool box of one, a buff and a VIP level.
    void AddBob(Server& server) {
        // Remembered so that the expected descriptions are read from the server that holds Bob's
        // items.
        bobServer = &server;
        bob = AddPlayer(server, u"Bob");
        server.PutInt(bob, "Level", 42);
        // The buff answer repeats this narrow text unchanged, and the VIP answer carries the level
        // as "i:4".
        server.PutString(bob, "ChargeItemBuff", "speed+20%;until=1700000000");
        server.PutInt(bob, "VIPLevel", 4);
        equipBox = AddContainer(server, bob, u"EquipBox");
        helm = AddItem(server, equipBox, u"Helm", "E-1");
        sword = AddItem(server, equipBox, u"Sword", "E-2");
        boots = AddItem(server, equipBox, u"Boots", "E-3");
        toolBox = AddContainer(server, bob, u"ToolBox");
        pick = AddItem(server, toolBox, u"Pick", "T-1");
    }

    // Routes on which the world carried messages of this id, in order.
    std::vector<int> RoutesOf(int messageId) const {
        std::vector<int> routes;
        for (const TrafficEntry& entry : world.Traffic()) {
            const bool carried = entry.kind == TrafficKind::Sent || entry.kind == TrafficKind::Stored;
            if (carried && entry.list.GetInt(0) == messageId) routes.push_back(entry.route);
        }
        return routes;
    }

    // AddBob fills in all of these. Tests that add Bob by hand set only bob.
    ObjectId alice, bob, equipBox, helm, sword, boots, toolBox, pick;
    Server* bobServer = nullptr;
};

// --- every look on every route

enum class Placement { SameServer, OtherServer, LoggedOut };

struct LookKind {
    const char* name;
    int requestId;  // the player message the asking side sends
};

const LookKind kLooks[] = {
    {"Equips", look::kAskEquips}, {"Item", look::kAskItem}, {"Buff", look::kAskBuff}, {"Vip", look::kAskVip}};

// Every placement is combined with every look, which makes twelve cases.
class LookOnEveryRouteTest : public LookExchangeTest,
                             public ::testing::WithParamInterface<std::tuple<Placement, LookKind>> {};

TEST_P(LookOnEveryRouteTest, AskingClientGetsTheAnswer) {
    const Placement placement = std::get<0>(GetParam());
    const LookKind look = std::get<1>(GetParam());
    // SameServer puts Bob beside Alice on server one. The other two placements put him on server
    // two.
    AddBob(placement == Placement::SameServer ? one : two);

    // Expected answers, taken while Bob's items are at hand.
    const Strings descriptions = {"w:" + Describe(*bobServer, helm), "w:" + Describe(*bobServer, sword),
                                  "w:" + Describe(*bobServer, boots)};
    const std::string pickText = Describe(*bobServer, pick);
    // LoggedOut logs Bob out after his texts are read, so the request can only be stored for him.
    if (placement == Placement::LoggedOut) {
        ASSERT_TRUE(world.Logout(u"Bob"));
    }

    switch (look.requestId) {
        case look::kAskEquips: ClientSends(one, alice, Request(look::kClientLookEquips, u"Bob")); break;
        case look::kAskItem: ClientSends(one, alice, ItemRequest(u"Bob", "T-1")); break;
        case look::kAskBuff: ClientSends(one, alice, Request(look::kClientLookBuff, u"Bob")); break;
        case look::kAskVip: ClientSends(one, alice, Request(look::kClientLookVip, u"Bob")); break;
    }
    // Before Bob logs in, Alice has received nothing and exactly one message is stored for him.
    // Logging him in on server two must give a non-null id, and RunUntilIdle then lets the stored
    // request be answered.
    if (placement == Placement::LoggedOut) {
        EXPECT_TRUE(world.ClientInbox(u"Alice").empty()) << "answered before Bob logged in";
        EXPECT_EQ(world.StoredCount(u"Bob"), 1u);
        ASSERT_FALSE(world.Login(u"Bob", two).IsNull());
        world.RunUntilIdle();
    }

    // Route 1 for the same server, 2 for the other server and 3 for a stored message. Only the
    // carriage of the request id is checked here.
    const int route = placement == Placement::SameServer ? 1 : placement == Placement::OtherServer ? 2 : 3;
    EXPECT_EQ(RoutesOf(look.requestId), std::vector<int>{route});
    EXPECT_TRUE(world.SysInfoInbox(u"Alice").empty());

    const Inboxes received = Inbox(u"Alice");
    ASSERT_EQ(received.size(), 1u);
    const Strings& answer = received[0];
    // The equipment answer has six entries: id, name, a snapshot, then the three descriptions in
    // box order, Helm, Sword and Boots. rfind with position 0 checks only that the snapshot begins
    // with this text, including Level 42.
    switch (look.requestId) {
        case look::kAskEquips:
            ASSERT_EQ(answer.size(), 6u);
            EXPECT_EQ(answer[0], "i:20500");
            EXPECT_EQ(answer[1], "w:Bob");
            EXPECT_EQ(answer[2].rfind("w:<Player><Properties Model=\"0\" WeaponModel=\"0\" Level=\"42\"", 0), 0u)
                << answer[2];
            EXPECT_EQ(Strings(answer.begin() + 3, answer.end()), descriptions);
            break;
        case look::kAskItem: EXPECT_EQ(answer, (Strings{"i:20501", "w:Bob", "s:" + pickText})); break;
        case look::kAskBuff:
            EXPECT_EQ(answer, (Strings{"i:101184", "w:Bob", "i:1056", "w:Bob", "s:speed+20%;until=1700000000"}));
            break;
        case look::kAskVip: EXPECT_EQ(answer, (Strings{"i:101191", "i:4"})); break;
    }
}

// Joined with the look name, this gives test names such as "OtherServerVip".
std::string PlacementName(Placement p) {
    return p == Placement::SameServer ? "SameServer" : p == Placement::OtherServer ? "OtherServer" : "LoggedOut";
}

INSTANTIATE_TEST_SUITE_P(Routes, LookOnEveryRouteTest,
                         ::testing::Combine(::testing::Values(Placement::SameServer, Placement::OtherServer,
                                                              Placement::LoggedOut),
                                            ::testing::ValuesIn(kLooks)),
                         [](const ::testing::TestParamInfo<std::tuple<Placement, LookKind>>& info) {
                             return PlacementName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// --- looks at oneself, at nobody, and over a refused route

struct AskCase {
    const char* name;
    CVarList request;
    Inboxes answers;  // what Alice's client receives
    Strings infos;    // the system information Alice receives
};

void PrintTo(const AskCase& c, std::ostream* os) { *os << c.name; }

// Equipment and buff looks at oneself give nothing. Item and VIP looks at oneself are answered.
// The names are compared with case kept, so "alice" counts as an unknown player.
const AskCase kSelfCases[] = {
    {"EquipsAtOneselfIgnored", Request(look::kClientLookEquips, u"Alice"), {}, {}},
    {"BuffAtOneselfIgnored", Request(look::kClientLookBuff, u"Alice"), {}, {}},
    {"ItemOfOneselfAnswered", ItemRequest(u"Alice", "A-1"),
     {{"i:20501", "w:Alice", "s:Name=Lute; WorldUID=A-1"}}, {}},
    {"VipOfOneselfAnswered", Request(look::kClientLookVip, u"Alice"), {{"i:101191", "i:2"}}, {}},
    {"NameDifferingInCaseIsNotOneself", Request(look::kClientLookEquips, u"alice"), {}, {"2 7920 w:alice"}},
};

class SelfLookTest : public LookExchangeTest, public ::testing::WithParamInterface<AskCase> {};

// Alice gets VIP level 2 and a tool box holding Lute A-1, so the self-answered cases have
// something to return. No traffic is required only when nothing is expected at all.
TEST_P(SelfLookTest, FollowsTheRuleOfEachLook) {
    one.PutInt(alice, "VIPLevel", 2);
    AddItem(one, AddContainer(one, alice, u"ToolBox"), u"Lute", "A-1");
    ClientSends(one, alice, GetParam().request);
    EXPECT_EQ(Inbox(u"Alice"), GetParam().answers);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
    if (GetParam().answers.empty() && GetParam().infos.empty()) {
        EXPECT_TRUE(world.Traffic().empty()) << "nothing at all is sent";
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, SelfLookTest, ::testing::ValuesIn(kSelfCases),
                         [](const ::testing::TestParamInfo<AskCase>& info) { return info.param.name; });

const AskCase kUnreachableCases[] = {
    {"EquipsAtNobody", Request(look::kClientLookEquips, u"Nobody"), {}, {"2 7920 w:Nobody"}},
    {"ItemOfNobody", ItemRequest(u"Nobody", "T-1"), {}, {"2 7920 w:Nobody"}},
    {"VipOfNobody", Request(look::kClientLookVip, u"Nobody"), {}, {"2 7910 w:Nobody"}},
    {"BuffOfNobodyIsSilent", Request(look::kClientLookBuff, u"Nobody"), {}, {}},
};

class UnknownNameTest : public LookExchangeTest, public ::testing::WithParamInterface<AskCase> {};

// Bob exists on server two, but the request names Nobody. VIP reports 7910, equipment and item
// report 7920, and the buff reports nothing.
TEST_P(UnknownNameTest, IsReportedOnceWithTheNameAsked) {
    AddBob(two);
    ClientSends(one, alice, GetParam().request);
    EXPECT_EQ(Inbox(u"Alice"), GetParam().answers);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
}

const AskCase kRefusedRouteCases[] = {
    {"Equips", Request(look::kClientLookEquips, u"Bob"), {}, {"2 7920 w:Bob"}},
    {"Item", ItemRequest(u"Bob", "T-1"), {}, {"2 7920 w:Bob"}},
    {"Vip", Request(look::kClientLookVip, u"Bob"), {}, {"2 7910 w:Bob"}},
    {"BuffIsSilent", Request(look::kClientLookBuff, u"Bob"), {}, {}},
};

class RefusedRouteTest : public LookExchangeTest, public ::testing::WithParamInterface<AskCase> {};

// With the remote route refused, Alice gets the same answers and infos as for an unknown name.
TEST_P(RefusedRouteTest, RefusedSendIsReportedLikeAnUnknownName) {
    AddBob(two);
    world.RefuseRoute(kRouteRemote, true);
    ClientSends(one, alice, GetParam().request);
    EXPECT_EQ(Inbox(u"Alice"), GetParam().answers);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
}

INSTANTIATE_TEST_SUITE_P(Looks, UnknownNameTest, ::testing::ValuesIn(kUnreachableCases),
                         [](const ::testing::TestParamInfo<AskCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Looks, RefusedRouteTest, ::testing::ValuesIn(kRefusedRouteCases),
                         [](const ::testing::TestParamInfo<AskCase>& info) { return info.param.name; });

// --- the equipment answer

TEST_F(LookExchangeTest, RefusedDescriptionIsLeftOut) {
    AddBob(two);
    const std::string helmText = Describe(two, helm), bootsText = Describe(two, boots);
    // The refused sword is dropped without a placeholder. The answer has five entries, and Helm
    // and Boots keep their order at indexes 3 and 4.
    two.StandInItemBase()->RefuseItem(sword);

    ClientSends(one, alice, Request(look::kClientLookEquips, u"Bob"));

    const Inboxes received = Inbox(u"Alice");
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 5u);
    EXPECT_EQ(received[0][3], "w:" + helmText);
    EXPECT_EQ(received[0][4], "w:" + bootsText);
}

// An empty EquipBox still gets an answer, with only the id, the name and the snapshot.
TEST_F(LookExchangeTest, EmptyEquipBoxAnswersNameAndSnapshotOnly) {
    bob = AddPlayer(two, u"Bob");
    AddContainer(two, bob, u"EquipBox");
    ClientSends(one, alice, Request(look::kClientLookEquips, u"Bob"));
    const Inboxes received = Inbox(u"Alice");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 3u);
}

// Without an EquipBox the request is carried once over the remote route. No answer is carried and
// no info is sent, so Alice is left with silence rather than an unknown-name report.
TEST_F(LookExchangeTest, NoEquipBoxMeansNoAnswer) {
    bob = AddPlayer(two, u"Bob");
    AddItem(two, AddContainer(two, bob, u"ToolBox"), u"Pick", "T-1");
    ClientSends(one, alice, Request(look::kClientLookEquips, u"Bob"));
    EXPECT_EQ(RoutesOf(look::kAskEquips), std::vector<int>{kRouteRemote});
    EXPECT_TRUE(RoutesOf(look::kAnswerEquips).empty());
    EXPECT_TRUE(Inbox(u"Alice").empty());
    EXPECT_TRUE(Infos(u"Alice").empty());
}

// The description must reach the client as wide text at index 3, in the form "Name=...;
// WorldUID=...".
TEST_F(LookExchangeTest, DescriptionsReachTheClientAsWideText) {
    bob = AddPlayer(two, u"Bob");
    const ObjectId box = AddContainer(two, bob, u"EquipBox");
    AddItem(two, box, u"\u957f\u5251", "E-9");  // "long sword"
    ClientSends(one, alice, Request(look::kClientLookEquips, u"Bob"));
    const std::vector<CVarList>& inbox = world.ClientInbox(u"Alice");
    ASSERT_EQ(inbox.size(), 1u);
    ASSERT_EQ(inbox[0].GetType(3), VARKIND_WIDESTR);
    EXPECT_EQ(std::u16string(inbox[0].GetWideStr(3)), u"Name=\u957f\u5251; WorldUID=E-9");
}

// --- the item answer

struct ItemCase {
    const char* name;
    std::string itemId;
    bool refuse;        // the item module refuses the item found
    const char* found;  // which of Bob's items is described, or nullptr
    Strings infos;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

// DUP gives the pick and the boots the same WorldUID, and the tool-box pick wins. An empty id
// reports 7921. A refused description reports 7922 instead of an answer.
const ItemCase kItemCases[] = {
    {"InToolBox", "T-1", false, "pick", {}},
    {"OnlyInEquipBox", "E-2", false, "sword", {}},
    {"InBothBoxesToolBoxWins", "DUP", false, "pick", {}},
    {"Nowhere", "X-9", false, nullptr, {"2 7921 w:Bob"}},
    {"EmptyId", "", false, nullptr, {"2 7921 w:Bob"}},
    {"RefusedDescription", "T-1", true, nullptr, {"2 7922 w:Bob"}},
};

class ItemLookTest : public LookExchangeTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemLookTest, FindsToolBoxFirstThenEquipBox) {
    const ItemCase& c = GetParam();
    AddBob(two);
    // The ids are rewritten before the descriptions are taken, so pickText already shows the DUP
    // id.
    if (c.itemId == "DUP") {
        two.PutString(pick, "WorldUID", "DUP");
        two.PutString(boots, "WorldUID", "DUP");
    }
    const std::string pickText = Describe(two, pick), swordText = Describe(two, sword);
    // The pick is refused only after its text was taken, so the refusal changes the answer alone.
    if (c.refuse) {
        two.StandInItemBase()->RefuseItem(pick);
    }

    ClientSends(one, alice, ItemRequest(u"Bob", c.itemId));

    Inboxes expected;
    if (c.found != nullptr) {
        expected = {{"i:20501", "w:Bob", "s:" + (std::string(c.found) == "pick" ? pickText : swordText)}};
    }
    EXPECT_EQ(Inbox(u"Alice"), expected);
    EXPECT_EQ(Infos(u"Alice"), c.infos);
}

INSTANTIATE_TEST_SUITE_P(Items, ItemLookTest, ::testing::ValuesIn(kItemCases),
                         [](const ::testing::TestParamInfo<ItemCase>& info) { return info.param.name; });

TEST_F(LookExchangeTest, ItemTextTravelsNarrowAndUnchangedToTheClient) {
    bob = AddPlayer(two, u"Bob");
    AddItem(two, AddContainer(two, bob, u"ToolBox"), u"\u957f\u5251", "T-7");  // "long sword"

    ClientSends(one, alice, ItemRequest(u"Bob", "T-7"));

    // Between the players and on to the client: the item module's GBK bytes.
    const std::string gbkText = "Name=\xb3\xa4\xbd\xa3; WorldUID=T-7";
    // answerSeen makes the test fail if no Sent answer was found at all, since then the checks
    // inside the loop never run.
    bool answerSeen = false;
    for (const TrafficEntry& entry : world.Traffic()) {
        if (entry.kind == TrafficKind::Sent && entry.list.GetInt(0) == look::kAnswerItem) {
            answerSeen = true;
            EXPECT_EQ(entry.list.GetType(2), VARKIND_STRING);
            EXPECT_EQ(std::string(entry.list.GetString(2)), gbkText);
        }
    }
    EXPECT_TRUE(answerSeen);
    const std::vector<CVarList>& inbox = world.ClientInbox(u"Alice");
    ASSERT_EQ(inbox.size(), 1u);
    // The client receives 20501 with the same narrow bytes at index 2, with no conversion to wide
    // text.
    EXPECT_EQ(inbox[0].GetInt(0), 20501);
    ASSERT_EQ(inbox[0].GetType(2), VARKIND_STRING);
    EXPECT_EQ(std::string(inbox[0].GetString(2)), gbkText);
}

// Bob has no ChargeItemBuff, yet the full answer is still sent, ending in empty narrow text.
TEST_F(LookExchangeTest, EmptyBuffIsStillAnswered) {
    bob = AddPlayer(two, u"Bob");
    ClientSends(one, alice, Request(look::kClientLookBuff, u"Bob"));
    EXPECT_EQ(Inbox(u"Alice"), (Inboxes{{"i:101184", "w:Bob", "i:1056", "w:Bob", "s:"}}));
}

}  // namespace
