// Malformed client messages, malformed player messages and bad script calls
// against the module in a reference world: each runs with the list getters'
// defaults (empty text, 0) and ends in the answer the rules give, never a crash.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ListBuilder.h"
#include "LookWorld.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kHugeName(10000, 'B');
const std::u16string kHugeWideName(10000, u'B');
const std::string kHugeId(10000, 'T');

class BadInputTest : public LookWorldTest {
protected:
    void SetUp() override {
        LookWorldTest::SetUp();
        if (HasFatalFailure()) return;
        alice = AddPlayer(one, u"Alice");
        bob = AddPlayer(two, u"Bob");
        const ObjectId equips = AddContainer(two, bob, u"EquipBox");
        AddItem(two, equips, u"Helm", "E-1");
        AddItem(two, AddContainer(two, bob, u"ToolBox"), u"Pick", "T-1");
        two.PutInt(bob, "VIPLevel", 3);
    }

    // The ids of the messages Alice's client received.
    Strings ClientIds() const {
        Strings ids;
        for (const CVarList& m : world.ClientInbox(u"Alice")) ids.push_back(std::to_string(m.GetInt(0)));
        return ids;
    }

    ObjectId alice, bob;
};

struct BadMessageCase {
    const char* name;
    CVarList message;
    Strings clientIds;  // ids of what Alice's client receives
    Strings infos;      // the system information Alice receives
};

void PrintTo(const BadMessageCase& c, std::ostream* os) { *os << c.name; }

const BadMessageCase kBadClientMessages[] = {
    {"EquipsWithoutName", List([](CVarList& l) { l << 20010; }), {}, {"2 7920 w:"}},
    {"EquipsEmptyName", List([](CVarList& l) { l << 20010 << u""; }), {}, {"2 7920 w:"}},
    {"EquipsNarrowName", List([](CVarList& l) { l << 20010 << "Bob"; }), {}, {"2 7920 w:"}},
    {"EquipsIntegerName", List([](CVarList& l) { l << 20010 << 7; }), {}, {"2 7920 w:"}},
    {"EquipsHugeName", List([](CVarList& l) { l << 20010 << kHugeWideName.c_str(); }), {},
     {"2 7920 w:" + kHugeName}},
    {"EquipsExtraElementsIgnored", List([](CVarList& l) { l << 20010 << u"Bob" << 5 << "x"; }), {"20500"}, {}},
    {"ItemWithoutAnything", List([](CVarList& l) { l << 20011; }), {}, {"2 7920 w:"}},
    {"ItemWithoutId", List([](CVarList& l) { l << 20011 << u"Bob"; }), {}, {"2 7921 w:Bob"}},
    {"ItemEmptyId", List([](CVarList& l) { l << 20011 << u"Bob" << ""; }), {}, {"2 7921 w:Bob"}},
    {"ItemWideId", List([](CVarList& l) { l << 20011 << u"Bob" << u"T-1"; }), {}, {"2 7921 w:Bob"}},
    {"ItemHugeId", List([](CVarList& l) { l << 20011 << u"Bob" << kHugeId.c_str(); }), {}, {"2 7921 w:Bob"}},
    {"ItemHugeName", List([](CVarList& l) { l << 20011 << kHugeWideName.c_str() << "T-1"; }), {},
     {"2 7920 w:" + kHugeName}},
    {"BuffWithoutName", List([](CVarList& l) { l << 150527; }), {}, {}},
    {"BuffFloatName", List([](CVarList& l) { l << 150527 << 1.5f; }), {}, {}},
    {"VipWithoutName", List([](CVarList& l) { l << 150538; }), {}, {"2 7910 w:"}},
    {"VipObjectName", List([](CVarList& l) { l << 150538 << ObjectId(2, 1); }), {}, {"2 7910 w:"}},
    {"VipHugeName", List([](CVarList& l) { l << 150538 << kHugeWideName.c_str(); }), {},
     {"2 7910 w:" + kHugeName}},
};

class BadClientMessageTest : public BadInputTest, public ::testing::WithParamInterface<BadMessageCase> {};

TEST_P(BadClientMessageTest, RunsWithTheGetterDefaults) {
    ClientSends(one, alice, GetParam().message);
    EXPECT_EQ(ClientIds(), GetParam().clientIds);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadClientMessageTest, ::testing::ValuesIn(kBadClientMessages),
                         [](const ::testing::TestParamInfo<BadMessageCase>& info) { return info.param.name; });

// Player messages with missing or mistyped entries, raised on Bob as the
// world would raise them.
const BadMessageCase kBadPlayerMessages[] = {
    {"EquipsRequestWithoutAsker", List([](CVarList& l) { l << 135; }), {}, {}},
    {"ItemRequestWithoutId", List([](CVarList& l) { l << 137 << u"Alice"; }), {}, {"2 7921 w:Bob"}},
    {"ItemRequestWideId", List([](CVarList& l) { l << 137 << u"Alice" << u"T-1"; }), {}, {"2 7921 w:Bob"}},
    {"ItemRequestNarrowAsker", List([](CVarList& l) { l << 137 << "Alice" << "T-1"; }), {}, {}},
    {"BuffRequestIntegerAsker", List([](CVarList& l) { l << 1055 << 9; }), {}, {}},
    {"VipRequestWithoutAsker", List([](CVarList& l) { l << 1074; }), {}, {}},
};

class BadPlayerMessageTest : public BadInputTest, public ::testing::WithParamInterface<BadMessageCase> {};

TEST_P(BadPlayerMessageTest, RunsWithTheGetterDefaults) {
    EXPECT_EQ(two.RaiseClassEvent(bob, GetParam().message), 1);
    world.RunUntilIdle();
    EXPECT_EQ(ClientIds(), GetParam().clientIds);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPlayerMessageTest, ::testing::ValuesIn(kBadPlayerMessages),
                         [](const ::testing::TestParamInfo<BadMessageCase>& info) { return info.param.name; });

// --- script functions through the host's script calls

struct ScriptCallCase {
    const char* name;
    const char* function;
    std::function<CVarList(const ObjectId& alice)> args;
    int returnValue;
    Strings errors;
    Strings clientIds;
};

void PrintTo(const ScriptCallCase& c, std::ostream* os) { *os << c.name; }

const ScriptCallCase kScriptCalls[] = {
    {"EquipsRuns", "qv_test_lookequips", [](const ObjectId& a) { return List([&](CVarList& l) { l << a << u"Bob"; }); },
     0, {}, {"20500"}},
    {"EquipsOneArgument", "qv_test_lookequips", [](const ObjectId& a) { return List([&](CVarList& l) { l << a; }); },
     1, {"qv_test_lookequips argument number error"}, {}},
    {"EquipsNameFirst", "qv_test_lookequips",
     [](const ObjectId& a) { return List([&](CVarList& l) { l << u"Bob" << a; }); }, 1,
     {"qv_test_lookequips argument 1 not object"}, {}},
    {"EquipsNarrowName", "qv_test_lookequips",
     [](const ObjectId& a) { return List([&](CVarList& l) { l << a << "Bob"; }); }, 1,
     {"qv_test_lookequips argument 2 not wide string"}, {}},
    {"ItemRuns", "qv_test_lookitem",
     [](const ObjectId& a) { return List([&](CVarList& l) { l << a << u"Bob" << "T-1"; }); }, 0, {}, {"20501"}},
    {"ItemNoArguments", "qv_test_lookitem", [](const ObjectId&) { return CVarList(); }, 1,
     {"qv_test_lookitem argument number error"}, {}},
    {"ItemIntegerFirst", "qv_test_lookitem",
     [](const ObjectId&) { return List([&](CVarList& l) { l << 1 << u"Bob" << "T-1"; }); }, 1,
     {"qv_test_lookitem argument 1 not object"}, {}},
    {"ItemSecondCheckedBeforeThird", "qv_test_lookitem",
     [](const ObjectId& a) { return List([&](CVarList& l) { l << a << "Bob" << 42; }); }, 1,
     {"qv_test_lookitem argument 2 not wide string"}, {}},
    {"ItemIntegerId", "qv_test_lookitem",
     [](const ObjectId& a) { return List([&](CVarList& l) { l << a << u"Bob" << 42; }); }, 1,
     {"qv_test_lookitem argument 3 not string"}, {}},
};

class ScriptCallTest : public BadInputTest, public ::testing::WithParamInterface<ScriptCallCase> {};

TEST_P(ScriptCallTest, ChecksThenLooks) {
    const ScriptCallCase& c = GetParam();
    const ScriptResult result = one.RunScript(c.function, c.args(alice));
    world.RunUntilIdle();
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.returnValue, c.returnValue);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(ClientIds(), c.clientIds);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCallTest, ::testing::ValuesIn(kScriptCalls),
                         [](const ::testing::TestParamInfo<ScriptCallCase>& info) { return info.param.name; });

}  // namespace
