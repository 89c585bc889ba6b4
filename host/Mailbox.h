// The messages kept for one offline player (route 3) until the player logs
// in, oldest first.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "host/PlayerMessage.h"

namespace refhost {

// A login takes the messages one at a time and acknowledges each once its
// handlers ran. A message taken stays in the mailbox until acknowledged and
// is not handed out again meanwhile: a handler that logs the player out
// leaves the rest in place, ahead of anything stored later, and a login
// nested in a handler does not deliver it a second time.
class Mailbox {
public:
    // Appends a message; false, leaving the mailbox as it was, when it
    // already holds `limit` messages.
    bool Put(PlayerMessage message, std::size_t limit);
    // The oldest message not yet taken, now marked as taken; empty when none.
    std::optional<PlayerMessage> Take();
    // Removes a taken or waiting message; false when none has that id.
    bool Acknowledge(const std::string& messageId);
    // Every taken message waits again (a login that could not finish).
    void ReleaseTaken() {
        for (Entry& entry : entries_) entry.taken = false;
    }
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        PlayerMessage message;
        bool taken = false;
    };
    std::deque<Entry> entries_;
};

}  // namespace refhost
