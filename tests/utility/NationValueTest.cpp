#include "NationValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVarList.h"
#include "KernelUtilPropertyKernel.h"

namespace {

std::vector<std::string> Split(const char* text, const char* delimiters, std::uint32_t maxCount) {
    CVarList list;
    SplitText(list, text, delimiters, maxCount);
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(list.GetType(i), VARKIND_STRING);
        pieces.push_back(list.GetString(i));
    }
    return pieces;
}

TEST(NationValueSplit, PiecesBetweenDelimiters) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        const char* delimiters;
        std::uint32_t maxCount;
        V pieces;
    } cases[] = {
        {";a;;b", ";", 0, V{"a", "b"}},
        {"a;b;c", ";", 0, V{"a", "b", "c"}},
        {"a, b,c", ", ", 0, V{"a", "b", "c"}},    // any character of the set
        {"abc", ";", 0, V{"abc"}},
        {"a;", ";", 0, V{"a"}},                    // no empty last piece
        {";;;", ";", 0, V{}},
        {"", ";", 0, V{}},
        {nullptr, ";", 0, V{}},
        {"a;b", "", 0, V{"a;b"}},
        {"a;b", nullptr, 0, V{"a;b"}},
        // A limit on the cutting passes leaves the rest whole.
        {"a;b;c;d", ";", 1, V{"a", "b;c;d"}},
        {"a;b;c;d", ";", 2, V{"a", "b", "c;d"}},
        {"a;b;c;d", ";", 9, V{"a", "b", "c", "d"}},
        // A delimiter at the start uses up a pass without a piece.
        {";a;b;c", ";", 1, V{"a;b;c"}},
        {";;a;b", ";", 2, V{"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.delimiters, c.maxCount), c.pieces)
            << (c.text ? c.text : "(null)") << " max " << c.maxCount;
    }
}

TEST(NationValueSplit, AppendsAfterExistingEntries) {
    CVarList list;
    list.AddInt(7);
    SplitText(list, "x;y", ";", 0);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetInt(0), 7);
    EXPECT_STREQ(list.GetString(1), "x");
    EXPECT_STREQ(list.GetString(2), "y");
}

TEST(NationValue, ValueForTheObjectsNation) {
    const struct {
        const char* text;
        int nation;
        int value;
    } cases[] = {
        {"500", 3, 500},
        {" -7x", 3, -7},                    // one number for every nation, read like atoi
        {"100,1;200,2;300,3", 2, 200},
        {"100,1;200,2;300,3", 3, 300},
        {"100,1;200,2;300,3", 4, -1},
        {"100,2;200,2", 2, 100},            // the first entry wins
        {"100;200,2", 0, 100},              // no comma: nation 0
        {"100;200,2", 2, 200},
        {"abc,1;5,2", 1, 0},                // a value that is no number reads as 0
        {";;100,1;", 1, 100},
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        PropertyKernel kernel;
        const ObjectId player(1, 9);
        kernel.Add(player, "Nation", 2).i = c.nation;
        EXPECT_EQ(GetNationValue(&kernel, c.text, player), c.value)
            << (c.text ? c.text : "(null)") << " nation " << c.nation;
    }
}

}  // namespace
