// Text parsing and code-page conversion over arbitrary bytes: numbers,
// vectors, colours, dotted pairs, trimming, splitting, word lookup, and
// multibyte <-> UTF-16 in both directions, whole and into small buffers.
//
// Checked beyond "no crash": no write past a caller's buffer (guard units),
// results that fit are terminated, a cut result is a prefix of the whole one,
// a parser that fails leaves its output alone, splitting and word lookup
// agree with the text, the measured size equals the converted size, and
// conversions settle after one round trip.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CodePage.h"
#include "FuzzSupport.h"
#include "TextConversion.h"
#include "TextParse.h"

namespace {

// Each check buffer gets this many extra units filled with '#' past the size the callee is given,
// so any write beyond that size shows up as a changed guard.
constexpr int kGuard = 4;

// Only space and tab count as blanks at the ends of a trimmed text, so other whitespace may stay
// there.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text is first trimmed into a buffer of strlen + 1, which always has room, and then into
// destSize; the cut copy must be the first destSize - 1 characters of the whole result, e.g. "  ab
// " trims to "ab" and with destSize 2 copies 1 character, "a".
void CheckTrim(const char* text, std::size_t destSize) {
    std::vector<char> whole(std::strlen(text) + 1);
    const std::size_t wholeLength = TrimCopy(text, whole.data(), whole.size());
    FUZZ_CHECK(whole[wholeLength] == '\0', "trimmed text terminated");
    if (wholeLength > 0) {
        FUZZ_CHECK(!IsBlank(whole[0]) && !IsBlank(whole[wholeLength - 1]), "trimmed ends");
    }
    std::vector<char> small(destSize + kGuard, '#');
    const std::size_t copied = TrimCopy(text, small.data(), destSize);
    // With size 0 there is no room even for the terminator, so the first unit must still be '#'.
    if (destSize == 0) {
        FUZZ_CHECK(copied == 0 && small[0] == '#', "size 0 writes nothing");
        return;
    }
    FUZZ_CHECK(copied == std::min(wholeLength, destSize - 1), "trim length");
    FUZZ_CHECK(std::memcmp(small.data(), whole.data(), copied) == 0 && small[copied] == '\0', "trim prefix");
    FUZZ_CHECK(std::string(small.data() + destSize, kGuard) == std::string(kGuard, '#'), "trim wrote past its size");
}

// The piece count is the number of commas plus one, so an empty text gives one empty piece and
// "a,,b" gives "a", "", "b"; that is also why list[0] always exists.
void CheckSplit(const char* text, std::size_t capacity) {
    std::vector<std::string> list;
    const std::size_t count = SplitToList(text, list);
    FUZZ_CHECK(count == list.size(), "split count");
    FUZZ_CHECK(count == 1 + static_cast<std::size_t>(std::count(text, text + std::strlen(text), ',')), "pieces");
    std::string joined = list[0];
    for (std::size_t i = 1; i < list.size(); ++i) joined += "," + list[i];
    FUZZ_CHECK(joined == text, "pieces join back into the text");

    // SplitInPlace works on a copy that includes the terminator, and its pieces are compared as
    // terminated strings against the list pieces.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    // The slot past capacity stays nullptr as a guard against storing too many piece pointers.
    std::vector<char*> pieces(capacity + 1, nullptr);
    const std::size_t stored = SplitInPlace(copy.data(), pieces.data(), capacity);
    FUZZ_CHECK(stored == std::min(capacity, count), "pieces stored in place");
    FUZZ_CHECK(pieces[capacity] == nullptr, "split wrote past the piece array");
    for (std::size_t i = 0; i < stored; ++i) FUZZ_CHECK(list[i] == pieces[i], "piece in place");
}

// The words of `list` separated by runs of spaces.
template <typename Ch>
std::vector<std::basic_string<Ch>> Words(const std::basic_string<Ch>& list) {
    std::vector<std::basic_string<Ch>> words;
    std::size_t at = 0;
    while (at < list.size()) {
        if (list[at] == Ch(' ')) {
            ++at;
            continue;
        }
        // find returns npos for the last word, and min clamps it to the text size, so "a  bc"
        // gives "a" and "bc".
        const std::size_t end = std::min(list.find(Ch(' '), at), list.size());
        words.push_back(list.substr(at, end - at));
        at = end;
    }
    return words;
}

// The expected index is the position of the first equal word, or -1 if there is none; the last
// word must be found at its first copy, e.g. "x y x" finds "x" at 0.
template <typename Ch, typename Find>
void CheckFindToken(const std::basic_string<Ch>& list, const std::basic_string<Ch>& word, Find find) {
    const std::vector<std::basic_string<Ch>> words = Words(list);
    const int index = find(list.c_str(), word.c_str());
    const auto first = std::find(words.begin(), words.end(), word);
    const int expected = first == words.end() ? -1 : static_cast<int>(first - words.begin());
    FUZZ_CHECK(index == expected, "word index");
    if (!words.empty()) {
        const std::size_t last = words.size() - 1;
        const auto firstOfLast = std::find(words.begin(), words.end(), words[last]) - words.begin();
        FUZZ_CHECK(find(list.c_str(), words[last].c_str()) == static_cast<int>(firstOfLast), "last word found");
    }
}

// The integer, float and dotted-pair parsers are only run for crashes; their results are not
// checked.
void CheckParsers(const char* text) {
    (void)StringToInt(text);
    (void)StringToFloat(text);
    (void)ParseDottedPair(text);
    // The sentinel is exact in float, so == tells exactly whether a failed parse wrote to the
    // output; only the first and last components are compared.
    const float mark = -7.25f;
    Vector2 v2{mark, mark};
    if (!ParseVector2(text, v2)) FUZZ_CHECK(v2.x == mark && v2.y == mark, "failed parse left the output");
    Vector3 v3{mark, mark, mark};
    if (!ParseVector3(text, v3)) FUZZ_CHECK(v3.x == mark && v3.z == mark, "failed parse left the output");
    Vector4 v4{mark, mark, mark, mark};
    if (!ParseVector4(text, v4)) FUZZ_CHECK(v4.x == mark && v4.w == mark, "failed parse left the output");
    std::uint32_t colour = 0xDEADBEEFu;
    if (!ParseColor(text, colour)) FUZZ_CHECK(colour == 0xDEADBEEFu, "failed parse left the output");
    // A text of 256 bytes or more must be refused outright.
    if (std::strlen(text) >= 256) FUZZ_CHECK(!ParseVector2(text, v2), "long texts are refused");
}

// Multibyte -> UTF-16 into a buffer of sizeBytes (odd sizes included).
void CheckToWide(const char* text, unsigned codePage, std::size_t sizeBytes) {
    const std::u16string whole = ToWideText(text, codePage);
    // needed is in bytes and counts the terminator, so whole "ab" gives (2 + 1) * 2 = 6, while
    // measured counts UTF-16 units with the terminator; both are 0 when conversion fails.
    const std::size_t needed = MultiByteToWideSize(text, codePage);
    const int measured = CodePageToUtf16(codePage, text, -1, nullptr, 0);
    if (needed == 0) {
        FUZZ_CHECK(measured == 0 && whole.empty(), "a failed measure is a failed conversion");
    } else {
        FUZZ_CHECK(needed == (whole.size() + 1) * 2, "measured size of the wide text");
        std::vector<char16_t> exact(static_cast<std::size_t>(measured), u'#');
        FUZZ_CHECK(CodePageToUtf16(codePage, text, -1, exact.data(), measured) == measured, "exact buffer");
        FUZZ_CHECK(std::u16string(exact.data()) == whole, "exact buffer holds the whole text");
    }
    // An odd byte size rounds down, e.g. 5 bytes give 2 units.
    const std::size_t units = sizeBytes / 2;
    std::vector<char16_t> buffer(units + kGuard, u'#');
    MultiByteToWide(text, buffer.data(), sizeBytes, codePage);
    FUZZ_CHECK(std::u16string(buffer.data() + units, kGuard) == std::u16string(kGuard, u'#'), "wrote past the buffer");
    if (units == 0) {
        FUZZ_CHECK(buffer[0] == u'#', "no room: untouched");
        return;
    }
    const std::size_t length = std::find(buffer.begin(), buffer.begin() + units, u'\0') - buffer.begin();
    FUZZ_CHECK(length < units, "wide result terminated within the buffer");
    const std::u16string got(buffer.data(), length);
    // The whole text fits only if its terminator also fits, e.g. units 3 holds at most 2
    // characters; otherwise the result must be a prefix of the whole text.
    if (needed != 0 && whole.size() < units) {
        FUZZ_CHECK(got == whole, "a result that fits is whole");
    } else {
        FUZZ_CHECK(whole.compare(0, got.size(), got) == 0, "a cut result is a prefix");
    }
}

// UTF-16 -> multibyte into a buffer of sizeBytes.
void CheckToNarrow(const std::u16string& text, unsigned codePage, std::size_t sizeBytes) {
    const std::string whole = ToNarrowText(text, codePage);
    const std::size_t needed = WideToMultiByteSize(text.c_str(), codePage);
    // A measure of 0 means failure and is not compared; otherwise it is the narrow length plus its
    // terminator.
    if (needed != 0) FUZZ_CHECK(needed == whole.size() + 1, "measured size of the narrow text");
    std::vector<char> buffer(sizeBytes + kGuard, '#');
    WideToMultiByte(text.c_str(), buffer.data(), sizeBytes, codePage);
    FUZZ_CHECK(std::string(buffer.data() + sizeBytes, kGuard) == std::string(kGuard, '#'), "wrote past the buffer");
    // With size 0 only the guard is checked; there is no terminator to look for.
    if (sizeBytes == 0) return;
    const std::size_t length = std::find(buffer.begin(), buffer.begin() + sizeBytes, '\0') - buffer.begin();
    FUZZ_CHECK(length < sizeBytes, "narrow result terminated within the buffer");
    const std::string got(buffer.data(), length);
    if (needed != 0 && whole.size() < sizeBytes) {
        FUZZ_CHECK(got == whole, "a result that fits is whole");
    } else {
        FUZZ_CHECK(whole.compare(0, got.size(), got) == 0, "a cut result is a prefix");
    }
}

// Each round trip is checked on already converted text, so a lossy first pass is allowed but a
// second pass must change nothing.
void CheckRoundTrips(const std::string& bytes, const std::u16string& wide) {
    // UTF-8: bad sequences become U+FFFD once; after that the text is stable.
    const std::u16string decoded = ToWideText(bytes, kCodePageUtf8);
    FUZZ_CHECK(ToWideText(ToNarrowText(decoded, kCodePageUtf8), kCodePageUtf8) == decoded, "UTF-8 round trip");
    // GBK: characters it lacks become "?" once; after that the bytes are stable.
    const std::string gbk = ToNarrowText(wide, kCodePageGbk);
    FUZZ_CHECK(ToNarrowText(ToWideText(gbk, kCodePageGbk), kCodePageGbk) == gbk, "GBK round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The input is consumed in a fixed order: code page, small size, split capacity, word, narrow
    // text, then the remaining bytes as UTF-16 units in pairs, with an odd last byte left unused.
    const unsigned codePage = input.PickValueInArray<unsigned>({0u, 936u, 65001u, 1252u, 950u, 54321u});
    const std::size_t smallSize = input.ConsumeIntegralInRange<std::size_t>(0, 40);
    const std::size_t capacity = input.ConsumeIntegralInRange<std::size_t>(0, 6);
    const std::string word = input.ConsumeRandomLengthString(24);
    const std::string narrow = input.ConsumeRandomLengthString(400);
    std::u16string wide;
    while (input.remaining_bytes() >= 2) wide.push_back(input.ConsumeIntegral<char16_t>());
    // The wide text is cut at its first zero unit, so functions that take c_str() see the same
    // text as the std::u16string checks.
    const std::size_t nul = wide.find(u'\0');
    if (nul != std::u16string::npos) wide.resize(nul);

    const char* text = narrow.c_str();
    CheckParsers(text);
    CheckTrim(text, smallSize);
    CheckSplit(text, capacity);
    // word.c_str() ends the narrow word at its first NUL, and this shorter word is what the lookup
    // is checked against.
    CheckFindToken<char>(text, word.c_str(), FindTokenIndex);
    // The wide word is the narrow word converted with the chosen code page, so a failed conversion
    // gives an empty word.
    CheckFindToken<char16_t>(wide, ToWideText(word, codePage), WideFindTokenIndex);

    (void)WideToInt(wide);
    (void)WideToFloat(wide);
    (void)WideParseDottedPair(wide);

    // smallSize serves as the byte size of both conversion buffers, the same as the trim size.
    CheckToWide(text, codePage, smallSize);
    CheckToNarrow(wide, codePage, smallSize);
    CheckRoundTrips(narrow, wide);
    return 0;
}
