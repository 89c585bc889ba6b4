// Checks a document with a conforming XML parser (expat). TinyXML reads more
// than XML allows: it accepts characters that XML forbids, even written as
// character references, which strict clients refuse.
#pragma once

#include <expat.h>

#include <string>

#include "TextConversion.h"

// Empty when text is a well-formed XML document; otherwise expat's reason
// with its line and column.
inline std::string XmlWellFormednessError(const std::u16string& text) {
    const std::string utf8 = WideTextToUtf8(text);
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) {
        return "cannot create an XML parser";
    }
    std::string error;
    if (XML_Parse(parser, utf8.data(), static_cast<int>(utf8.size()), XML_TRUE) == XML_STATUS_ERROR) {
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return error;
}
