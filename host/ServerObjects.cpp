// The kernel's object operations: tree, properties, data entries, records
// and class declarations. Unknown objects, names, wrong types and cells out
// of range give false, 0, 0.0, "", u"" or the null id; texts returned stay
// valid until the value changes or the object goes.
#include "host/Server.h"

namespace refhost {

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

}  // namespace

// ---------------------------------------------------------------- tree

const GameObject* Server::FindForReading(const ObjectId& id) const {
    // Repeated lookups of the same id return the cached pointer without searching the store. The
    // cache is updated only when a lookup succeeds, so a miss leaves the previous entry in place.
    // The tree reads, property reads and name listings go through here; GetChild, the data entries
    // and the records search the store directly.
    if (lastFound_ != nullptr && id == lastFoundId_) return lastFound_;
    const GameObject* found = objects_.Find(id);
    if (found != nullptr) {
        lastFoundId_ = id;
        lastFound_ = found;
    }
    return found;
}

// An unknown id gives kObjectNone rather than failing, so callers can test existence and type with
// one call.
int Server::GetObjectType(const ObjectId& object) {
    const GameObject* found = FindForReading(object);
    return found != nullptr ? found->objectType : kObjectNone;
}

bool Server::Exists(const ObjectId& object) { return FindForReading(object) != nullptr; }

ObjectId Server::GetParent(const ObjectId& object) {
    const GameObject* found = FindForReading(object);
    return found != nullptr ? found->parent : ObjectId();
}

// Children are visited in stored order and the first one whose name equals the argument wins, so
// duplicate names resolve to the earliest child. Ids that no longer resolve in the store are
// skipped rather than ending the search.
ObjectId Server::GetChild(const ObjectId& container, const char16_t* name) {
    const GameObject* found = objects_.Find(container);
    if (found == nullptr || name == nullptr) return ObjectId();
    for (const ObjectId& child : found->children) {
        const GameObject* object = objects_.Find(child);
        if (object != nullptr && object->name == name) return child;
    }
    return ObjectId();
}

ObjectId Server::GetFirstChild(const ObjectId& container, ChildCursor& cursor) {
    // Resetting the cursor here makes GetFirstChild the only safe way to start a walk; a cursor
    // reused from another container would start mid-list.
    cursor = 0;
    return GetNextChild(container, cursor);
}

ObjectId Server::GetNextChild(const ObjectId& container, ChildCursor& cursor) {
    const GameObject* found = FindForReading(container);
    // Walk trace for two children: GetFirstChild returns children[0] and leaves the cursor at 1,
    // GetNextChild returns children[1] and leaves it at 2, and the next call returns the null id
    // without moving the cursor. An unknown container also ends the walk.
    if (found == nullptr || cursor >= found->children.size()) return ObjectId();
    return found->children[cursor++];
}

ObjectId Server::CreateObject(const ObjectId& parent, const char* config) {
    // Both the config and an existing parent are checked before CreateChild, so a missing parent
    // yields the null id instead of an orphan.
    if (config == nullptr || objects_.Find(parent) == nullptr) return ObjectId();
    return CreateChild(parent, config);
}

// ---------------------------------------------------------------- properties

const Property* Server::FindProperty(const ObjectId& object, const char* name) const {
    const GameObject* found = FindForReading(object);
    // Goes through the read cache, so a burst of attribute queries on one object costs one store
    // search.
    return found != nullptr ? found->properties.Find(name) : nullptr;
}

bool Server::SetProperty(const ObjectId& object, const char* name, const TypedValue& value) {
    GameObject* found = objects_.Find(object);
    // The result is whatever the property table's Set reports; an unknown object fails before the
    // table is reached.
    return found != nullptr && found->properties.Set(name, value);
}

bool Server::FindAttr(const ObjectId& object, const char* name) {
    return FindProperty(object, name) != nullptr;
}

int Server::GetAttrType(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    return p != nullptr ? p->value.type : kTypeNone;
}

bool Server::ListNames(const ObjectId& object, IVarList& names, int which) {
    // The list is cleared before the object is checked, so an unknown object leaves it empty
    // rather than holding stale names.
    names.Clear();
    const GameObject* found = FindForReading(object);
    if (found == nullptr) return false;
    // which selects the table: 2 lists record names taken from each record's shape, 0 lists
    // properties, and any other value lists data entries.
    if (which == 2) {
        for (const Record& record : found->records.Entries()) names.AddString(record.Shape().name.c_str());
        return true;
    }
    const ValueTable& table = which == 0 ? found->properties : found->data;
    for (const Property& entry : table.Entries()) names.AddString(entry.name.c_str());
    return true;
}

bool Server::GetAttrList(const ObjectId& object, IVarList& names) { return ListNames(object, names, 0); }

bool Server::IsAttrSaving(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    // Saving is read from the property's own flags; an unknown object or name counts as not
    // saving.
    return p != nullptr && p->flags.IsSaving();
}

std::int32_t Server::QueryAttrInt(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    // No conversion is done between types: a float property read through QueryAttrInt gives 0, the
    // same as a missing one.
    return p != nullptr && p->value.type == kTypeInt ? p->value.intValue : 0;
}

float Server::QueryAttrFloat(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    return p != nullptr && p->value.type == kTypeFloat ? p->value.floatValue : 0.0f;
}

const char* Server::QueryAttrString(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    // The pointer refers to the stored string, so it lasts only until the property changes or the
    // object goes.
    return p != nullptr && p->value.type == kTypeString ? p->value.text.c_str() : "";
}

const char16_t* Server::QueryAttrWideStr(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    return p != nullptr && p->value.type == kTypeWideStr ? p->value.wide.c_str() : u"";
}

ObjectId Server::QueryAttrObject(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name);
    return p != nullptr && p->value.type == kTypeObject ? p->value.object : ObjectId();
}

bool Server::SetAttrInt(const ObjectId& object, const char* name, std::int32_t value) {
    // Each typed setter wraps its argument in a TypedValue and shares SetProperty, so all of them
    // fail the same way on an unknown object.
    return SetProperty(object, name, TypedValue::Int(value));
}

bool Server::SetAttrFloat(const ObjectId& object, const char* name, float value) {
    return SetProperty(object, name, TypedValue::Float(value));
}

bool Server::SetAttrString(const ObjectId& object, const char* name, const char* value) {
    // A null text is stored as an empty string, so a later QueryAttrString returns "" rather than
    // a null pointer.
    return SetProperty(object, name, TypedValue::String(OrEmpty(value)));
}

bool Server::SetAttrWideStr(const ObjectId& object, const char* name, const char16_t* value) {
    return SetProperty(object, name, TypedValue::WideStr(OrEmpty(value)));
}

bool Server::SetAttrObject(const ObjectId& object, const char* name, const ObjectId& value) {
    return SetProperty(object, name, TypedValue::Object(value));
}

// ---------------------------------------------------------------- data entries

const Property* Server::FindDataEntry(const ObjectId& object, const char* name) const {
    // Searches the store directly rather than through the read cache, unlike FindProperty.
    const GameObject* found = objects_.Find(object);
    return found != nullptr ? found->data.Find(name) : nullptr;
}

bool Server::SetDataValue(const ObjectId& object, const char* name, const TypedValue& value) {
    GameObject* found = objects_.Find(object);
    return found != nullptr && found->data.Set(name, value);
}

bool Server::FindData(const ObjectId& object, const char* name) {
    return FindDataEntry(object, name) != nullptr;
}

bool Server::AddData(const ObjectId& object, const char* name, int type) {
    GameObject* found = objects_.Find(object);
    // A null name is rejected here before the table is touched; the new entry takes the given
    // type, and duplicate handling is left to the data table's Add.
    return found != nullptr && name != nullptr && found->data.Add(name, type);
}

int Server::GetDataType(const ObjectId& object, const char* name) {
    const Property* d = FindDataEntry(object, name);
    return d != nullptr ? d->value.type : kTypeNone;
}

bool Server::GetDataList(const ObjectId& object, IVarList& names) { return ListNames(object, names, 1); }

std::int32_t Server::QueryDataInt(const ObjectId& object, const char* name) {
    const Property* d = FindDataEntry(object, name);
    // As with properties, a type mismatch gives the default: an int entry read with QueryDataFloat
    // returns 0.0f.
    return d != nullptr && d->value.type == kTypeInt ? d->value.intValue : 0;
}

float Server::QueryDataFloat(const ObjectId& object, const char* name) {
    const Property* d = FindDataEntry(object, name);
    return d != nullptr && d->value.type == kTypeFloat ? d->value.floatValue : 0.0f;
}

const char* Server::QueryDataString(const ObjectId& object, const char* name) {
    const Property* d = FindDataEntry(object, name);
    // The returned text stays valid only until this entry is set again or the object is removed.
    return d != nullptr && d->value.type == kTypeString ? d->value.text.c_str() : "";
}

const char16_t* Server::QueryDataWideStr(const ObjectId& object, const char* name) {
    const Property* d = FindDataEntry(object, name);
    return d != nullptr && d->value.type == kTypeWideStr ? d->value.wide.c_str() : u"";
}

ObjectId Server::QueryDataObject(const ObjectId& object, const char* name) {
    const Property* d = FindDataEntry(object, name);
    return d != nullptr && d->value.type == kTypeObject ? d->value.object : ObjectId();
}

bool Server::SetDataInt(const ObjectId& object, const char* name, std::int32_t value) {
    return SetDataValue(object, name, TypedValue::Int(value));
}

bool Server::SetDataFloat(const ObjectId& object, const char* name, float value) {
    return SetDataValue(object, name, TypedValue::Float(value));
}

bool Server::SetDataString(const ObjectId& object, const char* name, const char* value) {
    return SetDataValue(object, name, TypedValue::String(OrEmpty(value)));
}

bool Server::SetDataWideStr(const ObjectId& object, const char* name, const char16_t* value) {
    return SetDataValue(object, name, TypedValue::WideStr(OrEmpty(value)));
}

bool Server::SetDataObject(const ObjectId& object, const char* name, const ObjectId& value) {
    return SetDataValue(object, name, TypedValue::Object(value));
}

// ---------------------------------------------------------------- records

namespace {

// Shared by the read-only record queries so each one does a single store search and a name lookup.
const Record* FindRecordIn(const ObjectStore& store, const ObjectId& object, const char* name) {
    const GameObject* found = store.Find(object);
    return found != nullptr ? found->records.Find(name) : nullptr;
}

}  // namespace

const TypedValue* Server::FindCell(const ObjectId& object, const char* name, int row,
                                   int col) const {
    const Record* record = FindRecordIn(objects_, object, name);
    // Any missing piece, whether object, record or cell, comes back as null, and the typed query
    // wrappers turn that null into their default value.
    return record != nullptr ? record->Cell(row, col) : nullptr;
}

bool Server::SetCell(const ObjectId& object, const char* name, int row, int col,
                     const TypedValue& value) {
    // Writes need a mutable record, so this repeats the lookup on the non-const store instead of
    // using FindRecordIn.
    GameObject* found = objects_.Find(object);
    Record* record = found != nullptr ? found->records.Find(name) : nullptr;
    return record != nullptr && record->SetCell(row, col, value);
}

bool Server::FindRecord(const ObjectId& object, const char* name) {
    return FindRecordIn(objects_, object, name) != nullptr;
}

bool Server::GetRecordList(const ObjectId& object, IVarList& names) {
    return ListNames(object, names, 2);
}

bool Server::IsRecordSaving(const ObjectId& object, const char* name) {
    const Record* record = FindRecordIn(objects_, object, name);
    // A record saves for any save kind other than kSaveNone, so records declared with kSavePlain
    // or another kind all report true.
    return record != nullptr && record->Shape().saveKind != kSaveNone;
}

int Server::GetRecordCols(const ObjectId& object, const char* name) {
    const Record* record = FindRecordIn(objects_, object, name);
    // Cols and Rows report 0 for an unknown object or record, which a caller cannot tell apart
    // from an empty record.
    return record != nullptr ? record->Cols() : 0;
}

int Server::GetRecordRows(const ObjectId& object, const char* name) {
    const Record* record = FindRecordIn(objects_, object, name);
    return record != nullptr ? record->Rows() : 0;
}

int Server::GetRecordColType(const ObjectId& object, const char* name, int col) {
    const Record* record = FindRecordIn(objects_, object, name);
    // The column index goes to the record unchecked here; a missing record gives kTypeNone.
    return record != nullptr ? record->ColType(col) : kTypeNone;
}

int Server::AddRecordRow(const ObjectId& object, const char* name, int row) {
    GameObject* found = objects_.Find(object);
    Record* record = found != nullptr ? found->records.Find(name) : nullptr;
    // -1 marks a missing object or record; otherwise the value from the record's AddRow is passed
    // back unchanged.
    return record != nullptr ? record->AddRow(row) : -1;
}

bool Server::ClearRecord(const ObjectId& object, const char* name) {
    GameObject* found = objects_.Find(object);
    Record* record = found != nullptr ? found->records.Find(name) : nullptr;
    if (record == nullptr) return false;
    // Only the record's contents are cleared; the record itself stays declared on the object, so
    // FindRecord still succeeds afterwards.
    record->Clear();
    return true;
}

std::int32_t Server::QueryRecordInt(const ObjectId& object, const char* name, int row, int col) {
    const TypedValue* cell = FindCell(object, name, row, col);
    // The cell's type must match exactly: an int cell read through QueryRecordFloat gives 0.0f.
    return cell != nullptr && cell->type == kTypeInt ? cell->intValue : 0;
}

float Server::QueryRecordFloat(const ObjectId& object, const char* name, int row, int col) {
    const TypedValue* cell = FindCell(object, name, row, col);
    return cell != nullptr && cell->type == kTypeFloat ? cell->floatValue : 0.0f;
}

const char* Server::QueryRecordString(const ObjectId& object, const char* name, int row, int col) {
    const TypedValue* cell = FindCell(object, name, row, col);
    return cell != nullptr && cell->type == kTypeString ? cell->text.c_str() : "";
}

const char16_t* Server::QueryRecordWideStr(const ObjectId& object, const char* name, int row,
                                           int col) {
    const TypedValue* cell = FindCell(object, name, row, col);
    // The pointer is into the cell itself, so it lasts until that cell changes, the record is
    // cleared or the object goes.
    return cell != nullptr && cell->type == kTypeWideStr ? cell->wide.c_str() : u"";
}

ObjectId Server::QueryRecordObject(const ObjectId& object, const char* name, int row, int col) {
    const TypedValue* cell = FindCell(object, name, row, col);
    return cell != nullptr && cell->type == kTypeObject ? cell->object : ObjectId();
}

bool Server::SetRecordInt(const ObjectId& object, const char* name, int row, int col,
                          std::int32_t value) {
    // Each typed record setter builds a TypedValue and funnels through SetCell, so a missing
    // object, record or cell makes every one of them return false.
    return SetCell(object, name, row, col, TypedValue::Int(value));
}

bool Server::SetRecordFloat(const ObjectId& object, const char* name, int row, int col,
                            float value) {
    return SetCell(object, name, row, col, TypedValue::Float(value));
}

bool Server::SetRecordString(const ObjectId& object, const char* name, int row, int col,
                             const char* value) {
    // A null text is stored as "" so the cell never holds a null string.
    return SetCell(object, name, row, col, TypedValue::String(OrEmpty(value)));
}

bool Server::SetRecordWideStr(const ObjectId& object, const char* name, int row, int col,
                              const char16_t* value) {
    return SetCell(object, name, row, col, TypedValue::WideStr(OrEmpty(value)));
}

bool Server::SetRecordObject(const ObjectId& object, const char* name, int row, int col,
                             const ObjectId& value) {
    return SetCell(object, name, row, col, TypedValue::Object(value));
}

// ---------------------------------------------------------------- class declarations

bool Server::DeclareProperty(int classId, const char* name, int type, const char* extra,
                             bool isPublic, bool isPrivate, int saveKind,
                             const char* description) {
    // All the class property declarations meet here, so the flags are filled in one place before
    // the class table is asked to add the property.
    PropertyFlags flags;
    flags.saveKind = saveKind;
    flags.isPublic = isPublic;
    flags.isPrivate = isPrivate;
    // Null extra and description are stored as empty strings, so later reads of the flags never
    // meet a null.
    flags.extra = OrEmpty(extra);
    flags.description = OrEmpty(description);
    return classes_.AddProperty(classId, name, type, flags);
}

bool Server::AddClassProperty(int classId, const char* name, int type, bool save,
                              const char* description) {
    // The plain form gives a property that is neither public nor private, with no extra text, and
    // maps the save flag to kSavePlain or kSaveNone.
    return DeclareProperty(classId, name, type, "", false, false, save ? kSavePlain : kSaveNone,
                           description);
}

bool Server::AddClassPropertyEx(int classId, const char* name, int type, const char* extra,
                                bool isPublic, bool isPrivate, bool save,
                                const char* description) {
    // Same as AddClassProperty but the caller sets extra and visibility; saving is still only on
    // or off.
    return DeclareProperty(classId, name, type, extra, isPublic, isPrivate,
                           save ? kSavePlain : kSaveNone, description);
}

bool Server::AddClassPropertyWithSaveKind(int classId, const char* name, int type, int saveKind,
                                          const char* description) {
    // The WithSaveKind forms pass any save kind through unchanged instead of mapping a bool onto
    // kSavePlain or kSaveNone.
    return DeclareProperty(classId, name, type, "", false, false, saveKind, description);
}

bool Server::AddClassPropertyExWithSaveKind(int classId, const char* name, int type,
                                            const char* extra, bool isPublic, bool isPrivate,
                                            int saveKind, const char* description) {
    return DeclareProperty(classId, name, type, extra, isPublic, isPrivate, saveKind, description);
}

bool Server::AddClassRecord(int classId, const char* name, int cols, int maxRows, bool save) {
    // The bool save maps to kSavePlain or kSaveNone, the same mapping the property declarations
    // use.
    return classes_.AddRecord(classId, name, cols, maxRows, save ? kSavePlain : kSaveNone);
}

bool Server::AddClassRecordWithSaveKind(int classId, const char* name, int cols, int maxRows,
                                        int saveKind) {
    return classes_.AddRecord(classId, name, cols, maxRows, saveKind);
}

bool Server::SetClassRecordColType(int classId, const char* name, int col, int type) {
    // Column types are set one column at a time after the record is declared with its column
    // count.
    return classes_.SetRecordColType(classId, name, col, type);
}

bool Server::SetClassRecordVisible(int classId, const char* name, const char* visibleName) {
    // The call is handed to the class table as is; what a visible name does there is decided by
    // that table.
    return classes_.SetRecordVisible(classId, name, visibleName);
}

}  // namespace refhost
