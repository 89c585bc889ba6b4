#include "MessageText.h"

#include <string>

#include "CodePage.h"
#include "TextConversion.h"

namespace {
// Room for the texts of an answer: a snapshot is about a kilobyte, an item
// description a line. Longer ones take the general conversion.
constexpr int kStackUnits = 2048;
}  // namespace

bool AddWideText(IVarList& message, const char* text) {
    if (text == nullptr) {
        return message.AddWideStr(u"");
    }
    char16_t buffer[kStackUnits];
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
