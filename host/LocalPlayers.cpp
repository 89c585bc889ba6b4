/*
 * Keeps two hashed maps, name to object and object key to name, which Add and Remove update
 * together.
 */
#include "host/LocalPlayers.h"

namespace refhost {

void LocalPlayers::Add(const std::u16string& name, const ObjectId& object) {
    // emplace leaves an existing name untouched, so added.second says whether this call inserted
    // it and may undo it.
    auto added = byName_.emplace(name, object);
    try {
        byObject_.emplace(object.AsUint64(), name);
    } catch (...) {
        if (added.second) byName_.erase(added.first);  // both lookups or neither
        throw;
    }
}

ObjectId LocalPlayers::Remove(const std::u16string& name) {
    auto it = byName_.find(name);
    if (it == byName_.end()) return ObjectId();
    const ObjectId object = it->second;
    // The key comes from the entry before that entry is erased.
    byObject_.erase(object.AsUint64());
    byName_.erase(it);
    return object;
}

ObjectId LocalPlayers::ObjectOf(const std::u16string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? ObjectId() : it->second;
}

std::u16string LocalPlayers::NameOf(const ObjectId& object) const {
    auto it = byObject_.find(object.AsUint64());
    return it == byObject_.end() ? std::u16string() : it->second;
}

}  // namespace refhost
