// The store of a world that keeps nothing beyond its own life: the roster,
// saved objects and mailboxes in memory. It never fails.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Mailbox.h"
#include "host/store/WorldStore.h"

namespace refhost {

class MemoryWorldStore final : public WorldStore {
public:
    // Each player's mailbox holds at most `mailboxLimit` messages.
    explicit MemoryWorldStore(std::size_t mailboxLimit) : mailboxLimit_(mailboxLimit) {}

    bool Durable() const override { return false; }
    const std::string& LastError() const override { return noError_; }
    std::vector<KnownPlayer> KnownPlayers() const override;
    std::uint64_t LastMessageNumber() const override { return 0; }

    Result AddPlayer(const std::u16string& name, const ObjectId& record) override;
    // Moves the objects in; LoadObjects moves them out again.
    Result SaveObjects(const std::u16string& name, SavedObject&& objects) override;
    Result LoadObjects(const std::u16string& name, SavedObject& objects) override;
    Result PutMessage(const PlayerMessage& message) override;
    Result TakeMessage(const std::u16string& name, PlayerMessage& message) override;
    Result RemoveMessage(const std::u16string& name, const std::string& messageId) override;
    void ReleaseTaken(const std::u16string& name) override;
    Result CountMessages(const std::u16string& name, std::size_t& count) override;

private:
    struct Entry {
        std::u16string name;
        ObjectId record;
        std::optional<SavedObject> saved;
        Mailbox mailbox;
    };
    Entry* Find(const std::u16string& name);

    std::size_t mailboxLimit_;
    std::deque<Entry> entries_;  // in order of registration; entries never move
    std::unordered_map<std::u16string, std::size_t> index_;
    std::string noError_;
};

}  // namespace refhost
