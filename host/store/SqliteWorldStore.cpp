/*
 * Adapts SqliteStore to the WorldStore interface. Saved objects are stored as an ArchivePlayer
 * list encoded by EncodeList, messages as encoded player-message envelopes, and each StoreStatus
 * is turned into a Result by FromStatus. Open reads the roster and the highest decimal message id
 * once, and KnownPlayers and LastMessageNumber then report that snapshot. TakeMessage,
 * RemoveMessage and ReleaseTaken share taken_ and unreadable_, which live in memory only.
 * LoadObjects nulls ids that point outside the player's tree unless that player was saved since
 * Open.
 */
#include "host/store/SqliteWorldStore.h"

#include <charconv>
#include <utility>

#include "CVarList.h"
#include "host/PlayerArchive.h"
#include "host/wire/PlayerEnvelope.h"
#include "host/wire/WireFormat.h"

namespace refhost {

namespace {

// Empty when a field or the list is too long for MessagePack's 32-bit sizes (Writer::Take), which
// PutMessage reports as too large.
std::string EncodeMessage(const PlayerMessage& message) { return EncodeEnvelope(ToEnvelope(message)); }

// The kept message of `name`; false with `error` set when the bytes are not one.
bool DecodeMessage(const std::string& bytes, const std::u16string& name, PlayerMessage& message,
                   std::string& error) {
    Envelope envelope;
    const WireResult decoded = DecodeEnvelope(bytes, envelope);
    if (!decoded) {
        error = decoded.error;
        return false;
    }
    // A well-formed envelope of another kind, or one kept for another name, is refused just like
    // bytes that do not decode. Names compare as exact code units.
    if (envelope.kind != EnvelopeKind::PlayerMessage || envelope.toName != name) {
        error = "it is not a player message for this player";
        return false;
    }
    message = FromEnvelope(std::move(envelope));
    return true;
}

// Gathers the packed ids of the object and all of its descendants, depth first; these are the ids
// that the restored tree itself holds.
void CollectIds(const SavedObject& saved, std::set<std::uint64_t>& ids) {
    ids.insert(saved.object.id.AsUint64());
    for (const SavedObject& child : saved.children) CollectIds(child, ids);
}

// Ident 0 (a player record) is never outside, and neither is any id in tree; every other object id
// counts as outside.
bool NamesAnEarlierRunsObject(const TypedValue& value, const std::set<std::uint64_t>& tree) {
    return value.type == kTypeObject && value.object.ident != 0 && tree.count(value.object.AsUint64()) == 0;
}

void ForgetOutsideIds(ValueTable& table, const std::set<std::uint64_t>& tree) {
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const Property& entry = table.Entries()[i];
        // Rewrites the entry under its own name with the null id; entries that are not object
        // values are left alone.
        if (NamesAnEarlierRunsObject(entry.value, tree)) table.Set(entry.name.c_str(), TypedValue::Object(ObjectId()));
    }
}

// Sets every id of `saved` that names an object outside `tree` (and not a
// player record) to the null id.
void ForgetOutsideIds(SavedObject& saved, const std::set<std::uint64_t>& tree) {
    ForgetOutsideIds(saved.object.properties, tree);
    ForgetOutsideIds(saved.object.data, tree);
    for (const Record& entry : saved.object.records.Entries()) {
        // The loop takes each record as const, so it is found again by its shape name to get one
        // that SetCell can change.
        Record& record = *saved.object.records.Find(entry.Shape().name.c_str());
        for (int row = 0; row < record.Rows(); ++row) {
            for (int col = 0; col < record.Cols(); ++col) {
                if (NamesAnEarlierRunsObject(*record.Cell(row, col), tree)) {
                    record.SetCell(row, col, TypedValue::Object(ObjectId()));
                }
            }
        }
    }
    // The whole tree's id set is passed down, so a child's id that names its parent or a sibling
    // stays.
    for (SavedObject& child : saved.children) ForgetOutsideIds(child, tree);
}

// The message id as a number; 0 when it is not a decimal number.
std::uint64_t IdNumber(const std::string& id) {
    std::uint64_t number = 0;
    const char* end = id.data() + id.size();
    const std::from_chars_result read = std::from_chars(id.data(), end, number);
    return read.ec == std::errc() && read.ptr == end ? number : 0;
}

}  // namespace

std::unique_ptr<SqliteWorldStore> SqliteWorldStore::Open(const std::string& path, std::size_t mailboxLimit,
                                                         std::string& error) {
    StoreOptions options;
    options.mailboxLimit = mailboxLimit;
    // On failure SqliteStore::Open has already set error; the reads below build their own message
    // with the path.
    std::unique_ptr<SqliteStore> file = SqliteStore::Open(path, error, options);
    if (file == nullptr) return nullptr;
    std::unique_ptr<SqliteWorldStore> store(new SqliteWorldStore(std::move(file)));

    std::vector<std::pair<std::u16string, ObjectId>> players;
    // Read once: KnownPlayers returns this snapshot, not the file's later state.
    if (store->store_->ListPlayers(players) != StoreStatus::Ok) {
        error = "cannot read the players of store " + path + ": " + store->store_->LastError();
        return nullptr;
    }
    for (auto& player : players) {
        std::vector<StoredMessage> messages;
        if (store->store_->ListMessages(player.first, messages) != StoreStatus::Ok) {
            error = "cannot read the stored messages of store " + path + ": " + store->store_->LastError();
            return nullptr;
        }
        // A message that cannot be read is reported when a login reaches it.
        for (const StoredMessage& kept : messages) {
            PlayerMessage message;
            std::string ignored;
            // Only messages that decode and are addressed to this player count. For example, ids
            // "7", "12" and "x" leave lastNumberAtOpen_ at 12.
            if (!DecodeMessage(kept.bytes, player.first, message, ignored)) continue;
            const std::uint64_t number = IdNumber(message.messageId);
            if (number > store->lastNumberAtOpen_) store->lastNumberAtOpen_ = number;
        }
        // The name is moved only here, after ListMessages and DecodeMessage no longer need it.
        store->knownAtOpen_.push_back(KnownPlayer{std::move(player.first), player.second});
    }
    return store;
}

WorldStore::Result SqliteWorldStore::StoreFailed() { return Fail(store_->LastError()); }

WorldStore::Result SqliteWorldStore::Fail(const std::string& why) {
    lastError_ = why;
    return Result::Failed;
}

WorldStore::Result SqliteWorldStore::FromStatus(StoreStatus status) {
    switch (status) {
    case StoreStatus::Ok: return Result::Ok;
    case StoreStatus::UnknownPlayer:
    case StoreStatus::NoData:
    case StoreStatus::NotFound: return Result::Missing;
    case StoreStatus::MailboxFull: return Result::Full;
    // AddPlayer's contract has no separate result for a known name, so it becomes Failed with its
    // own reason.
    case StoreStatus::NameTaken: return Fail("the name is registered in the store already");
    case StoreStatus::Failed: return StoreFailed();
    }
    // Reached only for a status value outside the enumerators.
    return Fail("unexpected store status");
}

WorldStore::Result SqliteWorldStore::AddPlayer(const std::u16string& name, const ObjectId& record) {
    return FromStatus(store_->RegisterPlayer(name, record));
}

WorldStore::Result SqliteWorldStore::SaveObjects(const std::u16string& name, SavedObject&& objects) {
    CVarList archive;
    ArchivePlayer(objects, archive);
    const std::string bytes = EncodeList(archive);
    // An empty encoding means some size passed 32 bits, so nothing is written.
    if (bytes.empty()) return Fail("the objects are too large to store");
    const Result saved = FromStatus(store_->SaveOfflineData(name, bytes));
    // Later loads in this run keep outside ids, because those ids now name objects of this run.
    if (saved == Result::Ok) savedThisRun_.insert(name);
    return saved;
}

WorldStore::Result SqliteWorldStore::LoadObjects(const std::u16string& name, SavedObject& objects) {
    std::string bytes;
    // The file keeps the bytes after loading, so a later load gives the same objects until the
    // next save.
    const Result loaded = FromStatus(store_->LoadOfflineData(name, bytes));
    if (loaded != Result::Ok) return loaded;
    CVarList archive;
    const WireResult decoded = DecodeList(bytes, archive);
    std::string why;
    // Both a decode failure and an UnarchivePlayer failure fall through to Damaged with the
    // reason, and the saved bytes stay in the file.
    if (!decoded) {
        why = decoded.error;
    } else if (UnarchivePlayer(archive, objects, why)) {
        if (savedThisRun_.count(name) == 0) {
            std::set<std::uint64_t> tree;
            CollectIds(objects, tree);
            ForgetOutsideIds(objects, tree);
        }
        return Result::Ok;
    }
    lastError_ = "the saved objects cannot be read: " + why;
    return Result::Damaged;
}

WorldStore::Result SqliteWorldStore::PutMessage(const PlayerMessage& message) {
    const std::string bytes = EncodeMessage(message);
    if (bytes.empty()) return Fail("the message is too large to store");
    std::int64_t row = 0;
    // The row id is not kept; later calls find rows by listing them.
    return FromStatus(store_->AppendMessage(message.toName, bytes, row));
}

WorldStore::Result SqliteWorldStore::TakeMessage(const std::u16string& name, PlayerMessage& message) {
    std::vector<StoredMessage> kept;
    // Lists every row on each call and hands out the first (oldest) row that is neither taken nor
    // unreadable. For example, rows 3, 5 and 8, with 3 taken and 5 unreadable, give row 8.
    const Result listed = FromStatus(store_->ListMessages(name, kept));
    if (listed != Result::Ok) return listed;
    // operator[] creates an empty map for a player not seen yet; ReleaseTaken erases it.
    std::map<std::int64_t, std::string>& taken = taken_[name];
    for (const StoredMessage& row : kept) {
        if (taken.count(row.id) != 0 || unreadable_.count(row.id) != 0) continue;
        std::string why;
        if (!DecodeMessage(row.bytes, name, message, why)) {
            // Recorded so that the next take passes this row over and reaches the following one.
            unreadable_.insert(row.id);
            lastError_ = "stored message " + std::to_string(row.id) + " cannot be read: " + why;
            return Result::Damaged;
        }
        // The message id is kept with the row so that RemoveMessage can find the row without
        // decoding it again.
        taken.emplace(row.id, message.messageId);
        return Result::Ok;
    }
    return Result::Missing;
}

// With the map gone, TakeMessage hands those rows out again, starting from the oldest.
void SqliteWorldStore::ReleaseTaken(const std::u16string& name) { taken_.erase(name); }

WorldStore::Result SqliteWorldStore::RemoveMessage(const std::u16string& name, const std::string& messageId) {
    auto player = taken_.find(name);
    if (player != taken_.end()) {
        std::map<std::int64_t, std::string>& taken = player->second;
        for (auto it = taken.begin(); it != taken.end(); ++it) {
            if (it->second != messageId) continue;
            const Result removed = FromStatus(store_->RemoveMessage(name, it->first));
            // Missing (the row is already gone) drops the entry too; only Failed keeps it, so the
            // removal can be tried again.
            if (removed != Result::Failed) taken.erase(it);
            return removed;
        }
    }
    // Not taken: find it among the waiting ones.
    std::vector<StoredMessage> kept;
    const Result listed = FromStatus(store_->ListMessages(name, kept));
    if (listed != Result::Ok) return listed;
    for (const StoredMessage& row : kept) {
        PlayerMessage message;
        std::string ignored;
        // Unreadable rows are skipped because their message ids cannot be read. Only the first row
        // carrying the id is removed.
        if (unreadable_.count(row.id) != 0 || !DecodeMessage(row.bytes, name, message, ignored)) continue;
        if (message.messageId == messageId) return FromStatus(store_->RemoveMessage(name, row.id));
    }
    return Result::Missing;
}

WorldStore::Result SqliteWorldStore::CountMessages(const std::u16string& name, std::size_t& count) {
    std::vector<StoredMessage> kept;
    const Result listed = FromStatus(store_->ListMessages(name, kept));
    // Taken rows stay in the file until they are removed, so they are counted too.
    if (listed == Result::Ok) count = kept.size();
    return listed;
}

}  // namespace refhost
