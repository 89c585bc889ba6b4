// The look module on a host kernel that has only its modules and its
// registrations: every other operation is KernelBase's refusal. Every handler
// and script function must still run to its end, and what the module can
// still tell anybody goes through the sibling modules.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "KernelBase.h"
#include "ListBuilder.h"
#include "LookModuleHarness.h"

namespace {

class RegistrationsOnlyKernel : public RecordingRegistrations<KernelBase> {
public:
    FakeItemBase itemBase;
    FakeContainerBase containerBase;
    FakeSysInfo sysInfo;

    IModule* GetLogicModule(const char* name) override {
        const std::string n = name;
        if (n == kItemBaseSystemName) return &itemBase;
        if (n == kContainerBaseSystemName) return &containerBase;
        if (n == kSysInfoSystemName) return &sysInfo;
        return nullptr;
    }
};

struct RefusedCase {
    const char* what;  // the registration the host calls
    CVarList args;
    std::vector<std::string> sysInfo;  // "<id> <args>" through SysInfoSystem
    std::size_t containerSearches;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

const RefusedCase kCases[] = {
    // Nobody can be found by any route: the asker hears "7920".
    {"message 20010", List([](CVarList& l) { l << 20010 << u"Bob"; }), {"7920 w:Bob"}, 0},
    {"message 20011", List([](CVarList& l) { l << 20011 << u"Bob" << "T-1"; }), {"7920 w:Bob"}, 0},
    // No system information on this exchange; "7910" goes through the refusing kernel.
    {"message 150527", List([](CVarList& l) { l << 150527 << u"Bob"; }), {}, 0},
    {"message 150538", List([](CVarList& l) { l << 150538 << u"Bob"; }), {}, 0},
    // No "EquipBox": no answer.
    {"event player 135", List([](CVarList& l) { l << 135 << u"Alice"; }), {}, 0},
    // Both containers are searched even though neither exists.
    {"event player 137", List([](CVarList& l) { l << 137 << u"Alice" << "T-1"; }), {}, 2},
    {"event player 1055", List([](CVarList& l) { l << 1055 << u"Alice"; }), {}, 0},
    {"event player 1074", List([](CVarList& l) { l << 1074 << u"Alice"; }), {}, 0},
    {"event player 136", List([](CVarList& l) { l << 136 << u"Bob" << u"<Player />" << u"Sword"; }), {}, 0},
    {"event player 138", List([](CVarList& l) { l << 138 << u"Bob" << "Sword" << 0; }), {}, 0},
    {"event player 1056", List([](CVarList& l) { l << 1056 << u"Bob" << "buff"; }), {}, 0},
};

class RefusingKernelTest : public LoadedLookSystem<RegistrationsOnlyKernel>,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusingKernelTest, HandlerRunsToItsEnd)
{
    const RefusedCase& c = GetParam();
    EXPECT_EQ(Fire(c.what, ObjectId(1, 1), c.args), 1);

    std::vector<std::string> sysInfo;
    for (const SysInfoRecord& r : kernel.sysInfo.sent) {
        std::string line = r.textId;
        for (const std::string& entry : Entries(r.args)) line += " " + entry;
        sysInfo.push_back(line);
    }
    EXPECT_EQ(sysInfo, c.sysInfo);
    EXPECT_EQ(kernel.containerBase.calls.size(), c.containerSearches);
    EXPECT_TRUE(kernel.itemBase.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryHandler, RefusingKernelTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 if (ch == ' ') ch = '_';
                             }
                             return name;
                         });

class RefusingKernelScriptTest : public LoadedLookSystem<RegistrationsOnlyKernel> {};

TEST_F(RefusingKernelScriptTest, ScriptFunctionsReportTheirErrorResult)
{
    // No arguments can be read from a refusing kernel: both fail their count check.
    EXPECT_EQ(CallScript("qv_test_lookequips"), 1);
    EXPECT_EQ(CallScript("qv_test_lookitem"), 1);
    EXPECT_TRUE(kernel.sysInfo.sent.empty());
}

}  // namespace
