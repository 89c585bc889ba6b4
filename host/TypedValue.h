// One typed value of the reference host: a property, a data entry or a record
// cell. The type codes are those the kernel's type queries report.
#pragma once

#include <cstdint>
#include <string>

#include "ObjectId.h"
#include "TypeCodes.h"

class IVarList;

namespace refhost {

// True for the codes a property, data entry or record column may have (2 to 6).
bool IsValueType(int type);

// Type name for printing ("int", "float", "string", "wstring", "object", "none").
const char* TypeCodeName(int type);

struct TypedValue {
    int type = kTypeNone;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string text;        // narrow text: bytes in the default code page
    std::u16string wide;     // wide text
    ObjectId object;

    // The empty value of a type: 0, 0.0, "", u"" or the null id.
    static TypedValue Empty(int type);
    static TypedValue Int(std::int32_t v);
    static TypedValue Float(float v);
    static TypedValue String(std::string v);
    static TypedValue WideStr(std::u16string v);
    static TypedValue Object(const ObjectId& v);

    // Appends the value to a list with the adder of its type; a value of
    // another type appends nothing and returns false.
    bool AppendTo(IVarList& list) const;
};

bool operator==(const TypedValue& a, const TypedValue& b);
inline bool operator!=(const TypedValue& a, const TypedValue& b) { return !(a == b); }

// Readable UTF-8 rendering: 7, 2.5, "text", w"text", #1.5 (narrow text is
// read in the default code page).
std::string FormatTypedValue(const TypedValue& value);

}  // namespace refhost
