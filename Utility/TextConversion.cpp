#include "TextConversion.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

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

// Where the first NUL of text is, or its end. A NUL can still come out of
// text that holds none as a byte (UTF-7 writes it as "+AAA-"), and the text
// ends there as it would in a terminated buffer.
const char* FirstNul(const char* text, std::size_t size) {
    const void* nul = std::memchr(text, 0, size);
    return nul != nullptr ? static_cast<const char*>(nul) : text + size;
}

// Wide text has no memchr: the least unit of each block is found with a
// loop the compiler vectorises (no early exit), and only a block whose least
// unit is a NUL is searched.
const char16_t* FirstNul(const char16_t* text, std::size_t size) {
    constexpr std::size_t kBlock = 64;
    const char16_t* block = text;
    const char16_t* end = text + size;
    for (; end - block >= static_cast<std::ptrdiff_t>(kBlock); block += kBlock) {
        char16_t least = 0xFFFF;
        for (std::size_t i = 0; i < kBlock; ++i) {
            least = block[i] < least ? block[i] : least;
        }
        if (least == 0) {
            break;
        }
    }
    while (block != end && *block != 0) {
        ++block;
    }
    return block;
}

// Short texts go through a fixed buffer on the stack; longer ones, and short
// ones whose result outgrows it (up to three UTF-8 bytes per unit), are
// converted whole in one pass into a result that grows as needed, rather
// than losing their tail. The terminator is left out of the conversion: some
// code pages encode it as more than a NUL.
template <int FixedCapacity, int ShortLength, typename In, typename Out, typename FixedFn, typename WholeFn>
std::basic_string<Out> ConvertText(FixedFn convertFixed, WholeFn convertWhole, unsigned codePage, const In* text) {
    if (text == nullptr) {
        return std::basic_string<Out>();
    }
    const std::size_t length = std::char_traits<In>::length(text);
    if (length < static_cast<std::size_t>(ShortLength)) {
        Out fixed[FixedCapacity];
        CodePageStatus status = CodePageStatus::Ok;
        const int written = convertFixed(codePage, text, static_cast<int>(length), fixed, FixedCapacity, &status);
        if (status == CodePageStatus::Ok) {
            const Out* begin = fixed;
            return std::basic_string<Out>(begin, FirstNul(begin, static_cast<std::size_t>(written)));
        }
        if (status == CodePageStatus::Failed) {
            return std::basic_string<Out>();
        }
    }
    std::basic_string<Out> result;
    if (convertWhole(codePage, text, length, result)) {
        result.resize(static_cast<std::size_t>(FirstNul(result.data(), result.size()) - result.data()));
    }
    return result;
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
    return ConvertText<256, 256, char, char16_t>(CodePageToUtf16, CodePageToUtf16String, codePage, text);
}

std::u16string ToWideText(const std::string& text, unsigned codePage) {
    return ToWideText(text.c_str(), codePage);
}

std::string ToNarrowText(const char16_t* text, unsigned codePage) {
    return ConvertText<512, 256, char16_t, char>(Utf16ToCodePage, Utf16ToCodePageString, codePage, text);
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
