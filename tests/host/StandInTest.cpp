// The stand-ins of the sibling modules, called through their interfaces as
// the look module calls them.
#include <gtest/gtest.h>

#include <string>

#include "CVarList.h"
#include "KernelBase.h"
#include "host/Server.h"
#include "ValueHolder.h"
#include "host/World.h"

using namespace refhost;

namespace {

// Fixture with one Server carrying all the modules InstallStandIns adds, and player Ann holding a
// "ToolBox" with two items, cup and pot. Their properties of mixed types are what the description
// and search tests read. Ann is id 1.1 and the box 1.2, as the "Owner=1.1" text and the
// ObjectId(1, 2) search below show.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        // Must run before items() or containers() are used, because those helpers look the modules
        // up by name. With no argument every module is installed, unlike the chosen set in
        // StandInInstall.
        server.InstallStandIns();
        player = server.CreatePlayer(u"Ann");
        box = server.CreateChild(player, Server::kContainerClass, u"ToolBox");
        cup = server.CreateChild(box, Server::kItemClass);
        // Only cup gets a "Name" and a "Price"; pot's description relies on their absence.
        server.PutWideStr(cup, "Name", u"Cup");
        server.PutString(cup, "WorldUID", "C-1");
        server.PutInt(cup, "Level", 3);
        server.PutFloat(cup, "Weight", 0.5f);
        server.PutWideStr(cup, "Maker", u"Bo");
        server.PutInt(cup, "Price", 20);
        server.PutObject(cup, "Owner", player);
        pot = server.CreateChild(box, Server::kItemClass);
        server.PutString(pot, "WorldUID", "P-22");
        server.PutInt(pot, "Level", 10);
        server.PutFloat(pot, "Weight", 2.0f);
        server.PutWideStr(pot, "Maker", u"Cy");
        // Pot's "Owner" is the box, not the player, so an object search on "Owner" can tell the
        // two items apart.
        server.PutObject(pot, "Owner", box);
    }

    // The cast assumes the module under that name has this interface; a missing module would give
    // a null pointer that is then dereferenced, so these helpers need SetUp's full install.
    IItemBaseSystem& items() { return *static_cast<IItemBaseSystem*>(server.GetLogicModule(kItemBaseSystemName)); }
    IContainerBaseSystem& containers() {
        return *static_cast<IContainerBaseSystem*>(server.GetLogicModule(kContainerBaseSystemName));
    }

    Server server;
    ObjectId player, box, cup, pot;
};

// Cuts at the first NUL: DescribeItem ends its text with a terminator and leaves the rest of the
// buffer in place, so whatever follows is ignored.
std::string UpToNul(const std::string& buffer) { return std::string(buffer.c_str()); }

// A kernel other than the host's own that passes the reads a description
// makes on to a server: the stand-in must describe through it as it does
// through the server itself.
class ForwardingKernel : public KernelBase {
public:
    // Keeps a reference, so the Server must outlive this kernel. Only existence and attribute
    // reads are forwarded; every other call keeps KernelBase's behaviour.
    explicit ForwardingKernel(Server& server) : server_(server) {}
    bool Exists(const ObjectId& id) override { return server_.Exists(id); }
    int GetAttrType(const ObjectId& id, const char* name) override { return server_.GetAttrType(id, name); }
    bool GetAttrList(const ObjectId& id, IVarList& names) override { return server_.GetAttrList(id, names); }
    std::int32_t QueryAttrInt(const ObjectId& id, const char* name) override { return server_.QueryAttrInt(id, name); }
    float QueryAttrFloat(const ObjectId& id, const char* name) override { return server_.QueryAttrFloat(id, name); }
    const char* QueryAttrString(const ObjectId& id, const char* name) override {
        return server_.QueryAttrString(id, name);
    }
    const char16_t* QueryAttrWideStr(const ObjectId& id, const char* name) override {
        return server_.QueryAttrWideStr(id, name);
    }
    ObjectId QueryAttrObject(const ObjectId& id, const char* name) override {
        return server_.QueryAttrObject(id, name);
    }

private:
    Server& server_;
};

// "name" adds "Name=", "properties" adds the other properties in the order they were set, and
// "price" appends "Price=". "Price" appears only through its own flag, never among the properties.
// With all three false the text is empty, yet the call still succeeds.
TEST_F(StandIns, DescriptionFollowsTheThreeFlags) {
    struct Case {
        bool name, properties, price;
        std::string text;
    };
    const Case cases[] = {
        {true, true, false, "Name=Cup; WorldUID=C-1; Level=3; Weight=0.5; Maker=Bo; Owner=1.1"},
        {true, false, false, "Name=Cup"},
        {false, false, true, "Price=20"},
        {true, true, true, "Name=Cup; WorldUID=C-1; Level=3; Weight=0.5; Maker=Bo; Owner=1.1; Price=20"},
        {false, false, false, ""},
    };
    // This item stores "Name" as an int and "Price" as a string, to show how each key treats a
    // value of another type.
    const ObjectId odd = server.CreateChild(box, Server::kItemClass);
    server.PutInt(odd, "Name", 7);
    server.PutString(odd, "Price", "9");
    ForwardingKernel forwarding(server);
    // The same cases run through the server and through the forwarding kernel, and the texts must
    // match.
    for (IKernel* kernel : {static_cast<IKernel*>(&server), static_cast<IKernel*>(&forwarding)}) {
        SCOPED_TRACE(kernel == &server ? "the server" : "a forwarding kernel");
        for (const Case& c : cases) {
            // The text needs far less than 16384 chars, and the size check below shows the buffer
            // is not shrunk to fit it.
            std::string buffer(16384, '\0');
            ASSERT_TRUE(items().DescribeItem(kernel, cup, buffer, c.name, c.properties, c.price));
            EXPECT_EQ(UpToNul(buffer), c.text);
            EXPECT_EQ(buffer.size(), 16384u);
        }
        // An item without a name or a price still gets both keys.
        std::string buffer(64, '\0');
        ASSERT_TRUE(items().DescribeItem(kernel, pot, buffer, true, false, true));
        EXPECT_EQ(UpToNul(buffer), "Name=; Price=0");
        // A "Name" or "Price" of another type: the name is shown as it is, the price as 0.
        std::string oddBuffer(64, '\0');
        ASSERT_TRUE(items().DescribeItem(kernel, odd, oddBuffer, true, true, true));
        EXPECT_EQ(UpToNul(oddBuffer), "Name=7; Price=0");
    }
}

// The full text of about seventy chars does not fit in 32, so the buffer has to grow. The later
// short text then ends at its own terminator, hiding the longer text left behind.
TEST_F(StandIns, DescriptionReusesTheBufferAndGrowsAShortOne) {
    std::string buffer(32, '\0');
    ASSERT_TRUE(items().DescribeItem(&server, cup, buffer, true, true, true));
    EXPECT_EQ(UpToNul(buffer), "Name=Cup; WorldUID=C-1; Level=3; Weight=0.5; Maker=Bo; Owner=1.1; Price=20");
    // A shorter text replaces the longer one in the same buffer.
    ASSERT_TRUE(items().DescribeItem(&server, cup, buffer, true, false, false));
    EXPECT_EQ(UpToNul(buffer), "Name=Cup");
}

TEST_F(StandIns, DescriptionIsRefusedForMissingOrRefusedItems) {
    std::string buffer(16, 'x');
    // Id (1, 999) was never created, so the call fails before any item is read.
    EXPECT_FALSE(items().DescribeItem(&server, ObjectId(1, 999), buffer, true, true, false));
    // RefuseItem refuses one item, RefuseAll refuses every call, and ClearRefusals lifts both.
    // CallCount reaches 5 because all five calls are counted, including the missing and refused
    // ones.
    server.StandInItemBase()->RefuseItem(cup);
    EXPECT_FALSE(items().DescribeItem(&server, cup, buffer, true, true, false));
    EXPECT_TRUE(items().DescribeItem(&server, pot, buffer, true, false, false));
    server.StandInItemBase()->RefuseAll(true);
    EXPECT_FALSE(items().DescribeItem(&server, pot, buffer, true, false, false));
    server.StandInItemBase()->ClearRefusals();
    EXPECT_TRUE(items().DescribeItem(&server, cup, buffer, true, false, false));
    EXPECT_EQ(server.StandInItemBase()->CallCount(), 5);
}

// The value kinds a search may be given: 0 is narrow text in the buffer,
// as the item look hands over a "WorldUID".
ValueHolder TextInKindZero(const char* text) {
    // Kind 0 with narrow text set afterwards, the form the item look passes for a "WorldUID".
    ValueHolder holder(static_cast<std::uint16_t>(0));
    holder.SetString(text);
    return holder;
}

// The given value is converted to the property's type before it is compared. "3x" does not convert
// completely, so it matches nothing; 3.9f becomes 3 and matches cup. Object ids take only equality
// operators, so "<" finds nothing. With "!=" and "<", the first child that passes is returned:
// "P-22" for "!= C-1", and "C-1" for "< D".
TEST_F(StandIns, SearchComparesByThePropertysType) {
    struct Case {
        const char* what;
        const char* property;
        ValueHolder value;
        const char* op;
        int expected;  // 0 none, 1 cup, 2 pot
    };
    const Case cases[] = {
        {"text id, kind 0", "WorldUID", TextInKindZero("P-22"), "==", 2},
        {"empty text id", "WorldUID", TextInKindZero(""), "==", 0},
        {"text id, kind 4", "WorldUID", ValueHolder("C-1"), "==", 1},
        {"text id, wide", "WorldUID", ValueHolder(u"C-1"), "==", 1},
        {"text !=", "WorldUID", TextInKindZero("C-1"), "!=", 2},
        {"text <", "WorldUID", TextInKindZero("D"), "<", 1},
        {"int value", "Level", ValueHolder(static_cast<std::int32_t>(10)), "==", 2},
        {"int >", "Level", ValueHolder(static_cast<std::int32_t>(3)), ">", 2},
        {"int from text", "Level", TextInKindZero("3"), "<=", 1},
        {"int from text with tail", "Level", TextInKindZero("3x"), "==", 0},
        {"int from float", "Level", ValueHolder(3.9f), "==", 1},
        {"float value", "Weight", ValueHolder(2.0f), ">=", 2},
        {"float from int", "Weight", ValueHolder(static_cast<std::int32_t>(1)), "<", 1},
        {"float from text", "Weight", TextInKindZero("0.5"), "==", 1},
        {"wide from narrow text", "Maker", TextInKindZero("Cy"), "==", 2},
        {"wide value", "Maker", ValueHolder(u"Bo"), "==", 1},
        {"object value", "Owner", ValueHolder(ObjectId(1, 2)), "==", 2},
        {"object text", "Owner", TextInKindZero("1.1"), "==", 1},
        {"object with <", "Owner", TextInKindZero("1.1"), "<", 0},
        {"unknown operator", "Level", ValueHolder(static_cast<std::int32_t>(3)), "=~", 0},
        {"missing property", "Colour", TextInKindZero("red"), "==", 0},
        {"kind 0 without data", "WorldUID", ValueHolder(static_cast<std::uint16_t>(0)), "==", 0},
    };
    for (const Case& c : cases) {
        const ObjectId found = containers().FindChildByProperty(&server, box, c.property, c.value, c.op);
        // Maps the case's 0, 1 or 2 onto null, cup or pot.
        const ObjectId expected = c.expected == 1 ? cup : c.expected == 2 ? pot : ObjectId();
        EXPECT_EQ(found, expected) << c.what;
    }
}

// A null container, an item with no children, a null property name and a null operator. Each may
// return any id, as long as that id does not exist.
TEST_F(StandIns, SearchOfAMissingContainerFindsNothing) {
    const ValueHolder id = TextInKindZero("C-1");
    EXPECT_FALSE(server.Exists(containers().FindChildByProperty(&server, ObjectId(), "WorldUID", id, "==")));
    EXPECT_FALSE(server.Exists(containers().FindChildByProperty(&server, cup, "WorldUID", id, "==")));
    EXPECT_FALSE(server.Exists(containers().FindChildByProperty(&server, box, nullptr, id, "==")));
    EXPECT_FALSE(server.Exists(containers().FindChildByProperty(&server, box, "WorldUID", id, nullptr)));
}

TEST_F(StandIns, SysInfoGoesToThePlayersInboxUnlessRefused) {
    ISysInfoSystem& info = *static_cast<ISysInfoSystem*>(server.GetLogicModule(kSysInfoSystemName));
    CVarList args;
    args.AddWideStr(u"Bob");
    // Ann is a player, so the message is stored in her inbox with its kind and text id. The box is
    // refused because it is not a player.
    EXPECT_TRUE(info.SendSysInfo(&server, player, 2, "7920", args));
    EXPECT_FALSE(info.SendSysInfo(&server, box, 2, "7920", args));  // not a player
    server.StandInSysInfo()->Refuse(true);
    // Refuse(true) makes the call fail and adds nothing, so the inbox keeps one entry.
    EXPECT_FALSE(info.SendSysInfo(&server, player, 2, "7921", args));
    const auto& inbox = server.SysInfoInbox(u"Ann");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].textId, "7920");
    EXPECT_EQ(inbox[0].kind, 2);
}

TEST(StandInInstall, ChosenStandInsOnly) {
    Server server;
    // The bitmask installs only the item-base and sys-info modules, so no container-base module is
    // registered.
    server.InstallStandIns(kStandInItemBase | kStandInSysInfo);
    EXPECT_NE(server.GetLogicModule(kItemBaseSystemName), nullptr);
    EXPECT_EQ(server.GetLogicModule(kContainerBaseSystemName), nullptr);
    EXPECT_EQ(server.StandInContainerBase(), nullptr);
    IModule* before = server.GetLogicModule(kItemBaseSystemName);
    // A later full install keeps the module already present, at the same pointer, and adds only
    // the missing ones.
    server.InstallStandIns();
    EXPECT_EQ(server.GetLogicModule(kItemBaseSystemName), before);  // kept
    EXPECT_NE(server.GetLogicModule(kContainerBaseSystemName), nullptr);
}

}  // namespace
