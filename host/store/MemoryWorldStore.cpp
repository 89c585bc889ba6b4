/*
 * Keeps each registered player in a deque entry, found by name through a map from name to
 * position. Entries are only appended, so a position stays valid and Find can hand out a pointer
 * into the deque. Mail goes through each entry's Mailbox with the limit given at construction.
 */
#include "host/store/MemoryWorldStore.h"

#include <algorithm>
#include <utility>

namespace refhost {

MemoryWorldStore::Entry* MemoryWorldStore::Find(const std::u16string& name) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

std::vector<WorldStore::KnownPlayer> MemoryWorldStore::KnownPlayers() const {
    std::vector<KnownPlayer> players;
    players.reserve(entries_.size());
    for (const Entry& entry : entries_) players.push_back(KnownPlayer{entry.name, entry.record});
    // Orders by record ident, then serial, not by registration; stable_sort keeps registration
    // order for equal records.
    std::stable_sort(players.begin(), players.end(), [](const KnownPlayer& a, const KnownPlayer& b) {
        return a.record.ident != b.record.ident ? a.record.ident < b.record.ident : a.record.serial < b.record.serial;
    });
    return players;
}

WorldStore::Result MemoryWorldStore::AddPlayer(const std::u16string& name, const ObjectId& record) {
    // A name already present is refused and the roster stays as it was.
    if (Find(name) != nullptr) return Result::Failed;
    Entry entry;
    entry.name = name;
    entry.record = record;
    // The position is taken before push_back, which puts the new entry exactly there.
    index_.emplace(name, entries_.size());
    entries_.push_back(std::move(entry));
    return Result::Ok;
}

WorldStore::Result MemoryWorldStore::SaveObjects(const std::u16string& name, SavedObject&& objects) {
    Entry* entry = Find(name);
    if (entry == nullptr) return Result::Missing;
    entry->saved = std::move(objects);
    return Result::Ok;
}

WorldStore::Result MemoryWorldStore::LoadObjects(const std::u16string& name, SavedObject& objects) {
    Entry* entry = Find(name);
    if (entry == nullptr || !entry->saved) return Result::Missing;
    // Loading moves the objects out and clears them, so a second load returns Missing until the
    // next save.
    objects = std::move(*entry->saved);
    entry->saved.reset();
    return Result::Ok;
}

WorldStore::Result MemoryWorldStore::PutMessage(const PlayerMessage& message) {
    Entry* entry = Find(message.toName);
    if (entry == nullptr) return Result::Missing;
    return entry->mailbox.Put(message, mailboxLimit_) ? Result::Ok : Result::Full;
}

WorldStore::Result MemoryWorldStore::TakeMessage(const std::u16string& name, PlayerMessage& message) {
    Entry* entry = Find(name);
    if (entry == nullptr) return Result::Missing;
    std::optional<PlayerMessage> taken = entry->mailbox.Take();
    // An empty mailbox gives Missing, just like an unknown player.
    if (!taken) return Result::Missing;
    message = std::move(*taken);
    return Result::Ok;
}

WorldStore::Result MemoryWorldStore::RemoveMessage(const std::u16string& name, const std::string& messageId) {
    Entry* entry = Find(name);
    return entry != nullptr && entry->mailbox.Acknowledge(messageId) ? Result::Ok : Result::Missing;
}

void MemoryWorldStore::ReleaseTaken(const std::u16string& name) {
    if (Entry* entry = Find(name)) entry->mailbox.ReleaseTaken();
}

WorldStore::Result MemoryWorldStore::CountMessages(const std::u16string& name, std::size_t& count) {
    Entry* entry = Find(name);
    if (entry == nullptr) return Result::Missing;
    count = entry->mailbox.Size();
    return Result::Ok;
}

}  // namespace refhost
