// What the looks ask of the kernel and of the sibling modules, and in which
// order: the steps of the equipment answer (snapshot walk, item walk, the
// shared description buffer), which channel each system information takes,
// and null texts from a misbehaving kernel.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ListBuilder.h"
#include "LookModuleHarness.h"

namespace {

using Strings = std::vector<std::string>;

// In most cases Alice asks and Bob is looked at; AddPlayer gives them the names the texts refer
// to.
const ObjectId kAlice(1, 1);
const ObjectId kBob(2, 2);

// --- the equipment answer, step by step

// Logs the kernel calls of a look. Runs of int and float queries on Bob (the
// snapshot's attributes, whose order the snapshot tests check) are counted.
class StepKernel : public HarnessKernel {
public:
    // Each kernel call this class overrides appends one line here, in call order, before
    // delegating.
    Strings steps;
    // Keyed by container id; NextOf hands these out one per call.
    std::map<std::uint64_t, std::vector<ObjectId>> contents;  // children in enumeration order

    void Step(const std::string& step) { steps.push_back(step); }

    const char16_t* QueryAttrWideStr(const ObjectId& id, const char* name) override {
        Step("QueryAttrWideStr " + IdText(id) + " " + name);
        return HarnessKernel::QueryAttrWideStr(id, name);
    }
    std::int32_t QueryAttrInt(const ObjectId& id, const char* name) override {
        PropertyStep(id, name, "QueryAttrInt ");
        return HarnessKernel::QueryAttrInt(id, name);
    }
    // Float attributes are never stored: each query is logged and returns 0.
    float QueryAttrFloat(const ObjectId& id, const char* name) override {
        PropertyStep(id, name, "QueryAttrFloat ");
        return 0.0f;
    }
    bool Exists(const ObjectId& id) override {
        Step("Exists " + IdText(id));
        return HarnessKernel::Exists(id);
    }
    ObjectId GetChild(const ObjectId& id, const char16_t* name) override {
        Step("GetChild " + IdText(id) + " " + Utf8(name));
        return HarnessKernel::GetChild(id, name);
    }
    // The cursor counts the children handed out; the log shows the cursor
    // each GetNextChild is given.
    ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) override {
        Step("GetFirstChild " + IdText(container));
        // The cursor restarts at 0, and each handed-out child advances it, so "@1" in the log
        // means the next child read is the second one.
        cursor = 0;
        return NextOf(container, cursor);
    }
    ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) override {
        Step("GetNextChild " + IdText(container) + " @" + std::to_string(cursor));
        return NextOf(container, cursor);
    }
    ObjectId FindPlayer(const char16_t* name) override {
        Step("FindPlayer " + Utf8(name));
        return HarnessKernel::FindPlayer(name);
    }
    int SendCustomMessage(const ObjectId& from, const ObjectId& to, const IVarList& message) override {
        Step("SendCustomMessage " + IdText(from) + ">" + IdText(to));
        return HarnessKernel::SendCustomMessage(from, to, message);
    }

private:
    ObjectId NextOf(const ObjectId& container, ChildCursor& cursor) {
        const std::vector<ObjectId>& children = contents[container.AsUint64()];
        // Past the end the cursor stays put and a default ObjectId comes back. operator[] adds an
        // empty list for an unknown container, so walking it yields nothing.
        return cursor < children.size() ? children[cursor++] : ObjectId();
    }
    // Queries on anyone but Bob are logged one by one. Consecutive queries on Bob fold into one
    // "player properties xN" line, so 17 in a row then a GetChild then 21 more gives "x17", the
    // GetChild, then "x21".
    void PropertyStep(const ObjectId& id, const char* name, const char* what) {
        if (id != kBob) {
            Step(what + IdText(id) + " " + name);
            return;
        }
        const std::string run = "player properties x";
        if (!steps.empty() && steps.back().rfind(run, 0) == 0) {
            // rfind with position 0 is a prefix test; the count after the prefix is parsed, raised
            // by one and written back, e.g. "x3" becomes "x4".
            steps.back() = run + std::to_string(std::stoi(steps.back().substr(run.size())) + 1);
        } else {
            steps.push_back(run + "1");
        }
    }
};

using EquipAnswerTest = LoadedLookSystem<StepKernel>;

TEST_F(EquipAnswerTest, SnapshotThenEquipmentThenDelivery) {
    kernel.AddPlayer(kAlice, u"Alice");
    kernel.AddPlayer(kBob, u"Bob");
    // Life skills: the kernel's first child is gone, the next two exist, a
    // fourth is never asked for.
    const ObjectId skills(3, 3), gone(30, 1), skillA(31, 1), skillB(32, 1), skillC(33, 1);
    // The skill gone is never inserted into existing, so its Exists check fails and none of its
    // attributes are read.
    kernel.children[{kBob.AsUint64(), u"LifeSkillContainer"}] = skills;
    kernel.contents[skills.AsUint64()] = {gone, skillA, skillB, skillC};
    for (const ObjectId& id : {skills, skillA, skillB, skillC}) kernel.existing.insert(id.AsUint64());
    kernel.intProps[{skillA.AsUint64(), "LifeSkillType"}] = 7;
    kernel.intProps[{skillA.AsUint64(), "Level"}] = 8;
    kernel.intProps[{skillB.AsUint64(), "LifeSkillType"}] = 9;
    kernel.intProps[{skillB.AsUint64(), "Level"}] = 10;
    // Equipment: a helm, a refused ring, an item described as empty text, boots.
    const ObjectId box(4, 4), helm(5, 5), ring(6, 6), blank(7, 7), boots(8, 8);
    kernel.children[{kBob.AsUint64(), u"EquipBox"}] = box;
    kernel.contents[box.AsUint64()] = {helm, ring, blank, boots};
    for (const ObjectId& id : {box, helm, ring, blank, boots}) kernel.existing.insert(id.AsUint64());

    // Each entry is a copy of the whole buffer as DescribeItem received it.
    std::vector<std::string> buffersSeen;  // the whole buffer at each call
    kernel.itemBase.describe = [&](const ObjectId& item, std::string& text) {
        kernel.Step("DescribeItem " + IdText(item));
        buffersSeen.push_back(text);
        // The helm writes "Helm" over the first four bytes, the ring looks and refuses, the blank
        // item puts a NUL in byte 0, and the boots write "Boots" over the first five.
        if (item == helm) text.replace(0, 4, "Helm");
        if (item == ring) return false;
        if (item == blank) text[0] = '\0';
        if (item == boots) text.replace(0, 5, "Boots");
        return true;
    };

    // Bob receives the request with id 135 naming Alice as the asker; the handler is expected to
    // return 1.
    EXPECT_EQ(Fire("event player 135", kBob, List([](CVarList& l) { l << 135 << u"Alice"; })), 1);

    EXPECT_EQ(kernel.steps,
              (Strings{"QueryAttrWideStr 2.2 Name", "player properties x17",
                       "GetChild 2.2 LifeSkillContainer", "Exists 3.3",
                       "GetFirstChild 3.3", "Exists 30.1",
                       "GetNextChild 3.3 @1", "Exists 31.1", "QueryAttrInt 31.1 LifeSkillType",
                       "QueryAttrInt 31.1 Level",
                       "GetNextChild 3.3 @2", "Exists 32.1", "QueryAttrInt 32.1 LifeSkillType",
                       "QueryAttrInt 32.1 Level",
                       "QueryAttrWideStr 2.2 CastleName", "player properties x21",
                       "GetChild 2.2 EquipBox", "Exists 4.4",
                       "GetFirstChild 4.4", "Exists 5.5", "DescribeItem 5.5",
                       "GetNextChild 4.4 @1", "Exists 6.6", "DescribeItem 6.6",
                       "GetNextChild 4.4 @2", "Exists 7.7", "DescribeItem 7.7",
                       "GetNextChild 4.4 @3", "Exists 8.8", "DescribeItem 8.8",
                       "GetNextChild 4.4 @4", "Exists 0.0",
                       "FindPlayer Alice", "Exists 1.1", "Exists 2.2", "SendCustomMessage 2.2>1.1"}));

    // One buffer of 16,384 NULs, handed to each item in turn as the last left it.
    const std::string room(16384, '\0');
    // The buffer is never cleared between items. The ring sees the helm's text, the blank item
    // sees the same because the ring changed nothing, and the boots see "\0elm" because the blank
    // item overwrote only byte 0.
    ASSERT_EQ(buffersSeen.size(), 4u);
    EXPECT_EQ(buffersSeen[0], room);
    EXPECT_EQ(buffersSeen[1], "Helm" + room.substr(4));
    EXPECT_EQ(buffersSeen[2], "Helm" + room.substr(4));
    EXPECT_EQ(buffersSeen[3], std::string("\0elm", 4) + room.substr(4));

    ASSERT_EQ(kernel.playerMessages.size(), 1u);
    const CVarList& answer = kernel.playerMessages[0].message;
    const Strings entries = Entries(answer);
    // Six entries: the answer id 136, Bob's name, the snapshot text, and the three accepted
    // descriptions.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], "i:136");
    EXPECT_EQ(entries[1], "w:Bob");
    EXPECT_EQ(Strings(entries.begin() + 3, entries.end()), (Strings{"w:Helm", "w:", "w:Boots"}))
        << "each text up to its first NUL; the refused ring left out";

    // An empty result means the checker found the snapshot well formed. Utf8 turns any non-ASCII
    // unit into an escape, so TinyXML is given plain ASCII to parse.
    EXPECT_EQ(XmlWellFormednessError(answer.GetWideStr(2)), "") << entries[2];
    TiXmlDocument snapshot;
    snapshot.Parse(Utf8(answer.GetWideStr(2)).c_str());
    ASSERT_FALSE(snapshot.Error()) << entries[2];
    const TiXmlElement* lifeSkill = snapshot.RootElement()->FirstChildElement("LifeSkill");
    ASSERT_NE(lifeSkill, nullptr);
    // Attributes are collected in the order they appear in the element, so the comparison below
    // also checks their order.
    Strings attributes;
    for (const TiXmlAttribute* a = lifeSkill->FirstAttribute(); a != nullptr; a = a->Next()) {
        attributes.push_back(std::string(a->Name()) + "=" + a->Value());
    }
    // Skills are numbered from 1. The skill that does not exist still takes slot 1, with empty
    // values, and the two existing skills fill slots 2 and 3.
    EXPECT_EQ(attributes, (Strings{"LifeSkillType1=", "Level1=", "LifeSkillType2=7", "Level2=8",
                                   "LifeSkillType3=9", "Level3=10"}));
}

// --- which channel each system information takes

struct InfoCase {
    const char* name;
    const char* what;  // the handler fired
    ObjectId self;
    CVarList args;
    bool itemFoundButRefused;
    Strings throughModule;  // SysInfoSystem's SendSysInfo: "player kind id args"
    Strings throughKernel;  // the kernel's SysInfo / SysInfoByName
};

// Gives gtest the case name to print rather than the bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

// "Nobody" is not a player, so the first four looks cannot reach anyone. Messages 20010 and 20011
// answer through the SysInfoSystem sibling, 150527 sends nothing and 150538 uses the kernel's
// id-addressed SysInfo. The 137 event answers the asker by name ("Alice") through the kernel.
const InfoCase kInfoCases[] = {
    {"EquipsUnreachable", "message 20010", kAlice, List([](CVarList& l) { l << 20010 << u"Nobody"; }), false,
     {"1.1 2 7920 w:Nobody"}, {}},
    {"ItemUnreachable", "message 20011", kAlice, List([](CVarList& l) { l << 20011 << u"Nobody" << "X-1"; }),
     false, {"1.1 2 7920 w:Nobody"}, {}},
    {"BuffUnreachableIsSilent", "message 150527", kAlice, List([](CVarList& l) { l << 150527 << u"Nobody"; }),
     false, {}, {}},
    {"VipUnreachable", "message 150538", kAlice, List([](CVarList& l) { l << 150538 << u"Nobody"; }), false,
     {}, {"1.1 2 7910 w:Nobody"}},
    {"ItemNotFound", "event player 137", kBob, List([](CVarList& l) { l << 137 << u"Alice" << "X-1"; }), false,
     {}, {"Alice 2 7921 w:Bob"}},
    {"ItemNotDescribable", "event player 137", kBob, List([](CVarList& l) { l << 137 << u"Alice" << "X-1"; }),
     true, {}, {"Alice 2 7922 w:Bob"}},
};

// Renders a record as target, kind, text id and entries, e.g. "1.1 2 7920 w:Nobody".
std::string InfoLine(const SysInfoRecord& r) {
    std::string line = r.target + " " + std::to_string(r.kind) + " " + r.textId;
    for (const std::string& e : Entries(r.args)) line += " " + e;
    return line;
}

class SysInfoChannelTest : public LoadedLookSystem<HarnessKernel>,
                           public ::testing::WithParamInterface<InfoCase> {};

TEST_P(SysInfoChannelTest, GoesThroughTheRightChannel) {
    const InfoCase& c = GetParam();
    kernel.AddPlayer(kAlice, u"Alice");
    kernel.AddPlayer(kBob, u"Bob");
    // The container search now finds an existing ring but the item base refuses to describe it.
    // Without this, the default find returns a default ObjectId and the item counts as not found.
    if (c.itemFoundButRefused) {
        const ObjectId ring(6, 6);
        kernel.existing.insert(ring.AsUint64());
        kernel.containerBase.find = [ring](const ObjectId&, const ValueHolder&) { return ring; };
        kernel.itemBase.describe = [](const ObjectId&, std::string&) { return false; };
    }

    EXPECT_EQ(Fire(c.what, c.self, c.args), 1);

    Strings module, direct;
    for (const SysInfoRecord& r : kernel.sysInfo.sent) module.push_back(InfoLine(r));
    for (const SysInfoRecord& r : kernel.kernelSysInfo) direct.push_back(InfoLine(r));
    EXPECT_EQ(module, c.throughModule);
    EXPECT_EQ(direct, c.throughKernel);
    // No case here sends a player message; each one ends with system information or nothing at
    // all.
    EXPECT_TRUE(kernel.playerMessages.empty());
}

// Each instantiated test is named after its case, e.g.
// Infos/SysInfoChannelTest.GoesThroughTheRightChannel/VipUnreachable.
INSTANTIATE_TEST_SUITE_P(Infos, SysInfoChannelTest, ::testing::ValuesIn(kInfoCases),
                         [](const ::testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

// --- a kernel that hands out null texts: they read as empty

class NullTextKernel : public HarnessKernel {
public:
    // Each of the four returns null whatever it is asked, for attributes and script arguments
    // alike.
    const char16_t* QueryAttrWideStr(const ObjectId&, const char*) override { return nullptr; }
    const char* QueryAttrString(const ObjectId&, const char*) override { return nullptr; }
    const char16_t* GetScriptArgWideStr(ScriptContext*, int) override { return nullptr; }
    const char* GetScriptArgString(ScriptContext*, int) override { return nullptr; }
};

struct NullTextCase {
    const char* name;
    const char* what;  // a handler, or "script <name>" with the script arguments below
    ObjectId self;
    CVarList args;
    Strings sent;  // "from>to entries..." per player message
    Strings infos;  // through SysInfoSystem or the kernel
};

void PrintTo(const NullTextCase& c, std::ostream* os) { *os << c.name; }

// Each expected line shows a null text read as empty, e.g. "w:" where a name would stand.
const NullTextCase kNullTextCases[] = {
    {"EquipsRequest", "message 20010", kAlice, List([](CVarList& l) { l << 20010 << u"Bob"; }),
     {"1.1>2.2 i:135 w:"}, {}},
    {"ItemAnswerNotFound", "event player 137", kBob, List([](CVarList& l) { l << 137 << u"Alice" << "X"; }), {},
     {"Alice 2 7921 w:"}},
    {"BuffAnswer", "event player 1055", kBob, List([](CVarList& l) { l << 1055 << u"Alice"; }),
     {"2.2>1.1 i:1056 w: s:"}, {}},
    {"VipRequest", "message 150538", kAlice, List([](CVarList& l) { l << 150538 << u"Bob"; }),
     {"1.1>2.2 i:1074 w:"}, {}},
    // The looked name reads as empty, like the asker's: a look at oneself.
    {"ScriptEquips", "script qv_test_lookequips", kAlice, List([](CVarList& l) { l << kAlice << u"Bob"; }), {},
     {}},
    {"ScriptItem", "script qv_test_lookitem", kAlice, List([](CVarList& l) { l << kAlice << u"Bob" << "X"; }),
     {}, {"1.1 2 7920 w:"}},
};

class NullKernelTextTest : public LoadedLookSystem<NullTextKernel>,
                           public ::testing::WithParamInterface<NullTextCase> {};

TEST_P(NullKernelTextTest, ReadsAsEmpty) {
    const NullTextCase& c = GetParam();
    kernel.AddPlayer(kAlice, u"Alice");
    kernel.AddPlayer(kBob, u"Bob");

    const std::string what = c.what;
    // The prefix "script " is 7 characters, so the rest is the function name. Script functions are
    // expected to return 0 and handlers 1.
    if (what.rfind("script ", 0) == 0) {
        // scriptArgs supplies the argument count and types; the text getters above still return
        // null for string arguments.
        kernel.scriptArgs = c.args;
        EXPECT_EQ(CallScript(what.substr(7)), 0);
    } else {
        EXPECT_EQ(Fire(what, c.self, c.args), 1);
    }

    // Each player message is rendered as "from>to" followed by its entries, e.g. "1.1>2.2 i:135
    // w:".
    Strings sent, infos;
    for (const HarnessKernel::PlayerMessage& m : kernel.playerMessages) {
        std::string line = m.from + ">" + m.to;
        for (const std::string& e : Entries(m.message)) line += " " + e;
        sent.push_back(line);
    }
    for (const SysInfoRecord& r : kernel.sysInfo.sent) infos.push_back(InfoLine(r));
    // Lines from the sibling channel come first, then the kernel's, in a single list compared with
    // the case's infos.
    for (const SysInfoRecord& r : kernel.kernelSysInfo) infos.push_back(InfoLine(r));
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(infos, c.infos);
}

INSTANTIATE_TEST_SUITE_P(Texts, NullKernelTextTest, ::testing::ValuesIn(kNullTextCases),
                         [](const ::testing::TestParamInfo<NullTextCase>& info) { return info.param.name; });

}  // namespace
