/*
 * Turns one entry of an IVarList into the type name and text value that lookhost prints and
 * compares. An index past the end gives "none" and an empty string without reading the list.
 */
#include "EntryValues.h"

#include "host/ListFormat.h"

using namespace refhost;

const char* EntryTypeName(const IVarList& list, std::size_t i) {
    if (i >= list.GetCount()) return "none";
    switch (list.GetType(i)) {
        case VARKIND_INT: return "int";
        case VARKIND_INT64: return "int64";
        case VARKIND_FLOAT: return "float";
        case VARKIND_STRING: return "string";
        case VARKIND_WIDESTR: return "wide";
        case VARKIND_OBJECT: return "object";
        // Any kind other than the six listed is reported as userdata.
        default: return "userdata";
    }
}

std::string EntryValueText(const IVarList& list, std::size_t i) {
    if (i >= list.GetCount()) return std::string();
    switch (list.GetType(i)) {
        case VARKIND_INT: return FormatListInt(list.GetInt(i));
        case VARKIND_INT64: return FormatListInt(list.GetInt64(i));
        case VARKIND_FLOAT: return FormatListFloat(list.GetFloat(i));
        case VARKIND_STRING: {
            const char* text = list.GetString(i);
            // A null string is read as empty text.
            return NarrowToUtf8(text != nullptr ? text : "");
        }
        case VARKIND_WIDESTR: {
            const char16_t* text = list.GetWideStr(i);
            return WideToUtf8(text != nullptr ? text : u"");
        }
        case VARKIND_OBJECT: return FormatObjectIdText(list.GetObject(i));
        default: {
            // User data is shown only by its size; a 12-byte block gives "12".
            std::size_t size = 0;
            list.GetUserData(i, size);
            return std::to_string(size);
        }
    }
}
