// Text conversions and splitting: numbers, vectors, colours and dotted pairs
// from configuration texts; trimming, comma splitting and word lookup; and
// multibyte <-> UTF-16 conversion into caller buffers.
//
// Nothing here throws (apart from out-of-memory) or reports: failure is a
// false or zero result, or the caller's default. A null text pointer reads as
// the empty text. Tokenising uses a re-entrant scan, so no caller's strtok
// state is disturbed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Two integers written as "first.second", e.g. a version or an id pair.
struct DottedPair {
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// ---- Numbers from text --------------------------------------------------
// Leading whitespace is the C locale's set (space, \t, \n, \v, \f, \r) in
// any locale; the readers never look at the process locale.
//
// Base-10 integer: leading whitespace, optional sign, digits up to the first
// non-digit; no digits give 0; out-of-range values saturate to the int32 limits.
std::int32_t StringToInt(const char* text);
std::int32_t StringToInt(const std::string& text);
// Decimal number (digits, optional fraction and exponent) read as a double and
// narrowed to float; nothing readable gives 0. No hexadecimal, "inf" or "nan":
// "0x10" reads as 0. Beyond double's range it is an infinity or zero; beyond
// float's range after narrowing, an infinity.
float StringToFloat(const char* text);
float StringToFloat(const std::string& text);
// The wide text is converted to the default code page into a 32-byte buffer
// (at most 31 bytes survive) and then read as above.
std::int32_t WideToInt(const char16_t* text);
std::int32_t WideToInt(const std::u16string& text);
float WideToFloat(const char16_t* text);
float WideToFloat(const std::u16string& text);

// ---- Structured values from text ----------------------------------------
// Comma-separated components; empty fields are skipped, extra ones ignored.
// Texts of 256 bytes or more are refused. On failure the output is untouched.
bool ParseVector2(const char* text, Vector2& out);
bool ParseVector3(const char* text, Vector3& out);
bool ParseVector4(const char* text, Vector4& out);
// Four integers a,b,c,d, each cut to 8 bits: (a << 24) | (b << 16) | (c << 8) | d.
bool ParseColor(const char* text, std::uint32_t& out);
// "12.34" gives (12, 34); anything without a second part gives (0, 0).
DottedPair ParseDottedPair(const char* text);
DottedPair ParseDottedPair(const std::string& text);
DottedPair WideParseDottedPair(const char16_t* text);
DottedPair WideParseDottedPair(const std::u16string& text);

// ---- Trimming and splitting -----------------------------------------------
// Copies the source without leading and trailing spaces and tabs, cut to
// destSize - 1 bytes and NUL-terminated; returns the bytes copied. A destSize
// of 0 writes nothing.
std::size_t TrimCopy(const char* source, std::size_t sourceLength, char* dest, std::size_t destSize);
std::size_t TrimCopy(const char* source, char* dest, std::size_t destSize);
// Replaces every comma of text by NUL and stores up to `capacity` piece
// starts (empty pieces included); returns the number stored.
std::size_t SplitInPlace(char* text, char** pieces, std::size_t capacity);
// Replaces the list by the comma-separated pieces of text (empty pieces
// included; the empty text gives one empty piece); returns the list's size.
std::size_t SplitToList(const char* text, std::vector<std::string>& list);
// 0-based position of `word` among the space-separated words of `list`
// (runs of spaces separate; exact byte comparison), or -1.
int FindTokenIndex(const char* list, const char* word);
int WideFindTokenIndex(const char16_t* list, const char16_t* word);

// ---- Code-page conversion -------------------------------------------------
// Converts the whole terminated text into the buffer and returns the buffer.
// A buffer too small keeps what fitted, terminated at its last unit; any other
// failure leaves the empty text. Sizes are in bytes; a buffer with no room for
// a single unit is left untouched. Code page 0 is the default code page.
char16_t* MultiByteToWide(const char* text, char16_t* buffer, std::size_t sizeBytes, unsigned codePage);
char* WideToMultiByte(const char16_t* text, char* buffer, std::size_t sizeBytes, unsigned codePage);
// Bytes needed for the converted text, terminator included; 0 on failure.
std::size_t MultiByteToWideSize(const char* text, unsigned codePage);
std::size_t WideToMultiByteSize(const char16_t* text, unsigned codePage);

// ---- Formatting -------------------------------------------------------------
// printf-style formatting into a buffer of bufferSize bytes: the output is cut
// to bufferSize - 1 bytes and always terminated (a size of 0 writes nothing).
// Returns the number of bytes stored, terminator excluded.
int FormatText(char* buffer, std::size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same without a length limit, as a string.
std::string FormatTextString(const char* format, ...) __attribute__((format(printf, 1, 2)));
