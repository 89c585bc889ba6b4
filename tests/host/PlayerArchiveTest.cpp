// An offline player's objects written out as one list (and as bytes, the
// way a store keeps them) and read back on another server: the same objects,
// with ids inside the tree leading to the restored objects; and lists that
// are not archives refused with a reason, never half-read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/PlayerArchive.h"
#include "host/Server.h"
#include "host/World.h"
#include "host/wire/WireFormat.h"

using namespace refhost;

namespace {

class PlayerArchiveTest : public ::testing::Test {
protected:
    // Erin on server 1: an "EquipBox" with a sword and a shield, ids inside
    // the tree in a property, a data entry and record cells, and ids outside
    // it. The town is made first, so its id (1.1) is one that the tree's own
    // objects would have if they were numbered like server 1's.
    void SetUp() override {
        town = s1.CreateChild(ObjectId(), "scene", u"Town");
        erin = s1.CreatePlayer(u"Erin");
        box = s1.CreateChild(erin, Server::kContainerClass, u"EquipBox");
        sword = s1.CreateChild(box, Server::kItemClass, u"Sword");
        shield = s1.CreateChild(box, Server::kItemClass);
        ASSERT_EQ(town, ObjectId(1, 1));
        PropertyFlags flags;
        flags.saveKind = kSaveByColumn;
        flags.isPrivate = true;
        flags.extra = "extra";
        flags.description = "gold in the purse";
        ASSERT_TRUE(s1.AddProperty(erin, "Gold", kTypeInt, flags));
        ASSERT_TRUE(s1.SetAttrInt(erin, "Gold", 250));
        ASSERT_TRUE(s1.PutFloat(erin, "Speed", -1.5f));
        ASSERT_TRUE(s1.PutWideStr(erin, "Title", u"Dame \u00e9\u4e2d"));
        ASSERT_TRUE(s1.PutString(sword, "WorldUID", "S-1"));
        ASSERT_TRUE(s1.PutString(shield, "WorldUID", "S-2"));
        ASSERT_TRUE(s1.PutObject(sword, "Owner", erin));
        ASSERT_TRUE(s1.PutObject(erin, "EquipBox", box));
        ASSERT_TRUE(s1.PutObject(erin, "Home", town));
        ASSERT_TRUE(s1.AddData(erin, "Target", kTypeObject));
        ASSERT_TRUE(s1.SetDataObject(erin, "Target", shield));
        RecordShape items;
        items.name = "Items";
        items.columnTypes = {kTypeObject, kTypeInt, kTypeString};
        items.maxRows = 8;
        items.saveKind = kSavePlain;
        items.visible = true;
        items.visibleName = "Bag";
        ASSERT_TRUE(s1.AddRecord(box, items));
        ASSERT_TRUE(s1.SetRecordObject(box, "Items", 0, 0, sword));
        ASSERT_TRUE(s1.SetRecordInt(box, "Items", 0, 1, 7));
        ASSERT_TRUE(s1.SetRecordString(box, "Items", 0, 2, "first"));
        ASSERT_TRUE(s1.SetRecordObject(box, "Items", 1, 0, shield));
    }

    // Erin's objects as a store would keep them after her logout.
    std::string ArchiveBytes() {
        SavedObject saved;
        EXPECT_TRUE(s1.DismissPlayer(u"Erin", &saved));
        CVarList archive;
        ArchivePlayer(saved, archive);
        return EncodeList(archive);
    }

    CVarList Archive() {
        CVarList archive;
        EXPECT_TRUE(DecodeList(ArchiveBytes(), archive));
        return archive;
    }

    World world;
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();
    ObjectId town, erin, box, sword, shield;
};

TEST_F(PlayerArchiveTest, ObjectsComeBackOnAnotherServerAsTheyLeft) {
    const std::string bytes = ArchiveBytes();
    CVarList archive;
    ASSERT_TRUE(DecodeList(bytes, archive));
    SavedObject restored;
    std::string error;
    ASSERT_TRUE(UnarchivePlayer(archive, restored, error)) << error;
    const ObjectId player = s2.AdmitPlayer(u"Erin", restored);
    ASSERT_FALSE(player.IsNull());

    Server& k = s2;
    EXPECT_EQ(std::u16string(k.QueryAttrWideStr(player, "Name")), u"Erin");
    EXPECT_EQ(k.QueryAttrInt(player, "Gold"), 250);
    EXPECT_EQ(k.QueryAttrFloat(player, "Speed"), -1.5f);
    EXPECT_EQ(std::u16string(k.QueryAttrWideStr(player, "Title")), u"Dame \u00e9\u4e2d");
    const Property* gold = k.FindObject(player)->properties.Find("Gold");
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->flags.saveKind, kSaveByColumn);
    EXPECT_TRUE(gold->flags.isPrivate);
    EXPECT_FALSE(gold->flags.isPublic);
    EXPECT_EQ(gold->flags.extra, "extra");
    EXPECT_EQ(gold->flags.description, "gold in the purse");

    // The tree, found by structure alone, in its order.
    const ObjectId newBox = k.GetChild(player, u"EquipBox");
    ChildCursor cursor = 0;
    const ObjectId newSword = k.GetFirstChild(newBox, cursor);
    const ObjectId newShield = k.GetNextChild(newBox, cursor);
    EXPECT_FALSE(k.Exists(k.GetNextChild(newBox, cursor)));
    ASSERT_TRUE(k.Exists(newSword) && k.Exists(newShield));
    EXPECT_EQ(k.GetChild(newBox, u"Sword"), newSword);
    EXPECT_EQ(k.FindObject(newBox)->className, Server::kContainerClass);
    EXPECT_EQ(k.GetObjectType(newSword), kObjectItem);
    EXPECT_STREQ(k.QueryAttrString(newSword, "WorldUID"), "S-1");
    EXPECT_STREQ(k.QueryAttrString(newShield, "WorldUID"), "S-2");

    // Ids inside the tree lead to the restored objects; the town's id,
    // equal to what the player's own id was numbered on server 1, is kept.
    EXPECT_EQ(k.QueryAttrObject(player, "EquipBox"), newBox);
    EXPECT_EQ(k.QueryDataObject(player, "Target"), newShield);
    EXPECT_EQ(k.QueryAttrObject(newSword, "Owner"), player);
    EXPECT_EQ(k.QueryAttrObject(player, "Home"), town);

    const Record* items = k.FindObject(newBox)->records.Find("Items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Shape().maxRows, 8);
    EXPECT_EQ(items->Shape().saveKind, kSavePlain);
    EXPECT_TRUE(items->Shape().visible);
    EXPECT_EQ(items->Shape().visibleName, "Bag");
    ASSERT_EQ(k.GetRecordRows(newBox, "Items"), 2);
    EXPECT_EQ(k.QueryRecordObject(newBox, "Items", 0, 0), newSword);
    EXPECT_EQ(k.QueryRecordInt(newBox, "Items", 0, 1), 7);
    EXPECT_STREQ(k.QueryRecordString(newBox, "Items", 0, 2), "first");
    EXPECT_EQ(k.QueryRecordObject(newBox, "Items", 1, 0), newShield);
}

TEST_F(PlayerArchiveTest, AnArchiveReadBackAndWrittenAgainIsTheSame) {
    const CVarList first = Archive();
    SavedObject restored;
    std::string error;
    ASSERT_TRUE(UnarchivePlayer(first, restored, error)) << error;
    CVarList second;
    ArchivePlayer(restored, second);
    EXPECT_EQ(EncodeList(second), EncodeList(first));
}

// A copy of the archive changed by `edit`.
CVarList Edited(const IVarList& archive, const std::function<void(std::vector<CVarList>&)>& edit) {
    std::vector<CVarList> entries;
    for (std::size_t i = 0; i < archive.GetCount(); ++i) {
        CVarList one;
        one.AppendRange(archive, i, 1);
        entries.push_back(one);
    }
    edit(entries);
    CVarList out;
    for (const CVarList& one : entries) out.AppendList(one);
    return out;
}

CVarList Int(int value) {
    CVarList one;
    one.AddInt(value);
    return one;
}

CVarList Text(const char* value) {
    CVarList one;
    one.AddString(value);
    return one;
}

// Position of the first entry equal to `text`.
std::size_t Find(const std::vector<CVarList>& entries, const char* text) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].GetType(0) == VARKIND_STRING && std::string(entries[i].GetString(0)) == text) return i;
    }
    ADD_FAILURE() << "no entry " << text;
    return 0;
}

TEST_F(PlayerArchiveTest, ListsThatAreNotArchivesAreRefusedWithAReason) {
    const CVarList archive = Archive();
    using Entries = std::vector<CVarList>;
    struct Case {
        const char* what;
        std::function<void(Entries&)> edit;
        const char* reason;  // a piece of the error text
    };
    const Case cases[] = {
        {"another version", [](Entries& e) { e[0] = Int(2); }, "version"},
        {"the version as text", [](Entries& e) { e[0] = Text("1"); }, "wrong kind"},
        {"more objects than entries", [](Entries& e) { e[1] = Int(1 << 30); }, "more than the archive holds"},
        {"a negative object count", [](Entries& e) { e[1] = Int(-1); }, "more than the archive holds"},
        {"no objects", [](Entries& e) { e[1] = Int(0); }, "at least the player"},
        {"a player with a parent", [](Entries& e) { e[2] = Int(0); }, "not an ancestor"},
        {"a property of no value type",
         [](Entries& e) { e[Find(e, "Gold") + 1] = Int(9); }, "no value type"},
        {"a property given twice",
         [](Entries& e) { e[Find(e, "Speed")] = Text("Gold"); }, "given twice"},
        {"a save kind out of range",
         [](Entries& e) { e[Find(e, "Gold") + 2] = Int(4); }, "no save kind"},
        {"a flag that is not 0 or 1",
         [](Entries& e) { e[Find(e, "Gold") + 3] = Int(2); }, "0 or 1"},
        {"a record without rows",
         [](Entries& e) { e[Find(e, "Items") + 1] = Int(0); }, "no columns or no rows"},
        {"a state naming a property the shape lacks",
         [](Entries& e) {
             // The second "Gold" is the property's name in the player's state.
             const std::size_t shape = Find(e, "Gold");
             for (std::size_t i = shape + 1; i < e.size(); ++i) {
                 if (e[i].GetType(0) == VARKIND_STRING && std::string(e[i].GetString(0)) == "Gold") {
                     e[i] = Text("Silver");
                     return;
                 }
             }
             ADD_FAILURE() << "no state entry for Gold";
         },
         "does not fit its shape"},
        {"an entry after the last object", [](Entries& e) { e.push_back(Int(0)); }, "follow the last object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedObject out;
        out.object.name = u"untouched";
        std::string error;
        EXPECT_FALSE(UnarchivePlayer(Edited(archive, c.edit), out, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(out.object.name, u"untouched");
    }
}

TEST_F(PlayerArchiveTest, EveryShortenedArchiveIsRefused) {
    const CVarList archive = Archive();
    for (std::size_t length = 0; length < archive.GetCount(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " entries");
        CVarList cut;
        if (length > 0) cut.AppendRange(archive, 0, length);
        SavedObject out;
        std::string error;
        EXPECT_FALSE(UnarchivePlayer(cut, out, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(PlayerArchiveTest, AParentThatIsNoAncestorOfThePreviousObjectIsRefused) {
    // The objects are Erin, the box, the sword and the shield. A parent must
    // be on the path to the object before: the shield naming itself is not.
    CVarList archive = Archive();
    std::vector<std::size_t> parents;  // position of each object's parent entry
    std::size_t at = 2;
    // Walk the objects by their own counts to find each parent entry.
    for (int object = 0; object < archive.GetInt(1); ++object) {
        parents.push_back(at);
        at += 4;  // parent, class, type, name
        const int properties = archive.GetInt(at);
        at += 1 + 7 * static_cast<std::size_t>(properties);
        const int records = archive.GetInt(at);
        at += 1;
        for (int r = 0; r < records; ++r) at += 6 + static_cast<std::size_t>(archive.GetInt(at + 5));
        at += 1 + static_cast<std::size_t>(archive.GetInt(at));
    }
    ASSERT_EQ(at, archive.GetCount());
    ASSERT_EQ(parents.size(), 4u);
    ASSERT_EQ(archive.GetInt(parents[3]), 1);  // the shield's parent is the box
    archive.SetInt(parents[3], 3);             // now the shield names itself
    SavedObject out;
    std::string error;
    EXPECT_FALSE(UnarchivePlayer(archive, out, error));
    EXPECT_NE(error.find("not an ancestor"), std::string::npos) << error;
}

}  // namespace
