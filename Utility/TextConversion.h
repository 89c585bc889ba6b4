// Numbers and object ids as text, and text between narrow and wide form.
//
// Every function returns a new string and never reports an error: a
// conversion that cannot be done yields an empty text. A null text pointer
// reads as the empty text.
#pragma once

#include <cstdint>
#include <string>

#include "ObjectId.h"

// "%d"
std::string FormatInt(std::int32_t value);
// decimals 1..5: "%.01f".."%.05f"; any other value: "%f" (six decimals).
std::string FormatFloat(float value, int decimals);
// "%d.%d" with both halves printed signed.
std::string FormatObjectId(const ObjectId& id);

std::u16string FormatIntWide(std::int32_t value);
std::u16string FormatFloatWide(float value, int decimals);
std::u16string FormatObjectIdWide(const ObjectId& id);

// Narrow text in codePage (0: the process default) to UTF-16. The string
// form converts the text up to its first NUL.
std::u16string ToWideText(const char* text, unsigned codePage);
std::u16string ToWideText(const std::string& text, unsigned codePage);

// UTF-16 to narrow text in codePage; characters the code page lacks become
// "?". The string form converts the text up to its first NUL.
std::string ToNarrowText(const char16_t* text, unsigned codePage);
std::string ToNarrowText(const std::u16string& text, unsigned codePage);

std::u16string Utf8ToWideText(const char* text);
std::string WideTextToUtf8(const char16_t* text);
std::string WideTextToUtf8(const std::u16string& text);
