#include "TextParse.h"

#include "CodePage.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <system_error>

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

namespace {

// The C locale's isspace set, whatever locale the process runs in.
template <typename Ch>
bool IsNumberBlank(Ch c) {
    return c == Ch(' ') || (c >= Ch('\t') && c <= Ch('\r'));
}

template <typename Ch>
bool IsDigit(Ch c) {
    return c >= Ch('0') && c <= Ch('9');
}

// Skips blanks and one sign; returns where the digits should start.
template <typename Ch>
const Ch* SkipBlanksAndSign(const Ch* p, bool& negative) {
    while (IsNumberBlank(*p)) ++p;
    negative = (*p == Ch('-'));
    if (*p == Ch('+') || *p == Ch('-')) ++p;
    return p;
}

// The value of a decimal digit, or more than 9 for any other unit.
template <typename Ch>
unsigned DigitValue(Ch c) {
    return static_cast<unsigned>(c) - static_cast<unsigned>('0');
}

// Reads a base-10 integer as StringToInt documents it and sets `stop` to the
// first unit not read. Once the magnitude passes 2^31 the result is one of
// the limits whatever digits follow, so the sum never nears 64 bits.
template <typename Ch>
std::int32_t ReadDecimalInt(const Ch* text, const Ch*& stop) {
    bool negative = false;
    const Ch* p = SkipBlanksAndSign(text, negative);
    constexpr std::uint64_t kMaxMagnitude = std::numeric_limits<std::int32_t>::max();
    std::uint64_t magnitude = 0;
    // Two digits per step where there are two: half the multiplications
    // that each step waits for.
    for (unsigned high; (high = DigitValue(p[0])) <= 9;) {
        const unsigned low = DigitValue(p[1]);
        if (low > 9) {
            magnitude = magnitude * 10 + high;
            ++p;
            break;
        }
        magnitude = magnitude * 100 + high * 10 + low;
        p += 2;
        if (magnitude > kMaxMagnitude + 1) {
            while (DigitValue(*p) <= 9) ++p;
            break;
        }
    }
    stop = p;
    if (negative) {
        if (magnitude > kMaxMagnitude + 1) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > kMaxMagnitude) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(magnitude);
}

// The C locale, for the rare texts whose value lies beyond double's range.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

std::int32_t StringToInt(const char* text) {
    const char* stop = nullptr;
    return ReadDecimalInt(OrEmpty(text), stop);
}

std::int32_t StringToInt(const std::string& text) { return StringToInt(text.c_str()); }

namespace {

// Reads a decimal number as StringToFloat documents it from the text
// [text, end), where end is the terminator or the end of a cut copy.
float ReadDecimalFloat(const char* text, const char* end) {
    bool negative = false;
    const char* digits = SkipBlanksAndSign(text, negative);
    // Decimal syntax only: from_chars would also read "inf" and "nan", so a
    // number must start with a digit or with "." and a digit. In its general
    // format it reads no "0x" (it stops at the "0").
    if (!IsDigit(digits[0]) && !(digits[0] == '.' && IsDigit(digits[1]))) return 0.0f;
    double magnitude = 0.0;
    const std::from_chars_result read = std::from_chars(digits, end, magnitude);
    if (read.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone beyond double's range; strtod gives
        // the infinity or the zero. The text is known decimal here, so the C
        // locale's strtod reads exactly what from_chars did.
        const locale_t cLocale = CLocale();
        magnitude = cLocale ? strtod_l(digits, nullptr, cLocale) : std::strtod(digits, nullptr);
    }
    const double value = negative ? -magnitude : magnitude;
    // Values that round past float's range become infinities rather than an
    // undefined conversion. Up to half a unit above the largest float they
    // still round down to it, as "3.40282347e+38" (the largest float printed
    // with nine digits) must.
    constexpr double kRoundsToInfinity = 0x1.ffffffp+127;  // largest float + half its last unit
    if (value >= kRoundsToInfinity) return std::numeric_limits<float>::infinity();
    if (value <= -kRoundsToInfinity) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

float StringToFloat(const char* text) {
    const char* p = OrEmpty(text);
    return ReadDecimalFloat(p, p + std::strlen(p));
}

float StringToFloat(const std::string& text) { return StringToFloat(text.c_str()); }

namespace {

// The wide number readers see at most this many bytes of their text.
constexpr std::size_t kWideNumberBufferSize = 32;

// GBK and UTF-8 keep ASCII byte for byte: where the default code page is one
// of them, ASCII wide text reads as its narrow form would.
bool DefaultCodePageKeepsAscii() {
    const unsigned codePage = GetDefaultCodePage();
    return codePage == kCodePageGbk || codePage == kCodePageUtf8;
}

// Blanks, signs, digits, "." and the exponent letters: every unit that a
// decimal number with its leading blanks can hold, as a bit set over ASCII.
constexpr std::uint64_t DecimalTextBits(unsigned half) {
    std::uint64_t bits = 0;
    for (unsigned c = 64 * half; c < 64 * (half + 1); ++c) {
        const bool member = (c >= '0' && c <= '9') || c == ' ' || (c >= '\t' && c <= '\r') || c == '.' ||
                            c == 'e' || c == 'E' || c == '+' || c == '-';
        if (member) bits |= std::uint64_t{1} << (c % 64);
    }
    return bits;
}

bool IsDecimalTextUnit(char16_t c) {
    static constexpr std::uint64_t kBits[2] = {DecimalTextBits(0), DecimalTextBits(1)};
    return c < 128 && ((kBits[c >> 6] >> (c & 63)) & 1) != 0;
}

// The general path of the wide readers: the text in the default code page,
// of which 31 bytes survive. Out of line, so that the in-place reading of
// WideToInt needs no buffer on the stack.
__attribute__((noinline)) std::int32_t WideToIntConverted(const char16_t* text) {
    char buffer[kWideNumberBufferSize];
    return StringToInt(WideToMultiByte(text, buffer, sizeof buffer, kCodePageDefault));
}

__attribute__((noinline)) float WideToFloatConverted(const char16_t* text) {
    char buffer[kWideNumberBufferSize];
    return StringToFloat(WideToMultiByte(text, buffer, sizeof buffer, kCodePageDefault));
}

}  // namespace

std::int32_t WideToInt(const char16_t* text) {
    if (text) {
        // Read the wide text in place. That is the narrow reading when the
        // number lies within the bytes that survive the cut and ends at an
        // ASCII unit (an ASCII unit ends it in both forms), and the default
        // code page keeps ASCII as it is.
        const char16_t* stop = nullptr;
        const std::int32_t value = ReadDecimalInt(text, stop);
        const std::size_t read = static_cast<std::size_t>(stop - text);
        constexpr std::size_t kSurviving = kWideNumberBufferSize - 1;
        if ((read == kSurviving || (read < kSurviving && *stop < 0x80)) && DefaultCodePageKeepsAscii()) return value;
    }
    return WideToIntConverted(text);
}

std::int32_t WideToInt(const std::u16string& text) { return WideToInt(text.c_str()); }

float WideToFloat(const char16_t* text) {
    if (text) {
        // Copy only the units a decimal number and its leading blanks are made
        // of. The first other unit ends the number in the narrow text too, as
        // long as it is ASCII and lies within the bytes that survive the cut,
        // and the default code page keeps ASCII as it is.
        char buffer[kWideNumberBufferSize];
        constexpr std::size_t kSurviving = kWideNumberBufferSize - 1;
        std::size_t n = 0;
        for (; n < kSurviving && IsDecimalTextUnit(text[n]); ++n) buffer[n] = static_cast<char>(text[n]);
        buffer[n] = '\0';
        if (n == kSurviving || text[n] < 0x80) {
            const float value = ReadDecimalFloat(buffer, buffer + n);
            if (DefaultCodePageKeepsAscii()) return value;
        }
    }
    return WideToFloatConverted(text);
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
