/*
 * Renders host values as UTF-8. Narrow bytes pass through wide text, numbers go through snprintf,
 * and FormatVarList walks a variant list by element type, joining the pieces with commas inside
 * brackets.
 */
#include "host/ListFormat.h"

#include <cstdio>
#include <cstdlib>

#include "IVarList.h"
#include "TextConversion.h"

namespace refhost {

std::string NarrowToUtf8(const std::string& bytes) {
    return WideTextToUtf8(ToWideText(bytes, 0));
}

std::string WideToUtf8(const std::u16string& text) { return WideTextToUtf8(text); }

std::string FormatObjectIdText(const ObjectId& id) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u.%u", id.ident, id.serial);
    return buffer;
}

std::string FormatListInt(std::int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return buffer;
}

std::string FormatListFloat(float value) {
    // The shortest %g form that reads back as the same float.
    char buffer[48];
    // Nine digits always reads back for a float. 2.5 stops at six digits, while 1.0000001f prints
    // 1 at six and seven digits and stops at eight. NaN never compares equal, so it ends with the
    // nine-digit text.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
}

std::string FormatVarList(const IVarList& list) {
    std::string out = "[";
    const std::size_t count = list.GetCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        switch (list.GetType(i)) {
            case VARKIND_INT: out += FormatListInt(list.GetInt(i)); break;
            // The L tells a 64-bit element apart from an int of the same value.
            case VARKIND_INT64: out += FormatListInt(list.GetInt64(i)) + "L"; break;
            case VARKIND_FLOAT: out += FormatListFloat(list.GetFloat(i)); break;
            case VARKIND_STRING: {
                const char* text = list.GetString(i);
                // A null string still prints as empty quotes, so each element keeps its position.
                out += "\"" + NarrowToUtf8(text != nullptr ? text : "") + "\"";
                break;
            }
            case VARKIND_WIDESTR: {
                const char16_t* text = list.GetWideStr(i);
                out += "w\"" + WideToUtf8(text != nullptr ? text : u"") + "\"";
                break;
            }
            case VARKIND_OBJECT: out += "#" + FormatObjectIdText(list.GetObject(i)); break;
            case VARKIND_USERDATA: {
                std::size_t size = 0;
                // Only the size is shown, never the bytes.
                list.GetUserData(i, size);
                out += "<" + FormatListInt(static_cast<std::int64_t>(size)) + " bytes>";
                break;
            }
            // An unknown kind still takes a place, which keeps the commas in step with the
            // elements.
            default: out += "?"; break;
        }
    }
    out += "]";
    return out;
}

}  // namespace refhost
