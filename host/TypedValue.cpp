/*
 * Builds, compares, appends and prints TypedValue, a tagged value whose type field says which of
 * its members is meaningful. The factories set the tag together with its member. AppendTo,
 * operator== and FormatTypedValue each switch on that tag, read only the matching member, and
 * treat every other code as no value.
 */
#include "host/TypedValue.h"

#include <utility>

#include "IVarList.h"
#include "host/ListFormat.h"

namespace refhost {

// The range test relies on the value type codes being contiguous from int to object.
bool IsValueType(int type) { return type >= kTypeInt && type <= kTypeObject; }

const char* TypeCodeName(int type) {
    switch (type) {
        // Bool has a name for printing, even though IsValueType rejects it as a value type.
        case kTypeBool: return "bool";
        case kTypeInt: return "int";
        case kTypeFloat: return "float";
        case kTypeString: return "string";
        case kTypeWideStr: return "wstring";
        case kTypeObject: return "object";
        default: return "none";
    }
}

TypedValue TypedValue::Empty(int type) {
    TypedValue v;
    // An unknown code becomes kTypeNone rather than being stored as given.
    v.type = IsValueType(type) ? type : kTypeNone;
    return v;
}

TypedValue TypedValue::Int(std::int32_t value) {
    TypedValue v;
    v.type = kTypeInt;
    v.intValue = value;
    return v;
}

TypedValue TypedValue::Float(float value) {
    TypedValue v;
    v.type = kTypeFloat;
    v.floatValue = value;
    return v;
}

TypedValue TypedValue::String(std::string value) {
    TypedValue v;
    v.type = kTypeString;
    v.text = std::move(value);
    return v;
}

TypedValue TypedValue::WideStr(std::u16string value) {
    TypedValue v;
    v.type = kTypeWideStr;
    v.wide = std::move(value);
    return v;
}

TypedValue TypedValue::Object(const ObjectId& value) {
    TypedValue v;
    v.type = kTypeObject;
    v.object = value;
    return v;
}

bool TypedValue::AppendTo(IVarList& list) const {
    switch (type) {
        case kTypeInt: return list.AddInt(intValue);
        case kTypeFloat: return list.AddFloat(floatValue);
        case kTypeString: return list.AddString(text.c_str());
        case kTypeWideStr: return list.AddWideStr(wide.c_str());
        case kTypeObject: return list.AddObject(object);
        // For none, bool or any other code nothing is added, and the result is false.
        default: return false;
    }
}

bool operator==(const TypedValue& a, const TypedValue& b) {
    // Only the member named by the type is compared, so values differing in unused members still
    // compare equal.
    if (a.type != b.type) return false;
    switch (a.type) {
        case kTypeInt: return a.intValue == b.intValue;
        case kTypeFloat: return a.floatValue == b.floatValue;
        case kTypeString: return a.text == b.text;
        case kTypeWideStr: return a.wide == b.wide;
        case kTypeObject: return a.object == b.object;
        // Two values of the same non-value type, such as two none values, always compare equal.
        default: return true;
    }
}

std::string FormatTypedValue(const TypedValue& value) {
    switch (value.type) {
        case kTypeInt: return FormatListInt(value.intValue);
        case kTypeFloat: return FormatListFloat(value.floatValue);
        case kTypeString: return "\"" + NarrowToUtf8(value.text) + "\"";
        case kTypeWideStr: return "w\"" + WideToUtf8(value.wide) + "\"";
        case kTypeObject: return "#" + FormatObjectIdText(value.object);
        // Any code outside the five value types prints as "(none)".
        default: return "(none)";
    }
}

}  // namespace refhost
