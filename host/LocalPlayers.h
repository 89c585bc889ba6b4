// The players online on one server, found by name and by object.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ObjectId.h"

namespace refhost {

class LocalPlayers {
public:
    // Adds a player whose name and object are not here yet.
    void Add(const std::u16string& name, const ObjectId& object);
    // Removes the player; its object, or the null id when not here.
    ObjectId Remove(const std::u16string& name);
    ObjectId ObjectOf(const std::u16string& name) const;  // null when not here
    std::u16string NameOf(const ObjectId& object) const;   // empty when not a player here

private:
    std::vector<std::pair<std::u16string, ObjectId>> players_;
};

}  // namespace refhost
