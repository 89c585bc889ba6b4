#include "MessageText.h"

#include <cstring>
#include <string>

#include "CodePage.h"
#include "TextConversion.h"

namespace {
// Room for the texts of an answer: a snapshot is about a kilobyte, an item
// description a line. Longer ones take the general conversion.
constexpr int kStackUnits = 2048;

// Code pages in which every byte below 0x80 is that ASCII character
// wherever it stands, except that it may end a character begun by a byte
// above 0x7F: GBK (a second byte may lie below 0x80) and UTF-8.
bool KeepsAsciiBytes(unsigned codePage) { return codePage == kCodePageGbk || codePage == kCodePageUtf8; }

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Widens text[0, length) into out (room for length + 1 units) when the
// default code page keeps ASCII bytes: the ASCII at both ends is widened as
// it stands, only the stretch from the first byte above 0x7F to the byte
// after the last one goes through the converter, which costs far more per
// byte and per call. False when the shortcut does not apply.
bool WidenAroundAscii(const char* text, std::size_t length, char16_t* out) {
    if (!KeepsAsciiBytes(GetDefaultCodePage())) {
        return false;
    }
    std::size_t first = 0;
    while (first < length && IsAscii(text[first])) {
        ++first;
    }
    std::size_t end = length;  // the byte after the last one above 0x7F, and the one after that
    if (first < length) {
        while (IsAscii(text[end - 1])) {
            --end;
        }
        end = end + 1 < length ? end + 1 : length;
    }
    for (std::size_t i = 0; i < first; ++i) {
        out[i] = static_cast<char16_t>(text[i]);
    }
    std::size_t written = first;
    if (first < end) {
        // Each character takes at least one byte and gives at most one unit
        // per byte, so the room of the whole text suffices.
        CodePageStatus status = CodePageStatus::Ok;
        const int middle = CodePageToUtf16(kCodePageDefault, text + first, static_cast<int>(end - first),
                                           out + first, static_cast<int>(end - first), &status);
        if (middle <= 0 || status != CodePageStatus::Ok) {
            return false;
        }
        written += static_cast<std::size_t>(middle);
    }
    for (std::size_t i = end; i < length; ++i) {
        out[written++] = static_cast<char16_t>(text[i]);
    }
    out[written] = u'\0';
    return true;
}
}  // namespace

bool AddWideText(IVarList& message, const char* text) {
    if (text == nullptr) {
        return message.AddWideStr(u"");
    }
    char16_t buffer[kStackUnits];
    const std::size_t length = std::strlen(text);
    if (length < kStackUnits && WidenAroundAscii(text, length, buffer)) {
        return message.AddWideStr(buffer);
    }
    CodePageStatus status = CodePageStatus::Ok;
    // The terminator is converted too, so a whole text ends in a NUL (a code
    // page that writes it otherwise takes the general path).
    const int written = CodePageToUtf16(kCodePageDefault, text, -1, buffer, kStackUnits, &status);
    if (written > 0 && buffer[written - 1] == u'\0') {
        return message.AddWideStr(buffer);
    }
    if (status == CodePageStatus::BufferTooSmall || written > 0) {
        return message.AddWideStr(ToWideText(text, kCodePageDefault).c_str());
    }
    return message.AddWideStr(u"");  // a failed conversion gives the empty text
}
