// The kernel's object side of a server: classes, objects made from them,
// properties, data entries, records, the object tree, and what bad input gets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

// Reads every entry as a narrow string, because the kernel fills name lists for properties,
// records and data that way.
std::vector<std::string> Names(const IVarList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetString(i));
    return names;
}

// A "Weapon" class declared the way a class file loader declares one.
class KernelObjects : public ::testing::Test {
protected:
    // DeclareClass returns 0 when it refuses, so a nonzero id means the class exists. Save kinds 3
    // and 2 later read back as saving, while the record declared with save kind 0 does not. Title,
    // declared with save kind 2, reads back as private and kSaveByColumn.
    void SetUp() override {
        classId = server.DeclareClass("Weapon", kObjectItem);
        ASSERT_NE(classId, 0);
        IKernel& k = kernel();
        ASSERT_TRUE(k.AddClassProperty(classId, "Level", kTypeInt, true, "level"));
        ASSERT_TRUE(k.AddClassPropertyEx(classId, "Power", kTypeFloat, "", true, false, false, ""));
        ASSERT_TRUE(k.AddClassPropertyWithSaveKind(classId, "Tag", kTypeString, 3, ""));
        ASSERT_TRUE(k.AddClassPropertyExWithSaveKind(classId, "Title", kTypeWideStr, "", false, true, 2, ""));
        ASSERT_TRUE(k.AddClassProperty(classId, "Owner", kTypeObject, false, nullptr));
        // Gems has 3 columns and at most 4 rows. Column 0 is never given a type, so it stays int.
        // Marks has one object column and at most 2 rows.
        ASSERT_TRUE(k.AddClassRecord(classId, "Gems", 3, 4, true));
        ASSERT_TRUE(k.SetClassRecordColType(classId, "Gems", 1, kTypeString));
        ASSERT_TRUE(k.SetClassRecordColType(classId, "Gems", 2, kTypeWideStr));
        ASSERT_TRUE(k.AddClassRecordWithSaveKind(classId, "Marks", 1, 2, 0));
        ASSERT_TRUE(k.SetClassRecordColType(classId, "Marks", 0, kTypeObject));
        // The bag comes first and hangs under the null id, because CreateObject refuses a null or
        // unknown parent.
        bag = server.CreateChild(ObjectId(), Server::kContainerClass, u"Bag");
        weapon = k.CreateObject(bag, "Weapon");
        ASSERT_TRUE(k.Exists(weapon));
    }

    // Every test goes through the IKernel interface, so the calls reach the same entry points as
    // other callers of the kernel.
    IKernel& kernel() { return server; }

    Server server;
    int classId = 0;
    ObjectId bag;
    ObjectId weapon;
};

// GetAttrList returns names in declaration order. The types and saving arrays are indexed in that
// order, so reordering the declarations in SetUp breaks this test.
TEST_F(KernelObjects, ObjectFromClassHasItsPropertiesAndRecords) {
    IKernel& k = kernel();
    CVarList names;
    ASSERT_TRUE(k.GetAttrList(weapon, names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Level", "Power", "Tag", "Title", "Owner"}));
    const int types[] = {kTypeInt, kTypeFloat, kTypeString, kTypeWideStr, kTypeObject};
    const bool saving[] = {true, false, true, true, false};
    for (std::size_t i = 0; i < names.GetCount(); ++i) {
        SCOPED_TRACE(names.GetString(i));
        EXPECT_EQ(k.GetAttrType(weapon, names.GetString(i)), types[i]);
        EXPECT_EQ(k.IsAttrSaving(weapon, names.GetString(i)), saving[i]);
    }
    // New objects start with the empty value of each type.
    EXPECT_EQ(k.QueryAttrInt(weapon, "Level"), 0);
    // An unset text property reads as an empty string, not as a null pointer.
    EXPECT_STREQ(k.QueryAttrString(weapon, "Tag"), "");
    EXPECT_TRUE(k.QueryAttrObject(weapon, "Owner").IsNull());

    ASSERT_TRUE(k.GetRecordList(weapon, names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Gems", "Marks"}));
    EXPECT_EQ(k.GetRecordCols(weapon, "Gems"), 3);
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 0);
    EXPECT_EQ(k.GetRecordColType(weapon, "Gems", 0), kTypeInt);  // never typed: int
    EXPECT_EQ(k.GetRecordColType(weapon, "Gems", 2), kTypeWideStr);
    EXPECT_TRUE(k.IsRecordSaving(weapon, "Gems"));
    EXPECT_FALSE(k.IsRecordSaving(weapon, "Marks"));

    // FindObject returns the stored object directly, which exposes the class name and property
    // flags that IKernel gives no access to.
    const GameObject* object = server.FindObject(weapon);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->className, "Weapon");
    EXPECT_EQ(k.GetObjectType(weapon), kObjectItem);
    EXPECT_EQ(k.GetParent(weapon), bag);
    const Property* title = object->properties.Find("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->flags.isPrivate);
    EXPECT_EQ(title->flags.saveKind, kSaveByColumn);
}

// A setter succeeds only on an existing property of the matching type; the cross-type writes in
// BadInputGetsTheDefaultAnswer are refused.
TEST_F(KernelObjects, PropertiesKeepWhatWasSet) {
    IKernel& k = kernel();
    EXPECT_TRUE(k.SetAttrInt(weapon, "Level", -42));
    EXPECT_TRUE(k.SetAttrFloat(weapon, "Power", 2.5f));
    EXPECT_TRUE(k.SetAttrString(weapon, "Tag", "\xC4\xE3"));  // GBK bytes kept as they are
    EXPECT_TRUE(k.SetAttrWideStr(weapon, "Title", u"Blade"));
    EXPECT_TRUE(k.SetAttrObject(weapon, "Owner", bag));
    EXPECT_EQ(k.QueryAttrInt(weapon, "Level"), -42);
    EXPECT_EQ(k.QueryAttrFloat(weapon, "Power"), 2.5f);
    EXPECT_STREQ(k.QueryAttrString(weapon, "Tag"), "\xC4\xE3");
    EXPECT_EQ(std::u16string(k.QueryAttrWideStr(weapon, "Title")), u"Blade");
    EXPECT_EQ(k.QueryAttrObject(weapon, "Owner"), bag);
    // A null text is stored as the empty text.
    EXPECT_TRUE(k.SetAttrString(weapon, "Tag", nullptr));
    EXPECT_STREQ(k.QueryAttrString(weapon, "Tag"), "");
}

// Data entries belong to one object and must be added before use. AddData refuses a taken name
// even with a different type, and refuses the unknown type code 7. GetDataList returns names in
// the order they were added.
TEST_F(KernelObjects, DataEntriesAreAddedTypedAndListed) {
    IKernel& k = kernel();
    EXPECT_FALSE(k.FindData(weapon, "Count"));
    EXPECT_FALSE(k.SetDataInt(weapon, "Count", 1));  // not added yet
    ASSERT_TRUE(k.AddData(weapon, "Count", kTypeInt));
    ASSERT_TRUE(k.AddData(weapon, "Note", kTypeWideStr));
    EXPECT_FALSE(k.AddData(weapon, "Count", kTypeFloat));  // taken
    EXPECT_FALSE(k.AddData(weapon, "Odd", 7));
    EXPECT_TRUE(k.SetDataInt(weapon, "Count", 9));
    EXPECT_TRUE(k.SetDataWideStr(weapon, "Note", u"hi"));
    EXPECT_EQ(k.QueryDataInt(weapon, "Count"), 9);
    EXPECT_EQ(std::u16string(k.QueryDataWideStr(weapon, "Note")), u"hi");
    EXPECT_EQ(k.GetDataType(weapon, "Note"), kTypeWideStr);
    CVarList names;
    names.AddInt(99);  // filling replaces what the list held
    ASSERT_TRUE(k.GetDataList(weapon, names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Count", "Note"}));
}

TEST_F(KernelObjects, RecordRowsInsertGrowAndStopAtTheLimit) {
    IKernel& k = kernel();
    // Row -1 means append, and the call returns the new row's index, here 0.
    EXPECT_EQ(k.AddRecordRow(weapon, "Gems", -1), 0);
    ASSERT_TRUE(k.SetRecordInt(weapon, "Gems", 0, 0, 10));
    // Inserting at index 0 pushes the row holding 10 down to index 1. The new row starts with zero
    // in every cell.
    EXPECT_EQ(k.AddRecordRow(weapon, "Gems", 0), 0);  // inserted in front
    EXPECT_EQ(k.QueryRecordInt(weapon, "Gems", 1, 0), 10);
    EXPECT_EQ(k.QueryRecordInt(weapon, "Gems", 0, 0), 0);

    // After a clear, a write just past the last row adds that row, so rows
    // written 0..N-1 in order come back; a row further on is refused, so a
    // bad row index cannot make the record grow.
    ASSERT_TRUE(k.ClearRecord(weapon, "Gems"));
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 0);
    // With 0 rows, row 2 is two past the end, so the write is refused.
    EXPECT_FALSE(k.SetRecordString(weapon, "Gems", 2, 1, "ruby"));
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 0);
    // Each of rows 0, 1 and 2 is exactly one past the end when it is written, so each write adds
    // its row.
    for (int row = 0; row < 3; ++row) ASSERT_TRUE(k.SetRecordInt(weapon, "Gems", row, 0, row)) << row;
    ASSERT_TRUE(k.SetRecordString(weapon, "Gems", 2, 1, "ruby"));
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 3);
    EXPECT_EQ(k.QueryRecordInt(weapon, "Gems", 2, 0), 2);
    EXPECT_STREQ(k.QueryRecordString(weapon, "Gems", 2, 1), "ruby");
    // A cell that was never written reads as empty text.
    EXPECT_STREQ(k.QueryRecordString(weapon, "Gems", 0, 1), "");
    // Row 3 is one past the last row, 2, so this write adds the fourth row.
    ASSERT_TRUE(k.SetRecordWideStr(weapon, "Gems", 3, 2, u"last"));
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 4);

    // Four rows is the limit of "Gems".
    EXPECT_EQ(k.AddRecordRow(weapon, "Gems", -1), -1);
    // Row 4 is one past the end, but Gems already holds its limit of 4 rows, so the write is
    // refused.
    EXPECT_FALSE(k.SetRecordInt(weapon, "Gems", 4, 0, 1));
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 4);

    ASSERT_EQ(k.AddRecordRow(weapon, "Marks", -1), 0);
    // Row 1 is one past the single appended row, so this write adds the second and last row Marks
    // allows. Row 0's object cell stays null.
    ASSERT_TRUE(k.SetRecordObject(weapon, "Marks", 1, 0, bag));
    EXPECT_EQ(k.QueryRecordObject(weapon, "Marks", 1, 0), bag);
    EXPECT_TRUE(k.QueryRecordObject(weapon, "Marks", 0, 0).IsNull());

    // A record whose limit is out of reach still grows one row at a time.
    ASSERT_TRUE(k.AddClassRecord(classId, "Log", 1, 0x7FFFFFFF, false));
    const ObjectId logged = k.CreateObject(bag, "Weapon");
    // Each row is far beyond the current count of 0. Even 0x7FFFFFFE, which is still under the
    // limit, is refused because it is not one past the end.
    for (int row : {1000, 1000000, 0x7FFFFFFE}) {
        EXPECT_FALSE(k.SetRecordInt(logged, "Log", row, 0, 1)) << row;
    }
    EXPECT_EQ(k.GetRecordRows(logged, "Log"), 0);
}

// Creation order decides the walk, so the weapon from SetUp comes first. GetFirstChild restarts
// the cursor whatever it held, and the loop ends at the first id that does not exist.
TEST_F(KernelObjects, ChildrenAreWalkedInOrderAndFoundByName) {
    IKernel& k = kernel();
    const ObjectId second = server.CreateChild(bag, Server::kItemClass, u"Second");
    const ObjectId third = server.CreateChild(bag, Server::kItemClass, u"Third");
    std::vector<ObjectId> walked;
    ChildCursor cursor = 12345;  // whatever the caller had
    for (ObjectId child = k.GetFirstChild(bag, cursor); k.Exists(child);
         child = k.GetNextChild(bag, cursor)) {
        walked.push_back(child);
    }
    EXPECT_EQ(walked, (std::vector<ObjectId>{weapon, second, third}));
    // Once the walk has ended, further GetNextChild calls keep returning an id that does not
    // exist.
    EXPECT_FALSE(k.Exists(k.GetNextChild(bag, cursor)));  // stays at the end
    EXPECT_EQ(k.GetChild(bag, u"Third"), third);
    // Child names are matched case-sensitively.
    EXPECT_TRUE(k.GetChild(bag, u"third").IsNull());  // names are exact

    // Destroying the bag also destroys every child found by the walk.
    ASSERT_TRUE(server.DestroyObject(bag));
    for (const ObjectId& id : walked) EXPECT_FALSE(k.Exists(id));
}

TEST_F(KernelObjects, CreateObjectNeedsAKnownClassAndParent) {
    IKernel& k = kernel();
    // CreateObject gives the null id for an unknown class name, a null class name, a null parent,
    // or a parent serial that is not on this server.
    EXPECT_TRUE(k.CreateObject(bag, "NoSuchClass").IsNull());
    EXPECT_TRUE(k.CreateObject(bag, nullptr).IsNull());
    EXPECT_TRUE(k.CreateObject(ObjectId(), "Weapon").IsNull());
    EXPECT_TRUE(k.CreateObject(ObjectId(1, 999), "Weapon").IsNull());
    // A class declared after the first object still shapes later ones only.
    ASSERT_TRUE(k.AddClassProperty(classId, "Late", kTypeInt, false, ""));
    EXPECT_FALSE(k.FindAttr(weapon, "Late"));
    EXPECT_TRUE(k.FindAttr(k.CreateObject(bag, "Weapon"), "Late"));
}

TEST_F(KernelObjects, ClassDeclarationsRefuseBadInput) {
    IKernel& k = kernel();
    struct Case {
        const char* what;
        std::function<bool()> declare;
    };
    // Each case breaks exactly one argument. The counts checked after the loop, 5 properties and 2
    // records, show that no refused call left a partial entry behind. Types 0, kTypeBool and 7 are
    // refused, as are save kinds 4 and -1, 0 or 257 columns, and 0 rows.
    const Case cases[] = {
        {"unknown class id", [&] { return k.AddClassProperty(999, "X", kTypeInt, false, ""); }},
        {"class id 0", [&] { return k.AddClassRecord(0, "R", 1, 1, false); }},
        {"null name", [&] { return k.AddClassProperty(classId, nullptr, kTypeInt, false, ""); }},
        {"empty name", [&] { return k.AddClassProperty(classId, "", kTypeInt, false, ""); }},
        {"taken property", [&] { return k.AddClassProperty(classId, "Level", kTypeInt, false, ""); }},
        {"type 0", [&] { return k.AddClassProperty(classId, "X", 0, false, ""); }},
        {"type 1", [&] { return k.AddClassProperty(classId, "X", kTypeBool, false, ""); }},
        {"type 7", [&] { return k.AddClassPropertyEx(classId, "X", 7, "", true, true, true, ""); }},
        {"save kind 4", [&] { return k.AddClassPropertyWithSaveKind(classId, "X", kTypeInt, 4, ""); }},
        {"save kind -1", [&] { return k.AddClassRecordWithSaveKind(classId, "R", 1, 1, -1); }},
        {"taken record", [&] { return k.AddClassRecord(classId, "Gems", 1, 1, false); }},
        {"no columns", [&] { return k.AddClassRecord(classId, "R", 0, 1, false); }},
        {"too many columns", [&] { return k.AddClassRecord(classId, "R", 257, 1, false); }},
        {"no rows", [&] { return k.AddClassRecord(classId, "R", 1, 0, false); }},
        {"column type of unknown record", [&] { return k.SetClassRecordColType(classId, "R", 0, kTypeInt); }},
        {"column -1", [&] { return k.SetClassRecordColType(classId, "Gems", -1, kTypeInt); }},
        {"column past the end", [&] { return k.SetClassRecordColType(classId, "Gems", 3, kTypeInt); }},
        {"column type 9", [&] { return k.SetClassRecordColType(classId, "Gems", 0, 9); }},
        {"visible unknown record", [&] { return k.SetClassRecordVisible(classId, "R", "R"); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.declare()) << c.what;
    }
    const ClassDecl* decl = server.Classes().Get(classId);
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(decl->properties.size(), 5u);
    EXPECT_EQ(decl->records.size(), 2u);
    // DeclareClass returns 0 for a name already taken or an empty name. FindClass returns 0 for an
    // unknown name.
    EXPECT_EQ(server.DeclareClass("Weapon"), 0);
    EXPECT_EQ(server.DeclareClass(""), 0);
    EXPECT_EQ(server.FindClass("Weapon"), classId);
    EXPECT_EQ(server.FindClass("Nothing"), 0);
}

// Records are indexed in declaration order, so Gems is 0 and Marks is 1. A null visible name falls
// back to the record's own name.
TEST_F(KernelObjects, RecordVisibilityKeepsItsName) {
    ASSERT_TRUE(kernel().SetClassRecordVisible(classId, "Gems", "Gems"));
    ASSERT_TRUE(kernel().SetClassRecordVisible(classId, "Marks", nullptr));
    const ClassDecl* decl = server.Classes().Get(classId);
    ASSERT_NE(decl, nullptr);
    EXPECT_TRUE(decl->records[0].visible);
    EXPECT_EQ(decl->records[0].visibleName, "Gems");
    EXPECT_EQ(decl->records[1].visibleName, "Marks");
}

// Every operation given something it cannot use answers with its defined
// default and changes nothing.
TEST_F(KernelObjects, BadInputGetsTheDefaultAnswer) {
    IKernel& k = kernel();
    // Values that differ from the defaults let the checks at the end detect any change made by a
    // refused call.
    ASSERT_TRUE(k.SetAttrInt(weapon, "Level", 5));
    ASSERT_TRUE(k.SetAttrFloat(weapon, "Power", 1.5f));
    ASSERT_TRUE(k.SetRecordInt(weapon, "Gems", 0, 0, 3));
    // The id was valid once, so this checks that a destroyed object cannot be reached through its
    // old id.
    const ObjectId gone = server.CreateChild(bag, Server::kItemClass);
    ASSERT_TRUE(server.DestroyObject(gone));
    // The serial matches the weapon's but the ident differs, so a lookup has to compare both parts
    // of the id.
    const ObjectId otherServer(2, weapon.serial);  // the same number on server 2
    const ObjectId unknownIds[] = {ObjectId(), gone, otherServer, ObjectId(1, 0xFFFFFFFFu)};

    struct Case {
        const char* what;
        std::function<bool(const ObjectId&)> answersDefault;
    };
    // Each lambda returns true when the call gave its default. Those defaults are false, 0, a null
    // id, -1 from AddRecordRow, and empty text rather than a null pointer. GetAttrList empties the
    // list even when it fails, which is why one entry is put in first.
    const Case anyObject[] = {
        {"Exists", [&](const ObjectId& o) { return !k.Exists(o); }},
        {"GetObjectType", [&](const ObjectId& o) { return k.GetObjectType(o) == 0; }},
        {"GetParent", [&](const ObjectId& o) { return k.GetParent(o).IsNull(); }},
        {"GetChild", [&](const ObjectId& o) { return k.GetChild(o, u"Bag").IsNull(); }},
        {"GetFirstChild", [&](const ObjectId& o) { ChildCursor c = 0; return k.GetFirstChild(o, c).IsNull(); }},
        {"QueryAttrInt", [&](const ObjectId& o) { return k.QueryAttrInt(o, "Level") == 0; }},
        {"QueryAttrString", [&](const ObjectId& o) { const char* t = k.QueryAttrString(o, "Tag"); return t != nullptr && *t == '\0'; }},
        {"QueryAttrWideStr", [&](const ObjectId& o) { const char16_t* t = k.QueryAttrWideStr(o, "Title"); return t != nullptr && *t == u'\0'; }},
        {"SetAttrInt", [&](const ObjectId& o) { return !k.SetAttrInt(o, "Level", 1); }},
        {"GetAttrList", [&](const ObjectId& o) { CVarList l; l.AddInt(1); return !k.GetAttrList(o, l) && l.IsEmpty(); }},
        {"AddData", [&](const ObjectId& o) { return !k.AddData(o, "D", kTypeInt); }},
        {"GetRecordRows", [&](const ObjectId& o) { return k.GetRecordRows(o, "Gems") == 0; }},
        {"AddRecordRow", [&](const ObjectId& o) { return k.AddRecordRow(o, "Gems", -1) == -1; }},
        {"ClearRecord", [&](const ObjectId& o) { return !k.ClearRecord(o, "Gems"); }},
        {"SetRecordInt", [&](const ObjectId& o) { return !k.SetRecordInt(o, "Gems", 0, 0, 1); }},
        {"QueryRecordInt", [&](const ObjectId& o) { return k.QueryRecordInt(o, "Gems", 0, 0) == 0; }},
        {"CreateObject", [&](const ObjectId& o) { return k.CreateObject(o, "Weapon").IsNull(); }},
        {"SendToClient", [&](const ObjectId& o) { return !k.SendToClient(o, o, CVarList()); }},
        {"SysInfo", [&](const ObjectId& o) { return !k.SysInfo(o, 2, "1", CVarList()); }},
        {"SendCustomMessage", [&](const ObjectId& o) { return k.SendCustomMessage(o, o, CVarList()) == 0; }},
    };
    // Every case runs against every unknown id: null, destroyed, wrong ident, and the largest
    // serial.
    for (const ObjectId& id : unknownIds) {
        for (const Case& c : anyObject) {
            EXPECT_TRUE(c.answersDefault(id)) << c.what << " on " << id.ident << "." << id.serial;
        }
    }

    // The object is valid, but the name, type or index is bad. Mismatched reads return the default
    // instead of converting, and mismatched writes are refused. Only -1 means append, so -2 and 5
    // are refused. The past-end float write at row 3 has both the wrong type and a row beyond the
    // single existing one.
    const Case onWeapon[] = {
        {"unknown property read", [&](const ObjectId& o) { return k.QueryAttrInt(o, "Nope") == 0 && !k.FindAttr(o, "Nope"); }},
        {"null property name", [&](const ObjectId& o) { return k.QueryAttrFloat(o, nullptr) == 0.0f && k.GetAttrType(o, nullptr) == 0; }},
        {"unknown property write", [&](const ObjectId& o) { return !k.SetAttrInt(o, "Nope", 1); }},
        {"int read of a float", [&](const ObjectId& o) { return k.QueryAttrInt(o, "Power") == 0; }},
        {"float read of an int", [&](const ObjectId& o) { return k.QueryAttrFloat(o, "Level") == 0.0f; }},
        {"text read of an int", [&](const ObjectId& o) { return std::string(k.QueryAttrString(o, "Level")).empty(); }},
        {"object read of an int", [&](const ObjectId& o) { return k.QueryAttrObject(o, "Level").IsNull(); }},
        {"int write to a float", [&](const ObjectId& o) { return !k.SetAttrInt(o, "Power", 9); }},
        {"text write to an int", [&](const ObjectId& o) { return !k.SetAttrString(o, "Level", "9"); }},
        {"wide write to narrow", [&](const ObjectId& o) { return !k.SetAttrWideStr(o, "Tag", u"x"); }},
        {"unknown data", [&](const ObjectId& o) { return k.QueryDataInt(o, "Nope") == 0 && k.GetDataType(o, "Nope") == 0; }},
        {"null data name", [&](const ObjectId& o) { return !k.AddData(o, nullptr, kTypeInt); }},
        {"unknown record", [&](const ObjectId& o) { return !k.FindRecord(o, "Nope") && k.GetRecordCols(o, "Nope") == 0; }},
        {"unknown record row", [&](const ObjectId& o) { return k.AddRecordRow(o, "Nope", -1) == -1; }},
        {"null record name", [&](const ObjectId& o) { return !k.SetRecordInt(o, nullptr, 0, 0, 1); }},
        {"row -1 read", [&](const ObjectId& o) { return k.QueryRecordInt(o, "Gems", -1, 0) == 0; }},
        {"row past end read", [&](const ObjectId& o) { return k.QueryRecordInt(o, "Gems", 1, 0) == 0; }},
        {"column past end read", [&](const ObjectId& o) { return std::string(k.QueryRecordString(o, "Gems", 0, 3)).empty(); }},
        {"column -1 type", [&](const ObjectId& o) { return k.GetRecordColType(o, "Gems", -1) == 0; }},
        {"row -1 write", [&](const ObjectId& o) { return !k.SetRecordInt(o, "Gems", -1, 0, 1); }},
        {"column past end write", [&](const ObjectId& o) { return !k.SetRecordInt(o, "Gems", 0, 3, 1); }},
        {"wrong cell type write", [&](const ObjectId& o) { return !k.SetRecordInt(o, "Gems", 0, 1, 1); }},
        {"wrong cell type past end", [&](const ObjectId& o) { return !k.SetRecordFloat(o, "Gems", 3, 0, 1.0f); }},
        {"wrong cell type read", [&](const ObjectId& o) { return k.QueryRecordFloat(o, "Gems", 0, 0) == 0.0f; }},
        {"insert past the end", [&](const ObjectId& o) { return k.AddRecordRow(o, "Gems", 5) == -1; }},
        {"insert at -2", [&](const ObjectId& o) { return k.AddRecordRow(o, "Gems", -2) == -1; }},
        {"child by null name", [&](const ObjectId& o) { return k.GetChild(o, nullptr).IsNull(); }},
    };
    for (const Case& c : onWeapon) {
        EXPECT_TRUE(c.answersDefault(weapon)) << c.what;
    }
    // Nothing above changed the object.
    EXPECT_EQ(k.QueryAttrInt(weapon, "Level"), 5);
    EXPECT_EQ(k.QueryAttrFloat(weapon, "Power"), 1.5f);
    // Tag is still empty, so the wide-string write to the narrow property did not land.
    EXPECT_STREQ(k.QueryAttrString(weapon, "Tag"), "");
    // Still one row, so no refused write at row -1 or past the end grew the record.
    EXPECT_EQ(k.GetRecordRows(weapon, "Gems"), 1);
    EXPECT_EQ(k.QueryRecordInt(weapon, "Gems", 0, 0), 3);
    CVarList data;
    // Still empty, because the AddData call with a null name added nothing.
    k.GetDataList(weapon, data);
    EXPECT_TRUE(data.IsEmpty());
}

// An object read just before it goes is not found afterwards, however it goes.
TEST(ServerObjectsGone, AnObjectReadJustBeforeItGoesIsNotFoundAfter) {
    // Each case removes the object being read, or something it depends on, in a different way.
    // readsPlayer chooses whether the read is on the player or on the box inside it.
    struct Case {
        const char* what;
        std::function<void(World&, Server&, const ObjectId& player, const ObjectId& box)> removal;
        bool readsPlayer;  // else the box inside the player
    };
    const Case cases[] = {
        {"the object destroyed", [](World&, Server& s, const ObjectId&, const ObjectId& box) {
             EXPECT_TRUE(s.DestroyObject(box));
         }, false},
        {"its parent destroyed", [](World&, Server& s, const ObjectId& player, const ObjectId&) {
             EXPECT_TRUE(s.DestroyObject(player));
         }, false},
        {"a player destroyed (logged out)", [](World&, Server& s, const ObjectId& player, const ObjectId&) {
             EXPECT_TRUE(s.DestroyObject(player));
         }, true},
        {"its player logged out", [](World& w, Server&, const ObjectId&, const ObjectId&) {
             EXPECT_TRUE(w.Logout(u"Ann"));
         }, false},
        {"a player moved to another server", [](World& w, Server&, const ObjectId&, const ObjectId&) {
             EXPECT_FALSE(w.MovePlayer(u"Ann", *w.GetServer(2)).IsNull());
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh world, so one removal cannot affect the next. A second server is
        // there as the target for MovePlayer.
        World world;
        Server& one = world.AddServer();
        world.AddServer();
        const ObjectId player = one.CreatePlayer(u"Ann");
        const ObjectId box = one.CreateChild(player, Server::kContainerClass, u"Box");
        ASSERT_TRUE(one.PutInt(box, "Level", 7));
        ASSERT_TRUE(one.PutInt(player, "Level", 9));
        const ObjectId read = c.readsPlayer ? player : box;
        IKernel& k = one;
        // The read must succeed before removal, so that the later 0 shows the object is gone
        // rather than the property never having been set.
        ASSERT_EQ(k.QueryAttrInt(read, "Level"), c.readsPlayer ? 9 : 7);
        ASSERT_TRUE(k.Exists(read));

        c.removal(world, one, player, box);
        // Every lookup by the old id now fails, including after a move, where the player still
        // exists on server 2 but the id on server one no longer resolves.
        EXPECT_FALSE(k.Exists(read));
        EXPECT_FALSE(k.FindAttr(read, "Level"));
        EXPECT_EQ(k.QueryAttrInt(read, "Level"), 0);
        EXPECT_EQ(k.GetObjectType(read), kObjectNone);
        CVarList names;
        EXPECT_FALSE(k.GetAttrList(read, names));
    }
}

// A player object has type kObjectPlayer and a wide Name property. CreatePlayer refuses a taken
// name and the empty name. The name stays taken after logout, and the check is case-sensitive.
TEST(ServerPlayers, ASecondPlayerWithATakenNameIsRefused) {
    Server server;
    const ObjectId alice = server.CreatePlayer(u"Alice");
    ASSERT_FALSE(alice.IsNull());
    EXPECT_EQ(server.GetObjectType(alice), kObjectPlayer);
    EXPECT_EQ(std::u16string(server.QueryAttrWideStr(alice, "Name")), u"Alice");
    EXPECT_TRUE(server.CreatePlayer(u"Alice").IsNull());
    EXPECT_TRUE(server.CreatePlayer(u"").IsNull());
    ASSERT_TRUE(server.GetWorld().Logout(u"Alice"));
    EXPECT_TRUE(server.CreatePlayer(u"Alice").IsNull());  // offline, but the name is hers
    EXPECT_FALSE(server.CreatePlayer(u"alice").IsNull());  // names are exact
}

// Set followed by the decoders must give back every field. The cases include a leap day, both year
// bounds 1 and 9999, and 2100-03-01, where 2100 is not a leap year. Whole days up to year 9999,
// roughly 2.9 million, stay far below 16777216, where floats stop holding every integer exactly.
TEST(GameCalendarTest, SetGetAndDecodeAgree) {
    struct Case {
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {2000, 1, 1, 0, 0, 0},  {2011, 11, 9, 14, 5, 0}, {2000, 2, 29, 23, 59, 59},
        {1999, 12, 31, 12, 0, 1}, {1, 1, 1, 0, 0, 0},     {9999, 12, 31, 23, 59, 59},
        {1970, 1, 1, 0, 0, 0},  {2100, 3, 1, 6, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        Server server;
        ASSERT_TRUE(server.Calendar().Set(c.year, c.month, c.day, c.hour, c.minute, c.second));
        // Starting at -1 means a Get that wrote nothing would be caught.
        float date = -1, time = -1;
        server.GetGameDateTime(date, time);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        server.DecodeGameDate(date, y, mo, d);
        server.DecodeGameTime(time, h, mi, s);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(mo, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(h, c.hour);
        EXPECT_EQ(mi, c.minute);
        EXPECT_EQ(s, c.second);
    }
}

// The default calendar is 2000-01-01 at midnight, so date and time both read 0. The time part
// counts seconds, so 1 a.m. gives 3600.
TEST(GameCalendarTest, DateValueCountsDaysFrom2000) {
    GameCalendar calendar;
    float date = -1, time = -1;
    calendar.Get(date, time);
    EXPECT_EQ(date, 0.0f);
    EXPECT_EQ(time, 0.0f);
    ASSERT_TRUE(calendar.Set(2000, 3, 1, 1, 0, 0));
    calendar.Get(date, time);
    EXPECT_EQ(date, 60.0f);  // January 31 + leap February 29
    EXPECT_EQ(time, 3600.0f);
}

// Advance takes seconds. 23:59:30 plus 45 crosses into the new year at 00:00:15. Then minus 86400
// goes back to 2011-12-31 00:00:15, and minus 16 more reaches 23:59:59 the day before.
TEST(GameCalendarTest, AdvanceCrossesDaysBothWays) {
    GameCalendar calendar;
    ASSERT_TRUE(calendar.Set(2011, 12, 31, 23, 59, 30));
    calendar.Advance(45);
    float date = 0, time = 0;
    calendar.Get(date, time);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    GameCalendar::DecodeDate(date, y, mo, d);
    GameCalendar::DecodeTime(time, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2012, 1, 1, 0, 0, 15}));
    calendar.Advance(-86400 - 16);
    calendar.Get(date, time);
    GameCalendar::DecodeDate(date, y, mo, d);
    GameCalendar::DecodeTime(time, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2011, 12, 30, 23, 59, 59}));
}

// The refused dates are: 2001 and 1900 have no February 29 (1900 is divisible by 100 but not 400),
// there is no month 13, April has no 31st, there is no year 0, and hour 24 and minute 60 are out
// of range. Each refused Set leaves the calendar unchanged.
TEST(GameCalendarTest, ImpossibleDatesAndValuesAreRefused) {
    GameCalendar calendar;
    EXPECT_FALSE(calendar.Set(2001, 2, 29, 0, 0, 0));
    EXPECT_FALSE(calendar.Set(1900, 2, 29, 0, 0, 0));
    EXPECT_FALSE(calendar.Set(2011, 13, 1, 0, 0, 0));
    EXPECT_FALSE(calendar.Set(2011, 4, 31, 0, 0, 0));
    EXPECT_FALSE(calendar.Set(0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(calendar.Set(2011, 1, 1, 24, 0, 0));
    EXPECT_FALSE(calendar.Set(2011, 1, 1, 0, 60, 0));
    float date = -1, time = -1;
    calendar.Get(date, time);
    EXPECT_EQ(date, 0.0f);  // unchanged

    // NaN, infinity and ±1e9 days, which lie far outside years 1 to 9999, all decode to zero
    // fields.
    const float badDates[] = {std::nanf(""), INFINITY, -1.0e9f, 1.0e9f};
    for (float bad : badDates) {
        int y = -1, mo = -1, d = -1;
        GameCalendar::DecodeDate(bad, y, mo, d);
        EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{0, 0, 0})) << bad;
    }
    int h = -1, mi = -1, s = -1;
    GameCalendar::DecodeTime(std::nanf(""), h, mi, s);
    EXPECT_EQ((std::vector<int>{h, mi, s}), (std::vector<int>{0, 0, 0}));
    GameCalendar::DecodeTime(-1.0f, h, mi, s);  // one second before midnight
    EXPECT_EQ((std::vector<int>{h, mi, s}), (std::vector<int>{23, 59, 59}));
}

}  // namespace
