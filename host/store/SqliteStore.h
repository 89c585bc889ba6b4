// Player records, offline players' saved data and stored messages in one
// SQLite file, for a world that keeps them across runs without a server.
// Bytes in, bytes out: the store does not read what it keeps (the world
// passes encoded lists). Player names are kept as their UTF-16 code units and
// compared exactly.
//
// The file is in WAL mode and carries an application id and a schema
// version; Open refuses any other file. Every change of a mailbox is one
// transaction. All SQL is fixed text with bound parameters.
//
// Not thread-safe: one thread uses a store at a time. Nothing is thrown but
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ObjectId.h"

struct sqlite3;
struct sqlite3_stmt;

namespace refhost {

enum class StoreStatus {
    Ok,
    UnknownPlayer,  // no player of that name is registered
    NameTaken,      // RegisterPlayer: the name is registered already
    NoData,         // LoadOfflineData: nothing saved for the player
    MailboxFull,    // AppendMessage: the player has the most messages allowed
    NotFound,       // RemoveMessage: the player has no message with that id
    Failed,         // SQLite failed; LastError says why and nothing changed
};
const char* StoreStatusName(StoreStatus status);

struct StoredMessage {
    std::int64_t id = 0;  // unique in the file, never reused, rising in order of appending
    std::string bytes;
};

struct StoreOptions {
    std::size_t mailboxLimit = 1000;  // stored messages per player
};

class SqliteStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens the store file, creating it (and its tables) when it does not
    // exist or is empty. Null, with error naming the file and the reason,
    // when the file cannot be opened or written, is not an SQLite database,
    // is damaged, belongs to something else, or has another schema version.
    static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string& error,
                                             const StoreOptions& options = StoreOptions());
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Ok, NameTaken (the first record stays) or Failed.
    StoreStatus RegisterPlayer(const std::u16string& name, const ObjectId& record);
    // Ok with record set, UnknownPlayer or Failed.
    StoreStatus FindPlayer(const std::u16string& name, ObjectId& record);
    // Every registered player, ordered by record (ident, then serial). Ok or
    // Failed (players unchanged).
    StoreStatus ListPlayers(std::vector<std::pair<std::u16string, ObjectId>>& players);

    // Replaces what was saved for the player. Ok, UnknownPlayer or Failed.
    StoreStatus SaveOfflineData(const std::u16string& name, std::string_view bytes);
    // Ok with bytes set (possibly empty), NoData, UnknownPlayer or Failed.
    StoreStatus LoadOfflineData(const std::u16string& name, std::string& bytes);

    // Ok with id set, UnknownPlayer, MailboxFull (nothing stored) or Failed.
    StoreStatus AppendMessage(const std::u16string& name, std::string_view bytes, std::int64_t& id);
    // The player's messages, oldest first. Ok, UnknownPlayer or Failed.
    StoreStatus ListMessages(const std::u16string& name, std::vector<StoredMessage>& messages);
    // Removes one of the player's messages. Ok, NotFound, or Failed.
    StoreStatus RemoveMessage(const std::u16string& name, std::int64_t id);

    // Why the last call that returned Failed failed.
    const std::string& LastError() const { return lastError_; }

private:
    class Statement;

    SqliteStore(sqlite3* db, const StoreOptions& options);
    bool Prepare(std::string& error);
    StoreStatus Fail();
    bool PlayerExists(const std::string& key, StoreStatus& status);

    sqlite3* db_;
    StoreOptions options_;
    std::string lastError_;
    std::vector<std::unique_ptr<Statement>> statements_;
    Statement* insertPlayer_ = nullptr;
    Statement* findPlayer_ = nullptr;
    Statement* listPlayers_ = nullptr;
    Statement* saveData_ = nullptr;
    Statement* loadData_ = nullptr;
    Statement* countMessages_ = nullptr;
    Statement* insertMessage_ = nullptr;
    Statement* listMessages_ = nullptr;
    Statement* removeMessage_ = nullptr;
    Statement* begin_ = nullptr;
    Statement* commit_ = nullptr;
    Statement* rollback_ = nullptr;
};

}  // namespace refhost
