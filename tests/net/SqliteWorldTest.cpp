// A world whose players live in an SQLite file: what one world kept is there
// for the next world on the same file (players, saved objects, stored
// messages delivered at the login after a restart, the mailbox bound);
// mailboxes behave as in memory; content that cannot be read and a file
// that fails while the world runs are reported, never silent.
#include "host/store/SqliteWorldStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

namespace refhost {
namespace {

namespace fs = std::filesystem;

constexpr int kNote = 503;   // only recorded
constexpr int kLeave = 504;  // the player logs out while it runs
constexpr int kRelogin = 505;  // the player logs out and straight back in

struct Arrival {
    std::u16string player;
    std::string list;
};
std::vector<Arrival> g_arrivals;

std::u16string NameOf(IKernel* k, const ObjectId& object) { return k->QueryAttrWideStr(object, "Name"); }

// Records the arrival before acting on it, so a message that logs the player out, or logs them out
// and back in, is still listed. Logout for kLeave and Logout followed by Login for kRelogin run
// inside the handler, which is what the mailbox tests exercise.
int OnPlayerEvent(IKernel* k, const ObjectId& self, const ObjectId&, const IVarList& args) {
    g_arrivals.push_back(Arrival{NameOf(k, self), FormatVarList(args)});
    Server& server = *static_cast<Server*>(k);
    const std::u16string name = NameOf(k, self);
    if (args.GetInt(0) == kLeave) server.GetWorld().Logout(name);
    if (args.GetInt(0) == kRelogin) {
        server.GetWorld().Logout(name);
        server.GetWorld().Login(name, server);
    }
    return 1;
}

// The formatted argument lists of every arrival so far, in the order the handler saw them.
std::vector<std::string> Lists() {
    std::vector<std::string> lists;
    for (const Arrival& a : g_arrivals) lists.push_back(a.list);
    return lists;
}

CVarList Message(int number, const std::u16string& text) {
    CVarList list;
    list.AddInt(number);
    list.AddWideStr(text.c_str());
    return list;
}

// Stores a message for `to` from Alice on server 1, as route 3 of a module does.
bool StoreFromAlice(World& world, const std::u16string& to, const CVarList& message) {
    Server& s1 = *world.GetServer(1);
    // Looks up the target's record from the world rather than taking it from the caller. It
    // returns false when the message is refused, for example when the mailbox is full or the store
    // fails.
    return s1.SendStoredMessage(to.c_str(), world.PlayerRecord(to), u"Alice", s1.MakeNameValue(u"Alice"), message);
}

// The last traffic line of that kind.
std::string LastTraffic(const World& world, TrafficKind kind) {
    // Searches from the newest line backwards, so the most recent match wins. It returns an empty
    // string when no line of that kind exists.
    for (auto it = world.Traffic().rbegin(); it != world.Traffic().rend(); ++it) {
        if (it->kind == kind) return FormatTraffic(*it);
    }
    return std::string();
}

// The server's host lines.
std::vector<std::string> Notes(Server& server) { return server.LinesUtf8(LogKind::Host); }

// A player name as the store keys it, for SQL run on the file.
std::string NameKeySql(const std::u16string& name) {
    // Writes each UTF-16 unit low byte first as a blob literal. For example, u"A" (0x0041) becomes
    // x'4100', and two units give eight hex digits.
    static const char kHex[] = "0123456789abcdef";
    std::string sql = "x'";
    for (char16_t unit : name) {
        for (unsigned byte : {unsigned(unit & 0xFF), unsigned(unit >> 8)}) {
            sql += kHex[byte >> 4];
            sql += kHex[byte & 0xF];
        }
    }
    return sql + "'";
}

// The player's objects as text: each object in preorder with its class,
// name, properties, data entries and records; ids of the tree's own objects
// written as "@n" (their place in preorder), so that trees restored on
// another server, under other ids, compare equal.
std::string Describe(const Server& server, const ObjectId& root) {
    std::vector<const GameObject*> order;
    // Preorder: a node is recorded before its children, and ids the server cannot find are skipped
    // with their subtrees.
    std::function<void(const ObjectId&)> walk = [&](const ObjectId& id) {
        const GameObject* object = server.FindObject(id);
        if (object == nullptr) return;
        order.push_back(object);
        for (const ObjectId& child : object->children) walk(child);
    };
    walk(root);
    std::map<std::uint64_t, std::size_t> place;
    // Maps each object's 64-bit id to its preorder place, so object values can be rewritten as
    // "@n".
    for (std::size_t i = 0; i < order.size(); ++i) place[order[i]->id.AsUint64()] = i;
    auto value = [&](const TypedValue& v) {
        // Only object-typed values are looked up. An object id outside the tree, such as a scene
        // or the player record, falls through to FormatTypedValue and prints as a plain id.
        auto it = v.type == kTypeObject ? place.find(v.object.AsUint64()) : place.end();
        return it != place.end() ? "@" + std::to_string(it->second) : FormatTypedValue(v);
    };
    std::string text;
    for (const GameObject* object : order) {
        // The root's parent lies outside the tree, so it prints as a formatted id rather than
        // "@n".
        text += object->className + " '" + WideToUtf8(object->name) + "' parent " + value(TypedValue::Object(object->parent));
        for (const Property& p : object->properties.Entries()) {
            // The parenthesised number is the property's save kind, so a change in how a property
            // is saved also shows up as a difference.
            text += " " + p.name + "(" + std::to_string(p.flags.saveKind) + ")=" + value(p.value);
        }
        for (const Property& d : object->data.Entries()) text += " data " + d.name + "=" + value(d.value);
        for (const Record& record : object->records.Entries()) {
            text += " record " + record.Shape().name + " [";
            for (int row = 0; row < record.Rows(); ++row) {
                for (int col = 0; col < record.Cols(); ++col) text += value(*record.Cell(row, col)) + ",";
                text += ";";
            }
            text += "]";
        }
        text += "\n";
    }
    return text;
}

class SqliteWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The arrivals list is global, so it is emptied before every test.
        g_arrivals.clear();
        // Memory-backed when possible: every commit syncs the file.
        const char* base = std::getenv("TMPDIR");
        std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
        if (access("/dev/shm", W_OK) == 0) folder = "/dev/shm";
        std::string pattern = folder + "/lookworld-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
        folder_ = pattern;
        path_ = folder_ + "/world.db";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A world of two servers on the store file, each raising kNote, kLeave
    // and kRelogin to OnPlayerEvent.
    std::unique_ptr<World> OpenWorld(const WorldSettings& settings = WorldSettings()) {
        std::string error;
        // The mailbox bound from the settings is handed to the store itself, so it is enforced on
        // the file as well as by the world.
        std::unique_ptr<SqliteWorldStore> store = SqliteWorldStore::Open(path_, settings.maxStoredMessages, error);
        EXPECT_NE(nullptr, store) << error;
        // Returns early because a world cannot be built without a store. Callers assert on the
        // null.
        if (store == nullptr) return nullptr;
        // The world takes the store over, so destroying the world closes the file before another
        // world may open it.
        auto world = std::make_unique<World>(settings, std::move(store));
        for (int i = 0; i < 2; ++i) {
            Server& server = world->AddServer();
            for (int event : {kNote, kLeave, kRelogin}) {
                EXPECT_TRUE(server.AddClassEventCallback("player", event, OnPlayerEvent, 3));
            }
        }
        return world;
    }

    // Runs SQL on the file as another program would.
    void RunSql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
        char* message = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message)) << message;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    std::string folder_;
    std::string path_;
};

TEST_F(SqliteWorldTest, RestartedWorldKnowsItsPlayersOfflineWithTheirRecords) {
    ObjectId aliceRecord, daveRecord;
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        // Alice stays online at the stop and Dave logs out first, so both ways of leaving a world
        // are covered.
        ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Alice").IsNull());
        ASSERT_FALSE(world->GetServer(2)->CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
        aliceRecord = world->PlayerRecord(u"Alice");
        daveRecord = world->PlayerRecord(u"Dave");
    }
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    // Both names come back from the file.
    EXPECT_EQ(world->PlayerNames(), (std::vector<std::u16string>{u"Alice", u"Dave"}));
    EXPECT_FALSE(world->IsOnline(u"Alice"));  // online at the stop, offline after it
    EXPECT_FALSE(world->IsOnline(u"Dave"));
    EXPECT_EQ(world->PlayerRecord(u"Alice"), aliceRecord);
    EXPECT_EQ(world->PlayerRecord(u"Dave"), daveRecord);
    // A known name stays taken; a new player gets a record of its own.
    EXPECT_TRUE(world->GetServer(1)->CreatePlayer(u"Dave").IsNull());
    ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Erin").IsNull());
    const ObjectId erinRecord = world->PlayerRecord(u"Erin");
    // Erin's record must differ from both records read from the file, so new records do not
    // restart at the values already taken.
    EXPECT_NE(erinRecord, aliceRecord);
    EXPECT_NE(erinRecord, daveRecord);
}

TEST_F(SqliteWorldTest, StoredMessageIsDeliveredAtTheFirstLoginAfterARestart) {
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Alice").IsNull());
        ASSERT_FALSE(world->GetServer(2)->CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"before the stop")));
    }
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        // The stored message is counted from the file before anyone logs in.
        EXPECT_EQ(world->StoredCount(u"Dave"), 1u);
        ASSERT_FALSE(world->Login(u"Dave", *world->GetServer(2)).IsNull());
        ASSERT_EQ(g_arrivals.size(), 1u);
        EXPECT_EQ(g_arrivals[0].player, u"Dave");
        // The handler saw exactly the list that was stored before the stop.
        EXPECT_EQ(g_arrivals[0].list, "[503, w\"before the stop\"]");
        // Route, sender and target came through the file with the message.
        EXPECT_EQ(LastTraffic(*world, TrafficKind::Delivered),
                  "#2 delivered route 3 Alice@1 -> Dave@2 [503, w\"before the stop\"]");
        // Delivery at login removes the message from the mailbox.
        EXPECT_EQ(world->StoredCount(u"Dave"), 0u);
    }
    // Its removal after the login was kept too.
    g_arrivals.clear();
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(world->StoredCount(u"Dave"), 0u);
    // A third world and the other server still deliver nothing, showing the removal reached the
    // file.
    ASSERT_FALSE(world->Login(u"Dave", *world->GetServer(1)).IsNull());
    EXPECT_TRUE(g_arrivals.empty());
}

TEST_F(SqliteWorldTest, MessagesStoredAfterARestartDoNotReuseTheIdsOfKeptOnes) {
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"first run 1")));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"first run 2")));
    }
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"second run")));
    std::vector<std::string> ids, lists;
    // Takes messages one by one until none is left. Taking alone does not remove them, as the
    // count after the single acknowledgement shows.
    while (std::optional<PlayerMessage> taken = world->NextStoredMessage(u"Dave")) {
        ids.push_back(taken->messageId);
        lists.push_back(FormatVarList(taken->message));
    }
    EXPECT_EQ(lists, (std::vector<std::string>{"[503, w\"first run 1\"]", "[503, w\"first run 2\"]",
                                               "[503, w\"second run\"]"}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[2], ids[0]);
    EXPECT_NE(ids[2], ids[1]);
    // Each id removes its own message and no other.
    ASSERT_TRUE(world->AcknowledgeStored(u"Dave", ids[2]));
    EXPECT_EQ(world->StoredCount(u"Dave"), 2u);
}

// Erin on server 1 with properties of every type, a data entry, and an
// "EquipBox" holding a sword and a shield listed in a record; ids inside
// her tree, one outside it (a scene) and her player record.
ObjectId MakeErin(Server& s1) {
    // The town is a scene outside Erin's tree. Her reference to it shows how ids from a stopped
    // run are handled.
    const ObjectId town = s1.CreateChild(ObjectId(), "scene", u"Town");
    const ObjectId erin = s1.CreatePlayer(u"Erin");
    const ObjectId box = s1.CreateChild(erin, Server::kContainerClass, u"EquipBox");
    const ObjectId sword = s1.CreateChild(box, Server::kItemClass, u"Sword");
    // The shield is made without a name, so Describe prints it with an empty name.
    const ObjectId shield = s1.CreateChild(box, Server::kItemClass);
    PropertyFlags flags;
    flags.saveKind = kSaveByColumn;
    EXPECT_TRUE(s1.AddProperty(erin, "Gold", kTypeInt, flags));
    EXPECT_TRUE(s1.SetAttrInt(erin, "Gold", 250));
    EXPECT_TRUE(s1.PutFloat(erin, "Speed", -1.5f));
    EXPECT_TRUE(s1.PutString(erin, "Guild", "\xC7\xE0\xC1\xFA"));  // GBK bytes
    EXPECT_TRUE(s1.PutWideStr(erin, "Title", u"Dame \u00e9\u4e2d"));
    EXPECT_TRUE(s1.PutObject(erin, "EquipBox", box));
    EXPECT_TRUE(s1.PutObject(erin, "Home", town));
    // Stores Erin's player record as an object property. It must survive because the record is
    // kept in the store.
    EXPECT_TRUE(s1.PutObject(erin, "Record", s1.GetWorld().PlayerRecord(u"Erin")));
    EXPECT_TRUE(s1.AddData(erin, "Target", kTypeObject));
    // The data entry points into her own tree, so it must come back as "@3" under whatever new id
    // the shield gets.
    EXPECT_TRUE(s1.SetDataObject(erin, "Target", shield));
    EXPECT_TRUE(s1.PutString(sword, "WorldUID", "S-1"));
    EXPECT_TRUE(s1.PutObject(sword, "Owner", erin));
    RecordShape items;
    items.name = "Items";
    items.columnTypes = {kTypeObject, kTypeInt};
    items.maxRows = 4;
    items.saveKind = kSavePlain;
    // The record holds the sword and shield with a count each, so record cells that are object ids
    // must be remapped too.
    EXPECT_TRUE(s1.AddRecord(box, items));
    EXPECT_TRUE(s1.SetRecordObject(box, "Items", 0, 0, sword));
    EXPECT_TRUE(s1.SetRecordInt(box, "Items", 0, 1, 1));
    EXPECT_TRUE(s1.SetRecordObject(box, "Items", 1, 0, shield));
    EXPECT_TRUE(s1.SetRecordInt(box, "Items", 1, 1, 2));
    return erin;
}

TEST_F(SqliteWorldTest, SavedObjectsComeBackAfterARestart) {
    struct Case {
        const char* name;
        bool logoutBeforeStop;  // else the stop itself logs her out
    };
    // Covers both ways the objects can reach the file: an explicit logout before the stop, and the
    // stop itself logging her out.
    for (const Case c : {Case{"logged out before the stop", true}, Case{"online at the stop", false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty file.
        fs::remove(path_);
        std::string before;
        {
            std::unique_ptr<World> world = OpenWorld();
            ASSERT_NE(nullptr, world);
            const ObjectId erin = MakeErin(*world->GetServer(1));
            before = Describe(*world->GetServer(1), erin);
            if (c.logoutBeforeStop) {
                ASSERT_TRUE(world->Logout(u"Erin"));
            }
        }
        // In preorder Erin is @0, the box @1, the sword @2 and the shield @3. Hence the rows read
        // (sword, 1) and (shield, 2).
        ASSERT_NE(before.find("record Items [@2,1,;@3,2,;]"), std::string::npos) << before;
        // The town was an object of the stopped run: its id now names
        // nothing, not whatever the new run numbers 1.1. Her record stays.
        const std::string home = "Home(0)=#1.1";
        ASSERT_NE(before.find(home), std::string::npos) << before;
        ASSERT_NE(before.find("Record(0)=#0.1"), std::string::npos) << before;
        // The expected tree after a restart is the same text with Home turned into the null id
        // #0.0, since the town no longer exists.
        const std::string after = std::string(before).replace(before.find(home), home.size(), "Home(0)=#0.0");

        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        Server& s1 = *world->GetServer(1);
        const ObjectId erin = world->Login(u"Erin", s1);
        ASSERT_FALSE(erin.IsNull());
        EXPECT_EQ(Describe(s1, erin), after);
        // And again, on the other server: what a login brought back is saved
        // at the next logout.
        ASSERT_TRUE(world->Logout(u"Erin"));
        // Her tree was logged in and out on server 1 and now comes back on server 2 with the same
        // description. This shows that what a login restored was saved again at logout.
        const ObjectId again = world->Login(u"Erin", *world->GetServer(2));
        EXPECT_EQ(Describe(*world->GetServer(2), again), after);
    }
}

TEST_F(SqliteWorldTest, MailboxBoundHoldsAcrossARestart) {
    WorldSettings settings;
    settings.maxStoredMessages = 2;
    {
        std::unique_ptr<World> world = OpenWorld(settings);
        ASSERT_NE(nullptr, world);
        ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"1")));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"2")));
        // The third message exceeds the bound of 2 and is refused, with "mailbox full" as the
        // reason.
        EXPECT_FALSE(StoreFromAlice(*world, u"Dave", Message(kNote, u"3")));
        EXPECT_EQ(LastTraffic(*world, TrafficKind::Refused),
                  "#4 refused route 3 Alice@1 -> Dave [503, w\"3\"] (mailbox full)");
    }
    std::unique_ptr<World> world = OpenWorld(settings);
    ASSERT_NE(nullptr, world);
    // A fresh world on the same file still sees 2 messages kept, so the bound holds before anyone
    // logs in. Traffic numbering restarts at #1 in the new world.
    EXPECT_FALSE(StoreFromAlice(*world, u"Dave", Message(kNote, u"4")));
    EXPECT_EQ(LastTraffic(*world, TrafficKind::Refused), "#1 refused route 3 Alice@1 -> Dave [503, w\"4\"] (mailbox full)");
    EXPECT_TRUE(Notes(*world->GetServer(1)).empty());  // the bound at work is no store failure
    ASSERT_FALSE(world->Login(u"Dave", *world->GetServer(1)).IsNull());
    // Only the two messages that fitted arrive; the refused ones were never kept.
    EXPECT_EQ(Lists(), (std::vector<std::string>{"[503, w\"1\"]", "[503, w\"2\"]"}));
    ASSERT_TRUE(world->Logout(u"Dave"));
    // Delivery removed both, so there is room again.
    EXPECT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"5")));
}

// --- what was kept but cannot be read back

TEST_F(SqliteWorldTest, UnreadableStoredMessageIsPassedOverReportedAndKept) {
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"before")));
    }
    // Inserts a body that cannot be parsed directly into the file. It lands between "before" and
    // "after", so it becomes the player's second stored message.
    RunSql("INSERT INTO message(player, body) VALUES(" + NameKeySql(u"Dave") + ", x'01ff')");
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"after")));
    }
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    Server& s2 = *world->GetServer(2);
    ASSERT_FALSE(world->Login(u"Dave", s2).IsNull());
    // Messages on either side of the bad one are still delivered, in order.
    EXPECT_EQ(Lists(), (std::vector<std::string>{"[503, w\"before\"]", "[503, w\"after\"]"}));
    const std::string dropped = LastTraffic(*world, TrafficKind::Dropped);
    // `rfind(prefix, 0) == 0` tests that the line starts with the prefix. The rest is the parser's
    // own error text, which this test does not fix.
    EXPECT_EQ(dropped.rfind("#3 dropped route 3 nobody -> Dave@2 [] (stored message 2 cannot be read: ", 0), 0u)
        << dropped;
    ASSERT_EQ(Notes(s2).size(), 1u);
    EXPECT_EQ(Notes(s2)[0].rfind("a message stored for Dave is passed over: stored message 2 cannot be read: ", 0), 0u)
        << Notes(s2)[0];
    // The unreadable row is not removed, so the mailbox keeps one message after the login.
    EXPECT_EQ(world->StoredCount(u"Dave"), 1u);  // left for whoever looks into the file
}

TEST_F(SqliteWorldTest, LoginIsRefusedWithTheReasonWhenSavedObjectsCannotBeRead) {
    {
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        MakeErin(*world->GetServer(1));
    }
    // Replaces Erin's saved objects with a single byte that cannot be read back.
    RunSql("UPDATE player SET saved = x'01' WHERE name = " + NameKeySql(u"Erin"));
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    Server& s1 = *world->GetServer(1);
    // The login fails outright: she is not marked online and no player object is left behind on
    // the server.
    EXPECT_TRUE(world->Login(u"Erin", s1).IsNull());
    EXPECT_FALSE(world->IsOnline(u"Erin"));
    EXPECT_TRUE(s1.FindPlayer(u"Erin").IsNull());
    ASSERT_EQ(Notes(s1).size(), 1u);
    EXPECT_EQ(Notes(s1)[0].rfind("login of Erin refused: the saved objects cannot be read: ", 0), 0u) << Notes(s1)[0];
}

TEST_F(SqliteWorldTest, KnownPlayerWithNothingSavedComesBackAsANewPlayerObject) {
    // What a program that ended without logging Fay out leaves behind.
    { ASSERT_NE(nullptr, OpenWorld()); }
    // A row with a record of (0,7) and no saved objects, written directly into the file.
    RunSql("INSERT INTO player(name, record_ident, record_serial) VALUES(" + NameKeySql(u"Fay") + ", 0, 7)");
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    Server& s1 = *world->GetServer(1);
    const ObjectId fay = world->Login(u"Fay", s1);
    ASSERT_FALSE(fay.IsNull());
    // The new object carries only its Name, with a null parent.
    EXPECT_EQ(Describe(s1, fay), "player 'Fay' parent #0.0 Name(1)=w\"Fay\"\n");
    EXPECT_EQ(Notes(s1), std::vector<std::string>{"login of Fay: no saved objects in the store; a new player object is made"});
    ASSERT_FALSE(s1.CreatePlayer(u"Gus").IsNull());
    // The next record is 8, one past the highest known serial of 7, even though the store itself
    // never registered 7.
    EXPECT_EQ(world->PlayerRecord(u"Gus"), ObjectId(0, 8));  // past every known record
}

// --- a file that fails while the world runs

// SQL that makes the file fail the statement, as a full disk would.
std::string FailBefore(const std::string& statement) {
    // The trigger aborts the named statement on that table with the text "disk is full". That text
    // then appears in the store's error and in every expected line.
    return "CREATE TRIGGER fail BEFORE " + statement + " BEGIN SELECT RAISE(ABORT, 'disk is full'); END";
}

TEST_F(SqliteWorldTest, StoreFailuresWhileRunningAreReportedNotSilent) {
    // Alice online on server 1, Dave offline with one stored message.
    struct Case {
        const char* name;
        std::string breakSql;   // run on the file once the world is up
        std::string repairSql;
        // Runs the failing action and checks what the caller sees. The shared checks on server 1's
        // log and the recovery after the repair follow in the loop.
        std::function<void(World&, Server&)> act;  // checks what the caller sees
        std::string note;       // how server 1's log starts its line
    };
    const Case cases[] = {
        {"storing a message", FailBefore("INSERT ON message"), "DROP TRIGGER fail",
         [](World& world, Server&) {
             EXPECT_FALSE(StoreFromAlice(world, u"Dave", Message(kNote, u"lost?")));
             EXPECT_EQ(LastTraffic(world, TrafficKind::Refused),
                       "#1 refused route 3 Alice@1 -> Dave [503, w\"lost?\"] (store failed: disk is full)");
             EXPECT_EQ(world.StoredCount(u"Dave"), 1u);
         },
         "player message 503 to Dave (route 3) refused: store failed: disk is full"},
        {"keeping a message whose target left", FailBefore("INSERT ON message"), "DROP TRIGGER fail",
         [](World& world, Server& s1) {
             ASSERT_FALSE(world.Login(u"Dave", *world.GetServer(2)).IsNull());
             ASSERT_EQ(s1.SendCustomMessageByName(u"Dave", Message(kNote, u"in flight")), 1);
             ASSERT_TRUE(world.Logout(u"Dave"));
             world.RunUntilIdle();
             EXPECT_EQ(LastTraffic(world, TrafficKind::Dropped),
                       "#5 dropped route 3 server 1 -> Dave [503, w\"in flight\"] "
                       "(redirected from route 2: target logged out; store failed: disk is full)");
         },
         "player message 503 to Dave (route 3) dropped: redirected from route 2: target logged out; "
         "store failed: disk is full"},
        {"registering a player", FailBefore("INSERT ON player"), "DROP TRIGGER fail",
         [](World& world, Server& s1) {
             EXPECT_TRUE(s1.CreatePlayer(u"Erin").IsNull());
             EXPECT_FALSE(world.HasPlayer(u"Erin"));
             EXPECT_TRUE(s1.FindPlayer(u"Erin").IsNull());
         },
         "player Erin not registered: store failed: disk is full"},
        {"saving objects at logout", FailBefore("UPDATE ON player"), "DROP TRIGGER fail",
         [](World& world, Server& s1) {
             EXPECT_TRUE(world.Logout(u"Alice"));
             EXPECT_EQ(LastTraffic(world, TrafficKind::Logout),
                       "#1 logout Alice@1 (objects not saved: store failed: disk is full)");
             // Kept in memory: this world's next login has them.
             const ObjectId alice = world.Login(u"Alice", s1);
             EXPECT_EQ(s1.QueryAttrInt(alice, "Level"), 12);
         },
         "objects of Alice not saved: store failed: disk is full; kept in memory until this world ends"},
        {"removing a delivered message", FailBefore("DELETE ON message"), "DROP TRIGGER fail",
         [](World& world, Server& s1) {
             ASSERT_FALSE(world.Login(u"Dave", s1).IsNull());
             EXPECT_EQ(Lists(), std::vector<std::string>{"[503, w\"stored\"]"});
             EXPECT_EQ(world.StoredCount(u"Dave"), 1u);  // comes again at the next login
         },
         "stored message 1 of Dave not removed: store failed: disk is full; it comes again at the next login"},
        {"reading the mailbox at login", "ALTER TABLE message RENAME TO message_away",
         "ALTER TABLE message_away RENAME TO message",
         [](World& world, Server& s1) {
             ASSERT_FALSE(world.Login(u"Dave", s1).IsNull());
             EXPECT_TRUE(g_arrivals.empty());
         },
         "stored messages of Dave not read: store failed: "},
    };
    // Each case rebuilds the same start: Alice online with Level 12, and Dave offline with one
    // stored message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        g_arrivals.clear();
        std::unique_ptr<World> world = OpenWorld();
        ASSERT_NE(nullptr, world);
        Server& s1 = *world->GetServer(1);
        const ObjectId alice = s1.CreatePlayer(u"Alice");
        ASSERT_TRUE(s1.PutInt(alice, "Level", 12));
        ASSERT_FALSE(s1.CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
        ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"stored")));
        // Earlier setup traffic is cleared, so the traffic lines the cases expect count from #1.
        world->ClearTraffic();

        RunSql(c.breakSql);
        c.act(*world, s1);
        // Each failure gives exactly one host line on server 1. Only its start is compared,
        // because some lines end in SQLite's own text.
        ASSERT_EQ(Notes(s1).size(), 1u);
        EXPECT_EQ(Notes(s1)[0].rfind(c.note, 0), 0u) << Notes(s1)[0];

        // Once the file works again, so does the world, and nothing was lost.
        RunSql(c.repairSql);
        g_arrivals.clear();
        // The old world is destroyed before the file is reopened, so its store is closed first. In
        // the logout case Alice, online again, is saved at this stop now that the trigger is gone.
        world.reset();
        world = OpenWorld();
        ASSERT_NE(nullptr, world);
        Server& again = *world->GetServer(1);
        ASSERT_FALSE(world->Login(u"Alice", again).IsNull());
        // Level 12 shows Alice's objects reached the file despite the failure the case caused.
        EXPECT_EQ(again.QueryAttrInt(again.FindPlayer(u"Alice"), "Level"), 12);
        if (!world->IsOnline(u"Dave")) {
            ASSERT_FALSE(world->Login(u"Dave", again).IsNull());
        }
        // Logging Dave in delivers whatever stayed stored. A count of zero afterwards shows no
        // message was lost or left behind once the file works again.
        EXPECT_EQ(world->StoredCount(u"Dave"), 0u);
    }
}

// --- the look module over a failing file

TEST_F(SqliteWorldTest, LookAtAnOfflinePlayerIsRefusedToTheAskerWhenTheStoreFails) {
    std::unique_ptr<World> world = OpenWorld();
    ASSERT_NE(nullptr, world);
    for (int number : {1, 2}) {
        Server& server = *world->GetServer(number);
        server.InstallStandIns();
        std::string error;
        // LOOK_MODULE_PATH comes from the build. Both servers load and start the module.
        ASSERT_TRUE(server.LoadLibrary(LOOK_MODULE_PATH, error)) << error;
        ASSERT_TRUE(server.StartModules().AllStarted());
    }
    Server& s1 = *world->GetServer(1);
    const ObjectId alice = s1.CreatePlayer(u"Alice");
    ASSERT_FALSE(world->GetServer(2)->CreatePlayer(u"Bob").IsNull());
    ASSERT_TRUE(world->Logout(u"Bob"));
    // From here on, storing any message for the offline Bob fails.
    RunSql(FailBefore("INSERT ON message"));
    // Clears setup lines so server 1's log holds only what this request produces.
    s1.ClearLog();

    EXPECT_EQ(s1.RaiseCustomMessage(alice, Message(20010, u"Bob")), 1);
    world->RunUntilIdle();
    // Alice gets exactly one system-info entry, with the text id checked below. The failed store
    // is also logged once on server 1.
    ASSERT_EQ(world->SysInfoInbox(u"Alice").size(), 1u);
    EXPECT_EQ(world->SysInfoInbox(u"Alice")[0].textId, "7920");
    EXPECT_EQ(Notes(s1), std::vector<std::string>{
                             "player message 135 to Bob (route 3) refused: store failed: disk is full"});
}

// --- mailboxes behave the same on either store

class MailboxOnEachStore : public SqliteWorldTest, public ::testing::WithParamInterface<bool> {
protected:
    // Dave offline on a world of two servers, in memory or on the file.
    void SetUp() override {
        SqliteWorldTest::SetUp();
        // True runs the world on the SQLite store; false runs the default in-memory world with the
        // same two servers and handlers. Both variants must give the same results.
        if (GetParam()) {
            world = OpenWorld();
        } else {
            world = std::make_unique<World>();
            for (int i = 0; i < 2; ++i) {
                Server& server = world->AddServer();
                for (int event : {kNote, kLeave, kRelogin}) server.AddClassEventCallback("player", event, OnPlayerEvent, 3);
            }
        }
        ASSERT_NE(nullptr, world);
        ASSERT_FALSE(world->GetServer(1)->CreatePlayer(u"Dave").IsNull());
        ASSERT_TRUE(world->Logout(u"Dave"));
    }
    void TearDown() override {
        // Ends the world, and with it the store opened on a file in the folder, before the folder
        // is removed.
        world.reset();
        SqliteWorldTest::TearDown();
    }
    std::unique_ptr<World> world;
};

TEST_P(MailboxOnEachStore, LoginCutShortByAHandlerLeavesTheRestInOrder) {
    ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kLeave, u"1")));
    ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"2")));
    // The login itself succeeds, even though the first stored message logs Dave out inside its
    // handler.
    ASSERT_FALSE(world->Login(u"Dave", *world->GetServer(2)).IsNull());
    EXPECT_FALSE(world->IsOnline(u"Dave"));
    ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"3")));
    // The "2" left behind by the cut-short login plus the new "3" make 2 messages.
    EXPECT_EQ(world->StoredCount(u"Dave"), 2u);

    ASSERT_FALSE(world->Login(u"Dave", *world->GetServer(1)).IsNull());
    // The list spans both logins: "1" arrived at the first and was removed, then "2" and "3"
    // followed in order at the second.
    EXPECT_EQ(Lists(), (std::vector<std::string>{"[504, w\"1\"]", "[503, w\"2\"]", "[503, w\"3\"]"}));
    EXPECT_EQ(world->StoredCount(u"Dave"), 0u);
}

TEST_P(MailboxOnEachStore, LoginInsideALoginHandlerRaisesEachStoredMessageOnce) {
    ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kRelogin, u"1")));
    ASSERT_TRUE(StoreFromAlice(*world, u"Dave", Message(kNote, u"2")));
    ASSERT_FALSE(world->Login(u"Dave", *world->GetServer(2)).IsNull());
    // The nested login inside the handler does not raise "1" again, and "2" arrives once. Dave
    // ends online.
    EXPECT_EQ(Lists(), (std::vector<std::string>{"[505, w\"1\"]", "[503, w\"2\"]"}));
    EXPECT_EQ(world->StoredCount(u"Dave"), 0u);
    EXPECT_TRUE(world->IsOnline(u"Dave"));
}

// Names the variants "Sqlite" and "Memory" instead of the default 0 and 1.
INSTANTIATE_TEST_SUITE_P(Stores, MailboxOnEachStore, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sqlite" : "Memory"; });

}  // namespace
}  // namespace refhost
