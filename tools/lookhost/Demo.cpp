#include "Demo.h"

#include <memory>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ExampleWorld.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "TrafficPrinter.h"
#include "host/World.h"

using namespace refhost;

namespace {

// The message a look sends: an int id first, then the looked-at player's name as a wide string.
CVarList Message(int id, const std::u16string& name) {
    CVarList message;
    message.AddInt(id);
    message.AddWideStr(name.c_str());
    return message;
}

class DemoRun {
public:
    // Holds references only, so the world and the printer must outlive the DemoRun.
    DemoRun(World& world, TrafficPrinter& printer) : world_(world), printer_(printer) {}

    // A client message from player, then the world pumped until it is quiet.
    void Ask(Server& server, const std::u16string& player, const IVarList& message) {
        // The request is printed before it is raised, so it comes ahead of the traffic it causes.
        printer_.ClientRequest(player, server.Number(), message);
        server.RaiseCustomMessage(server.PlayerObject(player), message);
        // Pumping to idle here means all of a step's replies are printed under that step's
        // heading.
        world_.RunUntilIdle();
    }

private:
    World& world_;
    TrafficPrinter& printer_;
};

// On a failed start, every init log line of every module is written to err to show why.
bool LoadModule(Server& server, const std::string& path, std::ostream& err) {
    server.InstallStandIns();
    std::string error;
    if (!server.LoadLibrary(path, error)) {
        err << "lookhost: cannot load the look module on server " << server.Number() << ": " << error << "\n";
        return false;
    }
    const StartReport report = server.StartModules();
    // The check uses the whole report, so a single failed start fails the load.
    if (!report.AllStarted()) {
        err << "lookhost: the look module did not start on server " << server.Number() << "\n";
        for (const ModuleStart& module : report.modules) {
            for (const LogLine& line : module.initLines) err << "  " << module.name << ": " << line.Format() << "\n";
        }
        return false;
    }
    return true;
}

}  // namespace

int RunDemo(const WorldOptions& options, std::ostream& out, std::ostream& err) {
    World world;
    Server& one = world.AddServer();
    Server& two = world.AddServer();
    // The check short-circuits, so if server one fails, server two is never loaded.
    if (!LoadModule(one, options.modulePath, err) || !LoadModule(two, options.modulePath, err)) {
        return 1;
    }

    std::string error;
    // The first failure stops the chain, and `error` holds only that failure's message.
    if (!DeclareExampleClasses(one, options.examplesDir, error) ||
        !DeclareExampleClasses(two, options.examplesDir, error) || !LoadExamplePlayer(one, u"Alice", error) ||
        !LoadExamplePlayer(two, u"Bob", error) || !LoadExamplePlayer(two, u"Carol", error)) {
        err << "lookhost: cannot build the world from the examples: " << error << "\n";
        return 1;
    }
    // Carol was loaded on server two and is now logged out, so step 6 looks at an offline player.
    world.Logout(u"Carol");

    std::unique_ptr<TrafficPrinter> printer = options.json ? MakeJsonPrinter(out) : MakeTextPrinter(out);
    if (!options.json) {
        out << "lookhost demo: look module " << options.modulePath << "\n"
            << "  world from " << one.GetResourcePath() << " (classes/*.xml, players/*.xml)\n"
            << "  server 1: Alice\n"
            << "  server 2: Bob (equipment, tool box, life skills, castle, buff, VIP level)\n"
            << "  Carol: logged out\n";
    }
    // The observer captures `printer` by reference; it is cleared before the function returns,
    // while the printer still exists.
    world.SetTrafficObserver([&](const TrafficEntry& entry) { printer->Traffic(entry); });
    DemoRun run(world, *printer);

    printer->Step(1, "Alice looks at Bob's equipment");
    run.Ask(one, u"Alice", Message(20010, u"Bob"));

    printer->Step(2, "Alice looks at one of Bob's items by its WorldUID");
    // This look adds a narrow string entry after the name.
    CVarList itemLook = Message(20011, u"Bob");
    itemLook.AddString("BOB-SWORD-0001");
    run.Ask(one, u"Alice", itemLook);

    printer->Step(3, "Alice looks at Bob's charge item buff");
    run.Ask(one, u"Alice", Message(150527, u"Bob"));

    printer->Step(4, "Alice looks at Bob's VIP level");
    run.Ask(one, u"Alice", Message(150538, u"Bob"));

    printer->Step(5, "Alice looks at Dave, who does not exist");
    run.Ask(one, u"Alice", Message(20010, u"Dave"));
    run.Ask(one, u"Alice", Message(150538, u"Dave"));

    printer->Step(6, "Alice looks at Carol, who is logged out; Carol logs in");
    run.Ask(one, u"Alice", Message(20010, u"Carol"));
    world.Login(u"Carol", one);
    // The login is followed by a pump so the traffic it sets off is printed in step 6.
    world.RunUntilIdle();

    world.SetTrafficObserver(nullptr);
    if (!options.json) {
        // The summary is written only in text mode, so JSON output stays JSON lines.
        out << "\nAlice's client received " << world.ClientInbox(u"Alice").size() << " messages and "
            << world.SysInfoInbox(u"Alice").size() << " system information texts.\n";
    }
    return 0;
}
