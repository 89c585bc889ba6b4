/*
 * Tests CVarList, a list of tagged entries (ints, floats, texts, object ids and byte blocks) whose
 * entry array starts at kInlineEntries and doubles. Its text, block and object payloads fill a
 * small pool, 64 bytes in these tables, before going to the heap. Describe reads any IVarList
 * through the interface alone into one string per entry, and Expected builds the same strings from
 * Item tables without a list, so most tests compare the two. PayloadOf and IsInPool tell where
 * each copy sits. ForeignList hides a CVarList behind the interface so copies from foreign lists
 * can be checked against copies from CVarList sources.
 */
#include "CVarList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Largest index, used both as an index past any list and to make start + count wrap around.
constexpr std::size_t kMaxIndex = std::numeric_limits<std::size_t>::max();

// One readable line per entry: tag word and value, read through the
// interface only, so lists of any implementation can be compared.
std::string DescribeEntry(const IVarList& list, std::size_t i)
{
    char head[32];
    // The tag prints as at least two hex digits, the mark in the high nibble and the kind in the
    // low one, so a plain string shows "04:" and a string with mark 2 shows "24:".
    std::snprintf(head, sizeof head, "%02x:", static_cast<unsigned>(list.GetTag(i)));
    std::string out = head;
    // Dispatches on GetType rather than the tag, so a reported kind outside the seven handled ones
    // prints "?" after the tag.
    switch (list.GetType(i)) {
    case VARKIND_INT:
        out += std::to_string(list.GetInt(i));
        break;
    case VARKIND_INT64:
        out += std::to_string(list.GetInt64(i)) + "L";
        break;
    case VARKIND_FLOAT:
        // std::to_string prints six decimals, so 1.5f appears as "1.500000f".
        out += std::to_string(list.GetFloat(i)) + "f";
        break;
    case VARKIND_STRING:
        out += std::string("\"") + list.GetString(i) + "\"";
        break;
    case VARKIND_WIDESTR:
        out += "u\"";
        for (const char16_t* p = list.GetWideStr(i); *p != u'\0'; ++p) {
            // Units of 0x80 and above print as "?", so the wide texts in these tests stay ASCII to
            // match Expected.
            out += *p < 0x80 ? std::string(1, static_cast<char>(*p)) : "?";
        }
        out += "\"";
        break;
    case VARKIND_OBJECT: {
        const ObjectId id = list.GetObject(i);
        out += "#" + std::to_string(id.ident) + "." + std::to_string(id.serial);
        break;
    }
    case VARKIND_USERDATA: {
        std::size_t size = 0;
        // GetUserData fills size; an empty block prints "[]".
        const auto* bytes = static_cast<const unsigned char*>(list.GetUserData(i, size));
        out += "[";
        for (std::size_t k = 0; k < size; ++k) {
            out += std::to_string(bytes[k]) + (k + 1 < size ? "," : "");
        }
        out += "]";
        break;
    }
    default:
        out += "?";
        break;
    }
    return out;
}

// Reads entries 0 to GetCount() - 1 in order, so two lists compare equal only with the same count,
// kinds, tags and values.
std::vector<std::string> Describe(const IVarList& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        out.push_back(DescribeEntry(list, i));
    }
    return out;
}

std::vector<unsigned char> Bytes(std::size_t n)
{
    // Fills n bytes with i * 7 + 1 cut to a byte, e.g. Bytes(3) is {1, 8, 15}, so a block copied
    // from the wrong offset shows different numbers.
    std::vector<unsigned char> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    return out;
}

// One value of any kind, to describe list contents in tables.
struct Item {
    VarKind kind;
    // Feeds the three value kinds only; texts, ids and blocks ignore it.
    std::int64_t number = 0;
    std::string narrow;
    std::u16string wide;
    ObjectId id;
    std::vector<unsigned char> bytes;

    void AddTo(IVarList& list) const
    {
        // Value kinds outside the seven add nothing, though Expected still writes a line for them.
        switch (kind) {
        case VARKIND_INT: list.AddInt(static_cast<std::int32_t>(number)); break;
        case VARKIND_INT64: list.AddInt64(number); break;
        // Adding 0.5 keeps the value exact in a float, so F32(9) stores 9.5f and Expected rebuilds
        // it bit for bit.
        case VARKIND_FLOAT: list.AddFloat(static_cast<float>(number) + 0.5f); break;
        case VARKIND_STRING: list.AddString(narrow.c_str()); break;
        case VARKIND_WIDESTR: list.AddWideStr(wide.c_str()); break;
        case VARKIND_OBJECT: list.AddObject(id); break;
        case VARKIND_USERDATA: list.AddUserData(bytes.data(), bytes.size()); break;
        default: break;
        }
    }
};

// Each factory fills one payload field and leaves the rest empty, so an Item carries exactly one
// value.
Item I32(std::int32_t v) { return {VARKIND_INT, v, {}, {}, {}, {}}; }
Item I64(std::int64_t v) { return {VARKIND_INT64, v, {}, {}, {}, {}}; }
Item F32(std::int32_t v) { return {VARKIND_FLOAT, v, {}, {}, {}, {}}; }
Item Narrow(std::size_t n, char c = 'a') { return {VARKIND_STRING, 0, std::string(n, c), {}, {}, {}}; }
Item Wide(std::size_t n, char16_t c = u'w') { return {VARKIND_WIDESTR, 0, {}, std::u16string(n, c), {}, {}}; }
Item Object(std::uint32_t a, std::uint32_t b) { return {VARKIND_OBJECT, 0, {}, {}, ObjectId(a, b), {}}; }
Item User(std::size_t n) { return {VARKIND_USERDATA, 0, {}, {}, {}, Bytes(n)}; }

// What Describe shows for the items, worked out without any list.
std::vector<std::string> Expected(const std::vector<Item>& items)
{
    std::vector<std::string> out;
    for (const Item& item : items) {
        // Writing "0" and the kind number matches Describe only for mark 0 and a kind below 10,
        // which covers every kind an Item adds.
        std::string text = "0" + std::to_string(static_cast<int>(item.kind)) + ":";
        switch (item.kind) {
        case VARKIND_INT: text += std::to_string(static_cast<std::int32_t>(item.number)); break;
        case VARKIND_INT64: text += std::to_string(item.number) + "L"; break;
        case VARKIND_FLOAT: text += std::to_string(static_cast<float>(item.number) + 0.5f) + "f"; break;
        case VARKIND_STRING: text += "\"" + item.narrow + "\""; break;
        // Each unit is narrowed to one char, which equals Describe's output only for ASCII text.
        case VARKIND_WIDESTR: text += "u\"" + std::string(item.wide.begin(), item.wide.end()) + "\""; break;
        case VARKIND_OBJECT:
            text += "#" + std::to_string(item.id.ident) + "." + std::to_string(item.id.serial);
            break;
        case VARKIND_USERDATA:
            text += "[";
            for (std::size_t k = 0; k < item.bytes.size(); ++k) {
                text += std::to_string(item.bytes[k]) + (k + 1 < item.bytes.size() ? "," : "");
            }
            text += "]";
            break;
        default: break;
        }
        out.push_back(text);
    }
    return out;
}

// The address of a payload copy, for the kinds whose getter exposes it.
const void* PayloadOf(const CVarList& list, std::size_t i)
{
    std::size_t size = 0;
    switch (list.GetType(i)) {
    // For texts the pointer handed out is also the start of the stored copy.
    case VARKIND_STRING: return list.GetString(i);
    case VARKIND_WIDESTR: return list.GetWideStr(i);
    case VARKIND_USERDATA:  // the block starts with its 8-byte length
        return static_cast<const unsigned char*>(list.GetUserData(i, size)) - sizeof(std::uint64_t);
    // Ints, floats and objects return null and callers skip them, even though objects take pool
    // bytes.
    default: return nullptr;
    }
}

// A list of one entry of every kind, used where all kinds must be met.
CVarList OneOfEachKind()
{
    CVarList list;
    const unsigned char data[3] = {9, 8, 7};
    list.AddInt(-5);
    // INT64_MIN checks that the whole 64 bits come back, sign included.
    list.AddInt64(INT64_MIN);
    list.AddFloat(2.25f);
    list.AddString("text");
    list.AddWideStr(u"wide");
    list.AddObject(ObjectId(11, 22));
    // Seven entries at indices 0 to 6, so index 7 is the first one past the end.
    list.AddUserData(data, sizeof data);
    return list;
}

TEST(CVarList, FreshListIsEmptyAndAnswersDefaults)
{
    CVarList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCapacity(), CVarList::kInlineEntries);
    EXPECT_EQ(list.GetPoolUsed(), 0u);
    // An empty list still answers index 0: kind VARKIND_NONE and non-null empty texts.
    EXPECT_EQ(list.GetType(0), VARKIND_NONE);
    ASSERT_NE(list.GetString(0), nullptr);
    EXPECT_STREQ(list.GetString(0), "");
    ASSERT_NE(list.GetWideStr(0), nullptr);
    EXPECT_EQ(list.GetWideStr(0)[0], u'\0');
}

TEST(CVarList, EveryKindReadsBackWithItsPlainTag)
{
    const CVarList list = OneOfEachKind();
    ASSERT_EQ(list.GetCount(), 7u);
    const int kinds[] = {VARKIND_INT, VARKIND_INT64, VARKIND_FLOAT, VARKIND_STRING,
                         VARKIND_WIDESTR, VARKIND_OBJECT, VARKIND_USERDATA};
    for (std::size_t i = 0; i < 7; ++i) {
        // With no mark the tag is the bare kind number.
        EXPECT_EQ(list.GetTag(i), static_cast<std::uint32_t>(kinds[i])) << i;
        EXPECT_EQ(list.GetMark(i), 0) << i;
    }
    EXPECT_EQ(list.GetInt(0), -5);
    EXPECT_EQ(list.GetInt64(1), INT64_MIN);
    EXPECT_EQ(list.GetFloat(2), 2.25f);
    EXPECT_STREQ(list.GetString(3), "text");
    EXPECT_EQ(std::u16string(list.GetWideStr(4)), u"wide");
    EXPECT_EQ(list.GetObject(5), ObjectId(11, 22));
    std::size_t size = 0;
    const auto* data = static_cast<const unsigned char*>(list.GetUserData(6, size));
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::vector<unsigned char>(data, data + size), (std::vector<unsigned char>{9, 8, 7}));
}

TEST(CVarList, EntryArrayDoublesAndKeepsEveryValue)
{
    // Mixed kinds, so payload pointers must survive each move of the array.
    const Item pattern[] = {I32(-7), Narrow(3), I64(INT64_MAX - 100), Wide(5), Object(3, 4),
                            F32(9), User(2), Narrow(30, 'z')};
    std::vector<Item> items;
    CVarList list;
    for (std::size_t n = 1; n <= 40; ++n) {
        // The eight items repeat from pattern[1], and n is added to each number so values differ
        // between rounds.
        Item item = pattern[n % 8];
        item.number += static_cast<std::int64_t>(n);
        item.AddTo(list);
        items.push_back(item);
        // Capacity doubles when the ninth, seventeenth and thirty-third entries arrive, giving 8,
        // 16, 32 and 64.
        const std::size_t expectedCapacity = n <= 8 ? 8 : n <= 16 ? 16 : n <= 32 ? 32 : 64;
        ASSERT_EQ(list.GetCapacity(), expectedCapacity) << "after entry " << n;
        // The whole list is compared after every add, so a value lost in a move of the array fails
        // at that entry.
        ASSERT_EQ(Describe(list), Expected(items)) << "after entry " << n;
    }
}

TEST(CVarList, PayloadsReadEarlierStayValidWhileTheListGrows)
{
    // Texts and blocks land in the pool, in arena chunks and in chunks of
    // their own, while the entry array moves four times; every pointer handed
    // out before must still show its value.
    struct Seen {
        const void* at;
        std::string narrow;
        std::u16string wide;
        std::vector<unsigned char> bytes;
    };
    std::vector<Seen> seen;
    CVarList list;
    for (std::size_t n = 0; n < 40; ++n) {
        // Lengths spread over 0 to 299 and every tenth round adds 3000, e.g. n = 9 gives 333 % 300
        // + 3000 = 3033.
        const std::size_t length = n * 37 % 300 + (n % 10 == 9 ? 3000 : 0);
        const std::string narrow(length, static_cast<char>('a' + n % 26));
        list.AddString(narrow.c_str());
        // The pointer is taken right after the add and kept; it is checked again after every later
        // round.
        seen.push_back({list.GetString(list.GetCount() - 1), narrow, {}, {}});

        const std::u16string wide(n % 40, static_cast<char16_t>(u'A' + n % 26));
        list.AddWideStr(wide.c_str());
        seen.push_back({list.GetWideStr(list.GetCount() - 1), {}, wide, {}});

        // Block sizes run 0 to 89, e.g. n = 9 gives 99 % 90 = 9 bytes.
        const std::vector<unsigned char> bytes = Bytes(n * 11 % 90);
        list.AddUserData(bytes.data(), bytes.size());
        std::size_t size = 0;
        seen.push_back({list.GetUserData(list.GetCount() - 1, size), {}, {}, bytes});

        // Each round adds a string, a wide text and a block in that order, so i % 3 says which
        // field of Seen holds the expected value.
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const Seen& s = seen[i];
            switch (i % 3) {
            case 0: ASSERT_EQ(static_cast<const char*>(s.at), s.narrow) << "entry " << i; break;
            case 1: ASSERT_EQ(static_cast<const char16_t*>(s.at), s.wide) << "entry " << i; break;
            default: {
                const auto* at = static_cast<const unsigned char*>(s.at);
                ASSERT_EQ(std::vector<unsigned char>(at, at + s.bytes.size()), s.bytes) << "entry " << i;
            }
            }
        }
    }
    // Forty rounds of three entries make 120, past 64, so the array ends at 128.
    EXPECT_EQ(list.GetCapacity(), 128u);
}

struct PoolCase {
    const char* name;
    std::vector<Item> items;
    std::vector<std::size_t> poolAfter;  // pool bytes used after each add
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const PoolCase& c, std::ostream* os)
{
    *os << c.name;
}

class CVarListPool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(CVarListPool, PayloadsFillThePoolFromTheFrontThenGoToTheHeap)
{
    const PoolCase& c = GetParam();
    // One pool count per item, or the loop would read past poolAfter.
    ASSERT_EQ(c.items.size(), c.poolAfter.size());
    CVarList list;
    std::size_t before = 0;
    // Payloads in the pool must sit at the next free offset: measure the
    // distance from the first pooled payload that exposes its address.
    const unsigned char* anchor = nullptr;
    std::size_t anchorOffset = 0;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        c.items[i].AddTo(list);
        EXPECT_EQ(list.GetPoolUsed(), c.poolAfter[i]) << "after item " << i;
        // A payload sent to the heap leaves the pool count unchanged, while every pooled payload
        // in these tables, even an empty one, adds at least one byte, so growth tells where the
        // item went.
        const bool expectPool = c.poolAfter[i] != before;
        // Wide text starts at an even offset; everything else packs tightly.
        const std::size_t offset = c.items[i].kind == VARKIND_WIDESTR ? (before + 1) / 2 * 2 : before;
        // Only texts and blocks expose an address, so objects are checked through GetPoolUsed
        // alone.
        if (const auto* p = static_cast<const unsigned char*>(PayloadOf(list, i))) {
            EXPECT_EQ(list.IsInPool(p), expectPool) << "item " << i;
            // The first pooled address becomes the anchor; each later pooled one must lie at its
            // offset's distance from it, which pins the packing without knowing where the pool
            // starts.
            if (expectPool && anchor == nullptr) {
                anchor = p;
                anchorOffset = offset;
            } else if (expectPool) {
                EXPECT_EQ(static_cast<std::size_t>(p - anchor), offset - anchorOffset) << "item " << i;
            }
        }
        before = c.poolAfter[i];
    }
    EXPECT_EQ(Describe(list), Expected(c.items));
}

// Costs in these tables: a narrow text takes its length plus one, wide text two bytes a unit plus
// two after padding to an even offset, a block eight length bytes plus its data, an object eight
// bytes at any offset. E.g. SmallPayloadStillFitsAfterAHeapOne: Narrow(20) ends at 21, Narrow(50)
// needs 51 of the 43 left and goes to the heap, Wide(3) pads to 22 and ends at 30, User(1) ends at
// 39. Case names become test names, so they must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, CVarListPool,
    ::testing::Values(
        PoolCase{"ThreeNarrowOf20Fit", {Narrow(20), Narrow(20, 'b'), Narrow(20, 'c')}, {21, 42, 63}},
        PoolCase{"FourthNarrowOf20GoesToHeap",
                 {Narrow(20), Narrow(20, 'b'), Narrow(20, 'c'), Narrow(20, 'd')}, {21, 42, 63, 63}},
        PoolCase{"EmptyNarrowTakesTheLastByte",
                 {Narrow(20), Narrow(20, 'b'), Narrow(20, 'c'), Narrow(0)}, {21, 42, 63, 64}},
        PoolCase{"NarrowOf63FillsThePool", {Narrow(63)}, {64}},
        PoolCase{"NarrowOf64GoesToHeap", {Narrow(64), Narrow(2)}, {0, 3}},
        PoolCase{"WideOf31FillsThePool", {Wide(31)}, {64}},
        PoolCase{"WideOf32GoesToHeap", {Wide(32)}, {0}},
        PoolCase{"UserDataOf56FillsThePool", {User(56)}, {64}},
        PoolCase{"UserDataOf57GoesToHeap", {User(57)}, {0}},
        PoolCase{"EmptyUserDataTakesItsLengthWord", {User(0)}, {8}},
        PoolCase{"ObjectsUnalignedAfterAText", {Narrow(2), Object(1, 2), Object(0xFFFFFFFF, 5)}, {3, 11, 19}},
        PoolCase{"NinthObjectGoesToHeap",
                 {Object(1, 1), Object(2, 2), Object(3, 3), Object(4, 4), Object(5, 5), Object(6, 6),
                  Object(7, 7), Object(8, 8), Object(9, 9)},
                 {8, 16, 24, 32, 40, 48, 56, 64, 64}},
        PoolCase{"SmallPayloadStillFitsAfterAHeapOne", {Narrow(20), Narrow(50), Wide(3), User(1)},
                 {21, 21, 30, 39}},
        PoolCase{"WideAfterAnOddSizeStartsOneByteLater", {Narrow(2), Wide(3), User(0), Wide(1)}, {3, 12, 20, 24}},
        PoolCase{"WidePaddingCanStillFitTheEnd", {Narrow(60), Wide(0)}, {61, 64}},
        PoolCase{"WideAtTheLastOddByteGoesToHeap", {Narrow(62), Wide(0), Narrow(0)}, {63, 63, 64}},
        PoolCase{"ValuesTakeNoPool", {I32(1), I64(2), F32(3)}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

TEST(CVarList, EveryPayloadSizeUpToThePoolReadsBack)
{
    // Each payload of each size that fits is copied into the pool after a 0-
    // or 1-byte lead, so that copies start at even and odd offsets and end at
    // the pool's last byte; the lead must be left intact.
    const auto distinct = [](Item item) {
        // Gives units distinct values, from '!' for narrow text and cycling A to Z for wide text,
        // so a copy placed or cut wrong reads differently.
        for (std::size_t k = 0; k < item.narrow.size(); ++k) item.narrow[k] = static_cast<char>('!' + k);
        for (std::size_t k = 0; k < item.wide.size(); ++k) item.wide[k] = static_cast<char16_t>(u'A' + k % 26);
        return item;
    };
    for (std::size_t lead = 0; lead <= 1; ++lead) {
        // n runs to kPoolBytes inclusive, so both the sizes that just fit and the first that no
        // longer do are read back.
        for (std::size_t n = 0; n <= CVarList::kPoolBytes; ++n) {
            SCOPED_TRACE("lead " + std::to_string(lead) + ", " + std::to_string(n) + " units");
            for (const Item& payload : {distinct(Narrow(n)), distinct(Wide(n)), User(n)}) {
                std::vector<Item> items;
                if (lead == 1) {
                    // An empty narrow text costs one byte, moving the payload to offset 1.
                    items.push_back(Narrow(0));
                }
                items.push_back(payload);
                CVarList list;
                for (const Item& item : items) {
                    item.AddTo(list);
                }
                ASSERT_EQ(Describe(list), Expected(items));
            }
        }
    }
}

TEST(CVarList, MarkedAddersSetTheTagAndCopiesDropTheMark)
{
    struct MarkCase {
        const char* what;
        void (*add)(IVarList&, int mark);
        int mark;
        std::uint32_t tag;
    };
    // The tag keeps only the mark's low four bits above the kind: 3 gives 0x32, 0x25 keeps 5 and
    // gives 0x54, and -1 keeps 15 and gives 0xF5.
    const MarkCase cases[] = {
        {"int", [](IVarList& l, int m) { l.AddIntWithMark(m, 7); }, 3, 0x32},
        {"float", [](IVarList& l, int m) { l.AddFloatWithMark(m, 1.5f); }, 15, 0xF3},
        {"string", [](IVarList& l, int m) { l.AddStringWithMark(m, "s"); }, 0x25, 0x54},
        {"wide", [](IVarList& l, int m) { l.AddWideStrWithMark(m, u"w"); }, -1, 0xF5},
        {"object", [](IVarList& l, int m) { l.AddObjectWithMark(m, ObjectId(6, 9)); }, 1, 0x16},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        CVarList marked;
        c.add(marked, c.mark);
        EXPECT_EQ(marked.GetTag(0), c.tag);
        EXPECT_EQ(marked.GetType(0), static_cast<int>(c.tag & 15));
        EXPECT_EQ(marked.GetMark(0), static_cast<int>(c.tag >> 4));

        // Getters look at the kind only, so the marked value reads back.
        CVarList plain;
        // plain gets the same value with no mark, as the reference the copies must equal.
        switch (marked.GetType(0)) {
        case VARKIND_INT: EXPECT_EQ(marked.GetInt(0), 7); plain.AddInt(7); break;
        case VARKIND_FLOAT: EXPECT_EQ(marked.GetFloat(0), 1.5f); plain.AddFloat(1.5f); break;
        case VARKIND_STRING: EXPECT_STREQ(marked.GetString(0), "s"); plain.AddString("s"); break;
        case VARKIND_WIDESTR: EXPECT_EQ(std::u16string(marked.GetWideStr(0)), u"w"); plain.AddWideStr(u"w"); break;
        case VARKIND_OBJECT: EXPECT_EQ(marked.GetObject(0), ObjectId(6, 9)); plain.AddObject(ObjectId(6, 9)); break;
        default: ADD_FAILURE() << "unexpected kind"; break;
        }

        CVarList copied(marked);
        CVarList appended;
        appended.AppendList(marked);
        CVarList ranged;
        ranged.AppendRange(marked, 0, 1);
        CVarList assigned;
        assigned = marked;
        // Copy construction, AppendList, AppendRange and assignment must each yield a tag equal to
        // the bare kind, i.e. mark 0.
        for (const CVarList* copy : {&copied, &appended, &ranged, &assigned}) {
            EXPECT_EQ(Describe(*copy), Describe(plain));
        }
    }
}

TEST(CVarList, WrongIndexOrKindGivesDefaults)
{
    const CVarList list = OneOfEachKind();
    // Indices 0 to 6 hold one entry of each kind and 7 and kMaxIndex none, so every getter meets
    // every wrong kind and both out-of-range cases.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                          std::size_t{5}, std::size_t{6}, std::size_t{7}, kMaxIndex}) {
        SCOPED_TRACE(i);
        const int kind = list.GetType(i);
        if (kind != VARKIND_INT) {
            EXPECT_EQ(list.GetInt(i), 0);
        }
        if (kind != VARKIND_INT64) {
            EXPECT_EQ(list.GetInt64(i), 0);
        }
        if (kind != VARKIND_FLOAT) {
            EXPECT_EQ(list.GetFloat(i), 0.0f);
        }
        if (kind != VARKIND_STRING) {
            ASSERT_NE(list.GetString(i), nullptr);
            EXPECT_STREQ(list.GetString(i), "");
        }
        if (kind != VARKIND_WIDESTR) {
            ASSERT_NE(list.GetWideStr(i), nullptr);
            EXPECT_EQ(list.GetWideStr(i)[0], u'\0');
        }
        if (kind != VARKIND_OBJECT) {
            EXPECT_TRUE(list.GetObject(i).IsNull());
        }
        if (kind != VARKIND_USERDATA) {
            // size starts at 99 to check that a refusal writes 0 rather than leaving it.
            std::size_t size = 99;
            EXPECT_EQ(list.GetUserData(i, size), nullptr);
            EXPECT_EQ(size, 0u);
        }
    }
    EXPECT_EQ(list.GetTag(7), 0u);
    EXPECT_EQ(list.GetType(kMaxIndex), 0);
    EXPECT_EQ(list.GetMark(kMaxIndex), 0);
}

TEST(CVarList, SettersRefuseWrongIndexOrKindAndChangeNothing)
{
    CVarList list = OneOfEachKind();
    const std::vector<std::string> before = Describe(list);
    const std::size_t poolBefore = list.GetPoolUsed();
    // Each setter is tried on every entry of another kind and on index 7, past the end; the setter
    // of the matching kind is skipped.
    for (std::size_t i = 0; i <= 7; ++i) {
        const int kind = list.GetType(i);
        if (kind != VARKIND_INT) {
            EXPECT_FALSE(list.SetInt(i, 1)) << i;
        }
        if (kind != VARKIND_FLOAT) {
            EXPECT_FALSE(list.SetFloat(i, 1.0f)) << i;
        }
        if (kind != VARKIND_STRING) {
            EXPECT_FALSE(list.SetString(i, "x")) << i;
        }
        if (kind != VARKIND_WIDESTR) {
            EXPECT_FALSE(list.SetWideStr(i, u"x")) << i;
        }
        if (kind != VARKIND_OBJECT) {
            EXPECT_FALSE(list.SetObject(i, ObjectId(1, 1))) << i;
        }
    }
    EXPECT_FALSE(list.SetString(kMaxIndex, "x"));
    EXPECT_EQ(Describe(list), before);
    // Refused string setters must not take pool room either.
    EXPECT_EQ(list.GetPoolUsed(), poolBefore);
}

TEST(CVarList, SettersReplaceTheValueAndKeepTheTag)
{
    CVarList list;
    // Marks 2 to 6 sit on kinds 2 to 6, so each tag reads as a doubled digit such as "22".
    list.AddIntWithMark(2, 1);
    list.AddFloatWithMark(3, 1.0f);
    list.AddStringWithMark(4, "old");
    list.AddWideStrWithMark(5, u"old");
    list.AddObjectWithMark(6, ObjectId(1, 1));
    EXPECT_TRUE(list.SetInt(0, -9));
    EXPECT_TRUE(list.SetFloat(1, -0.5f));
    // The new text needs more room than the pool has left; the entry keeps mark 4 wherever the
    // copy goes.
    EXPECT_TRUE(list.SetString(2, "a much longer new text that cannot fit the rest of the pool"));
    EXPECT_TRUE(list.SetWideStr(3, u"new"));
    // 0xABCDEF01 prints in decimal as 2882400001.
    EXPECT_TRUE(list.SetObject(4, ObjectId(0xABCDEF01, 7)));
    EXPECT_EQ(Describe(list),
              (std::vector<std::string>{"22:-9", "33:-0.500000f",
                                        "44:\"a much longer new text that cannot fit the rest of the pool\"",
                                        "55:u\"new\"", "66:#2882400001.7"}));
}

TEST(CVarList, StringSettersTakeFreshRoomAndNeverGiveBytesBack)
{
    // Sizes are payload bytes with the terminator, even so that the same
    // sizes serve narrow and wide text.
    struct SetCase {
        const char* what;
        std::size_t oldBytes;
        std::size_t newBytes;
        std::size_t poolAfterAdd;
        std::size_t poolAfterSet;
        bool newInPool;
    };
    // E.g. pool to pool: the old 10 bytes stay used and the new 6 follow at offset 10, giving 16;
    // heap to pool starts at 0 and ends at 6; a new 54 bytes after 10 exactly fills the pool and
    // still goes there.
    const SetCase cases[] = {
        {"pool to pool", 10, 6, 10, 16, true},
        {"pool to heap", 10, 60, 10, 10, false},
        {"heap to pool", 70, 6, 0, 6, true},
        {"heap to heap", 70, 80, 0, 0, false},
        {"pool to exactly the rest", 10, 54, 10, 64, true},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        CVarList narrow;
        // oldBytes - 1 chars plus the terminator make oldBytes.
        narrow.AddString(std::string(c.oldBytes - 1, 'o').c_str());
        ASSERT_EQ(narrow.GetPoolUsed(), c.poolAfterAdd);
        const std::string replacement(c.newBytes - 1, 'n');
        ASSERT_TRUE(narrow.SetString(0, replacement.c_str()));
        EXPECT_EQ(narrow.GetPoolUsed(), c.poolAfterSet);
        EXPECT_EQ(narrow.IsInPool(narrow.GetString(0)), c.newInPool);
        EXPECT_EQ(narrow.GetString(0), replacement);

        CVarList wide;
        // Half as many two-byte units plus a two-byte terminator give the same byte count, and
        // offset 10 is even, so no padding enters the counts.
        wide.AddWideStr(std::u16string(c.oldBytes / 2 - 1, u'o').c_str());
        ASSERT_EQ(wide.GetPoolUsed(), c.poolAfterAdd);
        const std::u16string wideReplacement(c.newBytes / 2 - 1, u'n');
        ASSERT_TRUE(wide.SetWideStr(0, wideReplacement.c_str()));
        EXPECT_EQ(wide.GetPoolUsed(), c.poolAfterSet);
        EXPECT_EQ(wide.IsInPool(wide.GetWideStr(0)), c.newInPool);
        EXPECT_EQ(std::u16string(wide.GetWideStr(0)), wideReplacement);
    }
}

TEST(CVarList, StringSetterAcceptsItsOwnText)
{
    // The new text is read before the old copy is released.
    CVarList list;
    // Both 100-unit texts are too long for the pool and go to the heap while "short" is pooled, so
    // the setter is fed from both places.
    const std::string longText(100, 'q');
    const std::u16string longWide(100, u'q');
    list.AddString(longText.c_str());
    list.AddWideStr(longWide.c_str());
    list.AddString("short");
    ASSERT_TRUE(list.SetString(0, list.GetString(0)));
    // A pointer ten units into the entry's own text; the copy must be made before the old one is
    // let go.
    ASSERT_TRUE(list.SetWideStr(1, list.GetWideStr(1) + 10));
    ASSERT_TRUE(list.SetString(2, list.GetString(2) + 2));
    EXPECT_EQ(list.GetString(0), longText);
    EXPECT_EQ(std::u16string(list.GetWideStr(1)), longWide.substr(10));
    EXPECT_STREQ(list.GetString(2), "ort");
}

TEST(CVarList, NullAndEmptyInputsAreStoredAsEmptyValues)
{
    CVarList list;
    // Null texts are stored as empty ones with their own terminator.
    list.AddString(nullptr);
    list.AddWideStr(nullptr);
    list.AddStringWithMark(1, nullptr);
    list.AddWideStrWithMark(1, nullptr);
    // Null data with a nonzero size is stored as an empty block.
    list.AddUserData(nullptr, 40);
    const unsigned char byte = 1;
    list.AddUserData(&byte, 0);
    EXPECT_EQ(Describe(list),
              (std::vector<std::string>{"04:\"\"", "05:u\"\"", "14:\"\"", "15:u\"\"", "07:[]", "07:[]"}));
    // 1 + (1 + 2) + 1 + (1 + 2) bytes of terminators and the padding that
    // keeps wide text aligned, then two 8-byte length words.
    EXPECT_EQ(list.GetPoolUsed(), 24u);
    std::size_t size = 5;
    // An empty block still gives a non-null pointer with size 0, unlike a wrong kind, which gives
    // null.
    EXPECT_NE(list.GetUserData(4, size), nullptr);
    EXPECT_EQ(size, 0u);

    list.AddString("was here");
    list.AddWideStr(u"was here");
    // Indices 6 and 7 are the two texts just added.
    EXPECT_TRUE(list.SetString(6, nullptr));
    EXPECT_TRUE(list.SetWideStr(7, nullptr));
    EXPECT_STREQ(list.GetString(6), "");
    EXPECT_EQ(list.GetWideStr(7)[0], u'\0');
}

TEST(CVarList, UserDataSizeThatCannotBeAllocatedIsRefused)
{
    CVarList list;
    list.AddInt(1);
    const unsigned char byte = 0;
    // The length word plus the data would wrap around to a tiny block.
    EXPECT_THROW(list.AddUserData(&byte, kMaxIndex - 3), std::bad_alloc);
    // The refused add leaves the one earlier entry and takes no pool room.
    EXPECT_EQ(Describe(list), (std::vector<std::string>{"02:1"}));
    EXPECT_EQ(list.GetPoolUsed(), 0u);
}

TEST(CVarList, AppendRangeChecksItsBounds)
{
    struct RangeCase {
        std::size_t start;
        std::size_t count;
        bool ok;
        std::vector<std::string> appended;
    };
    // A range is accepted only when start is below the source count and start + count, without
    // wrapping, is at most that count: on four entries {4, 0} fails while {0, 0} passes, and a
    // refusal appends nothing.
    const RangeCase cases[] = {
        {0, 4, true, {"02:10", "04:\"b\"", "08:12L", "06:#1.3"}},
        {1, 2, true, {"04:\"b\"", "08:12L"}},
        {3, 1, true, {"06:#1.3"}},
        {0, 0, true, {}},
        {4, 0, false, {}},
        {4, 1, false, {}},
        {2, 3, false, {}},
        {0, 5, false, {}},
        {1, kMaxIndex, false, {}},  // start + count wraps around
        {kMaxIndex, 2, false, {}},
    };
    CVarList source;
    // operator<< picks the kind from the argument type: int, narrow text or ObjectId.
    source << 10 << "b";
    source.AddInt64(12);
    source << ObjectId(1, 3);
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count));
        CVarList target;
        target.AddInt(-1);
        EXPECT_EQ(target.AppendRange(source, c.start, c.count), c.ok);
        std::vector<std::string> expected{"02:-1"};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(Describe(target), expected);
    }
    CVarList empty;
    CVarList target;
    // An empty source refuses even the range {0, 0}, yet AppendList of it succeeds and adds
    // nothing.
    EXPECT_FALSE(target.AppendRange(empty, 0, 0));
    EXPECT_TRUE(target.AppendList(empty));
    EXPECT_TRUE(target.IsEmpty());
}

TEST(CVarList, ListAppendingItselfDoubles)
{
    // Six entries double to twelve: the array grows mid-walk, and the long
    // string lives on the heap while the others share the pool.
    CVarList list;
    list << 1 << "pooled" << u"wide" << ObjectId(4, 5) << std::string(80, 'h').c_str();
    list.AddUserData("ud", 2);
    const std::vector<std::string> once = Describe(list);
    // Appending itself must stop after the original six entries rather than go on copying the ones
    // it adds.
    EXPECT_TRUE(list.AppendList(list));
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Describe(list), twice);
    EXPECT_EQ(list.GetCapacity(), 16u);

    // Entries 10 and 11 are the copies of the long string and the block, once[4] and once[5]; 14
    // entries still fit 16.
    EXPECT_TRUE(list.AppendRange(list, 10, 2));
    twice.push_back(once[4]);
    twice.push_back(once[5]);
    EXPECT_EQ(Describe(list), twice);
}

// A host's list seen only through the interface; it may report kinds that a
// CVarList never holds.
class ForeignList final : public IVarList {
public:
    // Holds the values; every call but GetType forwards to it.
    CVarList inner;
    std::vector<int> kindOverride;  // kind to report per index, 0 = the real one

    bool AddInt(std::int32_t v) override { return inner.AddInt(v); }
    bool AddInt64(std::int64_t v) override { return inner.AddInt64(v); }
    bool AddFloat(float v) override { return inner.AddFloat(v); }
    bool AddString(const char* v) override { return inner.AddString(v); }
    bool AddWideStr(const char16_t* v) override { return inner.AddWideStr(v); }
    bool AddObject(const ObjectId& v) override { return inner.AddObject(v); }
    bool AddUserData(const void* d, std::size_t n) override { return inner.AddUserData(d, n); }
    bool AddIntWithMark(int m, std::int32_t v) override { return inner.AddIntWithMark(m, v); }
    bool AddFloatWithMark(int m, float v) override { return inner.AddFloatWithMark(m, v); }
    bool AddStringWithMark(int m, const char* v) override { return inner.AddStringWithMark(m, v); }
    bool AddWideStrWithMark(int m, const char16_t* v) override { return inner.AddWideStrWithMark(m, v); }
    bool AddObjectWithMark(int m, const ObjectId& v) override { return inner.AddObjectWithMark(m, v); }
    bool AppendList(const IVarList& s) override { return inner.AppendList(s); }
    bool AppendRange(const IVarList& s, std::size_t a, std::size_t n) override { return inner.AppendRange(s, a, n); }
    void Clear() override { inner.Clear(); }
    bool IsEmpty() const override { return inner.IsEmpty(); }
    std::size_t GetCount() const override { return inner.GetCount(); }
    std::uint32_t GetTag(std::size_t i) const override { return inner.GetTag(i); }
    int GetType(std::size_t i) const override
    {
        // Only GetType is overridden, so a copy that trusts GetType meets kinds the inner list
        // does not hold.
        return i < kindOverride.size() && kindOverride[i] != 0 ? kindOverride[i] : inner.GetType(i);
    }
    int GetMark(std::size_t i) const override { return inner.GetMark(i); }
    std::int32_t GetInt(std::size_t i) const override { return inner.GetInt(i); }
    std::int64_t GetInt64(std::size_t i) const override { return inner.GetInt64(i); }
    float GetFloat(std::size_t i) const override { return inner.GetFloat(i); }
    const char* GetString(std::size_t i) const override { return inner.GetString(i); }
    const char16_t* GetWideStr(std::size_t i) const override { return inner.GetWideStr(i); }
    ObjectId GetObject(std::size_t i) const override { return inner.GetObject(i); }
    const void* GetUserData(std::size_t i, std::size_t& n) const override { return inner.GetUserData(i, n); }
    bool SetInt(std::size_t i, std::int32_t v) override { return inner.SetInt(i, v); }
    bool SetFloat(std::size_t i, float v) override { return inner.SetFloat(i, v); }
    bool SetString(std::size_t i, const char* v) override { return inner.SetString(i, v); }
    bool SetWideStr(std::size_t i, const char16_t* v) override { return inner.SetWideStr(i, v); }
    bool SetObject(std::size_t i, const ObjectId& v) override { return inner.SetObject(i, v); }
};

TEST(CVarList, CopiesReadThroughTheInterfaceAndSkipUnknownKinds)
{
    ForeignList foreign;
    foreign.inner << 1 << 2 << "three" << 4 << u"five";
    // Entries 1, 3 and 4 report kinds 1, 9 and 15; the copies drop them and keep only the int and
    // "three".
    foreign.kindOverride = {0, 1, 0, 9, 15};
    const std::vector<std::string> expected{"02:1", "04:\"three\""};

    CVarList constructed(foreign);
    EXPECT_EQ(Describe(constructed), expected);
    CVarList assigned;
    // The 99 held before must be replaced, not kept.
    assigned << 99;
    assigned = foreign;
    EXPECT_EQ(Describe(assigned), expected);
    CVarList appended;
    EXPECT_TRUE(appended.AppendList(foreign));
    EXPECT_EQ(Describe(appended), expected);
}

// A list copied from a CVarList must come out as one copied through the
// interface alone: the same entries, pool bytes and payload places. Sources
// include texts replaced by the setters, longer and shorter, in the pool and
// past it, and the whole of a list appended to itself.
TEST(CVarList, CopiesOfAListMatchCopiesThroughTheInterface)
{
    struct Case {
        const char* what;
        std::function<void(CVarList&)> fill;
    };
    const std::vector<Case> cases = {
        {"every kind", [](CVarList& l) { l = OneOfEachKind(); }},
        {"marked entries", [](CVarList& l) {
             l.AddIntWithMark(3, 7);
             l.AddStringWithMark(2, "marked");
             l.AddWideStrWithMark(15, u"wide");
             l.AddObjectWithMark(1, ObjectId(2, 3));
         }},
        {"pool, arena and a chunk of its own", [](CVarList& l) {
             for (const Item& item : {Narrow(20), Wide(30), User(56), Narrow(5000), Object(1, 2), User(300),
                                      I64(-9), Wide(700), F32(4), Narrow(0)}) {
                 item.AddTo(l);
             }
         }},
        {"texts replaced by longer and shorter ones", [](CVarList& l) {
             l << "short" << u"wide" << std::string(100, 'p').c_str() << u"second";
             l.SetString(0, std::string(90, 'L').c_str());  // past the pool now
             l.SetWideStr(1, u"w");                          // a fresh pool copy
             l.SetString(2, "tiny");
             l.SetWideStr(3, std::u16string(200, u'W').c_str());
             l.SetString(2, std::string(300, 'R').c_str());  // an own block replaced by another
             l.SetObject(4, ObjectId(5, 6));                 // no entry 4: refused
         }},
        {"a list appended to itself", [](CVarList& l) {
             l << 1 << "pooled" << std::string(80, 'h').c_str() << u"w";
             l.AppendList(l);
             l.AppendRange(l, 2, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignList foreign;
        c.fill(foreign.inner);
        // The same list, once as a CVarList and once seen only through the interface.
        const CVarList& source = foreign.inner;
        const std::size_t count = source.GetCount();
        // At least two entries, so the range from 1 is never empty.
        ASSERT_GT(count, 1u);

        // Besides equal contents, pool use, capacity and the pool or heap place of each exposed
        // payload must agree, so copying from a CVarList must place payloads as the interface copy
        // does.
        const auto expectSame = [](const CVarList& fast, const CVarList& slow, const char* how) {
            SCOPED_TRACE(how);
            EXPECT_EQ(Describe(fast), Describe(slow));
            EXPECT_EQ(fast.GetPoolUsed(), slow.GetPoolUsed());
            EXPECT_EQ(fast.GetCapacity(), slow.GetCapacity());
            for (std::size_t i = 0; i < fast.GetCount(); ++i) {
                if (const void* p = PayloadOf(fast, i)) {
                    EXPECT_EQ(fast.IsInPool(p), slow.IsInPool(PayloadOf(slow, i))) << "entry " << i;
                }
            }
        };
        expectSame(CVarList(source), CVarList(foreign), "constructed");
        {
            CVarList fast;
            CVarList slow;
            // The 50-character text leaves 64 - 51 = 13 pool bytes, so appended payloads meet a
            // nearly full pool.
            fast << 42 << std::string(50, 'f').c_str();
            slow << 42 << std::string(50, 'f').c_str();
            fast.AppendList(source);
            slow.AppendList(foreign);
            expectSame(fast, slow, "appended after two entries");
            // Assigning over lists that already hold entries must leave both in the same state.
            fast = source;
            slow = foreign;
            expectSame(fast, slow, "assigned");
        }
        CVarList fast;
        CVarList slow;
        EXPECT_TRUE(fast.AppendRange(source, 1, count - 1));
        EXPECT_TRUE(slow.AppendRange(foreign, 1, count - 1));
        expectSame(fast, slow, "range");
    }
}

TEST(CVarList, CopyAndAssignmentMakeIndependentLists)
{
    CVarList source;
    // Twelve ints and texts of 0 to 33 chars make 24 entries; the first text is empty.
    for (int i = 0; i < 12; ++i) {
        source << i << std::string(static_cast<std::size_t>(i) * 3, 'x').c_str();
    }
    const std::vector<std::string> expected = Describe(source);

    CVarList copy(source);
    EXPECT_EQ(Describe(copy), expected);

    CVarList grown;
    for (int i = 0; i < 40; ++i) {
        // Forty entries grow the array to 64 before the assignment.
        grown << u"to be replaced by the assignment, long enough for the heap";
    }
    grown = source;
    EXPECT_EQ(Describe(grown), expected);
    EXPECT_EQ(grown.GetCapacity(), 64u);  // assignment never shrinks

    // Changing a copy leaves the source alone.
    copy.SetString(1, "changed");
    // Entry 0 is the int 0 and entry 1 the empty text, both now changed in the copy alone.
    copy.SetInt(0, 1000);
    EXPECT_EQ(Describe(source), expected);
    EXPECT_EQ(Describe(grown), expected);
}

TEST(CVarList, SelfAssignmentKeepsTheList)
{
    CVarList list;
    list.AddIntWithMark(2, 5);
    list << std::string(90, 'h').c_str() << "pooled";
    const std::vector<std::string> before = Describe(list);

    CVarList& same = list;
    // same aliases list, so this assigns a list to itself; the next step does it again through the
    // IVarList overload.
    list = same;
    EXPECT_EQ(Describe(list), before);
    const IVarList& asInterface = list;
    list = asInterface;
    EXPECT_EQ(Describe(list), before);
}

// With noexcept moves std::vector moves its lists rather than copying them when it reallocates, as
// the vector test below exercises.
static_assert(std::is_nothrow_move_constructible<CVarList>::value, "moves must not throw");
static_assert(std::is_nothrow_move_assignable<CVarList>::value, "moves must not throw");

TEST(CVarList, MovedListKeepsEveryValueAndTheSourceStartsOver)
{
    struct MoveCase {
        const char* what;
        std::vector<Item> items;
    };
    const MoveCase cases[] = {
        {"empty", {}},
        {"pooled", {I32(1), Narrow(5), Wide(4), Object(7, 8), User(3)}},
        {"pooled and past the pool", {Narrow(30), Wide(20), Narrow(3), User(200), Object(1, 2)}},
        {"grown", {I32(1), Narrow(2), I64(3), Wide(2), F32(5), Object(6, 6), User(7), Narrow(80), Narrow(9),
                   Wide(100), I32(11)}},
    };
    // Fills a list that is already used, so that its old pool bytes differ.
    const std::vector<Item> refill = {Narrow(10, 'r'), Wide(12, u'r'), User(20), Narrow(300, 'R')};
    for (const MoveCase& c : cases) {
        for (bool byAssignment : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byAssignment ? ", assigned" : ", constructed"));
            CVarList source;
            for (const Item& item : c.items) {
                item.AddTo(source);
            }
            // The count to expect in the target after the move.
            const std::size_t poolUsed = source.GetPoolUsed();

            std::optional<CVarList> moved;
            if (byAssignment) {
                // The assignment target first holds a pooled text and a 70-char one, which the
                // move must replace.
                moved.emplace();
                *moved << "old" << std::string(70, 'o').c_str();
                *moved = std::move(source);
            } else {
                moved.emplace(std::move(source));
            }
            const CVarList& target = *moved;
            // A moved-from list is back to its fresh state: empty, inline capacity and no pool
            // use.
            EXPECT_TRUE(source.IsEmpty());
            EXPECT_EQ(source.GetCapacity(), CVarList::kInlineEntries);
            EXPECT_EQ(source.GetPoolUsed(), 0u);
            EXPECT_STREQ(source.GetString(0), "");

            // The source's pool is reused now: the target must not read from it.
            for (const Item& item : refill) {
                item.AddTo(source);
            }
            EXPECT_EQ(Describe(source), Expected(refill));
            EXPECT_EQ(Describe(target), Expected(c.items));
            // The pool count carries over, and the loop checks that no payload still points into
            // the source's pool.
            EXPECT_EQ(target.GetPoolUsed(), poolUsed);
            for (std::size_t i = 0; i < target.GetCount(); ++i) {
                if (const void* p = PayloadOf(target, i)) {
                    EXPECT_FALSE(source.IsInPool(p)) << "entry " << i;
                }
            }
        }
    }
}

TEST(CVarList, ListsInAVectorSurviveItsGrowth)
{
    std::vector<CVarList> lists;
    for (int i = 0; i < 40; ++i) {
        lists.emplace_back();
        // From i = 30 the wide text no longer fits after the short text and goes to the heap, so
        // both places are moved when the vector grows.
        lists.back() << i << std::to_string(i).c_str() << std::u16string(static_cast<std::size_t>(i), u'v').c_str();
    }
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lists[static_cast<std::size_t>(i)].GetCount(), 3u);
        EXPECT_EQ(lists[static_cast<std::size_t>(i)].GetInt(0), i);
        EXPECT_EQ(lists[static_cast<std::size_t>(i)].GetString(1), std::to_string(i));
        EXPECT_EQ(std::u16string(lists[static_cast<std::size_t>(i)].GetWideStr(2)),
                  std::u16string(static_cast<std::size_t>(i), u'v'));
    }
}

TEST(CVarList, SelfMoveKeepsTheList)
{
    CVarList list;
    list.AddIntWithMark(2, 5);
    list << std::string(90, 'h').c_str() << "pooled";
    const std::vector<std::string> before = Describe(list);
    CVarList& same = list;
    // same aliases list, so this moves a list into itself.
    list = std::move(same);
    EXPECT_EQ(Describe(list), before);
}

TEST(CVarList, ClearKeepsCapacityAndResetsThePool)
{
    CVarList list;
    // Thirty-two texts fill the array to exactly 32.
    for (int i = 0; i < 32; ++i) {
        list << std::string(static_cast<std::size_t>(i), 's').c_str();
    }
    ASSERT_EQ(list.GetCapacity(), 32u);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetCapacity(), 32u);
    EXPECT_EQ(list.GetPoolUsed(), 0u);
    EXPECT_STREQ(list.GetString(0), "");

    // The pool is handed out again from its start.
    list << "again";
    // Five chars and a terminator take 6 bytes from offset 0.
    EXPECT_EQ(list.GetPoolUsed(), 6u);
    EXPECT_TRUE(list.IsInPool(list.GetString(0)));
    EXPECT_EQ(Describe(list), (std::vector<std::string>{"04:\"again\""}));
}

TEST(CVarList, ChainingAddersBuildAMessage)
{
    CVarList message;
    // Each operator<< returns the same list, so adds chain; a char16_t text becomes wide text and
    // a float a float entry.
    IVarList& same = message << 135 << u"Asker" << "text" << 1.5f << ObjectId(2, 3);
    EXPECT_EQ(&same, &message);
    EXPECT_EQ(Describe(message),
              (std::vector<std::string>{"02:135", "05:u\"Asker\"", "04:\"text\"", "03:1.500000f", "06:#2.3"}));
}

}  // namespace
