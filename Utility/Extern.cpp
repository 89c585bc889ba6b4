/*
 * Serialises an object's properties, data entries and records into a flat variant list in three
 * counted parts. It also writes such a list back through a forward-only reader that checks each
 * count against the entries left before it touches the object. Saving fills each part's count slot
 * only after filtering, so the count matches what was actually written. Restoring reads the parts
 * in the order they were saved, because a part's end is found only by walking through it. The
 * property helpers ask the kernel for the property's type and hand the operator text to the
 * comparison or operator helper for that type.
 */
#include "Extern.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "CVarList.h"
#include "KernelWrapper.h"
#include "OperatorText.h"
#include "TextConversion.h"
#include "TextParse.h"

namespace {

// Null texts become empty ones, so the results of kernel and list reads can be appended, compared
// or passed on without checks.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }
const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

// Source positions echoed after each restore message, one per kind of problem.
constexpr int kLineObjectMissing = 673;
constexpr int kLinePropertyMissing = 691;
constexpr int kLineRecordMissing = 809;
constexpr int kLineListMalformed = 840;

// A restore problem: the message, then the source position, to the console.
void Report(IKernel* kernel, const std::string& message, int line) {
    // The number is put into a fixed path text: for example, 691 gives ..\Utility\Extern (691).
    const std::string position = "..\\Utility\\Extern (" + FormatInt(line) + ")";
    kernel->Echo(message.c_str());
    kernel->Echo(position.c_str());
}

void ReportMalformed(IKernel* kernel) {
    Report(kernel, "Object state list is malformed!", kLineListMalformed);
}

// True only for a one-character operator text: "+" matches '+', but "+=" and "" do not, and null
// never does.
bool IsOperator(const char* op, char symbol) {
    return op != nullptr && op[0] == symbol && op[1] == '\0';
}

// Reads a "first.second" id text into its two halves, each converted to an unsigned 32-bit value.
ObjectId ObjectIdFromText(const char* text) {
    const DottedPair pair = ParseDottedPair(text);
    return ObjectId(static_cast<std::uint32_t>(pair.first),
                    static_cast<std::uint32_t>(pair.second));
}

// ---- saving

void AddPropertyValue(IKernel* kernel, const ObjectId& object, const char* name, int type,
                      IVarList& list) {
    // Each value follows its name in the list; an unknown type still appends one empty string, so
    // every property keeps exactly one value entry.
    switch (type) {
        case kTypeInt: list.AddInt(kernel->QueryAttrInt(object, name)); break;
        case kTypeFloat: list.AddFloat(kernel->QueryAttrFloat(object, name)); break;
        case kTypeString: list.AddString(OrEmpty(kernel->QueryAttrString(object, name))); break;
        case kTypeWideStr:
            list.AddWideStr(OrEmpty(kernel->QueryAttrWideStr(object, name)));
            break;
        case kTypeObject: list.AddObject(kernel->QueryAttrObject(object, name)); break;
        default: list.AddString(""); break;
    }
}

// Same value layout as for properties, read from the object's data entries instead.
void AddDataValue(IKernel* kernel, const ObjectId& object, const char* name, int type,
                  IVarList& list) {
    switch (type) {
        case kTypeInt: list.AddInt(kernel->QueryDataInt(object, name)); break;
        case kTypeFloat: list.AddFloat(kernel->QueryDataFloat(object, name)); break;
        case kTypeString: list.AddString(OrEmpty(kernel->QueryDataString(object, name))); break;
        case kTypeWideStr:
            list.AddWideStr(OrEmpty(kernel->QueryDataWideStr(object, name)));
            break;
        case kTypeObject: list.AddObject(kernel->QueryDataObject(object, name)); break;
        default: list.AddString(""); break;
    }
}

// Adds exactly one entry per cell whatever its type, so a record of N rows and C columns always
// adds N x C entries.
void AddCellValue(IKernel* kernel, const ObjectId& object, const char* name, int row, int col,
                  int type, bool withObjects, IVarList& list) {
    switch (type) {
        case kTypeInt: list.AddInt(kernel->QueryRecordInt(object, name, row, col)); break;
        case kTypeFloat: list.AddFloat(kernel->QueryRecordFloat(object, name, row, col)); break;
        case kTypeString:
            list.AddString(OrEmpty(kernel->QueryRecordString(object, name, row, col)));
            break;
        case kTypeWideStr:
            list.AddWideStr(OrEmpty(kernel->QueryRecordWideStr(object, name, row, col)));
            break;
        case kTypeObject:
            if (withObjects) {
                list.AddObject(kernel->QueryRecordObject(object, name, row, col));
            } else {
                list.AddString("");  // keeps the cell count at N x C
            }
            break;
        default: list.AddString(""); break;
    }
}

// Appends a count placeholder and returns its position.
std::size_t AddCountPlaceholder(IVarList& list) {
    // The count is known only after filtering, so a zero slot is reserved now and overwritten by
    // SetInt at the end.
    list.AddInt(0);
    return list.GetCount() - 1;
}

// A property entry is its name, then its value, with no type: the reader asks the object for the
// type. withUnsaved skips the host's saving check, and object-typed properties are left out
// entirely unless withObjects is set.
void SaveProperties(IKernel* kernel, const ObjectId& object, IVarList& list, bool withObjects,
                    bool withUnsaved) {
    CVarList names;
    kernel->GetAttrList(object, names);
    const std::size_t countAt = AddCountPlaceholder(list);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < names.GetCount(); ++i) {
        const char* name = OrEmpty(names.GetString(i));
        if (!withUnsaved && !kernel->IsAttrSaving(object, name)) {
            continue;
        }
        const int type = kernel->GetAttrType(object, name);
        if (type == kTypeObject && !withObjects) {
            continue;
        }
        list.AddString(name);
        AddPropertyValue(kernel, object, name, type, list);
        ++count;
    }
    list.SetInt(countAt, count);
}

// Unlike properties, data entries carry their type code, because the restore side may need to
// create a missing entry with AddData. No saving filter applies here.
void SaveData(IKernel* kernel, const ObjectId& object, IVarList& list, bool withObjects) {
    CVarList names;
    kernel->GetDataList(object, names);
    const std::size_t countAt = AddCountPlaceholder(list);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < names.GetCount(); ++i) {
        const char* name = OrEmpty(names.GetString(i));
        const int type = kernel->GetDataType(object, name);
        if (type == kTypeObject && !withObjects) {
            continue;
        }
        list.AddInt(type);
        list.AddString(name);
        AddDataValue(kernel, object, name, type, list);
        ++count;
    }
    list.SetInt(countAt, count);
}

// A record block is its name, its row count, then the cells row by row. The column count is not
// written, so the reader takes it from its own object. Example: 3 rows of 2 columns give the name,
// 3, and 6 cells, which is 8 entries.
void SaveRecords(IKernel* kernel, const ObjectId& object, IVarList& list, bool withObjects,
                 bool withUnsaved) {
    CVarList names;
    kernel->GetRecordList(object, names);
    const std::size_t countAt = AddCountPlaceholder(list);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < names.GetCount(); ++i) {
        const char* name = OrEmpty(names.GetString(i));
        if (!withUnsaved && !kernel->IsRecordSaving(object, name)) {
            continue;
        }
        const int cols = kernel->GetRecordCols(object, name);
        const int rows = kernel->GetRecordRows(object, name);
        list.AddString(name);
        list.AddInt(rows);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                AddCellValue(kernel, object, name, row, col,
                             kernel->GetRecordColType(object, name, col), withObjects, list);
            }
        }
        ++count;
    }
    list.SetInt(countAt, count);
}

// ---- restoring

// Reads the list from a position that only moves forward and never past the
// list's end.
class StateReader {
public:
    // The entry count is taken once here, so later changes to the list are not seen by Has.
    explicit StateReader(const IVarList& list) : list_(list), count_(list.GetCount()) {}

    std::size_t Position() const { return pos_; }
    // True when `entries` more entries remain from the current position.
    bool Has(std::uint64_t entries) const { return entries <= count_ - pos_; }
    // A non-negative count; false when it is missing or negative.
    bool ReadCount(std::int64_t& out) {
        if (!Has(1)) {
            return false;
        }
        // A count is an int32, so it is at most 2^31 - 1, and two or three times it still fits in
        // the uint64 that Has takes.
        const std::int32_t value = list_.GetInt(pos_++);
        if (value < 0) {
            return false;
        }
        out = value;
        return true;
    }
    // Has no bounds check: callers first confirm with Has that the entries exist. This keeps pos_
    // at most count_, so the subtraction in Has never wraps.
    void Skip(std::uint64_t entries) { pos_ += static_cast<std::size_t>(entries); }
    const IVarList& List() const { return list_; }

private:
    const IVarList& list_;
    std::size_t count_;
    std::size_t pos_ = 0;
};

// The value entry is read as the object's current type for the property, since property entries
// store no type; an unknown type writes nothing.
void RestoreProperty(IKernel* kernel, const ObjectId& object, const char* name,
                     const IVarList& list, std::size_t at) {
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: kernel->SetAttrInt(object, name, list.GetInt(at)); break;
        case kTypeFloat: kernel->SetAttrFloat(object, name, list.GetFloat(at)); break;
        case kTypeString: kernel->SetAttrString(object, name, OrEmpty(list.GetString(at))); break;
        case kTypeWideStr:
            kernel->SetAttrWideStr(object, name, OrEmpty(list.GetWideStr(at)));
            break;
        case kTypeObject: kernel->SetAttrObject(object, name, list.GetObject(at)); break;
        default: break;
    }
}

// Uses the type code that was saved with the entry, not the object's.
void RestoreData(IKernel* kernel, const ObjectId& object, const char* name, int type,
                 const IVarList& list, std::size_t at) {
    switch (type) {
        case kTypeInt: kernel->SetDataInt(object, name, list.GetInt(at)); break;
        case kTypeFloat: kernel->SetDataFloat(object, name, list.GetFloat(at)); break;
        case kTypeString: kernel->SetDataString(object, name, OrEmpty(list.GetString(at))); break;
        case kTypeWideStr:
            kernel->SetDataWideStr(object, name, OrEmpty(list.GetWideStr(at)));
            break;
        case kTypeObject: kernel->SetDataObject(object, name, list.GetObject(at)); break;
        default: break;
    }
}

// The cell's type is the column type of the receiving record.
void RestoreCell(IKernel* kernel, const ObjectId& object, const char* name, int row, int col,
                 int type, const IVarList& list, std::size_t at) {
    switch (type) {
        case kTypeInt: kernel->SetRecordInt(object, name, row, col, list.GetInt(at)); break;
        case kTypeFloat: kernel->SetRecordFloat(object, name, row, col, list.GetFloat(at)); break;
        case kTypeString:
            kernel->SetRecordString(object, name, row, col, OrEmpty(list.GetString(at)));
            break;
        case kTypeWideStr:
            kernel->SetRecordWideStr(object, name, row, col, OrEmpty(list.GetWideStr(at)));
            break;
        case kTypeObject:
            kernel->SetRecordObject(object, name, row, col, list.GetObject(at));
            break;
        default: break;
    }
}

// The whole part, 2 entries per property, is checked before anything is written, so a short list
// fails here without writing any property.
bool RestoreProperties(IKernel* kernel, const ObjectId& object, StateReader& reader) {
    std::int64_t count = 0;
    if (!reader.ReadCount(count) || !reader.Has(2 * static_cast<std::uint64_t>(count))) {
        return false;
    }
    const IVarList& list = reader.List();
    // The skip sits in the loop step, so a missing property still passes over both its name and
    // its value.
    for (std::int64_t k = 0; k < count; ++k, reader.Skip(2)) {
        const std::size_t at = reader.Position();
        const char* name = OrEmpty(list.GetString(at));
        if (!kernel->FindAttr(object, name)) {
            Report(kernel, std::string("Property ") + name + " can't be found!",
                   kLinePropertyMissing);
            continue;
        }
        RestoreProperty(kernel, object, name, list, at + 1);
    }
    return true;
}

// Checked as a whole like the properties part, at 3 entries per data entry: type, name and value.
bool RestoreDataEntries(IKernel* kernel, const ObjectId& object, StateReader& reader) {
    std::int64_t count = 0;
    if (!reader.ReadCount(count) || !reader.Has(3 * static_cast<std::uint64_t>(count))) {
        return false;
    }
    const IVarList& list = reader.List();
    for (std::int64_t k = 0; k < count; ++k, reader.Skip(3)) {
        const std::size_t at = reader.Position();
        const int type = list.GetInt(at);
        const char* name = OrEmpty(list.GetString(at + 1));
        // A data entry the object lacks is created with the saved type before its value is
        // written.
        if (!kernel->FindData(object, name)) {
            kernel->AddData(object, name, type);
        }
        RestoreData(kernel, object, name, type, list, at + 2);
    }
    return true;
}

// Records are checked one block at a time, because a block's size is known only once its row count
// and the object's column count have been read.
bool RestoreRecords(IKernel* kernel, const ObjectId& object, StateReader& reader) {
    std::int64_t count = 0;
    if (!reader.ReadCount(count)) {
        return false;
    }
    const IVarList& list = reader.List();
    for (std::int64_t k = 0; k < count; ++k) {
        if (!reader.Has(2)) {
            return false;
        }
        const std::size_t at = reader.Position();
        const char* name = OrEmpty(list.GetString(at));
        if (!kernel->FindRecord(object, name)) {
            // The block's cell count depends on the record's columns: without
            // the record the next block cannot be found, so the record part ends.
            Report(kernel, std::string("Record ") + name + " can't be found!", kLineRecordMissing);
            return true;
        }
        // The row count comes from the list and the column count from the object. Example: 3 rows
        // and 2 columns need 2 + 6 entries from the start of the block.
        const int cols = kernel->GetRecordCols(object, name);
        const std::int32_t rows = list.GetInt(at + 1);
        // A negative row count, or a negative column count from the kernel, is treated as a
        // malformed list.
        if (rows < 0 || cols < 0) {
            return false;
        }
        const std::uint64_t cells = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols);
        if (!reader.Has(2 + cells)) {
            return false;  // checked before the record is emptied
        }
        // Existing rows are removed, so the restored record holds exactly the saved rows.
        kernel->ClearRecord(object, name);
        std::size_t cell = at + 2;
        for (std::int32_t row = 0; row < rows; ++row) {
            // The record was emptied: each row is added before it is filled.
            const int index = kernel->AddRecordRow(object, name, -1);
            for (int col = 0; col < cols; ++col, ++cell) {
                // When AddRecordRow gives a negative row index, that row's cells are not written,
                // but the cell position still advances so later rows stay aligned.
                if (index >= 0) {
                    RestoreCell(kernel, object, name, index, col,
                                kernel->GetRecordColType(object, name, col), list, cell);
                }
            }
        }
        // Moves past the name, the row count and all cells at once; positions inside the block
        // were read from at instead.
        reader.Skip(2 + cells);
    }
    return true;
}

}  // namespace

// Parts are appended in the properties, data, records order that the loader expects.
// LoadObjectFromList reads from position 0, so a list with entries before these parts would not
// load as this object.
bool SaveObjectToList(IKernel* kernel, const ObjectId& object, IVarList& list, bool withObjects,
                      bool withUnsaved) {
    if (!kernel->Exists(object)) {
        return false;
    }
    SaveProperties(kernel, object, list, withObjects, withUnsaved);
    SaveData(kernel, object, list, withObjects);
    SaveRecords(kernel, object, list, withObjects, withUnsaved);
    return true;
}

// A missing object is reported here with its own message; every other failure is reported once as
// malformed.
bool LoadObjectFromList(IKernel* kernel, const ObjectId& object, const IVarList& list) {
    if (!kernel->Exists(object)) {
        Report(kernel, "Object is not exists!", kLineObjectMissing);
        return false;
    }
    StateReader reader(list);
    // The order matters: a failed part stops the later ones, which would otherwise start reading
    // from the wrong position.
    if (!RestoreProperties(kernel, object, reader) ||
        !RestoreDataEntries(kernel, object, reader) || !RestoreRecords(kernel, object, reader)) {
        ReportMalformed(kernel);
        return false;
    }
    return true;
}

// The text is read as the property's type. For an int property, "12" becomes 12 and is compared by
// op against the current value.
bool CheckAttr(IKernel* kernel, const ObjectId& object, const char* name, const char* op,
               const char* text) {
    if (!kernel->FindAttr(object, name)) {
        return false;
    }
    // A null text is compared as the empty text.
    text = OrEmpty(text);
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: return CompareInt(kernel->QueryAttrInt(object, name), StringToInt(text), op);
        case kTypeFloat:
            return CompareFloat(kernel->QueryAttrFloat(object, name), StringToFloat(text), op);
        case kTypeString: return CompareString(kernel->QueryAttrString(object, name), text, op);
        case kTypeWideStr: {
            // A wide property is compared with the text converted to wide text.
            const std::u16string value = ToWideText(text, 0);
            return CompareWideString(kernel->QueryAttrWideStr(object, name), value.c_str(), op);
        }
        case kTypeObject:
            // For object properties the operator is not consulted; only equality is tested.
            return kernel->QueryAttrObject(object, name) == ObjectIdFromText(text);
        default: return false;
    }
}

bool CompareAttrs(IKernel* kernel, const ObjectId& first, const ObjectId& second,
                  const char* name, const char* op) {
    if (!kernel->FindAttr(first, name) || !kernel->FindAttr(second, name)) {
        return false;
    }
    // Only the first object's type is looked up; both properties are then read as that type.
    switch (kernel->GetAttrType(first, name)) {
        case kTypeInt:
            return CompareInt(kernel->QueryAttrInt(first, name), kernel->QueryAttrInt(second, name),
                              op);
        case kTypeFloat:
            return CompareFloat(kernel->QueryAttrFloat(first, name),
                                kernel->QueryAttrFloat(second, name), op);
        case kTypeString: {
            // The kernel's text stays valid only until its next call: copy the first.
            const std::string a = OrEmpty(kernel->QueryAttrString(first, name));
            return CompareString(a.c_str(), kernel->QueryAttrString(second, name), op);
        }
        case kTypeWideStr: {
            // Copied for the same reason as in the string case.
            const std::u16string a = OrEmpty(kernel->QueryAttrWideStr(first, name));
            return CompareWideString(a.c_str(), kernel->QueryAttrWideStr(second, name), op);
        }
        case kTypeObject:
            return kernel->QueryAttrObject(first, name) == kernel->QueryAttrObject(second, name);
        default: return false;
    }
}

// Numbers are read into a local, combined, and written back only when the operator helper
// succeeds, so a rejected operator leaves the property unchanged.
bool ChangeAttr(IKernel* kernel, const ObjectId& object, const char* name, const char* op,
                const char* text) {
    if (!kernel->FindAttr(object, name)) {
        return false;
    }
    text = OrEmpty(text);
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: {
            std::int32_t value = kernel->QueryAttrInt(object, name);
            if (!ApplyIntOperator(value, StringToInt(text), op)) {
                return false;
            }
            kernel->SetAttrInt(object, name, value);
            return true;
        }
        case kTypeFloat: {
            float value = kernel->QueryAttrFloat(object, name);
            if (!ApplyFloatOperator(value, StringToFloat(text), op)) {
                return false;
            }
            kernel->SetAttrFloat(object, name, value);
            return true;
        }
        case kTypeString: {
            std::string value;
            // Example: with the value "ab", op "+" and text "c" write "abc", while op "=" writes
            // "c".
            if (IsOperator(op, '+')) {
                value = std::string(OrEmpty(kernel->QueryAttrString(object, name))) + text;
            } else if (IsOperator(op, '=')) {
                value = text;
            } else {
                return false;
            }
            kernel->SetAttrString(object, name, value.c_str());
            return true;
        }
        case kTypeWideStr: {
            std::u16string value;
            if (IsOperator(op, '+')) {
                // The text is converted to wide text before it is appended.
                value = std::u16string(OrEmpty(kernel->QueryAttrWideStr(object, name))) +
                        ToWideText(text, 0);
            } else if (IsOperator(op, '=')) {
                value = ToWideText(text, 0);
            } else {
                return false;
            }
            kernel->SetAttrWideStr(object, name, value.c_str());
            return true;
        }
        case kTypeObject:
            // Object properties accept only assignment.
            if (!IsOperator(op, '=')) {
                return false;
            }
            kernel->SetAttrObject(object, name, ObjectIdFromText(text));
            return true;
        default: return false;
    }
}
