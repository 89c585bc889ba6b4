// One game server of the reference host: its objects, logic classes,
// registered callbacks, loaded modules and log, behind the kernel interface
// that every module call receives. The server reaches the rest of its world
// (players elsewhere, stored messages, clients) only through a WorldLink.
// A server made on its own has a private world of one server;
// World::AddServer makes servers that share a world.
// Single-threaded: drive a server and its world from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "IKernel.h"
#include "IModule.h"
#include "host/CallbackRegistry.h"
#include "host/ClassRegistry.h"
#include "host/ClientInboxes.h"
#include "host/FloodLimit.h"
#include "host/GameCalendar.h"
#include "host/HostLog.h"
#include "host/LocalPlayers.h"
#include "host/ModuleHost.h"
#include "host/ModuleLoader.h"
#include "host/ObjectStore.h"
#include "host/PlayerMessage.h"
#include "host/PlayerRoutes.h"
#include "host/ScriptCall.h"
#include "host/SiblingStandIns.h"
#include "host/WorldLink.h"

namespace refhost {

class World;

class Server final : public IKernel {
public:
    // A standalone server (number 1) with its own world.
    Server();
    // Server number `number` of the world behind `link`.
    Server(WorldLink& link, int number);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Number() const { return number_; }
    // The in-process world of this server (a standalone server's included).
    // Only for servers of a World: another link has none (std::bad_cast).
    World& GetWorld();
    IKernel* Kernel() { return this; }

    // Built-in classes every server has: "scene", "player" (with the wide,
    // saved property "Name"), "container", "item" and "npc".
    static constexpr const char* kPlayerClass = "player";
    static constexpr const char* kContainerClass = "container";
    static constexpr const char* kItemClass = "item";

    // --- logic classes
    ClassRegistry& Classes() { return classes_; }
    // Declares a class for the class-declaration operations; its id, or 0
    // when the name is empty or taken.
    int DeclareClass(const std::string& name, int objectType = kObjectItem);
    int FindClass(const std::string& name) const;  // 0 when unknown

    // --- objects, host side
    // A new player of this server, online, with its "Name" set; the null id
    // when the name is empty or already taken anywhere in the world.
    ObjectId CreatePlayer(const std::u16string& name);
    // A new object of a declared class under parent (null parent: a top-level
    // object), found by its parent's GetChild under name. Null when the class
    // is unknown or parent is not null and not an object of this server.
    ObjectId CreateChild(const ObjectId& parent, const std::string& className,
                         const std::u16string& name = std::u16string());
    // Destroys an object and its subtree; a player's object makes the player
    // log out first (its objects are saved with the player).
    bool DestroyObject(const ObjectId& id);
    GameObject* FindObject(const ObjectId& id) { return objects_.Find(id); }
    const GameObject* FindObject(const ObjectId& id) const { return objects_.Find(id); }
    std::size_t ObjectCount() const { return objects_.Count(); }
    // The player's object when the player is on this server, else null.
    ObjectId PlayerObject(const std::u16string& name) const { return players_.ObjectOf(name); }
    // The name of a player object of this server, else empty.
    std::u16string PlayerName(const ObjectId& player) const { return players_.NameOf(player); }

    // --- players coming and going, as the world moves them
    // Login: the player's saved objects come back on this server under new
    // ids; the player object, or null.
    ObjectId AdmitPlayer(const std::u16string& name, const SavedObject& saved);
    // Logout: the player's objects are saved into `saved` (when not null)
    // and removed; false when the player is not on this server.
    bool DismissPlayer(const std::u16string& name, SavedObject* saved);
    // A copy of the player's objects, which stay on this server (a save while
    // online); false when the player is not on this server.
    bool SnapshotPlayer(const std::u16string& name, SavedObject& saved) const;
    // After a login: the player's stored messages from the world, oldest
    // first, each raised as the event of the player's class and then
    // acknowledged. Stops when a handler takes the player off this server.
    void DeliverStoredMessages(const std::u16string& name) { routes_.DeliverStored(name); }
    // A player message from the world arriving here: raised as the event of
    // the target's class, self = the target (route 1: message.to; routes 2
    // and 3: the player named message.toName), sender = the sending object
    // for route 1 and null otherwise. False when the target is not here.
    bool ReceivePlayerMessage(const PlayerMessage& message) { return routes_.Receive(message); }

    // Properties outside any class declaration. AddProperty adds one with
    // its type's empty value. Put* set a property, adding it with the
    // value's type when the object lacks it; false for an unknown object or
    // a property of another type.
    bool AddProperty(const ObjectId& id, const std::string& name, int type,
                     const PropertyFlags& flags = PropertyFlags());
    bool PutInt(const ObjectId& id, const std::string& name, std::int32_t value);
    bool PutFloat(const ObjectId& id, const std::string& name, float value);
    bool PutString(const ObjectId& id, const std::string& name, const std::string& value);
    bool PutWideStr(const ObjectId& id, const std::string& name, const std::u16string& value);
    bool PutObject(const ObjectId& id, const std::string& name, const ObjectId& value);
    // A record outside any class declaration; false for an unknown object, an
    // empty or taken name, no columns, a column type outside 2 to 6 or
    // maxRows below 1.
    bool AddRecord(const ObjectId& id, const RecordShape& shape);

    // --- raising callbacks from a test or a program
    // A client's custom message from player (element 0 is its id); every
    // handler of that id runs with self = sender = player. The number run.
    // A player's message past the flood limit runs nothing (0): the client
    // gets system information kFloodInfoTextId with the message's id, and
    // the world is told (ClientMessageRefused).
    int RaiseCustomMessage(const ObjectId& player, const IVarList& message);
    // The flood limit on each player's client messages (FloodLimit.h); a
    // World sets its WorldSettings::floodLimit. New settings or a new clock
    // give every player a full bucket.
    void SetFloodLimit(const FloodSettings& settings) { flood_.SetSettings(settings); }
    const FloodSettings& FloodLimitSettings() const { return flood_.Settings(); }
    void SetFloodClock(FloodLimit::Clock clock) { flood_.SetClock(std::move(clock)); }
    // An event of the object's class (element 0 of args is the event id).
    int RaiseClassEvent(const ObjectId& object, const IVarList& args,
                        const ObjectId& sender = ObjectId());
    // The same for a player message arriving from the world, whose list the
    // caller holds where no handler can reach it: the handlers get that list
    // itself instead of a copy.
    int RaiseArrivedMessage(const ObjectId& object, const IVarList& message, const ObjectId& sender);
    ScriptResult RunScript(const std::string& name, const IVarList& args);
    std::size_t CustomMsgHandlerCount(int messageId) const;
    std::size_t ClassEventHandlerCount(const std::string& className, int eventId) const;
    bool HasScriptFunction(const std::string& name) const;

    // --- shortcuts to the in-process world: client inboxes (kept by name), the pump
    const std::vector<CVarList>& ClientInbox(const std::u16string& name) const;
    const std::vector<SysInfoMessage>& SysInfoInbox(const std::u16string& name) const;
    // Delivers queued player messages of the world; the number delivered.
    std::size_t RunUntilIdle();

    // --- log
    const std::vector<LogLine>& Log() const { return log_.Lines(); }
    std::vector<std::string> Lines(LogKind kind) const { return log_.Texts(kind); }          // raw bytes
    std::vector<std::string> LinesUtf8(LogKind kind) const { return log_.TextsUtf8(kind); }  // for printing
    std::vector<std::string> TraceLines() const { return Lines(LogKind::Trace); }
    std::vector<std::string> EchoLines() const { return Lines(LogKind::Echo); }
    void ClearLog() { log_.Clear(); }
    void PrintLog(std::ostream& out) const;  // one LogLine::Format line each
    void Note(const std::string& text);      // a host line
    void SetLogObserver(std::function<void(const LogLine&)> observer);

    // --- resources and calendar
    void SetResourcePath(const std::string& path) { resourcePath_ = path; }
    GameCalendar& Calendar() { return calendar_; }

    // --- logic modules (ModuleHost)
    // Registers a module by name (not owned / owned); false when the name is
    // empty or taken or the module is null.
    bool AddModule(const std::string& name, IModule* module) { return modules_.Add(name, module); }
    bool AddModule(const std::string& name, std::unique_ptr<IModule> module) {
        return modules_.Add(name, std::move(module));
    }
    // Registers the sibling stand-ins chosen by `which` under their module
    // names; the ones already installed are kept.
    void InstallStandIns(unsigned which = kAllStandIns) { modules_.InstallStandIns(which); }
    // The installed stand-ins, for fault injection; null when not installed.
    ItemBaseStandIn* StandInItemBase() { return modules_.StandInItemBase(); }
    ContainerBaseStandIn* StandInContainerBase() { return modules_.StandInContainerBase(); }
    SysInfoStandIn* StandInSysInfo() { return modules_.StandInSysInfo(); }
    // Loads a module library and registers its modules (not yet started).
    // False with error set when it cannot be loaded or a module name is
    // taken; the failure is also noted in the log.
    bool LoadLibrary(const std::string& path, std::string& error) { return modules_.LoadLibrary(path, error); }
    bool LoadEntryPoints(GetVersionEntry getVersion, GetModuleCreatorEntry getCreator,
                         const std::string& label, std::string& error) {
        return modules_.LoadEntryPoints(getVersion, getCreator, label, error);
    }
    // Init on every module not started yet, in registration order, then
    // AfterInit on each whose Init returned true. A failed Init is noted in
    // the log; its module keeps its registration but gets no AfterInit.
    StartReport StartModules() { return modules_.Start(); }
    // Start-up with one module library, as a game server does it: installs
    // the sibling stand-ins chosen by `standIns`, loads the library and
    // starts every module. LibraryStart::Ok() when all of it worked;
    // Problem() says what did not.
    LibraryStart StartModuleLibrary(const std::string& path, unsigned standIns = kAllStandIns) {
        return modules_.StartLibrary(path, standIns);
    }
    // Shut on every started module, drops the callbacks of loaded libraries
    // and closes them (each library's creators destroy their modules).
    // Also done by the destructor.
    void ShutModules() { modules_.Shut(); }
    std::vector<std::string> ModuleNames() const { return modules_.Names(); }

    // ===== IKernel =====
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
    int GetObjectType(const ObjectId& object) override;
    bool Exists(const ObjectId& object) override;
    ObjectId GetParent(const ObjectId& object) override;
    ObjectId GetChild(const ObjectId& container, const char16_t* name) override;
    ObjectId GetFirstChild(const ObjectId& container, ChildCursor& cursor) override;
    ObjectId GetNextChild(const ObjectId& container, ChildCursor& cursor) override;
    ObjectId FindPlayer(const char16_t* name) override;
    int QueryRemotePlayer(const char16_t* name) override;
    int QueryPlayerRecord(const char16_t* name, IVarList& result) override;
    int CheckPlayerRecord(const char16_t* name, const ObjectId& record) override;
    bool SendStoredMessage(const char16_t* name, const ObjectId& record,
                           const char16_t* senderName, const NameValue& senderValue,
                           const IVarList& message) override;
    bool SysInfo(const ObjectId& player, int kind, const char* textId,
                 const IVarList& args) override;
    bool SysInfoByName(const char16_t* playerName, int kind, const char* textId,
                       const IVarList& args) override;
    bool SendToClient(const ObjectId& player, const ObjectId& samePlayer,
                      const IVarList& message) override;
    bool SendToClientByName(const char16_t* playerName, const ObjectId& nullId,
                            const IVarList& message) override;
    int SendCustomMessage(const ObjectId& from, const ObjectId& to,
                          const IVarList& message) override;
    int SendCustomMessageByName(const char16_t* playerName, const IVarList& message) override;
    NameValue MakeNameValue(const char16_t* senderName) override;
    void RaiseScriptError(ScriptContext* context, const char* text) override;
    int GetScriptArgCount(ScriptContext* context) override;
    bool IsScriptArgString(ScriptContext* context, int index) override;
    bool IsScriptArgWideStr(ScriptContext* context, int index) override;
    bool IsScriptArgObject(ScriptContext* context, int index) override;
    const char* GetScriptArgString(ScriptContext* context, int index) override;
    const char16_t* GetScriptArgWideStr(ScriptContext* context, int index) override;
    ObjectId GetScriptArgObject(ScriptContext* context, int index) override;
    const char* GetResourcePath() override;
    bool AddClassProperty(int classId, const char* name, int type, bool save,
                          const char* description) override;
    bool AddClassPropertyEx(int classId, const char* name, int type, const char* extra,
                            bool isPublic, bool isPrivate, bool save,
                            const char* description) override;
    bool AddClassPropertyWithSaveKind(int classId, const char* name, int type, int saveKind,
                                      const char* description) override;
    bool AddClassPropertyExWithSaveKind(int classId, const char* name, int type,
                                        const char* extra, bool isPublic, bool isPrivate,
                                        int saveKind, const char* description) override;
    bool AddClassRecord(int classId, const char* name, int cols, int maxRows, bool save) override;
    bool AddClassRecordWithSaveKind(int classId, const char* name, int cols, int maxRows,
                                    int saveKind) override;
    bool SetClassRecordColType(int classId, const char* name, int col, int type) override;
    bool SetClassRecordVisible(int classId, const char* name, const char* visibleName) override;
    ObjectId CreateObject(const ObjectId& parent, const char* config) override;
    bool FindAttr(const ObjectId& object, const char* name) override;
    int GetAttrType(const ObjectId& object, const char* name) override;
    bool GetAttrList(const ObjectId& object, IVarList& names) override;
    bool IsAttrSaving(const ObjectId& object, const char* name) override;
    ObjectId QueryAttrObject(const ObjectId& object, const char* name) override;
    bool SetAttrInt(const ObjectId& object, const char* name, std::int32_t value) override;
    bool SetAttrFloat(const ObjectId& object, const char* name, float value) override;
    bool SetAttrString(const ObjectId& object, const char* name, const char* value) override;
    bool SetAttrWideStr(const ObjectId& object, const char* name, const char16_t* value) override;
    bool SetAttrObject(const ObjectId& object, const char* name, const ObjectId& value) override;
    bool FindData(const ObjectId& object, const char* name) override;
    bool AddData(const ObjectId& object, const char* name, int type) override;
    int GetDataType(const ObjectId& object, const char* name) override;
    bool GetDataList(const ObjectId& object, IVarList& names) override;
    std::int32_t QueryDataInt(const ObjectId& object, const char* name) override;
    float QueryDataFloat(const ObjectId& object, const char* name) override;
    const char* QueryDataString(const ObjectId& object, const char* name) override;
    const char16_t* QueryDataWideStr(const ObjectId& object, const char* name) override;
    ObjectId QueryDataObject(const ObjectId& object, const char* name) override;
    bool SetDataInt(const ObjectId& object, const char* name, std::int32_t value) override;
    bool SetDataFloat(const ObjectId& object, const char* name, float value) override;
    bool SetDataString(const ObjectId& object, const char* name, const char* value) override;
    bool SetDataWideStr(const ObjectId& object, const char* name, const char16_t* value) override;
    bool SetDataObject(const ObjectId& object, const char* name, const ObjectId& value) override;
    bool FindRecord(const ObjectId& object, const char* name) override;
    bool GetRecordList(const ObjectId& object, IVarList& names) override;
    bool IsRecordSaving(const ObjectId& object, const char* name) override;
    int GetRecordCols(const ObjectId& object, const char* name) override;
    int GetRecordRows(const ObjectId& object, const char* name) override;
    int GetRecordColType(const ObjectId& object, const char* name, int col) override;
    int AddRecordRow(const ObjectId& object, const char* name, int row) override;
    bool ClearRecord(const ObjectId& object, const char* name) override;
    std::int32_t QueryRecordInt(const ObjectId& object, const char* name, int row,
                                int col) override;
    float QueryRecordFloat(const ObjectId& object, const char* name, int row, int col) override;
    const char* QueryRecordString(const ObjectId& object, const char* name, int row,
                                  int col) override;
    const char16_t* QueryRecordWideStr(const ObjectId& object, const char* name, int row,
                                       int col) override;
    ObjectId QueryRecordObject(const ObjectId& object, const char* name, int row,
                               int col) override;
    bool SetRecordInt(const ObjectId& object, const char* name, int row, int col,
                      std::int32_t value) override;
    bool SetRecordFloat(const ObjectId& object, const char* name, int row, int col,
                        float value) override;
    bool SetRecordString(const ObjectId& object, const char* name, int row, int col,
                         const char* value) override;
    bool SetRecordWideStr(const ObjectId& object, const char* name, int row, int col,
                          const char16_t* value) override;
    bool SetRecordObject(const ObjectId& object, const char* name, int row, int col,
                         const ObjectId& value) override;
    void GetGameDateTime(float& date, float& time) override;
    void DecodeGameDate(float date, int& year, int& month, int& day) override;
    void DecodeGameTime(float time, int& hour, int& minute, int& second) override;

private:
    void DeclareBuiltInClasses();

    const Property* FindProperty(const ObjectId& object, const char* name) const;
    const Property* FindDataEntry(const ObjectId& object, const char* name) const;
    const TypedValue* FindCell(const ObjectId& object, const char* name, int row, int col) const;
    bool SetProperty(const ObjectId& object, const char* name, const TypedValue& value);
    bool PutProperty(const ObjectId& id, const std::string& name, const TypedValue& value);
    bool SetDataValue(const ObjectId& object, const char* name, const TypedValue& value);
    bool SetCell(const ObjectId& object, const char* name, int row, int col,
                 const TypedValue& value);
    bool DeclareProperty(int classId, const char* name, int type, const char* extra,
                         bool isPublic, bool isPrivate, int saveKind, const char* description);
    bool ListNames(const ObjectId& object, IVarList& names, int which);
    // objects_.Find for reading, through the object found last: a look reads
    // dozens of properties of one object in a row. Every removal of objects
    // forgets it first (ForgetFound).
    const GameObject* FindForReading(const ObjectId& id) const;
    void ForgetFound() { lastFound_ = nullptr; }

    std::unique_ptr<WorldLink> ownWorld_;  // standalone servers only
    WorldLink* link_;
    int number_;
    ObjectStore objects_;
    mutable ObjectId lastFoundId_;
    mutable const GameObject* lastFound_ = nullptr;
    ClassRegistry classes_;
    GameCalendar calendar_;
    std::string resourcePath_;
    ServerLog log_;
    CallbackRegistry callbacks_;
    ModuleHost modules_{*this, log_, callbacks_};

    LocalPlayers players_;
    PlayerRoutes routes_;
    FloodLimit flood_;
};

}  // namespace refhost
