// Numbers per nation written in one configuration text, and the text splitter
// they rest on.
#pragma once

#include <cstdint>

#include "IKernel.h"
#include "IVarList.h"
#include "ObjectId.h"

// Appends the pieces of `text` between delimiter characters to `list` as
// strings. Runs of delimiters act as one; leading delimiters, and a trailing
// empty piece, give no piece. maxCount (0: no limit) bounds the cutting
// passes; the text left when the limit is reached is appended whole, with any
// delimiters it holds.
void SplitText(IVarList& list, const char* text, const char* delimiters, std::uint32_t maxCount);

// The value for the object's nation (its integer property "Nation") from a
// text "value,nation;value,nation;...": the first entry whose nation matches,
// -1 when none does. A text without ";" is one number for every nation.
std::int32_t GetNationValue(IKernel* kernel, const char* text, const ObjectId& object);
