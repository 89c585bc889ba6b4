// The equipment answer when an allocation fails: for every allocation of one
// answer in turn, that allocation fails, and everything the answer had made
// by then must be freed again. LeakSanitizer (the sanitizer build) checks the
// same at exit.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "LookModuleHarness.h"

namespace {

using alloctest::FailedRun;
using alloctest::SweepAllocationFailures;

const ObjectId kAlice(1, 1);
const ObjectId kBob(2, 2);
const ObjectId kSkills(3, 3);
const ObjectId kEquipBox(4, 4);
const ObjectId kFirstChild(10, 1);  // children of both containers count up from here

// Sibling stand-ins and a kernel that allocate nothing of their own, so that
// every allocation counted is the module's.
class QuietItemBase : public IItemBaseSystem {
public:
    bool DescribeItem(IKernel*, const ObjectId&, std::string& text, bool, bool, bool) override {
        static const char kText[] = "Helm of the \xb3\xc7\xb1\xa4 +3";  // a GBK word: "castle"
        std::memcpy(&text[0], kText, sizeof kText);
        return true;
    }
};

class QuietContainerBase : public IContainerBaseSystem {
public:
    ObjectId FindChildByProperty(IKernel*, const ObjectId&, const char*, const ValueHolder&,
                                 const char*) override {
        return ObjectId();
    }
};

class QuietSysInfo : public ISysInfoSystem {
public:
    bool SendSysInfo(IKernel*, const ObjectId&, int, const char*, const IVarList&) override { return true; }
};

// Bob, with three life skills, a castle name and, when asked for, two worn
// items; Alice on the same server receives the answer.
class AnswerKernel : public StubKernel {
public:
    const char16_t* castleName = u"";
    bool hasEquipBox = false;
    int answersSent = 0;
    std::size_t lastAnswerEntries = 0;

    IModule* GetLogicModule(const char* name) override {
        const std::string n = name;
        if (n == kItemBaseSystemName) return &itemBase_;
        if (n == kContainerBaseSystemName) return &containerBase_;
        if (n == kSysInfoSystemName) return &sysInfo_;
        return nullptr;
    }
    bool AddClassEventCallback(const char*, int id, MessageHandler handler, int) override {
        if (id == look::kAskEquips) askEquips = handler;
        return true;
    }

    bool Exists(const ObjectId& id) override {
        return id == kAlice || id == kBob || id == kSkills || (id == kEquipBox && hasEquipBox) ||
               (id.ident >= kFirstChild.ident && id.ident < kFirstChild.ident + 3);
    }
    std::int32_t QueryAttrInt(const ObjectId&, const char*) override { return -1234567; }
    float QueryAttrFloat(const ObjectId&, const char*) override { return 98.6f; }
    const char16_t* QueryAttrWideStr(const ObjectId& id, const char* name) override {
        if (std::strcmp(name, "CastleName") == 0) return castleName;
        return id == kAlice ? u"Alice" : u"Bob";
    }
    ObjectId GetChild(const ObjectId& id, const char16_t* name) override {
        if (id != kBob) return ObjectId();
        if (std::u16string(name) == u"LifeSkillContainer") return kSkills;
        return std::u16string(name) == u"EquipBox" ? kEquipBox : ObjectId();
    }
    ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) override {
        cursor = 0;
        return GetNextChild(container, cursor);
    }
    ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) override {
        const ChildCursor count = container == kSkills ? 3 : container == kEquipBox ? 2 : 0;
        return cursor < count ? ObjectId(kFirstChild.ident + static_cast<std::uint32_t>(cursor++), 1) : ObjectId();
    }
    ObjectId FindPlayer(const char16_t* name) override {
        return std::u16string(name) == u"Alice" ? kAlice : ObjectId();
    }
    int SendCustomMessage(const ObjectId&, const ObjectId&, const IVarList& message) override {
        ++answersSent;
        lastAnswerEntries = message.GetCount();
        return 1;
    }

    MessageHandler askEquips = nullptr;

private:
    QuietItemBase itemBase_;
    QuietContainerBase containerBase_;
    QuietSysInfo sysInfo_;
};

struct AnswerCase {
    const char* name;
    std::u16string castleName;
    bool hasEquipBox;
    std::size_t answerEntries;  // of the answer sent when nothing fails; 0: none is sent
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerOutOfMemoryTest : public ::testing::TestWithParam<AnswerCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.Error();
        IModule* module = library.Creators()->Create();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->Init(&kernel));
        ASSERT_TRUE(module->AfterInit(&kernel));
        ASSERT_NE(kernel.askEquips, nullptr);
        kernel.castleName = GetParam().castleName.c_str();
        kernel.hasEquipBox = GetParam().hasEquipBox;
        request << look::kAskEquips << u"Alice";
    }

    int Answer() { return kernel.askEquips(&kernel, kBob, ObjectId(), request); }

    LookModuleLibrary library;  // declared first: unloaded after the kernel is gone
    AnswerKernel kernel;
    CVarList request;
};

TEST_P(AnswerOutOfMemoryTest, EveryFailedAllocationFreesWhatWasMade) {
    const AnswerCase& c = GetParam();
    // Once before the sweep: the first conversion opens and pools the
    // module's code-page converter, which then stays for later calls.
    ASSERT_EQ(Answer(), 1);
    ASSERT_EQ(kernel.answersSent, c.answerEntries > 0 ? 1 : 0);
    kernel.answersSent = 0;

    const std::vector<FailedRun> runs = SweepAllocationFailures([&] { EXPECT_EQ(Answer(), 1); });

    // At least a failure of its own for the answer message, the snapshot
    // text and its wide copy.
    ASSERT_GT(runs.size(), 3u) << "the answer allocates";
    ASSERT_FALSE(runs.back().fired) << "the sweep reached a run that needed no failure";
    for (const FailedRun& run : runs) {
        EXPECT_EQ(run.use.frees, run.use.allocations) << "allocation " << run.failAt << " failed";
    }
    // No half-built answer went out: only the run in which nothing failed
    // sent one, and it was whole.
    EXPECT_EQ(kernel.answersSent, c.answerEntries > 0 ? 1 : 0);
    if (c.answerEntries > 0) {
        EXPECT_EQ(kernel.lastAnswerEntries, c.answerEntries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerOutOfMemoryTest,
    ::testing::Values(
        // No equipment box: the snapshot is built and nothing is sent.
        AnswerCase{"SnapshotOnly", u"Rock", false, 0},
        AnswerCase{"WithEquipment", u"Rock & Roll \u57ce\u5821", true, 5},
        // A castle name long enough for the measured conversion path, with
        // a character that is replaced before printing.
        AnswerCase{"LongCastleName", std::u16string(300, u'x') + u"\x01", true, 5}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// A host may unload the module and load it again, many times over a server's
// life. Every load converts text again; what the code-page library loads for
// that must not be lost when the module goes. This program links no code-page
// library of its own, so the module is the only one that brings it in.
TEST(ModuleReload, LoadingAgainAndAgainTakesNoMoreMemory) {
    const auto loadAnswerUnload = [] {
        LookModuleLibrary library;
        ASSERT_TRUE(library.IsLoaded()) << library.Error();
        AnswerKernel kernel;
        kernel.castleName = u"\u57ce\u5821";
        kernel.hasEquipBox = true;
        IModule* module = library.Creators()->Create();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->Init(&kernel));
        ASSERT_TRUE(module->AfterInit(&kernel));
        ASSERT_NE(kernel.askEquips, nullptr);
        CVarList request;
        request << look::kAskEquips << u"Alice";
        EXPECT_EQ(kernel.askEquips(&kernel, kBob, ObjectId(), request), 1);
        EXPECT_EQ(kernel.answersSent, 1);
        EXPECT_TRUE(library.Close());
    };
    // The first load may keep what a process keeps once.
    loadAnswerUnload();
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 4; ++i) loadAnswerUnload();
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after > before ? after - before : 0, 16u * 1024u) << "bytes still allocated after four more loads";
}

}  // namespace
