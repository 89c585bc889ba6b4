// The store of a world that keeps its players across runs in one SQLite file
// (SqliteStore: WAL, one transaction per change of a mailbox). Saved
// objects are kept as the encoded list of ArchivePlayer; stored messages as
// encoded player-message envelopes, with their message id, route, sending
// server, sender name, target name and target server. A message's sending
// and target objects are not kept: a stored message is raised at login
// with no sending object.
//
// Which messages a login has taken but not yet removed is known to this
// object only, for the world's life: after a restart every kept message
// waits again, so a message whose removal never happened comes once more.
//
// Object ids in saved objects that name objects outside the player's tree
// (a scene, another player's object) name objects of the run that saved
// them. Servers number their objects from 1 again in every run, so objects
// saved by an earlier run come back with such ids set to the null id rather
// than naming whatever has that number now. Ids inside the tree follow the
// restored objects, and player record ids (ident 0, kept in the file) stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/store/SqliteStore.h"
#include "host/store/WorldStore.h"

namespace refhost {

class SqliteWorldStore final : public WorldStore {
public:
    // Opens (or creates) the store file with each mailbox bounded at
    // `mailboxLimit` and reads what a world starts from. Null, with `error`
    // naming the file and the reason, when the file cannot be used
    // (SqliteStore::Open) or its players cannot be read.
    static std::unique_ptr<SqliteWorldStore> Open(const std::string& path, std::size_t mailboxLimit,
                                                  std::string& error);

    bool Durable() const override { return true; }
    const std::string& LastError() const override { return lastError_; }
    std::vector<KnownPlayer> KnownPlayers() const override { return knownAtOpen_; }
    std::uint64_t LastMessageNumber() const override { return lastNumberAtOpen_; }

    Result AddPlayer(const std::u16string& name, const ObjectId& record) override;
    Result SaveObjects(const std::u16string& name, SavedObject&& objects) override;
    Result LoadObjects(const std::u16string& name, SavedObject& objects) override;
    Result PutMessage(const PlayerMessage& message) override;
    Result TakeMessage(const std::u16string& name, PlayerMessage& message) override;
    Result RemoveMessage(const std::u16string& name, const std::string& messageId) override;
    void ReleaseTaken(const std::u16string& name) override;
    Result CountMessages(const std::u16string& name, std::size_t& count) override;

private:
    explicit SqliteWorldStore(std::unique_ptr<SqliteStore> store) : store_(std::move(store)) {}
    // Why the store failed, as LastError tells it; gives Failed.
    Result StoreFailed();
    Result Fail(const std::string& why);
    // Turns the store's outcome of a call about a player into a Result.
    Result FromStatus(StoreStatus status);

    std::unique_ptr<SqliteStore> store_;
    std::vector<KnownPlayer> knownAtOpen_;
    std::uint64_t lastNumberAtOpen_ = 0;
    std::string lastError_;
    // Per player: the row of each message taken and not yet removed, with its message id.
    std::unordered_map<std::u16string, std::map<std::int64_t, std::string>> taken_;
    // Rows whose message cannot be read, passed over by TakeMessage.
    std::set<std::int64_t> unreadable_;
    // Players whose objects were saved since the store was opened.
    std::set<std::u16string> savedThisRun_;
};

}  // namespace refhost
