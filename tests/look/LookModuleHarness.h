// Loads the built look module as a host does (dlopen) and offers a scripted
// kernel that records what the module asks for and sends, with stand-ins for
// the three sibling modules. Handlers registered by the module are kept so
// that tests can call them directly.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CVarList.h"
#include "IModule.h"
#include "ScriptContext.h"
#include "SiblingModules.h"
#include "StubKernel.h"
#include "ValueHolder.h"
#include "XmlConformance.h"
#include "look/LookProtocol.h"

// Each instance maps its own copy of the library, so every test starts from
// fresh module-wide state whatever an earlier test left behind.
class LookModuleLibrary {
public:
    // The constructor leaves both entry pointers null when the private copy cannot be opened, so
    // IsLoaded() is false and Error() holds the reason. OpenPrivateCopy writes path_ and error_
    // from the initialiser list, which works only because those two are declared, and so
    // constructed, before handle_.
    LookModuleLibrary() : handle_(OpenPrivateCopy(path_, error_)) {
        if (handle_ == nullptr) {
            return;
        }
        // Each entry point is looked up by name on its own. A symbol that is not found leaves that
        // pointer null, which IsLoaded() then reports.
        getVersion_ = reinterpret_cast<GetVersionEntry>(dlsym(handle_, kGetVersionEntryName));
        getCreator_ = reinterpret_cast<GetModuleCreatorEntry>(dlsym(handle_, kGetModuleCreatorEntryName));
    }
    ~LookModuleLibrary() { Close(); }

    // Unloads the library now; true when the process no longer maps it.
    bool Close() {
        // Nulling the pointers after dlclose makes IsLoaded() false and keeps a second Close, or
        // the destructor after an explicit Close, from closing the handle twice.
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
            getVersion_ = nullptr;
            getCreator_ = nullptr;
        }
        // RTLD_NOLOAD opens nothing new and returns a handle only if the path is still mapped.
        // That probe handle adds a reference of its own, so it is closed again before false is
        // returned.
        void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr) {
            dlclose(still);
            return false;
        }
        return true;
    }
    LookModuleLibrary(const LookModuleLibrary&) = delete;
    LookModuleLibrary& operator=(const LookModuleLibrary&) = delete;

    // Both entries are required; Version() and Creators() call through these pointers unchecked,
    // so use them only after this returns true.
    bool IsLoaded() const { return getVersion_ != nullptr && getCreator_ != nullptr; }
    const std::string& Error() const { return error_; }
    unsigned int Version() const { return getVersion_(); }
    IModuleCreator* Creators() const { return getCreator_(); }
    void* Symbol(const char* name) const { return dlsym(handle_, name); }

private:
    // The built library is copied to a fresh folder made by mkdtemp, so each instance dlopens a
    // path the process has never loaded and gets a new instance of the module. RTLD_NOW resolves
    // every symbol at load time, so an unresolved one fails here with dlerror's text, and
    // RTLD_LOCAL keeps the copy's symbols from being used to resolve later loads. path is set
    // before the copy, so Close can probe it even when the copy failed.
    static void* OpenPrivateCopy(std::string& path, std::string& error) {
        std::string folder = (std::filesystem::temp_directory_path() / "looktest-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why it writes into the string's own
        // buffer.
        if (mkdtemp(&folder[0]) == nullptr) {
            error = "cannot make a folder for the library copy";
            return nullptr;
        }
        const std::filesystem::path copy = std::filesystem::path(folder) / "libLookModule.so";
        path = copy.string();
        std::error_code failure;
        void* handle = nullptr;
        // The error_code overload of copy_file does not throw; it returns false and fills failure
        // instead.
        if (std::filesystem::copy_file(LOOK_MODULE_PATH, copy, failure)) {
            handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) error = dlerror();
        } else {
            error = "cannot copy " + std::string(LOOK_MODULE_PATH) + ": " + failure.message();
        }
        // The mapping outlives the file.
        std::filesystem::remove_all(folder, failure);
        return handle;
    }

    std::string path_;   // declared first: the handle's opening sets them
    std::string error_;
    void* handle_;
    GetVersionEntry getVersion_ = nullptr;
    GetModuleCreatorEntry getCreator_ = nullptr;
};

// Renders an id as "ident.serial", e.g. ObjectId(2, 2) gives "2.2" and a default ObjectId gives
// "0.0", the form the records and step logs compare against.
inline std::string IdText(const ObjectId& id) {
    return std::to_string(id.ident) + "." + std::to_string(id.serial);
}

inline std::string Utf8(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        const char16_t c = *text;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += "\\u" + std::to_string(static_cast<unsigned>(c));
        }
    }
    return out;
}

// --- sibling stand-ins

class FakeItemBase : public IItemBaseSystem {
public:
    // One record per DescribeItem call. bufferSize is the size of the text buffer the module
    // handed in, so a test can check how much room each item was given.
    struct Call {
        ObjectId item;
        std::size_t bufferSize;
        bool withName, withProperties, withPrice;
    };
    // Default: describes every item as "item <id>".
    std::function<bool(const ObjectId&, std::string&)> describe = [](const ObjectId& item, std::string& text) {
        text = "item " + IdText(item);
        return true;
    };
    std::vector<Call> calls;

    bool DescribeItem(IKernel*, const ObjectId& item, std::string& text, bool withName,
                      bool withProperties, bool withPrice) override {
        // The call is recorded before describe runs, so an item that describe refuses still
        // appears in calls.
        calls.push_back({item, text.size(), withName, withProperties, withPrice});
        // Whatever describe does to text and returns reaches the module unchanged; tests replace
        // describe to write into the module's buffer or to refuse an item.
        return describe(item, text);
    }
};

class FakeContainerBase : public IContainerBaseSystem {
public:
    // valueData holds the value's own bytes, so the record can still be checked after the caller's
    // ValueHolder is gone.
    struct Call {
        ObjectId container;
        std::string property;
        std::uint16_t valueType;
        std::vector<unsigned char> valueData;
        std::string op;
    };
    // Default: nothing is found.
    std::function<ObjectId(const ObjectId&, const ValueHolder&)> find = [](const ObjectId&, const ValueHolder&) {
        return ObjectId();
    };
    std::vector<Call> calls;

    ObjectId FindChildByProperty(IKernel*, const ObjectId& container, const char* property,
                                 const ValueHolder& value, const char* op) override {
        // A value with no data is recorded as an empty byte vector rather than dereferencing null.
        const unsigned char* data = value.GetData();
        calls.push_back({container, property, value.GetType(),
                         data ? std::vector<unsigned char>(data, data + value.GetSize())
                              : std::vector<unsigned char>(),
                         op});
        return find(container, value);
    }
};

struct SysInfoRecord {
    std::string target;  // object id text, or the player's name
    int kind;
    std::string textId;
    CVarList args;
};

class FakeSysInfo : public ISysInfoSystem {
public:
    std::vector<SysInfoRecord> sent;
    bool SendSysInfo(IKernel*, const ObjectId& player, int kind, const char* textId,
                     const IVarList& args) override {
        sent.push_back({IdText(player), kind, textId, CVarList(args)});
        return true;
    }
};

// --- the scripted kernel

class TestScriptContext : public ScriptContext {
public:
    using ScriptContext::ScriptContext;
};

// For messages and events only handler is set; for script functions only function is set. The
// other one is left null.
struct Registration {
    std::string what;  // "message <id>", "event <class> <id>", "script <name>"
    int flags;
    MessageHandler handler;
    ScriptFunction function;
};

struct ClientMessage {
    std::string target;  // "a.b" for SendToClient, the name for SendToClientByName
    std::string second;  // the second id argument
    CVarList message;
};

// A kernel that keeps what the module registers, so that a test can call a
// handler or script function by what it was registered for.
template <class Base>
class RecordingRegistrations : public Base {
public:
    // Kept in registration order. Handler and Script return the first match, so a later
    // registration under the same key is never found.
    std::vector<Registration> registrations;

    // Each Add* reports success, so the module goes on as if the host accepted every registration.
    bool AddCustomMsgCallback(int id, MessageHandler handler, int flags) override {
        registrations.push_back({"message " + std::to_string(id), flags, handler, nullptr});
        return true;
    }
    bool AddClassEventCallback(const char* className, int id, MessageHandler handler, int flags) override {
        registrations.push_back(
            {"event " + std::string(className) + " " + std::to_string(id), flags, handler, nullptr});
        return true;
    }
    bool AddScriptFunction(const char* name, ScriptFunction function) override {
        // Script functions take no flags; 0 is stored to keep the records uniform.
        registrations.push_back({"script " + std::string(name), 0, nullptr, function});
        return true;
    }

    // Returns nullptr when nothing was registered under exactly this key text; Fire turns that
    // into a failed expectation.
    MessageHandler Handler(const std::string& what) const {
        for (const Registration& r : registrations) {
            if (r.what == what) return r.handler;
        }
        return nullptr;
    }
    ScriptFunction Script(const std::string& name) const {
        for (const Registration& r : registrations) {
            if (r.what == "script " + name) return r.function;
        }
        return nullptr;
    }
};

class HarnessKernel : public RecordingRegistrations<StubKernel> {
public:
    FakeItemBase itemBase;
    FakeContainerBase containerBase;
    FakeSysInfo sysInfo;
    // Any name put here makes GetLogicModule return null, as if that sibling were not loaded; the
    // request is still logged in modulesAsked.
    std::set<std::string> missingModules;
    std::vector<std::string> modulesAsked;
    std::vector<std::string> lines;  // "Trace: ..." / "Echo: ..."
    std::vector<ClientMessage> clientMessages;
    std::vector<SysInfoRecord> kernelSysInfo;
    std::vector<std::string> scriptErrors;
    CVarList scriptArgs;  // the script call's arguments, index 1 = entry 0
    std::vector<std::string> scriptQueries;  // "count", "object 1", "wide 2", "string 3"

    // A tiny object store: which ids exist, their properties and named children.
    std::set<std::uint64_t> existing;
    // Properties are keyed by (id as 64 bits, property name); ids need not be in existing to have
    // properties.
    std::map<std::pair<std::uint64_t, std::string>, std::u16string> wideProps;
    std::map<std::pair<std::uint64_t, std::string>, std::int32_t> intProps;
    // Named children are keyed by parent id and child name; unknown pairs give a default ObjectId.
    std::map<std::pair<std::uint64_t, std::u16string>, ObjectId> children;
    // Players of this server by name, and the player messages sent to them.
    std::map<std::u16string, ObjectId> players;
    struct PlayerMessage {
        std::string from, to;
        CVarList message;
    };
    std::vector<PlayerMessage> playerMessages;

    // Makes the id exist, gives it a Name property and registers it under that name for
    // FindPlayer, the three things the looks read about a player.
    void AddPlayer(const ObjectId& id, const std::u16string& name) {
        existing.insert(id.AsUint64());
        wideProps[{id.AsUint64(), "Name"}] = name;
        players[name] = id;
    }

    bool Exists(const ObjectId& id) override { return existing.count(id.AsUint64()) != 0; }
    const char16_t* QueryAttrWideStr(const ObjectId& id, const char* name) override {
        auto it = wideProps.find({id.AsUint64(), name});
        // An unknown property reads as an empty literal, never null. A stored text's pointer stays
        // usable until that map entry is changed or erased.
        return it != wideProps.end() ? it->second.c_str() : u"";
    }
    std::int32_t QueryAttrInt(const ObjectId& id, const char* name) override {
        auto it = intProps.find({id.AsUint64(), name});
        // An unknown int property reads as 0.
        return it != intProps.end() ? it->second : 0;
    }
    ObjectId GetChild(const ObjectId& id, const char16_t* name) override {
        auto it = children.find({id.AsUint64(), name});
        return it != children.end() ? it->second : ObjectId();
    }
    ObjectId FindPlayer(const char16_t* name) override {
        auto it = players.find(name);
        return it != players.end() ? it->second : ObjectId();
    }
    // Every player message is recorded with both ids rendered by IdText, and the send always
    // reports 1.
    int SendCustomMessage(const ObjectId& from, const ObjectId& to, const IVarList& message) override {
        playerMessages.push_back({IdText(from), IdText(to), CVarList(message)});
        return 1;
    }

    // Every request is logged first, even for missing modules. A name other than the three sibling
    // names gives nullptr.
    IModule* GetLogicModule(const char* name) override {
        modulesAsked.push_back(name);
        if (missingModules.count(name) != 0) {
            return nullptr;
        }
        const std::string n = name;
        if (n == kItemBaseSystemName) return &itemBase;
        if (n == kContainerBaseSystemName) return &containerBase;
        if (n == kSysInfoSystemName) return &sysInfo;
        return nullptr;
    }
    // The prefixes let Trace and Echo output share one vector in call order.
    void Trace(const char* text) override { lines.push_back(std::string("Trace: ") + text); }
    void Echo(const char* text) override { lines.push_back(std::string("Echo: ") + text); }


    // Id-addressed sends store the target as "a.b"; by-name sends below store the Utf8 form of the
    // name, so both share one record shape.
    bool SendToClient(const ObjectId& player, const ObjectId& same, const IVarList& message) override {
        clientMessages.push_back({IdText(player), IdText(same), CVarList(message)});
        return true;
    }
    bool SendToClientByName(const char16_t* name, const ObjectId& id, const IVarList& message) override {
        clientMessages.push_back({Utf8(name), IdText(id), CVarList(message)});
        return true;
    }
    // These two are the kernel's own system-information channel, kept apart from sysInfo.sent,
    // which records what goes through the SysInfoSystem sibling.
    bool SysInfo(const ObjectId& player, int kind, const char* textId, const IVarList& args) override {
        kernelSysInfo.push_back({IdText(player), kind, textId, CVarList(args)});
        return true;
    }
    bool SysInfoByName(const char16_t* name, int kind, const char* textId, const IVarList& args) override {
        kernelSysInfo.push_back({Utf8(name), kind, textId, CVarList(args)});
        return true;
    }

    void RaiseScriptError(ScriptContext*, const char* text) override { scriptErrors.push_back(text); }
    // Every argument query is logged in scriptQueries, so a test can check which checks the module
    // made and in what order.
    int GetScriptArgCount(ScriptContext*) override {
        scriptQueries.push_back("count");
        return static_cast<int>(scriptArgs.GetCount());
    }
    bool IsScriptArgString(ScriptContext*, int i) override {
        scriptQueries.push_back("string " + std::to_string(i));
        return ArgType(i) == VARKIND_STRING;
    }
    bool IsScriptArgWideStr(ScriptContext*, int i) override {
        scriptQueries.push_back("wide " + std::to_string(i));
        return ArgType(i) == VARKIND_WIDESTR;
    }
    bool IsScriptArgObject(ScriptContext*, int i) override {
        scriptQueries.push_back("object " + std::to_string(i));
        return ArgType(i) == VARKIND_OBJECT;
    }
    // Script arguments are numbered from 1, so argument 1 reads entry 0 of scriptArgs.
    const char* GetScriptArgString(ScriptContext*, int i) override { return scriptArgs.GetString(Index(i)); }
    const char16_t* GetScriptArgWideStr(ScriptContext*, int i) override {
        return scriptArgs.GetWideStr(Index(i));
    }
    ObjectId GetScriptArgObject(ScriptContext*, int i) override { return scriptArgs.GetObject(Index(i)); }

private:
    // Maps 1-based i to 0-based, e.g. 3 to 2. Zero or a negative i maps to the largest size_t, an
    // index no list reaches.
    static std::size_t Index(int i) { return i >= 1 ? static_cast<std::size_t>(i - 1) : ~std::size_t(0); }
    int ArgType(int i) const { return scriptArgs.GetType(Index(i)); }
};

// Entries of a list as text: "i:5", "f:1.5", "s:abc", "w:Bob", "o:1.2".
inline std::vector<std::string> Entries(const IVarList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        switch (list.GetType(i)) {
            case VARKIND_INT: out.push_back("i:" + std::to_string(list.GetInt(i))); break;
            case VARKIND_FLOAT: out.push_back("f:" + std::to_string(list.GetFloat(i))); break;
            case VARKIND_STRING: out.push_back("s:" + std::string(list.GetString(i))); break;
            case VARKIND_WIDESTR: out.push_back("w:" + Utf8(list.GetWideStr(i))); break;
            case VARKIND_OBJECT: out.push_back("o:" + IdText(list.GetObject(i))); break;
            default: out.push_back("kind " + std::to_string(list.GetType(i))); break;
        }
    }
    return out;
}

// --- a loaded, initialised LookSystem on a scripted kernel

template <class Kernel>
class LoadedLookSystem : public ::testing::Test {
protected:
    // ASSERT failures in SetUp end the test before its body runs. The module is created, then Init
    // and AfterInit are called on the test's kernel in the same order a host uses; the handlers
    // the test calls are those the module registers with the kernel during these calls.
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.Error();
        IModule* module = library.Creators()->Create();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->Init(&kernel));
        ASSERT_TRUE(module->AfterInit(&kernel));
    }

    // Calls the handler the module registered as `what` ("message 20010",
    // "event player 136", ...), as the host would.
    int Fire(const std::string& what, const ObjectId& self, const IVarList& args) {
        // The second id passed to the handler is a default ObjectId. A missing handler gives -1,
        // so an expectation on the result fails as well.
        MessageHandler handler = kernel.Handler(what);
        EXPECT_NE(handler, nullptr) << what;
        return handler != nullptr ? handler(&kernel, self, ObjectId(), args) : -1;
    }

    int CallScript(const std::string& name) {
        ScriptFunction function = kernel.Script(name);
        EXPECT_NE(function, nullptr) << name;
        // The context wraps the test's kernel and lives only for this call.
        TestScriptContext context(&kernel);
        return function != nullptr ? function(&context) : -1;
    }

    LookModuleLibrary library;  // declared first: unloaded after the kernel is gone
    Kernel kernel;
};
