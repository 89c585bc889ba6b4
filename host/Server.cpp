/*
 * Implements the kernel calls over the server's parts. ObjectStore holds the objects,
 * ClassRegistry the class shapes, CallbackRegistry the handlers and script functions, and
 * LocalPlayers the name-to-object map. PlayerRoutes carries player messages through the WorldLink.
 * Each removal of objects calls ForgetFound before the store is touched, so FindForReading's
 * cached pointer never outlives its object. Script-argument calls find the running ScriptCall by
 * its context and return 0, false, an empty string or the null id outside a call.
 */
#include "host/Server.h"

#include <utility>

namespace refhost {

namespace {

// Null pointers from callers or lists become empty strings, so the results can be stored and
// compared without further checks.
const char16_t* OrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// A list's id is element 0 when that element is an int, else 0. For [7, "hi"] it is 7; for an
// empty list or ["x"] it is 0.
int ListId(const IVarList& list) {
    return list.GetCount() > 0 && list.GetType(0) == VARKIND_INT ? list.GetInt(0) : 0;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

Server::Server(WorldLink& link, int number)
    : link_(&link), number_(number), objects_(static_cast<std::uint32_t>(number)), routes_(*this, link) {
    // Declared in the constructor, so CreatePlayer and CreateChild find the built-in classes from
    // the start.
    DeclareBuiltInClasses();
}

// Modules are shut while the registries they call into still exist, because the members are
// destroyed only after this body.
Server::~Server() { ShutModules(); }

void Server::DeclareBuiltInClasses() {
    classes_.Declare("scene", kObjectScene);
    // Only the player class gets a property here: "Name", plain-saved and public, which
    // CreatePlayer fills in.
    const int player = classes_.Declare(kPlayerClass, kObjectPlayer);
    PropertyFlags nameFlags;
    nameFlags.saveKind = kSavePlain;
    nameFlags.isPublic = true;
    classes_.AddProperty(player, "Name", kTypeWideStr, nameFlags);
    classes_.Declare(kContainerClass, kObjectContainer);
    classes_.Declare(kItemClass, kObjectItem);
    classes_.Declare("npc", kObjectNpc);
}

// ---------------------------------------------------------------- classes and objects

int Server::DeclareClass(const std::string& name, int objectType) {
    return classes_.Declare(name, objectType);
}

int Server::FindClass(const std::string& name) const { return classes_.Find(name); }

ObjectId Server::CreatePlayer(const std::u16string& name) {
    // A known name has a record; checked first, so that no object is made for nothing.
    if (name.empty() || !link_->PlayerRecord(name).IsNull()) return ObjectId();
    const ObjectId id = CreateChild(ObjectId(), kPlayerClass, name);
    if (id.IsNull()) return id;
    // Name is set before the world registers the player, so the object is complete when the world
    // learns of it.
    objects_.Find(id)->properties.Set("Name", TypedValue::WideStr(name));
    // If the world refuses the registration, the new object is removed again, so a failed creation
    // leaves nothing behind.
    if (!link_->RegisterPlayer(name, number_, id)) {
        ForgetFound();
        objects_.Destroy(id);
        return ObjectId();
    }
    // The name maps to the object here only after the world has accepted it.
    players_.Add(name, id);
    return id;
}

ObjectId Server::CreateChild(const ObjectId& parent, const std::string& className,
                             const std::u16string& name) {
    const int classId = classes_.Find(className);
    // 0 is Find's answer for an unknown class; no object is made then.
    if (classId == 0) return ObjectId();
    GameObject* object = objects_.Create(parent);
    // A failed Create also gives the null id.
    if (object == nullptr) return ObjectId();
    classes_.Instantiate(classId, *object);
    object->name = name;
    return object->id;
}

bool Server::DestroyObject(const ObjectId& id) {
    // A non-player object has an empty name and is destroyed here with its subtree. A player's
    // object is instead handed to the world's Logout, and that result is returned.
    const std::u16string player = PlayerName(id);
    if (!player.empty()) return link_->Logout(player);
    ForgetFound();
    return objects_.Destroy(id);
}

ObjectId Server::AdmitPlayer(const std::u16string& name, const SavedObject& saved) {
    // Restored as a top-level object (null parent) under new ids.
    const ObjectId id = objects_.Restore(saved, ObjectId());
    if (id.IsNull()) return id;
    // If adding the name throws, the catch undoes the restore and rethrows, so the caller still
    // sees the failure.
    try {
        players_.Add(name, id);
    } catch (...) {
        ForgetFound();
        objects_.Destroy(id);  // not admitted: nothing of the player stays
        throw;
    }
    return id;
}

bool Server::DismissPlayer(const std::u16string& name, SavedObject* saved) {
    const ObjectId id = players_.ObjectOf(name);
    if (id.IsNull()) return false;
    // Saved, and the removal prepared, before anything goes: when memory
    // runs out, the player is still here and whole.
    SavedObject copy;
    // Saved into a local copy. The caller's saved is written only at the end, so if Save throws,
    // both the player and the caller's object are untouched.
    if (saved != nullptr) objects_.Save(id, copy);
    ForgetFound();
    objects_.Destroy(id);
    // The name mapping and flood state go after the objects, so a later login under the same name
    // starts without the old flood state.
    players_.Remove(name);
    flood_.Forget(name);
    // Moved out last, after every removal has succeeded.
    if (saved != nullptr) *saved = std::move(copy);
    return true;
}

bool Server::SnapshotPlayer(const std::u16string& name, SavedObject& saved) const {
    const ObjectId id = players_.ObjectOf(name);
    // Save leaves the objects in place; the result is also false when Save itself fails.
    return !id.IsNull() && objects_.Save(id, saved);
}

bool Server::AddProperty(const ObjectId& id, const std::string& name, int type,
                         const PropertyFlags& flags) {
    GameObject* object = objects_.Find(id);
    // The save kind is checked before anything is added to the object.
    return object != nullptr && IsSaveKind(flags.saveKind) &&
           object->properties.Add(name, type, flags);
}

bool Server::PutProperty(const ObjectId& id, const std::string& name, const TypedValue& value) {
    GameObject* object = objects_.Find(id);
    if (object == nullptr) return false;
    // A missing property is first added with the value's own type, so the Set below matches it. An
    // existing property keeps its type, and Set decides on a mismatch.
    if (object->properties.Find(name.c_str()) == nullptr &&
        !object->properties.Add(name, value.type)) {
        return false;
    }
    return object->properties.Set(name.c_str(), value);
}

bool Server::PutInt(const ObjectId& id, const std::string& name, std::int32_t value) {
    // Each Put* wraps its value in a TypedValue of the matching kind and shares PutProperty.
    return PutProperty(id, name, TypedValue::Int(value));
}
bool Server::PutFloat(const ObjectId& id, const std::string& name, float value) {
    return PutProperty(id, name, TypedValue::Float(value));
}
bool Server::PutString(const ObjectId& id, const std::string& name, const std::string& value) {
    return PutProperty(id, name, TypedValue::String(value));
}
bool Server::PutWideStr(const ObjectId& id, const std::string& name, const std::u16string& value) {
    return PutProperty(id, name, TypedValue::WideStr(value));
}
bool Server::PutObject(const ObjectId& id, const std::string& name, const ObjectId& value) {
    return PutProperty(id, name, TypedValue::Object(value));
}

bool Server::AddRecord(const ObjectId& id, const RecordShape& shape) {
    GameObject* object = objects_.Find(id);
    // The whole shape is checked before Add: at least one column, no more than kMaxRecordCols, at
    // least one row, and a known save kind. For example, any columns with maxRows 0 fail here.
    if (object == nullptr || shape.columnTypes.empty() || shape.maxRows < 1 ||
        static_cast<int>(shape.columnTypes.size()) > ClassRegistry::kMaxRecordCols ||
        !IsSaveKind(shape.saveKind)) {
        return false;
    }
    // Every column type must be a value type; one bad column rejects the whole record.
    for (int type : shape.columnTypes) {
        if (!IsValueType(type)) return false;
    }
    return object->records.Add(shape);
}

// ---------------------------------------------------------------- callbacks

bool Server::AddScriptFunction(const char* name, ScriptFunction function) {
    // The registration and count calls below delegate to CallbackRegistry, which keeps the
    // handlers and script functions.
    return callbacks_.AddScript(name, function);
}

bool Server::HasScriptFunction(const std::string& name) const { return callbacks_.HasScript(name); }

bool Server::AddClassEventCallback(const char* className, int eventId, MessageHandler handler,
                                   int flags) {
    return callbacks_.AddClassEvent(className, eventId, handler, flags);
}

bool Server::AddCustomMsgCallback(int messageId, MessageHandler handler, int flags) {
    return callbacks_.AddCustomMsg(messageId, handler, flags);
}

std::size_t Server::CustomMsgHandlerCount(int messageId) const {
    return callbacks_.CustomMsgHandlerCount(messageId);
}

std::size_t Server::ClassEventHandlerCount(const std::string& className, int eventId) const {
    return callbacks_.ClassEventHandlerCount(className, eventId);
}

int Server::RaiseCustomMessage(const ObjectId& player, const IVarList& message) {
    if (objects_.Find(player) == nullptr || message.GetCount() == 0) return 0;
    // The flood check runs only when the limit is enabled, and only for player objects; other
    // objects have no name and are never limited.
    if (flood_.Settings().enabled) {
        const std::u16string name = PlayerName(player);
        if (!name.empty() && !flood_.Admit(name)) {
            CVarList args;
            // The refused message's id becomes the single argument of the client's system
            // information.
            args.AddInt(ListId(message));
            // The world is told first and then the client; no handler runs for this message.
            link_->ClientMessageRefused(name, number_, message, "flood limit");
            link_->DeliverSysInfo(name, kFloodInfoKind, kFloodInfoTextId, args);
            return 0;
        }
    }
    // Dispatch uses the id from element 0, so a list whose element 0 is not an int dispatches as
    // id 0.
    return callbacks_.RaiseCustomMessage(*this, ListId(message), player, player, message);
}

int Server::RaiseClassEvent(const ObjectId& object, const IVarList& args, const ObjectId& sender) {
    const GameObject* target = objects_.Find(object);
    if (target == nullptr || args.GetCount() == 0) return 0;
    // Dispatch goes by the object's class name, so only handlers of that class see the event.
    return callbacks_.RaiseClassEvent(*this, target->className, ListId(args), object, sender, args);
}

int Server::RaiseArrivedMessage(const ObjectId& object, const IVarList& message, const ObjectId& sender) {
    const GameObject* target = objects_.Find(object);
    if (target == nullptr || message.GetCount() == 0) return 0;
    // Same dispatch as RaiseClassEvent, but with kPrivate argument passing.
    return callbacks_.RaiseClassEvent(*this, target->className, ListId(message), object, sender, message,
                                      CallbackRegistry::Arguments::kPrivate);
}

ScriptResult Server::RunScript(const std::string& name, const IVarList& args) {
    return callbacks_.RunScript(*this, name, args);
}

void Server::RaiseScriptError(ScriptContext* context, const char* text) {
    // ActiveCall maps the context to the running call, and gives null for a context with no
    // running call.
    ScriptCall* call = callbacks_.ActiveCall(context);
    // Outside a call, the text is only noted as a host line and reaches no ScriptResult.
    if (call == nullptr) {
        Note("RaiseScriptError outside a running script call");
        return;
    }
    call->RaiseError(text);
    // Kept twice: in the call's errors, which feed ScriptResult, and as a script-error log line.
    log_.Add(LogKind::ScriptError, text);
}

int Server::GetScriptArgCount(ScriptContext* context) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    // Returns 0 outside a running call, so argument loops run no times.
    return call != nullptr ? call->ArgCount() : 0;
}

bool Server::IsScriptArgString(ScriptContext* context, int index) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    // ArgKind returns 0 outside 1..ArgCount, so an out-of-range index never matches any kind.
    return call != nullptr && call->ArgKind(index) == VARKIND_STRING;
}

bool Server::IsScriptArgWideStr(ScriptContext* context, int index) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    return call != nullptr && call->ArgKind(index) == VARKIND_WIDESTR;
}

bool Server::IsScriptArgObject(ScriptContext* context, int index) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    return call != nullptr && call->ArgKind(index) == VARKIND_OBJECT;
}

const char* Server::GetScriptArgString(ScriptContext* context, int index) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    // The kind check also proves the index is in range, so index - 1 is a valid slot.
    if (call == nullptr || call->ArgKind(index) != VARKIND_STRING) return "";
    // OrEmpty covers a null string stored in the list.
    return OrEmpty(call->Arguments().GetString(static_cast<std::size_t>(index - 1)));
}

const char16_t* Server::GetScriptArgWideStr(ScriptContext* context, int index) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    // Same range and kind check as the narrow version; the result is never null.
    if (call == nullptr || call->ArgKind(index) != VARKIND_WIDESTR) return u"";
    return OrEmpty(call->Arguments().GetWideStr(static_cast<std::size_t>(index - 1)));
}

ObjectId Server::GetScriptArgObject(ScriptContext* context, int index) {
    ScriptCall* call = callbacks_.ActiveCall(context);
    if (call == nullptr || call->ArgKind(index) != VARKIND_OBJECT) return ObjectId();
    // A non-object argument, or no running call, gives the null id.
    return call->Arguments().GetObject(static_cast<std::size_t>(index - 1));
}

// ---------------------------------------------------------------- log

void Server::Echo(const char* text) { log_.Add(LogKind::Echo, text); }
void Server::Trace(const char* text) { log_.Add(LogKind::Trace, text); }
// Host notes share the log with module lines under their own kind.
void Server::Note(const std::string& text) { log_.Add(LogKind::Host, text.c_str()); }

void Server::SetLogObserver(std::function<void(const LogLine&)> observer) {
    log_.SetObserver(std::move(observer));
}

void Server::PrintLog(std::ostream& out) const {
    // Each line is prefixed with the server number, so logs of several servers can be told apart.
    for (const LogLine& line : log_.Lines()) out << "server " << number_ << " " << line.Format() << "\n";
}

// ---------------------------------------------------------------- players and messages

ObjectId Server::FindPlayer(const char16_t* name) {
    // A null name gives the null id instead of building a string from null.
    return name != nullptr ? PlayerObject(name) : ObjectId();
}

// The player-record and message calls below delegate to PlayerRoutes, which also handles arrivals
// from the world.
int Server::QueryRemotePlayer(const char16_t* name) { return routes_.RemoteServerOf(name); }

int Server::QueryPlayerRecord(const char16_t* name, IVarList& result) {
    return routes_.QueryRecord(name, result);
}

int Server::CheckPlayerRecord(const char16_t* name, const ObjectId& record) {
    return routes_.CheckRecord(name, record);
}

NameValue Server::MakeNameValue(const char16_t* senderName) { return PlayerRoutes::MakeNameValue(senderName); }

bool Server::SendStoredMessage(const char16_t* name, const ObjectId& record,
                               const char16_t* senderName, const NameValue& senderValue,
                               const IVarList& message) {
    return routes_.SendStored(name, record, senderName, senderValue, message);
}

int Server::SendCustomMessage(const ObjectId& from, const ObjectId& to, const IVarList& message) {
    return routes_.SendLocal(from, to, message);
}

int Server::SendCustomMessageByName(const char16_t* playerName, const IVarList& message) {
    return routes_.SendRemote(playerName, message);
}

// ---------------------------------------------------------------- clients

bool Server::SysInfo(const ObjectId& player, int kind, const char* textId, const IVarList& args) {
    const std::u16string name = PlayerName(player);
    // Only a player of this server has a name here, so other objects and absent players fail
    // without reaching the world.
    return !name.empty() && link_->DeliverSysInfo(name, kind, OrEmpty(textId), args);
}

bool Server::SysInfoByName(const char16_t* playerName, int kind, const char* textId,
                           const IVarList& args) {
    // No local check is made by name; the link receives any non-null name.
    return playerName != nullptr && link_->DeliverSysInfo(playerName, kind, OrEmpty(textId), args);
}

bool Server::SendToClient(const ObjectId& player, const ObjectId& /*samePlayer*/,
                          const IVarList& message) {
    // samePlayer is not read; the target is found from player alone.
    const std::u16string name = PlayerName(player);
    return !name.empty() && link_->DeliverToClient(name, message);
}

bool Server::SendToClientByName(const char16_t* playerName, const ObjectId& /*nullId*/,
                                const IVarList& message) {
    // nullId is not read; only the name selects the client.
    return playerName != nullptr && link_->DeliverToClient(playerName, message);
}

// ---------------------------------------------------------------- modules

IModule* Server::GetLogicModule(const char* name) { return modules_.Find(name); }

// ---------------------------------------------------------------- resources and calendar

const char* Server::GetResourcePath() { return resourcePath_.c_str(); }

// The calendar keeps the current date and time; the decode calls are static and use no server
// state.
void Server::GetGameDateTime(float& date, float& time) { calendar_.Get(date, time); }

void Server::DecodeGameDate(float date, int& year, int& month, int& day) {
    GameCalendar::DecodeDate(date, year, month, day);
}

void Server::DecodeGameTime(float time, int& hour, int& minute, int& second) {
    GameCalendar::DecodeTime(time, hour, minute, second);
}

}  // namespace refhost
