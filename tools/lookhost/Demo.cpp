#include "Demo.h"

#include <memory>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ListFormat.h"
#include "Server.h"
#include "TextConversion.h"
#include "TrafficPrinter.h"
#include "World.h"

namespace {

// --- building the world

ObjectId AddItem(Server& server, const ObjectId& box, const std::u16string& name, const std::string& worldUid,
                 int level, int price) {
    const ObjectId item = server.CreateChild(box, Server::kItemClass);
    server.PutWideStr(item, "Name", name);
    server.PutString(item, "WorldUID", worldUid);
    server.PutInt(item, "Level", level);
    server.PutInt(item, "Price", price);
    return item;
}

void DressBob(Server& server, const ObjectId& bob) {
    // Appearance and attributes.
    const struct {
        const char* name;
        int value;
    } ints[] = {{"Model", 2001},  {"WeaponModel", 31007}, {"Level", 58},   {"Title", 12},  {"Nation", 2},
                {"ProfType", 3},  {"Camp", 1},            {"StrAdd", 15},  {"DexAdd", 4},  {"IngAdd", 0},
                {"SpiAdd", 7},    {"StaAdd", 22},         {"VIPLevel", 5}, {"CurCastleStatusId", 3},
                {"LevCook", 4},   {"LevFarm", 6},         {"LevQuarry", 3}, {"LevPound", 2}, {"LevKnight", 5},
                {"LevFactory", 1}, {"LevScroll", 2},      {"LevAcademy", 3}, {"CastlePoint", 1280},
                {"Exploit", 4410}, {"ExpCook", 120},      {"ExpFarm", 860}, {"ExpQuarry", 75}, {"ExpPound", 0},
                {"ExpKnight", 540}, {"ExpFactory", 12},   {"ExpScroll", 33}, {"ExpAcademy", 90},
                {"PeerageRank", 7}, {"PeerageLev", 2}};
    for (const auto& p : ints) server.PutInt(bob, p.name, p.value);
    server.PutFloat(bob, "Str", 86.75f);  // written truncated: 86
    server.PutFloat(bob, "Dex", 41.2f);
    server.PutFloat(bob, "Ing", 23.9f);
    server.PutFloat(bob, "Spi", 30.5f);
    server.PutFloat(bob, "Sta", 77.0f);
    // "Azure Dragon Fort", with characters that XML must escape.
    server.PutWideStr(bob, "CastleName", u"\u9752\u9f99\u5821 \"Azure\" & Co.");
    // The buff text is narrow, in the server's code page: "double experience x2".
    server.PutString(bob, "ChargeItemBuff", ToNarrowText(u"\u53cc\u500d\u7ecf\u9a8c x2; 3600s left", 0));

    const ObjectId skills = server.CreateChild(bob, Server::kContainerClass, u"LifeSkillContainer");
    const int skillTable[][2] = {{1, 9}, {4, 6}};  // type, level
    for (const auto& s : skillTable) {
        const ObjectId skill = server.CreateChild(skills, Server::kItemClass);
        server.PutInt(skill, "LifeSkillType", s[0]);
        server.PutInt(skill, "Level", s[1]);
    }

    const ObjectId equips = server.CreateChild(bob, Server::kContainerClass, u"EquipBox");
    AddItem(server, equips, u"\u7384\u94c1\u91cd\u5251", "BOB-SWORD-0001", 55, 12000);  // "dark iron greatsword"
    AddItem(server, equips, u"Dragonscale Mail", "BOB-ARMOR-0002", 52, 9800);
    AddItem(server, equips, u"Boots of Haste", "BOB-BOOTS-0003", 40, 2500);
    const ObjectId tools = server.CreateChild(bob, Server::kContainerClass, u"ToolBox");
    AddItem(server, tools, u"Fishing Rod", "BOB-TOOL-0004", 10, 300);
}

void DressCarol(Server& server, const ObjectId& carol) {
    server.PutInt(carol, "Level", 33);
    server.PutWideStr(carol, "CastleName", u"Willow Hall");
    const ObjectId equips = server.CreateChild(carol, Server::kContainerClass, u"EquipBox");
    AddItem(server, equips, u"Oak Staff", "CAROL-STAFF-0001", 30, 1500);
}

CVarList Message(int id, const std::u16string& name) {
    CVarList message;
    message.AddInt(id);
    message.AddWideStr(name.c_str());
    return message;
}

class DemoRun {
public:
    DemoRun(World& world, TrafficPrinter& printer) : world_(world), printer_(printer) {}

    // A client message from player, then the world pumped until it is quiet.
    void Ask(Server& server, const std::u16string& player, const IVarList& message) {
        printer_.ClientRequest(player, server.Number(), message);
        server.RaiseCustomMessage(server.PlayerObject(player), message);
        world_.RunUntilIdle();
    }

private:
    World& world_;
    TrafficPrinter& printer_;
};

bool LoadModule(Server& server, const std::string& path, std::ostream& err) {
    server.InstallStandIns();
    std::string error;
    if (!server.LoadLibrary(path, error)) {
        err << "lookhost: cannot load the look module on server " << server.Number() << ": " << error << "\n";
        return false;
    }
    const StartReport report = server.StartModules();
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

int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& err) {
    World world;
    Server& one = world.AddServer();
    Server& two = world.AddServer();
    if (!LoadModule(one, options.modulePath, err) || !LoadModule(two, options.modulePath, err)) {
        return 1;
    }

    one.CreatePlayer(u"Alice");
    DressBob(two, two.CreatePlayer(u"Bob"));
    DressCarol(two, two.CreatePlayer(u"Carol"));
    world.Logout(u"Carol");

    std::unique_ptr<TrafficPrinter> printer = options.json ? MakeJsonPrinter(out) : MakeTextPrinter(out);
    if (!options.json) {
        out << "lookhost demo: look module " << options.modulePath << "\n"
            << "  server 1: Alice\n"
            << "  server 2: Bob (equipment, tool box, life skills, castle, buff, VIP level)\n"
            << "  Carol: logged out\n";
    }
    world.SetTrafficObserver([&](const TrafficEntry& entry) { printer->Traffic(entry); });
    DemoRun run(world, *printer);

    printer->Step(1, "Alice looks at Bob's equipment");
    run.Ask(one, u"Alice", Message(20010, u"Bob"));

    printer->Step(2, "Alice looks at one of Bob's items by its WorldUID");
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
    world.RunUntilIdle();

    world.SetTrafficObserver(nullptr);
    if (!options.json) {
        out << "\nAlice's client received " << world.ClientInbox(u"Alice").size() << " messages and "
            << world.SysInfoInbox(u"Alice").size() << " system information texts.\n";
    }
    return 0;
}
