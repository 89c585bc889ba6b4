/*
 * Tests CheckAttr, CompareAttrs and ChangeAttr against a PropertyKernel test double that records
 * every write. The fixture adds the same five named properties to two objects, adds one extra
 * property to each, and sets values on the first object only. The tests then compare a property
 * with text, compare one property across the two objects, and change values by an operator and a
 * text operand. kernel.writes shows which calls wrote: reads and refused changes must leave it
 * untouched.
 */
#include "Extern.h"

#include <gtest/gtest.h>

#include <string>

#include "KernelUtilPropertyKernel.h"

namespace {

class AttrCondition : public ::testing::Test {
protected:
    // Both objects get Int, Float, Text, Wide and Obj with the numbers passed to Add. Flag exists
    // only on first and OnlySecond only on second. Only first's values are set here; second keeps
    // the kernel's initial values until a test sets them.
    void SetUp() override {
        for (const ObjectId& object : {first, second}) {
            kernel.Add(object, "Int", 2);
            kernel.Add(object, "Float", 3);
            kernel.Add(object, "Text", 4);
            kernel.Add(object, "Wide", 5);
            kernel.Add(object, "Obj", 6);
        }
        kernel.Add(first, "Flag", 1);
        kernel.Add(second, "OnlySecond", 2);
        Slot(first, "Int").i = 10;
        Slot(first, "Float").f = 2.5f;
        Slot(first, "Text").s = "ab";
        Slot(first, "Wide").w = u"\u4E2Dab";
        Slot(first, "Obj").o = ObjectId(12, 34);
    }
    // Get hands back a pointer to a const slot. The const_cast lets a test set or read values
    // directly, bypassing the write record. The property must have been added, because the pointer
    // is dereferenced without a check.
    PropertyKernel::Slot& Slot(const ObjectId& object, const char* name) {
        return const_cast<PropertyKernel::Slot&>(*kernel.Get(object, name));
    }

    PropertyKernel kernel;
    const ObjectId first{1, 1};
    const ObjectId second{1, 2};
};

// Each row is compared with first's values from SetUp (Int 10, Float 2.5, Text "ab", Obj 12.34).
// Text reads as its leading number, so "10abc" counts as 10, and "abc" or no text at all counts as
// 0.
TEST_F(AttrCondition, CheckPropertyAgainstText) {
    const struct {
        const char* name;
        const char* op;
        const char* text;
        bool result;
    } cases[] = {
        {"Int", ">=", "9", true},
        {"Int", ">=", "10", true},
        {"Int", ">", "10", false},
        {"Int", "==", "10abc", true},       // the number read is 10
        {"Int", "<", "abc", false},         // letters read as 0
        {"Int", "<>", "10", false},
        {"Float", ">", "2.4", true},
        {"Float", "==", "2.5", true},
        {"Float", "<=", "2.49", false},
        {"Text", "<", "abc", true},
        {"Text", "==", "ab", true},
        {"Text", "==", "AB", false},
        {"Wide", "==", "\xD6\xD0" "ab", true},  // the text is GBK
        {"Wide", "!=", "ab", true},
        {"Obj", "==", "12.34", true},
        {"Obj", "!=", "12.34", true},       // the operator is not looked at
        {"Obj", "==", "12.35", false},
        {"Obj", "==", "garbage", false},
        {"Flag", "==", "0", false},         // no comparison for this type
        {"Missing", "==", "0", false},
        {"Int", "==", nullptr, false},      // no text reads as 0
        {"Text", "==", nullptr, false},
    };
    for (const auto& c : cases) {
        // A null text is printed as "(null)" so that the failing row can be told apart.
        EXPECT_EQ(CheckAttr(&kernel, first, c.name, c.op, c.text), c.result)
            << c.name << " " << c.op << " " << (c.text ? c.text : "(null)");
    }
    // Comparing with text only reads: no row may record a write.
    EXPECT_TRUE(kernel.writes.empty());
}

TEST_F(AttrCondition, CompareSamePropertyOfTwoObjects) {
    // Against first: Int is 3 (first 10), Text is "abc" (first "ab"), and Float, Wide and Obj are
    // equal.
    Slot(second, "Int").i = 3;
    Slot(second, "Float").f = 2.5f;
    Slot(second, "Text").s = "abc";
    Slot(second, "Wide").w = u"\u4E2Dab";
    Slot(second, "Obj").o = ObjectId(12, 34);
    const struct {
        ObjectId a;
        ObjectId b;
        const char* name;
        const char* op;
        bool result;
    } cases[] = {
        {first, second, "Int", ">", true},   // the first object is the left operand
        {second, first, "Int", ">", false},
        {first, second, "Float", "==", true},
        {first, second, "Text", "<", true},
        {first, second, "Text", "==", false},
        {first, second, "Wide", "==", true},
        {first, second, "Obj", "<", true},   // equal ids: true whatever the operator
        {first, second, "Int", "%", false},
        {first, second, "OnlySecond", "==", false},
        {second, first, "OnlySecond", "==", false},
        {first, second, "Flag", "==", false},
    };
    for (const auto& c : cases) {
        // a is the left operand, so first.Int > second.Int is 10 > 3, true. A property missing on
        // either object, or an operator the code does not know, gives false.
        EXPECT_EQ(CompareAttrs(&kernel, c.a, c.b, c.name, c.op), c.result)
            << c.name << " " << c.op;
    }
    // With different ids, Obj compares false even under "==".
    Slot(second, "Obj").o = ObjectId(12, 35);
    EXPECT_FALSE(CompareAttrs(&kernel, first, second, "Obj", "=="));
}

// Every integer row starts from 10. "-" with "1x" reads 1 and gives 9. "/" with "3" gives 3 by
// integer division. Division by "0", or by "abc", which reads as 0, is refused and leaves 10. "%"
// and "==" are not change operators.
TEST_F(AttrCondition, ChangeIntegerAndFloat) {
    const struct {
        const char* op;
        const char* text;
        bool written;
        int value;
    } intCases[] = {
        {"*", "3", true, 30},  {"=", "7", true, 7},   {"+", "-4", true, 6},  {"-", "1x", true, 9},
        {"/", "3", true, 3},   {"/", "0", false, 10}, {"/", "abc", false, 10},
        {"%", "3", false, 10}, {"==", "3", false, 10},
    };
    for (const auto& c : intCases) {
        // Resetting the value and the write record per row keeps each row independent of the one
        // before it.
        Slot(first, "Int").i = 10;
        kernel.writes.clear();
        EXPECT_EQ(ChangeAttr(&kernel, first, "Int", c.op, c.text), c.written) << c.op << c.text;
        EXPECT_EQ(Slot(first, "Int").i, c.value) << c.op << c.text;
        // A change that is accepted records exactly one write; a refused one records none.
        EXPECT_EQ(kernel.writes.size(), c.written ? 1u : 0u) << c.op << c.text;
    }
    // Float starts at 2.5 from SetUp, so "*" with 4 gives 10. Unlike the integer case, division by
    // 0 is accepted.
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Float", "*", "4"));
    EXPECT_EQ(Slot(first, "Float").f, 10.0f);
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Float", "/", "0"));  // IEEE: an infinity
    EXPECT_EQ(Slot(first, "Float").f, 1.0f / 0.0f);
    EXPECT_FALSE(ChangeAttr(&kernel, first, "Float", "^", "2"));
}

TEST_F(AttrCondition, ChangeTextsAndObjects) {
    // For Text, "+" appends ("ab" + "cd" = "abcd") and "=" replaces.
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Text", "+", "cd"));
    EXPECT_EQ(Slot(first, "Text").s, "abcd");
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Text", "=", "x"));
    EXPECT_EQ(Slot(first, "Text").s, "x");
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Wide", "+", "\xCE\xC4"));  // GBK for U+6587
    EXPECT_EQ(Slot(first, "Wide").w, u"\u4E2Dab\u6587");
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Wide", "=", "w"));
    EXPECT_EQ(Slot(first, "Wide").w, u"w");
    // The second part, -1, is stored in an unsigned 32-bit half and wraps to 0xFFFFFFFF.
    EXPECT_TRUE(ChangeAttr(&kernel, first, "Obj", "=", "5.-1"));
    EXPECT_EQ(Slot(first, "Obj").o, ObjectId(5, 0xFFFFFFFFu));
    // The count after the accepted changes is the baseline that the refused calls below must not
    // raise.
    const size_t writes = kernel.writes.size();

    // Operators each type refuses, a null operator, a property with no change rule (Flag), and one
    // that does not exist.
    const struct {
        const char* name;
        const char* op;
    } refused[] = {
        {"Text", "-"}, {"Text", "*"}, {"Text", nullptr}, {"Wide", "-"}, {"Obj", "+"},
        {"Flag", "="}, {"Missing", "="},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ChangeAttr(&kernel, first, c.name, c.op, "1.2"))
            << c.name << " " << (c.op ? c.op : "(null)");
    }
    // None of the refusals wrote, and the last accepted values are still in place.
    EXPECT_EQ(kernel.writes.size(), writes);
    EXPECT_EQ(Slot(first, "Text").s, "x");
    EXPECT_EQ(Slot(first, "Obj").o, ObjectId(5, 0xFFFFFFFFu));
}

}  // namespace
