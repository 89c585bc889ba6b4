/*
 * Holds class declarations in a vector where a class's id is its position plus one, so lookup by
 * id is direct indexing and lookup by name a linear scan. Property and record declarations are
 * appended to a class through Edit, and Instantiate copies them in declaration order onto a
 * GameObject.
 */
#include "host/ClassRegistry.h"

namespace refhost {

int ClassRegistry::Declare(const std::string& name, int objectType) {
    if (name.empty() || Find(name) != 0) return 0;
    ClassDecl decl;
    // Classes are never removed, so the next id is always the size plus one; the third class
    // declared gets 3.
    decl.id = static_cast<int>(classes_.size()) + 1;
    decl.name = name;
    decl.objectType = objectType;
    classes_.push_back(std::move(decl));
    return classes_.back().id;
}

int ClassRegistry::Find(const std::string& name) const {
    const ClassDecl* decl = Get(name);
    return decl != nullptr ? decl->id : 0;
}

const ClassDecl* ClassRegistry::Get(int classId) const {
    // Id 0, which Find returns for an unknown name, and any id past the end give null.
    if (classId < 1 || classId > static_cast<int>(classes_.size())) return nullptr;
    return &classes_[static_cast<std::size_t>(classId - 1)];
}

const ClassDecl* ClassRegistry::Get(const std::string& name) const {
    for (const ClassDecl& decl : classes_) {
        if (decl.name == name) return &decl;
    }
    return nullptr;
}

// The const_cast only strips the const added by calling the const Get from this non-const member.
ClassDecl* ClassRegistry::Edit(int classId) { return const_cast<ClassDecl*>(Get(classId)); }

bool ClassRegistry::AddProperty(int classId, const char* name, int type, const PropertyFlags& flags) {
    ClassDecl* decl = Edit(classId);
    if (decl == nullptr || name == nullptr || *name == '\0' || !IsValueType(type) ||
        !IsSaveKind(flags.saveKind)) {
        return false;
    }
    for (const Property& existing : decl->properties) {
        if (existing.name == name) return false;
    }
    // Each property starts with the empty value of its declared type.
    decl->properties.push_back(Property{name, TypedValue::Empty(type), flags});
    return true;
}

RecordShape* ClassRegistry::EditRecord(int classId, const char* name) {
    ClassDecl* decl = Edit(classId);
    // An empty name is not rejected here, but AddRecord never creates a record with an empty name,
    // so the search finds nothing.
    if (decl == nullptr || name == nullptr) return nullptr;
    for (RecordShape& shape : decl->records) {
        if (shape.name == name) return &shape;
    }
    return nullptr;
}

bool ClassRegistry::AddRecord(int classId, const char* name, int cols, int maxRows, int saveKind) {
    ClassDecl* decl = Edit(classId);
    if (decl == nullptr || name == nullptr || *name == '\0' || cols < 1 || cols > kMaxRecordCols ||
        maxRows < 1 || !IsSaveKind(saveKind) || EditRecord(classId, name) != nullptr) {
        return false;
    }
    RecordShape shape;
    shape.name = name;
    // Every column starts as kTypeInt until SetRecordColType changes it.
    shape.columnTypes.assign(static_cast<std::size_t>(cols), kTypeInt);
    shape.maxRows = maxRows;
    shape.saveKind = saveKind;
    decl->records.push_back(std::move(shape));
    return true;
}

bool ClassRegistry::SetRecordColType(int classId, const char* name, int col, int type) {
    RecordShape* shape = EditRecord(classId, name);
    if (shape == nullptr || col < 0 || col >= static_cast<int>(shape->columnTypes.size()) ||
        !IsValueType(type)) {
        return false;
    }
    shape->columnTypes[static_cast<std::size_t>(col)] = type;
    return true;
}

bool ClassRegistry::SetRecordVisible(int classId, const char* name, const char* visibleName) {
    RecordShape* shape = EditRecord(classId, name);
    if (shape == nullptr) return false;
    shape->visible = true;
    // A null or empty visible name falls back to the record's own name.
    shape->visibleName = (visibleName != nullptr && *visibleName != '\0') ? visibleName : shape->name;
    return true;
}

bool ClassRegistry::Instantiate(int classId, GameObject& object) const {
    const ClassDecl* decl = Get(classId);
    if (decl == nullptr) return false;
    object.className = decl->name;
    object.objectType = decl->objectType;
    for (const Property& property : decl->properties) {
        // Properties are added by name, type and flags only; the declared empty value itself is
        // not handed over.
        object.properties.Add(property.name, property.value.type, property.flags);
    }
    // Record shapes are handed over whole, with their column types, row limit, save kind and
    // visibility.
    for (const RecordShape& shape : decl->records) object.records.Add(shape);
    return true;
}

}  // namespace refhost
