#include "host/LocalPlayers.h"

#include <algorithm>

namespace refhost {

void LocalPlayers::Add(const std::u16string& name, const ObjectId& object) {
    players_.emplace_back(name, object);
}

ObjectId LocalPlayers::Remove(const std::u16string& name) {
    auto it = std::find_if(players_.begin(), players_.end(),
                           [&name](const auto& entry) { return entry.first == name; });
    if (it == players_.end()) return ObjectId();
    const ObjectId object = it->second;
    players_.erase(it);
    return object;
}

ObjectId LocalPlayers::ObjectOf(const std::u16string& name) const {
    for (const auto& entry : players_) {
        if (entry.first == name) return entry.second;
    }
    return ObjectId();
}

std::u16string LocalPlayers::NameOf(const ObjectId& object) const {
    for (const auto& entry : players_) {
        if (entry.second == object) return entry.first;
    }
    return std::u16string();
}

}  // namespace refhost
