// The module's callbacks called directly, as the host calls them: answers
// forwarded to the asker's client, the VIP answer and what the item search
// is handed. The script functions' checks: ScriptArgumentTest.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "ListBuilder.h"
#include "LookModuleHarness.h"

namespace {

using Strings = std::vector<std::string>;

// IdText renders these as "1.1" and "2.2", the forms the expectations below compare against.
const ObjectId kAlice(1, 1);
const ObjectId kBob(2, 2);

// --- answers arriving at the asker go to the asker's own client

struct ForwardCase {
    // event is the callback key handed to Fire. clientMessage lists the expected entries, each
    // tagged by kind: "i:" for integer, "w:" for wide and "s:" for narrow.
    const char* name;
    const char* event;
    CVarList args;
    Strings clientMessage;
};

void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.name; }

// The incoming id is replaced by a client id. For 136, the name and the snapshot are always sent
// wide, with missing or wrongly typed entries becoming "w:". Trailing descriptions keep their
// kind. For 138, the entry at index 3 chooses the result: 0 or a missing entry gives 20501, 1
// gives 20502, and 2 gives a message with no entries that is still sent. For 1056, the whole
// incoming answer follows 101184 and the name.
const ForwardCase kForwardCases[] = {
    {"EquipsNameAndSnapshotOnly", "event player 136",
     List([](CVarList& l) { l << 136 << u"Bob" << u"<Player />"; }),
     {"i:20500", "w:Bob", "w:<Player />"}},
    {"EquipsDescriptionsKeepTheirKinds", "event player 136",
     List([](CVarList& l) { l << 136 << u"Bob" << u"<P />" << u"Sword" << 7; }),
     {"i:20500", "w:Bob", "w:<P />", "w:Sword", "i:7"}},
    {"EquipsShortListReadsDefaults", "event player 136", List([](CVarList& l) { l << 136; }),
     {"i:20500", "w:", "w:"}},
    {"EquipsWrongKindsReadAsEmpty", "event player 136",
     List([](CVarList& l) { l << 136 << 5 << "narrow"; }),
     {"i:20500", "w:", "w:"}},
    {"ItemModeZero", "event player 138",
     List([](CVarList& l) { l << 138 << u"Bob" << "Sword +3" << 0; }),
     {"i:20501", "w:Bob", "s:Sword +3"}},
    {"ItemModeOne", "event player 138",
     List([](CVarList& l) { l << 138 << u"Bob" << "Sword +3" << 1; }),
     {"i:20502", "w:Bob", "s:Sword +3"}},
    {"ItemOtherModeSendsEmptyMessage", "event player 138",
     List([](CVarList& l) { l << 138 << u"Bob" << "Sword +3" << 2; }), {}},
    {"ItemWideTextReadsAsEmptyNarrow", "event player 138",
     List([](CVarList& l) { l << 138 << u"Bob" << u"Sword" << 0; }),
     {"i:20501", "w:Bob", "s:"}},
    {"ItemMissingModeCountsAsZero", "event player 138",
     List([](CVarList& l) { l << 138 << u"Bob" << "Sword"; }),
     {"i:20501", "w:Bob", "s:Sword"}},
    {"BuffRepeatsTheWholeAnswer", "event player 1056",
     List([](CVarList& l) { l << 1056 << u"Bob" << "buff text"; }),
     {"i:101184", "w:Bob", "i:1056", "w:Bob", "s:buff text"}},
};

class ForwardTest : public LoadedLookSystem<HarnessKernel>,
                    public ::testing::WithParamInterface<ForwardCase> {};

// Exactly one client message must be sent, and both its target and its second id must be the asker
// "1.1". An answer fired on the asker never goes to anyone else.
TEST_P(ForwardTest, SendsToTheAskersOwnClient) {
    const ForwardCase& c = GetParam();
    EXPECT_EQ(Fire(c.event, kAlice, c.args), 1);
    ASSERT_EQ(kernel.clientMessages.size(), 1u);
    EXPECT_EQ(kernel.clientMessages[0].target, "1.1");
    EXPECT_EQ(kernel.clientMessages[0].second, "1.1");
    EXPECT_EQ(Entries(kernel.clientMessages[0].message), c.clientMessage);
}

INSTANTIATE_TEST_SUITE_P(Answers, ForwardTest, ::testing::ValuesIn(kForwardCases),
                         [](const ::testing::TestParamInfo<ForwardCase>& info) { return info.param.name; });

using VipAnswerTest = LoadedLookSystem<HarnessKernel>;

// Fired on Bob with Alice's name, the module reads VIPLevel 6 from Bob and sends it to the client
// by name. The second id is the null id "0.0".
TEST_F(VipAnswerTest, LookedPlayerAnswersTheAskersClientByName) {
    kernel.AddPlayer(kBob, u"Bob");
    kernel.intProps[{kBob.AsUint64(), "VIPLevel"}] = 6;

    EXPECT_EQ(Fire("event player 1074", kBob, List([](CVarList& l) { l << 1074 << u"Alice"; })), 1);

    ASSERT_EQ(kernel.clientMessages.size(), 1u);
    EXPECT_EQ(kernel.clientMessages[0].target, "Alice");
    EXPECT_EQ(kernel.clientMessages[0].second, "0.0");
    EXPECT_EQ(Entries(kernel.clientMessages[0].message), (Strings{"i:101191", "i:6"}));
}

// Bob was never added here. Fire still reports 1, but no VIP answer is sent.
TEST_F(VipAnswerTest, GoneLookedPlayerSendsNothing) {
    EXPECT_EQ(Fire("event player 1074", kBob, List([](CVarList& l) { l << 1074 << u"Alice"; })), 1);
    EXPECT_TRUE(kernel.clientMessages.empty());
}

// --- the item search: tool box first, then equipment, with the id as text

using ItemSearchTest = LoadedLookSystem<HarnessKernel>;

// The first search must go to the ToolBox child 3.3 and the second to the EquipBox child 4.4. Each
// compares WorldUID with "==" against value type 0. The id "ABCDE" arrives as its five bytes
// followed by three zero bytes.
TEST_F(ItemSearchTest, SearchesToolBoxThenEquipBoxWithTheIdAsKindlessText) {
    kernel.AddPlayer(kBob, u"Bob");
    kernel.children[{kBob.AsUint64(), u"ToolBox"}] = ObjectId(3, 3);
    kernel.children[{kBob.AsUint64(), u"EquipBox"}] = ObjectId(4, 4);

    Fire("event player 137", kBob, List([](CVarList& l) { l << 137 << u"Alice" << "ABCDE"; }));

    const std::vector<unsigned char> idBytes = {'A', 'B', 'C', 'D', 'E', 0, 0, 0};
    ASSERT_EQ(kernel.containerBase.calls.size(), 2u);
    const FakeContainerBase::Call& tools = kernel.containerBase.calls[0];
    const FakeContainerBase::Call& equips = kernel.containerBase.calls[1];
    EXPECT_EQ(IdText(tools.container), "3.3");
    EXPECT_EQ(IdText(equips.container), "4.4");
    for (const FakeContainerBase::Call& call : kernel.containerBase.calls) {
        EXPECT_EQ(call.property, "WorldUID");
        EXPECT_EQ(call.op, "==");
        EXPECT_EQ(call.valueType, 0);
        EXPECT_EQ(call.valueData, idBytes);
    }
    // Found nowhere: "7921" to the asker's name with the looked player's own name.
    ASSERT_EQ(kernel.kernelSysInfo.size(), 1u);
    EXPECT_EQ(kernel.kernelSysInfo[0].target, "Alice");
    EXPECT_EQ(kernel.kernelSysInfo[0].kind, 2);
    EXPECT_EQ(kernel.kernelSysInfo[0].textId, "7921");
    EXPECT_EQ(Entries(kernel.kernelSysInfo[0].args), Strings{"w:Bob"});
    // No item was found, so the item module is never asked for a description.
    EXPECT_TRUE(kernel.itemBase.calls.empty());
}

// With no containers and no id entry, both searches are still made. The missing id is handed over
// as two zero bytes, and the answer is the same 7921 info.
TEST_F(ItemSearchTest, SearchesEvenWithoutContainers) {
    kernel.AddPlayer(kBob, u"Bob");
    Fire("event player 137", kBob, List([](CVarList& l) { l << 137 << u"Alice"; }));

    ASSERT_EQ(kernel.containerBase.calls.size(), 2u);
    EXPECT_EQ(kernel.containerBase.calls[0].valueData, (std::vector<unsigned char>{0, 0}));
    ASSERT_EQ(kernel.kernelSysInfo.size(), 1u);
    EXPECT_EQ(kernel.kernelSysInfo[0].textId, "7921");
}

// find returns the sword for every query, so the first search, in the tool box, hits. describe
// overwrites the start of the buffer it is handed. The sword is marked as existing in the fake
// kernel.
TEST_F(ItemSearchTest, FoundItemIsDescribedWithTheLookFlagsAndAnsweredNarrow) {
    kernel.AddPlayer(kAlice, u"Alice");
    kernel.AddPlayer(kBob, u"Bob");
    const ObjectId sword(5, 5);
    kernel.existing.insert(sword.AsUint64());
    kernel.containerBase.find = [&](const ObjectId&, const ValueHolder&) { return sword; };
    kernel.itemBase.describe = [](const ObjectId&, std::string& text) {
        text.replace(0, 9, "\xb3\xa4\xbd\xa3 +3");  // GBK "long sword" +3
        return true;
    };

    Fire("event player 137", kBob, List([](CVarList& l) { l << 137 << u"Alice" << "UID-1"; }));

    ASSERT_EQ(kernel.itemBase.calls.size(), 1u);
    const FakeItemBase::Call& call = kernel.itemBase.calls[0];
    EXPECT_EQ(IdText(call.item), "5.5");
    // The description is requested with a 16384-byte buffer, with the name and properties but
    // without the price.
    EXPECT_EQ(call.bufferSize, 16384u);
    EXPECT_TRUE(call.withName);
    EXPECT_TRUE(call.withProperties);
    EXPECT_FALSE(call.withPrice);
    ASSERT_EQ(kernel.containerBase.calls.size(), 1u) << "the equipment is not searched after a tool box hit";
    ASSERT_EQ(kernel.playerMessages.size(), 1u);
    // The answer goes as a player message to the asker's id. It carries 138, Bob's wide name, the
    // narrow description and a trailing 0.
    EXPECT_EQ(kernel.playerMessages[0].to, "1.1");
    EXPECT_EQ(Entries(kernel.playerMessages[0].message),
              (Strings{"i:138", "w:Bob", "s:\xb3\xa4\xbd\xa3 +3", "i:0"}));
}

}  // namespace
