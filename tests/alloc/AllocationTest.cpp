// Heap use of the list and the result name, and their state when an
// allocation fails, measured on the replaced global allocation functions.
#include "CVarList.h"
#include "FailingAllocator.h"
#include "IResultName.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using alloctest::FailingAllocation;
using alloctest::HeapUse;
using alloctest::Measure;

// Inputs are built before any measurement: a std::string of more than a few
// characters allocates by itself.
const std::string kText(8192, 't');
// 100 units, so Wide(n) serves any n from 0 to 100.
const std::u16string kWide(100, u'w');

// Returns the last n characters of kText, a NUL-terminated text of n characters taking n + 1
// bytes: Text(62) is 62 't's in 63 bytes. n must not exceed 8192, and no heap is touched.
const char* Text(std::size_t n) { return kText.c_str() + kText.size() - n; }
const char16_t* Wide(std::size_t n) { return kWide.c_str() + kWide.size() - n; }
// Raw bytes for user data; any size up to 8193, counting the terminator, stays inside the string's
// buffer.
const char* Bytes() { return kText.data(); }

// Entry i holds i, so a later check can expect index 31 to read 31.
void AddInts(CVarList& list, int n)
{
    for (int i = 0; i < n; ++i) {
        list.AddInt(i);
    }
}

// Renders each entry as its tag word, a colon and its value, so two lists compare entry by entry.
// Floats and 64-bit integers fall to the default and show as "?", wide texts show only their
// length and user data only its size. It builds std::strings, so tests call it outside Measure.
std::vector<std::string> Describe(const IVarList& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        std::string text = std::to_string(list.GetTag(i)) + ":";
        std::size_t size = 0;
        switch (list.GetType(i)) {
        case VARKIND_INT: text += std::to_string(list.GetInt(i)); break;
        case VARKIND_STRING: text += list.GetString(i); break;
        case VARKIND_WIDESTR: text += std::to_string(std::u16string(list.GetWideStr(i)).size()) + "u"; break;
        case VARKIND_OBJECT: text += std::to_string(list.GetObject(i).AsUint64()); break;
        case VARKIND_USERDATA: list.GetUserData(i, size); text += std::to_string(size) + "b"; break;
        default: text += "?"; break;
        }
        out.push_back(text);
    }
    return out;
}

// Each list is built and destroyed inside Measure, so zero allocations and frees mean neither
// filling, reading, setting, clearing nor destroying touched the heap; GetPoolUsed is copied out
// before the list goes away.
TEST(ListHeapUse, SmallListsAllocateNothing)
{
    struct Case {
        const char* what;
        std::function<void(CVarList&)> fill;
    };
    // Wide(31) is 31 units plus a terminator, 64 bytes; 56 bytes of user data is the largest size
    // here, as 57 allocates in the next test.
    const Case cases[] = {
        {"eight ints", [](CVarList& l) { AddInts(l, 8); }},
        {"eight objects", [](CVarList& l) {
             // Eight ids of 8 bytes each take 64 payload bytes, and eight entries fit without an
             // entry array.
             for (std::uint32_t i = 1; i <= 8; ++i) l.AddObject(ObjectId(i, i));
         }},
        {"mixed kinds with exactly 64 payload bytes", [](CVarList& l) {
             const unsigned char data[36] = {1};
             // The int, float and marked int add nothing to the 64 bytes; texts count their
             // terminator, so "abc" is 4 bytes and u"xyz" 4 units of 2.
             l << 1 << "abc" << u"xyz" << ObjectId(5, 6) << 2.5f;  // 4 + 8 + 8 bytes
             l.AddUserData(data, sizeof data);                      // 8 + 36 bytes
             l.AddInt64(7);
             l.AddIntWithMark(3, 8);
         }},
        {"one wide string filling the pool", [](CVarList& l) { l << Wide(31); }},
        {"user data filling the pool", [](CVarList& l) { l.AddUserData(Bytes(), 56); }},
        {"read, set and clear", [](CVarList& l) {
             l << "abc" << 4 << u"de";
             // Index 5 lies past the three entries, so the user-data read below only returns its
             // default.
             std::size_t size = 0;
             (void)l.GetString(0);
             (void)l.GetUserData(5, size);
             l.SetInt(1, 9);
             l.SetString(0, "xy");  // takes 3 more pool bytes
             // After Clear the eight ints reuse the inline entries.
             l.Clear();
             AddInts(l, 8);
         }},
        {"copy of a small list", [](CVarList& l) {
             // source, copy and l all live inside the measured call; three entries with "two" (4
             // bytes) and an id (8 bytes) stay pooled, and appending source to l gives 6 entries
             // and 24 bytes.
             CVarList source;
             source << 1 << "two" << ObjectId(3, 3);
             CVarList copy(source);
             l = copy;
             l.AppendList(source);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t poolUsed = 0;
        const HeapUse use = Measure([&] {
            CVarList list;
            c.fill(list);
            poolUsed = list.GetPoolUsed();
        });
        EXPECT_LE(poolUsed, CVarList::kPoolBytes);
        EXPECT_EQ(use.allocations, 0u);
        EXPECT_EQ(use.frees, 0u);
    }
}

// Setup runs unmeasured, and the list is destroyed after Measure returns, so only the action's own
// allocations and frees are counted.
TEST(ListHeapUse, EachStepPastTheInlineRoomAllocatesOnce)
{
    struct Case {
        const char* what;
        std::function<void(CVarList&)> setup;   // not measured
        std::function<void(CVarList&)> action;  // measured
        std::size_t allocations;
        std::size_t frees;
    };
    // Worked sizes: Text(62) takes 63 pool bytes, so "" (1 byte) ends at 64 and "x" (2 bytes)
    // passes it; Text(64) is 65 bytes and Wide(32) 66; Text(55) plus one object is 64, so the
    // marked object goes elsewhere; eight objects fill both the inline entries and the pool, so a
    // ninth needs an entry array and payload room, 2 allocations.
    const Case cases[] = {
        {"ninth entry", [](CVarList& l) { AddInts(l, 8); }, [](CVarList& l) { l.AddInt(8); }, 1, 0},
        {"seventeenth entry frees the old heap array", [](CVarList& l) { AddInts(l, 16); },
         [](CVarList& l) { l.AddInt(16); }, 1, 1},
        {"last pool byte", [](CVarList& l) { l << Text(62); },
         [](CVarList& l) { l << ""; }, 0, 0},
        {"one byte past the pool", [](CVarList& l) { l << Text(62); },
         [](CVarList& l) { l << "x"; }, 1, 0},
        {"narrow of 64 chars", [](CVarList&) {}, [](CVarList& l) { l << Text(64); }, 1, 0},
        {"wide of 32 units", [](CVarList&) {}, [](CVarList& l) { l << Wide(32); }, 1, 0},
        {"user data of 57 bytes", [](CVarList&) {},
         [](CVarList& l) { l.AddUserData(Bytes(), 57); }, 1, 0},
        {"object past the pool", [](CVarList& l) { l << Text(55) << ObjectId(1, 1); },
         [](CVarList& l) { l.AddObjectWithMark(1, ObjectId(2, 2)); }, 1, 0},
        {"ninth entry with a heap payload", [](CVarList& l) { for (int i = 0; i < 8; ++i) l.AddObject(ObjectId(1, 1)); },
         [](CVarList& l) { l.AddObject(ObjectId(2, 2)); }, 2, 0},
        // A setter's copy past the pool gets its own block, freed when it is
        // replaced in turn; an added copy's arena bytes stay used until Clear.
        {"arena text replaced by a long text", [](CVarList& l) { l << Text(80); },
         [](CVarList& l) { l.SetString(0, Text(90)); }, 1, 0},
        {"long set text replaced by a long text", [](CVarList& l) { l << Text(80); l.SetString(0, Text(90)); },
         [](CVarList& l) { l.SetString(0, Text(95)); }, 1, 1},
        {"arena text replaced by pooled text", [](CVarList& l) { l << Wide(40); },
         [](CVarList& l) { l.SetWideStr(0, u"short"); }, 0, 0},
        {"long set text replaced by pooled text", [](CVarList& l) { l << u"x"; l.SetWideStr(0, Wide(40)); },
         [](CVarList& l) { l.SetWideStr(0, u"short"); }, 0, 1},
        {"pooled text replaced when the pool is full", [](CVarList& l) { l << Text(63); },
         [](CVarList& l) { l.SetString(0, "q"); }, 1, 0},
        {"clear frees the arena chunk, not the pool", [](CVarList& l) {
             // Text(70), 71 bytes, goes past the pool, "pooled" takes 7 pool bytes, and Wide(40),
             // 82 bytes, joins the same chunk, so Clear frees one block.
             l << Text(70) << "pooled" << Wide(40);
         },
         [](CVarList& l) { l.Clear(); }, 0, 1},
        {"clear frees a long set text beside the arena", [](CVarList& l) {
             l << Text(70) << "pooled";
             // Setting entry 1 to 81 bytes gives it a block of its own, so Clear frees that block
             // and the chunk.
             l.SetString(1, Text(80));
         },
         [](CVarList& l) { l.Clear(); }, 0, 2},
    };
    // A fresh list per case, so no case inherits another's heap parts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVarList list;
        c.setup(list);
        const HeapUse use = Measure([&] { c.action(list); });
        EXPECT_EQ(use.allocations, c.allocations);
        EXPECT_EQ(use.frees, c.frees);
    }
}

// Adds narrow texts taking exactly the given payload bytes each.
void AddTextsOfSizes(CVarList& list, std::initializer_list<std::size_t> sizes)
{
    // Each size counts the terminator: size 40 adds Text(39), 39 characters plus NUL. Sizes must
    // be at least 1, since size - 1 is unsigned.
    for (std::size_t size : sizes) {
        list.AddString(Text(size - 1));
    }
}

TEST(ListHeapUse, AllocationsAcrossEverySwitch)
{
    // Cases below treat 5000 bytes as larger than a chunk and fit 522 bytes into one, so they rely
    // on kChunk lying between those.
    constexpr std::size_t kChunk = CVarList::kArenaChunkBytes;
    struct Case {
        const char* what;
        std::function<void(CVarList&)> fill;
        std::size_t allocations;
    };
    // Entry counts: 8 fit inline, the 9th allocates an array and the 17th a larger one. Pool
    // counts: {40, 24} is 64 bytes exactly and {40, 25} one over.
    const std::vector<Case> cases = {
        {"8 entries", [](CVarList& l) { AddInts(l, 8); }, 0},
        {"9 entries", [](CVarList& l) { AddInts(l, 9); }, 1},
        {"16 entries", [](CVarList& l) { AddInts(l, 16); }, 1},
        {"17 entries", [](CVarList& l) { AddInts(l, 17); }, 2},
        {"63 pool bytes", [](CVarList& l) { AddTextsOfSizes(l, {40, 23}); }, 0},
        {"64 pool bytes", [](CVarList& l) { AddTextsOfSizes(l, {40, 24}); }, 0},
        {"65 payload bytes", [](CVarList& l) { AddTextsOfSizes(l, {40, 25}); }, 1},
        // Past a full pool: arena chunks of kChunk, then 2 * kChunk bytes.
        {"one byte short of a chunk", [](CVarList& l) { AddTextsOfSizes(l, {64, kChunk - 1}); }, 1},
        {"a chunk exactly", [](CVarList& l) { AddTextsOfSizes(l, {64, kChunk - 1, 1}); }, 1},
        {"a chunk and a byte", [](CVarList& l) { AddTextsOfSizes(l, {64, kChunk, 1}); }, 2},
        {"the second chunk is twice as large", [](CVarList& l) {
             // kChunk fills the first chunk; the next two kChunk payloads share the second chunk
             // of 2 * kChunk, so 2 allocations.
             AddTextsOfSizes(l, {64, kChunk, kChunk, kChunk});
         }, 2},
        {"two chunks and a byte", [](CVarList& l) { AddTextsOfSizes(l, {64, kChunk, kChunk, kChunk, 1}); }, 3},
        {"wide text padded to the chunk's end", [](CVarList& l) {
             AddTextsOfSizes(l, {64, kChunk - 3});
             l.AddWideStr(u"");  // 2 bytes at the next even offset: kChunk - 2
         }, 1},
        {"wide text one byte too far", [](CVarList& l) {
             // kChunk - 1 leaves one byte; the wide text's 2 bytes would start at the even offset
             // kChunk, past the chunk, so a second chunk is made.
             AddTextsOfSizes(l, {64, kChunk - 1});
             l.AddWideStr(u"");
         }, 2},
        // A payload larger than a chunk gets its own; the chunk in use is still filled.
        {"payload larger than a chunk", [](CVarList& l) { AddTextsOfSizes(l, {64, kChunk + 1}); }, 1},
        {"large payload between small ones", [](CVarList& l) {
             // 100 bytes go into the first chunk and 5000 into a block of their own; kChunk - 100
             // then fills that chunk's rest exactly, so 2 allocations.
             AddTextsOfSizes(l, {64, 100, 5000, kChunk - 100});
         }, 2},
        {"small payload after a large one past the chunk's room", [](CVarList& l) {
             // kChunk - 99 is one byte more than the first chunk has left after its 100, so a
             // third block follows.
             AddTextsOfSizes(l, {64, 100, 5000, kChunk - 99});
         }, 3},
        {"large payload first", [](CVarList& l) { AddTextsOfSizes(l, {5000, 100}); }, 2},
        {"user data and objects share the arena", [](CVarList& l) {
             // Text(63) fills the pool; the 300 user-data bytes, 5 objects of 8 and Wide(90) of
             // 182 bytes, 522 in all, share one chunk, and 8 entries need no entry array.
             l << Text(63);
             l.AddUserData(Bytes(), 300);
             for (std::uint32_t i = 0; i < 5; ++i) l.AddObject(ObjectId(i, i));  // 8 entries in all
             l << Wide(90);
         }, 1},
        {"equipment answer: 12 texts of 60 bytes", [](CVarList& l) {
             // Text(59) is 60 bytes: the first fits the pool, the next cannot use its last 4
             // bytes, the other 11 take 660 bytes of one chunk, and 12 entries need an entry
             // array, 2 in all.
             for (int i = 0; i < 12; ++i) l << Text(59);
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeapUse use = Measure([&] {
            CVarList list;
            c.fill(list);
        });
        EXPECT_EQ(use.allocations, c.allocations);
        // The list dies inside Measure, so each allocation must be matched by a free.
        EXPECT_EQ(use.frees, use.allocations);
    }
}

// Lists with every kind of heap part a move hands over.
const std::vector<std::pair<const char*, std::function<void(CVarList&)>>>& MoveSources()
{
    // Static, so the sources are built once; each is a fill function applied to a fresh list.
    static const std::vector<std::pair<const char*, std::function<void(CVarList&)>>> sources = {
        {"empty", [](CVarList&) {}},
        {"pooled payloads", [](CVarList& l) { l << 1 << "abc" << u"wide" << ObjectId(1, 2); }},
        {"grown, with arena payloads", [](CVarList& l) {
             // 40 entries force entry-array growth, and each Text(60), 61 bytes, and Wide(3), 8
             // bytes, goes past the pool into arena chunks.
             for (int i = 0; i < 20; ++i) l << Text(60) << Wide(3);
         }},
        {"a set text in a block of its own", [](CVarList& l) {
             // "short" sits in the pool and Text(70) in an arena chunk; setting entry 0 to 81
             // bytes puts it in a block of its own.
             l << "short" << Text(70);
             l.SetString(0, Text(80));
         }},
        {"a payload in a chunk of its own", [](CVarList& l) { l.AddUserData(Bytes(), 5000); }},
    };
    return sources;
}

TEST(ListHeapUse, MovesHandOverTheHeapPartsWithoutAllocating)
{
    for (const auto& [what, fill] : MoveSources()) {
        SCOPED_TRACE(what);
        CVarList source;
        fill(source);
        // Taken before Measure, since Describe allocates.
        const std::vector<std::string> expected = Describe(source);
        const HeapUse use = Measure([&] {
            // The contents pass through a constructed list and an assigned one back into the
            // moved-from source; none of the three steps may allocate or free.
            CVarList constructed(std::move(source));
            CVarList assigned;
            assigned = std::move(constructed);
            source = std::move(assigned);
        });
        EXPECT_EQ(use.allocations, 0u);
        EXPECT_EQ(use.frees, 0u);
        EXPECT_EQ(Describe(source), expected);
    }
}

TEST(ListHeapUse, MoveAssignmentFreesWhatTheTargetHeld)
{
    // 9 bytes pooled and 71 bytes in an arena chunk: what target holds after the move.
    CVarList source;
    source << "moved in" << Text(70);
    CVarList target;
    AddInts(target, 9);  // a heap entry array
    target << Text(80);  // an arena chunk
    target.SetString(9, Text(90));  // a block of its own
    // The three blocks target held are freed and nothing is allocated, since source's parts are
    // taken over.
    const HeapUse use = Measure([&] { target = std::move(source); });
    EXPECT_EQ(use.allocations, 0u);
    EXPECT_EQ(use.frees, 3u);
    // Tag 4 is VARKIND_STRING with mark 0.
    EXPECT_EQ(Describe(target), (std::vector<std::string>{"4:moved in", "4:" + std::string(Text(70))}));
}

TEST(ListHeapUse, SelfMoveKeepsTheList)
{
    CVarList list;
    AddInts(list, 9);
    list << Text(80) << "pooled";
    list.SetString(9, Text(90));
    const std::vector<std::string> before = Describe(list);
    // Assigning through a reference to the same list is a self-move; the entry array, arena chunk
    // and set block must all survive it.
    CVarList& same = list;
    const HeapUse use = Measure([&] { list = std::move(same); });
    EXPECT_EQ(use.allocations, 0u);
    EXPECT_EQ(use.frees, 0u);
    EXPECT_EQ(Describe(list), before);
}

TEST(ListHeapUse, ClearedGrownListRefillsWithoutANewEntryArray)
{
    CVarList list;
    // Growth goes from 8 inline to 16 then 32 entries, so 32 ints end at capacity 32.
    AddInts(list, 32);
    ASSERT_EQ(list.GetCapacity(), 32u);
    list.Clear();
    // Clear keeps the 32-entry array, so refilling allocates nothing; the 33rd entry must grow it.
    EXPECT_EQ(Measure([&] { AddInts(list, 32); }).allocations, 0u);
    EXPECT_EQ(list.GetInt(31), 31);
    EXPECT_EQ(Measure([&] { list.AddInt(32); }).allocations, 1u);
}

TEST(ListHeapUse, DestructionReturnsEveryBlock)
{
    const HeapUse use = Measure([] {
        CVarList list;
        // Each pass adds four entries: a text of 5n characters, a wide text of 3n units, an object
        // and 4n bytes of user data; pass 0 adds empty ones.
        for (int i = 0; i < 20; ++i) {
            const auto n = static_cast<std::size_t>(i);
            list << Text(n * 5) << Wide(n * 3) << ObjectId(1, 2);
            list.AddUserData(Bytes(), n * 4);
        }
        // Entry 56 is pass 14's narrow text, so the setter matches its kind and the 101-byte copy
        // gets a block of its own.
        ASSERT_TRUE(list.SetString(56, Text(100)));
        CVarList copy(list);
        // Appending the list to itself doubles it to 160 entries.
        copy.AppendList(copy);
        list = copy;
    });
    // Requiring some allocations keeps the equality below from passing trivially.
    EXPECT_GT(use.allocations, 0u);
    EXPECT_EQ(use.frees, use.allocations);
}

// Room reserved for a copy takes at most an entry array and one arena chunk,
// and the copy then allocates nothing; the copy reads as the source does,
// and what the target held before stays.
TEST(ListHeapUse, RoomReservedForACopyIsAllItTakes)
{
    struct Case {
        const char* what;
        std::function<void(CVarList&)> fill;
        std::size_t reserveAllocations;
    };
    // Worked sizes: Text(40) and Text(22) take 41 + 23 = 64 pool bytes, Text(23) makes 65. The
    // equipment case has 15 entries, so an entry array, and 8 + 2002 + 12 × 120 payload bytes, so
    // one chunk besides.
    const std::vector<Case> cases = {
        {"empty", [](CVarList&) {}, 0},
        {"inline entries and pool", [](CVarList& l) { l << 1 << "pooled" << u"wide"; }, 0},
        {"pool filled exactly", [](CVarList& l) { l << Text(40) << Text(22); }, 0},
        {"one byte past the pool", [](CVarList& l) { l << Text(40) << Text(23); }, 1},
        {"entries past the inline room", [](CVarList& l) { AddInts(l, 17); }, 1},
        {"equipment answer: a long text and 12 of 60 units", [](CVarList& l) {
             // The temporary u16string lives until the end of this full expression, so its c_str
             // pointer is valid while << copies it.
             l << 136 << u"Bob" << std::u16string(1000, u's').c_str();
             for (int i = 0; i < 12; ++i) l << Wide(59);
         }, 2},
        {"every payload kind past the pool", [](CVarList& l) {
             l << Text(63) << Wide(3) << ObjectId(1, 2);
             l.AddUserData(Bytes(), 300);
             l << Text(5000);
         }, 1},
    };
    // The second pass gives the target an int, 51 bytes of text and 42 of wide text, which
    // overflow its pool, so reserving must extend heap parts already in use.
    for (const bool targetHeldSome : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (targetHeldSome ? ", into a list holding some" : ""));
            CVarList source;
            c.fill(source);
            CVarList target;
            std::vector<std::string> expected;
            if (targetHeldSome) {
                target << 7 << Text(50) << Wide(20);
                expected = Describe(target);
            }
            const std::vector<std::string> copied = Describe(source);
            expected.insert(expected.end(), copied.begin(), copied.end());

            // At most, since a target that already has room may need fewer allocations than the
            // bound.
            const HeapUse reserve = Measure([&] { target.ReserveFor(source); });
            EXPECT_LE(reserve.allocations, c.reserveAllocations);
            EXPECT_EQ(reserve.frees, 0u);
            EXPECT_EQ(Measure([&] { target.AppendList(source); }).allocations, 0u);
            EXPECT_EQ(Describe(target), expected);
            // Describe shows wide texts only by length, so their units are compared here in full,
            // at each source entry's position among the appended entries.
            for (std::size_t i = 0; i < source.GetCount(); ++i) {
                const std::size_t at = target.GetCount() - source.GetCount() + i;
                if (source.GetType(i) == VARKIND_WIDESTR) {
                    EXPECT_EQ(std::u16string(target.GetWideStr(at)), std::u16string(source.GetWideStr(i)));
                }
            }
        }
    }
}

// With 8 or 16 entries the entry array is full, so the next add must grow it, and that growth is
// the allocation made to fail.
TEST(ListOutOfMemory, FailedGrowthLeavesTheListUnchanged)
{
    for (int entries : {8, 16}) {
        SCOPED_TRACE(entries);
        CVarList list;
        AddInts(list, entries - 2);
        list << Text(70) << "pooled";
        const std::vector<std::string> before = Describe(list);
        const std::size_t capacity = list.GetCapacity();
        {
            FailingAllocation fail(1);
            EXPECT_THROW(list.AddInt(99), std::bad_alloc);
        }
        EXPECT_EQ(Describe(list), before);
        // Capacity is unchanged, and the same add then succeeds at index entries, the first free
        // slot.
        EXPECT_EQ(list.GetCapacity(), capacity);
        EXPECT_TRUE(list.AddInt(99));
        EXPECT_EQ(list.GetInt(static_cast<std::size_t>(entries)), 99);
    }
}

TEST(ListOutOfMemory, FailedPayloadCopyCountsNoEntry)
{
    struct Case {
        const char* what;
        int entriesBefore;  // 8 makes the add grow first, then fail on the payload
        std::function<void(CVarList&)> add;
    };
    const Case cases[] = {
        {"narrow", 1, [](CVarList& l) { l.AddString(Text(70)); }},
        {"wide", 1, [](CVarList& l) { l.AddWideStrWithMark(2, Wide(40)); }},
        {"user data", 1, [](CVarList& l) { l.AddUserData(Bytes(), 60); }},
        {"object", 1, [](CVarList& l) { l.AddObject(ObjectId(7, 7)); }},
        {"narrow after growth", 8, [](CVarList& l) { l.AddString(Text(70)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVarList list;
        // Text(63) takes all 64 pool bytes, so every payload below, an object included, must go to
        // the heap.
        list << Text(63);  // fills the pool
        AddInts(list, c.entriesBefore - 1);
        const std::vector<std::string> before = Describe(list);
        {
            // With 8 entries the add first grows the entry array; allocation 2, the payload copy,
            // is the one that fails.
            FailingAllocation fail(c.entriesBefore == 8 ? 2 : 1);
            EXPECT_THROW(c.add(list), std::bad_alloc);
        }
        EXPECT_EQ(Describe(list), before);
        // The failed add left no entry behind and the pool at its 64 bytes.
        EXPECT_EQ(list.GetPoolUsed(), 64u);
        c.add(list);
        EXPECT_EQ(list.GetCount(), before.size() + 1);
    }
}

TEST(ListOutOfMemory, FailedArenaChunkKeepsTheChunksBefore)
{
    constexpr std::size_t kChunk = CVarList::kArenaChunkBytes;
    CVarList list;
    // 64 fills the pool and kChunk the first chunk exactly, so any further payload needs a new
    // block.
    AddTextsOfSizes(list, {64, kChunk});  // the pool and the first chunk, both full
    // This text lives in the first chunk; its pointer must stay the same after each failure, since
    // adding never moves it.
    const char* inChunk = list.GetString(1);
    const std::vector<std::string> before = Describe(list);
    struct Case {
        const char* what;
        std::function<void(CVarList&)> add;
    };
    // The second case asks 3 * kChunk bytes, more than a chunk, so it would get a block of its
    // own.
    const Case cases[] = {
        {"the next chunk", [](CVarList& l) { l << "x"; }},
        {"a chunk of its own", [](CVarList& l) { l.AddUserData(Bytes(), 3 * kChunk); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FailingAllocation fail(1);
            EXPECT_THROW(c.add(list), std::bad_alloc);
        }
        EXPECT_EQ(Describe(list), before);
        EXPECT_EQ(list.GetString(1), inChunk);
    }
    // With no failure armed both adds succeed, giving 4 entries, and the first chunk's text is
    // intact.
    for (const Case& c : cases) {
        c.add(list);
    }
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(std::string(inChunk), std::string(kChunk - 1, 't'));
}

TEST(ListOutOfMemory, FailedSetterKeepsTheOldText)
{
    CVarList list;
    // Text(63) fills the pool, so each setter's new copy must allocate; making that fail must keep
    // the old texts.
    list << Text(63) << "old" << u"ooo";
    const std::vector<std::string> before = Describe(list);
    {
        FailingAllocation fail(1);
        EXPECT_THROW(list.SetString(0, "new"), std::bad_alloc);
    }
    {
        FailingAllocation fail(1);
        EXPECT_THROW(list.SetWideStr(2, u"new"), std::bad_alloc);
    }
    EXPECT_EQ(Describe(list), before);
}

TEST(ListOutOfMemory, FailedCopyReleasesWhatItMade)
{
    // The first string fits the pool; the others fill arena chunks of 1024,
    // 2048 and 4096 bytes, three, six and two of them.
    CVarList source;
    source << std::string(40, 'a').c_str();
    for (int i = 1; i < 12; ++i) {
        source << std::string(300, static_cast<char>('a' + i)).c_str();
    }
    struct Case {
        int failAt;         // which allocation of the copy fails
        std::size_t kept;   // entries a failed assignment leaves behind
    };
    const Case cases[] = {
        {1, 1},   // the first chunk, for the second string
        {2, 4},   // the second chunk, for the fifth string
        {3, 8},   // the growth of the entry array for the ninth entry
        {4, 10},  // the third chunk, after the growth
    };
    // For each failure point a throwing copy construction must free every block it took, as the
    // equal counts check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        const HeapUse use = Measure([&] {
            FailingAllocation fail(c.failAt);
            EXPECT_THROW(CVarList copy(source), std::bad_alloc);
        });
        EXPECT_EQ(use.frees, use.allocations);

        // A failed assignment keeps what was copied so far, readable and clearable.
        CVarList target;
        {
            FailingAllocation fail(c.failAt);
            EXPECT_THROW(target = source, std::bad_alloc);
        }
        // The assignment stops at the failing allocation, keeping the entries copied before it.
        ASSERT_EQ(target.GetCount(), c.kept);
        for (std::size_t i = 0; i < c.kept; ++i) {
            EXPECT_STREQ(target.GetString(i), source.GetString(i));
        }
        target.Clear();
        EXPECT_TRUE(target.IsEmpty());
    }
}

TEST(ResultNameHeapUse, OnlyLongNamesAllocateAndShorterOnesReuseTheBuffer)
{
    const std::u16string longest(500, u'e');
    const char16_t* const units = longest.c_str();
    const auto nameOf = [&](std::size_t n) { return units + longest.size() - n; };
    CResultName name;
    // 127 units plus the terminator fill the 128 inline units; 128 units need the heap.
    EXPECT_EQ(Measure([&] { name.SetName(nameOf(127)); }).allocations, 0u);
    EXPECT_EQ(Measure([&] { name.SetName(nameOf(128)); }).allocations, 1u);
    // A 10-unit name reuses the heap buffer from the 128-unit name instead of returning inline.
    EXPECT_EQ(Measure([&] { name.SetName(nameOf(10)); }).allocations, 0u);
    // 300 units exceed that buffer: one new block, and the old one freed.
    const HeapUse grow = Measure([&] { name.SetName(nameOf(300)); });
    EXPECT_EQ(grow.allocations, 1u);
    EXPECT_EQ(grow.frees, 1u);
    // local is destroyed inside Measure, so its buffer's free is counted.
    const HeapUse scoped = Measure([&] {
        CResultName local;
        local.SetName(nameOf(500));
    });
    EXPECT_EQ(scoped.allocations, 1u);
    EXPECT_EQ(scoped.frees, 1u);
}

TEST(ResultNameOutOfMemory, FailedSetNameKeepsTheOldName)
{
    CResultName name;
    name.SetName(u"kept");
    const std::u16string longName(200, u'l');
    {
        FailingAllocation fail(1);
        // The 200-unit name needs the heap; the failed allocation must leave "kept" readable and
        // the buffer still inline.
        EXPECT_THROW(name.SetName(longName.c_str()), std::bad_alloc);
    }
    EXPECT_EQ(std::u16string(name.GetName()), u"kept");
    EXPECT_TRUE(name.IsInline());
}

}  // namespace
