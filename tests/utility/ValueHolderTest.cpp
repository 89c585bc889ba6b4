/*
 * Tests ValueHolder, a value tagged with a numeric kind, checking the byte buffer it owns for
 * text, wide text and object ids and the separate storage used for numbers. Narrow text is kind 4,
 * wide text kind 5 and an object id kind 6, while bool, int, float and double (kinds 1, 2, 3, 9)
 * leave GetData null. The tests cover buffer layout, reading a buffer as another kind, how SetType
 * frees the buffer, code-page conversion, Equals, copying and swapping. Buffers are compared
 * through Bytes, which turns an absent buffer into an empty vector.
 */
#include "ValueHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CodePage.h"

namespace {

// Copies GetSize bytes from the buffer. A holder without a buffer gives an empty vector, even when
// its recorded size is not zero.
std::vector<unsigned char> Bytes(const ValueHolder& holder) {
    if (holder.GetData() == nullptr) {
        return {};
    }
    return std::vector<unsigned char>(holder.GetData(), holder.GetData() + holder.GetSize());
}

std::vector<unsigned char> Bytes(const std::string& bytes) {
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The buffer holds the text, then at least two zero bytes, padded to an even length: "a" needs
// 1+2=3 bytes and gets 4, "abcde" needs 7 and gets 8, and "" gets 2.
TEST(ValueHolderTest, NarrowTextBufferIsEvenWithTwoZeroBytesAtTheEnd) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", std::string(2, '\0')},
        {"a", std::string("a\0\0\0", 4)},
        {"ab", std::string("ab\0\0", 4)},
        {"abcde", std::string("abcde\0\0\0", 8)},
        {"abcdef", std::string("abcdef\0\0", 8)},
        {"\xD6\xD0\xCE\xC4", std::string("\xD6\xD0\xCE\xC4\0\0", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ValueHolder holder(c.text);
        EXPECT_EQ(holder.GetType(), 4);
        EXPECT_EQ(Bytes(holder), Bytes(c.bytes));
        EXPECT_STREQ(holder.GetString(), c.text);

        // A default holder has kind 0, and SetString fills the buffer without changing that kind.
        ValueHolder untyped;
        untyped.SetString(c.text);
        EXPECT_EQ(untyped.GetType(), 0) << "the setter keeps the kind";
        EXPECT_EQ(Bytes(untyped), Bytes(c.bytes));
    }
}

// The size is (code units + 1) * 2. U+1F600 takes two UTF-16 units, so it needs 6 bytes, the same
// as the two-unit Chinese text.
TEST(ValueHolderTest, WideTextBufferHoldsUnitsAndTerminator) {
    const struct {
        std::u16string text;
        std::uint32_t size;
    } cases[] = {{u"", 2}, {u"ab", 6}, {u"\u4E2D\u6587", 6}, {u"\U0001F600", 6}};
    for (const auto& c : cases) {
        ValueHolder holder(c.text.c_str());
        EXPECT_EQ(holder.GetType(), 5);
        ASSERT_EQ(holder.GetSize(), c.size);
        EXPECT_EQ(std::u16string(holder.GetWideStr()), c.text);
        EXPECT_EQ(holder.GetData()[c.size - 2], 0);
        EXPECT_EQ(holder.GetData()[c.size - 1], 0);
    }
}

// The id's eight bytes are copied as they lie in memory, so memcmp against &id checks them,
// followed by two zero bytes.
TEST(ValueHolderTest, ObjectIdTakesTenBytes) {
    const ObjectId id(0x01020304u, 0xA0B0C0D0u);
    ValueHolder holder(id);
    EXPECT_EQ(holder.GetType(), 6);
    ASSERT_EQ(holder.GetSize(), 10u);
    EXPECT_EQ(std::memcmp(holder.GetData(), &id, 8), 0);
    EXPECT_EQ(holder.GetData()[8], 0);
    EXPECT_EQ(holder.GetData()[9], 0);
    EXPECT_EQ(holder.GetObject(), id);
}

// Each getter reads the same buffer whatever the kind. The six bytes "abc\0\0\0" read as wide
// units 'a''b' and 'c''\0', then a zero unit, so the wide text has 2 units. GetObject returns a
// null id for this 6-byte buffer.
TEST(ValueHolderTest, ReadingTheBufferAsAnotherKindStaysInside) {
    ValueHolder text("abc");  // size 6
    EXPECT_TRUE(text.GetObject().IsNull());
    EXPECT_EQ(std::u16string(text.GetWideStr()).size(), 2u);

    // The id's eight bytes plus its two zero bytes read as an eight-character narrow text.
    ValueHolder object(ObjectId(0x41414141u, 0x42424242u));
    EXPECT_STREQ(object.GetString(), "AAAABBBB");

    // A text kind with no buffer still gives empty strings and a null id, never a null pointer.
    ValueHolder empty(static_cast<std::uint16_t>(4));
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_STREQ(empty.GetString(), "");
    EXPECT_EQ(empty.GetWideStr()[0], 0);
    EXPECT_TRUE(empty.GetObject().IsNull());
}

TEST(ValueHolderTest, ConstructorsSetKindAndValue) {
    EXPECT_EQ(ValueHolder().GetType(), 0);
    EXPECT_EQ(ValueHolder(static_cast<std::uint16_t>(7)).GetType(), 7);
    EXPECT_EQ(ValueHolder(static_cast<std::uint16_t>(7)).GetData(), nullptr);

    ValueHolder boolean(true);
    EXPECT_EQ(boolean.GetType(), 1);
    EXPECT_TRUE(boolean.GetBool());
    EXPECT_FALSE(ValueHolder(false).GetBool());

    ValueHolder integer(std::int32_t{-42});
    EXPECT_EQ(integer.GetType(), 2);
    EXPECT_EQ(integer.GetInt(), -42);

    ValueHolder single(1.5f);
    EXPECT_EQ(single.GetType(), 3);
    EXPECT_EQ(single.GetFloat(), 1.5f);

    // A double is kept outside the buffer, like the other numeric kinds.
    ValueHolder dbl(0.1);
    EXPECT_EQ(dbl.GetType(), 9);
    EXPECT_EQ(dbl.GetDouble(), 0.1);
    EXPECT_EQ(dbl.GetData(), nullptr);
}

// A null text pointer, narrow or wide, stores the same two zero bytes as an empty text.
TEST(ValueHolderTest, NullTextPointersReadAsEmpty) {
    ValueHolder narrow(static_cast<const char*>(nullptr));
    EXPECT_EQ(Bytes(narrow), Bytes(std::string(2, '\0')));
    ValueHolder wide(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(Bytes(wide), Bytes(std::string(2, '\0')));

    ValueHolder holder;
    holder.SetStringFromWide(nullptr);
    EXPECT_EQ(Bytes(holder), Bytes(std::string(2, '\0')));
    holder.SetWideStrFromNarrow(nullptr);
    EXPECT_EQ(Bytes(holder), Bytes(std::string(2, '\0')));
}

// Switching to kind 1, 2, 3, 7 or 9 frees the buffer, while kinds 0, 4, 5 and 6 keep it. In every
// case GetSize still reports the old 8 bytes.
TEST(ValueHolderTest, SetTypeFreesTheBufferOnlyForNumericKinds) {
    const struct {
        std::uint16_t kind;
        bool keepsBuffer;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true},
                 {5, true}, {6, true},  {7, false}, {9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ValueHolder holder("abcde");
        holder.SetType(c.kind);
        EXPECT_EQ(holder.GetType(), c.kind);
        EXPECT_EQ(holder.GetData() != nullptr, c.keepsBuffer);
        EXPECT_EQ(holder.GetSize(), 8u) << "the recorded size stays";
        EXPECT_STREQ(holder.GetString(), c.keepsBuffer ? "abcde" : "");
    }
}

// The new text points into the holder's own buffer, so it is copied before the old buffer goes.
// "first text"+6 is "text", which needs 4+2=6 bytes. The wide "wide text"+5 is also "text", which
// needs (4+1)*2=10 bytes.
TEST(ValueHolderTest, SettersReplaceTheBufferEvenFromTheirOwnText) {
    ValueHolder holder("first text");
    holder.SetString(holder.GetString() + 6);
    EXPECT_STREQ(holder.GetString(), "text");
    EXPECT_EQ(holder.GetSize(), 6u);

    holder.SetWideStr(u"wide text");
    holder.SetWideStr(holder.GetWideStr() + 5);
    EXPECT_EQ(std::u16string(holder.GetWideStr()), u"text");
    EXPECT_EQ(holder.GetSize(), 10u);

    holder.SetObject(ObjectId(1, 2));
    EXPECT_EQ(holder.GetObject(), ObjectId(1, 2));
    EXPECT_EQ(holder.GetType(), 4) << "the setters keep the kind";
}

// The pair U+4E2D plus "a" converts to three bytes, and 3+2=5 rounds up to 6, which leaves three
// zero bytes.
TEST(ValueHolderTest, ConvertingSettersUseTheDefaultCodePage) {
    ValueHolder holder;
    holder.SetStringFromWide(u"\u4E2D\u6587");  // "Chinese text"
    EXPECT_EQ(Bytes(holder), Bytes(std::string("\xD6\xD0\xCE\xC4\0\0", 6)));
    holder.SetStringFromWide(u"\u4E2D" "a");
    EXPECT_EQ(Bytes(holder), Bytes(std::string("\xD6\xD0" "a\0\0\0", 6)));

    holder.SetWideStrFromNarrow("\xD6\xD0\xCE\xC4");
    EXPECT_EQ(std::u16string(holder.GetWideStr()), u"\u4E2D\u6587");
    EXPECT_EQ(holder.GetSize(), 6u);

    // The default code page is global state. It is restored before any check runs, so later tests
    // see the saved page. A conversion that fails stores empty text: two zero bytes.
    const unsigned saved = GetDefaultCodePage();
    SetDefaultCodePage(kCodePageUtf8);
    ValueHolder utf8;
    utf8.SetStringFromWide(u"\u4E2D");
    ValueHolder wide;
    wide.SetWideStrFromNarrow("\xE4\xB8\xAD");
    SetDefaultCodePage(12345);  // unknown: conversions fail
    ValueHolder failedNarrow;
    failedNarrow.SetStringFromWide(u"abc");
    ValueHolder failedWide;
    failedWide.SetWideStrFromNarrow("abc");
    SetDefaultCodePage(saved);

    EXPECT_EQ(Bytes(utf8), Bytes(std::string("\xE4\xB8\xAD\0\0\0", 6)));
    EXPECT_EQ(std::u16string(wide.GetWideStr()), u"\u4E2D");
    EXPECT_EQ(Bytes(failedNarrow), Bytes(std::string(2, '\0')));
    EXPECT_EQ(Bytes(failedWide), Bytes(std::string(2, '\0')));
}

// Gives a kind-0 holder that still carries a text buffer.
ValueHolder UntypedText(const char* text) {
    ValueHolder holder;
    holder.SetString(text);
    return holder;
}

// Gives a holder of the given kind with no buffer.
ValueHolder OfKind(std::uint16_t kind) {
    return ValueHolder(kind);
}

// Equals compares kinds first, so int 3 and float 3 differ. Floats compare as numbers, so 0 equals
// -0 and NaN equals nothing. Doubles are never equal. Texts compare by content and length, and a
// kind-4 holder without a buffer equals "". Kind 0 ignores its buffer, kind 7 is equal, and kinds
// 8 and 10 are not.
TEST(ValueHolderTest, EqualsComparesKindThenValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        ValueHolder a;
        ValueHolder b;
        bool equal;
    } cases[] = {
        {"same int", ValueHolder(std::int32_t{3}), ValueHolder(std::int32_t{3}), true},
        {"different int", ValueHolder(std::int32_t{3}), ValueHolder(std::int32_t{4}), false},
        {"int and float of the same number", ValueHolder(std::int32_t{3}), ValueHolder(3.0f), false},
        {"same float", ValueHolder(1.5f), ValueHolder(1.5f), true},
        {"zero and minus zero", ValueHolder(0.0f), ValueHolder(-0.0f), true},
        {"NaN", ValueHolder(nan), ValueHolder(nan), false},
        {"same double", ValueHolder(2.0), ValueHolder(2.0), false},
        {"same bool", ValueHolder(true), ValueHolder(true), true},
        {"different bool", ValueHolder(true), ValueHolder(false), false},
        {"same text", ValueHolder("a"), ValueHolder("a"), true},
        {"text and its prefix", ValueHolder("ab"), ValueHolder("a"), false},
        {"prefix and text", ValueHolder("a"), ValueHolder("ab"), false},
        {"texts differing in a high byte", ValueHolder("\xD6\xD0"), ValueHolder("\xD6\xD1"), false},
        {"text without buffer and empty text", OfKind(4), ValueHolder(""), true},
        {"same text, kinds 4 and 0", ValueHolder("a"), UntypedText("a"), false},
        {"kind 0 ignores the text", UntypedText("a"), UntypedText("b"), true},
        {"same wide text", ValueHolder(u"\u4E2D"), ValueHolder(u"\u4E2D"), true},
        {"different wide text", ValueHolder(u"ab"), ValueHolder(u"ac"), false},
        {"wide text and its prefix", ValueHolder(u"ab"), ValueHolder(u"a"), false},
        {"same id", ValueHolder(ObjectId(1, 2)), ValueHolder(ObjectId(1, 2)), true},
        {"different id", ValueHolder(ObjectId(1, 2)), ValueHolder(ObjectId(1, 3)), false},
        {"kind 7", OfKind(7), OfKind(7), true},
        {"kind 8", OfKind(8), OfKind(8), false},
        {"kind 10", OfKind(10), OfKind(10), false},
    };
    // Each pair is checked in both orders, so the expected result must hold both ways.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Equals(c.b), c.equal);
        EXPECT_EQ(c.b.Equals(c.a), c.equal);
    }
    const ValueHolder dbl(2.0);
    EXPECT_FALSE(dbl.Equals(dbl)) << "a double is not even equal to itself";
}

// A copy gets its own buffer, so changing the original leaves the copy alone. "shared?" needs
// 7+2=9 bytes and is padded to 10.
TEST(ValueHolderTest, CopiesOwnTheirBuffers) {
    ValueHolder original("shared?");
    ValueHolder copy(original);
    EXPECT_NE(copy.GetData(), original.GetData());
    original.SetString("changed");
    EXPECT_STREQ(copy.GetString(), "shared?");
    EXPECT_EQ(copy.GetType(), 4);
    EXPECT_EQ(copy.GetSize(), 10u);

    ValueHolder assigned(ObjectId(9, 9));
    assigned = original;
    EXPECT_STREQ(assigned.GetString(), "changed");
    EXPECT_NE(assigned.GetData(), original.GetData());

    // Self-assignment must keep the text intact.
    assigned = assigned;
    EXPECT_STREQ(assigned.GetString(), "changed");

    // Assigning a numeric holder over a text holder leaves no buffer behind.
    ValueHolder number(std::int32_t{17});
    assigned = number;
    EXPECT_EQ(assigned.GetType(), 2);
    EXPECT_EQ(assigned.GetInt(), 17);
    EXPECT_EQ(assigned.GetData(), nullptr);
}

// A copy of a freed buffer stays null but keeps the recorded size of 8.
TEST(ValueHolderTest, CopyOfAHolderWhoseBufferWasFreedByKindChange) {
    // SetType frees the buffer but keeps the recorded size.
    ValueHolder original("abcde");
    original.SetType(2);
    ValueHolder copy(original);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetSize(), 8u);
    ValueHolder assigned("x");
    assigned = original;
    EXPECT_EQ(assigned.GetData(), nullptr);
}

// Swap exchanges the buffer pointer rather than its bytes, along with kind, size and numeric
// value. "left" needs 4+2=6 bytes.
TEST(ValueHolderTest, SwapExchangesAllFields) {
    ValueHolder text("left");
    ValueHolder number(std::int32_t{5});
    const unsigned char* textData = text.GetData();
    swap(text, number);
    EXPECT_EQ(text.GetType(), 2);
    EXPECT_EQ(text.GetInt(), 5);
    EXPECT_EQ(text.GetData(), nullptr);
    EXPECT_EQ(text.GetSize(), 0u);
    EXPECT_EQ(number.GetType(), 4);
    EXPECT_EQ(number.GetData(), textData);
    EXPECT_EQ(number.GetSize(), 6u);
    EXPECT_STREQ(number.GetString(), "left");

    // The member Swap also exchanges values that are not kept in the buffer.
    ValueHolder integer(std::int32_t{5});
    ValueHolder single(2.5f);
    integer.Swap(single);
    EXPECT_EQ(integer.GetType(), 3);
    EXPECT_EQ(integer.GetFloat(), 2.5f);
    EXPECT_EQ(single.GetType(), 2);
    EXPECT_EQ(single.GetInt(), 5);
}

}  // namespace
