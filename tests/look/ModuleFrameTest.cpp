// The library as a host meets it: entry points, creator list, Init's module
// lookups and their failure reports, and AfterInit's registrations.
#include <gtest/gtest.h>

#include <ostream>

#include "LookModuleHarness.h"

namespace {

class ModuleFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.IsLoaded()) << library.Error(); }
    LookModuleLibrary library;
};

TEST_F(ModuleFrameTest, ReportsTheInterfaceVersion) {
    EXPECT_EQ(library.Version(), 0x20010011u);
}

TEST_F(ModuleFrameTest, CreatorListHoldsOneLookSystemCreator) {
    IModuleCreator* creator = library.Creators();
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(library.Creators(), creator);
    EXPECT_STREQ(creator->GetName(), "LookSystem");
    EXPECT_EQ(creator->next, nullptr);
    EXPECT_EQ(creator->module, nullptr);
}

TEST_F(ModuleFrameTest, CreateMakesOneInstanceAndKeepsIt) {
    IModuleCreator* creator = library.Creators();
    IModule* first = creator->Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(creator->module, first);
    EXPECT_EQ(creator->Create(), first);
}

TEST_F(ModuleFrameTest, OnlyTheTwoEntryPointsAreVisible) {
    EXPECT_NE(library.Symbol("QvGameLogic_GetVersion"), nullptr);
    EXPECT_NE(library.Symbol("QvGameLogic_GetModuleCreator"), nullptr);
    for (const char* hidden : {"g_moduleCreators", "g_lookSystem", "g_sysInfoSystem", "_Z17SendToNamedPlayerP7IKernelRK8ObjectIdPKDsRK8IVarList"}) {
        EXPECT_EQ(library.Symbol(hidden), nullptr) << hidden;
    }
}

TEST_F(ModuleFrameTest, InitFindsTheThreeSiblingsAndSucceeds) {
    HarnessKernel kernel;
    IModule* module = library.Creators()->Create();
    EXPECT_TRUE(module->Init(&kernel));
    EXPECT_EQ(kernel.modulesAsked,
              (std::vector<std::string>{"ItemBaseSystem", "ContainerBaseSystem", "SysInfoSystem"}));
    EXPECT_TRUE(kernel.lines.empty());
    EXPECT_TRUE(module->Shut());
}

struct MissingModuleCase {
    const char* missing;
    std::vector<std::string> asked;
    const char* location;
};

void PrintTo(const MissingModuleCase& c, std::ostream* os) { *os << c.missing; }

class InitMissingModuleTest : public ModuleFrameTest,
                              public ::testing::WithParamInterface<MissingModuleCase> {};

TEST_P(InitMissingModuleTest, ReportsFourLinesAndStops) {
    const MissingModuleCase& c = GetParam();
    HarnessKernel kernel;
    kernel.missingModules.insert(c.missing);
    IModule* module = library.Creators()->Create();

    EXPECT_FALSE(module->Init(&kernel));

    const std::string message = std::string("Not exist ") + c.missing + " module!";
    EXPECT_EQ(kernel.lines, (std::vector<std::string>{"Trace: " + message, std::string("Trace: ") + c.location,
                                                      "Echo: " + message, std::string("Echo: ") + c.location}));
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
    ASSERT_TRUE(module->AfterInit(&kernel));
    kernel.AddPlayer(ObjectId(2, 2), u"Bob");

    CVarList request;
    request << 137 << u"Alice" << "X-1";
    MessageHandler answerItem = kernel.Handler("event player 137");
    ASSERT_NE(answerItem, nullptr);
    EXPECT_EQ(answerItem(&kernel, ObjectId(2, 2), ObjectId(), request), 1);

    EXPECT_EQ(kernel.containerBase.calls.size(), 2u);
    ASSERT_EQ(kernel.kernelSysInfo.size(), 1u);
    EXPECT_EQ(kernel.kernelSysInfo[0].textId, "7921");
}

// A host must be able to unload the module after it has worked, text
// conversions included: the creator then shuts the module down and frees it.
TEST_F(ModuleFrameTest, UnloadsAfterAnAnswerThatConvertedText) {
    {
        HarnessKernel kernel;
        IModule* module = library.Creators()->Create();
        ASSERT_TRUE(module->Init(&kernel));
        ASSERT_TRUE(module->AfterInit(&kernel));
        kernel.AddPlayer(ObjectId(2, 2), u"Bob");
        kernel.AddPlayer(ObjectId(1, 1), u"Alice");

        CVarList request;
        request << 135 << u"Alice";
        MessageHandler answerEquips = kernel.Handler("event player 135");
        ASSERT_NE(answerEquips, nullptr);
        answerEquips(&kernel, ObjectId(2, 2), ObjectId(), request);
        // The snapshot went through the narrow/wide conversions on its way.
        ASSERT_FALSE(kernel.modulesAsked.empty());
    }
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
        if (r.function == nullptr) {
            EXPECT_EQ(r.flags, 3) << r.what;
            EXPECT_NE(r.handler, nullptr) << r.what;
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "message 20010", "event player 136", "event player 137", "message 20011",
                         "event player 135", "event player 138", "message 150527", "message 150538",
                         "event player 1056", "event player 1055", "event player 1074",
                         "script qv_test_lookequips", "script qv_test_lookitem"}));
    EXPECT_NE(kernel.Script("qv_test_lookequips"), nullptr);
    EXPECT_NE(kernel.Script("qv_test_lookitem"), nullptr);
}

}  // namespace
