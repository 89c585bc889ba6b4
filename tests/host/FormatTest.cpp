// Readable renderings used by the traffic log, the inboxes and reports.
#include <gtest/gtest.h>

#include <cmath>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/TypedValue.h"

using namespace refhost;

namespace {

TEST(ListFormat, EveryKindIsWrittenReadably) {
    CVarList list;
    list.AddInt(-7);
    list.AddFloat(2.5f);
    list.AddFloat(0.1f);
    list.AddString("\xC4\xE3\xBA\xC3");  // GBK for "hello"
    list.AddWideStr(u"B\u00F6");
    list.AddObject(ObjectId(2, 15));
    list.AddInt64(-5000000000LL);
    const unsigned char bytes[3] = {1, 2, 3};
    list.AddUserData(bytes, sizeof bytes);
    EXPECT_EQ(FormatVarList(list),
              "[-7, 2.5, 0.1, \"\xE4\xBD\xA0\xE5\xA5\xBD\", w\"B\xC3\xB6\", #2.15, -5000000000L, <3 bytes>]");
    EXPECT_EQ(FormatVarList(CVarList()), "[]");
}

// FormatListFloat must print enough digits that strtof gives back the same float. The values cover
// a repeating fraction, a value at the edge of float precision, a subnormal and the largest finite
// float.
TEST(ListFormat, FloatsReadBackExactly) {
    for (float value : {1.0f / 3.0f, 16777217.0f, -0.0f, 1e-40f, 3.4028235e38f}) {
        const std::string text = FormatListFloat(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
}

// Empty of a known type equals that type's zero value, and an unknown type code gives kTypeNone.
// Int(1) and Float(1.0f) compare unequal, so type is part of equality. A default TypedValue
// refuses to append, which leaves the list holding only "t".
TEST(TypedValueTest, EmptyValuesAndEquality) {
    EXPECT_EQ(TypedValue::Empty(kTypeInt), TypedValue::Int(0));
    EXPECT_EQ(TypedValue::Empty(9).type, kTypeNone);
    EXPECT_NE(TypedValue::Int(1), TypedValue::Float(1.0f));
    EXPECT_NE(TypedValue::String("a"), TypedValue::String("b"));
    EXPECT_EQ(FormatTypedValue(TypedValue::WideStr(u"x")), "w\"x\"");
    EXPECT_EQ(FormatTypedValue(TypedValue::Object(ObjectId(1, 3))), "#1.3");
    CVarList list;
    EXPECT_TRUE(TypedValue::String("t").AppendTo(list));
    EXPECT_FALSE(TypedValue().AppendTo(list));
    EXPECT_EQ(FormatVarList(list), "[\"t\"]");
}

}  // namespace
