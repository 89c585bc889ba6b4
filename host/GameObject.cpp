#include "host/GameObject.h"

#include <utility>

namespace refhost {

bool IsSaveKind(int kind) { return kind >= kSaveNone && kind <= kSaveAsXml; }

bool ValueTable::Add(const std::string& name, int type, const PropertyFlags& flags) {
    if (name.empty() || !IsValueType(type) || index_.count(name) != 0) return false;
    index_.emplace(name, entries_.size());
    entries_.push_back(Property{name, TypedValue::Empty(type), flags});
    return true;
}

Property* ValueTable::Find(const char* name) {
    if (name == nullptr) return nullptr;
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

const Property* ValueTable::Find(const char* name) const {
    return const_cast<ValueTable*>(this)->Find(name);
}

bool ValueTable::Set(const char* name, const TypedValue& value) {
    Property* entry = Find(name);
    if (entry == nullptr || entry->value.type != value.type) return false;
    entry->value = value;
    return true;
}

Record::Record(RecordShape shape) : shape_(std::move(shape)) {}

int Record::ColType(int col) const {
    if (col < 0 || col >= Cols()) return kTypeNone;
    return shape_.columnTypes[static_cast<std::size_t>(col)];
}

static std::vector<TypedValue> EmptyRow(const RecordShape& shape) {
    std::vector<TypedValue> row;
    row.reserve(shape.columnTypes.size());
    for (int type : shape.columnTypes) row.push_back(TypedValue::Empty(type));
    return row;
}

int Record::AddRow(int row) {
    if (Rows() >= shape_.maxRows) return -1;
    if (row == -1) row = Rows();
    if (row < 0 || row > Rows()) return -1;
    rows_.insert(rows_.begin() + row, EmptyRow(shape_));
    return row;
}

bool Record::RemoveRow(int row) {
    if (row < 0 || row >= Rows()) return false;
    rows_.erase(rows_.begin() + row);
    return true;
}

const TypedValue* Record::Cell(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols()) return nullptr;
    return &rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

bool Record::SetCell(int row, int col, const TypedValue& value) {
    // Only the row just past the end may be added: a bad row index must not
    // make the record grow by millions of rows.
    if (row < 0 || row > Rows() || row >= shape_.maxRows || ColType(col) != value.type ||
        value.type == kTypeNone) {
        return false;
    }
    if (row == Rows()) rows_.push_back(EmptyRow(shape_));
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = value;
    return true;
}

bool RecordTable::Add(RecordShape shape) {
    if (shape.name.empty() || Find(shape.name.c_str()) != nullptr) return false;
    records_.emplace_back(std::move(shape));
    return true;
}

Record* RecordTable::Find(const char* name) {
    if (name == nullptr) return nullptr;
    for (Record& record : records_) {
        if (record.Shape().name == name) return &record;
    }
    return nullptr;
}

const Record* RecordTable::Find(const char* name) const {
    return const_cast<RecordTable*>(this)->Find(name);
}

}  // namespace refhost
