// Loading module libraries as a game server does: errors for files that are
// not module libraries, the start order of Init and AfterInit, and the real
// look module with and without the sibling stand-ins.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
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

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------- fake modules

std::vector<std::string> g_calls;

class FakeModule : public IModule {
public:
    FakeModule(std::string name, bool initResult) : name_(std::move(name)), initResult_(initResult) {}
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
        return true;
    }
    bool Shut() override {
        g_calls.push_back(name_ + ".Shut");
        return true;
    }

private:
    std::string name_;
    bool initResult_;
};

class FakeCreator : public IModuleCreator {
public:
    FakeCreator(IModuleCreator* next, const char* name) : IModuleCreator(next), name_(name) {}
    const char* GetName() const override { return name_; }
    IModule* Create() override {
        if (module == nullptr) module = new FakeModule(name_ != nullptr ? name_ : "", true);
        return module;
    }

private:
    const char* name_;
};

IModuleCreator* g_head = nullptr;
unsigned int g_version = kLogicModuleVersion;
unsigned int TestVersion() { return g_version; }
IModuleCreator* TestCreators() { return g_head; }

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_head = nullptr;
        g_version = kLogicModuleVersion;
    }
};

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
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &info), 0);
    const std::string libc = info.dli_fname;
    Server server;
    std::string error;
    EXPECT_FALSE(server.LoadLibrary(libc, error));
    EXPECT_EQ(error, libc + ": no entry point QvGameLogic_GetVersion");
}

TEST_F(Loader, EntryPointProblemsAreNamed) {
    FakeCreator only(nullptr, "Only");
    FakeCreator nameless(nullptr, nullptr);
    struct Case {
        const char* what;
        unsigned int version;
        IModuleCreator* head;
        GetVersionEntry getVersion;
        std::string error;
    };
    const Case cases[] = {
        {"wrong version", 0x20010012u, &only, TestVersion,
         "test: interface version 0x20010012, the host expects 0x20010011"},
        {"version zero", 0u, &only, TestVersion,
         "test: interface version 0x00000000, the host expects 0x20010011"},
        {"no version entry", kLogicModuleVersion, &only, nullptr,
         "test: no entry point QvGameLogic_GetVersion"},
        {"empty creator list", kLogicModuleVersion, nullptr, TestVersion,
         "test: the creator list is empty"},
        {"nameless creator", kLogicModuleVersion, &nameless, TestVersion,
         "test: a creator has no module name"},
    };
    for (const Case& c : cases) {
        g_version = c.version;
        g_head = c.head;
        Server server;
        std::string error;
        EXPECT_FALSE(server.LoadEntryPoints(c.getVersion, TestCreators, "test", error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(server.ModuleNames().empty()) << c.what;
    }
    EXPECT_EQ(only.module, nullptr);  // a wrong version creates nothing
}

TEST_F(Loader, LoopingCreatorListIsRefused) {
    FakeCreator second(nullptr, "Second");
    FakeCreator first(&second, "First");
    second.next = &first;
    g_head = &first;
    Server server;
    std::string error;
    EXPECT_FALSE(server.LoadEntryPoints(TestVersion, TestCreators, "test", error));
    EXPECT_EQ(error, "test: the creator list loops");
    second.next = nullptr;
}

TEST_F(Loader, FailedInitIsReportedWithItsLinesAndGetsNoAfterInit) {
    FakeCreator last(nullptr, "Gamma");
    FakeCreator first(&last, "Alpha");
    g_head = &first;
    Server server;
    std::string error;
    ASSERT_TRUE(server.LoadEntryPoints(TestVersion, TestCreators, "test", error)) << error;
    ASSERT_TRUE(server.AddModule("Beta", std::make_unique<FakeModule>("Beta", false)));
    EXPECT_FALSE(server.AddModule("Beta", std::make_unique<FakeModule>("Beta", true)));
    EXPECT_EQ(server.ModuleNames(), (std::vector<std::string>{"Alpha", "Gamma", "Beta"}));

    const StartReport report = server.StartModules();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Alpha.Init", "Gamma.Init", "Beta.Init",
                                                 "Alpha.AfterInit", "Gamma.AfterInit"}));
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
    EXPECT_EQ(server.Log().back().Format(), "host: module Beta: Init failed");
    EXPECT_TRUE(server.StartModules().modules.empty());  // nothing left to start

    g_calls.clear();
    server.ShutModules();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Beta.Shut", "Gamma.Shut", "Alpha.Shut"}));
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
        EXPECT_FALSE(IsMapped(c.path));
    }
}

TEST_F(Loader, LibraryModuleWhoseInitFailsIsReportedAndUnloaded) {
    const std::string path = FailingInitModule_PATH;
    Server server;
    std::string error;
    ASSERT_TRUE(server.LoadLibrary(path, error)) << error;
    EXPECT_EQ(server.ModuleNames(), (std::vector<std::string>{"FailingInitSystem"}));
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

// ---------------------------------------------------------------- the look module

TEST(LookModuleLoad, StartsWithTheStandInsAndRegistersItsCallbacks) {
    Server server;
    server.InstallStandIns();
    std::string error;
    ASSERT_TRUE(server.LoadLibrary(LOOK_MODULE_PATH, error)) << error;
    EXPECT_EQ(server.ModuleNames(), (std::vector<std::string>{"ItemBaseSystem", "ContainerBaseSystem",
                                                              "SysInfoSystem", "LookSystem"}));
    const StartReport report = server.StartModules();
    EXPECT_TRUE(report.AllStarted());
    EXPECT_TRUE(server.TraceLines().empty());
    for (int id : {20010, 20011, 150527, 150538}) EXPECT_EQ(server.CustomMsgHandlerCount(id), 1u) << id;
    for (int id : {135, 136, 137, 138, 1055, 1056, 1074}) {
        EXPECT_EQ(server.ClassEventHandlerCount("player", id), 1u) << id;
    }
    EXPECT_TRUE(server.HasScriptFunction("qv_test_lookequips"));
    EXPECT_TRUE(server.HasScriptFunction("qv_test_lookitem"));

    // After shutdown nothing can call into the closed library.
    server.ShutModules();
    EXPECT_EQ(server.CustomMsgHandlerCount(20010), 0u);
    EXPECT_EQ(server.ClassEventHandlerCount("player", 135), 0u);
    EXPECT_FALSE(server.HasScriptFunction("qv_test_lookitem"));
    EXPECT_EQ(server.GetLogicModule("LookSystem"), nullptr);
}

TEST(LookModuleLoad, MissingSiblingFailsInitWithTheModulesOwnLines) {
    struct Case {
        unsigned standIns;
        const char* missing;
        const char* location;
    };
    const Case cases[] = {
        {0, "ItemBaseSystem", ".\\LookSystem (74)"},
        {kStandInContainerBase | kStandInSysInfo, "ItemBaseSystem", ".\\LookSystem (74)"},
        {kStandInItemBase, "ContainerBaseSystem", ".\\LookSystem (75)"},
        {kStandInItemBase | kStandInContainerBase, "SysInfoSystem", ".\\LookSystem (76)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standIns);
        Server server;
        server.InstallStandIns(c.standIns);
        std::string error;
        ASSERT_TRUE(server.LoadLibrary(LOOK_MODULE_PATH, error)) << error;
        const StartReport report = server.StartModules();
        const ModuleStart* look = report.Find("LookSystem");
        ASSERT_NE(look, nullptr);
        EXPECT_FALSE(look->init);
        EXPECT_FALSE(look->afterInit);
        const std::string message = std::string("Not exist ") + c.missing + " module!";
        EXPECT_EQ(server.TraceLines(), (std::vector<std::string>{message, c.location}));
        EXPECT_EQ(server.EchoLines(), (std::vector<std::string>{message, c.location}));
        ASSERT_EQ(look->initLines.size(), 4u);
        EXPECT_EQ(look->initLines[0].Format(), "trace: " + message);
        EXPECT_EQ(server.CustomMsgHandlerCount(20010), 0u);  // no AfterInit
    }
}

// Loads the look module, with the stand-ins, into each of the servers.
void StartLookOn(std::initializer_list<Server*> servers) {
    for (Server* s : servers) {
        s->InstallStandIns();
        std::string error;
        ASSERT_TRUE(s->LoadLibrary(LOOK_MODULE_PATH, error)) << error;
        ASSERT_TRUE(s->StartModules().AllStarted());
    }
}

TEST(LookModuleLoad, EachServerGetsItsOwnModule) {
    World world;
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();
    StartLookOn({&s1, &s2});
    ASSERT_FALSE(HasFatalFailure());
    std::string error;
    ASSERT_NE(s1.GetLogicModule("LookSystem"), nullptr);
    EXPECT_NE(s1.GetLogicModule("LookSystem"), s2.GetLogicModule("LookSystem"));
    // A second load into the same server meets its own module name.
    EXPECT_FALSE(s1.LoadLibrary(LOOK_MODULE_PATH, error));
    EXPECT_TRUE(Contains(error, "a module named LookSystem is already registered")) << error;
}

// One equipment look across two servers, through the client message, the
// queued player messages and the stand-ins.
TEST(LookModuleLoad, EquipmentLookCrossesServers) {
    World world;
    Server& s1 = world.AddServer();
    Server& s2 = world.AddServer();
    StartLookOn({&s1, &s2});
    ASSERT_FALSE(HasFatalFailure());
    const ObjectId alice = s1.CreatePlayer(u"Alice");
    const ObjectId bob = s2.CreatePlayer(u"Bob");
    const ObjectId box = s2.CreateChild(bob, Server::kContainerClass, u"EquipBox");
    const ObjectId sword = s2.CreateChild(box, Server::kItemClass);
    ASSERT_TRUE(s2.PutWideStr(sword, "Name", u"Sword"));
    ASSERT_TRUE(s2.PutString(sword, "WorldUID", "S-1"));
    ASSERT_TRUE(s2.PutInt(sword, "Price", 50));

    CVarList request;
    request.AddInt(20010);
    request.AddWideStr(u"Bob");
    EXPECT_EQ(s1.RaiseCustomMessage(alice, request), 1);
    EXPECT_EQ(world.RunUntilIdle(), 2u);  // 135 to Bob, 136 back to Alice
    const std::vector<CVarList>& inbox = world.ClientInbox(u"Alice");
    ASSERT_EQ(inbox.size(), 1u);
    const CVarList& answer = inbox[0];
    ASSERT_EQ(answer.GetCount(), 4u) << FormatVarList(answer);
    EXPECT_EQ(answer.GetInt(0), 20500);
    EXPECT_EQ(std::u16string(answer.GetWideStr(1)), u"Bob");
    EXPECT_EQ(std::u16string(answer.GetWideStr(2)).rfind(u"<Player><Properties Model=", 0), 0u);
    EXPECT_EQ(std::u16string(answer.GetWideStr(3)), u"Name=Sword; WorldUID=S-1");
    EXPECT_EQ(s2.StandInItemBase()->CallCount(), 1);
    EXPECT_EQ(s1.StandInItemBase()->CallCount(), 0);

    // The same look with Bob's item refused leaves the item out.
    s2.StandInItemBase()->RefuseItem(sword);
    s1.RaiseCustomMessage(alice, request);
    world.RunUntilIdle();
    ASSERT_EQ(world.ClientInbox(u"Alice").size(), 2u);
    EXPECT_EQ(world.ClientInbox(u"Alice")[1].GetCount(), 3u);

    // Script arguments of the wrong kind raise the module's error.
    CVarList args;
    args.AddObject(alice);
    args.AddInt(5);
    const ScriptResult result = s1.RunScript("qv_test_lookequips", args);
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.returnValue, 1);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"qv_test_lookequips argument 2 not wide string"}));
    EXPECT_EQ(s1.Lines(LogKind::ScriptError), result.errors);
}

}  // namespace
