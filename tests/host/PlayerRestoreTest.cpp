// A player's object tree going out with a logout and coming back with a
// login or a move: object ids held in properties, data entries and record
// cells must lead to the restored objects, not to the ids that died with
// the logout.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

// How the player leaves and comes back: a logout then a login, or a move.
enum class Return { LogoutLogin, Move };

struct Trip {
    const char* name;
    Return how;
    std::vector<int> servers;  // where the player comes back, trip by trip
};
void PrintTo(const Trip& trip, std::ostream* os) { *os << trip.name; }

// Erin on server 1 carries an "EquipBox" with a sword and a shield. Her
// "EquipBox" property, the box's "Items" record, her "Target" data entry
// and the sword's "Owner" all hold ids inside her tree; "Home" holds a
// scene of server 1, outside it; "Spare" holds the null id.
class PlayerRestore : public ::testing::TestWithParam<Trip> {
protected:
    void SetUp() override {
        erin = s1.CreatePlayer(u"Erin");
        box = s1.CreateChild(erin, Server::kContainerClass, u"EquipBox");
        sword = s1.CreateChild(box, Server::kItemClass);
        shield = s1.CreateChild(box, Server::kItemClass);
        home = s1.CreateChild(ObjectId(), "scene", u"Town");
        ASSERT_FALSE(sword.IsNull() || shield.IsNull() || home.IsNull());
        ASSERT_TRUE(s1.PutString(sword, "WorldUID", "S-1"));
        ASSERT_TRUE(s1.PutString(shield, "WorldUID", "S-2"));
        ASSERT_TRUE(s1.PutObject(sword, "Owner", erin));
        ASSERT_TRUE(s1.PutObject(erin, "EquipBox", box));
        ASSERT_TRUE(s1.PutObject(erin, "Home", home));
        ASSERT_TRUE(s1.PutObject(erin, "Spare", ObjectId()));
        ASSERT_TRUE(s1.AddData(erin, "Target", kTypeObject));
        ASSERT_TRUE(s1.SetDataObject(erin, "Target", shield));
        RecordShape items;
        items.name = "Items";
        items.columnTypes = {kTypeObject, kTypeInt};
        items.maxRows = 8;
        ASSERT_TRUE(s1.AddRecord(box, items));
        ASSERT_TRUE(s1.SetRecordObject(box, "Items", 0, 0, sword));
        ASSERT_TRUE(s1.SetRecordInt(box, "Items", 0, 1, 1));
        ASSERT_TRUE(s1.SetRecordObject(box, "Items", 1, 0, shield));
        ASSERT_TRUE(s1.SetRecordInt(box, "Items", 1, 1, 2));
    }

    // Sends Erin away and back as the trip says; her object, or null.
    ObjectId Travel(const Trip& trip) {
        ObjectId now;
        for (int number : trip.servers) {
            Server& to = *world.GetServer(number);
            if (trip.how == Return::Move) {
                now = world.MovePlayer(u"Erin", to);
            } else {
                if (!world.Logout(u"Erin")) return ObjectId();
                now = world.Login(u"Erin", to);
            }
            if (now.IsNull()) return now;
        }
        return now;
    }

    World world;
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();
    ObjectId erin, box, sword, shield, home;
};

TEST_P(PlayerRestore, ObjectIdsInsideTheTreeLeadToTheRestoredObjects) {
    const Trip& trip = GetParam();
    const ObjectId player = Travel(trip);
    ASSERT_FALSE(player.IsNull());
    Server& k = *world.GetServer(trip.servers.back());
    ASSERT_EQ(k.FindPlayer(u"Erin"), player);

    // The restored tree, found by structure alone.
    const ObjectId newBox = k.GetChild(player, u"EquipBox");
    ChildCursor cursor = 0;
    const ObjectId newSword = k.GetFirstChild(newBox, cursor);
    const ObjectId newShield = k.GetNextChild(newBox, cursor);
    ASSERT_TRUE(k.Exists(newBox));
    ASSERT_STREQ(k.QueryAttrString(newSword, "WorldUID"), "S-1");
    ASSERT_STREQ(k.QueryAttrString(newShield, "WorldUID"), "S-2");

    EXPECT_EQ(k.QueryAttrObject(player, "EquipBox"), newBox);
    EXPECT_EQ(k.QueryDataObject(player, "Target"), newShield);
    EXPECT_EQ(k.QueryAttrObject(newSword, "Owner"), player);
    ASSERT_EQ(k.GetRecordRows(newBox, "Items"), 2);
    const char* const uids[] = {"S-1", "S-2"};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE("Items row " + std::to_string(row));
        const ObjectId item = k.QueryRecordObject(newBox, "Items", row, 0);
        EXPECT_TRUE(k.Exists(item));
        EXPECT_EQ(k.GetParent(item), newBox);
        EXPECT_STREQ(k.QueryAttrString(item, "WorldUID"), uids[row]);
        EXPECT_EQ(k.QueryRecordInt(newBox, "Items", row, 1), row + 1);
    }

    // Ids outside the tree are kept as they were: the scene lives on
    // server 1 only, so from another server it does not exist.
    EXPECT_EQ(k.QueryAttrObject(player, "Home"), home);
    EXPECT_EQ(k.Exists(home), trip.servers.back() == 1);
    EXPECT_TRUE(k.QueryAttrObject(player, "Spare").IsNull());
}

INSTANTIATE_TEST_SUITE_P(
    Trips, PlayerRestore,
    ::testing::Values(Trip{"LoginOnTheSameServer", Return::LogoutLogin, {1}},
                      Trip{"LoginOnTheOtherServer", Return::LogoutLogin, {2}},
                      Trip{"LoginTwice", Return::LogoutLogin, {1, 1}},
                      Trip{"MoveToTheOtherServer", Return::Move, {2}},
                      Trip{"MoveThereAndBack", Return::Move, {2, 1}}),
    [](const ::testing::TestParamInfo<Trip>& info) { return std::string(info.param.name); });

}  // namespace
