// Module start-up on two servers, the XML loaders on the examples' files
// and the object state list, each swept with every allocation failing in
// turn. Each attempt builds and drops what it works on, so everything it
// allocated must be freed again; after it, the same work done whole must
// give the whole result.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "CVarList.h"
#include "Extern.h"
#include "FailingAllocator.h"
#include "KernelWrapper.h"
#include "Sweep.h"
#include "host/ListFormat.h"
#include "look/LookProtocol.h"

using namespace refhost;

namespace {

// Runs `work` measured; a std::bad_alloc out of it is noted and thrown on
// once the measure is taken.
std::function<void()> Measured(const std::function<void()>& work, alloctest::HeapUse& use) {
    return [&work, &use] {
        bool failed = false;
        use = alloctest::Measure([&] {
            try {
                work();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
        if (failed) throw std::bad_alloc();
    };
}

// --- two servers start the look module and Alice looks at Bob

// True when the module started on both. Out of memory, the module's
// creator makes no module and the library is refused: false.
bool StartTwoServers(World& world) {
    bool started = true;
    for (int i = 0; i < 2; ++i) started = world.AddServer().StartModuleLibrary(LOOK_MODULE_PATH).Ok() && started;
    return started;
}

bool LookAnswered(World& world) {
    Server& one = *world.GetServer(1);
    Server& two = *world.GetServer(2);
    const ObjectId alice = one.CreatePlayer(u"Alice");
    const ObjectId bob = two.CreatePlayer(u"Bob");
    two.CreateChild(bob, Server::kContainerClass, u"EquipBox");
    CVarList look;
    look.AddInt(look::kClientLookEquips);
    look.AddWideStr(u"Bob");
    one.RaiseCustomMessage(alice, look);
    world.RunUntilIdle();
    return world.ClientInbox(u"Alice").size() == 1;
}

TEST(StartupSweep, FailedStartFreesWhatItMadeAndTheNextStartWorks) {
    {
        World warmUp;
        ASSERT_TRUE(StartTwoServers(warmUp));
    }
    alloctest::HeapUse use;
    const std::function<void()> start = [] {
        World world;
        StartTwoServers(world);
    };
    const std::size_t failures = SweepFailures(Measured(start, use), [&](bool) {
        EXPECT_EQ(use.frees, use.allocations) << "what the failed start-up made is freed";
        World world;
        EXPECT_TRUE(StartTwoServers(world));
        EXPECT_TRUE(LookAnswered(world));
    });
    EXPECT_GT(failures, 0u);
}

// --- the examples' class definitions and player data

// TinyXML is not written for an operator new that throws: when one of its
// parser's allocations fails, the part of the tree being parsed is lost.
// That is the library's; every other failure must free all it made. Its
// file reader would lose the whole file's buffer too: that one is avoidable
// (the loaders hand the parser their own text), so it is not excused.
bool g_failedInXmlParser = false;

void NoteWhereItFailed() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    bool inParser = false;
    bool inFileReader = false;
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr ||
            std::strstr(info.dli_fname, "libtinyxml") == nullptr) {
            continue;
        }
        inParser = true;
        if (info.dli_sname != nullptr && std::strstr(info.dli_sname, "LoadFile") != nullptr) inFileReader = true;
    }
    g_failedInXmlParser = inParser && !inFileReader;
}

// Leaks of that kind, and only those, are not this project's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinyxml.so\n"; }

// The check of an attempt that may have failed inside the XML parser.
void ExpectAllFreed(const alloctest::HeapUse& use) {
    if (!g_failedInXmlParser) {
        EXPECT_EQ(use.frees, use.allocations);
    }
    g_failedInXmlParser = false;
}

const char* const kClassFiles[][2] = {
    {"player", "classes/Player.xml"},
    {"Container", "classes/Container.xml"},
    {"Item", "classes/Item.xml"},
    {"LifeSkill", "classes/LifeSkill.xml"},
};

// A server with the example classes declared and Bob loaded from his file:
// true when every file loaded.
bool LoadExampleWorld(Server& server, ObjectId& bob) {
    server.SetResourcePath(LOOK_EXAMPLES_DIR "/");
    for (const auto& c : kClassFiles) {
        int classId = server.FindClass(c[0]);
        if (classId == 0) classId = server.DeclareClass(c[0], kObjectItem);
        if (!OnCreateClassFromXml(server.Kernel(), classId, c[1])) return false;
    }
    bob = server.CreatePlayer(u"Bob");
    return LoadObjectFromXml(server.Kernel(), bob, "players/Bob.xml");
}

TEST(LoaderSweep, FailedXmlLoadFreesWhatItMadeAndTheNextLoadIsWhole) {
    std::size_t wholeObjects = 0;
    {
        Server server;
        ObjectId bob;
        ASSERT_TRUE(LoadExampleWorld(server, bob));
        ASSERT_EQ(server.QueryAttrInt(bob, "Level"), 58);
        ASSERT_TRUE(server.EchoLines().empty()) << "the examples declare cleanly";
        wholeObjects = server.ObjectCount();
        ASSERT_GT(wholeObjects, 5u);
    }
    alloctest::HeapUse use;
    const std::function<void()> load = [] {
        Server server;
        ObjectId bob;
        LoadExampleWorld(server, bob);
    };
    const std::size_t failures = SweepFailures(Measured(load, use), [&](bool) {
        ExpectAllFreed(use);
        Server server;
        ObjectId bob;
        EXPECT_TRUE(LoadExampleWorld(server, bob));
        EXPECT_EQ(server.QueryAttrInt(bob, "Level"), 58);
        EXPECT_EQ(server.ObjectCount(), wholeObjects);
        EXPECT_TRUE(server.EchoLines().empty());
    }, NoteWhereItFailed);
    EXPECT_GT(failures, 100u) << "the loaders allocate for every file";
}

// --- Bob's state as a list, loaded into a new player

TEST(LoaderSweep, FailedStateListLoadFreesWhatItMadeAndTheNextLoadIsWhole) {
    CVarList state;
    {
        Server server;
        ObjectId bob;
        ASSERT_TRUE(LoadExampleWorld(server, bob));
        ASSERT_TRUE(SaveObjectToList(server.Kernel(), bob, state, false, true));
    }
    // Dave gets Bob's state: the same class, properties and records.
    const auto loadInto = [&state](Server& server, ObjectId& dave) {
        ObjectId bob;
        if (!LoadExampleWorld(server, bob)) return false;
        dave = server.CreatePlayer(u"Dave");
        return LoadObjectFromList(server.Kernel(), dave, state);
    };
    alloctest::HeapUse use;
    const std::function<void()> load = [&] {
        Server server;
        ObjectId dave;
        loadInto(server, dave);
    };
    const std::size_t failures = SweepFailures(Measured(load, use), [&](bool) {
        ExpectAllFreed(use);
        Server server;
        ObjectId dave;
        EXPECT_TRUE(loadInto(server, dave));
        EXPECT_EQ(server.QueryAttrInt(dave, "Level"), 58);
        CVarList again;
        ASSERT_TRUE(SaveObjectToList(server.Kernel(), dave, again, false, true));
        EXPECT_EQ(FormatVarList(again), FormatVarList(state));
    }, NoteWhereItFailed);
    EXPECT_GT(failures, 0u);
}

}  // namespace
