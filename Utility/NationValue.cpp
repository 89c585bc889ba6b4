/*
 * Splits delimited text into an IVarList and reads one number per nation from a
 * "value,nation;value,nation" text. GetNationValue splits on ";" and then each entry on ",", and
 * compares each entry's nation with the object's "Nation" attribute.
 */
#include "NationValue.h"

#include <cstring>
#include <string>

#include "CVarList.h"
#include "TextParse.h"

void SplitText(IVarList& list, const char* text, const char* delimiters, std::uint32_t maxCount) {
    if (text == nullptr) {
        return;
    }
    if (delimiters == nullptr) {
        delimiters = "";
    }
    const std::string source(text);
    std::size_t pos = 0;
    std::uint32_t passes = 0;
    // Each pass either cuts one piece or skips leading delimiters, and both kinds count toward
    // maxCount; for example "a;;b;" yields "a" and "b".
    for (;;) {
        const std::size_t found = source.find_first_of(delimiters, pos);
        if (found != pos) {
            if (found == std::string::npos || (maxCount != 0 && passes == maxCount)) {
                break;
            }
            list.AddString(source.substr(pos, found - pos).c_str());
        }
        pos = source.find_first_not_of(delimiters, found);
        if (pos == std::string::npos) {
            pos = source.size();
        }
        ++passes;
    }
    if (pos < source.size()) {
        list.AddString(source.c_str() + pos);
    }
}

std::int32_t GetNationValue(IKernel* kernel, const char* text, const ObjectId& object) {
    if (text == nullptr || std::strchr(text, ';') == nullptr) {
        return StringToInt(text);
    }
    CVarList entries;
    SplitText(entries, text, ";", 0);
    for (std::size_t i = 0; i < entries.GetCount(); ++i) {
        CVarList pieces;
        SplitText(pieces, entries.GetString(i), ",", 0);
        // An entry without a comma reads its nation as 0, so it matches an object whose nation is
        // 0.
        const char* nationText = pieces.GetCount() > 1 ? pieces.GetString(1) : "";
        if (StringToInt(nationText) == kernel->QueryAttrInt(object, "Nation")) {
            return StringToInt(pieces.GetCount() > 0 ? pieces.GetString(0) : "");
        }
    }
    return -1;
}
