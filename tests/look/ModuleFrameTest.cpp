// The library as a host meets it: entry points, creator list, Init's module
// lookups and their failure reports, and AfterInit's registrations.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "LookModuleHarness.h"
#include "look/LookProtocol.h"

namespace {

// Names of the symbols a shared library defines in its dynamic symbol table,
// sorted; empty with error set when the file is not a readable 64-bit ELF of
// this machine's byte order.
std::vector<std::string> DefinedDynamicSymbols(const char* path, std::string& error) {
    // The whole file is read into memory, so every later read is a bounds-checked copy out of this
    // string rather than a seek.
    std::ifstream file(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Copies a T from offset when it lies wholly inside the file.
    const auto read = [&image](std::uint64_t offset, auto& out) {
        // Written as a subtraction after the offset test so that a huge offset or size can't wrap
        // around and pass the check.
        if (offset > image.size() || image.size() - offset < sizeof out) return false;
        std::memcpy(&out, image.data() + offset, sizeof out);
        return true;
    };
    Elf64_Ehdr header;
    // The section-header entry size must match Elf64_Shdr, because section headers are then
    // addressed as e_shoff plus index times that size.
    if (!read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        error = std::string(path) + " is not a 64-bit ELF file";
        return {};
    }
    const auto section = [&](std::uint64_t index, Elf64_Shdr& out) {
        return index < header.e_shnum && read(header.e_shoff + index * sizeof(Elf64_Shdr), out);
    };
    std::vector<std::string> names;
    // Every section is scanned, and names from each dynamic symbol table found are collected into
    // one list.
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols, strings;
        if (!section(i, symbols)) {
            error = "section header out of the file";
            return {};
        }
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // The table's linked string section must lie wholly inside the file, so every name offset
        // checked below stays within the image.
        if (symbols.sh_entsize != sizeof(Elf64_Sym) || !section(symbols.sh_link, strings) ||
            strings.sh_offset > image.size() || image.size() - strings.sh_offset < strings.sh_size) {
            error = "malformed dynamic symbol table";
            return {};
        }
        for (std::uint64_t s = 0; s < symbols.sh_size / sizeof(Elf64_Sym); ++s) {
            Elf64_Sym symbol;
            // A name offset at or past the string table's size is refused before the name pointer
            // is formed.
            if (!read(symbols.sh_offset + s * sizeof(Elf64_Sym), symbol) || symbol.st_name >= strings.sh_size) {
                error = "symbol out of the file";
                return {};
            }
            // Undefined entries are imports the library needs, not symbols it defines, so they are
            // left out.
            if (symbol.st_shndx == SHN_UNDEF) continue;
            const char* name = image.data() + strings.sh_offset + symbol.st_name;
            // The length is capped at what remains of the string table, so a name without a
            // terminator still ends inside it.
            names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    // Sorted so the comparison with the expected list does not depend on symbol-table order.
    std::sort(names.begin(), names.end());
    return names;
}

class ModuleFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.IsLoaded()) << library.Error(); }
    LookModuleLibrary library;
};

TEST_F(ModuleFrameTest, ReportsTheInterfaceVersion) {
    // The exact value the library's version entry point returns.
    EXPECT_EQ(library.Version(), 0x20010011u);
}

TEST_F(ModuleFrameTest, CreatorListHoldsOneLookSystemCreator) {
    IModuleCreator* creator = library.Creators();
    ASSERT_NE(creator, nullptr);
    // A second call must return the same list head, not a fresh creator.
    EXPECT_EQ(library.Creators(), creator);
    EXPECT_STREQ(creator->GetName(), "LookSystem");
    // A null next link means the list holds this one creator only.
    EXPECT_EQ(creator->next, nullptr);
    // No instance exists before the first Create.
    EXPECT_EQ(creator->module, nullptr);
}

TEST_F(ModuleFrameTest, CreateMakesOneInstanceAndKeepsIt) {
    IModuleCreator* creator = library.Creators();
    IModule* first = creator->Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(creator->module, first);
    // Create hands back the kept instance instead of making another.
    EXPECT_EQ(creator->Create(), first);
}

// Read from the built file rather than probed by name: a symbol that leaks
// out under any name shows up here.
TEST_F(ModuleFrameTest, DefinesExactlyTheTwoEntryPoints) {
    std::string error;
    const std::vector<std::string> defined = DefinedDynamicSymbols(LOOK_MODULE_PATH, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(defined, (std::vector<std::string>{"QvGameLogic_GetModuleCreator", "QvGameLogic_GetVersion"}));
    EXPECT_NE(library.Symbol("QvGameLogic_GetVersion"), nullptr);
    EXPECT_NE(library.Symbol("QvGameLogic_GetModuleCreator"), nullptr);
}

TEST_F(ModuleFrameTest, InitFindsTheThreeSiblingsAndSucceeds) {
    HarnessKernel kernel;
    IModule* module = library.Creators()->Create();
    // Init asks for the three sibling modules in this order and writes no log line when all are
    // found.
    EXPECT_TRUE(module->Init(&kernel));
    EXPECT_EQ(kernel.modulesAsked,
              (std::vector<std::string>{"ItemBaseSystem", "ContainerBaseSystem", "SysInfoSystem"}));
    EXPECT_TRUE(kernel.lines.empty());
    EXPECT_TRUE(module->Shut());
}

// Describes one failing case: the sibling the kernel refuses, the lookups expected up to and
// including that one, and the location text the report carries.
struct MissingModuleCase {
    const char* missing;
    std::vector<std::string> asked;
    const char* location;
};

// Lets gtest print the case by the name of its missing module.
void PrintTo(const MissingModuleCase& c, std::ostream* os) { *os << c.missing; }

class InitMissingModuleTest : public ModuleFrameTest,
                              public ::testing::WithParamInterface<MissingModuleCase> {};

TEST_P(InitMissingModuleTest, ReportsFourLinesAndStops) {
    const MissingModuleCase& c = GetParam();
    HarnessKernel kernel;
    // The stub kernel answers null for this name only.
    kernel.missingModules.insert(c.missing);
    IModule* module = library.Creators()->Create();

    EXPECT_FALSE(module->Init(&kernel));

    const std::string message = std::string("Not exist ") + c.missing + " module!";
    // The message and the location are each written twice, traced first and then echoed.
    EXPECT_EQ(kernel.lines, (std::vector<std::string>{"Trace: " + message, std::string("Trace: ") + c.location,
                                                      "Echo: " + message, std::string("Echo: ") + c.location}));
    // Lookups stop at the failing one; with ContainerBaseSystem missing, ItemBaseSystem and
    // ContainerBaseSystem are asked and SysInfoSystem never is.
    EXPECT_EQ(kernel.modulesAsked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    EachSibling, InitMissingModuleTest,
    ::testing::Values(
        MissingModuleCase{"ItemBaseSystem", {"ItemBaseSystem"}, ".\\LookSystem (74)"},
        MissingModuleCase{"ContainerBaseSystem", {"ItemBaseSystem", "ContainerBaseSystem"}, ".\\LookSystem (75)"},
        MissingModuleCase{"SysInfoSystem", {"ItemBaseSystem", "ContainerBaseSystem", "SysInfoSystem"},
                          ".\\LookSystem (76)"}));

// A failed Init keeps what it set before the failing lookup: the module
// pointer (set first) and both sibling fields. The item search reaches the
// container module through them.
TEST_F(ModuleFrameTest, InitWithoutSysInfoKeepsTheModuleAndBothSiblings) {
    HarnessKernel kernel;
    kernel.missingModules.insert("SysInfoSystem");
    IModule* module = library.Creators()->Create();
    ASSERT_FALSE(module->Init(&kernel));
    // AfterInit still succeeds after the failed Init, so the handlers are registered.
    ASSERT_TRUE(module->AfterInit(&kernel));
    kernel.AddPlayer(ObjectId(2, 2), u"Bob");

    CVarList request;
    // An item request: kind 137, the asker's name and the item id "X-1".
    request << 137 << u"Alice" << "X-1";
    MessageHandler answerItem = kernel.Handler("event player 137");
    ASSERT_NE(answerItem, nullptr);
    EXPECT_EQ(answerItem(&kernel, ObjectId(2, 2), ObjectId(), request), 1);

    // Both container searches go through the container sibling that Init stored before it failed.
    EXPECT_EQ(kernel.containerBase.calls.size(), 2u);
    // With no SysInfoSystem module, the single report lands in the kernel's own system-information
    // record.
    ASSERT_EQ(kernel.kernelSysInfo.size(), 1u);
    EXPECT_EQ(kernel.kernelSysInfo[0].textId, "7921");
}

// A host must be able to unload the module after it has worked, text
// conversions included: the creator then shuts the module down and frees it.
TEST_F(ModuleFrameTest, UnloadsAfterAnAnswerThatConvertedText) {
    {
        // Kernel and module live in this inner scope, so both are gone before Close is called at
        // the end.
        HarnessKernel kernel;
        IModule* module = library.Creators()->Create();
        ASSERT_TRUE(module->Init(&kernel));
        ASSERT_TRUE(module->AfterInit(&kernel));
        kernel.AddPlayer(ObjectId(2, 2), u"Bob");
        kernel.AddPlayer(ObjectId(1, 1), u"Alice");

        // An empty equipment box: the answer carries the name and the snapshot.
        const ObjectId equipBox(3, 3);
        // The box must exist and be Bob's "EquipBox" child for the handler to build a snapshot
        // from it.
        kernel.existing.insert(equipBox.AsUint64());
        kernel.children[{ObjectId(2, 2).AsUint64(), u"EquipBox"}] = equipBox;

        CVarList request;
        request << look::kAskEquips << u"Alice";
        MessageHandler answerEquips = kernel.Handler("event player 135");
        ASSERT_NE(answerEquips, nullptr);
        // Fired on Bob (2.2), as if Alice's request had reached him; the answer goes back to the
        // asker.
        EXPECT_EQ(answerEquips(&kernel, ObjectId(2, 2), ObjectId(), request), 1);

        // The snapshot went through the narrow/wide conversions on its way.
        ASSERT_EQ(kernel.playerMessages.size(), 1u);
        // The answer is addressed to Alice at 1.1.
        EXPECT_EQ(kernel.playerMessages[0].to, "1.1");
        const std::vector<std::string> answer = Entries(kernel.playerMessages[0].message);
        ASSERT_EQ(answer.size(), 3u);
        EXPECT_EQ(answer[0], "i:136");
        EXPECT_EQ(answer[1], "w:Bob");
        // rfind at position 0 tests for a prefix: the snapshot must open with the player element.
        EXPECT_EQ(answer[2].rfind("w:<Player><Properties ", 0), 0u) << answer[2];
        EXPECT_EQ(XmlWellFormednessError(kernel.playerMessages[0].message.GetWideStr(2)), "") << answer[2];
    }
    // Close must report that the library was really unmapped.
    EXPECT_TRUE(library.Close()) << "the library stays mapped after dlclose";
}

TEST_F(ModuleFrameTest, AfterInitRegistersEveryEntryPointInOrder) {
    HarnessKernel kernel;
    IModule* module = library.Creators()->Create();
    ASSERT_TRUE(module->Init(&kernel));
    EXPECT_TRUE(module->AfterInit(&kernel));

    std::vector<std::string> order;
    for (const Registration& r : kernel.registrations) {
        order.push_back(r.what);
        // Entries without a function pointer are message or event registrations, which must carry
        // flags 3 and a handler.
        if (r.function == nullptr) {
            EXPECT_EQ(r.flags, 3) << r.what;
            EXPECT_NE(r.handler, nullptr) << r.what;
        }
    }
    // The full registration order as recorded, scripts last.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "message 20010", "event player 136", "event player 137", "message 20011",
                         "event player 135", "event player 138", "message 150527", "message 150538",
                         "event player 1056", "event player 1055", "event player 1074",
                         "script qv_test_lookequips", "script qv_test_lookitem"}));
    // Both script functions can be looked up by name afterwards.
    EXPECT_NE(kernel.Script("qv_test_lookequips"), nullptr);
    EXPECT_NE(kernel.Script("qv_test_lookitem"), nullptr);
}

}  // namespace
