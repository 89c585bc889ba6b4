/*
 * Checks CResultName, which keeps a name in an inline buffer of kInlineUnits units until a name no
 * longer fits, then moves it to a heap buffer that later names reuse while they fit. Each test
 * sets names through SetName and reads back the text, length, buffer kind, capacity and buffer
 * address.
 */
#include "IResultName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds n units cycling through 26 letters from first, so Name(3) is "abc" and unit 26 of a
// longer name is first again.
std::u16string Name(std::size_t n, char16_t first = u'a')
{
    std::u16string out(n, u'x');
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char16_t>(first + i % 26);
    }
    return out;
}

TEST(CResultName, FreshObjectHoldsTheEmptyNameInline)
{
    CResultName name;
    ASSERT_NE(name.GetName(), nullptr);
    EXPECT_EQ(name.GetName()[0], u'\0');
    EXPECT_EQ(name.GetLength(), 0u);
    EXPECT_TRUE(name.IsInline());
    EXPECT_EQ(name.GetCapacity(), CResultName::kInlineUnits);
}

TEST(CResultName, BufferFollowsTheNamesSetInTurn)
{
    // Each step sets a name of the given length on the same object.
    struct Step {
        std::size_t length;
        bool inlineAfter;
        std::size_t capacityAfter;
        bool sameBuffer;  // the text went into the buffer already active
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Each move to the heap expects a capacity of length * 2 + 2, e.g. 128 gives 258 and 300 gives
    // 602. A 257-unit name still fits 258 with its terminator, so only 258 forces a new buffer,
    // and the heap buffer is kept even for the empty name.
    const Case cases[] = {
        {"short names stay inline", {{0, true, 128, true}, {5, true, 128, true}, {127, true, 128, true}}},
        {"128 units move to the heap", {{128, false, 258, false}}},
        {"a shorter name reuses the heap buffer", {{200, false, 402, false}, {10, false, 402, true}}},
        {"a name that fills the heap buffer grows it", {{128, false, 258, false}, {257, false, 258, true},
                                                         {258, false, 518, false}}},
        {"an inline name after heap keeps the heap", {{300, false, 602, false}, {0, false, 602, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CResultName name;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.length);
            // The first letter depends on the length, so successive names in one case differ.
            const std::u16string text = Name(step.length, static_cast<char16_t>(u'a' + step.length % 7));
            // Taken before SetName so the step can tell whether the text was written in place.
            const char16_t* before = name.GetName();
            name.SetName(text.c_str());
            EXPECT_EQ(std::u16string(name.GetName()), text);
            EXPECT_EQ(name.GetLength(), step.length);
            EXPECT_EQ(name.IsInline(), step.inlineAfter);
            EXPECT_EQ(name.GetCapacity(), step.capacityAfter);
            EXPECT_EQ(name.GetName() == before, step.sameBuffer);
        }
    }
}

TEST(CResultName, NullNameSetsTheEmptyName)
{
    // 20 units end inline and 400 on the heap, so null is checked from both buffers.
    for (std::size_t length : {std::size_t{20}, std::size_t{400}}) {
        SCOPED_TRACE(length);
        CResultName name;
        name.SetName(Name(length).c_str());
        name.SetName(nullptr);
        ASSERT_NE(name.GetName(), nullptr);
        EXPECT_EQ(name.GetName()[0], u'\0');
        EXPECT_EQ(name.GetLength(), 0u);
    }
}

TEST(CResultName, NameMayComeFromItsOwnBuffer)
{
    for (std::size_t length : {std::size_t{50}, std::size_t{300}}) {
        SCOPED_TRACE(length);
        const std::u16string text = Name(length);
        CResultName name;
        name.SetName(text.c_str());
        name.SetName(name.GetName());
        EXPECT_EQ(std::u16string(name.GetName()), text);
        // The source lies inside the buffer being written, so SetName must read it before
        // overwriting or freeing; 50 covers the inline buffer and 300 the heap one.
        name.SetName(name.GetName() + 3);  // overlaps the text it replaces
        EXPECT_EQ(std::u16string(name.GetName()), text.substr(3));
    }
}

}  // namespace
