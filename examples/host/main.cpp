// A game server with one world and two players, Alice and Bob, that loads
// the installed look module and lets Alice look at Bob's equipment. Prints
// what Alice's client receives; exits with 1 when the answer is not there,
// 2 when the module cannot be loaded or started.
//
//   example_host [MODULE_PATH]
#include <iostream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ExampleKernel.h"
#include "ExampleModules.h"
#include "ModuleLibrary.h"
#include "TextConversion.h"

#ifndef LOOK_MODULE_PATH
#define LOOK_MODULE_PATH "libLookModule.so"
#endif

namespace {

// One client message as text: [20500, w"Bob", "narrow", 7, #1.2].
std::string Format(const IVarList& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        if (i > 0) out += ", ";
        switch (list.GetType(i)) {
            case VARKIND_INT: out += FormatInt(list.GetInt(i)); break;
            case VARKIND_FLOAT: out += std::to_string(list.GetFloat(i)); break;
            // Narrow texts are in the server's code page; the terminal wants UTF-8.
            case VARKIND_STRING: out += "\"" + WideTextToUtf8(ToWideText(list.GetString(i), 0)) + "\""; break;
            case VARKIND_WIDESTR: out += "w\"" + WideTextToUtf8(list.GetWideStr(i)) + "\""; break;
            case VARKIND_OBJECT: out += "#" + FormatObjectId(list.GetObject(i)); break;
            default: out += "(kind " + std::to_string(list.GetType(i)) + ")"; break;
        }
    }
    return out + "]";
}

// Bob as the equipment look shows him: a few properties of the snapshot,
// one life skill and two items worn.
ObjectId MakeBob(ExampleKernel& kernel) {
    const ObjectId bob = kernel.CreatePlayer(u"Bob");
    kernel.SetInt(bob, "Level", 58);
    kernel.SetInt(bob, "Model", 3);
    kernel.SetFloat(bob, "Str", 41.7f);
    kernel.SetWideStr(bob, "CastleName", u"Greywater");
    const ObjectId skills = kernel.CreateChild(bob, u"LifeSkillContainer");
    const ObjectId cooking = kernel.CreateChild(skills, u"Cooking");
    kernel.SetInt(cooking, "LifeSkillType", 2);
    kernel.SetInt(cooking, "Level", 7);
    const ObjectId equips = kernel.CreateChild(bob, u"EquipBox");
    const ObjectId sword = kernel.CreateChild(equips, u"");
    kernel.SetWideStr(sword, "Name", u"Sword");
    kernel.SetString(sword, "WorldUID", "BOB-SWORD-1");
    const ObjectId boots = kernel.CreateChild(equips, u"");
    kernel.SetWideStr(boots, "Name", u"Boots of Haste");
    kernel.SetString(boots, "WorldUID", "BOB-BOOTS-2");
    return bob;
}

// The equipment look's answer: [20500, w"Bob", w"<Player>...", one description per item].
bool IsEquipmentAnswer(const IVarList& message, std::size_t items) {
    return message.GetCount() == 3 + items && message.GetType(0) == VARKIND_INT &&
           message.GetInt(0) == 20500 && std::u16string(message.GetWideStr(1)) == u"Bob" &&
           std::u16string(message.GetWideStr(2)).rfind(u"<Player>", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string modulePath = argc > 1 ? argv[1] : LOOK_MODULE_PATH;

    // Declared before the library: the library is closed first, while the
    // kernel it was given still exists.
    ExampleKernel kernel;
    ExampleItemBase itemBase;
    ExampleContainerBase containerBase;
    ExampleSysInfo sysInfo;

    ModuleLibrary library;
    std::string error;
    if (!library.Load(modulePath, error)) {
        std::cerr << "example_host: " << error << '\n';
        return 2;
    }
    std::cout << "loaded " << modulePath << ", interface version 0x" << std::hex << kLogicModuleVersion
              << std::dec << ", modules:";
    for (const LoadedModule& m : library.Modules()) std::cout << ' ' << m.name;
    std::cout << '\n';

    // The host's own modules first: LookSystem looks them up in its Init.
    std::vector<LoadedModule> modules = {
        {kItemBaseSystemName, &itemBase},
        {kContainerBaseSystemName, &containerBase},
        {kSysInfoSystemName, &sysInfo},
    };
    modules.insert(modules.end(), library.Modules().begin(), library.Modules().end());
    for (const LoadedModule& m : modules) kernel.AddModule(m.name, m.module);

    // Init on every module, then AfterInit (where callbacks are registered)
    // only when every Init succeeded: the callbacks rely on Init.
    for (const LoadedModule& m : modules) {
        if (!m.module->Init(&kernel)) {
            std::cerr << "example_host: module " << m.name << ": Init failed\n";
            return 2;
        }
    }
    for (const LoadedModule& m : modules) m.module->AfterInit(&kernel);

    const ObjectId alice = kernel.CreatePlayer(u"Alice");
    MakeBob(kernel);

    // Alice's client asks to look at Bob's equipment: 20010 goes to the
    // module, 135 to Bob, 136 back to Alice, 20500 to Alice's client.
    CVarList look;
    look << 20010 << u"Bob";
    kernel.ReceiveFromClient(alice, look);
    kernel.DeliverPlayerMessages();

    bool answered = false;
    for (const CVarList& message : kernel.ClientInbox(alice)) {
        std::cout << "Alice's client: " << Format(message) << '\n';
        answered = answered || IsEquipmentAnswer(message, 2);
    }
    for (const ExampleKernel::SysInfoEntry& info : kernel.SysInfoInbox(alice)) {
        std::cout << "Alice's system information: \"" << info.textId << "\" " << Format(info.args) << '\n';
    }

    // Shut in reverse order; then no callback may point into the library
    // when it is closed.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) it->module->Shut();
    kernel.ForgetCallbacks();

    if (!answered) {
        std::cerr << "example_host: Alice's client did not receive the equipment look (20500)\n";
        return 1;
    }
    std::cout << "ok: Alice's client received Bob's equipment look\n";
    return 0;
}
