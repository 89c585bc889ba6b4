// The demo world comes from the files of the examples folder: an edited copy
// changes what the looks show, and a copy with a missing or broken file
// stops the program with a message naming the file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LookhostRun.h"

namespace {

namespace fs = std::filesystem;

// A private copy of the examples folder, removed at the end of the test.
class ExamplesCopy {
public:
    ExamplesCopy() {
        char dir[] = "/tmp/lookhost-examples-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        root_ = dir;
        fs::copy(LOOK_EXAMPLES_DIR, root_ + "/examples", fs::copy_options::recursive);
    }
    ~ExamplesCopy() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    ExamplesCopy(const ExamplesCopy&) = delete;
    ExamplesCopy& operator=(const ExamplesCopy&) = delete;

    std::string Folder() const { return root_ + "/examples"; }
    std::string File(const std::string& name) const { return Folder() + "/" + name; }

    // Replaces the first `from` in the file (bytes as they stand) by `to`;
    // false when the file does not hold it.
    bool Edit(const std::string& name, const std::string& from, const std::string& to) const {
        std::string text = ReadFile(File(name));
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return false;
        text.replace(at, from.size(), to);
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << text;
        return true;
    }

private:
    std::string root_;
};

class ExamplesTest : public LookhostTest {};

TEST_F(ExamplesTest, EditedFilesChangeWhatTheLooksShow) {
    ExamplesCopy copy;
    ASSERT_TRUE(copy.Edit("players/Bob.xml", "<Property Id=\"VIPLevel\" Value=\"5\"/>",
                          "<Property Id=\"VIPLevel\" Value=\"9\"/>"));
    // GBK bytes: "Azure Dragon Fort" becomes "White Tiger Fort", with
    // characters that XML must escape.
    ASSERT_TRUE(copy.Edit("players/Bob.xml", "\xC7\xE0\xC1\xFA\xB1\xA4 &quot;Azure&quot; &amp; Co.",
                          "\xB0\xD7\xBB\xA2\xB1\xA4 &lt;West&gt;"));
    // A new first item, its properties in another order than the class's.
    ASSERT_TRUE(copy.Edit("players/Bob.xml", "<!-- \"dark iron greatsword\" -->",
                          "<Column Value=\"Item\"><BaseProperties><Property Id=\"WorldUID\" Value=\"BOB-RING-0005\"/>"
                          "<Property Id=\"Name\" Value=\"Ring\"/><Property Id=\"Level\" Value=\"12abc\"/>"
                          "</BaseProperties></Column></Row><Row>"));

    const ProgramRun run = Lookhost("demo --examples '" + copy.Folder() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The demo shows the edited world; its scenario's checks are for lookhost run.
    EXPECT_EQ(run.err, "lookhost: note: this world does not meet 2 expectations of " + copy.File("scenarios/demo.xml") +
                           "; lookhost run shows them\n");
    EXPECT_TRUE(ContainsInOrder(
        run.out, {"world from " + copy.Folder() + "/",
                  "<Castle CastleName=\"\u767d\u864e\u5821 &lt;West&gt;\" CastleJob=\"3\"",
                  // Rows in document order; properties in the class's order.
                  "item 1      \"Name=Ring; WorldUID=BOB-RING-0005; Level=12\"",
                  "item 2      \"Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001",
                  "item 4      \"Name=Boots of Haste",
                  "client of Alice@1 receives 101191 VIP level", "VIP level   9"}));
}

struct BrokenCase {
    const char* name;
    std::string file;  // under the copy of the examples folder
    enum { Remove, Empty, Replace, MakeFolder } change;
    std::string from, to;  // for Replace
    std::vector<std::string> message;  // on stderr, in order
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenExamplesTest : public LookhostTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenExamplesTest, StopsBeforeAnyLookWithTheFileNamed) {
    const BrokenCase& c = GetParam();
    ExamplesCopy copy;
    switch (c.change) {
        case BrokenCase::Remove:
            ASSERT_TRUE(fs::remove(copy.File(c.file)));
            break;
        case BrokenCase::Empty:
            std::ofstream(copy.File(c.file), std::ios::trunc).flush();
            break;
        case BrokenCase::Replace:
            ASSERT_TRUE(copy.Edit(c.file, c.from, c.to));
            break;
        case BrokenCase::MakeFolder:
            ASSERT_TRUE(fs::remove(copy.File(c.file)));
            ASSERT_TRUE(fs::create_directory(copy.File(c.file)));
            break;
    }
    const ProgramRun run = Lookhost("demo --examples '" + copy.Folder() + "'");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    std::vector<std::string> message{"lookhost: cannot build the world from the examples: " + copy.File(c.file)};
    message.insert(message.end(), c.message.begin(), c.message.end());
    EXPECT_TRUE(ContainsInOrder(run.err, message)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenExamplesTest,
    ::testing::Values(
        BrokenCase{"ClassFileMissing", "classes/Item.xml", BrokenCase::Remove, "", "", {": not found\n"}},
        BrokenCase{"PlayerFileMissing", "players/Carol.xml", BrokenCase::Remove, "", "", {": not found\n"}},
        BrokenCase{"DemoScenarioMissing", "scenarios/demo.xml", BrokenCase::Remove, "", "", {": not found\n"}},
        BrokenCase{"PlayerFileIsAFolder", "players/Alice.xml", BrokenCase::MakeFolder, "", "",
                   {": not a regular file\n"}},
        BrokenCase{"PlayerFileEmpty", "players/Bob.xml", BrokenCase::Empty, "", "", {": not well-formed XML ("}},
        BrokenCase{"PlayerTagsCrossed", "players/Bob.xml", BrokenCase::Replace, "</Column>", "</Row>",
                   {": not well-formed XML (line "}},
        BrokenCase{"ClassFileUnclosed", "classes/Container.xml", BrokenCase::Replace, "</Object>", "",
                   {": not well-formed XML ("}},
        // A refused declaration in plain words: the file and line, the class, the property and its type.
        BrokenCase{"UnknownTypeName", "classes/Item.xml", BrokenCase::Replace,
                   "<Property Id=\"Level\" Type=\"int\"", "<Property Id=\"Level\" Type=\"integer\"",
                   {":8: class Item: property \"Level\" has the unknown type \"integer\" (the types are int, byte, "
                    "word, dword, float, string, wstring and object)\n"}},
        BrokenCase{"UnknownColumnType", "classes/Container.xml", BrokenCase::Replace, "<Column Type=\"object\"/>",
                   "<Column Type=\"objet\"/>",
                   {":7: class Container: column 1 of record \"Items\" has the unknown type \"objet\""}},
        BrokenCase{"PropertyWithoutType", "classes/Player.xml", BrokenCase::Replace,
                   "<Property Id=\"Camp\" Type=\"int\"", "<Property Id=\"Camp\"",
                   {": class player: property \"Camp\" has no type"}},
        // Refused for another reason than its type: the server's own words (GBK read back as UTF-8).
        BrokenCase{"PropertyDeclaredTwice", "classes/Item.xml", BrokenCase::Replace,
                   "<Property Id=\"Price\"", "<Property Id=\"Level\"",
                   {": the server refused declarations:\n",
                    "  OnCreateClassFromXml\u5931\u8d25: xml=classes/Item.xml, id=Level\n"}}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST_F(ExamplesTest, MissingFolderIsNamed) {
    const ProgramRun run = Lookhost("demo --examples /nonexistent/examples");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "lookhost: cannot build the world from the examples: no examples folder at "
                       "'/nonexistent/examples'\n");
}

}  // namespace
