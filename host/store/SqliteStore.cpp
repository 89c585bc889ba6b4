/*
 * Keeps a world's roster, each player's saved data and queued messages in one SQLite file. Open
 * opens or creates the file; Settle checks that it is writable, intact and of this program's
 * schema, switches it to write-ahead logging and creates the tables in a new file; Prepare then
 * compiles every statement once. Each operation runs a kept statement through a Statement::Use,
 * which resets it at scope end. Names are stored as UTF-16LE blobs made by NameKey.
 */
#include "host/store/SqliteStore.h"

#include <sqlite3.h>

#include <utility>

namespace refhost {
namespace {

// "LkSt": marks the file as a store of this program.
constexpr std::int32_t kApplicationId = 0x4C6B5374;

// The name primary key is what lets INSERT OR IGNORE report a taken name; message_by_player serves
// the per-player count, list and delete in id order.
constexpr const char* kCreateSchema =
    "CREATE TABLE player("
    "  name BLOB PRIMARY KEY,"          // UTF-16LE code units
    "  record_ident INTEGER NOT NULL,"
    "  record_serial INTEGER NOT NULL,"
    "  saved BLOB"                      // offline data, NULL while none is saved
    ") WITHOUT ROWID;"
    // AUTOINCREMENT: an id is never handed out twice, so removing by id
    // cannot hit a later message that took over a removed one's id.
    "CREATE TABLE message("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  player BLOB NOT NULL REFERENCES player(name),"
    "  body BLOB NOT NULL"
    ");"
    "CREATE INDEX message_by_player ON message(player, id);"
    "PRAGMA application_id = 1282102132;"  // kApplicationId
    "PRAGMA user_version = 1;";            // kSchemaVersion

static_assert(kApplicationId == 1282102132, "kCreateSchema writes the id as a literal");
static_assert(SqliteStore::kSchemaVersion == 1, "kCreateSchema writes the version as a literal");

// Writes each code unit low byte first: u"A" (0x0041) becomes the bytes 0x41, 0x00. Every unit is
// copied, unpaired surrogates included.
std::string NameKey(const std::u16string& name) {
    std::string key;
    key.reserve(name.size() * 2);
    for (char16_t unit : name) {
        key.push_back(static_cast<char>(unit & 0xFF));
        key.push_back(static_cast<char>(unit >> 8));
    }
    return key;
}

// Reverses NameKey; an odd trailing byte is dropped by the i + 1 bound.
std::u16string NameFromKey(const std::string& key) {
    std::u16string name;
    name.reserve(key.size() / 2);
    for (std::size_t i = 0; i + 1 < key.size(); i += 2) {
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(key[i]) |
                                             static_cast<unsigned char>(key[i + 1]) << 8));
    }
    return name;
}

// A NULL or zero-length blob comes back as an empty string, since sqlite3_column_blob may return
// null for it.
std::string ColumnBytes(sqlite3_stmt* statement, int column) {
    const int size = sqlite3_column_bytes(statement, column);
    const void* data = sqlite3_column_blob(statement, column);
    return size > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                                       : std::string();
}

// Runs a statement that returns one value (or none) and gives it as text;
// false with error set when SQLite fails.
bool QueryOne(sqlite3* db, const char* sql, std::string& value, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            value.clear();
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db);
    // A failed prepare leaves statement null, and finalizing null does nothing.
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}

bool Execute(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // sqlite3_exec's own message is preferred; sqlite3_free accepts null, so it is freed either
    // way.
    error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Reads which program and schema the file is for; true when it is empty.
bool Identify(sqlite3* db, bool& empty, std::string& error) {
    std::string application;
    std::string version;
    std::string tables;
    if (!QueryOne(db, "PRAGMA application_id", application, error) ||
        !QueryOne(db, "PRAGMA user_version", version, error) ||
        !QueryOne(db, "SELECT count(*) FROM sqlite_schema", tables, error)) {
        return false;
    }
    empty = application == "0" && version == "0" && tables == "0";
    if (empty) return true;
    if (application != std::to_string(kApplicationId)) {
        error = "the file holds another program's database (application id " + application + ")";
        return false;
    }
    if (version != std::to_string(SqliteStore::kSchemaVersion)) {
        error = "the file has store schema version " + version + "; this program reads version " +
                std::to_string(SqliteStore::kSchemaVersion);
        return false;
    }
    return true;
}

// Checks the file and brings a new one to the current schema; the reason
// otherwise. A file that is refused is not written to.
bool Settle(sqlite3* db, std::string& error) {
    if (sqlite3_db_readonly(db, "main") == 1) {
        error = "the file is not writable";
        return false;
    }
    std::string check;
    if (!QueryOne(db, "PRAGMA quick_check", check, error)) {
        // Extended result codes are turned on in Open, so the low byte is masked to compare with
        // the primary code.
        if ((sqlite3_errcode(db) & 0xFF) == SQLITE_CORRUPT) error = "the database is damaged: " + error;
        return false;
    }
    if (check != "ok") {
        error = "the database is damaged: " + check;
        return false;
    }
    bool empty = false;
    if (!Identify(db, empty, error)) return false;
    std::string mode;
    if (!QueryOne(db, "PRAGMA journal_mode = WAL", mode, error)) return false;
    if (mode != "wal") {
        error = "cannot use write-ahead logging (journal mode " + mode + ")";
        return false;
    }
    // Taking the write lock proves that the file and its folder take writes
    // now, not at the first message.
    if (!Execute(db, "BEGIN IMMEDIATE", error)) return false;
    // Another process may have set the file up since it was read.
    bool ok = Identify(db, empty, error) && (!empty || Execute(db, kCreateSchema, error));
    if (ok) return Execute(db, "COMMIT", error);
    std::string ignored;
    // The rollback's own error is dropped so that error keeps the first reason.
    Execute(db, "ROLLBACK", ignored);
    return false;
}

}  // namespace

const char* StoreStatusName(StoreStatus status) {
    switch (status) {
    case StoreStatus::Ok: return "ok";
    case StoreStatus::UnknownPlayer: return "unknown player";
    case StoreStatus::NameTaken: return "name taken";
    case StoreStatus::NoData: return "no data";
    case StoreStatus::MailboxFull: return "mailbox full";
    case StoreStatus::NotFound: return "not found";
    case StoreStatus::Failed: return "failed";
    }
    return "?";
}

// One prepared statement, kept for the store's life. A Use binds parameters
// and steps; its end resets the statement and drops the bindings, so bound
// pointers never outlive the call that bound them.
class SqliteStore::Statement {
public:
    // Takes ownership of the prepared statement; copying is deleted so it is finalized once.
    Statement(sqlite3_stmt* statement) : statement_(statement) {}
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    class Use {
    public:
        explicit Use(Statement& owner) : s_(owner.statement_) {}
        // Reset ends any read left open and lets the statement run again; clearing drops the
        // SQLITE_STATIC pointers.
        ~Use() {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        // SQLITE_STATIC makes SQLite read the caller's bytes in place until the Use ends, so the
        // bound string must outlive the Use.
        Use& Bind(int index, std::string_view bytes) {
            // A null pointer would bind NULL; an empty blob must stay a blob.
            Check(sqlite3_bind_blob64(s_, index, bytes.data() != nullptr ? bytes.data() : "",
                                      bytes.size(), SQLITE_STATIC));
            return *this;
        }
        Use& Bind(int index, std::int64_t value) {
            Check(sqlite3_bind_int64(s_, index, value));
            return *this;
        }
        // SQLITE_ROW, SQLITE_DONE or an error code (also when a bind failed).
        int Step() { return bound_ == SQLITE_OK ? sqlite3_step(s_) : bound_; }
        sqlite3_stmt* Raw() { return s_; }

    private:
        // Only the first failing bind is kept; Step then returns it without stepping.
        void Check(int rc) {
            if (bound_ == SQLITE_OK) bound_ = rc;
        }
        sqlite3_stmt* s_;
        int bound_ = SQLITE_OK;
    };

private:
    sqlite3_stmt* statement_;
};

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string& error,
                                               const StoreOptions& options) {
    sqlite3* db = nullptr;
    // With NOMUTEX the connection has no lock of its own, so a store must be used from one thread
    // at a time.
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open store " + path + ": " +
                (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // sqlite3_open_v2 may hand back a connection even when it fails, so it is closed here.
        sqlite3_close(db);
        return nullptr;
    }
    // The store owns db from here, so a later failure only returns nullptr and the destructor
    // closes the connection.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, options));
    sqlite3_extended_result_codes(db, 1);
    // Waits up to five seconds for another connection's lock before a step fails as busy.
    sqlite3_busy_timeout(db, 5000);
    std::string why;
    if (!Settle(db, why) || !store->Prepare(why)) {
        error = "cannot use store " + path + ": " + why;
        return nullptr;
    }
    return store;
}

SqliteStore::SqliteStore(sqlite3* db, const StoreOptions& options) : db_(db), options_(options) {}

SqliteStore::~SqliteStore() {
    // Statements are finalized first, as sqlite3_close refuses while prepared statements remain.
    statements_.clear();
    sqlite3_close(db_);
}

bool SqliteStore::Prepare(std::string& error) {
    struct Text {
        Statement** slot;
        const char* sql;
    };
    // Each entry fills a member slot with a Statement owned by statements_; PERSISTENT tells
    // SQLite they are reused many times.
    const Text texts[] = {
        {&insertPlayer_, "INSERT OR IGNORE INTO player(name, record_ident, record_serial) VALUES(?1, ?2, ?3)"},
        {&findPlayer_, "SELECT record_ident, record_serial FROM player WHERE name = ?1"},
        {&listPlayers_, "SELECT name, record_ident, record_serial FROM player ORDER BY record_ident, record_serial"},
        {&saveData_, "UPDATE player SET saved = ?2 WHERE name = ?1"},
        {&loadData_, "SELECT saved IS NOT NULL, saved FROM player WHERE name = ?1"},
        {&countMessages_, "SELECT count(*) FROM message WHERE player = ?1"},
        {&insertMessage_, "INSERT INTO message(player, body) VALUES(?1, ?2)"},
        {&listMessages_, "SELECT id, body FROM message WHERE player = ?1 ORDER BY id"},
        {&removeMessage_, "DELETE FROM message WHERE player = ?1 AND id = ?2"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const Text& text : texts) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, text.sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            sqlite3_finalize(raw);
            return false;
        }
        statements_.push_back(std::make_unique<Statement>(raw));
        *text.slot = statements_.back().get();
    }
    return true;
}

// Reads the connection's latest error, so it must run right after the failing call.
StoreStatus SqliteStore::Fail() {
    lastError_ = sqlite3_errmsg(db_);
    return StoreStatus::Failed;
}

StoreStatus SqliteStore::RegisterPlayer(const std::u16string& name, const ObjectId& record) {
    const std::string key = NameKey(name);
    Statement::Use use(*insertPlayer_);
    use.Bind(1, key).Bind(2, std::int64_t{record.ident}).Bind(3, std::int64_t{record.serial});
    if (use.Step() != SQLITE_DONE) return Fail();
    // INSERT OR IGNORE changes no row for an existing name, so zero changes means NameTaken, not
    // an error.
    return sqlite3_changes(db_) == 0 ? StoreStatus::NameTaken : StoreStatus::Ok;
}

StoreStatus SqliteStore::FindPlayer(const std::u16string& name, ObjectId& record) {
    const std::string key = NameKey(name);
    Statement::Use use(*findPlayer_);
    use.Bind(1, key);
    const int rc = use.Step();
    if (rc == SQLITE_DONE) return StoreStatus::UnknownPlayer;
    if (rc != SQLITE_ROW) return Fail();
    record = ObjectId(static_cast<std::uint32_t>(sqlite3_column_int64(use.Raw(), 0)),
                      static_cast<std::uint32_t>(sqlite3_column_int64(use.Raw(), 1)));
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::ListPlayers(std::vector<std::pair<std::u16string, ObjectId>>& players) {
    std::vector<std::pair<std::u16string, ObjectId>> found;
    Statement::Use use(*listPlayers_);
    int rc;
    while ((rc = use.Step()) == SQLITE_ROW) {
        found.emplace_back(NameFromKey(ColumnBytes(use.Raw(), 0)),
                           ObjectId(static_cast<std::uint32_t>(sqlite3_column_int64(use.Raw(), 1)),
                                    static_cast<std::uint32_t>(sqlite3_column_int64(use.Raw(), 2))));
    }
    // players is replaced only after every row was read; a failed step leaves it untouched.
    if (rc != SQLITE_DONE) return Fail();
    players = std::move(found);
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::SaveOfflineData(const std::u16string& name, std::string_view bytes) {
    const std::string key = NameKey(name);
    Statement::Use use(*saveData_);
    use.Bind(1, key).Bind(2, bytes);
    if (use.Step() != SQLITE_DONE) return Fail();
    // An unknown name matches no row, which the UPDATE reports as zero changes.
    return sqlite3_changes(db_) == 0 ? StoreStatus::UnknownPlayer : StoreStatus::Ok;
}

StoreStatus SqliteStore::LoadOfflineData(const std::u16string& name, std::string& bytes) {
    const std::string key = NameKey(name);
    Statement::Use use(*loadData_);
    use.Bind(1, key);
    const int rc = use.Step();
    if (rc == SQLITE_DONE) return StoreStatus::UnknownPlayer;
    if (rc != SQLITE_ROW) return Fail();
    // The first column tells NULL from an empty blob, so an empty saved archive is Ok with empty
    // bytes.
    if (sqlite3_column_int(use.Raw(), 0) == 0) return StoreStatus::NoData;
    bytes = ColumnBytes(use.Raw(), 1);
    return StoreStatus::Ok;
}

bool SqliteStore::PlayerExists(const std::string& key, StoreStatus& status) {
    Statement::Use use(*findPlayer_);
    use.Bind(1, key);
    const int rc = use.Step();
    if (rc == SQLITE_ROW) return true;
    // A step error goes through Fail, so status becomes Failed rather than UnknownPlayer.
    status = rc == SQLITE_DONE ? StoreStatus::UnknownPlayer : Fail();
    return false;
}

// BEGIN IMMEDIATE takes the write lock before counting, so no other writer can slip in between
// count and insert. With mailboxLimit 3 and 3 stored, the result is MailboxFull and nothing is
// added.
StoreStatus SqliteStore::AppendMessage(const std::u16string& name, std::string_view bytes, std::int64_t& id) {
    const std::string key = NameKey(name);
    {
        Statement::Use begin(*begin_);
        if (begin.Step() != SQLITE_DONE) return Fail();
    }
    StoreStatus status = StoreStatus::Ok;
    std::int64_t newId = 0;
    if (PlayerExists(key, status)) {
        Statement::Use count(*countMessages_);
        count.Bind(1, key);
        if (count.Step() != SQLITE_ROW) {
            status = Fail();
        } else if (static_cast<std::uint64_t>(sqlite3_column_int64(count.Raw(), 0)) >= options_.mailboxLimit) {
            status = StoreStatus::MailboxFull;
        } else {
            Statement::Use insert(*insertMessage_);
            insert.Bind(1, key).Bind(2, bytes);
            if (insert.Step() != SQLITE_DONE) {
                status = Fail();
            } else {
                newId = sqlite3_last_insert_rowid(db_);
            }
        }
    }
    // id is written only after COMMIT succeeds; every other outcome, UnknownPlayer and MailboxFull
    // included, rolls back.
    if (status == StoreStatus::Ok) {
        Statement::Use commit(*commit_);
        if (commit.Step() == SQLITE_DONE) {
            id = newId;
            return StoreStatus::Ok;
        }
        status = Fail();
    }
    // The rollback's result is not checked; status keeps the first reason.
    Statement::Use rollback(*rollback_);
    rollback.Step();
    return status;
}

StoreStatus SqliteStore::ListMessages(const std::u16string& name, std::vector<StoredMessage>& messages) {
    const std::string key = NameKey(name);
    StoreStatus status = StoreStatus::Ok;
    // An unknown player gives UnknownPlayer, while a known player without mail gives an empty
    // list.
    if (!PlayerExists(key, status)) return status;
    std::vector<StoredMessage> found;
    Statement::Use use(*listMessages_);
    use.Bind(1, key);
    int rc;
    while ((rc = use.Step()) == SQLITE_ROW) {
        StoredMessage message;
        message.id = sqlite3_column_int64(use.Raw(), 0);
        message.bytes = ColumnBytes(use.Raw(), 1);
        found.push_back(std::move(message));
    }
    if (rc != SQLITE_DONE) return Fail();
    messages = std::move(found);
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::RemoveMessage(const std::u16string& name, std::int64_t id) {
    const std::string key = NameKey(name);
    Statement::Use use(*removeMessage_);
    use.Bind(1, key).Bind(2, id);
    if (use.Step() != SQLITE_DONE) return Fail();
    // Both player and id must match, so the id of another player's message gives NotFound.
    return sqlite3_changes(db_) == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
}

}  // namespace refhost
