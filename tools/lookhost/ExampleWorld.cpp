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

// What is wrong with a declaration's type name, in plain words; empty when
// it names a type a server stores (the bool of the type names is not one).
std::string TypeProblem(const char* type) {
    if (type == nullptr || *type == '\0') return "has no type";
    const int code = GetTypeByName(type);
    if (code >= kTypeInt && code <= kTypeObject) return std::string();
    return "has the unknown type \"" + std::string(type) +
           "\" (the types are int, byte, word, dword, float, string, wstring and object)";
}

// Every declaration of a class file whose type the server refuses, one line
// each with the file, its line and the class; empty when all types are good.
std::string TypeProblems(const std::string& path, const char* className) {
    TiXmlDocument document;
    if (!LoadXmlFile(document, path)) return std::string();
    const TiXmlElement* root = document.FirstChildElement("Object");
    if (root == nullptr) return std::string();
    std::string problems;
    const auto add = [&](const TiXmlElement& element, const std::string& what, const std::string& problem) {
        if (problem.empty()) return;
        if (!problems.empty()) problems += "\n  ";
        problems += path + ":" + std::to_string(element.Row()) + ": class " + className + ": " + what + " " + problem;
    };
    const TiXmlElement* properties = root->FirstChildElement("BaseProperties");
    for (const TiXmlElement* p = properties != nullptr ? properties->FirstChildElement("Property") : nullptr;
         p != nullptr; p = p->NextSiblingElement("Property")) {
        const char* id = p->Attribute("Id");
        add(*p, "property \"" + std::string(id != nullptr ? id : "") + "\"", TypeProblem(p->Attribute("Type")));
    }
    const TiXmlElement* records = root->FirstChildElement("RecordProperties");
    for (const TiXmlElement* r = records != nullptr ? records->FirstChildElement("Record") : nullptr; r != nullptr;
         r = r->NextSiblingElement("Record")) {
        int count = 0;
        // The loader skips a record without both sizes, and its columns with it.
        if (r->QueryIntAttribute("Cols", &count) != TIXML_SUCCESS ||
            r->QueryIntAttribute("MaxRows", &count) != TIXML_SUCCESS) {
            continue;
        }
        const char* id = r->Attribute("Id");
        int column = 1;
        for (const TiXmlElement* c = r->FirstChildElement("Column"); c != nullptr;
             c = c->NextSiblingElement("Column"), ++column) {
            add(*c, "column " + std::to_string(column) + " of record \"" + std::string(id != nullptr ? id : "") + "\"",
                TypeProblem(c->Attribute("Type")));
        }
    }
    return problems;
}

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
            // Types are the usual mistake; other refusals are told in the server's words.
            error = TypeProblems(ResourcePath(server, c.file), c.name);
            if (!error.empty()) return false;
            error = ResourcePath(server, c.file) + ": the server refused declarations:";
            for (std::size_t i = echoed; i < console.size(); ++i) error += "\n  " + console[i];
            return false;
        }
    }
    return true;
}

namespace {

// Objects made from data have no name, but the look asks for a player's
// containers by name: each takes the name of the property holding it.
void NameContainers(Server& server, const ObjectId& player) {
    for (const Property& property : server.FindObject(player)->properties.Entries()) {
        if (property.value.type != kTypeObject) continue;
        GameObject* held = server.FindObject(property.value.object);
        if (held != nullptr && held->parent == player) held->name = ToWideText(property.name, 0);
    }
}

ObjectId NewPlayer(Server& server, const std::u16string& name, std::string& error) {
    const ObjectId player = server.CreatePlayer(name);
    if (player.IsNull()) error = "cannot make the player " + WideTextToUtf8(name);
    return player;
}

// A player the world's store knows comes back with her saved objects.
bool LoginKnownPlayer(Server& server, const std::u16string& name, std::string& error) {
    if (LoginPlayer(server, name, error)) return true;
    error = "cannot log the known player " + WideTextToUtf8(name) + " in: " + error;
    return false;
}

}  // namespace

bool LoginPlayer(Server& server, const std::u16string& name, std::string& error) {
    const std::size_t noted = server.LinesUtf8(LogKind::Host).size();
    if (!server.GetWorld().Login(name, server).IsNull()) return true;
    const std::vector<std::string> lines = server.LinesUtf8(LogKind::Host);
    error.clear();
    for (std::size_t i = noted; i < lines.size(); ++i) error += (error.empty() ? "" : ": ") + lines[i];
    if (error.empty()) error = "the world refused the login";
    return false;
}

bool LoadExamplePlayer(Server& server, const std::u16string& name, const std::string& file, std::string& error) {
    if (server.GetWorld().HasPlayer(name)) return LoginKnownPlayer(server, name, error);
    const ObjectId player = NewPlayer(server, name, error);
    if (player.IsNull()) return false;
    if (!LoadObjectFromXml(server.Kernel(), player, file.c_str())) {
        error = WhyUnreadable(ResourcePath(server, file.c_str()));
        return false;
    }
    NameContainers(server, player);
    return true;
}

bool MakeExamplePlayer(Server& server, const std::u16string& name, const TiXmlElement* data, std::string& error) {
    if (server.GetWorld().HasPlayer(name)) return LoginKnownPlayer(server, name, error);
    const ObjectId player = NewPlayer(server, name, error);
    if (player.IsNull()) return false;
    LoadObjectFromXmlElement(server.Kernel(), player, data);
    NameContainers(server, player);
    return true;
}

std::string ExamplePlayerFile(const std::u16string& name) { return "players/" + WideTextToUtf8(name) + ".xml"; }
