#include "ObjectStore.h"

#include <algorithm>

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

ObjectId ObjectStore::Restore(const SavedObject& saved, const ObjectId& parent) {
    GameObject* object = Create(parent);
    if (object == nullptr) return ObjectId();
    const ObjectId id = object->id;
    object->className = saved.object.className;
    object->objectType = saved.object.objectType;
    object->name = saved.object.name;
    object->properties = saved.object.properties;
    object->data = saved.object.data;
    object->records = saved.object.records;
    for (const SavedObject& child : saved.children) Restore(child, id);
    return id;
}
