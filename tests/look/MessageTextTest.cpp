// AddWideText, compiled into this program with the utility library whose
// default code page it reads: every text must come out as the general
// conversion gives it, whether or not a shortcut applies to the code page.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CVarList.h"
#include "CodePage.h"
#include "TextConversion.h"
#include "look/MessageText.h"

namespace {

class DefaultCodePage : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { SetDefaultCodePage(GetParam()); }
    void TearDown() override { SetDefaultCodePage(0); }

    // What AddWideText appends, against what the general conversion gives.
    static void ExpectGeneralConversion(const std::string& text, const std::string& what) {
        CVarList message;
        ASSERT_TRUE(AddWideText(message, text.c_str()));
        ASSERT_EQ(message.GetCount(), 1u);
        EXPECT_EQ(std::u16string(message.GetWideStr(0)), ToWideText(text, 0)) << what;
    }
};

TEST_P(DefaultCodePage, TextsOfEveryShapeConvertAsTheGeneralConversionDoes) {
    const std::string ascii = "<Player Model=\"5\" Name=\"A & B\" />";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"ASCII only", ascii},
        {"control bytes", "\x01\t\x1a\x1c\x7f"},
        {"GBK only", "\xc7\xe0\xc1\xfa\xb1\xa4"},
        {"ASCII around GBK", ascii + "\xc7\xe0\xc1\xfa" + ascii},
        {"a trail byte in the ASCII range, last", "Name=\x81\x40"},
        {"a trail byte in the ASCII range, then ASCII", "Name=\x81\x40; Level=5"},
        {"a lead byte at the end", "Level=5\x81"},
        {"a lead byte before ASCII", "\x81" "abc"},
        {"the euro byte", "Price=\x80" "5"},
        {"invalid bytes", "a\xff\xfe" "b"},
        {"UTF-8", "caf\xc3\xa9 \xe9\xbe\x99 ok"},
        {"a truncated UTF-8 sequence", "caf\xc3"},
        {"just under the stack room", std::string(2046, 'x') + "\xc7\xe0"},
        {"longer than the stack room", std::string(3000, 'x') + "\xc7\xe0" + std::string(100, 'y')},
    };
    for (const auto& c : cases) ExpectGeneralConversion(c.text, c.what);
}

TEST_P(DefaultCodePage, RandomTextsConvertAsTheGeneralConversionDoes) {
    // Mostly ASCII with high bytes here and there, as item texts are.
    std::mt19937 random(20500);
    std::uniform_int_distribution<int> length(1, 300);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> ascii(0x20, 0x7e);
    for (int n = 0; n < 300; ++n) {
        std::string text(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : text) c = static_cast<char>(random() % 8 == 0 ? byte(random) : ascii(random));
        ExpectGeneralConversion(text, "random text " + std::to_string(n));
    }
}

// GBK and UTF-8, and code pages that read bytes below 0x80 otherwise:
// EBCDIC, UTF-7 (a "+" starts a shifted run), Shift-JIS (its table swaps
// three control codes) and GB18030 (four-byte characters carry digits).
INSTANTIATE_TEST_SUITE_P(CodePages, DefaultCodePage,
                         ::testing::Values(kCodePageGbk, kCodePageUtf8, 37u, 65000u, 932u, 54936u));

TEST(AddWideText, NullTextAddsTheEmptyText) {
    CVarList message;
    ASSERT_TRUE(AddWideText(message, nullptr));
    EXPECT_EQ(std::u16string(message.GetWideStr(0)), u"");
}

}  // namespace
