/*
 * Tests the helpers that evaluate a relation or an update named by a short operator string.
 * CompareInt, CompareFloat, CompareString and CompareWideString return whether the relation holds,
 * and they return false for any operator not in their set, including padded, partial or null ones.
 * ApplyIntOperator and ApplyFloatOperator change a target in place by "=", "+", "-", "*" or "/"
 * and report whether they applied it. Each case table pairs inputs with expected outcomes and
 * streams the operands into failure messages.
 */
#include "OperatorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The 32-bit extremes probe ordering across the whole signed range, as well as the wrapping and
// division edge cases of the apply tests.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct IntCompareCase {
    std::int32_t a;
    std::int32_t b;
    const char* op;
    bool expected;
};

// Each relation is checked once where it holds and once where it fails. kMin < kMax shows the
// comparison is signed over the full range, and "=", "<>", "===" and " ==" show that only exact
// operator spellings count.
TEST(OperatorTextCompare, IntegersByEveryOperator) {
    const IntCompareCase cases[] = {
        {3, 3, "==", true},   {3, 4, "==", false},  {4, 3, ">=", true},  {3, 3, ">=", true},
        {2, 3, ">=", false},  {3, 4, "<=", true},   {4, 3, "<=", false}, {4, 3, ">", true},
        {3, 3, ">", false},   {3, 4, "<", true},    {3, 3, "<", false},  {3, 4, "!=", true},
        {3, 3, "!=", false},  {kMin, kMax, "<", true}, {-1, 0, "<", true},
        // Unknown, partial or padded operators match nothing.
        {3, 4, "<>", false},  {3, 3, "=", false},   {3, 3, "", false},   {3, 3, " ==", false},
        {3, 3, "===", false}, {3, 3, nullptr, false},
    };
    for (const auto& c : cases) {
        // A null operator is printed as "(null)" because streaming a null char pointer into the
        // message would be undefined.
        EXPECT_EQ(CompareInt(c.a, c.b, c.op), c.expected)
            << c.a << " " << (c.op ? c.op : "(null)") << " " << c.b;
    }
}

// Every ordered relation involving NaN is false on either side, while "!=" is true even for NaN
// against itself, as IEEE comparison gives. Negative zero equals zero.
TEST(OperatorTextCompare, FloatsWithNotANumber) {
    const float nan = std::nanf("");
    EXPECT_TRUE(CompareFloat(2.5f, 2.5f, "=="));
    EXPECT_TRUE(CompareFloat(2.5f, 2.0f, ">"));
    EXPECT_FALSE(CompareFloat(2.0f, 2.5f, ">="));
    EXPECT_TRUE(CompareFloat(-0.0f, 0.0f, "=="));
    for (const char* op : {"==", ">=", "<=", ">", "<"}) {
        EXPECT_FALSE(CompareFloat(nan, 1.0f, op)) << op;
        EXPECT_FALSE(CompareFloat(1.0f, nan, op)) << op;
    }
    EXPECT_TRUE(CompareFloat(nan, 1.0f, "!="));
    EXPECT_TRUE(CompareFloat(nan, nan, "!="));
    EXPECT_FALSE(CompareFloat(1.0f, 1.0f, "<>"));
}

struct TextCompareCase {
    const char* a;
    const char* b;
    const char* op;
    bool expected;
};

// Byte texts compare like unsigned memory, so a shorter prefix sorts first ("ab" < "abc"). A null
// pointer behaves as the empty text, so null == "" and null < "a".
TEST(OperatorTextCompare, NarrowTextsByUnsignedBytes) {
    const TextCompareCase cases[] = {
        {"abc", "abd", "<", true},
        {"ab", "abc", "<=", true},
        {"ab", "abc", "==", false},
        {"abc", "ab", ">", true},
        {"abc", "abc", "==", true},
        {"abc", "abc", "!=", false},
        {"", "", "==", true},
        {"", "a", "<", true},
        // A byte above 0x7F sorts after ASCII (unsigned comparison).
        {"\xB0\xA1", "z", ">", true},
        {"a", "b", "<>", false},
        {nullptr, "", "==", true},
        {nullptr, "a", "<", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareString(c.a, c.b, c.op), c.expected)
            << (c.a ? c.a : "(null)") << " " << c.op << " " << (c.b ? c.b : "(null)");
    }
}

// Wide texts compare by unsigned 16-bit unit, and a null pointer again stands for the empty text.
TEST(OperatorTextCompare, WideTextsBySixteenBitUnits) {
    EXPECT_TRUE(CompareWideString(u"abc", u"abd", "<"));
    EXPECT_TRUE(CompareWideString(u"ab", u"abc", "<="));
    EXPECT_FALSE(CompareWideString(u"ab", u"abc", "=="));
    EXPECT_TRUE(CompareWideString(u"\u4E2D", u"\u4E2D", "=="));
    // U+FF01 is above U+4E2D as an unsigned unit.
    EXPECT_TRUE(CompareWideString(u"\uFF01", u"\u4E2D", ">"));
    EXPECT_TRUE(CompareWideString(nullptr, u"", ">="));
    EXPECT_FALSE(CompareWideString(u"a", u"a", "<>"));
}

struct ApplyIntCase {
    std::int32_t target;
    std::int32_t operand;
    const char* op;
    bool applied;
    std::int32_t result;
};

// "%" and relation operators are refused and leave the target as it was. -7 / 2 gives -3 because
// the quotient truncates toward zero. kMin / -1 is refused because 2^31 does not fit in 32 bits.
// Wrapping works as kMax + 1 giving kMin, and 65536 * 65536 = 2^32 giving 0.
TEST(OperatorTextApply, IntegerOperators) {
    const ApplyIntCase cases[] = {
        {7, 2, "=", true, 2},
        {7, 2, "+", true, 9},
        {7, 2, "-", true, 5},
        {7, 3, "*", true, 21},
        {7, 2, "/", true, 3},
        {-7, 2, "/", true, -3},  // truncates toward zero
        {7, 2, "%", false, 7},
        {7, 2, "==", false, 7},
        {7, 2, "", false, 7},
        {7, 2, nullptr, false, 7},
        // No defined quotient: refused, target kept.
        {7, 0, "/", false, 7},
        {kMin, -1, "/", false, kMin},
        {kMin, 1, "/", true, kMin},
        // Overflow wraps around instead of being undefined.
        {kMax, 1, "+", true, kMin},
        {kMin, 1, "-", true, kMax},
        {65536, 65536, "*", true, 0},
    };
    for (const auto& c : cases) {
        // Each case works on its own copy, and the second check confirms that refused operators
        // leave that copy unchanged.
        std::int32_t target = c.target;
        EXPECT_EQ(ApplyIntOperator(target, c.operand, c.op), c.applied)
            << c.target << " " << (c.op ? c.op : "(null)") << " " << c.operand;
        EXPECT_EQ(target, c.result) << c.target << " " << (c.op ? c.op : "(null)") << " " << c.operand;
    }
}

TEST(OperatorTextApply, FloatOperators) {
    struct Case {
        float target;
        float operand;
        const char* op;
        bool applied;
        float result;
    };
    const Case cases[] = {
        {1.5f, 2.0f, "=", true, 2.0f}, {1.5f, 2.0f, "+", true, 3.5f}, {1.5f, 2.0f, "-", true, -0.5f},
        {1.5f, 2.0f, "*", true, 3.0f}, {1.5f, 2.0f, "/", true, 0.75f}, {1.5f, 2.0f, "^", false, 1.5f},
    };
    for (const auto& c : cases) {
        float target = c.target;
        EXPECT_EQ(ApplyFloatOperator(target, c.operand, c.op), c.applied) << c.op;
        EXPECT_FLOAT_EQ(target, c.result) << c.op;
    }
    // Unlike the integer form, float division by zero is applied: 1 / 0 gives infinity and 0 / 0
    // gives NaN.
    float target = 1.0f;
    EXPECT_TRUE(ApplyFloatOperator(target, 0.0f, "/"));
    EXPECT_TRUE(std::isinf(target));
    target = 0.0f;
    EXPECT_TRUE(ApplyFloatOperator(target, 0.0f, "/"));
    EXPECT_TRUE(std::isnan(target));
}

}  // namespace
