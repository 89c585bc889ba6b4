#include "ExampleWorld.h"

#include <sys/stat.h>

#include <tinyxml.h>

#include <vector>

#include "KernelWrapper.h"
#include "host/Server.h"
#include "host/World.h"
#include "host/store/SqliteWorldStore.h"
#include "TextConversion.h"

using namespace refhost;

namespace {

struct ExampleClass {
    const char* name;
    HostObjectType objectType;  // for the classes declared here
    const char* file;
};

const ExampleClass kExampleClasses[] = {
    {Server::kPlayerClass, kObjectPlayer, "classes/Player.xml"},  // built in: gains properties
    {"Container", kObjectContainer, "classes/Container.xml"},
    {"Item", kObjectItem, "classes/Item.xml"},
    {"LifeSkill", kObjectItem, "classes/LifeSkill.xml"},
};

// Why the utility library could not read a file, for the user who edits it.
std::string WhyUnreadable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path + ": not found";
    if (!S_ISREG(info.st_mode)) return path + ": not a regular file";
    TiXmlDocument document;
    if (!LoadXmlFile(document, path) && document.Error()) {
        const std::string line = document.ErrorRow() > 0 ? "line " + std::to_string(document.ErrorRow()) + ": " : "";
        return path + ": not well-formed XML (" + line + document.ErrorDesc() + ")";
    }
    return path + ": cannot be read (unreadable, or nested too deeply)";
}

std::string ResourcePath(Server& server, const char* file) { return server.GetResourcePath() + std::string(file); }

}  // namespace

std::unique_ptr<World> MakeWorld(const std::string& storePath, std::string& error) {
    const WorldSettings settings;
    if (storePath.empty()) return std::make_unique<World>(settings);
    std::unique_ptr<SqliteWorldStore> store = SqliteWorldStore::Open(storePath, settings.maxStoredMessages, error);
    if (store == nullptr) return nullptr;
    return std::make_unique<World>(settings, std::move(store));
}

bool DeclareExampleClasses(Server& server, const std::string& folder, std::string& error) {
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "no examples folder at '" + folder + "'";
        return false;
    }
    server.SetResourcePath(folder.back() == '/' ? folder : folder + "/");
    for (const ExampleClass& c : kExampleClasses) {
        int classId = server.FindClass(c.name);
        if (classId == 0) classId = server.DeclareClass(c.name, c.objectType);
        // A refused declaration does not stop the load; it shows on the console.
        const std::size_t echoed = server.EchoLines().size();
        if (!OnCreateClassFromXml(server.Kernel(), classId, c.file)) {
            error = WhyUnreadable(ResourcePath(server, c.file));
            return false;
        }
        const std::vector<std::string> console = server.LinesUtf8(LogKind::Echo);
        if (console.size() > echoed) {
            error = ResourcePath(server, c.file) + ": the server refused declarations:";
            for (std::size_t i = echoed; i < console.size(); ++i) error += "\n  " + console[i];
            return false;
        }
    }
    return true;
}

bool LoadExamplePlayer(Server& server, const std::u16string& name, std::string& error) {
    // File names on this system are UTF-8.
    World& world = server.GetWorld();
    if (world.HasPlayer(name)) {
        const std::size_t noted = server.LinesUtf8(LogKind::Host).size();
        if (world.Login(name, server).IsNull()) {
            error = "cannot log the known player " + WideTextToUtf8(name) + " in";
            const std::vector<std::string> lines = server.LinesUtf8(LogKind::Host);
            for (std::size_t i = noted; i < lines.size(); ++i) error += ": " + lines[i];
            return false;
        }
        return true;
    }
    const std::string file = "players/" + WideTextToUtf8(name) + ".xml";
    const ObjectId player = server.CreatePlayer(name);
    if (player.IsNull()) {
        error = "cannot make the player " + WideTextToUtf8(name);
        return false;
    }
    if (!LoadObjectFromXml(server.Kernel(), player, file.c_str())) {
        error = WhyUnreadable(ResourcePath(server, file.c_str()));
        return false;
    }
    // Objects made from data have no name, but the look asks for a player's
    // containers by name: each takes the name of the property holding it.
    for (const Property& property : server.FindObject(player)->properties.Entries()) {
        if (property.value.type != kTypeObject) continue;
        GameObject* held = server.FindObject(property.value.object);
        if (held != nullptr && held->parent == player) held->name = ToWideText(property.name, 0);
    }
    return true;
}
