/*
 * Tests SqliteStore against a real file on disk. Each test gets a fresh temporary folder from the
 * fixture, opens the store on `world.db` there through OpenStore, and checks a set of behaviours:
 * what was written survives a close and reopen, names are matched exactly, and players are listed
 * by record. It also covers the status returned for unknown players, per-player mailbox order, ids
 * and bounds, and the refusal of unusable files. RunSql and a direct `sqlite3` handle let tests
 * read or alter the file as a separate program would, independently of the store's own connection.
 */
#include "host/store/SqliteStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace refhost {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder and a `world.db` path inside it. TearDown deletes the
// folder, so no file is shared between tests.
class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Memory-backed when possible: every commit syncs the file, which
        // costs milliseconds on a disk.
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to `/tmp`.
        std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
        // `/dev/shm` wins over TMPDIR whenever it is writable.
        if (access("/dev/shm", W_OK) == 0) folder = "/dev/shm";
        std::string pattern = folder + "/lookstore-XXXXXX";
        // mkdtemp rewrites the `XXXXXX` in place, so `pattern` then holds the created folder's
        // name. A failed assert here stops the test before it touches `path_`.
        ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
        folder_ = pattern;
        path_ = folder_ + "/world.db";
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a missing or half-removed folder from throwing out of
        // TearDown.
        fs::remove_all(folder_, ignored);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. Callers
    // therefore check the returned pointer themselves before using it.
    std::unique_ptr<SqliteStore> OpenStore(const StoreOptions& options = StoreOptions()) {
        std::string error;
        std::unique_ptr<SqliteStore> store = SqliteStore::Open(path_, error, options);
        EXPECT_NE(nullptr, store) << error;
        return store;
    }

    // Runs SQL on the file directly, as another program would.
    void RunSql(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        // sqlite3_open creates the file when it is absent, as the "another program's database"
        // case relies on.
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        char* message = nullptr;
        // The SQLite error text is streamed into the failure message. sqlite3_free accepts the
        // null left by a successful run.
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, &message)) << message;
        sqlite3_free(message);
        sqlite3_close(db);
    }

    std::string folder_;
    std::string path_;
};

// Returns only the bodies of a player's messages, in listed order. It uses EXPECT for the same
// void-return reason as OpenStore.
std::vector<std::string> Bodies(SqliteStore& store, const std::u16string& name) {
    std::vector<StoredMessage> messages;
    EXPECT_EQ(StoreStatus::Ok, store.ListMessages(name, messages));
    std::vector<std::string> bodies;
    for (const StoredMessage& m : messages) bodies.push_back(m.bytes);
    return bodies;
}

// Holds a high surrogate with no low one after it and a low surrogate with no high one before it.
// The name is therefore not valid UTF-16 and comes back intact only if the store keeps the raw
// 16-bit units.
const std::u16string kLoneSurrogate = {u'E', 0xD800, u'v', 0xDFFF};

TEST_F(SqliteStoreTest, ReopenedFileHasEverythingThatWasStored) {
    // The explicit length is needed: "\0", "saved", "\0", "state" and "\xff" make 1+5+1+5+1 = 13
    // bytes. A plain literal would stop at the first NUL.
    const std::string data("\0saved\0state\xff", 13);
    std::vector<std::int64_t> ids(3);
    {
        std::unique_ptr<SqliteStore> store = OpenStore();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Alice", ObjectId(3, 1)));
        // Ident and serial values at the top of the unsigned 32-bit range check that neither half
        // is narrowed or sign-mangled on the way through the file.
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"\u9ec4\u84c9", ObjectId(0xFFFFFFFFu, 0xFFFFFFFEu)));
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(kLoneSurrogate, ObjectId(3, 7)));
        ASSERT_EQ(StoreStatus::Ok, store->SaveOfflineData(u"Alice", data));
        // Saves zero bytes, which must later read back as present but empty.
        ASSERT_EQ(StoreStatus::Ok, store->SaveOfflineData(kLoneSurrogate, std::string_view()));
        ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Alice", std::string("m\0one", 5), ids[0]));
        // A message with an empty body is still stored and keeps its own id.
        ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Alice", std::string_view(), ids[1]));
        ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(kLoneSurrogate, "m3", ids[2]));
    }
    std::unique_ptr<SqliteStore> store = OpenStore();
    ASSERT_NE(nullptr, store);

    ObjectId record;
    ASSERT_EQ(StoreStatus::Ok, store->FindPlayer(u"\u9ec4\u84c9", record));
    EXPECT_EQ(ObjectId(0xFFFFFFFFu, 0xFFFFFFFEu), record);
    ASSERT_EQ(StoreStatus::Ok, store->FindPlayer(kLoneSurrogate, record));
    EXPECT_EQ(ObjectId(3, 7), record);

    std::string loaded;
    ASSERT_EQ(StoreStatus::Ok, store->LoadOfflineData(u"Alice", loaded));
    EXPECT_EQ(data, loaded);
    // Empty saved data is data, not the absence of it.
    loaded = "stale";
    // The output is pre-filled with "stale" so the check proves the call overwrote it with the
    // empty saved value.
    ASSERT_EQ(StoreStatus::Ok, store->LoadOfflineData(kLoneSurrogate, loaded));
    EXPECT_EQ("", loaded);
    // A player who never saved anything reports NoData, distinct from the Ok-with-empty result
    // just above.
    EXPECT_EQ(StoreStatus::NoData, store->LoadOfflineData(u"\u9ec4\u84c9", loaded));

    std::vector<StoredMessage> messages;
    ASSERT_EQ(StoreStatus::Ok, store->ListMessages(u"Alice", messages));
    // Messages come back in append order with the ids AppendMessage handed out.
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(ids[0], messages[0].id);
    EXPECT_EQ(std::string("m\0one", 5), messages[0].bytes);
    EXPECT_EQ(ids[1], messages[1].id);
    EXPECT_EQ("", messages[1].bytes);
    EXPECT_EQ(std::vector<std::string>{"m3"}, Bodies(*store, kLoneSurrogate));
}

TEST_F(SqliteStoreTest, FileIsInWriteAheadLogMode) {
    ASSERT_NE(nullptr, OpenStore());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    EXPECT_STREQ("wal", reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(SqliteStoreTest, PlayersAreRegisteredOnceAndNamesComparedExactly) {
    std::unique_ptr<SqliteStore> store = OpenStore();
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(1, 1)));
    // A second registration of the same name fails with NameTaken, and the first record is kept,
    // as FindPlayer shows below.
    EXPECT_EQ(StoreStatus::NameTaken, store->RegisterPlayer(u"Bob", ObjectId(9, 9)));
    // Case and a trailing space make distinct names: no folding or trimming is applied.
    EXPECT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"bob", ObjectId(2, 2)));
    EXPECT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob ", ObjectId(3, 3)));

    ObjectId record;
    ASSERT_EQ(StoreStatus::Ok, store->FindPlayer(u"Bob", record));
    EXPECT_EQ(ObjectId(1, 1), record);
    ASSERT_EQ(StoreStatus::Ok, store->FindPlayer(u"bob", record));
    EXPECT_EQ(ObjectId(2, 2), record);
}

TEST_F(SqliteStoreTest, ListsEveryPlayerByRecordWithTheNameAsRegistered) {
    using Players = std::vector<std::pair<std::u16string, ObjectId>>;
    {
        std::unique_ptr<SqliteStore> store = OpenStore();
        ASSERT_NE(nullptr, store);
        // The vector starts with an entry so the check shows ListPlayers clears its output rather
        // than appending.
        Players players{{u"stale", ObjectId(9, 9)}};
        ASSERT_EQ(StoreStatus::Ok, store->ListPlayers(players));
        EXPECT_TRUE(players.empty());
        // Registered out of record order, with names whose units sort
        // differently as bytes than as numbers.
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(kLoneSurrogate, ObjectId(0, 3)));
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"\u9ec4\u84c9", ObjectId(0, 256)));
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(0, 1)));
        // The empty name is a valid player name here.
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"", ObjectId(1, 0)));
    }
    std::unique_ptr<SqliteStore> store = OpenStore();
    ASSERT_NE(nullptr, store);
    Players players;
    ASSERT_EQ(StoreStatus::Ok, store->ListPlayers(players));
    // Expected order follows the record, ident first and then serial numerically: (0,1), (0,3),
    // (0,256), (1,0). It is neither registration order nor name order, and the empty name sorts
    // last only because its ident is 1.
    EXPECT_EQ(players, (Players{{u"Bob", ObjectId(0, 1)},
                                {kLoneSurrogate, ObjectId(0, 3)},
                                {u"\u9ec4\u84c9", ObjectId(0, 256)},
                                {u"", ObjectId(1, 0)}}));
}

TEST_F(SqliteStoreTest, UnknownPlayerHasNoRecordDataOrMailbox) {
    std::unique_ptr<SqliteStore> store = OpenStore();
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(1, 1)));

    // Pre-set to (5,5) to show a failed FindPlayer leaves the output untouched.
    ObjectId record(5, 5);
    EXPECT_EQ(StoreStatus::UnknownPlayer, store->FindPlayer(u"Nobody", record));
    EXPECT_EQ(ObjectId(5, 5), record);
    EXPECT_EQ(StoreStatus::UnknownPlayer, store->SaveOfflineData(u"Nobody", "x"));
    std::string data;
    EXPECT_EQ(StoreStatus::UnknownPlayer, store->LoadOfflineData(u"Nobody", data));
    std::int64_t id = -1;
    EXPECT_EQ(StoreStatus::UnknownPlayer, store->AppendMessage(u"Nobody", "x", id));
    // A refused append must not write an id into the caller's variable.
    EXPECT_EQ(-1, id);
    std::vector<StoredMessage> messages;
    EXPECT_EQ(StoreStatus::UnknownPlayer, store->ListMessages(u"Nobody", messages));
    // The failed append left nothing behind, and the store still takes work.
    ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", "x", id));
    EXPECT_EQ(std::vector<std::string>{"x"}, Bodies(*store, u"Bob"));
}

TEST_F(SqliteStoreTest, SavedDataIsReplaced) {
    std::unique_ptr<SqliteStore> store = OpenStore();
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(1, 1)));
    // A 100000-byte value replaced by a 5-byte one checks that the old bytes are truncated, not
    // left trailing after the new ones.
    ASSERT_EQ(StoreStatus::Ok, store->SaveOfflineData(u"Bob", std::string(100000, 'a')));
    ASSERT_EQ(StoreStatus::Ok, store->SaveOfflineData(u"Bob", "short"));
    std::string data;
    ASSERT_EQ(StoreStatus::Ok, store->LoadOfflineData(u"Bob", data));
    EXPECT_EQ("short", data);
}

TEST_F(SqliteStoreTest, MailboxKeepsOrderAndIdsAreNeverReused) {
    std::unique_ptr<SqliteStore> store = OpenStore();
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(1, 1)));
    std::vector<std::int64_t> ids;
    for (const char* body : {"1", "2", "3", "4"}) {
        std::int64_t id = 0;
        ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", body, id));
        if (!ids.empty()) {
            // Each new id is strictly greater than the one before.
            EXPECT_GT(id, ids.back());
        }
        ids.push_back(id);
    }
    ASSERT_EQ(StoreStatus::Ok, store->RemoveMessage(u"Bob", ids[1]));
    // The second removal of the same id finds nothing, so removal is not idempotent-Ok.
    EXPECT_EQ(StoreStatus::NotFound, store->RemoveMessage(u"Bob", ids[1]));
    // Removing the newest must not let the next message take its id: a late
    // removal of the old id would delete the new message.
    ASSERT_EQ(StoreStatus::Ok, store->RemoveMessage(u"Bob", ids[3]));
    std::int64_t id = 0;
    ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", "5", id));
    EXPECT_GT(id, ids[3]);
    EXPECT_EQ(StoreStatus::NotFound, store->RemoveMessage(u"Bob", ids[3]));
    // Only bodies "1", "3" and "5" remain, in append order.
    EXPECT_EQ((std::vector<std::string>{"1", "3", "5"}), Bodies(*store, u"Bob"));
}

TEST_F(SqliteStoreTest, MailboxOfOnePlayerNeverShowsAnothers) {
    // A bound of 2 messages applies to each player separately.
    std::unique_ptr<SqliteStore> store = OpenStore(StoreOptions{2});
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Alice", ObjectId(1, 1)));
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(1, 2)));
    ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Carol", ObjectId(1, 3)));
    std::int64_t aliceId = 0;
    std::int64_t bobId = 0;
    ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Alice", "a1", aliceId));
    ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", "b1", bobId));
    ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Alice", "a2", aliceId));

    EXPECT_EQ((std::vector<std::string>{"a1", "a2"}), Bodies(*store, u"Alice"));
    EXPECT_EQ(std::vector<std::string>{"b1"}, Bodies(*store, u"Bob"));
    EXPECT_TRUE(Bodies(*store, u"Carol").empty());
    // Alice's full mailbox does not bound Bob's; Bob's id is not Alice's to remove.
    std::int64_t id = 0;
    EXPECT_EQ(StoreStatus::MailboxFull, store->AppendMessage(u"Alice", "a3", id));
    EXPECT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", "b2", id));
    // Removal is scoped to the named player: Bob's id given with Alice's name is NotFound, and
    // Bob's message survives.
    EXPECT_EQ(StoreStatus::NotFound, store->RemoveMessage(u"Alice", bobId));
    EXPECT_EQ((std::vector<std::string>{"b1", "b2"}), Bodies(*store, u"Bob"));
}

TEST_F(SqliteStoreTest, AppendPastTheBoundFailsAndChangesNothing) {
    struct Case {
        const char* name;
        StoreOptions options;
        std::size_t fits;
    };
    // The first row expects the default StoreOptions to allow 1000 messages per player. A bound of
    // 0 refuses even the first append.
    const Case cases[] = {
        {"default bound", StoreOptions(), 1000},
        {"bound of 3", StoreOptions{3}, 3},
        {"bound of 0", StoreOptions{0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deletes the previous case's file so each bound starts from an empty store. The previous
        // store was already destroyed at the end of the last loop pass.
        fs::remove(path_);
        std::unique_ptr<SqliteStore> store = OpenStore(c.options);
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(u"Bob", ObjectId(1, 1)));
        std::int64_t id = 0;
        for (std::size_t i = 0; i < c.fits; ++i) {
            ASSERT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", std::to_string(i), id));
        }
        std::int64_t refused = -1;
        EXPECT_EQ(StoreStatus::MailboxFull, store->AppendMessage(u"Bob", "one too many", refused));
        EXPECT_EQ(-1, refused);
        std::vector<std::string> bodies = Bodies(*store, u"Bob");
        ASSERT_EQ(c.fits, bodies.size());
        // With a bound of 0 there is nothing to remove, so the room-reuse check is skipped.
        if (c.fits == 0) continue;
        // The last kept body is the last one that fitted. For a bound of 3 that is "2", so the
        // refused append did not displace anything.
        EXPECT_EQ(std::to_string(c.fits - 1), bodies.back());
        // Room made by a removal can be used again.
        std::vector<StoredMessage> messages;
        ASSERT_EQ(StoreStatus::Ok, store->ListMessages(u"Bob", messages));
        // Removing the oldest message frees exactly one slot, which the next append must be able
        // to take.
        ASSERT_EQ(StoreStatus::Ok, store->RemoveMessage(u"Bob", messages.front().id));
        EXPECT_EQ(StoreStatus::Ok, store->AppendMessage(u"Bob", "again", id));
    }
}

// --- files the store refuses at open

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete on return.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes; empty when it is not a readable regular file.
std::string ReadBytes(const std::string& path) {
    // Folder and missing paths read as empty, which lets the unchanged-file check below also cover
    // the cases that have no file.
    if (!fs::is_regular_file(path)) return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(SqliteStoreTest, RefusesFilesItCannotUseWithTheReason) {
    // A real store with enough in it to span many pages.
    const std::string full = folder_ + "/full.db";
    {
        std::string error;
        std::unique_ptr<SqliteStore> store = SqliteStore::Open(full, error);
        ASSERT_NE(nullptr, store) << error;
        // 200 players with 900 bytes each give roughly 180000 bytes of data. That keeps the image
        // above the 100000-byte check, so cuts and overwrites land inside real content. `u'A' + i`
        // keeps the 200 names distinct.
        for (int i = 0; i < 200; ++i) {
            const std::u16string name = u"Player" + std::u16string(1, static_cast<char16_t>(u'A' + i));
            ASSERT_EQ(StoreStatus::Ok, store->RegisterPlayer(name, ObjectId(1, i)));
            ASSERT_EQ(StoreStatus::Ok, store->SaveOfflineData(name, std::string(900, static_cast<char>(i))));
        }
    }
    const std::string image = ReadBytes(full);
    ASSERT_GT(image.size(), 100000u);

    // A fixed seed makes the noise, and therefore every damaged file, the same on each run.
    std::mt19937 random(12345);
    std::string noise(8192, '\0');
    for (char& c : noise) c = static_cast<char>(random());

    struct Case {
        const char* name;
        std::function<std::string(const std::string& folder)> make;  // returns the path to open
        const char* reason;
    };
    const Case cases[] = {
        {"random bytes", [&](const std::string& f) { WriteBytes(f + "/x.db", noise); return f + "/x.db"; },
         "not a database"},
        {"text file", [&](const std::string& f) { WriteBytes(f + "/x.db", "[Section]\nkey=value\n"); return f + "/x.db"; },
         "not a database"},
        {"cut inside the header", [&](const std::string& f) { WriteBytes(f + "/x.db", image.substr(0, 50)); return f + "/x.db"; },
         "damaged"},
        {"cut to one page", [&](const std::string& f) { WriteBytes(f + "/x.db", image.substr(0, 4096)); return f + "/x.db"; },
         "damaged"},
        {"cut in half", [&](const std::string& f) { WriteBytes(f + "/x.db", image.substr(0, image.size() / 2)); return f + "/x.db"; },
         "damaged"},
        {"pages overwritten", [&](const std::string& f) {
             std::string damaged = image;
             // Replaces 8192 bytes starting at offset 8192. This keeps the file's opening pages,
             // including the SQLite header at its start, while corrupting pages further in.
             damaged.replace(8192, noise.size(), noise);
             WriteBytes(f + "/x.db", damaged);
             return f + "/x.db";
         }, "damaged"},
        {"another program's database", [&](const std::string& f) {
             // A valid SQLite file whose tables are not the store's must be refused as another
             // program's database.
             RunSql(f + "/x.db", "CREATE TABLE inventory(item TEXT)");
             return f + "/x.db";
         }, "another program"},
        {"a newer store schema", [&](const std::string& f) {
             WriteBytes(f + "/x.db", image);
             // A copy of a real store with its user_version raised to 2 must be refused with that
             // version named in the reason.
             RunSql(f + "/x.db", "PRAGMA user_version = 2");
             return f + "/x.db";
         }, "schema version 2"},
        {"folder missing", [](const std::string& f) { return f + "/no/such/folder/x.db"; }, "cannot open"},
        {"parent is a file", [](const std::string& f) { WriteBytes(f + "/file", "x"); return f + "/file/x.db"; },
         "cannot open"},
        {"path is a folder", [](const std::string& f) { fs::create_directory(f + "/dir.db"); return f + "/dir.db"; },
         "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caseFolder = folder_ + "/case";
        // The case folder is recreated for each case, so files and folders made by one case never
        // affect the next.
        fs::remove_all(caseFolder);
        fs::create_directory(caseFolder);
        const std::string path = c.make(caseFolder);
        // Captured before Open so the final check can show the refused file was left byte for byte
        // as it was.
        const std::string before = ReadBytes(path);

        std::string error;
        EXPECT_EQ(nullptr, SqliteStore::Open(path, error));
        // The error must carry both the case's reason phrase and the exact path that was opened.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_NE(std::string::npos, error.find(path)) << error;
        EXPECT_TRUE(before == ReadBytes(path)) << "a refused file was changed";
    }
}

}  // namespace
}  // namespace refhost
