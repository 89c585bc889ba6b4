// Loading module libraries as a game server does: errors for files that are
// not module libraries, the start order of Init and AfterInit, and the real
// look module with and without the sibling stand-ins.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/ModuleLoader.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

// A substring test, for errors whose tail is system text the test does not fix in full.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------- fake modules

std::vector<std::string> g_calls;

// Records every lifecycle call in g_calls as "name.Init", "name.AfterInit" or "name.Shut". A
// failing Init writes one trace line and then one echo line through the kernel, and the start
// report keeps them in that order.
class FakeModule : public IModule {
public:
    FakeModule(std::string name, bool initResult, bool afterInitResult = true)
        : name_(std::move(name)), initResult_(initResult), afterInitResult_(afterInitResult) {}
    bool Init(IKernel* kernel) override {
        g_calls.push_back(name_ + ".Init");
        if (!initResult_) {
            kernel->Trace(("cannot start " + name_).c_str());
            kernel->Echo("see trace");
        }
        return initResult_;
    }
    bool AfterInit(IKernel*) override {
        g_calls.push_back(name_ + ".AfterInit");
        return afterInitResult_;
    }
    bool Shut() override {
        g_calls.push_back(name_ + ".Shut");
        return true;
    }

private:
    std::string name_;
    bool initResult_;
    bool afterInitResult_;
};

// Create makes its module at most once, keeps it in the inherited module field and returns that
// same pointer on every later call. With makesModule false it returns null, which the loader
// reports as a creator that made no module.
class FakeCreator : public IModuleCreator {
public:
    FakeCreator(IModuleCreator* next, const char* name, bool makesModule = true)
        : IModuleCreator(next), name_(name), makesModule_(makesModule) {}
    const char* GetName() const override { return name_; }
    IModule* Create() override {
        // The null check matters because building a std::string from a null pointer is undefined;
        // a nameless creator is still refused before this point.
        if (module == nullptr && makesModule_) module = new FakeModule(name_ != nullptr ? name_ : "", true);
        return module;
    }

private:
    const char* name_;
    bool makesModule_;
};

// A creator list of `count` creators with names of their own.
class CreatorChain {
public:
    // Names are made first and creators back to front, each one linked to the creator made just
    // before it. For count 3: Module2 (next null), then Module1 linked to Module2, then Module0
    // linked to Module1, so Head is Module0.
    explicit CreatorChain(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) names_.push_back("Module" + std::to_string(i));
        for (std::size_t i = count; i-- > 0;) {
            // The pointer to the current front is taken before the new creator is placed in front
            // of it. Deque references survive emplace_front, so earlier links stay valid.
            creators_.emplace_front(creators_.empty() ? nullptr : &creators_.front(), names_[i].c_str());
        }
    }
    IModuleCreator* Head() { return creators_.empty() ? nullptr : &creators_.front(); }

private:
    std::deque<std::string> names_;  // deques: addresses stay put
    std::deque<FakeCreator> creators_;
};

IModuleCreator* g_head = nullptr;
unsigned int g_version = kLogicModuleVersion;
unsigned int TestVersion() { return g_version; }
IModuleCreator* TestCreators() { return g_head; }

class Loader : public ::testing::Test {
protected:
    // The reset matters because g_head may still point at creators on an earlier test's stack, and
    // a changed g_version would break every later load.
    void SetUp() override {
        g_calls.clear();
        g_head = nullptr;
        g_version = kLogicModuleVersion;
    }
};

// The error is a fixed prefix followed by the system's reason, and the same text becomes the last
// host line in the server log.
TEST_F(Loader, MissingFileIsReportedWithTheSystemReason) {
    Server server;
    std::string error;
    EXPECT_FALSE(server.LoadLibrary("/no/such/dir/libNothing.so", error));
    EXPECT_TRUE(Contains(error, "cannot load module library /no/such/dir/libNothing.so: ")) << error;
    EXPECT_TRUE(Contains(error, "No such file or directory")) << error;
    ASSERT_FALSE(server.Log().empty());
    EXPECT_EQ(server.Log().back().kind, LogKind::Host);
    EXPECT_EQ(server.Log().back().text, error);
    EXPECT_TRUE(server.ModuleNames().empty());
}

TEST_F(Loader, LibraryWithoutEntryPointsIsRefused) {
    // The C library is a real shared library with no module entry points.
    Dl_info info;
    // dladdr on printf gives the path of the C library already mapped into this process.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &info), 0);
    const std::string libc = info.dli_fname;
    Server server;
    std::string error;
    EXPECT_FALSE(server.LoadLibrary(libc, error));
    EXPECT_EQ(error, libc + ": no entry point QvGameLogic_GetVersion");
}

// Each case gets a fresh Server, and each failure must leave ModuleNames empty, so a creator list
// that is only partly valid registers nothing.
TEST_F(Loader, EntryPointProblemsAreNamed) {
    FakeCreator only(nullptr, "Only");
    FakeCreator nameless(nullptr, nullptr);
    FakeCreator empty(nullptr, "Empty", false);
    // One creator more than kMaxCreators is reported with the same text as a looping list.
    CreatorChain tooMany(ModuleLoader::kMaxCreators + 1);
    struct Case {
        const char* what;
        unsigned int version;
        IModuleCreator* head;
        GetVersionEntry getVersion;
        GetModuleCreatorEntry getCreator;
        std::string error;
    };
    const Case cases[] = {
        {"wrong version", 0x20010012u, &only, TestVersion, TestCreators,
         "test: interface version 0x20010012, the host expects 0x20010011"},
        {"version zero", 0u, &only, TestVersion, TestCreators,
         "test: interface version 0x00000000, the host expects 0x20010011"},
        {"no version entry", kLogicModuleVersion, &only, nullptr, TestCreators,
         "test: no entry point QvGameLogic_GetVersion"},
        {"no creator entry", kLogicModuleVersion, &only, TestVersion, nullptr,
         "test: no entry point QvGameLogic_GetModuleCreator"},
        {"empty creator list", kLogicModuleVersion, nullptr, TestVersion, TestCreators,
         "test: the creator list is empty"},
        {"nameless creator", kLogicModuleVersion, &nameless, TestVersion, TestCreators,
         "test: a creator has no module name"},
        {"creator made no module", kLogicModuleVersion, &empty, TestVersion, TestCreators,
         "test: the creator of Empty made no module"},
        {"more creators than a list may hold", kLogicModuleVersion, tooMany.Head(), TestVersion, TestCreators,
         "test: the creator list loops"},
    };
    for (const Case& c : cases) {
        g_version = c.version;
        g_head = c.head;
        Server server;
        std::string error;
        EXPECT_FALSE(server.LoadEntryPoints(c.getVersion, c.getCreator, "test", error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(server.ModuleNames().empty()) << c.what;
    }
    // The wrong-version case never reached Create, so the creator still holds no module.
    EXPECT_EQ(only.module, nullptr);  // a wrong version creates nothing
}

// Exactly kMaxCreators creators load, so the cap includes its own value.
TEST_F(Loader, ListOfTheMostCreatorsIsAccepted) {
    CreatorChain most(ModuleLoader::kMaxCreators);
    g_head = most.Head();
    Server server;
    std::string error;
    EXPECT_TRUE(server.LoadEntryPoints(TestVersion, TestCreators, "test", error)) << error;
    EXPECT_EQ(server.ModuleNames().size(), ModuleLoader::kMaxCreators);
}

TEST_F(Loader, LoopingCreatorListIsRefused) {
    FakeCreator second(nullptr, "Second");
    FakeCreator first(&second, "First");
    // This closes a two-creator cycle: First, then Second, then First again.
    second.next = &first;
    g_head = &first;
    Server server;
    std::string error;
    EXPECT_FALSE(server.LoadEntryPoints(TestVersion, TestCreators, "test", error));
    EXPECT_EQ(error, "test: the creator list loops");
    // The list is ended with null again before the two creators leave scope.
    second.next = nullptr;
}

// The expected order shows that library modules come first in list order, then added modules in
// the order they were added. Init runs for all of them before any AfterInit, and AfterInit runs
// only where Init succeeded.
TEST_F(Loader, FailedInitIsReportedWithItsLinesAndGetsNoAfterInit) {
    FakeCreator last(nullptr, "Gamma");
    FakeCreator first(&last, "Alpha");
    g_head = &first;
    Server server;
    std::string error;
    ASSERT_TRUE(server.LoadEntryPoints(TestVersion, TestCreators, "test", error)) << error;
    ASSERT_TRUE(server.AddModule("Beta", std::make_unique<FakeModule>("Beta", false)));
    // A second module under a taken name is refused, and the first Beta, whose Init fails, stays
    // registered.
    EXPECT_FALSE(server.AddModule("Beta", std::make_unique<FakeModule>("Beta", true)));
    ASSERT_TRUE(server.AddModule("Delta", std::make_unique<FakeModule>("Delta", true, false)));
    EXPECT_EQ(server.ModuleNames(), (std::vector<std::string>{"Alpha", "Gamma", "Beta", "Delta"}));

    const StartReport report = server.StartModules();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Alpha.Init", "Gamma.Init", "Beta.Init", "Delta.Init",
                                                 "Alpha.AfterInit", "Gamma.AfterInit", "Delta.AfterInit"}));
    EXPECT_FALSE(report.AllStarted());
    const ModuleStart* beta = report.Find("Beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_FALSE(beta->init);
    EXPECT_FALSE(beta->afterInit);
    ASSERT_EQ(beta->initLines.size(), 2u);
    EXPECT_EQ(beta->initLines[0].Format(), "trace: cannot start Beta");
    EXPECT_EQ(beta->initLines[1].Format(), "echo: see trace");
    EXPECT_TRUE(report.Find("Alpha")->afterInit);
    EXPECT_TRUE(report.Find("Alpha")->initLines.empty());
    // A failed AfterInit is a module that did not start, too.
    EXPECT_TRUE(report.Find("Delta")->init);
    EXPECT_FALSE(report.Find("Delta")->afterInit);
    std::vector<std::string> notes;
    for (const LogLine& line : server.Log()) {
        if (line.kind == LogKind::Host) notes.push_back(line.text);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"loaded test (version 0x20010011)", "module Beta: Init failed",
                                               "module Delta: AfterInit failed"}));
    EXPECT_TRUE(server.StartModules().modules.empty());  // nothing left to start

    g_calls.clear();
    // Shut runs in the reverse of the ModuleNames order and includes Beta, whose Init failed;
    // afterwards no module can be looked up by name.
    server.ShutModules();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Delta.Shut", "Beta.Shut", "Gamma.Shut", "Alpha.Shut"}));
    EXPECT_EQ(server.GetLogicModule("Alpha"), nullptr);
}

TEST_F(Loader, ModuleNameTakenByAnotherLibraryIsRefused) {
    FakeCreator only(nullptr, kSysInfoSystemName);
    g_head = &only;
    Server server;
    server.InstallStandIns();
    std::string error;
    EXPECT_FALSE(server.LoadEntryPoints(TestVersion, TestCreators, "test", error));
    EXPECT_EQ(error, "test: a module named SysInfoSystem is already registered");
    EXPECT_EQ(server.GetLogicModule(kSysInfoSystemName), server.StandInSysInfo());
}

// ---------------------------------------------------------------- broken libraries

// True while the library at path is mapped into the process.
bool IsMapped(const std::string& path) {
    // RTLD_NOLOAD returns a handle only for a library already mapped and never loads one. The
    // dlclose gives back the reference that the successful call added, so the check itself keeps
    // nothing mapped.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// The loader's refusals for real libraries opened with dlopen; a refused
// library is closed again.
TEST_F(Loader, BrokenLibrariesAreRefusedWithClearErrors) {
    struct Case {
        std::string path;
        std::string error;  // after the path
    };
    const Case cases[] = {
        {WrongVersionModule_PATH, ": interface version 0x20010012, the host expects 0x20010011"},
        {NoCreatorsModule_PATH, ": the creator list is empty"},
        {MissingEntryModule_PATH, ": no entry point QvGameLogic_GetModuleCreator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Server server;
        std::string error;
        EXPECT_FALSE(server.LoadLibrary(c.path, error));
        EXPECT_EQ(error, c.path + c.error);
        EXPECT_TRUE(server.ModuleNames().empty());
        ASSERT_FALSE(server.Log().empty());
        EXPECT_EQ(server.Log().back().Format(), "host: " + error);
        // A refused library must also be unmapped, not just left without modules.
        EXPECT_FALSE(IsMapped(c.path));
    }
}

TEST_F(Loader, LibraryModuleWhoseInitFailsIsReportedAndUnloaded) {
    const std::string path = FailingInitModule_PATH;
    Server server;
    std::string error;
    ASSERT_TRUE(server.LoadLibrary(path, error)) << error;
    EXPECT_EQ(server.ModuleNames(), (std::vector<std::string>{"FailingInitSystem"}));
    // A library whose module's Init will fail stays mapped after loading; only ShutModules unmaps
    // it.
    EXPECT_TRUE(IsMapped(path));

    const StartReport report = server.StartModules();
    const ModuleStart* failing = report.Find("FailingInitSystem");
    ASSERT_NE(failing, nullptr);
    EXPECT_FALSE(failing->init);
    EXPECT_FALSE(failing->afterInit);
    std::vector<std::string> lines;
    for (const LogLine& line : failing->initLines) lines.push_back(line.Format());
    EXPECT_EQ(lines, (std::vector<std::string>{"trace: FailingInitSystem: missing resource",
                                               "echo: FailingInitSystem: not started"}));
    // No AfterInit: its line never appears.
    EXPECT_EQ(server.TraceLines(), (std::vector<std::string>{"FailingInitSystem: missing resource"}));
    EXPECT_EQ(server.Log().back().Format(), "host: module FailingInitSystem: Init failed");

    server.ShutModules();
    EXPECT_EQ(server.GetLogicModule("FailingInitSystem"), nullptr);
    EXPECT_FALSE(IsMapped(path));
}

// ---------------------------------------------------------------- private copies

// Sets TMPDIR while in scope.
class ScopedTmpDir {
public:
    // Keeps whether TMPDIR was set and its old value, so the destructor restores it or unsets it
    // again. Copying is deleted so that restore happens only once.
    explicit ScopedTmpDir(const std::string& value) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (had_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    ScopedTmpDir(const ScopedTmpDir&) = delete;
    ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// A file already loaded in the process is loaded again from a private copy
// in TMPDIR, which is gone once mapped. The tests run as root, so an
// unwritable TMPDIR is one that is a file or does not exist.
TEST_F(Loader, SecondLoadOfAFileGoesThroughAPrivateCopyThatIsNotLeftBehind) {
    namespace fs = std::filesystem;
    std::string scratch = (fs::temp_directory_path() / "loadertest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, writing into the string's own buffer without
    // changing its length.
    ASSERT_NE(mkdtemp(&scratch[0]), nullptr);
    const fs::path plainFile = fs::path(scratch) / "plain-file";
    std::FILE* made = std::fopen(plainFile.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    const fs::path copies = fs::path(scratch) / "copies";
    ASSERT_TRUE(fs::create_directory(copies));

    const std::string path = FailingInitModule_PATH;
    Server first;
    std::string error;
    // This first load maps the library, so each later load of the same path in this process has to
    // go through a private copy.
    ASSERT_TRUE(first.LoadLibrary(path, error)) << error;
    struct Case {
        const char* what;
        fs::path tmpdir;
        bool loads;
    };
    const Case cases[] = {
        {"TMPDIR is a file", plainFile, false},
        {"TMPDIR does not exist", fs::path(scratch) / "missing", false},
        {"TMPDIR is a folder", copies, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TMPDIR is changed only for this case, and the next case's Server sees that case's value.
        ScopedTmpDir tmpdir(c.tmpdir.string());
        Server second;
        EXPECT_EQ(second.LoadLibrary(path, error), c.loads);
        if (c.loads) {
            // A different module pointer shows the second server runs its own copy of the library,
            // not the first one's module.
            EXPECT_NE(second.GetLogicModule("FailingInitSystem"), first.GetLogicModule("FailingInitSystem"));
        } else {
            EXPECT_EQ(error, "cannot load module library " + path + ": no private copy could be made");
            EXPECT_TRUE(second.ModuleNames().empty());
        }
    }
    // Checked after the successful case too: the copy is gone once mapped, not only after a
    // failure.
    EXPECT_TRUE(fs::is_empty(copies)) << "a private copy was left behind";
    fs::remove_all(scratch);
}

// ---------------------------------------------------------------- start-up with one library

TEST(StartModuleLibrary, StartsWhatItLoadsAndSaysWhatDidNotStart) {
    struct Case {
        const char* what;
        std::string path;
        bool ok;
        std::string problem;  // a prefix of it for a missing file
    };
    const Case cases[] = {
        {"the look module", LOOK_MODULE_PATH, true, ""},
        {"no such file", "/no/such/dir/libNothing.so", false,
         "cannot load module library /no/such/dir/libNothing.so: "},
        {"a module whose Init fails", FailingInitModule_PATH, false,
         "FailingInitSystem: Init failed\n"
         "  trace: FailingInitSystem: missing resource\n"
         "  echo: FailingInitSystem: not started\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        const LibraryStart start = server.StartModuleLibrary(c.path);
        EXPECT_EQ(start.Ok(), c.ok);
        // rfind(prefix, 0) == 0 is a starts-with test, and the empty prefix of the success case
        // always matches.
        EXPECT_EQ(start.Problem().rfind(c.problem, 0), 0u) << start.Problem();
        // The stand-ins are there (and started) whatever became of the library.
        EXPECT_NE(server.StandInSysInfo(), nullptr);
        EXPECT_EQ(start.report.Find(kSysInfoSystemName) != nullptr, start.error.empty());
    }
    Server choosy;
    EXPECT_TRUE(choosy.StartModuleLibrary(FailingInitModule_PATH, kStandInItemBase).error.empty());
    EXPECT_EQ(choosy.ModuleNames(), (std::vector<std::string>{kItemBaseSystemName, "FailingInitSystem"}));
}

// ---------------------------------------------------------------- the look module

// What the look module does is tested with the module's own tests; here,
// what the host does with it: callbacks in, modules per server, callbacks
// out again at shut.
TEST(LookModuleLoad, CallbacksComeWithTheModuleAndGoWithIt) {
    Server server;
    const LibraryStart start = server.StartModuleLibrary(LOOK_MODULE_PATH);
    ASSERT_TRUE(start.Ok()) << start.Problem();
    EXPECT_EQ(server.ModuleNames(), (std::vector<std::string>{"ItemBaseSystem", "ContainerBaseSystem",
                                                              "SysInfoSystem", "LookSystem"}));
    // Loading and starting the module leaves exactly one handler per registration, and shutting
    // down (below) brings each count back to zero.
    EXPECT_EQ(server.CustomMsgHandlerCount(20010), 1u);
    EXPECT_EQ(server.ClassEventHandlerCount("player", 135), 1u);
    EXPECT_TRUE(server.HasScriptFunction("qv_test_lookitem"));

    // After shutdown nothing can call into the closed library.
    server.ShutModules();
    EXPECT_EQ(server.CustomMsgHandlerCount(20010), 0u);
    EXPECT_EQ(server.ClassEventHandlerCount("player", 135), 0u);
    EXPECT_FALSE(server.HasScriptFunction("qv_test_lookitem"));
    EXPECT_EQ(server.GetLogicModule("LookSystem"), nullptr);
}

// Both servers load the same path; the second load meets a library already mapped in this process,
// yet each server must end up with its own LookSystem instance.
TEST(LookModuleLoad, EachServerGetsItsOwnModule) {
    World world;
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();
    for (Server* s : {&s1, &s2}) {
        const LibraryStart start = s->StartModuleLibrary(LOOK_MODULE_PATH);
        ASSERT_TRUE(start.Ok()) << start.Problem();
    }
    std::string error;
    ASSERT_NE(s1.GetLogicModule("LookSystem"), nullptr);
    EXPECT_NE(s1.GetLogicModule("LookSystem"), s2.GetLogicModule("LookSystem"));
    // A second load into the same server meets its own module name.
    EXPECT_FALSE(s1.LoadLibrary(LOOK_MODULE_PATH, error));
    EXPECT_TRUE(Contains(error, "a module named LookSystem is already registered")) << error;
}

}  // namespace
