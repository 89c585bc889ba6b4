#include "host/ObjectStore.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace refhost {

GameObject* ObjectStore::Create(const ObjectId& parent) {
    GameObject* parentObject = nullptr;
    if (!parent.IsNull()) {
        parentObject = Find(parent);
        if (parentObject == nullptr) return nullptr;
    }
    auto object = std::make_unique<GameObject>();
    object->id = ObjectId(serverNumber_, nextNumber_++);
    object->parent = parent;
    GameObject* raw = object.get();
    objects_.emplace(raw->id.serial, std::move(object));
    if (parentObject != nullptr) parentObject->children.push_back(raw->id);
    return raw;
}

GameObject* ObjectStore::Find(const ObjectId& id) {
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
    if (GameObject* parent = Find(object->parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    }
    // Children first, without touching the vector being walked.
    std::vector<ObjectId> pending = object->children;
    object->children.clear();
    objects_.erase(id.serial);
    while (!pending.empty()) {
        ObjectId next = pending.back();
        pending.pop_back();
        auto it = objects_.find(next.serial);
        if (next.ident != serverNumber_ || it == objects_.end()) continue;
        pending.insert(pending.end(), it->second->children.begin(), it->second->children.end());
        objects_.erase(it);
    }
    return true;
}

bool ObjectStore::Save(const ObjectId& id, SavedObject& out) const {
    const GameObject* object = Find(id);
    if (object == nullptr) return false;
    out.object = *object;
    out.children.clear();
    for (const ObjectId& child : object->children) {
        SavedObject saved;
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
    newIds.emplace(saved.object.id.AsUint64(), object->id);
    restored.push_back(object);
    const ObjectId id = object->id;
    for (const SavedObject& child : saved.children) RestoreTree(store, child, id, newIds, restored);
    return object;
}

// The restored id of an object of the tree; other ids are kept as they are.
bool Remapped(const TypedValue& value, const IdMap& newIds, ObjectId& out) {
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
    IdMap newIds;
    std::vector<GameObject*> restored;
    GameObject* root = RestoreTree(*this, saved, parent, newIds, restored);
    if (root == nullptr) return ObjectId();
    // Only now is every new id known: a value may name an object restored after it.
    for (GameObject* object : restored) {
        RemapValues(object->properties, newIds);
        RemapValues(object->data, newIds);
        RemapRecords(object->records, newIds);
    }
    return root->id;
}

}  // namespace refhost
