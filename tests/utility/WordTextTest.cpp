#include "WordText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Narrow text to UTF-16 for ASCII test texts, so one table drives both forms.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(WordTextCase, OnlyAsciiLettersChange) {
    // GBK bytes of U+4E2D U+6587 ("Chinese text"); their second bytes are not letters.
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    EXPECT_EQ(ToUpperText("aZ09_z{" + gbk + "q"), "AZ09_Z{" + gbk + "Q");
    EXPECT_EQ(ToLowerText("AzZ@[" + gbk + "Q"), "azz@[" + gbk + "q");
    // Latin-1 letters are not ASCII letters and stay as they are.
    EXPECT_EQ(ToUpperText("\xE9t\xE9"), "\xE9T\xE9");
    EXPECT_EQ(ToUpperText(""), "");

    EXPECT_EQ(ToUpperWideText(u"abc\u00E9\u4E2Dz"), u"ABC\u00E9\u4E2DZ");
    EXPECT_EQ(ToLowerWideText(u"ABC\u00C9\u0130Z"), u"abc\u00C9\u0130z");
}

struct SubCase {
    const char* text;
    std::size_t start, count;
    const char* expected;
};

TEST(WordTextSub, RangeMustLieWithinTheText) {
    const SubCase cases[] = {
        {"hello", 1, 3, "ell"},
        {"hello", 0, 5, "hello"},
        {"hello", 2, 3, "llo"},
        {"hello", 3, 3, ""},
        {"hello", 1, 0, ""},
        {"hello", 5, 1, ""},
        {"hello", 6, 0, ""},
        // Huge arguments whose sum wraps around must not reach past the text.
        {"hello", SIZE_MAX, 2, ""},
        {"hello", 2, SIZE_MAX, ""},
    };
    for (const SubCase& c : cases) {
        EXPECT_EQ(SubText(c.text, c.start, c.count), c.expected) << c.text << " " << c.start << " " << c.count;
        EXPECT_EQ(SubWideText(Widen(c.text), c.start, c.count), Widen(c.expected))
            << c.text << " " << c.start << " " << c.count;
    }
}

struct WordCase {
    std::string text;
    int n;
    std::string word;
    std::string fromWord;
};

TEST(WordTextWords, BlanksSeparateWordsAndLimitsApply) {
    std::string manyWords;
    for (int i = 1; i <= 140; ++i) manyWords += "w" + std::to_string(i) + " ";
    const WordCase cases[] = {
        {"  go   north", 1, "go", "go   north"},
        {"  go   north", 2, "north", "north"},
        {"  go   north", 3, "", ""},
        {"say  hello   world", 2, "hello", "hello   world"},
        {"say  hello   world ", 3, "world", "world "},
        {"tab\tinside word", 1, "tab\tinside", "tab\tinside word"},
        {"", 1, "", ""},
        {"   ", 1, "", ""},
        {"a b", 0, "", ""},
        {"a b", -1, "", ""},
        {manyWords, 32, "w32", manyWords.substr(manyWords.find("w32 "))},
        {manyWords, 33, "", manyWords.substr(manyWords.find("w33 "))},
        {manyWords, 128, "", manyWords.substr(manyWords.find("w128 "))},
        {manyWords, 129, "", ""},
    };
    for (const WordCase& c : cases) {
        EXPECT_EQ(GetWord(c.text, c.n), c.word) << '"' << c.text.substr(0, 40) << "\" n=" << c.n;
        EXPECT_EQ(GetTextFromWord(c.text, c.n), c.fromWord) << '"' << c.text.substr(0, 40) << "\" n=" << c.n;
        EXPECT_EQ(GetWideWord(Widen(c.text), c.n), Widen(c.word)) << "wide n=" << c.n;
        EXPECT_EQ(GetWideTextFromWord(Widen(c.text), c.n), Widen(c.fromWord)) << "wide n=" << c.n;
    }
    // The wide form separates on the wide blank only.
    EXPECT_EQ(GetWideWord(u"\u4E2D\u3000\u6587 x", 2), u"x");
}

}  // namespace
