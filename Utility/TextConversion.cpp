#include "TextConversion.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CodePage.h"

namespace {

// Only the fixed formats below are used, so the narrow text is plain ASCII
// and widens unit by unit.
std::u16string WidenAscii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

const char* FloatFormat(int decimals) {
    switch (decimals) {
    case 1: return "%.01f";
    case 2: return "%.02f";
    case 3: return "%.03f";
    case 4: return "%.04f";
    case 5: return "%.05f";
    default: return "%f";
    }
}

// The text before the first NUL of the first count units: a NUL can still
// come out of text that holds none as a byte (UTF-7 writes it as "+AAA-"),
// and the text ends there as it would in a terminated buffer.
template <typename Out>
std::basic_string<Out> TextBeforeNul(const Out* buffer, int count) {
    const Out* nul = std::char_traits<Out>::find(buffer, static_cast<std::size_t>(count), Out());
    return std::basic_string<Out>(buffer, nul != nullptr ? nul : buffer + count);
}

// Converts the text (length units, its terminator left out: some code pages
// encode a terminator as more than a NUL) into buffer (capacity units). A
// too-small buffer keeps its converted part, cut by a NUL in its last unit;
// any other failure gives the empty text. BufferTooSmall is left in *status
// for the caller that has a larger buffer to try.
template <typename In, typename Out, typename ConvertFn>
std::basic_string<Out> ConvertInto(ConvertFn convert, unsigned codePage, const In* text, int length, Out* buffer,
                                   int capacity, CodePageStatus* status) {
    const int written = convert(codePage, text, length, buffer, capacity, status);
    if (*status == CodePageStatus::Ok) {
        return TextBeforeNul(buffer, written);
    }
    if (*status == CodePageStatus::BufferTooSmall) {
        buffer[capacity - 1] = 0;
        return TextBeforeNul(buffer, capacity);
    }
    return std::basic_string<Out>();
}

// Short texts go through a fixed buffer on the stack, longer ones through a
// buffer of the measured size. A short text whose result outgrows the fixed
// buffer (up to three UTF-8 bytes per unit) takes the measured path too
// rather than losing its tail.
template <int FixedCapacity, int ShortLength, typename In, typename Out, typename ConvertFn>
std::basic_string<Out> ConvertText(ConvertFn convert, unsigned codePage, const In* text) {
    if (text == nullptr) {
        return std::basic_string<Out>();
    }
    const std::size_t fullLength = std::char_traits<In>::length(text);
    if (fullLength > static_cast<std::size_t>(INT_MAX)) {
        return std::basic_string<Out>();
    }
    const int length = static_cast<int>(fullLength);
    CodePageStatus status = CodePageStatus::Ok;
    if (length < ShortLength) {
        Out fixed[FixedCapacity];
        std::basic_string<Out> result = ConvertInto(convert, codePage, text, length, fixed, FixedCapacity, &status);
        if (status != CodePageStatus::BufferTooSmall) {
            return result;
        }
    }
    const int needed = convert(codePage, text, length, nullptr, 0, &status);
    if (needed <= 0) {
        return std::basic_string<Out>();
    }
    std::unique_ptr<Out[]> measured(new Out[needed]);
    return ConvertInto(convert, codePage, text, length, measured.get(), needed, &status);
}

}  // namespace

std::string FormatInt(std::int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
    return buffer;
}

std::string FormatFloat(float value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, FloatFormat(decimals), static_cast<double>(value));
    return buffer;
}

std::string FormatObjectId(const ObjectId& id) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d", static_cast<int>(static_cast<std::int32_t>(id.ident)),
                  static_cast<int>(static_cast<std::int32_t>(id.serial)));
    return buffer;
}

std::u16string FormatIntWide(std::int32_t value) {
    return WidenAscii(FormatInt(value));
}

std::u16string FormatFloatWide(float value, int decimals) {
    return WidenAscii(FormatFloat(value, decimals));
}

std::u16string FormatObjectIdWide(const ObjectId& id) {
    return WidenAscii(FormatObjectId(id));
}

std::u16string ToWideText(const char* text, unsigned codePage) {
    return ConvertText<256, 256, char, char16_t>(CodePageToUtf16, codePage, text);
}

std::u16string ToWideText(const std::string& text, unsigned codePage) {
    return ToWideText(text.c_str(), codePage);
}

std::string ToNarrowText(const char16_t* text, unsigned codePage) {
    return ConvertText<512, 256, char16_t, char>(Utf16ToCodePage, codePage, text);
}

std::string ToNarrowText(const std::u16string& text, unsigned codePage) {
    return ToNarrowText(text.c_str(), codePage);
}

std::u16string Utf8ToWideText(const char* text) {
    return ToWideText(text, kCodePageUtf8);
}

std::string WideTextToUtf8(const char16_t* text) {
    return ToNarrowText(text, kCodePageUtf8);
}

std::string WideTextToUtf8(const std::u16string& text) {
    return ToNarrowText(text.c_str(), kCodePageUtf8);
}
