// Narrow text from the item module and the snapshot, added to a message as
// wide text without the intermediate strings of a general conversion.
#pragma once

#include "IVarList.h"

// Appends text (in the default code page, up to its first NUL) to message as
// a wide string: the same text as ToWideText(text, 0) gives. A text that
// fits is converted in a buffer on the stack and copied once, into the list.
bool AddWideText(IVarList& message, const char* text);
