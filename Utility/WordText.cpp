/*
 * Builds new strings from narrow or wide views through shared templates: ShiftCase moves ASCII
 * letters by a fixed offset, Sub copies a bounded range, and WordStart scans blank-separated words
 * for Word and FromWord. Word and FromWord differ only in their index limit and in whether the
 * copy stops at the word's end. Each public function only picks the character type and calls a
 * template.
 */
#include "WordText.h"

namespace {

// Word gives the empty string for indices above 32, FromWord above 128; WordStart itself has no
// upper limit.
constexpr int kMaxWordIndex = 32;
constexpr int kMaxTextFromWordIndex = 128;

template <typename Ch>
std::basic_string<Ch> ShiftCase(std::basic_string_view<Ch> text, Ch first, Ch last, int shift) {
    std::basic_string<Ch> result(text);
    for (Ch& c : result) {
        // The shift is plus or minus 32: 'a' (97) + ('A' - 'a') gives 65, which is 'A'.
        if (c >= first && c <= last) c = static_cast<Ch>(c + shift);
    }
    return result;
}

template <typename Ch>
std::basic_string<Ch> Sub(std::basic_string_view<Ch> text, std::size_t start, std::size_t count) {
    // Written without start + count so that huge arguments cannot wrap around.
    if (count == 0 || start > text.size() || count > text.size() - start) return {};
    return std::basic_string<Ch>(text.substr(start, count));
}

// Position of the first character of the n-th word (1-based), or npos.
template <typename Ch>
std::size_t WordStart(std::basic_string_view<Ch> text, int n, std::size_t& length) {
    constexpr Ch blank = Ch(' ');
    std::size_t pos = 0;
    // Each round skips blanks, then one word; reaching the end before the n-th word returns npos.
    // Example: "  ab cd" with n = 2 gives start 5 and length 2.
    for (int word = 1;; ++word) {
        while (pos < text.size() && text[pos] == blank) ++pos;
        if (pos == text.size()) return std::basic_string_view<Ch>::npos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != blank) ++pos;
        if (word == n) {
            length = pos - start;
            return start;
        }
    }
}

template <typename Ch>
std::basic_string<Ch> Word(std::basic_string_view<Ch> text, int n) {
    if (n < 1 || n > kMaxWordIndex) return {};
    std::size_t length = 0;
    const std::size_t start = WordStart(text, n, length);
    if (start == std::basic_string_view<Ch>::npos) return {};
    return std::basic_string<Ch>(text.substr(start, length));
}

template <typename Ch>
std::basic_string<Ch> FromWord(std::basic_string_view<Ch> text, int n) {
    if (n < 1 || n > kMaxTextFromWordIndex) return {};
    std::size_t length = 0;
    const std::size_t start = WordStart(text, n, length);
    if (start == std::basic_string_view<Ch>::npos) return {};
    // Unlike Word, keeps everything after the word, blanks included; the length from WordStart is
    // not used here.
    return std::basic_string<Ch>(text.substr(start));
}

}  // namespace

std::string ToUpperText(std::string_view text) { return ShiftCase<char>(text, 'a', 'z', 'A' - 'a'); }
std::string ToLowerText(std::string_view text) { return ShiftCase<char>(text, 'A', 'Z', 'a' - 'A'); }
std::u16string ToUpperWideText(std::u16string_view text) { return ShiftCase<char16_t>(text, u'a', u'z', 'A' - 'a'); }
std::u16string ToLowerWideText(std::u16string_view text) { return ShiftCase<char16_t>(text, u'A', u'Z', 'a' - 'A'); }

std::string SubText(std::string_view text, std::size_t start, std::size_t count) { return Sub(text, start, count); }
std::u16string SubWideText(std::u16string_view text, std::size_t start, std::size_t count) {
    return Sub(text, start, count);
}

std::string GetWord(std::string_view text, int n) { return Word(text, n); }
std::u16string GetWideWord(std::u16string_view text, int n) { return Word(text, n); }

std::string GetTextFromWord(std::string_view text, int n) { return FromWord(text, n); }
std::u16string GetWideTextFromWord(std::u16string_view text, int n) { return FromWord(text, n); }
