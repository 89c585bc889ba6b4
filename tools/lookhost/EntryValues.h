// The entries of a message as lookhost shows and compares them.
#pragma once

#include <cstddef>
#include <string>

#include "IVarList.h"

// The type of entry i: "int", "int64", "float", "string" (narrow text),
// "wide", "object" or "userdata"; "none" past the end.
const char* EntryTypeName(const IVarList& list, std::size_t i);

// The value of entry i as text: numbers in decimal, floats in the shortest
// form that reads back ("nan", "inf" and "-inf" when not finite), texts as
// UTF-8 (narrow ones read in the server's code page), object ids as
// "ident.serial", user data as its size in bytes.
std::string EntryValueText(const IVarList& list, std::size_t i);
