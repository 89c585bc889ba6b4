/*
 * Holds messages in a deque with a taken flag. Take marks the oldest unmarked message, and only
 * Acknowledge removes one.
 */
#include "host/Mailbox.h"

#include <utility>

namespace refhost {

bool Mailbox::Put(PlayerMessage message, std::size_t limit) {
    // A limit of 0 refuses every message.
    if (entries_.size() >= limit) return false;
    entries_.push_back(Entry{std::move(message), false});
    return true;
}

std::optional<PlayerMessage> Mailbox::Take() {
    for (Entry& entry : entries_) {
        if (entry.taken) continue;
        std::optional<PlayerMessage> copy(entry.message);  // when memory runs out, it stays untaken
        entry.taken = true;
        return copy;
    }
    return std::nullopt;
}

bool Mailbox::Acknowledge(const std::string& messageId) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Only the first entry with this id is removed, whether taken or not.
        if (it->message.messageId != messageId) continue;
        entries_.erase(it);
        return true;
    }
    return false;
}

}  // namespace refhost
