// Readable renderings of host values for logs, reports and printing. All
// results are UTF-8; narrow texts are read in the default code page.
#pragma once

#include <cstdint>
#include <string>

#include "ObjectId.h"

class IVarList;

namespace refhost {

std::string NarrowToUtf8(const std::string& bytes);
std::string WideToUtf8(const std::u16string& text);
std::string FormatObjectIdText(const ObjectId& id);   // "1.5"
std::string FormatListInt(std::int64_t value);
std::string FormatListFloat(float value);             // shortest form that reads back, e.g. 2.5

// One list on one line, element by element:
//   [135, w"Alice", "sword-1", 2.5, #1.5, 12L, <3 bytes>]
// ints plain, floats as numbers, narrow texts in quotes, wide texts as w"...",
// object ids as #ident.serial, 64-bit ints with an L, user data by size.
std::string FormatVarList(const IVarList& list);

}  // namespace refhost
