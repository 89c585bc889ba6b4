// A game object of the reference host: identity, place in the object tree,
// typed properties, data entries and records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ObjectId.h"
#include "host/TypedValue.h"

namespace refhost {

// Object kinds that GetObjectType reports.
enum HostObjectType : int {
    kObjectNone = 0,
    kObjectScene = 1,
    kObjectPlayer = 2,
    kObjectNpc = 3,
    kObjectItem = 4,
    kObjectContainer = 5,
    kObjectHelper = 6,
};

// How a property or record is persisted: 0 not saved, 1 saved, 2 saved by
// column, 3 saved as XML. Kinds 2 and 3 come from the save-kind declarations.
constexpr int kSaveNone = 0;
constexpr int kSavePlain = 1;
constexpr int kSaveByColumn = 2;
constexpr int kSaveAsXml = 3;
bool IsSaveKind(int kind);

struct PropertyFlags {
    int saveKind = kSaveNone;
    bool isPublic = false;   // shown to other players' clients
    bool isPrivate = false;  // shown to the owner's client only
    std::string extra;       // the extended declaration's extra text, kept as given
    std::string description;

    bool IsSaving() const { return saveKind != kSaveNone; }
};

struct Property {
    std::string name;
    TypedValue value;
    PropertyFlags flags;
};

// Named typed values in declaration order.
class ValueTable {
public:
    // Adds an entry with the empty value of its type; false when the name is
    // empty, already present or the type is not 2 to 6.
    bool Add(const std::string& name, int type, const PropertyFlags& flags = PropertyFlags());
    Property* Find(const char* name);
    const Property* Find(const char* name) const;
    // Replaces the value when the entry exists and has the value's type.
    bool Set(const char* name, const TypedValue& value);

    const std::vector<Property>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }

private:
    // Where name's entry is, or would go, among slots_.
    std::size_t SlotOf(const char* name, std::size_t length) const;
    void Rehash(std::size_t slotCount);

    std::vector<Property> entries_;
    // Open addressing over entries_ (0: empty, else index + 1), at most half
    // full: a lookup by the kernel's C string builds no std::string.
    std::vector<std::uint32_t> slots_;
};

// A named table with typed columns, a row limit and a saving kind.
struct RecordShape {
    std::string name;
    std::vector<int> columnTypes;  // one code (2 to 6) per column
    int maxRows = 0;
    int saveKind = kSaveNone;
    bool visible = false;
    std::string visibleName;  // the name the record is shown under when visible
};

class Record {
public:
    explicit Record(RecordShape shape);

    const RecordShape& Shape() const { return shape_; }
    int Cols() const { return static_cast<int>(shape_.columnTypes.size()); }
    int Rows() const { return static_cast<int>(rows_.size()); }
    int ColType(int col) const;  // 0 when out of range

    // Inserts an empty row at row (-1: at the end); the new row's index, or -1
    // when row is out of range or the record is full.
    int AddRow(int row);
    bool RemoveRow(int row);
    void Clear() { rows_.clear(); }

    // The cell, or null when row or col is out of range.
    const TypedValue* Cell(int row, int col) const;
    // Sets a cell of the column's type. The row just past the end is added
    // first, within the row limit; false on a wrong type, a column out of
    // range, a negative row, a row further past the end or past the limit.
    bool SetCell(int row, int col, const TypedValue& value);

private:
    RecordShape shape_;
    std::vector<std::vector<TypedValue>> rows_;
};

class RecordTable {
public:
    bool Add(RecordShape shape);  // false for an empty or taken name
    Record* Find(const char* name);
    const Record* Find(const char* name) const;
    const std::vector<Record>& Entries() const { return records_; }

private:
    std::vector<Record> records_;
};

class GameObject {
public:
    ObjectId id;
    std::string className;
    int objectType = kObjectNone;
    std::u16string name;   // the name a parent's GetChild finds it by
    ObjectId parent;
    std::vector<ObjectId> children;

    ValueTable properties;
    ValueTable data;
    RecordTable records;
};

}  // namespace refhost
