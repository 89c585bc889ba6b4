// The look module's message handlers with arguments from arbitrary bytes.
//
// The built libLookModule.so is loaded into a world of two servers with the
// sibling stand-ins. The input is decoded into a sequence of actions: client
// custom messages 20010, 20011, 150527 and 150538, "player" events 135, 136,
// 137, 138, 1055, 1056 and 1074, the two script functions, pumping the
// world, refused routes and stand-ins, and players logging out, in and moving
// between servers. Argument lists mix the players' names (wide and narrow),
// other texts, numbers, object ids, 64-bit ints and user data.
//
// Checked beyond "no crash": every handler and script returns 0 or 1, every
// registered handler runs, and the world always drains (no two messages
// answer each other for ever). The world is loaded once and put back to the
// same state after each input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CVarList.h"
#include "FuzzSupport.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

constexpr int kClientMessages[] = {20010, 20011, 150527, 150538};
constexpr int kPlayerEvents[] = {135, 136, 137, 138, 1055, 1056, 1074};
const char* const kScripts[] = {"qv_test_lookequips", "qv_test_lookitem"};

struct Player {
    const char16_t* name;
    int home;  // server number
    bool online;
};
// Carol is offline between inputs: messages to her take route 3.
const Player kPlayers[] = {{u"Alice", 1, true}, {u"Dave", 1, true}, {u"Bob", 2, true}, {u"Carol", 1, false}};
const char16_t* const kOtherNames[] = {u"", u"Nobody", u"alice", u"B\u00f6b", u"\u4e2d\u6587"};
const char* const kNarrowTexts[] = {"", "E-1", "T-1", "Bob", "\xd6\xd0\xce\xc4"};

class LookFuzzWorld {
public:
    LookFuzzWorld() {
        servers_[0] = &world_.AddServer();
        servers_[1] = &world_.AddServer();
        for (Server* server : servers_) {
            server->InstallStandIns();
            std::string error;
            if (!server->LoadLibrary(LOOK_MODULE_PATH, error) || !server->StartModules().AllStarted()) {
                std::fprintf(stderr, "cannot start the look module %s: %s\n", LOOK_MODULE_PATH, error.c_str());
                std::abort();
            }
        }
        for (const Player& p : kPlayers) Dress(p);
        for (const Player& p : kPlayers) {
            if (!p.online) world_.Logout(p.name);
        }
    }

    World& world() { return world_; }
    Server& server(int number) { return *servers_[number - 1]; }

    ObjectId PlayerObject(const char16_t* name) const { return world_.PlayerObject(name); }

    // Every player back on its home server (online or not as at the start),
    // everything delivered, faults off, logs and inboxes empty.
    void Reset() {
        for (int route = 1; route <= 3; ++route) world_.RefuseRoute(route, false);
        for (Server* server : servers_) {
            server->StandInItemBase()->RefuseAll(false);
            server->StandInItemBase()->ClearRefusals();
            server->StandInSysInfo()->Refuse(false);
        }
        for (const Player& p : kPlayers) {
            if (world_.ServerOf(p.name) == p.home) continue;
            if (world_.IsOnline(p.name)) {
                world_.MovePlayer(p.name, server(p.home));
            } else {
                world_.Login(p.name, server(p.home));  // stored messages arrive now
            }
        }
        Drain();
        for (const Player& p : kPlayers) {
            if (!p.online) world_.Logout(p.name);
        }
        FUZZ_CHECK(world_.StoredCount(u"Carol") == 0, "no message stored for an offline player");
        world_.ClearInboxes();
        world_.ClearTraffic();
        for (Server* server : servers_) server->ClearLog();
    }

    void Drain() {
        world_.RunUntilIdle(20000);
        FUZZ_CHECK(world_.PendingCount() == 0, "the world drains");
    }

private:
    // Snapshot properties, a life skill, equipment and a tool box.
    void Dress(const Player& p) {
        Server& s = server(p.home);
        const ObjectId player = s.CreatePlayer(p.name);
        FUZZ_CHECK(!player.IsNull(), "player created");
        s.PutInt(player, "Level", 30);
        s.PutFloat(player, "Str", 12.75f);
        s.PutInt(player, "VIPLevel", 3);
        s.PutWideStr(player, "CastleName", u"<Castle & \"Keep\">");
        s.PutWideStr(player, "ChargeItemBuff", u"buff");
        const ObjectId skills = s.CreateChild(player, Server::kContainerClass, u"LifeSkillContainer");
        const ObjectId skill = s.CreateChild(skills, Server::kItemClass);
        s.PutInt(skill, "LifeSkillType", 2);
        s.PutInt(skill, "Level", 5);
        const ObjectId equips = s.CreateChild(player, Server::kContainerClass, u"EquipBox");
        const ObjectId helm = s.CreateChild(equips, Server::kItemClass);
        s.PutWideStr(helm, "Name", u"Helm");
        s.PutString(helm, "WorldUID", "E-1");
        s.PutInt(helm, "Price", 7);
        const ObjectId tools = s.CreateChild(player, Server::kContainerClass, u"ToolBox");
        const ObjectId pick = s.CreateChild(tools, Server::kItemClass);
        s.PutWideStr(pick, "Name", u"Pick");
        s.PutString(pick, "WorldUID", "T-1");
    }

    // Inputs come faster than any client sends: the flood limit is off.
    static WorldSettings Unlimited() {
        WorldSettings settings;
        settings.floodLimit.enabled = false;
        return settings;
    }

    World world_{Unlimited()};
    Server* servers_[2] = {nullptr, nullptr};
};

LookFuzzWorld& TheWorld() {
    static LookFuzzWorld world;
    return world;
}

const char16_t* AnyPlayerName(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? input.PickValueInArray(kPlayers).name : input.PickValueInArray(kOtherNames);
}

ObjectId AnyObject(FuzzedDataProvider& input, LookFuzzWorld& world) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return world.PlayerObject(input.PickValueInArray(kPlayers).name);
        case 1: return ObjectId();
        case 2: return ObjectId(input.ConsumeIntegralInRange<std::uint32_t>(0, 3),
                                input.ConsumeIntegralInRange<std::uint32_t>(0, 64));
        default: return ObjectId(input.ConsumeIntegral<std::uint32_t>(), input.ConsumeIntegral<std::uint32_t>());
    }
}

// Up to eight entries after the id.
void AddArguments(FuzzedDataProvider& input, LookFuzzWorld& world, CVarList& list) {
    for (int n = input.ConsumeIntegralInRange<int>(0, 8); n > 0; --n) {
        switch (input.ConsumeIntegralInRange<int>(0, 9)) {
            case 0: list.AddWideStr(AnyPlayerName(input)); break;
            case 1: {
                std::u16string text;
                for (std::size_t k = input.ConsumeIntegralInRange<std::size_t>(0, 40); k > 0; --k) {
                    text.push_back(input.ConsumeIntegral<char16_t>());
                }
                list.AddWideStr(text.c_str());
                break;
            }
            case 2: list.AddString(input.PickValueInArray(kNarrowTexts)); break;
            case 3: list.AddString(input.ConsumeRandomLengthString(64).c_str()); break;
            case 4: list.AddInt(input.ConsumeIntegralInRange<std::int32_t>(-1, 2)); break;  // item modes
            case 5: list.AddInt(input.ConsumeIntegral<std::int32_t>()); break;
            case 6: list.AddFloat(input.ConsumeFloatingPoint<float>()); break;
            case 7: list.AddObject(AnyObject(input, world)); break;
            case 8: list.AddInt64(input.ConsumeIntegral<std::int64_t>()); break;
            default: {
                const std::string bytes = input.ConsumeRandomLengthString(16);
                list.AddUserData(bytes.data(), bytes.size());
                break;
            }
        }
    }
}

Server& AnyServer(FuzzedDataProvider& input, LookFuzzWorld& world) {
    return world.server(input.ConsumeIntegralInRange<int>(1, 2));
}

void RunAction(FuzzedDataProvider& input, LookFuzzWorld& world) {
    World& w = world.world();
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1: {  // a client's custom message
            const char16_t* name = input.PickValueInArray(kPlayers).name;
            const ObjectId player = world.PlayerObject(name);
            const int id = input.PickValueInArray(kClientMessages);
            CVarList message;
            message.AddInt(id);
            AddArguments(input, world, message);
            if (player.IsNull()) return;  // offline: no client to send from
            Server& server = world.server(w.ServerOf(name));
            FUZZ_CHECK(server.RaiseCustomMessage(player, message) == 1, "one handler per client message");
            break;
        }
        case 2:
        case 3: {  // a player event raised directly on an object
            const int id = input.PickValueInArray(kPlayerEvents);
            CVarList args;
            args.AddInt(id);
            AddArguments(input, world, args);
            Server& server = AnyServer(input, world);
            const ObjectId target = AnyObject(input, world);
            const ObjectId sender = AnyObject(input, world);
            const int ran = server.RaiseClassEvent(target, args, sender);
            FUZZ_CHECK(ran == 0 || ran == 1, "at most one handler per player event");
            break;
        }
        case 4: {  // a script function
            CVarList args;
            AddArguments(input, world, args);
            const ScriptResult result = AnyServer(input, world).RunScript(input.PickValueInArray(kScripts), args);
            FUZZ_CHECK(result.found, "script registered");
            FUZZ_CHECK(result.returnValue == (result.Raised() ? 1 : 0), "script result matches its errors");
            break;
        }
        case 5:  // part of the traffic in flight
            for (int n = input.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) w.Step();
            break;
        case 6: {  // faults
            switch (input.ConsumeIntegralInRange<int>(0, 2)) {
                case 0: w.RefuseRoute(input.ConsumeIntegralInRange<int>(1, 3), input.ConsumeBool()); break;
                case 1: AnyServer(input, world).StandInItemBase()->RefuseAll(input.ConsumeBool()); break;
                default: AnyServer(input, world).StandInSysInfo()->Refuse(input.ConsumeBool()); break;
            }
            break;
        }
        default: {  // a player logs out, in, or moves
            const char16_t* name = input.PickValueInArray(kPlayers).name;
            Server& server = AnyServer(input, world);
            if (!w.IsOnline(name)) {
                w.Login(name, server);
            } else if (input.ConsumeBool()) {
                w.Logout(name);
            } else {
                w.MovePlayer(name, server);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LookFuzzWorld& world = TheWorld();
    FuzzedDataProvider input(data, size);
    for (int actions = 0; actions < 32 && input.remaining_bytes() > 0; ++actions) RunAction(input, world);
    world.Drain();
    world.Reset();
    return 0;
}
