/*
 * Tests the text parsing helpers: decimal readers with their wide forms, comma-separated vector
 * and colour parsers, dotted pairs, trimming, splitting, token search, code page conversion into
 * fixed buffers, and printf-style formatting. The number cases are shared tables read by both
 * narrow and wide readers. The wide readers convert through a small buffer under the process
 * default code page, so only short ASCII cases go through them, and DefaultCodePageGuard restores
 * any code page a test changes. Generated texts are checked against strtol and strtod. Functions
 * that write buffers are checked with guard bytes past the size they were given.
 */
#include "TextParse.h"

#include "CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// GBK bytes of U+4E2D U+6587 ("Chinese text").
const char kGbkChineseText[] = "\xD6\xD0\xCE\xC4";

struct IntCase {
    const char* text;
    std::int32_t expected;
};

// Shared with the wide readers, which must read the same.
const IntCase kIntCases[] = {
        {"123", 123},
        {" -12abc", -12},
        {"\t\n+7", 7},
        {"12.9", 12},
        {"0x1F", 0},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        // Blanks are the C locale's six; 0xA0 and 0x85 are not blanks.
        {" \t\n\v\f\r42", 42},
        {"\xA0" "5", 0},
        {"\x85" "5", 0},
        {"12 34", 12},
        // One sign at most, then nothing but decimal digits.
        {"+-1", 0},
        {"-+1", 0},
        {"--1", 0},
        {"+", 0},
        {"-", 0},
        {"-0", 0},
        {"0X7", 0},
        {"007", 7},
        {"1e5", 1},
        {"inf", 0},
        {"nan", 0},
        // Long digit strings: leading zeros count for nothing, and values past
        // 32 and 64 bits saturate rather than wrap.
        {"000000000000000000000000000000042", 42},
        {"-000000000000000000000000002147483648", INT32_MIN},
        {"4294967296", INT32_MAX},
        {"-4294967297", INT32_MIN},
        {"9223372036854775808", INT32_MAX},
        {"18446744073709551616", INT32_MAX},
        {"-18446744073709551617", INT32_MIN},
        {"2147483647x", INT32_MAX},
        // The limits with an odd and an even number of digits before them.
        {"02147483647", INT32_MAX},
        {"02147483648", INT32_MAX},
        {"-02147483648", INT32_MIN},
        {"-02147483647", -2147483647},
        {"21474836470", INT32_MAX},
        {"214748364", 214748364},
        {"-7", -7},
};

// The reader takes the C locale's blanks, at most one sign and then decimal digits, and stops at
// the first other character. Out-of-range values saturate to the 32-bit limits, a null pointer
// gives 0, and the char* and std::string forms must agree on every case.
TEST(TextParseNumbers, StringToIntReadsLeadingDecimalAndSaturates) {
    for (const IntCase& c : kIntCases) {
        EXPECT_EQ(StringToInt(c.text), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(StringToInt(std::string(c.text)), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(StringToInt(static_cast<const char*>(nullptr)), 0);
}

struct FloatCase {
    const char* text;
    float expected;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
// These 400-character runs go far past any float's precision. The tiny value underflows to 0, the
// huge one overflows to infinity, and the zero-padded one must still read 2.5.
const std::string kZeros400(400, '0');
const std::string kNines400(400, '9');
const std::string kTinyLongText = "0." + kZeros400 + "1";
const std::string kHugeLongText = kNines400 + ".5";
const std::string kLongZeroPadded = kZeros400 + "2.5";

// Shared with the wide readers, which must read the same.
const FloatCase kFloatCases[] = {
        {"1.5", 1.5f},
        {" -2.25e2x", -225.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"+3", 3.0f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"2E-1", 0.2f},
        {"0.1", 0.1f},
        {"1.5,2", 1.5f},
        // Only decimal syntax is read: no hexadecimal, infinity or NaN words.
        {"0x10", 0.0f},
        {"inf", 0.0f},
        {"nan", 0.0f},
        {"abc", 0.0f},
        {".", 0.0f},
        {"", 0.0f},
        {"1e40", kInf},
        {"-1e40", -kInf},
        // Narrowing rounds: up to half a unit above the largest float is still
        // that float (nine digits of FLT_MAX print as 3.40282347e+38).
        {"3.40282347e+38", FLT_MAX},
        {"-3.40282347e38", -FLT_MAX},
        {"3.40282356e38", FLT_MAX},
        {"3.4028236e38", kInf},
        {"-3.4028236e38", -kInf},
        {"1e-60", 0.0f},
        {"-1e-60", -0.0f},
        {"-0", -0.0f},
        // Blanks are the C locale's six; 0xA0 and 0x85 are not blanks.
        {" \t\n\v\f\r1.5", 1.5f},
        {"\xA0" "1.5", 0.0f},
        {"\x85" "1.5", 0.0f},
        // Hexadecimal stops after its "0", keeping the sign; words are not numbers.
        {"0x1p3", 0.0f},
        {"-0x10", -0.0f},
        {"0X10", 0.0f},
        {"infinity", 0.0f},
        {"-inf", 0.0f},
        {"INF", 0.0f},
        {"NaN", 0.0f},
        {"nan(1)", 0.0f},
        {"+-1", 0.0f},
        {"-+1", 0.0f},
        {"-", 0.0f},
        {"   ", 0.0f},
        {"+.", 0.0f},
        // Fraction and exponent forms.
        {"+.5", 0.5f},
        {"-.5e1", -5.0f},
        {".e1", 0.0f},
        {"e5", 0.0f},
        {"1.e2", 100.0f},
        {"1E+2", 100.0f},
        {"1e-2", 0.01f},
        {"1e0001", 10.0f},
        {"12e-1", 1.2f},
        {"1e2.5", 100.0f},
        {"1e 2", 1.0f},
        // Exponents past any range, and double's own overflow and underflow.
        {"1e99999999999999999999", kInf},
        {"-1e99999999999999999999", -kInf},
        {"1e-99999999999999999999", 0.0f},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"-1e-400", -0.0f},
        // Subnormals: float's are kept, double's narrow to zero.
        {"1e-40", 1e-40f},
        {"1.4e-45", 1.4e-45f},
        {"8e-46", 1.4e-45f},
        {"7e-46", 0.0f},
        {"4.9e-324", 0.0f},
        {"2e-324", 0.0f},
        // Long digit strings.
        {kTinyLongText.c_str(), 0.0f},
        {kHugeLongText.c_str(), kInf},
        {kLongZeroPadded.c_str(), 2.5f},
        {"100000000000000000000000000000000000000", 1e38f},
        {"3.14159265358979323846264338327950288419716939937510", 3.14159265f},
        // Read as a double first, then narrowed: the double is 16777217, which
        // narrows to 16777216, where direct rounding to float would give 16777218.
        {"16777217.000000000000000000001", 16777216.0f},
};

// Equal values with the same sign: 0 and -0 are told apart.
::testing::AssertionResult SameFloat(float actual, float expected) {
    // == alone treats 0 and -0 as equal, so the sign bits are compared as well. A NaN never
    // passes, and no case expects one.
    if (actual == expected && std::signbit(actual) == std::signbit(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "read " << actual << (std::signbit(actual) ? " (negative)" : "")
                                         << ", expected " << expected;
}

TEST(TextParseNumbers, StringToFloatReadsDecimalPrefixOnly) {
    for (const FloatCase& c : kFloatCases) {
        // Both forms read only decimal syntax, through a double that is then narrowed to float, as
        // the table's last case shows.
        EXPECT_TRUE(SameFloat(StringToFloat(c.text), c.expected)) << '"' << c.text << '"';
        EXPECT_TRUE(SameFloat(StringToFloat(std::string(c.text)), c.expected)) << '"' << c.text << '"';
    }
    EXPECT_EQ(StringToFloat(static_cast<const char*>(nullptr)), 0.0f);
}

std::u16string Widened(const char* text) {
    std::u16string wide;
    // Each byte is widened as unsigned, so 0xA0 becomes U+00A0 and not a sign-extended unit.
    for (const char* p = text; *p != '\0'; ++p) wide.push_back(static_cast<unsigned char>(*p));
    return wide;
}

bool IsShortAscii(const char* text) {
    // Only texts under 32 bytes and entirely below 0x80 reach the wide readers. Such texts convert
    // byte for byte in every code page tested, and they fit the 31 bytes that survive conversion.
    const std::size_t length = std::strlen(text);
    return length < 32 && std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Restores the process default code page when a test has changed it.
class DefaultCodePageGuard {
public:
    // The constructor saves the setting and the destructor restores it, so a test that leaves
    // early on a failed ASSERT still puts the code page back.
    DefaultCodePageGuard() : saved_(GetDefaultCodePage()) {}
    ~DefaultCodePageGuard() { SetDefaultCodePage(saved_); }

private:
    unsigned saved_;
};

TEST(TextParseNumbers, WideReadersReadAsciiTextsAsTheNarrowReadersDo) {
    DefaultCodePageGuard guard;
    // ASCII reads the same in GBK, UTF-8 and code page 1252, so the results must not depend on the
    // default.
    for (unsigned codePage : {kCodePageGbk, kCodePageUtf8, 1252u}) {
        SetDefaultCodePage(codePage);
        for (const IntCase& c : kIntCases) {
            if (!IsShortAscii(c.text)) continue;
            EXPECT_EQ(WideToInt(Widened(c.text)), c.expected) << '"' << c.text << "\" code page " << codePage;
        }
        for (const FloatCase& c : kFloatCases) {
            if (!IsShortAscii(c.text)) continue;
            EXPECT_TRUE(SameFloat(WideToFloat(Widened(c.text)), c.expected))
                << '"' << c.text << "\" code page " << codePage;
        }
    }
}

TEST(TextParseNumbers, WideReadersStopAtCharactersOutsideAscii) {
    DefaultCodePageGuard guard;
    struct WideCase {
        std::u16string text;
        std::int32_t integer;
        float decimal;
    };
    // A character outside ASCII ends a number just as letters do. So "-2.5" followed by U+00A0
    // reads -2 as an integer, which stops at '.', and -2.5 as a float.
    const WideCase cases[] = {
        {u"12\u4E2D", 12, 12.0f},
        {u"-2.5\u00A0", -2, -2.5f},
        {u"\u00A05", 0, 0.0f},
        {u"\u4E2D5", 0, 0.0f},
        {u"-\u4E2D5", 0, 0.0f},
        {u"\uFF11\uFF12", 0, 0.0f},  // full-width digits are not digits
        // 29 blanks and "12" fill the 31 bytes that survive; what follows is cut.
        {std::u16string(29, u' ') + u"12\u4E2D", 12, 12.0f},
        {std::u16string(29, u' ') + u"1\u4E2D", 1, 1.0f},
    };
    for (unsigned codePage : {kCodePageGbk, kCodePageUtf8}) {
        SetDefaultCodePage(codePage);
        for (const WideCase& c : cases) {
            EXPECT_EQ(WideToInt(c.text), c.integer) << "case " << (&c - cases) << " code page " << codePage;
            EXPECT_EQ(WideToFloat(c.text), c.decimal) << "case " << (&c - cases) << " code page " << codePage;
        }
    }
}

// Texts of blanks, a sign, digits, a fraction and an exponent, some with a
// stray piece. At most 23 digits and a one-digit exponent keep every value
// well within float's range, so the C library is the reference: strtol cut to
// 32 bits, and strtod narrowed to float.
std::string NumberLikeText(std::uint32_t& state) {
    // This is a small linear step whose bits from 8 upward are reduced modulo bound. It is fully
    // determined by state, so a failing text can be reproduced from the same start.
    const auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    static const char kBlanks[] = " \t\n\v\f\r";
    static const char kPieces[] = "+-.eE0123456789x ";
    std::string text;
    // There are up to two blanks, an optional sign, up to 15 integer digits, an optional point, up
    // to 7 fraction digits and an optional exponent of at most one digit. That is 23 digits at
    // most.
    for (std::uint32_t i = next(3); i > 0; --i) text += kBlanks[next(6)];
    if (next(2) != 0) text += next(2) != 0 ? '-' : '+';
    for (std::uint32_t i = next(16); i > 0; --i) text += static_cast<char>('0' + next(10));
    if (next(2) != 0) text += '.';
    for (std::uint32_t i = next(8); i > 0; --i) text += static_cast<char>('0' + next(10));
    if (next(2) != 0) {
        text += next(2) != 0 ? 'e' : 'E';
        if (next(2) != 0) text += next(2) != 0 ? '-' : '+';
        if (next(4) != 0) text += static_cast<char>('0' + next(10));
    }
    // Sometimes a stray piece in the middle or at the end.
    if (next(3) == 0 && !text.empty()) text.insert(next(static_cast<std::uint32_t>(text.size())), 1, kPieces[next(17)]);
    if (next(3) == 0) text += kPieces[next(17)];
    return text;
}

TEST(TextParseNumbers, ReadersAgreeWithTheCLibraryOnGeneratedTexts) {
    // A fixed starting state makes the 20000 texts the same on every run.
    std::uint32_t state = 20240611;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = NumberLikeText(state);
        // strtod would read "0x..." as hexadecimal, which is not decimal syntax.
        if (text.find('x') != std::string::npos) continue;
        const long wide = std::strtol(text.c_str(), nullptr, 10);
        // Where long is wider than 32 bits, strtol keeps the full value, so clamping gives the
        // saturated result the reader must match.
        const std::int32_t expectedInt = static_cast<std::int32_t>(std::clamp<long>(wide, INT32_MIN, INT32_MAX));
        // Narrowing strtod's double matches the reader's own double-then-float rounding, including
        // the double-rounding case in the table.
        const float expectedFloat = static_cast<float>(std::strtod(text.c_str(), nullptr));
        ASSERT_EQ(StringToInt(text), expectedInt) << '"' << text << '"';
        ASSERT_TRUE(SameFloat(StringToFloat(text), expectedFloat)) << '"' << text << '"';
        // Only texts shorter than 32 bytes go to the wide readers, whose conversion keeps 31
        // bytes.
        if (text.size() < 32) {
            const std::u16string widened(text.begin(), text.end());
            ASSERT_EQ(WideToInt(widened), expectedInt) << '"' << text << '"';
            ASSERT_TRUE(SameFloat(WideToFloat(widened), expectedFloat)) << '"' << text << '"';
        }
    }
}

TEST(TextParseNumbers, WideReadersKeepOnlyThirtyOneConvertedBytes) {
    EXPECT_EQ(WideToInt(u" -45x"), -45);
    EXPECT_EQ(WideToInt(std::u16string(u"678")), 678);
    EXPECT_EQ(WideToFloat(u"2.5"), 2.5f);
    EXPECT_EQ(WideToFloat(std::u16string(u"-0.25")), -0.25f);
    EXPECT_EQ(WideToInt(static_cast<const char16_t*>(nullptr)), 0);

    // 29 blanks and "12345": only the first 31 bytes survive the conversion.
    const std::u16string padded = std::u16string(29, u' ') + u"12345";
    // 29 blanks followed by "12345" keep only the first 31 bytes, which are the 29 blanks and
    // "12", so both readers see 12.
    EXPECT_EQ(WideToInt(padded), 12);
    EXPECT_EQ(WideToFloat(padded), 12.0f);
    // Forty digits are still cut to 31 and then saturate.
    EXPECT_EQ(WideToInt(std::u16string(40, u'9')), INT32_MAX);
}

// ---- Vectors, colours, pairs ------------------------------------------------

struct Vector2Case {
    const char* text;
    bool ok;
    float x, y;
};

TEST(TextParseStructured, ParseVector2SkipsEmptyFieldsAndNeedsTwoTokens) {
    // Commas split the text and empty fields are skipped. The first two tokens are read as floats,
    // non-numeric tokens read 0 and extra tokens are ignored. With fewer than two tokens the call
    // returns false.
    const Vector2Case cases[] = {
        {"1.5,2", true, 1.5f, 2.0f},
        {",1,,2,", true, 1.0f, 2.0f},
        {"1,2,3", true, 1.0f, 2.0f},
        {" 3 , -4 ", true, 3.0f, -4.0f},
        {"a,b", true, 0.0f, 0.0f},
        {"1.5", false, 0, 0},
        {",,,", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Vector2Case& c : cases) {
        // A sentinel shows that a failed parse leaves the output unchanged.
        Vector2 v{-9.0f, -9.0f};
        EXPECT_EQ(ParseVector2(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v.x, c.x) << '"' << c.text << '"';
            EXPECT_EQ(v.y, c.y) << '"' << c.text << '"';
        } else {
            EXPECT_EQ(v.x, -9.0f) << "output touched for \"" << c.text << '"';
            EXPECT_EQ(v.y, -9.0f) << "output touched for \"" << c.text << '"';
        }
    }
    Vector2 v{-9.0f, -9.0f};
    EXPECT_FALSE(ParseVector2(nullptr, v));
}

TEST(TextParseStructured, ParsersRefuseTextsOf256BytesOrMore) {
    // "1,2,3," padded with filler to exactly 255 bytes, then to 256.
    std::string text = "1,2,3,";
    // The text is padded to exactly 255 bytes. The filler after "1,2,3," forms a fourth token that
    // ParseVector3 ignores.
    text.append(255 - text.size(), 'x');
    ASSERT_EQ(text.size(), 255u);

    Vector3 v3{7, 7, 7};
    ASSERT_TRUE(ParseVector3(text.c_str(), v3));
    EXPECT_EQ(v3.x, 1.0f);
    EXPECT_EQ(v3.y, 2.0f);
    EXPECT_EQ(v3.z, 3.0f);

    text.push_back('x');
    v3 = Vector3{7, 7, 7};
    // At 256 bytes every parser refuses the text and leaves its output unchanged, as shown by v3.x
    // staying 7 and colour staying 5.
    EXPECT_FALSE(ParseVector3(text.c_str(), v3));
    EXPECT_EQ(v3.x, 7.0f);
    Vector2 v2{};
    EXPECT_FALSE(ParseVector2(text.c_str(), v2));
    Vector4 v4{};
    EXPECT_FALSE(ParseVector4((text + ",4").c_str(), v4));
    std::uint32_t colour = 5;
    EXPECT_FALSE(ParseColor(("1,2,3,4," + text).c_str(), colour));
    EXPECT_EQ(colour, 5u);

    const std::string pair = "12.34" + std::string(251, ' ');
    ASSERT_EQ(pair.size(), 256u);
    EXPECT_EQ(ParseDottedPair(pair).first, 0);
    // At 256 bytes the dotted pair reads as 0. Cut to 255 bytes, the same text gives 12.
    EXPECT_EQ(ParseDottedPair(pair.substr(0, 255)).first, 12);
}

TEST(TextParseStructured, ParseVector4ReadsFourComponentsInOrder) {
    Vector4 v{};
    // "3e1" reads as 30, and the fifth token is ignored.
    ASSERT_TRUE(ParseVector4("1,-2.5,3e1,0.25,99", v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.5f);
    EXPECT_EQ(v.z, 30.0f);
    EXPECT_EQ(v.w, 0.25f);
    // With three tokens the call fails, and v keeps the x from the previous successful call.
    EXPECT_FALSE(ParseVector4("1,2,3", v));
    EXPECT_EQ(v.x, 1.0f);
}

struct ColorCase {
    const char* text;
    bool ok;
    std::uint32_t expected;
};

TEST(TextParseStructured, ParseColorPutsFirstNumberInTheHighByte) {
    // Each of four tokens keeps only its low byte, so 256 gives 0 and -1 gives 0xFF. The first
    // token fills bits 24..31. Empty fields are skipped and a fifth token is ignored.
    const ColorCase cases[] = {
        {"255,0,0,255", true, 0xFF0000FFu},
        {"17,34,51,68", true, 0x11223344u},
        {"256,1,2,3", true, 0x00010203u},
        {"-1,0,0,0", true, 0xFF000000u},
        {"1, 2 ,,3,4,5", true, 0x01020304u},
        {"1,2,3", false, 0},
    };
    for (const ColorCase& c : cases) {
        // Only a successful parse may overwrite this sentinel.
        std::uint32_t colour = 0xDEADBEEFu;
        EXPECT_EQ(ParseColor(c.text, colour), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(colour, c.ok ? c.expected : 0xDEADBEEFu) << '"' << c.text << '"';
    }
}

struct PairCase {
    const char* text;
    std::int32_t first, second;
};

TEST(TextParseStructured, ParseDottedPairNeedsTextAfterTheFirstDot) {
    // Leading dots are skipped and the first integer ends at the next dot. The second integer is
    // read from the raw rest, so "1..2" reads ".2" as 0. With nothing after the dot, as in "10."
    // or "7", both parts are 0.
    const PairCase cases[] = {
        {"12.34", 12, 34},
        {"3.14", 3, 14},
        {"1.2.3", 1, 2},
        {"-3.-4", -3, -4},
        {"..4.5", 4, 5},
        // The second part is the raw rest of the text, dots included.
        {"1..2", 1, 0},
        {"7", 0, 0},
        {".5", 0, 0},
        {"10.", 0, 0},
        {"...", 0, 0},
        {"", 0, 0},
    };
    for (const PairCase& c : cases) {
        const DottedPair pair = ParseDottedPair(c.text);
        EXPECT_EQ(pair.first, c.first) << '"' << c.text << '"';
        EXPECT_EQ(pair.second, c.second) << '"' << c.text << '"';
        // Every text here is ASCII, so widening each byte gives the same characters, and the wide
        // parser must agree with the narrow one.
        const std::u16string wide(c.text, c.text + std::strlen(c.text));
        const DottedPair widePair = WideParseDottedPair(wide);
        EXPECT_EQ(widePair.first, c.first) << "wide \"" << c.text << '"';
        EXPECT_EQ(widePair.second, c.second) << "wide \"" << c.text << '"';
    }
    EXPECT_EQ(ParseDottedPair(static_cast<const char*>(nullptr)).first, 0);
    EXPECT_EQ(WideParseDottedPair(static_cast<const char16_t*>(nullptr)).first, 0);
}

TEST(TextParseStructured, WideDottedPairHasNoLengthRefusal) {
    const std::u16string longText = u"5.6" + std::u16string(300, u' ');
    const DottedPair pair = WideParseDottedPair(longText);
    EXPECT_EQ(pair.first, 5);
    EXPECT_EQ(pair.second, 6);

    // The conversion buffer keeps 255 bytes: a 256th byte is cut off.
    const std::u16string fits = std::u16string(252, u' ') + u"5.6";
    // 252 blanks plus "5.6" make 255 bytes, which fits whole. With 253 blanks the '6' is cut off,
    // and "5." alone gives 0 and 0.
    EXPECT_EQ(WideParseDottedPair(fits).second, 6);
    const std::u16string cut = std::u16string(253, u' ') + u"5.6";
    EXPECT_EQ(WideParseDottedPair(cut).first, 0) << "only \"5.\" survives, with no second part";
}

// The caller's strtok position is taken first. Four calls to the parsers follow, and the caller's
// strtok must still continue with "two" and "three".
TEST(TextParseStructured, TokenisingLeavesTheCallersStrtokPositionAlone) {
    char words[] = "one two three";
    const char* first = std::strtok(words, " ");
    ASSERT_STREQ(first, "one");

    Vector2 v{};
    EXPECT_TRUE(ParseVector2("1,2", v));
    std::uint32_t colour = 0;
    EXPECT_TRUE(ParseColor("1,2,3,4", colour));
    EXPECT_EQ(ParseDottedPair("8.9").second, 9);
    EXPECT_EQ(FindTokenIndex("a b c", "c"), 2);

    EXPECT_STREQ(std::strtok(nullptr, " "), "two");
    EXPECT_STREQ(std::strtok(nullptr, " "), "three");
}

// ---- Trimming and splitting -------------------------------------------------

struct TrimCase {
    const char* source;
    std::size_t destSize;
    const char* expected;
};

TEST(TextParseSplit, TrimCopyCutsToTheDestinationAndTerminates) {
    // Spaces and tabs are trimmed from both ends, but a newline is not, as " x\n " gives "x\n".
    // The trimmed text is cut to fit destSize including its terminator: "a b" into 3 bytes becomes
    // "a ". The return value is the number of bytes copied.
    const TrimCase cases[] = {
        {"\t a b \t", 10, "a b"},
        {"\t a b \t", 3, "a "},
        {"abc", 1, ""},
        {"   \t ", 10, ""},
        {"", 4, ""},
        {" x\n ", 10, "x\n"},
    };
    for (const TrimCase& c : cases) {
        // Guard bytes after the destination size must never be written.
        char buffer[16];
        // '#' guard bytes past destSize must still be there after the call.
        std::memset(buffer, '#', sizeof buffer);
        const std::size_t copied = TrimCopy(c.source, buffer, c.destSize);
        EXPECT_STREQ(buffer, c.expected) << '"' << c.source << "\" into " << c.destSize;
        EXPECT_EQ(copied, std::strlen(c.expected)) << '"' << c.source << '"';
        for (std::size_t i = c.destSize; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << "wrote past " << c.destSize << " bytes for \"" << c.source << '"';
        }
    }
}

TEST(TextParseSplit, TrimCopyHonoursSourceLengthAndEmptyDestination) {
    char buffer[8] = "keep";
    // A source length of 4 limits the source to "  ab", which trims to the 2 bytes "ab".
    EXPECT_EQ(TrimCopy("  ab  cd", 4, buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "ab");

    std::strcpy(buffer, "keep");
    // With a destination size of 0 nothing is written. A null source writes the empty text and
    // returns 0.
    EXPECT_EQ(TrimCopy(" ab ", buffer, 0), 0u);
    EXPECT_STREQ(buffer, "keep");

    EXPECT_EQ(TrimCopy(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

struct SplitCase {
    const char* text;
    std::size_t capacity;
    std::vector<std::string> expected;
};

TEST(TextParseSplit, SplitInPlaceStoresUpToCapacityPieces) {
    // Each comma becomes a NUL and each piece start is stored, up to the capacity. Empty text
    // gives one empty piece and capacity 0 gives none.
    const SplitCase cases[] = {
        {"a,b,,c", 8, {"a", "b", "", "c"}},
        {"a,", 8, {"a", ""}},
        {",", 8, {"", ""}},
        {"", 4, {""}},
        {"x,y,z", 2, {"x", "y"}},
        {"x,y,z", 1, {"x"}},
        {"x,y,z", 0, {}},
    };
    for (const SplitCase& c : cases) {
        std::string text = c.text;
        // Eight slots cover the largest capacity in the table.
        char* pieces[8] = {};
        const std::size_t count = SplitInPlace(&text[0], pieces, c.capacity);
        ASSERT_EQ(count, c.expected.size()) << '"' << c.text << "\" capacity " << c.capacity;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::string(pieces[i]), c.expected[i]) << '"' << c.text << "\" piece " << i;
        }
        if (c.capacity > 0) {
            // Even when pieces beyond the capacity are dropped, every comma in the text has been
            // replaced.
            EXPECT_EQ(text.find(','), std::string::npos) << "a comma survived in \"" << c.text << '"';
        }
    }
}

TEST(TextParseSplit, SplitToListKeepsEmptyPiecesAndReplacesTheList) {
    // The list is cleared first, so "old" and "entries" never survive. Empty pieces are kept and
    // the piece count is returned.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {""}},
        {"a,", {"a", ""}},
        {"a,b,,c", {"a", "b", "", "c"}},
        {",x", {"", "x"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list = {"old", "entries"};
        EXPECT_EQ(SplitToList(c.first, list), c.second.size()) << '"' << c.first << '"';
        EXPECT_EQ(list, c.second) << '"' << c.first << '"';
    }

    // Beyond the inline scratch size.
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += std::to_string(i) + ",";
    std::vector<std::string> list;
    // 200 numbers, each followed by a comma, give 201 pieces, and the last one is empty.
    ASSERT_EQ(SplitToList(longText.c_str(), list), 201u);
    EXPECT_EQ(list[0], "0");
    EXPECT_EQ(list[199], "199");
    EXPECT_EQ(list[200], "");
}

TEST(TextParseSplit, FindTokenIndexMatchesWholeWordsExactly) {
    // The list is split at spaces, and a run of spaces counts as one separator, so "gamma" is
    // index 2. Matching is whole-token and case-sensitive. An empty needle or one containing a
    // space never matches, and -1 means not found.
    const std::pair<const char*, int> cases[] = {
        {"alpha", 0}, {"gamma", 2}, {"Beta", -1}, {"gam", -1}, {"", -1}, {"alpha beta", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindTokenIndex("  alpha beta  gamma ", c.first), c.second) << '"' << c.first << '"';
    }
    EXPECT_EQ(FindTokenIndex("", "a"), -1);
    EXPECT_EQ(FindTokenIndex(nullptr, "a"), -1);

    EXPECT_EQ(WideFindTokenIndex(u"alpha beta  gamma", u"gamma"), 2);
    EXPECT_EQ(WideFindTokenIndex(u"alpha beta  gamma", u"Beta"), -1);
    EXPECT_EQ(WideFindTokenIndex(u"\u4E2D \u6587", u"\u6587"), 1);

    // Lists longer than the inline scratch size.
    std::string list;
    std::u16string wideList;
    for (int i = 0; i < 150; ++i) {
        list += "w" + std::to_string(i) + " ";
        // The wide list is the same ASCII text widened one char at a time.
        for (char ch : "w" + std::to_string(i) + " ") wideList += static_cast<char16_t>(ch);
    }
    EXPECT_EQ(FindTokenIndex(list.c_str(), "w149"), 149);
    EXPECT_EQ(WideFindTokenIndex(wideList.c_str(), u"w120"), 120);
}

// ---- Code-page conversion -------------------------------------------------

TEST(TextParseCodePage, MultiByteToWideConvertsOrTruncatesAndTerminates) {
    char16_t buffer[8];
    // Sizes are given in bytes, not units, so this 8-unit buffer is passed as 16.
    EXPECT_EQ(std::u16string(MultiByteToWide(kGbkChineseText, buffer, sizeof buffer, kCodePageGbk)),
              u"\u4E2D\u6587");
    EXPECT_EQ(std::u16string(MultiByteToWide("\xE4\xB8\xAD", buffer, sizeof buffer, kCodePageUtf8)), u"\u4E2D");
    EXPECT_EQ(std::u16string(MultiByteToWide(kGbkChineseText, buffer, sizeof buffer, kCodePageDefault)),
              u"\u4E2D\u6587");

    // Ten characters into four units: three survive and a terminator.
    char16_t small[6];
    std::fill(std::begin(small), std::end(small), u'#');
    // Four units hold three characters and the terminator. small[4] stays '#' and the buffer
    // pointer is returned.
    EXPECT_EQ(MultiByteToWide("abcdefghij", small, 4 * sizeof(char16_t), kCodePageGbk), small);
    EXPECT_EQ(std::u16string(small), u"abc");
    EXPECT_EQ(small[4], u'#');

    // No room for a single unit: nothing is written.
    small[0] = u'#';
    // A 1-byte size holds no whole unit, so the buffer is not touched.
    MultiByteToWide("abc", small, 1, kCodePageGbk);
    EXPECT_EQ(small[0], u'#');

    // An unknown code page or a null source leaves the empty text.
    MultiByteToWide("abc", buffer, sizeof buffer, 99999);
    EXPECT_EQ(buffer[0], u'\0');
    MultiByteToWide(nullptr, buffer, sizeof buffer, kCodePageGbk);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(TextParseCodePage, WideToMultiByteConvertsOrTruncatesAndTerminates) {
    char buffer[16];
    EXPECT_STREQ(WideToMultiByte(u"\u4E2D\u6587", buffer, sizeof buffer, kCodePageGbk), kGbkChineseText);
    EXPECT_STREQ(WideToMultiByte(u"\u4E2D", buffer, sizeof buffer, kCodePageUtf8), "\xE4\xB8\xAD");
    // A character GBK lacks (Thai ko kai) becomes the default character.
    EXPECT_STREQ(WideToMultiByte(u"a\u0E01b", buffer, sizeof buffer, kCodePageGbk), "a?b");

    char small[8];
    std::memset(small, '#', sizeof small);
    // The size is in bytes: 4 hold "abc" and the terminator, and small[4] keeps its guard.
    EXPECT_EQ(WideToMultiByte(u"abcdefghij", small, 4, kCodePageGbk), small);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(small[4], '#');

    small[0] = '#';
    // A size of 0 writes nothing, not even a terminator.
    WideToMultiByte(u"abc", small, 0, kCodePageGbk);
    EXPECT_EQ(small[0], '#');

    WideToMultiByte(u"abc", buffer, sizeof buffer, 99999);
    EXPECT_STREQ(buffer, "");
}

TEST(TextParseCodePage, SizeFunctionsCountBytesWithTerminator) {
    // The size in bytes includes the terminator: "abc" needs 4 units, which is 8 bytes. The two
    // GBK characters need 3 units, which is 6 bytes, and empty text needs 2.
    EXPECT_EQ(MultiByteToWideSize("abc", kCodePageGbk), 8u);
    EXPECT_EQ(MultiByteToWideSize(kGbkChineseText, kCodePageGbk), 6u);
    EXPECT_EQ(MultiByteToWideSize("", kCodePageGbk), 2u);
    // Narrow sizes add one byte for the terminator: 2 + 2 + 1 = 5 in GBK and 3 + 3 + 1 = 7 in
    // UTF-8. An unknown code page gives 0.
    EXPECT_EQ(WideToMultiByteSize(u"\u4E2D\u6587", kCodePageGbk), 5u);
    EXPECT_EQ(WideToMultiByteSize(u"\u4E2D\u6587", kCodePageUtf8), 7u);
    EXPECT_EQ(MultiByteToWideSize("abc", 99999), 0u);
    EXPECT_EQ(WideToMultiByteSize(u"abc", 99999), 0u);
}

// ---- Formatting -------------------------------------------------------------

TEST(TextParseFormat, FormatTextCutsAtTheBufferSize) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    // With size 8, "abcdef-12" is cut to seven characters and a terminator. The return value is 7,
    // the count actually written, not the full length.
    EXPECT_EQ(FormatText(buffer, 8, "%s-%d", "abcdef", 12), 7);
    EXPECT_STREQ(buffer, "abcdef-");
    for (std::size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;

    EXPECT_EQ(FormatText(buffer, sizeof buffer, "%d:%s", 5, "ok"), 4);
    EXPECT_STREQ(buffer, "5:ok");

    buffer[0] = '#';
    // Size 0 returns 0 and leaves the buffer untouched.
    EXPECT_EQ(FormatText(buffer, 0, "%d", 1), 0);
    EXPECT_EQ(buffer[0], '#');

    const std::string longWord(1000, 'w');
    // The string form grows to fit, so a 1000-character argument comes back whole.
    const std::string formatted = FormatTextString("<%s|%d>", longWord.c_str(), -3);
    EXPECT_EQ(formatted, "<" + longWord + "|-3>");
    EXPECT_EQ(FormatTextString("%s", ""), "");
}

}  // namespace
