/*
 * Exercises CIniFile and NameHash under gtest. A fixture gives each test its own temporary
 * directory, writes raw bytes into files there and loads them. It flattens the result into
 * "[section]" and "key=value" lines, so a whole content compares in one expectation. The tests
 * cover line splitting and trimming, case-folded lookups tied to NameHash, merging of repeated
 * sections, typed readers and writers, save and load round trips, failing paths, and writers fed
 * pointers into the object's own storage. Every file made through PathOf is recorded, so TearDown
 * can delete it before removing the directory.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each test works in a fresh directory of its own.
class IniFileTest : public ::testing::Test {
protected:
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed to it. A
    // null result stops the test before any file is made. The name is appended straight to
    // TempDir's result, with no separator added here.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "inifile_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    // Only paths recorded in created_ are removed, and rmdir succeeds only on an empty directory.
    // A file made without PathOf therefore leaves the directory in place. A name recorded twice
    // makes the second remove fail, and its result is ignored.
    void TearDown() override {
        for (const std::string& file : created_) std::remove(file.c_str());
        rmdir(dir_.c_str());
    }

    // Each call appends, so the same name asked for twice is recorded twice; both records point at
    // one file.
    std::string PathOf(const std::string& name) {
        created_.push_back(dir_ + "/" + name);
        return created_.back();
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = PathOf(name);
        // The temporary ofstream is closed at the end of the statement, so the file is complete
        // before the path is returned. Binary mode keeps CR and LF bytes exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Binary mode lets the CR LF pairs written by SaveToFile compare byte for byte. A file
        // that cannot be opened yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Loads the bytes as a file and returns the loaded object.
    CIniFile Load(const std::string& bytes) {
        // Every Load overwrites the same load.ini, so calling Load again within a test replaces
        // the earlier bytes on disk. The returned object relies on CIniFile being copyable or
        // movable.
        CIniFile ini(WriteFile("load.ini", bytes).c_str());
        // EXPECT is used here because ASSERT cannot appear in a function that returns a value. A
        // failed load is reported, and the object is still returned.
        EXPECT_TRUE(ini.LoadFromFile());
        return ini;
    }

    // The whole content as "[section]" and "key=value" lines, in order.
    static std::vector<std::string> Dump(const CIniFile& ini) {
        std::vector<std::string> lines;
        // Sections and items are walked by index, so the lines follow storage order. Repeated keys
        // and duplicate sections that name lookups pass over still appear.
        for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
            lines.push_back("[" + std::string(ini.GetSectionName(s)) + "]");
            for (std::size_t i = 0; i < ini.GetItemCount(s); ++i) {
                const char* key = nullptr;
                const char* value = nullptr;
                // GetItem fills key and value through reference parameters; on a false result they
                // stay null, so the expectation flags it before they are used.
                EXPECT_TRUE(ini.GetItem(s, i, key, value));
                lines.push_back(std::string(key) + "=" + value);
            }
        }
        return lines;
    }

    // The directory made by SetUp for this test alone.
    std::string dir_;
    // Every path handed out by PathOf, in order, for TearDown to remove.
    std::vector<std::string> created_;
};

using Lines = std::vector<std::string>;

// The expectations show NameHash multiplying its running value by 5 and adding each byte as
// unsigned, with ASCII A to Z folded to lowercase. For example, "ab" gives 97*5+98 = 583, and "AB"
// gives the same. Bytes 0xC1 and 0xE1 differ by 0x20 like a letter pair, yet each hashes to
// itself. The second argument limits the length, so "abc" with 2 hashes like "ab".
TEST(IniNameHash, FoldsOnlyAsciiLettersAndWraps) {
    EXPECT_EQ(NameHash(""), 0u);
    EXPECT_EQ(NameHash("a"), 97u);
    EXPECT_EQ(NameHash("ab"), 583u);  // 97 * 5 + 98
    EXPECT_EQ(NameHash("AB"), 583u);
    EXPECT_EQ(NameHash("Section_1999"), 2555615596u);
    EXPECT_EQ(NameHash("\xC1"), 0xC1u);
    EXPECT_EQ(NameHash("\xE1"), 0xE1u);
    // Four bytes above 0x7F are hashed as unsigned values, with no folding and no sign extension.
    EXPECT_EQ(NameHash("\xD6\xD0\xCE\xC4"), 33176u);  // GBK bytes are not folded
    EXPECT_EQ(NameHash("abc", 2), 583u);
    // Fourteen 0xFF bytes: the sum of 255 * 5^k for k < 14 is 389099121030,
    // which wraps to 2552064390 in 32 bits.
    EXPECT_EQ(NameHash(std::string(14, '\xFF').c_str()), 2552064390u);
}

// One content in five encodings: CR LF, LF, a lone CR, a mix with blank lines, and no final line
// end. All must dump the same, so a lone CR ends a line and blank lines add nothing.
TEST_F(IniFileTest, EveryLineEndingFormLoadsTheSameContent) {
    const Lines expected = {"[A]", "k=v", "n=1", "[B]", "x=y"};
    const std::pair<const char*, std::string> cases[] = {
        {"CR LF", "[A]\r\nk=v\r\nn=1\r\n[B]\r\nx=y\r\n"},
        {"LF", "[A]\nk=v\nn=1\n[B]\nx=y\n"},
        {"CR", "[A]\rk=v\rn=1\r[B]\rx=y\r"},
        {"mixed with blank lines", "\r\n[A]\n\nk=v\r\rn=1\r\n\r\n[B]\nx=y"},
        {"no final line end", "[A]\r\nk=v\r\nn=1\r\n[B]\r\nx=y"},
    };
    for (const auto& c : cases) {
        // The case label goes into the failure message, so a mismatch names the line-ending form.
        EXPECT_EQ(Dump(Load(c.second)), expected) << c.first;
    }
}

TEST_F(IniFileTest, LineRulesForHeadersCommentsAndEntries) {
    // An entry before any header is dropped. Keys and values lose spaces and tabs at both ends but
    // keep inner runs. Entries with an empty key or an empty trimmed value are dropped, as are
    // lines with no '='. "a=b=c" splits at the first '='.
    const CIniFile ini = Load(
        "orphan=dropped\r\n"
        "[ General ]\r\n"
        "key = value \r\n"
        "\t spaced\t=\t inner  text\t \r\n"
        "empty=\r\n"
        "blank =  \r\n"
        "=novalue\r\n"
        "a=b=c\r\n"
        "x\r\n"
        "xy\r\n"
        "; note\r\n"
        "// note\r\n"
        "//x=1\r\n"
        ";y=2\r\n"
        "#x=1\r\n"
        "[]\r\n"
        "after=empty header\r\n"
        "[a=b]\r\n"
        "[;c]\r\n"
        "k=[v]\r\n"
        // Headers and comments are recognised after trimming.
        " \t[Padded]\t \r\n"
        "\t ;z=3\r\n"
        "  //w=4\r\n"
        "p=1\r\n");
    // Lines starting with ';' or '//' are comments, but '#' is not, so "#x=1" is an entry. "[]" is
    // no header, so "after=empty header" stays under "[ General ]", whose inner spaces are kept.
    // "[a=b]" and "[;c]" are headers because the bracket test comes before the '=' split. "k=[v]"
    // is an entry.
    const Lines expected = {
        "[ General ]", "key=value", "spaced=inner  text", "a=b=c", "#x=1", "after=empty header",
        "[a=b]",       "[;c]",      "k=[v]",              "[Padded]", "p=1",
    };
    EXPECT_EQ(Dump(ini), expected);
}

TEST_F(IniFileTest, RepeatedSectionsMergeIntoTheFirstAndRepeatedKeysAreKept) {
    // "[a]" and the second "[A]" fold into the first [A]. Their items are appended in file order,
    // so k=3, m=4 and n=5 follow k=1 while [B] keeps second place.
    CIniFile ini = Load("[A]\nk=1\n[B]\nb=2\n[a]\nk=3\nm=4\n[A]\nn=5\n");
    const Lines expected = {"[A]", "k=1", "k=3", "m=4", "n=5", "[B]", "b=2"};
    EXPECT_EQ(Dump(ini), expected);

    // With two k items in A, the lookup returns the first, whose value is 1.
    EXPECT_STREQ(ini.ReadString("A", "K"), "1");
    // DeleteItem removes only the first match, so the next read exposes k=3.
    EXPECT_TRUE(ini.DeleteItem("a", "k"));
    EXPECT_STREQ(ini.ReadString("A", "k"), "3");
    EXPECT_TRUE(ini.DeleteItem("A", "k"));
    EXPECT_EQ(ini.ReadString("A", "k"), nullptr);
    // False once no item matches, and false for a section that does not exist.
    EXPECT_FALSE(ini.DeleteItem("A", "k"));
    EXPECT_FALSE(ini.DeleteItem("Missing", "m"));
    const Lines remaining = {"[A]", "m=4", "n=5", "[B]", "b=2"};
    EXPECT_EQ(Dump(ini), remaining);
}

TEST_F(IniFileTest, LookupsIgnoreAsciiCaseButCompareOtherBytesExactly) {
    // GBK section names whose first bytes differ only by 0x20, as A and a do.
    const CIniFile ini = Load("[Section]\nKey=v\n[\xC1\xA6]\nk=gbk1\n[\xE1\xA6]\nk=gbk2\n");
    // Names given to lookups are not trimmed, so "Section " with a trailing space misses. "Ke"
    // misses as well, because a prefix is no match.
    EXPECT_TRUE(ini.SectionExists("SECTION"));
    EXPECT_TRUE(ini.SectionExists("section"));
    EXPECT_FALSE(ini.SectionExists("Section "));
    EXPECT_TRUE(ini.ItemExists("sEcTiOn", "kEY"));
    EXPECT_FALSE(ini.ItemExists("Section", "Ke"));
    EXPECT_FALSE(ini.ItemExists("Other", "Key"));
    // Three sections: the two high-byte names differ by 0x20 in their first byte, as a letter pair
    // would, but they are not merged.
    EXPECT_EQ(ini.GetSectionCount(), 3u);
    EXPECT_STREQ(ini.ReadString("\xC1\xA6", "k"), "gbk1");
    EXPECT_STREQ(ini.ReadString("\xE1\xA6", "k"), "gbk2");
    // A null section name, or a null key in a found section, gives null rather than a match.
    EXPECT_EQ(ini.FindSection(nullptr), nullptr);
    EXPECT_EQ(ini.FindItem(ini.FindSection("section"), nullptr), nullptr);
}

// Pairs that differ in one byte by 0x20, as "A" and "a" do, but are not an
// ASCII letter pair, and pairs whose NameHash values are equal.
TEST_F(IniFileTest, OnlyAsciiLettersFoldAndEqualHashesStayApart) {
    // Each pair must stay two sections and two keys. The last two pairs have equal NameHash
    // values: 5*'2'+'0' = 5*50+48 = 298, which equals 5*'1'+'5' = 5*49+53. Likewise, "ab" and "b]"
    // both give 583. A lookup that compared hashes alone would merge them.
    const std::pair<std::string, std::string> distinct[] = {
        {"@", "`"}, {"[", "{"}, {"\\", "|"}, {"]", "}"}, {"^", "~"}, {"_", "\x7F"},
        {"\xC1", "\xE1"}, {"\xDA", "\xFA"},
        {"Key_20", "Key_15"},  // 5 * '2' + '0' == 5 * '1' + '5'
        {"ab", "b]"},          // 5 * 'a' + 'b' == 5 * 'b' + ']'
    };
    // Each pair alone, and after a long prefix that puts the differing byte
    // deep into the name.
    const std::string prefixes[] = {"", "Prefix_of_seventeen"};
    for (const std::string& prefix : prefixes) {
        for (const auto& pair : distinct) {
            const std::string first = prefix + pair.first;
            const std::string second = prefix + pair.second;
            // The first section gets its own name and the second name as keys, while the second
            // gets only its own name. The cross key read from the second section must therefore
            // find nothing.
            CIniFile ini;
            ini.WriteString(first.c_str(), first.c_str(), "1");
            ini.WriteString(second.c_str(), second.c_str(), "2");
            ini.WriteString(first.c_str(), second.c_str(), "3");
            EXPECT_EQ(ini.GetSectionCount(), 2u) << first << " / " << second;
            EXPECT_STREQ(ini.ReadString(first.c_str(), first.c_str()), "1") << first;
            EXPECT_STREQ(ini.ReadString(second.c_str(), second.c_str()), "2") << second;
            EXPECT_STREQ(ini.ReadString(first.c_str(), second.c_str()), "3") << first << " / " << second;
            EXPECT_EQ(ini.ReadString(second.c_str(), first.c_str()), nullptr) << second << " / " << first;
        }
    }
    // Letters fold in every position of a long name.
    CIniFile ini;
    // Both names run past sixteen bytes. The last lookup folds "N" to match "n" but adds a
    // trailing '_', so the lengths differ and it must miss.
    ini.WriteString("ABCDEFGHIJKLMNOPQRSTUVWXYZ_Section", "MixedCase_Key_Longer_Than_Sixteen", "v");
    EXPECT_STREQ(ini.ReadString("abcdefghijklmnopqrstuvwxyz_section", "mixedcase_key_longer_than_sixteen"), "v");
    EXPECT_EQ(ini.ReadString("abcdefghijklmnopqrstuvwxyz_section", "mixedcase_key_longer_than_sixteeN_"), nullptr);
}

TEST_F(IniFileTest, RecordsCarryTheNameHashOfTheirText) {
    // The record keeps its key text "AB" from the file, while keyHash is 583, the same as
    // NameHash("ab").
    CIniFile ini = Load("[Section_1999]\nAB=1\n");
    ini.WriteString("New", "ab", "2");
    const IniSection* loaded = ini.FindSection("SECTION_1999");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->nameHash, 2555615596u);
    ASSERT_NE(ini.FindItem(loaded, "ab"), nullptr);
    EXPECT_EQ(ini.FindItem(loaded, "ab")->keyHash, 583u);
    const IniSection* written = ini.FindSection("new");
    ASSERT_NE(written, nullptr);
    // A record made by a write carries the hash of the text it was given, which folding makes
    // equal to that of "new".
    EXPECT_EQ(written->nameHash, NameHash("New"));
    EXPECT_EQ(ini.FindItem(written, "AB")->keyHash, 583u);
}

TEST_F(IniFileTest, LookupsFollowDeletionsClearsAndReloads) {
    CIniFile ini;
    for (int i = 0; i < 6; ++i) ini.WriteString("S", ("k" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    // Overwriting k3 keeps its place, as the dump below shows.
    ini.WriteString("S", "k3", "replaced");
    EXPECT_TRUE(ini.DeleteItem("S", "K1"));
    // The items after the deleted one moved up; each key still finds its own.
    EXPECT_STREQ(ini.ReadString("S", "k0"), "0");
    EXPECT_EQ(ini.ReadString("S", "k1"), nullptr);
    EXPECT_STREQ(ini.ReadString("S", "k2"), "2");
    EXPECT_STREQ(ini.ReadString("S", "k3"), "replaced");
    EXPECT_STREQ(ini.ReadString("S", "k5"), "5");
    // A key written again after its deletion is appended after k5, not put back in its old slot.
    ini.WriteString("S", "k1", "back");
    const Lines expected = {"[S]", "k0=0", "k2=2", "k3=replaced", "k4=4", "k5=5", "k1=back"};
    EXPECT_EQ(Dump(ini), expected);

    // Clear empties the object; afterwards, writes create sections again from nothing.
    ini.Clear();
    EXPECT_FALSE(ini.SectionExists("S"));
    ini.WriteString("T", "k", "v");
    EXPECT_STREQ(ini.ReadString("T", "k"), "v");
    EXPECT_EQ(ini.GetSectionCount(), 1u);

    // LoadFromFile replaces everything held, whether written in memory or loaded from an earlier
    // file.
    ini.SetFileName(WriteFile("first.ini", "[A]\na=1\n").c_str());
    ASSERT_TRUE(ini.LoadFromFile());
    EXPECT_FALSE(ini.SectionExists("T"));
    ini.SetFileName(WriteFile("second.ini", "[B]\nb=2\n").c_str());
    ASSERT_TRUE(ini.LoadFromFile());
    EXPECT_FALSE(ini.SectionExists("A"));
    EXPECT_STREQ(ini.ReadString("b", "B"), "2");
}

TEST_F(IniFileTest, CopiesAndMovesLookUpTheirOwnContent) {
    CIniFile original = Load("[A]\nk=1\n[B]\nk=2\n");
    // The copy must keep its own content: later writes to the original, both changing an item and
    // adding a section, must not show in it.
    CIniFile copy(original);
    original.WriteString("A", "k", "changed");
    original.WriteString("C", "k", "3");
    EXPECT_STREQ(copy.ReadString("a", "k"), "1");
    EXPECT_FALSE(copy.SectionExists("C"));

    CIniFile assigned;
    assigned.WriteString("Old", "k", "v");
    // Assignment discards the target's own content, here the Old section, and takes the source's.
    assigned = copy;
    EXPECT_FALSE(assigned.SectionExists("Old"));
    EXPECT_STREQ(assigned.ReadString("B", "K"), "2");

    CIniFile moved(std::move(copy));
    EXPECT_STREQ(moved.ReadString("b", "k"), "2");
    // After move assignment, the target must still find moved content and accept new writes that
    // later lookups find.
    assigned = std::move(moved);
    EXPECT_STREQ(assigned.ReadString("A", "K"), "1");
    assigned.WriteString("D", "k", "4");
    EXPECT_STREQ(assigned.ReadString("d", "k"), "4");
}

// Sections are searched item by item while small and through a table once
// larger; every size on both sides, growing and shrinking, finds the same.
TEST_F(IniFileTest, LookupsHoldAcrossSectionSizes) {
    // Sizes 1 to 40 cross the point where a section's lookup changes form, in both directions.
    for (int n = 1; n <= 40; ++n) {
        CIniFile ini;
        for (int k = 0; k < n; ++k) ini.WriteString("S", ("Key" + std::to_string(k)).c_str(), std::to_string(k).c_str());
        // A repeated key, stored after all the others: the first one wins.
        ini.SetFileName(WriteFile("sizes.ini", "").c_str());
        ASSERT_TRUE(ini.SaveToFile());
        std::string text = ReadFile(ini.GetFileName());
        text += "[s]\r\nKEY0=repeated\r\n";
        CIniFile loaded = Load(text);
        // All n+1 items sit in section 0, since [s] merged into S rather than making a second
        // section.
        ASSERT_EQ(loaded.GetItemCount(0), static_cast<std::size_t>(n + 1)) << n;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(loaded.ReadInteger("S", ("key" + std::to_string(k)).c_str(), -1), k) << n << " items, key " << k;
        }
        EXPECT_FALSE(loaded.ItemExists("S", ("Key" + std::to_string(n)).c_str())) << n;

        // Deleting the first Key0 brings the repeated one forward, and the
        // items after it keep their keys as the section shrinks.
        ASSERT_TRUE(loaded.DeleteItem("S", "Key0")) << n;
        EXPECT_STREQ(loaded.ReadString("S", "key0"), "repeated") << n;
        // Keys are deleted from the highest down to Key1, and every lower key is re-read after
        // each step. This checks each size from n-1 down to 1 with items shifted by earlier
        // deletions.
        for (int k = n - 1; k >= 1; --k) {
            ASSERT_TRUE(loaded.DeleteItem("S", ("Key" + std::to_string(k)).c_str())) << n << " deleting " << k;
            for (int left = 1; left < k; ++left) {
                ASSERT_EQ(loaded.ReadInteger("S", ("KEY" + std::to_string(left)).c_str(), -1), left)
                    << n << " items, " << k << " deleted down to, key " << left;
            }
        }
        // Only the repeated KEY0 remains: n items after the first deletion, minus the n-1 deleted
        // here.
        EXPECT_EQ(loaded.GetItemCount(0), 1u) << n;
        // And it grows again from one item.
        for (int k = 1; k < n; ++k) loaded.WriteInteger("S", ("New" + std::to_string(k)).c_str(), k);
        for (int k = 1; k < n; ++k) ASSERT_EQ(loaded.ReadInteger("S", ("new" + std::to_string(k)).c_str(), -1), k) << n;
        EXPECT_STREQ(loaded.ReadString("S", "key0"), "repeated") << n;
    }
}

TEST_F(IniFileTest, FindItemTakesRecordsOfOtherObjectsToo) {
    CIniFile ini = Load("[A]\nk=1\nK2=2\n");
    CIniFile other = Load("[B]\nx=1\n[C]\nk2=other\n");
    // A record of another object, and a copy that belongs to no object.
    const IniSection* foreign = other.FindSection("c");
    ASSERT_NE(foreign, nullptr);
    // A by-value copy of A's record, held by no object.
    const IniSection copy = *ini.FindSection("A");
    // FindItem searches whatever section record it is given, even one from another object.
    ASSERT_NE(ini.FindItem(foreign, "K2"), nullptr);
    EXPECT_EQ(ini.FindItem(foreign, "K2")->value, "other");
    ASSERT_NE(ini.FindItem(&copy, "k2"), nullptr);
    EXPECT_EQ(ini.FindItem(&copy, "k2")->value, "2");
    // x belongs to the other object's section B, not to the copy of A, so the search finds
    // nothing.
    EXPECT_EQ(ini.FindItem(&copy, "x"), nullptr);
}

TEST_F(IniFileTest, ManySectionsAndKeysAreAllFound) {
    // Enough names to make any lookup structure grow several times.
    std::string text;
    // 500 sections of 40 keys each. The value s*100+k is unique because k stays below 100; for
    // example, Section_7 Key_3 holds 703.
    for (int s = 0; s < 500; ++s) {
        text += "[Section_" + std::to_string(s) + "]\n";
        for (int k = 0; k < 40; ++k) text += "Key_" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\n";
    }
    const CIniFile ini = Load(text);
    ASSERT_EQ(ini.GetSectionCount(), 500u);
    for (int s = 0; s < 500; ++s) {
        const std::string section = "SECTION_" + std::to_string(s);
        for (int k = 0; k < 40; ++k) {
            const std::string key = "key_" + std::to_string(k);
            ASSERT_EQ(ini.ReadInteger(section.c_str(), key.c_str(), -1), s * 100 + k) << section << " " << key;
        }
        // Keys run from Key_0 to Key_39, so Key_40 must be absent in every section.
        ASSERT_FALSE(ini.ItemExists(section.c_str(), "Key_40")) << section;
    }
    EXPECT_FALSE(ini.SectionExists("Section_500"));

    // Two sections entered in turn, thousands of times, each adding a key.
    std::string alternating;
    // 5000 entries, each under a header that switches section. Even i goes to [even], which comes
    // first because i starts at 0, and odd i goes to [Odd]. Each header re-enters a section that
    // already exists, which adds 2500 items apiece.
    for (int i = 0; i < 5000; ++i) {
        alternating += (i % 2 ? "[Odd]\n" : "[even]\n") + ("k" + std::to_string(i)) + "=" + std::to_string(i) + "\n";
    }
    const CIniFile merged = Load(alternating);
    ASSERT_EQ(merged.GetSectionCount(), 2u);
    EXPECT_EQ(merged.GetItemCount(0), 2500u);
    EXPECT_EQ(merged.GetItemCount(1), 2500u);
    for (int i = 0; i < 5000; ++i) {
        const std::string key = "K" + std::to_string(i);
        // Both sections and keys are looked up in a case other than the one they were written in.
        ASSERT_EQ(merged.ReadInteger(i % 2 ? "ODD" : "EVEN", key.c_str(), -1), i) << key;
    }
}

TEST_F(IniFileTest, ByteOrderMarkHidesTheFirstHeader) {
    // The three bytes before "[A]" are not stripped, so that line is no header. With no section
    // before it, k=v is dropped like any orphan entry.
    const CIniFile ini = Load("\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\nx=1\r\n");
    const Lines expected = {"[B]", "x=1"};
    EXPECT_EQ(Dump(ini), expected);
}

TEST_F(IniFileTest, TypedReadersParseOrFallBack) {
    const CIniFile ini = Load(
        "[T]\n"
        "int=42x\nbad=abc\nbig=99999999999\n"
        "float=2.5e1\n"
        "t1=TRUE\nt2=True\nf1=1\nf2=yes\n"
        "v2=1.5,2\nv3=1,2,3\nv4=1,2,3,4\nshort=1\n"
        "color=255,0,0,255\n"
        "text=abcdefghij\n");

    // Only the leading digits are read, so "42x" gives 42.
    EXPECT_EQ(ini.ReadInteger("T", "int", -1), 42);
    // A value with no leading digits reads as 0. The default comes back only when the entry or
    // section is missing.
    EXPECT_EQ(ini.ReadInteger("T", "bad", -1), 0);
    // Eleven digits exceed a 32-bit int and come back clamped to INT32_MAX.
    EXPECT_EQ(ini.ReadInteger("T", "big", -1), INT32_MAX);
    EXPECT_EQ(ini.ReadInteger("T", "missing", -1), -1);
    EXPECT_EQ(ini.ReadInteger("Missing", "int", -1), -1);

    // Exponent notation is accepted: 2.5e1 reads as 25.
    EXPECT_EQ(ini.ReadFloat("T", "float", -1.0f), 25.0f);
    EXPECT_EQ(ini.ReadFloat("T", "bad", -1.0f), 0.0f);
    EXPECT_EQ(ini.ReadFloat("T", "missing", -1.0f), -1.0f);

    // Only a case-insensitive "true" reads as true; "1", "yes" and "42x" read as false. Each case
    // passes the opposite default, so falling back to the default would show.
    const std::pair<const char*, bool> bools[] = {
        {"t1", true}, {"t2", true}, {"f1", false}, {"f2", false}, {"int", false},
    };
    for (const auto& b : bools) {
        EXPECT_EQ(ini.ReadBool("T", b.first, !b.second), b.second) << b.first;
    }
    EXPECT_TRUE(ini.ReadBool("T", "missing", true));
    EXPECT_FALSE(ini.ReadBool("T", "missing", false));

    const Vector2 v2 = ini.ReadVector2("T", "v2", Vector2{9, 9});
    EXPECT_EQ(v2.x, 1.5f);
    EXPECT_EQ(v2.y, 2.0f);
    // With too few comma-separated parts, the default's y comes back, and a missing entry gives
    // the default's x.
    EXPECT_EQ(ini.ReadVector2("T", "short", Vector2{9, 8}).y, 8.0f);
    EXPECT_EQ(ini.ReadVector2("T", "missing", Vector2{9, 8}).x, 9.0f);
    const Vector3 v3 = ini.ReadVector3("T", "v3", Vector3{9, 9, 9});
    EXPECT_EQ(v3.z, 3.0f);
    // Two parts fall short of a Vector3, so z comes from the default; likewise, three parts give a
    // Vector4 the default's w.
    EXPECT_EQ(ini.ReadVector3("T", "v2", Vector3{9, 9, 7}).z, 7.0f);
    const Vector4 v4 = ini.ReadVector4("T", "v4", Vector4{9, 9, 9, 9});
    EXPECT_EQ(v4.w, 4.0f);
    EXPECT_EQ(ini.ReadVector4("T", "v3", Vector4{9, 9, 9, 6}).w, 6.0f);

    // "255,0,0,255" packs as 0xFF0000FF. A value with three parts, like a missing one, yields the
    // default 7.
    EXPECT_EQ(ini.ReadColor("T", "color", 7u), 0xFF0000FFu);
    EXPECT_EQ(ini.ReadColor("T", "v3", 7u), 7u);
    EXPECT_EQ(ini.ReadColor("T", "missing", 7u), 7u);
}

TEST_F(IniFileTest, StringReadersReportMissingEntriesEachInTheirOwnWay) {
    const CIniFile ini = Load("[T]\ntext=abcdefghij\n");

    // The pointer form returns the stored text, or null when the entry is missing.
    EXPECT_STREQ(ini.ReadString("T", "text"), "abcdefghij");
    EXPECT_EQ(ini.ReadString("T", "missing"), nullptr);

    // The form taking a default returns it when the entry is missing.
    EXPECT_EQ(ini.ReadString("T", "text", "dflt"), "abcdefghij");
    EXPECT_EQ(ini.ReadString("T", "missing", "dflt"), "dflt");
    // The cast picks the overload with a const char* default, since a bare nullptr would also fit
    // other overloads' pointer parameters. A null default comes back as an empty string.
    EXPECT_EQ(ini.ReadString("T", "missing", static_cast<const char*>(nullptr)), "");

    std::string out = "untouched";
    // The out-parameter form returns false on a miss and leaves the string as it was; section and
    // key fold as usual.
    EXPECT_FALSE(ini.ReadString("T", "missing", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(ini.ReadString("t", "TEXT", out));
    EXPECT_EQ(out, "abcdefghij");

    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // With size 8, at most 7 bytes are copied plus a terminator at index 7, and the buffer is
    // returned. Index 8 keeps its '#', which shows nothing past the given size is written.
    EXPECT_EQ(ini.ReadString("T", "text", buffer, 8), buffer);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], '#');
    std::strcpy(buffer, "keep");
    // A missing entry leaves the buffer as it was.
    ini.ReadString("T", "missing", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "keep");
    // A size of zero writes nothing, not even a terminator.
    ini.ReadString("T", "text", buffer, 0);
    EXPECT_STREQ(buffer, "keep");
}

TEST_F(IniFileTest, WritersFormatValuesAndAppendWhatIsMissing) {
    CIniFile ini;
    EXPECT_TRUE(ini.WriteString("S", "Key", "first"));
    EXPECT_TRUE(ini.WriteFloat("S", "f", 0.1f));
    EXPECT_TRUE(ini.WriteFloat("S", "g", 1.5f));
    EXPECT_TRUE(ini.WriteInteger("S", "i", -5));
    EXPECT_TRUE(ini.WriteVector2("S", "v2", Vector2{1.0f, 2.5f}));
    EXPECT_TRUE(ini.WriteVector3("S", "v3", Vector3{1.0f, -2.0f, 0.5f}));
    EXPECT_TRUE(ini.WriteVector4("S", "v4", Vector4{0.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(ini.WriteColor("S", "c", 0x11223344u));
    // An existing item keeps its place and its key text.
    EXPECT_TRUE(ini.WriteString("s", "KEY", "second"));
    EXPECT_TRUE(ini.WriteInteger("T", "n", 7));

    // Floats come out with six decimals, so 0.1f gives 0.100000. Vectors are comma-separated. The
    // colour 0x11223344 is written low byte first: 0x44=68, 0x33=51, 0x22=34 and 0x11=17.
    const Lines expected = {
        "[S]",
        "Key=second",
        "f=0.100000",
        "g=1.500000",
        "i=-5",
        "v2=1.000000,2.500000",
        "v3=1.000000,-2.000000,0.500000",
        "v4=0.000000,1.000000,2.000000,3.000000",
        "c=68,51,34,17",
        "[T]",
        "n=7",
    };
    EXPECT_EQ(Dump(ini), expected);
    // Writes alone never set the loaded flag.
    EXPECT_FALSE(ini.IsLoaded());
}

TEST_F(IniFileTest, ColourWrittenAndReadBackHasItsBytesReversed) {
    CIniFile ini;
    ini.WriteColor("S", "c", 0x11223344u);
    // Written low byte first but read back with the first part in the high byte, so 0x11223344
    // returns as 0x44332211.
    EXPECT_EQ(ini.ReadColor("S", "c", 0), 0x44332211u);
    ini.WriteColor("S", "c", 0xFF000080u);
    // 0xFF000080 is written as 128,0,0,255 and read back as 0x800000FF.
    EXPECT_STREQ(ini.ReadString("S", "c"), "128,0,0,255");
    EXPECT_EQ(ini.ReadColor("S", "c", 0), 0x800000FFu);
}

TEST_F(IniFileTest, AddSectionAppendsDuplicatesThatLookupsPassOver) {
    CIniFile ini;
    // AddSection appends even when a folded match exists. Writes to "A" go to the first [A], and
    // the [a] record stays empty.
    EXPECT_TRUE(ini.AddSection("A"));
    EXPECT_TRUE(ini.AddSection("a"));
    EXPECT_TRUE(ini.AddSection("B"));
    ini.WriteString("A", "k", "v");
    ini.WriteString("B", "x", "y");
    const Lines expected = {"[A]", "k=v", "[a]", "[B]", "x=y"};
    EXPECT_EQ(Dump(ini), expected);
}

// n sections "S0".."S<n-1>", the first holding n items "k0"="v0" ...; the
// sizes used below cross the points where appending moves the storage, and
// the size from which a section's keys are looked up through a table.
CIniFile SectionsAndItems(int n) {
    CIniFile ini;
    // All sections are added before any item, so S0 holds items when the writers below append more
    // sections.
    for (int s = 0; s < n; ++s) ini.AddSection(("S" + std::to_string(s)).c_str());
    for (int i = 0; i < n; ++i) ini.WriteString("S0", ("k" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str());
    return ini;
}

// One self-referencing write: edit performs it and returns the writer's result. section and key
// say where the value must then be found, and expected is its text.
struct SelfTextCase {
    const char* what;
    bool (*edit)(CIniFile&);
    const char* section;
    const char* key;
    const char* expected;
};

// Texts the object hands out may go straight back into a writer, even when
// the write appends a section or an item and so moves what they point into.
// Short texts live inside the moved records, so they are the ones at risk.
TEST_F(IniFileTest, WritersAcceptTextsThatPointIntoTheObject) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer in
    // SelfTextCase.
    const SelfTextCase cases[] = {
        {"value from an item of the section appended to",
         [](CIniFile& ini) { return ini.WriteString("S0", "new", ini.ReadString("S0", "k0")); }, "S0", "new", "v0"},
        {"value from a section name",
         [](CIniFile& ini) { return ini.WriteString("New", "k", ini.GetSectionName(0)); }, "New", "k", "S0"},
        {"key from a section name",
         [](CIniFile& ini) { return ini.WriteString("New", ini.GetSectionName(0), "v"); }, "New", "S0", "v"},
        {"section name from an item value",
         [](CIniFile& ini) { return ini.WriteString(ini.ReadString("S0", "k0"), "k", "v"); }, "v0", "k", "v"},
        {"all three from the object",
         [](CIniFile& ini) {
             // Section "v0" does not exist, so it is appended while all three arguments point into
             // stored records.
             return ini.WriteString(ini.ReadString("S0", "k0"), ini.GetSectionName(0), ini.ReadString("S0", "k0"));
         },
         "v0", "S0", "v0"},
        {"WriteInteger key from a section name",
         [](CIniFile& ini) { return ini.WriteInteger("New", ini.GetSectionName(0), 7); }, "New", "S0", "7"},
        {"WriteFloat key from a section name",
         [](CIniFile& ini) { return ini.WriteFloat("New", ini.GetSectionName(0), 1.5f); }, "New", "S0", "1.500000"},
        {"WriteVector2 key from a section name",
         [](CIniFile& ini) { return ini.WriteVector2("New", ini.GetSectionName(0), Vector2{1, 2}); }, "New", "S0",
         "1.000000,2.000000"},
        {"WriteVector3 key from a section name",
         [](CIniFile& ini) { return ini.WriteVector3("New", ini.GetSectionName(0), Vector3{1, 2, 3}); }, "New", "S0",
         "1.000000,2.000000,3.000000"},
        {"WriteVector4 key from a section name",
         [](CIniFile& ini) { return ini.WriteVector4("New", ini.GetSectionName(0), Vector4{1, 2, 3, 4}); }, "New",
         "S0", "1.000000,2.000000,3.000000,4.000000"},
        {"WriteColor key from a section name",
         [](CIniFile& ini) { return ini.WriteColor("New", ini.GetSectionName(0), 0x01020304u); }, "New", "S0",
         "4,3,2,1"},
        {"writer key and section from an item",
         [](CIniFile& ini) {
             const char* key = nullptr;
             const char* value = nullptr;
             // Section 0, item 0 is k0=v0, so the write goes to a new section "v0" under key "k0".
             ini.GetItem(0, 0, key, value);
             return ini.WriteInteger(value, key, 3);
         },
         "v0", "k0", "3"},
    };
    // A fresh object for each case and each size from 1 to 20, so every growth point is met with
    // stored pointers in use.
    for (int n = 1; n <= 20; ++n) {
        for (const SelfTextCase& c : cases) {
            CIniFile ini = SectionsAndItems(n);
            EXPECT_TRUE(c.edit(ini)) << c.what << ", size " << n;
            const char* value = ini.ReadString(c.section, c.key);
            ASSERT_NE(value, nullptr) << c.what << ", size " << n;
            EXPECT_STREQ(value, c.expected) << c.what << ", size " << n;
        }
    }
}

TEST_F(IniFileTest, SectionEditsAcceptTextsThatPointIntoTheObject) {
    for (int n = 1; n <= 20; ++n) {
        CIniFile ini = SectionsAndItems(n);
        // The appended section's name is read from section 0's stored name, which the append may
        // move.
        EXPECT_TRUE(ini.AddSection(ini.GetSectionName(0)));
        EXPECT_STREQ(ini.GetSectionName(ini.GetSectionCount() - 1), "S0") << n;
        // The name comes from an item value in S0, which the append must also leave readable.
        EXPECT_TRUE(ini.AddSection(ini.ReadString("S0", "k0")));
        EXPECT_STREQ(ini.GetSectionName(ini.GetSectionCount() - 1), "v0") << n;

        const char* key = nullptr;
        const char* value = nullptr;
        ASSERT_TRUE(ini.GetItem(0, 0, key, value));
        // Both the section name and the key point into the object while the item is removed.
        EXPECT_TRUE(ini.DeleteItem(ini.GetSectionName(0), key)) << n;
        // Removing k0 leaves n-1 items in S0.
        EXPECT_EQ(ini.GetItemCount(0), static_cast<std::size_t>(n - 1)) << n;
        EXPECT_EQ(ini.ReadString("S0", "k0"), nullptr) << n;

        ini.SetFileName("a.ini");
        // Setting the file name from the pointer GetFileName returns must keep the same text.
        ini.SetFileName(ini.GetFileName());
        EXPECT_STREQ(ini.GetFileName(), "a.ini");
    }
}

TEST_F(IniFileTest, ItemIndexRunsAcrossSectionsAndSkipsEmptyOnes) {
    CIniFile ini;
    ini.WriteString("A", "a1", "1");
    ini.WriteString("A", "a2", "2");
    ini.AddSection("Empty");
    ini.WriteString("C", "c1", "3");
    // The empty section adds nothing to the total of 3.
    EXPECT_EQ(ini.GetTotalItemCount(), 3u);

    const char* section = "none";
    const char* key = "none";
    const char* value = "none";
    // The index runs over sections in order: A's items take 0 and 1, Empty takes none, and C's c1
    // is index 2.
    ASSERT_TRUE(ini.GetItemByIndex(2, section, key, value));
    EXPECT_STREQ(section, "C");
    EXPECT_STREQ(key, "c1");
    EXPECT_STREQ(value, "3");
    ASSERT_TRUE(ini.GetItemByIndex(1, section, key, value));
    EXPECT_STREQ(key, "a2");

    section = key = value = "none";
    // Index 3 equals the total, so the call fails and all three outputs keep their earlier values.
    EXPECT_FALSE(ini.GetItemByIndex(3, section, key, value));
    EXPECT_STREQ(section, "none");
    EXPECT_STREQ(key, "none");
    EXPECT_STREQ(value, "none");

    // Section 1 is Empty, so its item 0 does not exist. Index 9 is past all sections, which also
    // gives a null name and a count of 0.
    EXPECT_FALSE(ini.GetItem(1, 0, key, value));
    EXPECT_FALSE(ini.GetItem(9, 0, key, value));
    EXPECT_EQ(ini.GetSectionName(9), nullptr);
    EXPECT_EQ(ini.GetItemCount(9), 0u);
}

TEST_F(IniFileTest, SaveWritesCrLfAndAnEmptyLineAfterEachSection) {
    CIniFile ini(PathOf("out.ini").c_str());
    ini.WriteString("A", "k", "v");
    ini.WriteString("A", "n", "a=b");
    ini.AddSection("B");
    ASSERT_TRUE(ini.SaveToFile());
    // Each section is written as a header, its items, and then a blank line, all ending in CR LF.
    // A value containing '=' is written as it stands, and an empty section still gets its blank
    // line.
    EXPECT_EQ(ReadFile(ini.GetFileName()), "[A]\r\nk=v\r\nn=a=b\r\n\r\n[B]\r\n\r\n");

    CIniFile empty(PathOf("empty.ini").c_str());
    // Saving an empty object succeeds and produces an empty file.
    ASSERT_TRUE(empty.SaveToFile());
    EXPECT_EQ(ReadFile(empty.GetFileName()), "");
}

TEST_F(IniFileTest, CrOnlyFileIsRewrittenWithCrLf) {
    const std::string path = WriteFile("cr.ini", "[A]\rk=v\r[B]\rx=1");
    CIniFile ini(path.c_str());
    ASSERT_TRUE(ini.LoadFromFile());
    ASSERT_TRUE(ini.SaveToFile());
    // The CR-only input without a final line end comes back in CR LF, with a blank line after each
    // section.
    EXPECT_EQ(ReadFile(path), "[A]\r\nk=v\r\n\r\n[B]\r\nx=1\r\n\r\n");
}

TEST_F(IniFileTest, SaveAndLoadRoundTrip) {
    CIniFile original(PathOf("round.ini").c_str());
    original.WriteString("General", "Name", "\xD6\xD0\xCE\xC4 text");  // GBK "Chinese" and ASCII
    // Inner spaces and ';' stay in the value, since comments are recognised only at the start of a
    // line.
    original.WriteString("General", "Path", "a = b ; c");
    original.WriteFloat("Physics", "Gravity", 9.8f);
    original.WriteColor("Physics", "Tint", 0x01020304u);
    original.WriteVector3("Physics", "Origin", Vector3{1, 2, 3});
    ASSERT_TRUE(original.SaveToFile());

    CIniFile loaded(original.GetFileName());
    ASSERT_TRUE(loaded.LoadFromFile());
    EXPECT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(Dump(loaded), Dump(original));
    // The value saved as 9.800000 is compared within a few units of float precision.
    EXPECT_FLOAT_EQ(loaded.ReadFloat("physics", "gravity", 0), 9.8f);
}

TEST_F(IniFileTest, EmptySectionNameSavesAsBracketsThatLoadSkips) {
    // "[]" is no header: its items join the preceding section, or are dropped
    // when no section precedes it.
    struct Case {
        const char* firstSection;
        const char* secondSection;
        Lines expected;
    };
    // In the first case, x=1 under "[]" joins A on load. In the second, k=v under "[]" has no
    // section before it and is dropped. Both iterations reuse one file name, which is recorded
    // twice for TearDown.
    const Case cases[] = {
        {"A", "", {"[A]", "k=v", "x=1"}},
        {"", "A", {"[A]", "x=1"}},
    };
    for (const Case& c : cases) {
        CIniFile ini(PathOf("empty_name.ini").c_str());
        ini.WriteString(c.firstSection, "k", "v");
        ini.WriteString(c.secondSection, "x", "1");
        ASSERT_TRUE(ini.SaveToFile());
        // The empty section name is saved as a bare "[]" line.
        EXPECT_NE(ReadFile(ini.GetFileName()).find("[]\r\n"), std::string::npos);

        CIniFile loaded(ini.GetFileName());
        ASSERT_TRUE(loaded.LoadFromFile());
        EXPECT_EQ(Dump(loaded), c.expected) << "first section \"" << c.firstSection << '"';
    }
}

TEST_F(IniFileTest, LoadedFlagFollowsTheLastLoad) {
    CIniFile ini;
    EXPECT_FALSE(ini.IsLoaded());
    // A new object has an empty file name and is not loaded.
    EXPECT_STREQ(ini.GetFileName(), "");

    ini.SetFileName(WriteFile("empty.ini", "").c_str());
    ASSERT_TRUE(ini.LoadFromFile());
    // Loading an empty file still counts as a successful load with no sections.
    EXPECT_TRUE(ini.IsLoaded());
    EXPECT_EQ(ini.GetSectionCount(), 0u);

    ini.WriteString("A", "k", "v");
    ini.Clear();
    // Clear drops the content but keeps the loaded flag.
    EXPECT_TRUE(ini.IsLoaded());

    ini.WriteString("A", "k", "v");
    ini.SetFileName(PathOf("missing.ini").c_str());
    // A failed load clears the flag and also wipes content written before it.
    EXPECT_FALSE(ini.LoadFromFile());
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_EQ(ini.GetSectionCount(), 0u);
}

TEST_F(IniFileTest, UnreadablePathsFailTheLoadAndLeaveNothing) {
    // The paths are an empty path, the directory itself, a file under a missing directory, and a
    // missing file. Each must fail, and content written beforehand is wiped.
    const std::string paths[] = {"", dir_, dir_ + "/no/such/file.ini", dir_ + "/missing.ini"};
    for (const std::string& path : paths) {
        CIniFile ini(path.c_str());
        ini.WriteString("A", "k", "v");
        EXPECT_FALSE(ini.LoadFromFile()) << '"' << path << '"';
        EXPECT_FALSE(ini.IsLoaded()) << '"' << path << '"';
        EXPECT_EQ(ini.GetSectionCount(), 0u) << '"' << path << '"';
    }
}

TEST_F(IniFileTest, UnwritablePathsFailTheSaveAndKeepTheContent) {
    // The paths are an empty path, the directory itself, and a file under a missing directory. A
    // failed save leaves the in-memory content intact.
    const std::string paths[] = {"", dir_, dir_ + "/no/such/file.ini"};
    for (const std::string& path : paths) {
        CIniFile ini(path.c_str());
        ini.WriteString("A", "k", "v");
        EXPECT_FALSE(ini.SaveToFile()) << '"' << path << '"';
        EXPECT_STREQ(ini.ReadString("A", "k"), "v") << '"' << path << '"';
    }
}

TEST_F(IniFileTest, FullDeviceFailsTheSave) {
    // /dev/full opens for writing, but every write to it fails; systems without it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    CIniFile ini("/dev/full");
    // Enough to pass the stdio buffer and fail on a real write, and small
    // enough to fail only on the final flush.
    ini.WriteString("A", "big", std::string(100000, 'v').c_str());
    EXPECT_FALSE(ini.SaveToFile());
    CIniFile small("/dev/full");
    small.WriteString("A", "k", "v");
    EXPECT_FALSE(small.SaveToFile());
}

TEST_F(IniFileTest, NulBytesEndTheLineTheyAreIn) {
    const char raw[] = "[A]\r\nk=v\0junk=zzz\r\nx\0=1\r\nn=2\r\n[B\0]\r\nm=3\r\n";
    // sizeof raw - 1 drops only the literal's final terminator and keeps the embedded NULs. On
    // "x\0=1" the NUL leaves "x" with no '=', so the line is dropped. "[B\0]" is no header, so m=3
    // joins A.
    const std::string bytes(raw, sizeof raw - 1);
    const Lines expected = {"[A]", "k=v", "n=2", "m=3"};
    EXPECT_EQ(Dump(Load(bytes)), expected);
}

TEST_F(IniFileTest, OneMegabyteSingleLineWithoutLineEnd) {
    // A value of 1 << 20 = 1048576 bytes, with no line end after it, must come back whole.
    const std::string value(1 << 20, 'v');
    const CIniFile ini = Load("[A]\r\nk=" + value);
    ASSERT_NE(ini.ReadString("A", "k"), nullptr);
    EXPECT_EQ(std::string(ini.ReadString("A", "k")), value);

    // A header alone, without any line end.
    EXPECT_EQ(Dump(Load("[Only]")), Lines{"[Only]"});
}

TEST_F(IniFileTest, BinaryGarbageLoadsWithoutFault) {
    // Deterministic bytes covering every value, NUL, CR, LF, "[", "]" and "=" included.
    std::string bytes(1 << 16, '\0');
    // A linear congruential step per byte; the top eight bits of the state become the byte. The
    // same seed gives the same 65536 bytes on every run.
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    CIniFile ini = Load(bytes);
    EXPECT_TRUE(ini.IsLoaded());
    // Whatever was found reads back and saves.
    for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
        // Every stored name must be found again by lookup.
        EXPECT_TRUE(ini.SectionExists(ini.GetSectionName(s)));
    }
    ini.SetFileName(PathOf("garbage_out.ini").c_str());
    // Whatever the garbage produced must also save without an error.
    EXPECT_TRUE(ini.SaveToFile());
}

}  // namespace
