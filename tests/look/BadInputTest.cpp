// Malformed client messages and malformed player messages against the
// module in a reference world: each runs with the list getters' defaults
// (empty text, 0) and ends in the answer the rules give, never a crash.
// Bad script calls: ScriptArgumentTest.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ListBuilder.h"
#include "LookWorld.h"

namespace {

using Strings = std::vector<std::string>;

// The same 10000 'B' characters in narrow and wide form. The huge-name cases send the wide form
// and expect the narrow form back in the info text, so the name is echoed whole and never
// shortened.
const std::string kHugeName(10000, 'B');
const std::u16string kHugeWideName(10000, u'B');
// A 10000-character narrow item id. It is sent where the module expects a narrow id, so the id is
// well typed and only its length is unusual.
const std::string kHugeId(10000, 'T');

class BadInputTest : public LookWorldTest {
protected:
    // Stop if the base world failed to come up, so no players are added to a broken world. Bob is
    // given what a well-formed request would find: Helm E-1 in an EquipBox, Pick T-1 in a ToolBox,
    // and VIP level 3. Each case therefore differs from a working look only in its message.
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
        // Only entry 0 of each received message is kept, turned into text and kept in arrival
        // order. Comparing with clientIds therefore checks which answers arrived and their order,
        // not their contents.
        for (const CVarList& m : world.ClientInbox(u"Alice")) ids.push_back(std::to_string(m.GetInt(0)));
        return ids;
    }

    ObjectId alice, bob;
};

// Empty clientIds means Alice's client must receive nothing. Empty infos means no system
// information must reach her.
struct BadMessageCase {
    const char* name;
    CVarList message;
    Strings clientIds;  // ids of what Alice's client receives
    Strings infos;      // the system information Alice receives
};

// Lets gtest print the case name when a check fails, instead of the raw CVarList.
void PrintTo(const BadMessageCase& c, std::ostream* os) { *os << c.name; }

// A name entry that is missing, narrow, an integer, an object or a float reads as empty wide text,
// so the info ends in a bare "w:". For example, EquipsNarrowName sends "Bob" narrow and gets "2
// 7920 w:". An item id sent wide reads as an empty narrow id, so ItemWideId finds nothing and gets
// 7921 with Bob's name. The buff cases report nothing at all.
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

// Alice's client sends the raw message on server one, and then both inboxes are compared in full.
TEST_P(BadClientMessageTest, RunsWithTheGetterDefaults) {
    ClientSends(one, alice, GetParam().message);
    EXPECT_EQ(ClientIds(), GetParam().clientIds);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
}

// gtest requires test names that are unique and made only of letters, digits and underscores, so
// each case name must keep that form.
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

// The message is raised on Bob as a class event on server two and must report 1, even when its
// entries are wrong. RunUntilIdle delivers any follow-up before the inboxes are read. A narrow
// asker name reads as empty, so ItemRequestNarrowAsker's info reaches nobody. A wide id still
// produces 7921 for Alice.
TEST_P(BadPlayerMessageTest, RunsWithTheGetterDefaults) {
    EXPECT_EQ(two.RaiseClassEvent(bob, GetParam().message), 1);
    world.RunUntilIdle();
    EXPECT_EQ(ClientIds(), GetParam().clientIds);
    EXPECT_EQ(Infos(u"Alice"), GetParam().infos);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPlayerMessageTest, ::testing::ValuesIn(kBadPlayerMessages),
                         [](const ::testing::TestParamInfo<BadMessageCase>& info) { return info.param.name; });

}  // namespace
