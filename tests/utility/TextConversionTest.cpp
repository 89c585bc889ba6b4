#include "TextConversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "CodePage.h"

namespace {

std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(TextConversionTest, FormatIntPrintsSignedDecimal) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {42, "42"}, {-7, "-7"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatInt(c.value), c.text);
        EXPECT_EQ(FormatIntWide(c.value), Widen(c.text));
    }
}

TEST(TextConversionTest, FormatFloatChoosesTheFormatByDecimals) {
    const struct {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.5f, 0, "2.500000"},
        {2.5f, 1, "2.5"},
        {2.5f, 2, "2.50"},
        {2.5f, 7, "2.500000"},
        {2.5f, -1, "2.500000"},
        {0.1f, 3, "0.100"},
        {1.0f / 3.0f, 4, "0.3333"},
        {1.0f / 3.0f, 5, "0.33333"},
        {-0.75f, 1, "-0.8"},
        // Widened to double before printing: the float's stored value shows.
        {0.1f, 0, "0.100000"},
        {16777217.0f, 0, "16777216.000000"},
        {0.3f, 5, "0.30000"},
        // The widest value a float can hold still fits the buffer whole.
        {-FLT_MAX, 0, "-340282346638528859811704183484516925440.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.decimals);
        EXPECT_EQ(FormatFloat(c.value, c.decimals), c.text);
        EXPECT_EQ(FormatFloatWide(c.value, c.decimals), Widen(c.text));
    }
}

TEST(TextConversionTest, FormatObjectIdPrintsBothHalvesSigned) {
    const struct {
        ObjectId id;
        const char* text;
    } cases[] = {
        {ObjectId(0, 0), "0.0"},
        {ObjectId(5, 4294967295u), "5.-1"},
        {ObjectId(2147483648u, 7), "-2147483648.7"},
        {ObjectId(4294967295u, 4294967295u), "-1.-1"},
        {ObjectId(123456, 789), "123456.789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatObjectId(c.id), c.text);
        EXPECT_EQ(FormatObjectIdWide(c.id), Widen(c.text));
    }
}

struct TextCase {
    const char* name;
    unsigned codePage;
    std::string narrow;
    std::u16string wide;
};

TEST(TextConversionTest, ConvertsBetweenNarrowAndWideBothWays) {
    const TextCase cases[] = {
        {"empty", kCodePageDefault, "", u""},
        {"gbk", kCodePageDefault, "\xD6\xD0\xCE\xC4 ok", u"\u4E2D\u6587 ok"},  // "Chinese text ok"
        {"euro", kCodePageGbk, "\x80", u"\u20AC"},
        {"utf8", kCodePageUtf8, "\xE4\xB8\xAD\xF0\x9F\x98\x80", u"\u4E2D\U0001F600"},
        {"255 ascii bytes, fixed buffer", kCodePageDefault, std::string(255, 'a'), std::u16string(255, u'a')},
        {"256 ascii bytes, measured buffer", kCodePageDefault, std::string(256, 'a'), std::u16string(256, u'a')},
        {"255 gbk units, 510 bytes", kCodePageGbk, [] {
             std::string s;
             for (int i = 0; i < 255; ++i) s += "\xD6\xD0";
             return s;
         }(), std::u16string(255, u'\u4E2D')},
        {"300 gbk units, 600 bytes", kCodePageGbk, [] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += "\xD6\xD0";
             return s;
         }(), std::u16string(300, u'\u4E2D')},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToWideText(c.narrow.c_str(), c.codePage), c.wide);
        EXPECT_EQ(ToWideText(c.narrow, c.codePage), c.wide);
        EXPECT_EQ(ToNarrowText(c.wide.c_str(), c.codePage), c.narrow);
        EXPECT_EQ(ToNarrowText(c.wide, c.codePage), c.narrow);
    }
}

TEST(TextConversionTest, Utf8FormsUseUtf8NotTheDefaultGbk) {
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const std::u16string wide = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(Utf8ToWideText(utf8.c_str()), wide);
    EXPECT_EQ(WideTextToUtf8(wide.c_str()), utf8);
    EXPECT_EQ(WideTextToUtf8(wide), utf8);
}

TEST(TextConversionTest, ShortWideTextLongerThanTheFixedBufferInUtf8IsNotCut) {
    // 200 units are "short", but need 600 bytes in UTF-8: more than the
    // fixed 512-byte buffer holds.
    const std::u16string wide(200, u'\u4E2D');
    std::string utf8;
    for (int i = 0; i < 200; ++i) {
        utf8 += "\xE4\xB8\xAD";
    }
    EXPECT_EQ(WideTextToUtf8(wide), utf8);
    EXPECT_EQ(ToNarrowText(wide.c_str(), kCodePageUtf8), utf8);
    EXPECT_EQ(Utf8ToWideText(utf8.c_str()), wide);
}

TEST(TextConversionTest, StringFormsStopAtTheFirstNul) {
    EXPECT_EQ(ToWideText(std::string("ab\0cd", 5), kCodePageGbk), u"ab");
    EXPECT_EQ(ToNarrowText(std::u16string(u"ab\0cd", 5), kCodePageGbk), "ab");
    EXPECT_EQ(WideTextToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
}

TEST(TextConversionTest, BadInputGivesReplacementsOrEmptyNeverFails) {
    // Invalid bytes become U+FFFD; characters the code page lacks become "?".
    EXPECT_EQ(ToWideText("ab\x81", kCodePageGbk), u"ab\uFFFD");
    EXPECT_EQ(ToWideText("\x81 x", kCodePageGbk), u"\uFFFD x");
    EXPECT_EQ(Utf8ToWideText("a\xFF" "b"), u"a\uFFFD" "b");
    EXPECT_EQ(ToNarrowText(u"a\u0E01b", kCodePageGbk), "a?b");
    EXPECT_EQ(ToNarrowText(u"a\u200Bb", 1252), "a?b");  // zero width space
    EXPECT_EQ(ToNarrowText(u"a\uFEFFb", kCodePageDefault), "a?b");
    EXPECT_EQ(ToNarrowText(std::u16string(300, u'\u0E01').c_str(), kCodePageGbk), std::string(300, '?'));

    // A null pointer reads as the empty text.
    EXPECT_EQ(ToWideText(static_cast<const char*>(nullptr), kCodePageGbk), u"");
    EXPECT_EQ(ToNarrowText(static_cast<const char16_t*>(nullptr), kCodePageGbk), "");
    EXPECT_EQ(Utf8ToWideText(nullptr), u"");
    EXPECT_EQ(WideTextToUtf8(static_cast<const char16_t*>(nullptr)), "");

    // A code page nobody knows: the empty text, short or long.
    EXPECT_EQ(ToWideText("abc", 12345), u"");
    EXPECT_EQ(ToWideText(std::string(300, 'a'), 12345), u"");
    EXPECT_EQ(ToNarrowText(u"abc", 12345), "");
    EXPECT_EQ(ToNarrowText(std::u16string(300, u'a'), 12345), "");
}

TEST(TextConversionTest, CodePageWhoseTerminatorIsNoNulByteStaysInBounds) {
    // UTF-7 encodes U+0000 inside a base64 run, so the converted buffer ends
    // without a NUL byte; the result must come from the written part only.
    // The long text goes through a buffer of exactly the measured size.
    const unsigned kCodePageUtf7 = 65000;
    const std::u16string texts[] = {u"\u0416 and \u4E2D", std::u16string(300, u'\u0416')};
    for (const std::u16string& wide : texts) {
        SCOPED_TRACE(wide.size());
        const std::string narrow = ToNarrowText(wide, kCodePageUtf7);
        EXPECT_FALSE(narrow.empty());
        EXPECT_EQ(ToWideText(narrow, kCodePageUtf7), wide);
    }
}

TEST(TextConversionTest, Utf7ResultsHoldTheTextOnlyNotItsTerminator) {
    // In UTF-7 the terminator converts to "+AAA-" and back to U+0000 only
    // inside a run; neither may show in a result.
    const unsigned kCodePageUtf7 = 65000;
    std::string longNarrow;
    std::u16string longWide;
    for (int i = 0; i < 60; ++i) {
        longNarrow += "hello";
        longWide += u"hello";
    }
    const TextCase cases[] = {
        {"ascii", kCodePageUtf7, "hello", u"hello"},
        {"ending in a base64 run", kCodePageUtf7, "a+Ti0-", u"a\u4E2D"},
        {"300 characters, measured path", kCodePageUtf7, longNarrow, longWide},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToWideText(c.narrow.c_str(), c.codePage), c.wide);
        EXPECT_EQ(ToNarrowText(c.wide.c_str(), c.codePage), c.narrow);
    }
    // An encoded NUL inside the text still ends it, wherever it falls in a
    // long result (searched a block of units at a time).
    EXPECT_EQ(ToWideText("a+AAA-b", kCodePageUtf7), u"a");
    for (const std::size_t at : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 300u}) {
        SCOPED_TRACE(at);
        const std::string narrow = std::string(at, 'x') + "+AAA-" + std::string(300, 'y');
        EXPECT_EQ(ToWideText(narrow, kCodePageUtf7), std::u16string(at, u'x'));
    }
}

TEST(TextConversionTest, DefaultCodePageFollowsTheProcessSetting) {
    const unsigned saved = GetDefaultCodePage();
    SetDefaultCodePage(kCodePageUtf8);
    const std::string asUtf8 = ToNarrowText(u"\u4E2D", kCodePageDefault);
    const std::u16string fromUtf8 = ToWideText("\xE4\xB8\xAD", kCodePageDefault);
    SetDefaultCodePage(saved);
    EXPECT_EQ(asUtf8, "\xE4\xB8\xAD");
    EXPECT_EQ(fromUtf8, u"\u4E2D");
}

}  // namespace
