// The objects of one server, keyed by id. An id is (server number, object
// number); object numbers are never reused, so a destroyed object's id
// stays dead.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

#include "host/GameObject.h"

namespace refhost {

// An object tree taken out of a server (a player who logs out) and put back
// later, possibly on another server, under new ids.
struct SavedObject {
    GameObject object;
    std::vector<SavedObject> children;
};

class ObjectStore {
public:
    explicit ObjectStore(std::uint32_t serverNumber) : serverNumber_(serverNumber) {}

    // A new empty object, appended to parent's children when parent is an
    // object of this store; with a null parent it is a top-level object.
    // Null when parent is neither null nor an object here.
    GameObject* Create(const ObjectId& parent);
    GameObject* Find(const ObjectId& id);
    const GameObject* Find(const ObjectId& id) const;
    // Destroys the object and everything under it; false when unknown.
    bool Destroy(const ObjectId& id);

    // Deep copy of an object and its subtree; false when unknown.
    bool Save(const ObjectId& id, SavedObject& out) const;
    // Recreates a saved tree under parent (null: top level); the new root's
    // id, or the null id when parent is not null and unknown. Object ids in
    // properties, data entries and record cells that named an object of the
    // saved tree name its new object; other ids are kept as they were.
    ObjectId Restore(const SavedObject& saved, const ObjectId& parent);

    std::size_t Count() const { return objects_.size(); }
    std::uint32_t ServerNumber() const { return serverNumber_; }

private:
    std::uint32_t serverNumber_;
    std::uint32_t nextNumber_ = 1;
    // Hashed: every kernel operation finds its object here, among all of the server's objects.
    std::unordered_map<std::uint32_t, std::unique_ptr<GameObject>> objects_;
};

}  // namespace refhost
