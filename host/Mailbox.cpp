#include "host/Mailbox.h"

#include <utility>

namespace refhost {

void Mailbox::Put(PlayerMessage message) { entries_.push_back(Entry{std::move(message), false}); }

std::optional<PlayerMessage> Mailbox::Take() {
    for (Entry& entry : entries_) {
        if (entry.taken) continue;
        entry.taken = true;
        return entry.message;
    }
    return std::nullopt;
}

bool Mailbox::Acknowledge(const std::string& messageId) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->message.messageId != messageId) continue;
        entries_.erase(it);
        return true;
    }
    return false;
}

}  // namespace refhost
