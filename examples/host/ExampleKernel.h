// The kernel of the example's one game server. It has what the equipment
// look needs and little else: objects with typed properties and named
// children, players by name, callbacks, player messages between players of
// this server (route 1), clients' inboxes and system information. Every
// other operation is KernelBase's refusal: players on other servers or
// offline cannot be reached, which the look module reports as "7920".
//
// Single-threaded: the module and its callbacks run on the caller's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CVarList.h"
#include "KernelBase.h"

class ExampleKernel : public KernelBase {
public:
    // --- the engine's side, used by main()

    // A new online player of this server; the null id when the name is
    // empty or taken.
    ObjectId CreatePlayer(const std::u16string& name);
    // A new object under parent, found by GetChild under that name.
    ObjectId CreateChild(const ObjectId& parent, const std::u16string& name);
    void SetInt(const ObjectId& object, const std::string& property, std::int32_t value);
    void SetFloat(const ObjectId& object, const std::string& property, float value);
    void SetString(const ObjectId& object, const std::string& property, const std::string& value);
    void SetWideStr(const ObjectId& object, const std::string& property, const std::u16string& value);

    // The host owns its modules; the kernel only finds them by name.
    void AddModule(const std::string& name, IModule* module);

    // A custom message from player's client: every handler of its id
    // (element 0) runs with self = sender = player. How many ran.
    int ReceiveFromClient(const ObjectId& player, const IVarList& message);
    // Delivers the queued player messages, as "player" events, until none
    // is left (or maxDeliveries were made). How many were delivered.
    int DeliverPlayerMessages(int maxDeliveries = 10000);
    // Drops every callback and script function, before the library that
    // holds their code is closed.
    void ForgetCallbacks();

    struct SysInfoEntry {
        int kind;
        std::string textId;
        CVarList args;
    };
    // What the player's client has received so far.
    const std::vector<CVarList>& ClientInbox(const ObjectId& player) const;
    const std::vector<SysInfoEntry>& SysInfoInbox(const ObjectId& player) const;

    // --- IKernel operations this server has
    bool AddScriptFunction(const char* name, ScriptFunction function) override;
    IModule* GetLogicModule(const char* name) override;
    bool AddClassEventCallback(const char* className, int eventId, MessageHandler handler,
                               int flags) override;
    bool AddCustomMsgCallback(int messageId, MessageHandler handler, int flags) override;
    void Echo(const char* text) override;
    void Trace(const char* text) override;
    std::int32_t QueryAttrInt(const ObjectId& object, const char* name) override;
    float QueryAttrFloat(const ObjectId& object, const char* name) override;
    const char* QueryAttrString(const ObjectId& object, const char* name) override;
    const char16_t* QueryAttrWideStr(const ObjectId& object, const char* name) override;
    bool Exists(const ObjectId& object) override;
    ObjectId GetChild(const ObjectId& container, const char16_t* name) override;
    ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) override;
    ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) override;
    ObjectId FindPlayer(const char16_t* name) override;
    bool SysInfo(const ObjectId& player, int kind, const char* textId, const IVarList& args) override;
    bool SysInfoByName(const char16_t* playerName, int kind, const char* textId,
                       const IVarList& args) override;
    bool SendToClient(const ObjectId& player, const ObjectId& samePlayer, const IVarList& message) override;
    bool SendToClientByName(const char16_t* playerName, const ObjectId& nullId,
                            const IVarList& message) override;
    int SendCustomMessage(const ObjectId& from, const ObjectId& to, const IVarList& message) override;

private:
    struct Property {
        int type = 0;  // a TypeCodes.h code: int, float, narrow or wide text
        std::int32_t intValue = 0;
        float floatValue = 0.0f;
        std::string text;
        std::u16string wideText;
    };
    struct Object {
        ObjectId id;
        std::u16string name;
        bool isPlayer = false;
        std::map<std::string, Property> properties;
        std::vector<ObjectId> children;
    };
    struct PlayerMessage {
        ObjectId from, to;
        CVarList message;
    };

    Object* Find(const ObjectId& id);
    const Property* FindProperty(const ObjectId& object, const char* name, int type);
    Property* PropertyToSet(const ObjectId& object, const std::string& name);

    std::map<std::uint64_t, Object> objects_;
    std::uint32_t lastSerial_ = 0;
    std::map<std::string, IModule*> modules_;
    std::vector<std::pair<int, MessageHandler>> clientHandlers_;   // in registration order
    std::vector<std::pair<int, MessageHandler>> playerHandlers_;   // "player" class events
    std::map<std::string, ScriptFunction> scripts_;
    std::deque<PlayerMessage> pending_;
    std::map<std::uint64_t, std::vector<CVarList>> clientInboxes_;
    std::map<std::uint64_t, std::vector<SysInfoEntry>> sysInfoInboxes_;
};
