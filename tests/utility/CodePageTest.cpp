#include "CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Restores the process default code page when a test has changed it.
class DefaultCodePageGuard {
public:
    DefaultCodePageGuard() : saved_(GetDefaultCodePage()) {}
    ~DefaultCodePageGuard() { SetDefaultCodePage(saved_); }

private:
    unsigned saved_;
};

// Whole conversions through the measuring call and a buffer of that size.
std::u16string Decode(unsigned codePage, const std::string& bytes) {
    const int needed = CodePageToUtf16(codePage, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(needed), u'\xAAAA');
    CodePageStatus status = CodePageStatus::Failed;
    const int written =
        CodePageToUtf16(codePage, bytes.data(), static_cast<int>(bytes.size()), &out[0], needed, &status);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(written, needed);
    return out;
}

std::string Encode(unsigned codePage, const std::u16string& text) {
    const int needed = Utf16ToCodePage(codePage, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::string out(static_cast<std::size_t>(needed), '\xAA');
    CodePageStatus status = CodePageStatus::Failed;
    const int written =
        Utf16ToCodePage(codePage, text.data(), static_cast<int>(text.size()), &out[0], needed, &status);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(written, needed);
    return out;
}

struct KnownText {
    unsigned codePage;
    std::string bytes;
    std::u16string text;
};

TEST(CodePageTest, KnownTextsConvertBothWays) {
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
        // UTF-7: the closing "-" of a run yields no unit, so a buffer of the
        // measured size is full before the input is read to its end.
        {65000, "a+Ti0-", u"a\u4E2D"},
        {65000, "+BBYEFgQW-", u"\u0416\u0416\u0416"},
    };
    for (const KnownText& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " text " << c.bytes);
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.text);
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
    }
}

TEST(CodePageTest, EveryGbkDoubleByteCharacterRoundTripsExactly) {
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string text = Decode(kCodePageGbk, bytes);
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

TEST(CodePageTest, TerminatedInputCountsTheTerminatorCountedInputDoesNot) {
    char16_t wide[8];
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "\xD6\xD0" "a", -1, nullptr, 0), 3);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "\xD6\xD0" "a", -1, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"\u4E2D" "a\0", 3));
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "\xD6\xD0" "a", 3, wide, 8), 2);

    char narrow[8];
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", -1, nullptr, 0), 4);
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", -1, narrow, 0), 4);
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", -1, narrow, 8), 4);
    EXPECT_EQ(std::string(narrow, 4), std::string("\xD6\xD0" "a\0", 4));
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, u"\u4E2D" "a", 2, narrow, 8), 3);

    // Empty input: the terminated form still yields its terminator.
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "", -1, wide, 8), 1);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "", 0, wide, 8), 0);
}

TEST(CodePageTest, MeasuringCountsLongTextsExactly) {
    // Longer than the scratch buffer the measurement works through.
    const std::u16string text(1500, u'\u4E2D');
    const std::string bytes = Encode(kCodePageGbk, text);
    EXPECT_EQ(bytes.size(), 3000u);
    EXPECT_EQ(Utf16ToCodePage(kCodePageUtf8, text.c_str(), -1, nullptr, 0), 4501);
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, bytes.c_str(), -1, nullptr, 0), 1501);
    EXPECT_EQ(Decode(kCodePageGbk, bytes), text);
}

TEST(CodePageTest, TooSmallBufferGetsWhatFitsAndReportsIt) {
    struct Case {
        const char* name;
        unsigned codePage;
        std::u16string text;
        int capacity;
        std::string expectedPrefix;
    };
    const Case cases[] = {
        {"ascii", kCodePageGbk, u"abcdefghij", 4, "abcd"},
        {"gbk cut inside a character", kCodePageGbk, u"\u4E2D\u6587\u4E2D", 3, "\xD6\xD0\xCE"},
        {"utf8", kCodePageUtf8, u"\u4E2D\u6587", 4, "\xE4\xB8\xAD\xE6"},
        {"terminator does not fit", kCodePageGbk, u"ab", 2, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[16];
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
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "ab\xD6\xD0" "cd", -1, wide, 3, &status), 0);
    EXPECT_EQ(status, CodePageStatus::BufferTooSmall);
    EXPECT_EQ(std::u16string(wide, 3), u"ab\u4E2D");
    EXPECT_EQ(wide[3], u'#');
}

TEST(CodePageTest, ConversionAfterAnOverflowStartsClean) {
    // The converter is reused: what did not fit last time must not leak
    // into the next conversion on the same code page.
    char buffer[8];
    CodePageStatus status = CodePageStatus::Ok;
    Utf16ToCodePage(kCodePageGbk, u"\u4E2D\u6587", -1, buffer, 3, &status);
    ASSERT_EQ(status, CodePageStatus::BufferTooSmall);
    EXPECT_EQ(Encode(kCodePageGbk, u"xy"), "xy");

    char16_t wide[8];
    CodePageToUtf16(kCodePageUtf8, "\xF0\x9F\x98\x80zz", -1, wide, 1, &status);  // half a surrogate pair fits
    ASSERT_EQ(status, CodePageStatus::BufferTooSmall);
    EXPECT_EQ(Decode(kCodePageUtf8, "xy"), u"xy");
}

TEST(CodePageTest, InvalidInputIsReplacedNeverRefused) {
    struct Case {
        const char* name;
        unsigned codePage;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"gbk lead byte before a space", kCodePageGbk, "\x81 a", u"\uFFFD a"},
        {"gbk lead byte at the end", kCodePageGbk, "ab\x81", u"ab\uFFFD"},
        {"utf8 broken sequences", kCodePageUtf8, "a\xC3(b\xE4\xB8", u"a\uFFFD(b\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.codePage, c.bytes), c.text);
    }

    // Terminated: the replacement does not swallow the terminator.
    char16_t wide[8];
    CodePageStatus status = CodePageStatus::Failed;
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, "ab\x81", -1, wide, 8, &status), 4);
    EXPECT_EQ(status, CodePageStatus::Ok);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"ab\uFFFD\0", 4));
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.codePage, c.text), c.bytes);
    }
}

TEST(CodePageTest, InvisibleCharactersACodePageLacksAreReplacedNotDropped) {
    // Zero-width and format characters are easy to lose unseen; a text
    // must keep one character in their place.
    const char16_t invisible[] = {0x200B, 0xFEFF, 0x2060, 0x200D, 0x00AD};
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

TEST(CodePageTest, RefusedCallsReturnZeroAndFailed) {
    struct Case {
        const char* name;
        unsigned codePage;
        const char16_t* src;
        int srcLen;
        int dstCap;
    };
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

        const std::string narrow = c.src == nullptr ? std::string() : Encode(kCodePageUtf8, c.src);
        status = CodePageStatus::Ok;
        char16_t wide[8] = {u'x', 0};
        EXPECT_EQ(CodePageToUtf16(c.codePage, c.src == nullptr ? nullptr : narrow.c_str(), c.srcLen, wide,
                                  c.dstCap, &status),
                  0);
        EXPECT_EQ(status, CodePageStatus::Failed);
        EXPECT_EQ(wide[0], u'x');
    }
}

TEST(CodePageTest, NullTerminatedTextReadsAsEmpty) {
    char16_t wide[4] = {u'x', u'x'};
    EXPECT_EQ(CodePageToUtf16(kCodePageGbk, nullptr, -1, wide, 4), 1);
    EXPECT_EQ(wide[0], 0);
    char narrow[4] = "xx";
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, nullptr, -1, narrow, 4), 1);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(Utf16ToCodePage(kCodePageGbk, nullptr, 0, narrow, 4), 0);
}

TEST(CodePageTest, DefaultCodePageIsGbkUntilChanged) {
    DefaultCodePageGuard guard;
    SetDefaultCodePage(kCodePageDefault);
    EXPECT_EQ(GetDefaultCodePage(), kCodePageGbk);
    EXPECT_EQ(Encode(kCodePageDefault, u"\u4E2D"), "\xD6\xD0");

    SetDefaultCodePage(kCodePageUtf8);
    EXPECT_EQ(GetDefaultCodePage(), kCodePageUtf8);
    EXPECT_EQ(Encode(kCodePageDefault, u"\u4E2D"), "\xE4\xB8\xAD");
    EXPECT_EQ(Decode(kCodePageDefault, "\xE4\xB8\xAD"), u"\u4E2D");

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
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::string bytes(utf8.size(), '\0');
            std::u16string back(text.size(), u'\0');
            for (int i = 0; i < 1000; ++i) {
                const unsigned codePage = (i + t) % 2 == 0 ? kCodePageGbk : kCodePageUtf8;
                const std::string& expected = codePage == kCodePageGbk ? gbk : utf8;
                const int length = static_cast<int>(text.size());
                const int needed = Utf16ToCodePage(codePage, text.data(), length, nullptr, 0);
                const int n = Utf16ToCodePage(codePage, text.data(), length, &bytes[0], static_cast<int>(bytes.size()));
                const int m = CodePageToUtf16(codePage, bytes.data(), n, &back[0], static_cast<int>(back.size()));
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

}  // namespace
