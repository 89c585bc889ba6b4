// The answer side of the equipment look, as the built module runs it: event
// 135 on the looked player builds the snapshot, describes the worn items and
// sends message 136. The kernel answers from constants at almost no cost, so
// the figures are the module's own. Beside it, the baseline: TinyXML building
// and printing the same element tree from constants (SnapshotBaseline.h).
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AllocCounter.h"
#include "CVarList.h"
#include "IModule.h"
#include "SiblingModules.h"
#include "SnapshotBaseline.h"
#include "StubKernel.h"
#include "TextConversion.h"
#include "look/LookProtocol.h"

namespace {

const ObjectId kAlice(1, 1);
const ObjectId kBob(2, 2);
const ObjectId kSkills(3, 3);
const ObjectId kEquipBox(4, 4);
constexpr std::uint32_t kFirstChild = 10;  // children of both containers count up from here
constexpr int kItems = 3;

// Item descriptions as the item module writes them (GBK text).
const char* const kDescriptions[kItems] = {
    "Name=\xd0\xfe\xcc\xfa\xd6\xd8\xbd\xa3; WorldUID=BOB-SWORD-0001; Level=55",  // "dark iron greatsword"
    "Name=Dragonscale Mail; WorldUID=BOB-ARMOR-0002; Level=52",
    "Name=Boots of Haste; WorldUID=BOB-BOOTS-0003; Level=40",
};

class DescribingItemBase : public IItemBaseSystem {
public:
    bool DescribeItem(IKernel*, const ObjectId& item, std::string& text, bool, bool, bool) override {
        const char* description = kDescriptions[(item.ident - kFirstChild) % kItems];
        std::memcpy(&text[0], description, std::strlen(description) + 1);
        return true;
    }
};

class NoContainerBase : public IContainerBaseSystem {
public:
    ObjectId FindChildByProperty(IKernel*, const ObjectId&, const char*, const ValueHolder&,
                                 const char*) override {
        return ObjectId();
    }
};

class NoSysInfo : public ISysInfoSystem {
public:
    bool SendSysInfo(IKernel*, const ObjectId&, int, const char*, const IVarList&) override { return true; }
};

class ConstantKernel : public StubKernel {
public:
    bool hasEquipBox = true;
    MessageHandler askEquips = nullptr;
    std::string lastSnapshot;  // narrow, kept only while checking, not while measuring
    bool keepSnapshot = false;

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
               id.ident >= kFirstChild;
    }
    std::int32_t QueryAttrInt(const ObjectId&, const char* name) override { return bench::SnapshotIntValue(name); }
    float QueryAttrFloat(const ObjectId&, const char*) override { return bench::kSnapshotFloatValue; }
    const char16_t* QueryAttrWideStr(const ObjectId& id, const char* name) override {
        if (name[0] == 'C') return bench::kSnapshotCastleName;  // "CastleName"; "Name" otherwise
        return id == kAlice ? u"Alice" : u"Bob";
    }
    ObjectId GetChild(const ObjectId&, const char16_t* name) override {
        return name[0] == u'L' ? kSkills : kEquipBox;  // "LifeSkillContainer" or "EquipBox"
    }
    ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) override {
        cursor = 0;
        return GetNextChild(container, cursor);
    }
    ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) override {
        const ChildCursor count = container == kSkills ? bench::kSnapshotLifeSkills : kItems;
        return cursor < count ? ObjectId(kFirstChild + static_cast<std::uint32_t>(cursor++), 1) : ObjectId();
    }
    ObjectId FindPlayer(const char16_t*) override { return kAlice; }
    int SendCustomMessage(const ObjectId&, const ObjectId&, const IVarList& message) override {
        benchmark::DoNotOptimize(message.GetCount());
        if (keepSnapshot) lastSnapshot = ToNarrowText(message.GetWideStr(2), 0);
        return 1;
    }

private:
    DescribingItemBase itemBase_;
    NoContainerBase containerBase_;
    NoSysInfo sysInfo_;
};

// --- the module, loaded once for the whole program

void Fail(const std::string& why) {
    std::fprintf(stderr, "LookAnswerBench: %s\n", why.c_str());
    std::exit(1);
}

ConstantKernel& LoadedModule() {
    static ConstantKernel* kernel = [] {
        void* library = dlopen(LOOK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) Fail(dlerror());
        if (!bench::LoadedLibrariesAreCounted()) Fail("the module's allocations are not counted");
        auto creators = reinterpret_cast<GetModuleCreatorEntry>(dlsym(library, kGetModuleCreatorEntryName));
        if (creators == nullptr || creators() == nullptr) Fail("no module creator");
        auto* k = new ConstantKernel;  // lives as long as the module may call it
        IModule* module = creators()->Create();
        if (module == nullptr || !module->Init(k) || !module->AfterInit(k) || k->askEquips == nullptr) {
            Fail("the module did not start");
        }
        // Both sides must print the same bytes, or the comparison says nothing.
        k->keepSnapshot = true;
        CVarList request;
        request << look::kAskEquips << u"Alice";
        k->askEquips(k, kBob, ObjectId(), request);
        k->keepSnapshot = false;
        if (k->lastSnapshot != bench::PrintBaselineTree()) {
            Fail("the module's snapshot differs from the baseline tree:\n" + k->lastSnapshot + "\n" +
                 bench::PrintBaselineTree());
        }
        return k;
    }();
    return *kernel;
}

void RunAnswers(benchmark::State& state, bool withEquipment) {
    ConstantKernel& kernel = LoadedModule();
    kernel.hasEquipBox = withEquipment;
    CVarList request;
    request << look::kAskEquips << u"Alice";
    bench::AllocScope allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel.askEquips(&kernel, kBob, ObjectId(), request));
    }
    allocs.Report(state);
}

// The whole answer: snapshot, three item descriptions, message 136 sent.
void BM_LookAnswerEquips(benchmark::State& state) { RunAnswers(state, true); }
BENCHMARK(BM_LookAnswerEquips);

// No equipment box: the answer stops after building and converting the snapshot.
void BM_LookAnswerSnapshotOnly(benchmark::State& state) { RunAnswers(state, false); }
BENCHMARK(BM_LookAnswerSnapshotOnly);

void BM_TinyXmlSnapshotFromConstants(benchmark::State& state) {
    bench::PrintBaselineTree();  // its constants are made once, outside the count
    bench::AllocScope allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::PrintBaselineTree());
    }
    allocs.Report(state);
}
BENCHMARK(BM_TinyXmlSnapshotFromConstants);

}  // namespace
