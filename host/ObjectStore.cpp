/*
 * Keeps one server's objects in a hash map keyed by object number, each entry owning its
 * GameObject, with parent–child links held as id lists on the objects. Create numbers objects
 * upward from nextNumber_, which never goes down, and Find answers only for ids whose server part
 * matches. Destroy and Restore update both the map and a parent's child list, and keep the two
 * consistent when an exception is thrown. Save copies a subtree recursively. Restore recreates it
 * under fresh numbers, then rewrites object values that pointed inside the tree.
 */
#include "host/ObjectStore.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace refhost {

GameObject* ObjectStore::Create(const ObjectId& parent) {
    GameObject* parentObject = nullptr;
    if (!parent.IsNull()) {
        parentObject = Find(parent);
        // A parent id that is not null but unknown fails before anything is allocated.
        if (parentObject == nullptr) return nullptr;
    }
    auto object = std::make_unique<GameObject>();
    // Numbers start at 1, so the first object on server 3 is (3, 1).
    object->id = ObjectId(serverNumber_, nextNumber_);
    object->parent = parent;
    GameObject* raw = object.get();
    // Either both places know the object or neither does, memory or not.
    if (parentObject != nullptr) parentObject->children.push_back(raw->id);
    // If the insert throws, the child entry just pushed is popped again, leaving the parent as it
    // was.
    try {
        objects_.emplace(raw->id.serial, std::move(object));
    } catch (...) {
        if (parentObject != nullptr) parentObject->children.pop_back();
        throw;
    }
    // Advanced only after success, so a failed Create uses up no number.
    ++nextNumber_;
    return raw;
}

GameObject* ObjectStore::Find(const ObjectId& id) {
    // An id from another server is never found here, even when its object number matches.
    if (id.ident != serverNumber_) return nullptr;
    auto it = objects_.find(id.serial);
    return it == objects_.end() ? nullptr : it->second.get();
}

const GameObject* ObjectStore::Find(const ObjectId& id) const {
    return const_cast<ObjectStore*>(this)->Find(id);
}

bool ObjectStore::Destroy(const ObjectId& id) {
    GameObject* object = Find(id);
    if (object == nullptr) return false;
    // The whole subtree is listed before anything is removed: when memory
    // runs out, nothing has changed.
    std::vector<std::uint32_t> doomed{id.serial};
    // Grows the list while walking it, breadth first; indexing stays valid across push_back
    // reallocation. Root 5 with children 6 and 7, where 6 has child 8, gives 5, 6, 7, 8.
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        auto it = objects_.find(doomed[i]);
        if (it == objects_.end()) continue;
        for (const ObjectId& child : it->second->children) {
            // Children of other servers are not followed.
            if (child.ident == serverNumber_) doomed.push_back(child.serial);
        }
    }
    // A top-level object, or one whose parent is not found here, has no child list to detach from.
    if (GameObject* parent = Find(object->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    }
    for (std::uint32_t serial : doomed) objects_.erase(serial);
    return true;
}

bool ObjectStore::Save(const ObjectId& id, SavedObject& out) const {
    const GameObject* object = Find(id);
    if (object == nullptr) return false;
    out.object = *object;
    out.children.clear();
    for (const ObjectId& child : object->children) {
        SavedObject saved;
        // A child that cannot be found here is left out of the copy without failing.
        if (Save(child, saved)) out.children.push_back(std::move(saved));
    }
    return true;
}

namespace {

// Saved id -> restored id, for every object of one restored tree.
using IdMap = std::unordered_map<std::uint64_t, ObjectId>;

GameObject* RestoreTree(ObjectStore& store, const SavedObject& saved, const ObjectId& parent,
                        IdMap& newIds, std::vector<GameObject*>& restored) {
    GameObject* object = store.Create(parent);
    if (object == nullptr) return nullptr;
    object->className = saved.object.className;
    object->objectType = saved.object.objectType;
    object->name = saved.object.name;
    object->properties = saved.object.properties;
    object->data = saved.object.data;
    object->records = saved.object.records;
    // emplace keeps the first mapping when the saved tree repeats an id.
    newIds.emplace(saved.object.id.AsUint64(), object->id);
    restored.push_back(object);
    const ObjectId id = object->id;
    // The parent was just created, so a child's Create finds it; restored ends up in preorder.
    for (const SavedObject& child : saved.children) RestoreTree(store, child, id, newIds, restored);
    return object;
}

// The restored id of an object of the tree; other ids are kept as they are.
bool Remapped(const TypedValue& value, const IdMap& newIds, ObjectId& out) {
    // Only object-typed values whose id lies in the saved tree are changed.
    if (value.type != kTypeObject) return false;
    auto it = newIds.find(value.object.AsUint64());
    if (it == newIds.end()) return false;
    out = it->second;
    return true;
}

void RemapValues(ValueTable& table, const IdMap& newIds) {
    for (std::size_t i = 0; i < table.Size(); ++i) {
        const Property& entry = table.Entries()[i];
        ObjectId id;
        if (Remapped(entry.value, newIds, id)) table.Set(entry.name.c_str(), TypedValue::Object(id));
    }
}

void RemapRecords(RecordTable& records, const IdMap& newIds) {
    for (const Record& entry : records.Entries()) {
        // Entries is read-only, so each record is fetched again by name to write its cells.
        Record& record = *records.Find(entry.Shape().name.c_str());
        for (int row = 0; row < record.Rows(); ++row) {
            for (int col = 0; col < record.Cols(); ++col) {
                ObjectId id;
                if (Remapped(*record.Cell(row, col), newIds, id)) {
                    record.SetCell(row, col, TypedValue::Object(id));
                }
            }
        }
    }
}

}  // namespace

ObjectId ObjectStore::Restore(const SavedObject& saved, const ObjectId& parent) {
    // The tree's objects are numbered from here on, one after another.
    const std::uint32_t first = nextNumber_;
    try {
        IdMap newIds;
        std::vector<GameObject*> restored;
        GameObject* root = RestoreTree(*this, saved, parent, newIds, restored);
        // Happens only when the parent is unknown, before any object exists.
        if (root == nullptr) return ObjectId();
        // Only now is every new id known: a value may name an object restored after it.
        for (GameObject* object : restored) {
            RemapValues(object->properties, newIds);
            RemapValues(object->data, newIds);
            RemapRecords(object->records, newIds);
        }
        return root->id;
    } catch (...) {
        // Memory ran out: no half-restored tree stays behind. Erasing needs none.
        for (std::uint32_t serial = first; serial != nextNumber_; ++serial) objects_.erase(serial);
        if (GameObject* parentObject = Find(parent)) {
            auto& children = parentObject->children;
            // The root was appended to the parent as (serverNumber_, first), so that entry is
            // removed.
            children.erase(std::remove(children.begin(), children.end(), ObjectId(serverNumber_, first)),
                           children.end());
        }
        throw;
    }
}

}  // namespace refhost
