// The players online on one server, found by name and by object.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ObjectId.h"

namespace refhost {

// Both lookups are hashed: every delivery by name and every player message
// asks them, with any number of players on the server.
class LocalPlayers {
public:
    // Adds a player whose name and object are not here yet.
    void Add(const std::u16string& name, const ObjectId& object);
    // Removes the player; its object, or the null id when not here.
    ObjectId Remove(const std::u16string& name);
    ObjectId ObjectOf(const std::u16string& name) const;  // null when not here
    std::u16string NameOf(const ObjectId& object) const;   // empty when not a player here

private:
    std::unordered_map<std::u16string, ObjectId> byName_;
    std::unordered_map<std::uint64_t, std::u16string> byObject_;
};

}  // namespace refhost
