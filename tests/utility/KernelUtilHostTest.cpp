// The kernel utilities driving the reference host: classes declared from
// definition files, objects filled from data files, object state saved to a
// list and restored into a fresh object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVarList.h"
#include "Extern.h"
#include "KernelWrapper.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "TextConversion.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace refhost;

class KernelUtilHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash matters, because the wrapper appends the file name straight onto the
        // resource path, as PathIsResourcePathFollowedByFileName shows.
        server.SetResourcePath(LOOK_TEST_DATA_DIR "/kernelutil/");
        for (const char* name : {"hero", "pet", "gem"}) {
            // Declaring the name first gives the id that OnCreateClassFromXml fills. A zero id
            // means the server refused the name, and nothing further can be declared for it.
            const int classId = server.DeclareClass(name);
            ASSERT_NE(classId, 0) << name;
            // The definition file name comes from the class name, so "pet" gives "pet_class.xml",
            // looked up under the resource path set above.
            ASSERT_TRUE(OnCreateClassFromXml(k, classId, (std::string(name) + "_class.xml").c_str()))
                << name;
        }
        // A clean declaration writes no trace output. Asserting this here keeps a declaration
        // refusal from being mistaken for output of the test that follows.
        ASSERT_THAT(server.TraceLines(), IsEmpty());
        // The null ObjectId as parent makes the hero a top-level object. Every test starts from
        // this hero with its properties still at their defaults.
        hero = server.CreateChild(ObjectId(), "hero");
        ASSERT_FALSE(hero.IsNull());
    }
    // The whole state of an object, objects and unsaved values included.
    std::string State(const ObjectId& object) {
        // The two true flags include object values and unsaved values. Two objects therefore
        // compare equal exactly when their complete saved lists format to the same text.
        CVarList list;
        EXPECT_TRUE(SaveObjectToList(k, object, list, true, true));
        return FormatVarList(list);
    }

    Server server;
    // Members are initialised in declaration order, so server is fully constructed before Kernel()
    // is called on it here.
    IKernel* k = server.Kernel();
    ObjectId hero;
};

TEST_F(KernelUtilHost, ClassDeclaredFromXml) {
    const GameObject* object = server.FindObject(hero);
    ASSERT_NE(object, nullptr);
    std::vector<std::string> names;
    // Each property becomes "name:type:saveKind", with ":public" appended for public ones.
    // Comparing the whole vector checks declaration order, type code and save kind in one
    // expectation.
    for (const Property& p : object->properties.Entries()) {
        names.push_back(p.name + ":" + std::to_string(p.value.type) + ":" +
                        std::to_string(p.flags.saveKind) + (p.flags.isPublic ? ":public" : ""));
    }
    // The type codes match GetTypeByName: 2 int, 3 float, 4 string, 5 wstring, 6 object.
    // "Name:4:1:public" is therefore a public string property with save kind 1, and Temp is the
    // save kind 0 property that later tests treat as not saved.
    EXPECT_THAT(names, ElementsAre("Level:2:1", "Speed:3:2", "Name:4:1:public", "Title:5:3",
                                   "Pet:6:1", "Temp:2:0"));
    const Record* bag = object->records.Find("Bag");
    ASSERT_NE(bag, nullptr);
    // The column types are object, int and wstring, which are the kinds of cell read back from the
    // Bag rows in the load test.
    EXPECT_THAT(bag->Shape().columnTypes, ElementsAre(6, 2, 5));
    EXPECT_EQ(bag->Shape().maxRows, 10);
    EXPECT_TRUE(bag->Shape().visible);
    const Record* skills = object->records.Find("Skills");
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(skills->Shape().saveKind, 2);
}

TEST_F(KernelUtilHost, RedeclaringIsRefusedAndReportedInGbk) {
    // gem was already declared once in SetUp, so the second declaration runs against a class that
    // has its properties already.
    const int classId = server.FindClass("gem");
    // The call still returns true. A refused property is reported and the declaration goes on
    // rather than failing.
    ASSERT_TRUE(OnCreateClassFromXml(k, classId, "gem_class.xml"));
    std::vector<std::u16string> traced;
    // Trace lines carry GBK bytes. Decoding them with code page 936 lets the expectation be
    // written as UTF-16 text.
    for (const std::string& line : server.TraceLines()) traced.push_back(ToWideText(line, 936));
    // One refusal gives one message and one position line. The message names the file and the
    // refused property id.
    EXPECT_THAT(traced, ElementsAre(u"OnCreateClassFromXml失败: xml=gem_class.xml, id=Carat",
                                    u"..\\Utility\\KernelWrapper (185)"));
    // Each report is sent to both Trace and Echo with identical text.
    EXPECT_EQ(server.EchoLines(), server.TraceLines());
}

TEST_F(KernelUtilHost, ObjectLoadedFromXmlWithNestedObjectsAndRows) {
    // hero_data.xml sets the hero's properties, creates nested objects and appends record rows,
    // all checked below.
    ASSERT_TRUE(LoadObjectFromXml(k, hero, "hero_data.xml"));
    EXPECT_EQ(k->QueryAttrInt(hero, "Level"), 12);
    EXPECT_EQ(k->QueryAttrFloat(hero, "Speed"), 2.5f);
    EXPECT_STREQ(k->QueryAttrString(hero, "Name"), "ann");
    EXPECT_EQ(std::u16string(k->QueryAttrWideStr(hero, "Title")), u"中文");
    EXPECT_EQ(k->QueryAttrInt(hero, "Temp"), 9);
    EXPECT_FALSE(k->FindAttr(hero, "Unknown"));

    // The pet was made by CreateObject under the hero and filled from the element.
    const ObjectId pet = k->QueryAttrObject(hero, "Pet");
    ASSERT_FALSE(pet.IsNull());
    EXPECT_EQ(k->GetParent(pet), hero);
    EXPECT_STREQ(k->QueryAttrString(pet, "Kind"), "cat");
    EXPECT_EQ(k->QueryAttrInt(pet, "Age"), 0);  // "three" is no number
    ASSERT_EQ(k->GetRecordRows(pet, "Tricks"), 2);
    // Row index 1 is the second of the two Tricks rows.
    EXPECT_STREQ(k->QueryRecordString(pet, "Tricks", 1, 0), "roll");

    ASSERT_EQ(k->GetRecordRows(hero, "Bag"), 2);
    // Column 0 of a Bag row holds an object created from that row's element.
    const ObjectId gem = k->QueryRecordObject(hero, "Bag", 0, 0);
    ASSERT_FALSE(gem.IsNull());
    EXPECT_EQ(k->QueryAttrFloat(gem, "Carat"), 1.25f);
    EXPECT_EQ(k->QueryRecordInt(hero, "Bag", 0, 1), 4);
    EXPECT_EQ(std::u16string(k->QueryRecordWideStr(hero, "Bag", 0, 2)), u"宝石");
    // Unknown class: the null id goes into the cell; a column without Value is empty.
    EXPECT_TRUE(k->QueryRecordObject(hero, "Bag", 1, 0).IsNull());
    // A negative integer cell is read back as written.
    EXPECT_EQ(k->QueryRecordInt(hero, "Bag", 1, 1), -3);
    EXPECT_EQ(std::u16string(k->QueryRecordWideStr(hero, "Bag", 1, 2)), u"");
    // A record that gets no rows keeps zero rows after the load.
    EXPECT_EQ(k->GetRecordRows(hero, "Skills"), 0);
    // The whole load echoes nothing, including for the Bag row whose object class is unknown.
    EXPECT_THAT(server.EchoLines(), IsEmpty());

    // Loading again overwrites the properties and appends the rows once more.
    ASSERT_TRUE(LoadObjectFromXml(k, hero, "hero_data.xml"));
    // Two rows from the first load plus two from the second give 4. The properties are simply
    // overwritten with the same values.
    EXPECT_EQ(k->GetRecordRows(hero, "Bag"), 4);
    EXPECT_EQ(k->QueryAttrInt(hero, "Level"), 12);
}

TEST_F(KernelUtilHost, UnreadableDataFilesChangeNothing) {
    // The state before the attempts is captured, so partial writes to properties, data or rows
    // would show up in the comparison below.
    const std::string before = State(hero);
    const std::size_t objects = server.ObjectCount();
    for (const char* file :
         {"missing.xml", "empty.xml", "truncated.xml", "not_xml.xml", "cut_utf8.xml", ""}) {
        EXPECT_FALSE(LoadObjectFromXml(k, hero, file)) << file;
    }
    // A well-formed file without an object root counts as success but changes nothing.
    EXPECT_TRUE(LoadObjectFromXml(k, hero, "no_object.xml"));
    EXPECT_EQ(State(hero), before);
    // An unchanged object count shows that no nested objects were created and left behind by a
    // failed load.
    EXPECT_EQ(server.ObjectCount(), objects);
}

TEST_F(KernelUtilHost, SavedStateRestoresIntoAFreshObject) {
    ASSERT_TRUE(LoadObjectFromXml(k, hero, "hero_data.xml"));
    // Gold (type 2, int) and Motto (type 5, wstring) are runtime data rather than class
    // properties, so the round trip must carry them separately from the properties.
    ASSERT_TRUE(k->AddData(hero, "Gold", 2));
    ASSERT_TRUE(k->SetDataInt(hero, "Gold", 250));
    ASSERT_TRUE(k->AddData(hero, "Motto", 5));
    ASSERT_TRUE(k->SetDataWideStr(hero, "Motto", u"onward"));

    CVarList saved;
    // Both flags are true, so objects and unsaved values are included in the save.
    ASSERT_TRUE(SaveObjectToList(k, hero, saved, true, true));

    const ObjectId copy = server.CreateChild(ObjectId(), "hero");
    ASSERT_TRUE(k->AddRecordRow(copy, "Bag", -1) >= 0);  // stale rows are replaced
    // Without replacing the stale row, the copy would hold three Bag rows and the State comparison
    // below would fail.
    ASSERT_TRUE(LoadObjectFromList(k, copy, saved));
    EXPECT_THAT(server.EchoLines(), IsEmpty());
    // The whole saved state of the copy equals the original's, including data, properties and
    // rows.
    EXPECT_EQ(State(copy), State(hero));
    EXPECT_EQ(k->QueryDataInt(copy, "Gold"), 250);
    // The cell holds the same object id. Restoring copies ids, so both heroes refer to the gem
    // created by the hero's load instead of a new gem.
    EXPECT_EQ(k->QueryRecordObject(copy, "Bag", 0, 0), k->QueryRecordObject(hero, "Bag", 0, 0));
}

TEST_F(KernelUtilHost, SavedStateWithoutObjectsOrUnsavedValues) {
    ASSERT_TRUE(LoadObjectFromXml(k, hero, "hero_data.xml"));
    CVarList saved;
    ASSERT_TRUE(SaveObjectToList(k, hero, saved, false, false));
    // Pet (object) and Temp (not saved) are left out; the Bag's object cells
    // are written as empty strings and read back as the null id.
    EXPECT_EQ(saved.GetInt(0), 4);
    const ObjectId copy = server.CreateChild(ObjectId(), "hero");
    ASSERT_TRUE(LoadObjectFromList(k, copy, saved));
    EXPECT_EQ(k->QueryAttrInt(copy, "Level"), 12);
    // The hero's Temp was 9, but it was not carried over, so the copy keeps its default of 0.
    EXPECT_EQ(k->QueryAttrInt(copy, "Temp"), 0);
    EXPECT_TRUE(k->QueryAttrObject(copy, "Pet").IsNull());
    ASSERT_EQ(k->GetRecordRows(copy, "Bag"), 2);
    EXPECT_TRUE(k->QueryRecordObject(copy, "Bag", 0, 0).IsNull());
    // Non-object cells of the Bag rows survive a save without objects.
    EXPECT_EQ(k->QueryRecordInt(copy, "Bag", 0, 1), 4);
}

TEST_F(KernelUtilHost, RestoringIntoAnotherClassReportsMissingNames) {
    ASSERT_TRUE(LoadObjectFromXml(k, hero, "hero_data.xml"));
    CVarList saved;
    ASSERT_TRUE(SaveObjectToList(k, hero, saved, true, true));
    const ObjectId gem = server.CreateChild(ObjectId(), "gem");
    // Restoring into a class that lacks the names still returns true. Each missing name is echoed
    // instead of failing the restore.
    ASSERT_TRUE(LoadObjectFromList(k, gem, saved));
    const std::vector<std::string> echoed = server.EchoLines();
    // Six property names the gem lacks, then the first record name, once.
    ASSERT_EQ(echoed.size(), 14u);
    EXPECT_EQ(echoed[0], "Property Level can't be found!");
    EXPECT_EQ(echoed[1], "..\\Utility\\Extern (691)");
    EXPECT_EQ(echoed[12], "Record Bag can't be found!");
    EXPECT_EQ(echoed[13], "..\\Utility\\Extern (809)");
}

TEST_F(KernelUtilHost, AncestorsAndTypedAccessOnHostObjects) {
    ASSERT_TRUE(LoadObjectFromXml(k, hero, "hero_data.xml"));
    const ObjectId player = server.CreatePlayer(u"Ann");
    ASSERT_FALSE(player.IsNull());
    // bagItem is a hero-class object placed under the player. The gem is then created under it
    // through the kernel's CreateObject.
    const ObjectId bagItem = server.CreateChild(player, "hero");
    const ObjectId gem = k->CreateObject(bagItem, "gem");
    ASSERT_FALSE(gem.IsNull());
    // The search walks up parent by parent, so the player is found two levels above the gem.
    EXPECT_EQ(FindAncestorOfType(k, gem, kObjectPlayer), player);
    EXPECT_EQ(FindAncestorOfType(k, gem, kObjectItem), bagItem);
    // No scene lies above the player, so the walk reaches the top and returns the null id.
    EXPECT_TRUE(FindAncestorOfType(k, gem, kObjectScene).IsNull());

    EXPECT_TRUE(SetAttrFromText(k, hero, "Speed", "3.75"));
    // Float properties are formatted with six decimals, so "3.75" comes back as "3.750000".
    EXPECT_EQ(GetAttrAsText(k, hero, "Speed"), "3.750000");
    // ChangeAttr applies "+" with operand 3 to Level, taking it from 12 to 15. CheckAttr then
    // confirms the new value.
    EXPECT_TRUE(ChangeAttr(k, hero, "Level", "+", "3"));
    EXPECT_TRUE(CheckAttr(k, hero, "Level", "==", "15"));
    EXPECT_TRUE(CheckAttr(k, hero, "Pet", "!=", FormatObjectId(k->QueryAttrObject(hero, "Pet")).c_str()));
}

}  // namespace
