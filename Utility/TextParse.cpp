#include "TextParse.h"

#include "CodePage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The parsers work on a fixed stack copy of this size and refuse longer texts.
constexpr std::size_t kParseBufferSize = 256;

const char* OrEmpty(const char* text) { return text ? text : ""; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Re-entrant strtok: skips leading delimiters, cuts the next token at its
// delimiter and leaves `cursor` just past it. Returns null when no token is left.
template <typename Ch>
Ch* NextToken(Ch*& cursor, Ch delimiter) {
    Ch* p = cursor;
    while (*p == delimiter) ++p;
    if (*p == Ch(0)) {
        cursor = p;
        return nullptr;
    }
    Ch* token = p;
    while (*p != Ch(0) && *p != delimiter) ++p;
    if (*p == delimiter) {
        *p = Ch(0);
        ++p;
    }
    cursor = p;
    return token;
}

// Read-only form of the same scan for the word lookups: finds the next run of
// non-delimiters, without copying the text.
template <typename Ch>
bool NextWord(const Ch*& cursor, Ch delimiter, const Ch*& begin, std::size_t& length) {
    const Ch* p = cursor;
    while (*p == delimiter) ++p;
    if (*p == Ch(0)) {
        cursor = p;
        return false;
    }
    begin = p;
    while (*p != Ch(0) && *p != delimiter) ++p;
    length = static_cast<std::size_t>(p - begin);
    cursor = p;
    return true;
}

template <typename Ch>
std::size_t TextLength(const Ch* text) {
    std::size_t n = 0;
    while (text[n] != Ch(0)) ++n;
    return n;
}

template <typename Ch>
int FindToken(const Ch* list, const Ch* word, Ch space) {
    if (!list || !word) return -1;
    const std::size_t wordLength = TextLength(word);
    const Ch* cursor = list;
    const Ch* begin = nullptr;
    std::size_t length = 0;
    for (int index = 0; NextWord(cursor, space, begin, length); ++index) {
        if (length == wordLength && std::equal(begin, begin + length, word)) return index;
    }
    return -1;
}

// Copies text into buffer (kParseBufferSize bytes) when it is short enough.
bool CopyForParsing(const char* text, char* buffer) {
    if (!text) return false;
    const std::size_t length = std::strlen(text);
    if (length >= kParseBufferSize) return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

// Takes `count` comma-separated tokens from text; false when fewer exist.
bool TakeCommaTokens(const char* text, char* buffer, char** tokens, int count) {
    if (!CopyForParsing(text, buffer)) return false;
    char* cursor = buffer;
    for (int i = 0; i < count; ++i) {
        tokens[i] = NextToken(cursor, ',');
        if (!tokens[i]) return false;
    }
    return true;
}

DottedPair DottedPairFromBuffer(char* buffer) {
    char* cursor = buffer;
    const char* first = NextToken(cursor, '.');
    if (!first || *cursor == '\0') return DottedPair{};
    // The second number is the whole rest of the text, read up to its first non-digit.
    return DottedPair{StringToInt(first), StringToInt(cursor)};
}

template <typename Ch>
std::size_t TrimmedRange(const Ch* source, std::size_t length, std::size_t& start) {
    std::size_t begin = 0;
    while (begin < length && IsBlank(source[begin])) ++begin;
    std::size_t end = length;
    while (end > begin && IsBlank(source[end - 1])) --end;
    start = begin;
    return end - begin;
}

int ClampCapacity(std::size_t units) {
    return units > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(units);
}

}  // namespace

// ---- Numbers from text --------------------------------------------------

std::int32_t StringToInt(const char* text) {
    const long value = std::strtol(OrEmpty(text), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t StringToInt(const std::string& text) { return StringToInt(text.c_str()); }

float StringToFloat(const char* text) {
    const char* p = OrEmpty(text);
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = p;
    bool negative = false;
    if (*digits == '+' || *digits == '-') {
        negative = (*digits == '-');
        ++digits;
    }
    // strtod also reads hexadecimal numbers, "inf" and "nan"; decimal text stops
    // before those, at the "0" of "0x" or with nothing read.
    const bool startsNumber = std::isdigit(static_cast<unsigned char>(digits[0])) ||
                              (digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])));
    if (!startsNumber) return 0.0f;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return negative ? -0.0f : 0.0f;
    const double value = std::strtod(p, nullptr);
    // Values that round past float's range become infinities rather than an
    // undefined conversion. Up to half a unit above the largest float they
    // still round down to it, as "3.40282347e+38" (the largest float printed
    // with nine digits) must.
    constexpr double kRoundsToInfinity = 0x1.ffffffp+127;  // largest float + half its last unit
    if (value >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
    if (value <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

float StringToFloat(const std::string& text) { return StringToFloat(text.c_str()); }

std::int32_t WideToInt(const char16_t* text) {
    char buffer[32];
    return StringToInt(WideToMultiByte(text, buffer, sizeof buffer, kCodePageDefault));
}

std::int32_t WideToInt(const std::u16string& text) { return WideToInt(text.c_str()); }

float WideToFloat(const char16_t* text) {
    char buffer[32];
    return StringToFloat(WideToMultiByte(text, buffer, sizeof buffer, kCodePageDefault));
}

float WideToFloat(const std::u16string& text) { return WideToFloat(text.c_str()); }

// ---- Structured values from text ----------------------------------------

bool ParseVector2(const char* text, Vector2& out) {
    char buffer[kParseBufferSize];
    char* t[2];
    if (!TakeCommaTokens(text, buffer, t, 2)) return false;
    out = Vector2{StringToFloat(t[0]), StringToFloat(t[1])};
    return true;
}

bool ParseVector3(const char* text, Vector3& out) {
    char buffer[kParseBufferSize];
    char* t[3];
    if (!TakeCommaTokens(text, buffer, t, 3)) return false;
    out = Vector3{StringToFloat(t[0]), StringToFloat(t[1]), StringToFloat(t[2])};
    return true;
}

bool ParseVector4(const char* text, Vector4& out) {
    char buffer[kParseBufferSize];
    char* t[4];
    if (!TakeCommaTokens(text, buffer, t, 4)) return false;
    out = Vector4{StringToFloat(t[0]), StringToFloat(t[1]), StringToFloat(t[2]), StringToFloat(t[3])};
    return true;
}

bool ParseColor(const char* text, std::uint32_t& out) {
    char buffer[kParseBufferSize];
    char* t[4];
    if (!TakeCommaTokens(text, buffer, t, 4)) return false;
    std::uint32_t colour = 0;
    for (char* token : t) {
        colour = (colour << 8) | (static_cast<std::uint32_t>(StringToInt(token)) & 0xFFu);
    }
    out = colour;
    return true;
}

DottedPair ParseDottedPair(const char* text) {
    char buffer[kParseBufferSize];
    if (!CopyForParsing(text, buffer)) return DottedPair{};
    return DottedPairFromBuffer(buffer);
}

DottedPair ParseDottedPair(const std::string& text) { return ParseDottedPair(text.c_str()); }

DottedPair WideParseDottedPair(const char16_t* text) {
    // No length refusal here: the conversion itself keeps at most 255 bytes.
    char buffer[kParseBufferSize];
    WideToMultiByte(text, buffer, sizeof buffer, kCodePageDefault);
    return DottedPairFromBuffer(buffer);
}

DottedPair WideParseDottedPair(const std::u16string& text) { return WideParseDottedPair(text.c_str()); }

// ---- Trimming and splitting -----------------------------------------------

std::size_t TrimCopy(const char* source, std::size_t sourceLength, char* dest, std::size_t destSize) {
    if (!dest || destSize == 0) return 0;
    std::size_t start = 0;
    std::size_t length = source ? TrimmedRange(source, sourceLength, start) : 0;
    if (length > destSize - 1) length = destSize - 1;
    if (length > 0) std::memmove(dest, source + start, length);
    dest[length] = '\0';
    return length;
}

std::size_t TrimCopy(const char* source, char* dest, std::size_t destSize) {
    return TrimCopy(source, source ? std::strlen(source) : 0, dest, destSize);
}

std::size_t SplitInPlace(char* text, char** pieces, std::size_t capacity) {
    if (capacity == 0 || !text || !pieces) return 0;
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == ',') text[i] = '\0';
    }
    pieces[0] = text;
    std::size_t count = 1;
    for (std::size_t i = 0; i < length && count < capacity; ++i) {
        if (text[i] == '\0') pieces[count++] = text + i + 1;
    }
    return count;
}

std::size_t SplitToList(const char* text, std::vector<std::string>& list) {
    list.clear();
    const char* p = OrEmpty(text);
    for (;;) {
        const char* comma = std::strchr(p, ',');
        if (!comma) {
            list.emplace_back(p);
            break;
        }
        list.emplace_back(p, static_cast<std::size_t>(comma - p));
        p = comma + 1;
    }
    return list.size();
}

int FindTokenIndex(const char* list, const char* word) { return FindToken(list, word, ' '); }

int WideFindTokenIndex(const char16_t* list, const char16_t* word) { return FindToken(list, word, u' '); }

// ---- Code-page conversion -------------------------------------------------

char16_t* MultiByteToWide(const char* text, char16_t* buffer, std::size_t sizeBytes, unsigned codePage) {
    const std::size_t units = sizeBytes / sizeof(char16_t);
    if (!buffer || units == 0) return buffer;
    if (!text) {
        buffer[0] = u'\0';
        return buffer;
    }
    CodePageStatus status = CodePageStatus::Ok;
    const int written = CodePageToUtf16(codePage, text, -1, buffer, ClampCapacity(units), &status);
    if (written > 0) return buffer;
    if (status == CodePageStatus::BufferTooSmall) {
        buffer[units - 1] = u'\0';
    } else {
        buffer[0] = u'\0';
    }
    return buffer;
}

char* WideToMultiByte(const char16_t* text, char* buffer, std::size_t sizeBytes, unsigned codePage) {
    if (!buffer || sizeBytes == 0) return buffer;
    if (!text) {
        buffer[0] = '\0';
        return buffer;
    }
    CodePageStatus status = CodePageStatus::Ok;
    const int written = Utf16ToCodePage(codePage, text, -1, buffer, ClampCapacity(sizeBytes), &status);
    if (written > 0) return buffer;
    if (status == CodePageStatus::BufferTooSmall) {
        buffer[sizeBytes - 1] = '\0';
    } else {
        buffer[0] = '\0';
    }
    return buffer;
}

std::size_t MultiByteToWideSize(const char* text, unsigned codePage) {
    const int units = CodePageToUtf16(codePage, OrEmpty(text), -1, nullptr, 0);
    return units > 0 ? static_cast<std::size_t>(units) * sizeof(char16_t) : 0;
}

std::size_t WideToMultiByteSize(const char16_t* text, unsigned codePage) {
    const int bytes = Utf16ToCodePage(codePage, text ? text : u"", -1, nullptr, 0);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

// ---- Formatting -------------------------------------------------------------

int FormatText(char* buffer, std::size_t bufferSize, const char* format, ...) {
    if (!buffer || bufferSize == 0) return 0;
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, bufferSize, OrEmpty(format), args);
    va_end(args);
    if (needed < 0) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t stored = static_cast<std::size_t>(needed) < bufferSize ? static_cast<std::size_t>(needed)
                                                                               : bufferSize - 1;
    return static_cast<int>(stored);
}

std::string FormatTextString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, OrEmpty(format), measure);
    va_end(measure);
    std::string result;
    if (needed > 0) {
        result.resize(static_cast<std::size_t>(needed));
        std::vsnprintf(&result[0], result.size() + 1, OrEmpty(format), args);
    }
    va_end(args);
    return result;
}
