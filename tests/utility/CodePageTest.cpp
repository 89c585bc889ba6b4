/*
 * Tests conversion between UTF-16 and code pages, in the counted form and in the -1 form, which
 * reads up to and writes a terminator. It also covers measuring with a null buffer, reporting
 * through an optional status, the whole-string forms and the process default code page. Decode and
 * Encode measure first and then convert into a buffer of exactly that size, so most cases also
 * check that the measurement is exact. A later part compares every single byte of every
 * table-backed code page with data files produced by Python's codecs, corrected by a listed set of
 * differences. Two tests run conversions from many threads at once.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Restores the process default code page when a test has changed it.
class DefaultCodePageGuard {
public:
    // The saved value is restored in the destructor, so a test that ends early on a failed
    // assertion still leaves the default as it found it.
    DefaultCodePageGuard() : saved_(GetDefaultCodePage()) {}
    ~DefaultCodePageGuard() { SetDefaultCodePage(saved_); }

private:
    unsigned saved_;
};

// Whole conversions through the measuring call and a buffer of that size.
std::u16string Decode(unsigned codePage, const std::string& bytes) {
    // A null buffer with capacity 0 only measures. Counted input counts no terminator, so the
    // result is the exact number of units.
    const int needed = CodePageToUtf16(codePage, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // The marker fills any unit left unwritten, so a short write shows up as a mismatch.
    std::u16string out(static_cast<std::size_t>(needed), u'\xAAAA');
    // Starting from Failed proves that the call itself set Ok.
    CodePageStatus status = CodePageStatus::Failed;
    const int written =
        CodePageToUtf16(codePage, bytes.data(), static_cast<int>(bytes.size()), &out[0], needed, &status);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(written, needed);
    return out;
}

std::string Encode(unsigned codePage, const std::u16string& text) {
    // Same measure-then-convert steps as Decode, in the other direction and with a byte marker.
    const int needed = Utf16ToCodePage(codePage, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string out(static_cast<std::size_t>(needed), '\xAA');
    CodePageStatus status = CodePageStatus::Failed;
    const int written =
        Utf16ToCodePage(codePage, text.data(), static_cast<int>(text.size()), &out[0], needed, &status);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(written, needed);
    return out;
}

// One code page with a byte string and its UTF-16 text, which must convert into each other
// exactly.
struct KnownText {
    unsigned codePage;
    std::string bytes;
    std::u16string text;
};

TEST(CodePageTest, KnownTextsConvertBothWays) {
    // Each case must round-trip both ways, so every byte string is the encoder's own form. The
    // UTF-7 runs, for example, must be exactly what encoding produces.
    const KnownText cases[] = {
        {kCodePageGbk, "plain ascii", u"plain ascii"},
        {kCodePageGbk, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},             // "Chinese text"
        {kCodePageGbk, "a\xD6\xD0" "b", u"a\u4E2D" "b"},
        {kCodePageGbk, "\x80", u"\u20AC"},                               // the euro sign of the Windows table
        {kCodePageDefault, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},         // 0 is GBK by default
        {kCodePageUtf8, "\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u4E2D\U0001F600"},
        {1252, "\xE9\x80", u"\u00E9\u20AC"},
        {950, "\xA4\xA4", u"\u4E2D"},                                    // Big5
        {1251, "\xC6", u"\u0416"},
        {28591, "\xE9\x80\xFF", u"\u00E9\u0080\u00FF"},         // ISO 8859-1
        {28592, "\xA3", u"\u0141"},                                // ISO 8859-2
        // The Windows tables where ICU's differ: DOS code pages map every
        // control code to itself, 437 has the micro sign, and Shift-JIS
        // defines five more single bytes.
        {437, "\x1A\x1C\x7F", u"\u001A\u001C\u007F"},
        {850, "\x1A\x1C\x7F", u"\u001A\u001C\u007F"},
        {866, "\x1A\x1C\x7F", u"\u001A\u001C\u007F"},
        {437, "\xE6", u"\u00B5"},
        {932, "\x80\xA0\xFD\xFE\xFF", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
        {932, "\x1A\x1C\x7F\x82\xA0", u"\u001A\u001C\u007F\u3042"},
        // UTF-7: the closing "-" of a run yields no unit, so a buffer of the
        // measured size is full before the input is read to its end.
        {65000, "a+Ti0-", u"a\u4E2D"},
        {65000, "+BBYEFgQW-", u"\u0416\u0416\u0416"},
    };
    // The trace shows the code page and the raw bytes of the failing case.
    for (const KnownText& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " text " << c.bytes);
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.text);
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
    }
}

// Goes through every lead 0x81 to 0xFE and every trail 0x40 to 0xFE except 0x7F: 126 × 190 = 23940
// pairs. Each pair must decode to exactly one unit. Pairs that give U+FFFD are skipped, and every
// other pair must encode back to its two bytes.
TEST(CodePageTest, EveryGbkDoubleByteCharacterRoundTripsExactly) {
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string text = Decode(kCodePageGbk, bytes);
            // The assertion stops at the first bad pair and prints lead and trail in hex.
            ASSERT_EQ(text.size(), 1u) << std::hex << lead << ' ' << trail;
            if (text[0] == u'\uFFFD') {
                continue;  // not a GBK character
            }
            ++characters;
            ASSERT_EQ(Encode(kCodePageGbk, text), bytes) << std::hex << lead << ' ' << trail;
        }
    }
    // GBK has 21886 characters, plus the user-defined areas mapped to private use.
    EXPECT_GE(characters, 21886);
}

// Terminated input counts and writes the terminator, and counted input does not. The GBK pair plus
// 'a' gives 2 units plus NUL, so 3, while the counted 3 bytes give 2. In the other direction a
// 2-byte character plus 'a' plus NUL needs 4 bytes, and 2 counted units need 3.
TEST(CodePageTest, TerminatedInputCountsTheTerminatorCountedInputDoesNot) {
    char16_t wide[8];
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "\xD6\xD0" "a", -1, nullptr, 0), 3);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "\xD6\xD0" "a", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"\u4E2D" "a\0", 3));
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "\xD6\xD0" "a", 3, wide, 8), 2);

    char narrow[8];
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", -1, nullptr, 0), 4);
    // A real buffer with capacity 0 measures just as a null buffer does.
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", -1, narrow, 0), 4);
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", -1, narrow, 8), 4);
    EXPECT_EQ(std::string(narrow, 4), std::string("\xD6\xD0" "a\0", 4));
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", 2, narrow, 8), 3);

    // Empty input: the terminated form still yields its terminator.
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "", -1, wide, 8), 1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "", 0, wide, 8), 0);
}

// 1500 two-byte GBK characters give 3000 bytes. In UTF-8 each takes 3 bytes, plus the terminator:
// 4501. Decoding the terminated GBK bytes gives 1500 units plus 1.
TEST(CodePageTest, MeasuringCountsLongTextsExactly) {
    // Longer than the scratch buffer the measurement works through.
    const std::u16string text(1500, u'\u4E2D');
    const std::string bytes = Encode(kCodePageGbk, text);
    EXPECT_EQ(bytes.size(), 3000u);
    EXPECT_EQ(Utf16ToCodePage(kCodePageUtf8, text.c_str(), -1, nullptr, 0), 4501);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, bytes.c_str(), -1, nullptr, 0), 1501);
    EXPECT_EQ(Decode(kCodePageGbk, bytes), text);
}

// When the output does not fit, the call returns 0 and reports BufferTooSmall. It still fills the
// buffer up to its capacity, partial characters included, and writes nothing beyond it.
TEST(CodePageTest, TooSmallBufferGetsWhatFitsAndReportsIt) {
    struct Case {
        const char* name;
        unsigned codePage;
        std::u16string text;
        int capacity;
        std::string expectedPrefix;
    };
    // "gbk cut inside a character" has capacity 3: both bytes of the first character and the first
    // of the second. "terminator does not fit" needs 3 bytes ("ab" plus NUL) but is given 2.
    const Case cases[] = {
        {"ascii", kCodePageGbk, u"abcdefghij", 4, "abcd"},
        {"gbk cut inside a character", kCodePageGbk, u"\u4E2D\u6587\u4E2D", 3, "\xD6\xD0\xCE"},
        {"utf8", kCodePageUtf8, u"\u4E2D\u6587", 4, "\xE4\xB8\xAD\xE6"},
        {"terminator does not fit", kCodePageGbk, u"ab", 2, "ab"},
        {"single-byte table", 1252, u"\u00E9" "bcdef", 4, "\xE9" "bcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[16];
        // The '#' fill shows that the byte just past the capacity stays untouched.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        CodePageStatus status = CodePageStatus::Ok;
        EXPECT_EQ(Utf16ToCodePage(c.codePage, c.text.c_str(), -1, buffer, c.capacity, &status), 0);
        EXPECT_EQ(status, CodePageStatus::BufferTooSmall);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.capacity)), c.expectedPrefix);
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
    }

    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    CodePageStatus status = CodePageStatus::Ok;
    // The terminated input needs 2 + 1 + 2 units plus NUL; with capacity 3, only "ab" and the
    // decoded pair are written.
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "ab\xD6\xD0" "cd", -1, wide, 3, &status), 0);
    EXPECT_EQ(status, CodePageStatus::BufferTooSmall);
    EXPECT_EQ(std::u16string(wide, 3), u"ab\u4E2D");
    EXPECT_EQ(wide[3], u'#');

    std::fill(std::begin(wide), std::end(wide), u'#');
    // The single-byte decoding path stops in the same way at capacity 3.
    EXPECT_EQ(CodePageToUtf16(1252, "\xE9" "bcd", -1, wide, 3, &status), 0);
    EXPECT_EQ(status, CodePageStatus::BufferTooSmall);
    EXPECT_EQ(std::u16string(wide, 3), u"\u00E9" "bc");
    EXPECT_EQ(wide[3], u'#');
}

// Every ASCII unit, controls and NUL included, is the same byte in GBK and
// UTF-8; a text that is ASCII up to its last unit still converts that unit.
TEST(CodePageTest, AsciiIsCarriedUnchangedAndEndsOfMixedTextsConvert) {
    std::string bytes;
    std::u16string units;
    // All 128 ASCII units in order, NUL and the control codes included.
    for (int c = 0; c < 0x80; ++c) {
        bytes += static_cast<char>(c);
        units += static_cast<char16_t>(c);
    }
    struct Case {
        unsigned codePage;
        std::string bytes;
        std::u16string text;
    };
    // Mixed texts whose last or first character is not ASCII, so that the unit at either end is
    // converted and not carried as ASCII.
    const Case cases[] = {
        {kCodePageGbk, bytes, units},
        {kCodePageUtf8, bytes, units},
        {kCodePageGbk, "abc\xD6\xD0", u"abc\u4E2D"},
        {kCodePageUtf8, "abc\xC3\xA9", u"abc\u00E9"},
        {kCodePageGbk, "\xD6\xD0" "abc", u"\u4E2D" "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + std::to_string(c.text.size()) + " units");
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.text);
    }

    // A buffer of exactly the text's length is enough; one unit less is not.
    char narrow[4];
    char16_t wide[4];
    CodePageStatus status = CodePageStatus::Failed;
    // Counted "abcd" into exactly 4 bytes fits and returns 4 with Ok.
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"abcd", 4, narrow, 4, &status), 4);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(std::string(narrow, 4), "abcd");
    EXPECT_EQ(CodePageToUtf16(kCodePageUtf8, "abcd", 4, wide, 4, &status), 4);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(std::u16string(wide, 4), u"abcd");
    // Terminated "abcd" needs 5 units, so capacity 4 fails.
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "abcd", -1, wide, 4, &status), 0);
    EXPECT_EQ(status, CodePageStatus::BufferTooSmall);
}

TEST(CodePageTest, ConversionAfterAnOverflowStartsClean) {
    // The converter is reused: what did not fit last time must not leak
    // into the next conversion on the same code page.
    char buffer[8];
    CodePageStatus status = CodePageStatus::Ok;
    // Only the status is checked: 4 bytes into a capacity of 3.
    Utf16ToCodePage(kCodePageGbk, u"\u4E2D\u6587", -1, buffer, 3, &status);
    ASSERT_EQ(status, CodePageStatus::BufferTooSmall);
    EXPECT_EQ(Encode(kCodePageGbk, u"xy"), "xy");

    char16_t wide[8];
    CodePageToUtf16(kCodePageUtf8, "\xF0\x9F\x98\x80zz", -1, wide, 1, &status);  // half a surrogate pair fits
    ASSERT_EQ(status, CodePageStatus::BufferTooSmall);
    // Decoding must not emit the low surrogate left over from the cut-off pair.
    EXPECT_EQ(Decode(kCodePageUtf8, "xy"), u"xy");
}

// Bytes that form no character decode to U+FFFD and the call still succeeds.
TEST(CodePageTest, InvalidInputIsReplacedNeverRefused) {
    struct Case {
        const char* name;
        unsigned codePage;
        std::string bytes;
        std::u16string text;
    };
    // A GBK lead byte followed by a space gives U+FFFD, and the space is kept as a character of
    // its own, not used as a trail. A truncated UTF-8 sequence at the end gives a single U+FFFD.
    const Case cases[] = {
        {"gbk lead byte before a space", kCodePageGbk, "\x81 a", u"\uFFFD a"},
        {"gbk lead byte at the end", kCodePageGbk, "ab\x81", u"ab\uFFFD"},
        {"utf8 broken sequences", kCodePageUtf8, "a\xC3(b\xE4\xB8", u"a\uFFFD(b\uFFFD"},
        {"byte a single-byte code page lacks", 1253, "a\xAA" "b", u"a\uFFFD" "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.text);
    }

    // Terminated: the replacement does not swallow the terminator.
    char16_t wide[8];
    CodePageStatus status = CodePageStatus::Failed;
    // 'a', 'b', the replacement and the terminator: 4 units, the NUL still written after the
    // broken lead byte.
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "ab\x81", -1, wide, 8, &status), 4);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"ab\uFFFD\0", 4));
}

// A character the code page cannot encode becomes that code page's question mark, one per
// character. A surrogate pair is one character and so gives one '?'.
TEST(CodePageTest, CharactersACodePageLacksBecomeQuestionMarks) {
    struct Case {
        const char* name;
        unsigned codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"thai in gbk", kCodePageGbk, u"a\u0E01b", "a?b"},
        {"supplementary character in gbk", kCodePageGbk, u"a\U0001F600b", "a?b"},
        {"lone surrogate in gbk", kCodePageGbk, std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
        {"cjk in windows-1252", 1252, u"\u00E9\u4E2D", "\xE9?"},
        {"accented letter in shift-jis", 932, u"\u4E2D\u00E9", "\x92\x86?"},
        {"lone surrogate in utf8", kCodePageUtf8, std::u16string(u"a") + char16_t(0xDC00), "a\xEF\xBF\xBD"},
        // Single-byte tables: one default character per character.
        {"supplementary character in 1252", 1252, u"a\U0001F600b", "a?b"},
        {"lone low surrogate in 1252", 1252, std::u16string(u"a") + char16_t(0xDC00) + u"b", "a?b"},
        {"high surrogate at the end in 1252", 1252, std::u16string(u"a") + char16_t(0xD800), "a?"},
        {"high surrogate before a letter in 1252", 1252, std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
        {"cjk in ebcdic, whose question mark is 0x6F", 37, u"A\u4E2D", "\xC1\x6F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
    }
}

// U+00AD exists in 1252, so only that combination keeps its own byte; every other case must read
// "a?b".
TEST(CodePageTest, InvisibleCharactersACodePageLacksAreReplacedNotDropped) {
    // Zero-width and format characters are easy to lose unseen; a text
    // must keep one character in their place.
    const char16_t invisible[] = {0x200B, 0xFEFF, 0x2060, 0x200D, 0x00AD};
    // The default code page (GBK unless changed) is tested alongside the named ones.
    for (const unsigned codePage : {1252u, kCodePageDefault, kCodePageGbk, 932u}) {
        for (const char16_t c : invisible) {
            SCOPED_TRACE(testing::Message() << "code page " << codePage << " U+" << std::hex << int(c));
            const std::u16string text = std::u16string(u"a") + c + u"b";
            const std::string expected = codePage == 1252 && c == 0x00AD ? "a\xAD" "b" : "a?b";
            EXPECT_EQ(Encode(codePage, text), expected);
        }
    }
    // Where the code page has one, it is converted as any other character.
    EXPECT_EQ(Encode(949, u"a\u3164b"), "a\xA4\xD4" "b");  // Hangul filler
}

// Each refusal returns 0, reports Failed and leaves the output buffer untouched. This holds for an
// unknown code page, even when only measuring, for the UTF-16 and UTF-32 numbers, for a negative
// capacity and for a null text given a length.
TEST(CodePageTest, RefusedCallsReturnZeroAndFailed) {
    struct Case {
        const char* name;
        unsigned codePage;
        const char16_t* src;
        int srcLen;
        int dstCap;
    };
    // "unset" must survive every call below.
    char buffer[8] = "unset";
    const Case cases[] = {
        {"unknown code page", 12345, u"ab", -1, 8},
        {"unknown code page, measuring", 12345, u"ab", -1, 0},
        {"utf-16 is no multibyte code page", 1200, u"ab", -1, 8},
        {"utf-32 is no multibyte code page", 12000, u"ab", -1, 8},
        {"negative capacity", kCodePageGbk, u"ab", -1, -1},
        {"null text with a length", kCodePageGbk, nullptr, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePageStatus status = CodePageStatus::Ok;
        EXPECT_EQ(Utf16ToCodePage(c.codePage, c.src, c.srcLen, buffer, c.dstCap, &status), 0);
        EXPECT_EQ(status, CodePageStatus::Failed);
        EXPECT_STREQ(buffer, "unset");

        // Builds the same text as UTF-8 bytes, so the decoding direction gets a non-null input
        // unless the case's text is null.
        const std::string narrow = c.src == nullptr ? std::string() : Encode(kCodePageUtf8, c.src);
        status = CodePageStatus::Ok;
        // 'x' marks the first unit, which must stay unwritten.
        char16_t wide[8] = {u'x', 0};
        EXPECT_EQ(CodePageToUtf16(c.codePage, c.src == nullptr ? nullptr : narrow.c_str(), c.srcLen, wide,
                                  c.dstCap, &status),
                  0);
        EXPECT_EQ(status, CodePageStatus::Failed);
        EXPECT_EQ(wide[0], u'x');
    }
}

// 400 repetitions plus a NUL and more text. The string forms must give exactly what Encode and
// Decode give, in both directions, for each code page. A NUL inside counted text is carried, not
// taken as the end.
TEST(CodePageTest, WholeTextsConvertInOnePassAsTheCountedFormDoes) {
    // Long enough to outgrow the first guess of the growing result, mixed so
    // that every kind of character is on the way: CJK, ASCII, a pair of
    // surrogates, control codes, and text each code page lacks.
    std::u16string text;
    for (int i = 0; i < 400; ++i) {
        text += u"\u4E2D\u6587 text \U0001F600 \u001A\u001C\u007F \u00E9\u0416\u20AC";
    }
    text += std::u16string(1, u'\0') + u"after a NUL";
    for (const unsigned codePage : {kCodePageGbk, kCodePageUtf8, 932u, 1252u, 54936u, 65000u}) {
        SCOPED_TRACE(testing::Message() << "code page " << codePage);
        const std::string bytes = Encode(codePage, text);
        std::string narrow = "old content";
        // The result replaces the string's old content; it is not appended to it.
        ASSERT_TRUE(Utf16ToCodePageString(codePage, text.data(), text.size(), narrow));
        EXPECT_EQ(narrow, bytes);

        const std::u16string back = Decode(codePage, bytes);
        std::u16string wide = u"old content";
        ASSERT_TRUE(CodePageToUtf16String(codePage, bytes.data(), bytes.size(), wide));
        EXPECT_EQ(wide, back);
    }

    std::string narrow = "old content";
    // Empty input succeeds and leaves the string empty.
    EXPECT_TRUE(Utf16ToCodePageString(kCodePageGbk, u"", 0, narrow));
    EXPECT_EQ(narrow, "");
    std::u16string wide = u"old content";
    // On failure the output string is cleared as well as false being returned.
    EXPECT_FALSE(CodePageToUtf16String(12345, "abc", 3, wide));
    EXPECT_EQ(wide, u"");
    narrow = "old content";
    EXPECT_FALSE(Utf16ToCodePageString(kCodePageGbk, nullptr, 2, narrow));
    EXPECT_EQ(narrow, "");
}

// A null text in the -1 form converts like an empty string: only the terminator is written, and
// the call returns 1.
TEST(CodePageTest, NullTerminatedTextReadsAsEmpty) {
    char16_t wide[4] = {u'x', u'x'};
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, nullptr, -1, wide, 4), 1);
    EXPECT_EQ(wide[0], 0);
    char narrow[4] = "xx";
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, nullptr, -1, narrow, 4), 1);
    EXPECT_EQ(narrow[0], 0);
    // A null text with length 0 yields nothing.
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, nullptr, 0, narrow, 4), 0);
}

// Setting the default to kCodePageDefault resets it to GBK. Setting it to UTF-8 changes what code
// page 0 means in both directions.
TEST(CodePageTest, DefaultCodePageIsGbkUntilChanged) {
    DefaultCodePageGuard guard;
    SetDefaultCodePage(kCodePageDefault);
    EXPECT_EQ(GetDefaultCodePage(), kCodePageGbk);
    EXPECT_EQ(Encode(kCodePageDefault, u"\u4E2D"), "\xD6\xD0");

    SetDefaultCodePage(kCodePageUtf8);
    EXPECT_EQ(GetDefaultCodePage(), kCodePageUtf8);
    EXPECT_EQ(Encode(kCodePageDefault, u"\u4E2D"), "\xE4\xB8\xAD");
    EXPECT_EQ(Decode(kCodePageDefault, "\xE4\xB8\xAD"), u"\u4E2D");

    // The setter accepts an unknown code page, but every conversion through the default then
    // fails.
    SetDefaultCodePage(12345);
    CodePageStatus status = CodePageStatus::Ok;
    EXPECT_EQ(Utf16ToCodePage(kCodePageDefault, u"a", -1, nullptr, 0, &status), 0);
    EXPECT_EQ(status, CodePageStatus::Failed);

    SetDefaultCodePage(kCodePageDefault);
    EXPECT_EQ(GetDefaultCodePage(), kCodePageGbk);
    EXPECT_EQ(Encode(kCodePageDefault, u"\u4E2D"), "\xD6\xD0");
}

TEST(CodePageTest, ThreadsConvertIndependently) {
    // Every thread measures and converts long texts, which runs through the
    // converter's own overflow state; a converter shared between threads
    // would mix their state and miscount.
    const std::u16string text = std::u16string(800, u'\u4E2D') + u" mixed \u20AC";
    const std::string gbk = Encode(kCodePageGbk, text);
    const std::string utf8 = Encode(kCodePageUtf8, text);
    // One counter per thread, each written only by its own thread, so the counters need no
    // locking.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Buffers sized for the UTF-8 form, the larger of the two, are reused for both code
            // pages.
            std::string bytes(utf8.size(), '\0');
            std::u16string back(text.size(), u'\0');
            for (int i = 0; i < 1000; ++i) {
                // Threads alternate code pages with an offset of t, so at any moment some threads
                // convert GBK and others UTF-8.
                const unsigned codePage = (i + t) % 2 == 0 ? kCodePageGbk : kCodePageUtf8;
                const std::string& expected = codePage == kCodePageGbk ? gbk : utf8;
                const int length = static_cast<int>(text.size());
                const int needed = Utf16ToCodePage(codePage, text.data(), length, nullptr, 0);
                // Counted input adds no terminator; n is the number of bytes written and is also
                // the length decoded next.
                const int n = Utf16ToCodePage(codePage, text.data(), length, &bytes[0], static_cast<int>(bytes.size()));
                const int m = CodePageToUtf16(codePage, bytes.data(), n, &back[0], static_cast<int>(back.size()));
                // The buffer is longer than the GBK form, so only the first expected.size() bytes
                // are compared.
                if (needed != static_cast<int>(expected.size()) || bytes.compare(0, expected.size(), expected) != 0 ||
                    back != text || m != length) {
                    ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// 4 waves of 12 threads, each converting 50 times, with one atomic counter per wave shared by its
// threads.
TEST(CodePageTest, ThreadsThatComeAndGoConvertCorrectly) {
    // Waves of new threads, more at once than converters are kept for: the
    // extra ones open and close their own. Under the leak checker this also
    // shows that no converter is lost on the way.
    const std::u16string text = u"\u4E2D\u6587 and \u20AC";
    const std::string gbk = "\xD6\xD0\xCE\xC4 and \x80";
    for (int wave = 0; wave < 4; ++wave) {
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 12; ++t) {
            threads.emplace_back([&] {
                char narrow[32];
                char16_t wide[32];
                for (int i = 0; i < 50; ++i) {
                    // The measured n is the exact input length for the decoding that follows.
                    const int n = Utf16ToCodePage(kCodePageGbk, text.data(), static_cast<int>(text.size()), narrow, 32);
                    const int m = CodePageToUtf16(kCodePageGbk, narrow, n, wide, 32);
                    if (std::string(narrow, static_cast<std::size_t>(n)) != gbk ||
                        std::u16string(wide, static_cast<std::size_t>(m)) != text) {
                        ++mismatches;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(mismatches.load(), 0) << "wave " << wave;
    }
}

// ---- Whole tables against Python's codecs ---------------------------------
//
// tests/data/codepages/NNN.txt holds code page NNN as Python's own codec
// defines it (generate.py beside it), independent of ICU; differences.txt
// lists where the conversions deliberately differ from it, and why.

const std::string kTableFolder = LOOK_TEST_DATA_DIR "/codepages/";

// What one byte is on its own.
struct ByteMeaning {
    // Undefined is the default: a byte that neither decodes alone nor starts a pair.
    enum Kind { Character, Lead, Undefined } kind = Undefined;
    char16_t character = 0;

    bool operator==(const ByteMeaning& other) const {
        // The character counts only when both meanings are Character.
        return kind == other.kind && (kind != Character || character == other.character);
    }
};

// Marks a missing byte, in the tables and in the results observed.
constexpr int kNoByte = -1;

// value in hex with the given digits; kNoByte as "--".
std::string Hex(int value, int digits) {
    if (value == kNoByte) {
        return "--";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string Describe(const ByteMeaning& meaning) {
    switch (meaning.kind) {
    case ByteMeaning::Character: return "U+" + Hex(meaning.character, 4);
    case ByteMeaning::Lead: return "lead";
    default: return "--";
    }
}

// "lead" gives Lead and "U+XXXX" gives Character, truncated to 16 bits. Any other word, "--" for
// example, gives Undefined. Malformed hex after "U+" throws from stoul.
ByteMeaning ParseMeaning(const std::string& word) {
    ByteMeaning meaning;
    if (word == "lead") {
        meaning.kind = ByteMeaning::Lead;
    } else if (word.rfind("U+", 0) == 0) {
        meaning.kind = ByteMeaning::Character;
        meaning.character = static_cast<char16_t>(std::stoul(word.substr(2), nullptr, 16));
    }
    return meaning;
}

struct CodePageTable {
    // Indexed by the byte value, 0 to 255.
    ByteMeaning bytes[256];
    std::map<char16_t, int> encodings;  // single-byte encodings; kNoByte: none
};

// Reads "BB meaning" and "encode U+XXXX BB" lines; the encodings the byte
// lines imply (the lowest byte for a character) come first.
CodePageTable ReadTable(const std::string& path) {
    // A file that cannot be opened reads no lines and gives a table where every byte is Undefined.
    // A first word that is not hex throws from stoi.
    CodePageTable table;
    std::ifstream in(path);
    std::string line;
    std::map<char16_t, int> explicitEncodings;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first.empty() || first[0] == '#') {
            continue;
        }
        // Explicit encode lines are kept apart and applied last, so they override what the byte
        // lines imply.
        if (first == "encode") {
            explicitEncodings[ParseMeaning(second).character] = third == "--" ? kNoByte : std::stoi(third, nullptr, 16);
        } else {
            table.bytes[std::stoi(first, nullptr, 16)] = ParseMeaning(second);
        }
    }
    // emplace keeps the first entry, and bytes go upward, so the lowest byte wins: if two bytes
    // meant the same character, the smaller one would be its encoding.
    for (int b = 0; b < 256; ++b) {
        if (table.bytes[b].kind == ByteMeaning::Character) {
            table.encodings.emplace(table.bytes[b].character, b);
        }
    }
    // An explicit "--" stores kNoByte: that character must not encode to any single byte.
    for (const auto& entry : explicitEncodings) {
        table.encodings[entry.first] = entry.second;
    }
    return table;
}

// Accepts names made of digits followed by ".txt". The first non-digit must sit where ".txt"
// starts: "1252.txt" has 8 characters and its '.' is at 4. "differences.txt" fails at position 0.
std::vector<unsigned> TabledCodePages() {
    std::vector<unsigned> codePages;
    for (const auto& entry : std::filesystem::directory_iterator(kTableFolder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".txt" && name.find_first_not_of("0123456789") == name.size() - 4) {
            codePages.push_back(static_cast<unsigned>(std::stoul(name)));
        }
    }
    // Sorted, so that the caller can binary-search the list.
    std::sort(codePages.begin(), codePages.end());
    return codePages;
}

// "CP decode BB meaning" and "CP encode U+XXXX BB" lines of differences.txt.
struct Difference {
    unsigned codePage;
    bool decode;
    // Decode rows hold the byte; encode rows hold the expected byte, or kNoByte.
    int byte;               // decode: the byte; encode: the expected byte or kNoByte
    char16_t character;     // encode only
    ByteMeaning meaning;    // decode only
};

// A missing differences file gives an empty list. Any direction word other than "decode" is read
// as an encode row.
std::vector<Difference> ReadDifferences() {
    std::vector<Difference> differences;
    std::ifstream in(kTableFolder + "differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string codePage, direction, what, value;
        words >> codePage >> direction >> what >> value;
        if (codePage.empty() || codePage[0] == '#') {
            continue;
        }
        Difference d{static_cast<unsigned>(std::stoul(codePage)), direction == "decode", 0, 0, {}};
        if (d.decode) {
            d.byte = std::stoi(what, nullptr, 16);
            d.meaning = ParseMeaning(value);
        } else {
            d.character = ParseMeaning(what).character;
            d.byte = value == "--" ? kNoByte : std::stoi(value, nullptr, 16);
        }
        differences.push_back(d);
    }
    return differences;
}

// Accepted means that converting a single "a" reports Ok.
bool Accepts(unsigned codePage) {
    char16_t wide[4];
    CodePageStatus status = CodePageStatus::Failed;
    CodePageToUtf16(codePage, "a", 1, wide, 4, &status);
    return status == CodePageStatus::Ok;
}

// The byte's meaning as the conversion shows it: alone it decodes to one
// character, or some second byte makes a character with it (a lead byte).
ByteMeaning Observe(unsigned codePage, unsigned char byte) {
    // A byte counts as a character only if alone it decodes to exactly one unit other than U+FFFD.
    // Otherwise it is a lead if some trail from 0x30 to 0xFF makes exactly one such unit with it,
    // and Undefined if none does.
    char16_t wide[4];
    const char alone[1] = {static_cast<char>(byte)};
    ByteMeaning meaning;
    if (CodePageToUtf16(codePage, alone, 1, wide, 4) == 1 && wide[0] != 0xFFFD) {
        meaning.kind = ByteMeaning::Character;
        meaning.character = wide[0];
        return meaning;
    }
    for (int trail = 0x30; trail < 0x100; ++trail) {
        const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
        if (CodePageToUtf16(codePage, pair, 2, wide, 4) == 1 && wide[0] != 0xFFFD) {
            meaning.kind = ByteMeaning::Lead;
            break;
        }
    }
    return meaning;
}

// Checks all code page numbers 1 to 0xFFFF. A code page must be accepted exactly when it has a
// table or is UTF-7 or UTF-8, and every mismatch is listed in either direction.
TEST(CodePageTest, EveryAcceptedCodePageHasATableToCheck) {
    const std::vector<unsigned> tabled = TabledCodePages();
    ASSERT_GT(tabled.size(), 50u) << "no tables found in " << kTableFolder;
    // UTF-7 and UTF-8 are algorithms, not tables: their own tests check them.
    const unsigned algorithmic[] = {65000, kCodePageUtf8};
    std::vector<unsigned> unchecked;
    for (unsigned codePage = 1; codePage <= 0xFFFF; ++codePage) {
        const bool hasTable = std::binary_search(tabled.begin(), tabled.end(), codePage) ||
                              std::find(std::begin(algorithmic), std::end(algorithmic), codePage) !=
                                  std::end(algorithmic);
        // Also catches a table file whose code page the conversion does not accept.
        if (Accepts(codePage) != hasTable) {
            unchecked.push_back(codePage);
        }
    }
    EXPECT_EQ(unchecked, std::vector<unsigned>()) << "accepted without a table, or a table not accepted";
}

// Each listed difference must really disagree with its table: for a decode row, the byte's meaning
// differs; for an encode row, the table's byte differs.
TEST(CodePageTest, ListedDifferencesFromTheTablesAreRealDifferences) {
    // A listed difference the table does not show is stale and hides nothing.
    for (const Difference& d : ReadDifferences()) {
        SCOPED_TRACE(testing::Message() << "code page " << d.codePage << (d.decode ? " decode " : " encode ")
                                        << std::hex << (d.decode ? d.byte : int(d.character)));
        // The table is read again for every difference.
        const CodePageTable table = ReadTable(kTableFolder + std::to_string(d.codePage) + ".txt");
        if (d.decode) {
            EXPECT_FALSE(table.bytes[d.byte] == d.meaning);
        } else {
            const auto found = table.encodings.find(d.character);
            EXPECT_NE(found == table.encodings.end() ? kNoByte : found->second, d.byte);
        }
    }
}

TEST(CodePageTest, SingleBytesMatchThePythonTablesInBothDirections) {
    const std::vector<Difference> differences = ReadDifferences();
    for (const unsigned codePage : TabledCodePages()) {
        SCOPED_TRACE(testing::Message() << "code page " << codePage);
        // Starts from the Python table and applies the differences. A decode row replaces the
        // byte's meaning and gives its character an encoding only if it has none yet. An encode
        // row then overrides outright.
        CodePageTable expected = ReadTable(kTableFolder + std::to_string(codePage) + ".txt");
        for (const Difference& d : differences) {
            if (d.codePage == codePage && d.decode) {
                expected.bytes[d.byte] = d.meaning;
                if (d.meaning.kind == ByteMeaning::Character) {
                    expected.encodings.emplace(d.meaning.character, d.byte);
                }
            }
        }
        for (const Difference& d : differences) {
            if (d.codePage == codePage && !d.decode) {
                expected.encodings[d.character] = d.byte;
            }
        }

        std::vector<std::string> wrong;
        // All 256 bytes are observed and compared with the expected meanings.
        for (int b = 0; b < 256; ++b) {
            const ByteMeaning got = Observe(codePage, static_cast<unsigned char>(b));
            if (!(got == expected.bytes[b])) {
                wrong.push_back("decode " + Hex(b, 2) + ": " + Describe(got) + ", expected " +
                                Describe(expected.bytes[b]));
            }
        }

        // Every character encodes to the table's byte, or to anything but a
        // single byte other than the default character.
        const auto question = expected.encodings.find(u'?');
        // Each table must define '?', since its byte is the default character that unmappable
        // characters become.
        ASSERT_NE(question, expected.encodings.end());
        const char defaultChar = static_cast<char>(question->second);
        // Every BMP unit except the surrogates is encoded alone.
        for (unsigned c = 0; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            const char16_t unit = static_cast<char16_t>(c);
            char narrow[8];
            const int n = Utf16ToCodePage(codePage, &unit, 1, narrow, 8);
            const auto found = expected.encodings.find(unit);
            const int want = found == expected.encodings.end() ? kNoByte : found->second;
            // Output counts as a single-byte encoding only if it is one byte and is either the
            // table's byte or something other than '?'. So '?' for a character without a table
            // encoding counts as none, and so does output of more than one byte. For example, '?'
            // itself has a table byte and must come out as that byte.
            const bool single = n == 1 && (want != kNoByte || narrow[0] != defaultChar);
            const int got = single ? static_cast<unsigned char>(narrow[0]) : kNoByte;
            if (got != want) {
                wrong.push_back("encode U+" + Hex(static_cast<int>(c), 4) + ": " + Hex(got, 2) + ", expected " +
                                Hex(want, 2));
            }
        }
        // Only the number of mismatches and the first three are printed, to keep a broken table's
        // report short.
        EXPECT_EQ(wrong.size(), 0u) << "first of them: " << (wrong.empty() ? "" : wrong[0])
                                    << (wrong.size() > 1 ? "; " + wrong[1] : "")
                                    << (wrong.size() > 2 ? "; " + wrong[2] : "");
    }
}

}  // namespace
