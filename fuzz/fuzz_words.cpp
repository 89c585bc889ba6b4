// Letter case, substrings and blank-separated words, narrow and wide: any
// bytes (NULs and texts past 256 bytes included) or a fragment repeated
// up to 140 times, any word numbers and any
// start and count (huge ones too); each narrow text also widened unit by
// unit, and wide texts of any units.
//
// Checked beyond "no crash":
// - case changes touch only ASCII letters, keep the length, and undo each
//   other up to case;
// - a substring is the count characters from start, or empty when the range
//   runs past the end (no wrap-around for huge arguments);
// - the n-th word and the text from the n-th word match the runs of
//   non-blanks of the text, within the word number limits (32 and 128);
// - the narrow and wide forms agree on widened text, and the word lookup of
//   the text parser finds a word where GetWord took it from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TextParse.h"
#include "WordText.h"

namespace {

constexpr int kMaxWord = 32;
constexpr int kMaxTextFromWord = 128;

std::u16string Widen(const std::string& text) {
    std::u16string wide;
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

template <typename Ch>
struct Word {
    std::size_t start;
    std::basic_string<Ch> text;
};

template <typename Ch>
std::vector<Word<Ch>> Words(const std::basic_string<Ch>& text) {
    std::vector<Word<Ch>> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == Ch(' ')) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] != Ch(' ')) ++end;
        words.push_back(Word<Ch>{at, text.substr(at, end - at)});
        at = end;
    }
    return words;
}

template <typename Ch>
void CheckCase(const std::basic_string<Ch>& text, const std::basic_string<Ch>& upper,
               const std::basic_string<Ch>& lower) {
    FUZZ_CHECK(upper.size() == text.size() && lower.size() == text.size(), "case keeps the length");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Ch c = text[i];
        const bool small = c >= Ch('a') && c <= Ch('z');
        const bool capital = c >= Ch('A') && c <= Ch('Z');
        FUZZ_CHECK(upper[i] == (small ? Ch(c - 'a' + 'A') : c), "upper case of one character");
        FUZZ_CHECK(lower[i] == (capital ? Ch(c - 'A' + 'a') : c), "lower case of one character");
    }
}

template <typename Ch>
std::basic_string<Ch> ExpectedSub(const std::basic_string<Ch>& text, std::size_t start, std::size_t count) {
    if (count == 0 || count > text.size() || start > text.size() - count) return {};
    return text.substr(start, count);
}

template <typename Ch>
void CheckWords(const std::basic_string<Ch>& text, int n, const std::basic_string<Ch>& word,
                const std::basic_string<Ch>& fromWord) {
    const std::vector<Word<Ch>> words = Words(text);
    const bool hasWord = n >= 1 && static_cast<std::size_t>(n) <= words.size();
    const std::basic_string<Ch> expectedWord = hasWord && n <= kMaxWord ? words[n - 1].text : std::basic_string<Ch>();
    const std::basic_string<Ch> expectedFrom =
        hasWord && n <= kMaxTextFromWord ? text.substr(words[n - 1].start) : std::basic_string<Ch>();
    FUZZ_CHECK(word == expectedWord, "the n-th word");
    FUZZ_CHECK(fromWord == expectedFrom, "the text from the n-th word");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    int n = 0;
    switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: n = input.ConsumeIntegralInRange(-1, 6); break;
        case 1: n = input.ConsumeIntegralInRange(28, 132); break;
        default: n = input.ConsumeIntegral<int>(); break;
    }
    std::size_t start = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    if (input.ConsumeBool()) start = std::numeric_limits<std::size_t>::max() - start;
    if (input.ConsumeBool()) count = std::numeric_limits<std::size_t>::max() - count;
    std::string text;
    if (input.ConsumeBool()) {
        // Many words: a fragment repeated after runs of blanks, so that the
        // word number limits are reached.
        const std::string fragment = input.ConsumeRandomLengthString(8);
        const std::size_t blanks = input.ConsumeIntegralInRange<std::size_t>(1, 3);
        for (std::size_t k = input.ConsumeIntegralInRange<std::size_t>(0, 140); k > 0; --k) {
            text += std::string(blanks, ' ') + fragment;
        }
    } else {
        text = input.ConsumeRandomLengthString(600);
    }
    std::u16string wide;
    while (input.remaining_bytes() >= 2) wide.push_back(input.ConsumeIntegral<char16_t>());

    const std::string upper = ToUpperText(text);
    const std::string lower = ToLowerText(text);
    CheckCase(text, upper, lower);
    FUZZ_CHECK(ToLowerText(upper) == lower && ToUpperText(lower) == upper, "case changes undo each other");
    CheckCase(wide, ToUpperWideText(wide), ToLowerWideText(wide));
    FUZZ_CHECK(ToUpperWideText(Widen(text)) == Widen(upper) && ToLowerWideText(Widen(text)) == Widen(lower),
               "narrow and wide case agree");

    const std::string sub = SubText(text, start, count);
    FUZZ_CHECK(sub == ExpectedSub(text, start, count), "substring");
    FUZZ_CHECK(SubWideText(Widen(text), start, count) == Widen(sub), "narrow and wide substrings agree");
    FUZZ_CHECK(SubWideText(wide, start, count) == ExpectedSub(wide, start, count), "wide substring");

    const std::string word = GetWord(text, n);
    const std::string fromWord = GetTextFromWord(text, n);
    CheckWords(text, n, word, fromWord);
    CheckWords(wide, n, GetWideWord(wide, n), GetWideTextFromWord(wide, n));
    FUZZ_CHECK(GetWideWord(Widen(text), n) == Widen(word) && GetWideTextFromWord(Widen(text), n) == Widen(fromWord),
               "narrow and wide words agree");

    // The parser's word lookup splits the same way: the word is found at its
    // own place or at an earlier copy of it.
    if (!word.empty() && text.find('\0') == std::string::npos) {
        const int index = FindTokenIndex(text.c_str(), word.c_str());
        FUZZ_CHECK(index >= 0 && index < n, "the word is found no later than its place");
        FUZZ_CHECK(GetWord(text, index + 1) == word, "the word found is the same word");
    }
    return 0;
}
