/*
 * Keeps every object in one map keyed by its id, each with typed properties and an ordered list of
 * children; the engine-side setters fill it and the IKernel queries read it back strictly by type.
 * Client messages run their handlers at once, while player messages wait in pending_ until
 * DeliverPlayerMessages hands them to the "player" event handlers. What reaches a client is kept
 * in per-player inboxes for main() to read.
 */
#include "ExampleKernel.h"

#include <iostream>

#include "TextConversion.h"
#include "TypeCodes.h"

namespace {
// Every id made here carries server number 1; serials come from lastSerial_, start at 1 and are
// never reused.
constexpr std::uint32_t kServerNumber = 1;
const std::vector<CVarList> kNoMessages;
const std::vector<ExampleKernel::SysInfoEntry> kNoSysInfo;

// Module texts are narrow text in the server's code page (GBK by default).
std::string Printable(const char* text) {
    // A null text prints as empty rather than being dereferenced.
    return WideTextToUtf8(ToWideText(text != nullptr ? text : "", 0));
}
}  // namespace

// --- the engine's side

ObjectId ExampleKernel::CreatePlayer(const std::u16string& name) {
    // Player names are unique: FindPlayer must come back with the null id before a new player is
    // made.
    if (name.empty() || !FindPlayer(name.c_str()).IsNull()) return ObjectId();
    const ObjectId id(kServerNumber, ++lastSerial_);
    Object& player = objects_[id.AsUint64()];
    player.id = id;
    player.name = name;
    player.isPlayer = true;
    // The name is also stored as the wide "Name" property, so QueryAttrWideStr reads it;
    // CreateChild does not do this.
    SetWideStr(id, "Name", name);
    return id;
}

ObjectId ExampleKernel::CreateChild(const ObjectId& parent, const std::u16string& name) {
    // Child names may be empty or repeat; GetChild then returns the first child with that name in
    // creation order.
    if (Find(parent) == nullptr) return ObjectId();
    const ObjectId id(kServerNumber, ++lastSerial_);
    Object& child = objects_[id.AsUint64()];
    child.id = id;
    child.name = name;
    Find(parent)->children.push_back(id);
    return id;
}

ExampleKernel::Property* ExampleKernel::PropertyToSet(const ObjectId& object, const std::string& name) {
    Object* found = Find(object);
    // operator[] creates the property on first set; an unknown object yields null, so every setter
    // then does nothing.
    return found != nullptr ? &found->properties[name] : nullptr;
}

void ExampleKernel::SetInt(const ObjectId& object, const std::string& property, std::int32_t value) {
    // The whole property is replaced, so setting another type later makes reads of the old type
    // return empty.
    if (Property* p = PropertyToSet(object, property)) *p = Property{kTypeInt, value, 0.0f, {}, {}};
}

void ExampleKernel::SetFloat(const ObjectId& object, const std::string& property, float value) {
    if (Property* p = PropertyToSet(object, property)) *p = Property{kTypeFloat, 0, value, {}, {}};
}

void ExampleKernel::SetString(const ObjectId& object, const std::string& property, const std::string& value) {
    if (Property* p = PropertyToSet(object, property)) *p = Property{kTypeString, 0, 0.0f, value, {}};
}

void ExampleKernel::SetWideStr(const ObjectId& object, const std::string& property,
                               const std::u16string& value) {
    if (Property* p = PropertyToSet(object, property)) *p = Property{kTypeWideStr, 0, 0.0f, {}, value};
}

void ExampleKernel::AddModule(const std::string& name, IModule* module) { modules_[name] = module; }

int ExampleKernel::ReceiveFromClient(const ObjectId& player, const IVarList& message) {
    // Returns 0 without running anything when the sender is unknown or not a player.
    if (Find(player) == nullptr || !Find(player)->isPlayer) return 0;
    const int id = message.GetInt(0);
    // A handler may register more handlers: run over a copy.
    const auto handlers = clientHandlers_;
    int ran = 0;
    // Every matching handler runs, in registration order: two registered for one id give ran = 2.
    for (const auto& entry : handlers) {
        if (entry.first != id) continue;
        entry.second(this, player, player, message);
        ++ran;
    }
    return ran;
}

int ExampleKernel::DeliverPlayerMessages(int maxDeliveries) {
    int delivered = 0;
    // Messages queued by handlers during delivery join the same queue and are delivered in this
    // call, so maxDeliveries is what stops messages that keep answering each other.
    while (!pending_.empty() && delivered < maxDeliveries) {
        const PlayerMessage next = pending_.front();
        pending_.pop_front();
        if (!Exists(next.to)) continue;  // the player left meanwhile
        ++delivered;
        // Handlers are matched by element 0 against the event id; the recipient only has to exist,
        // it is not checked to be a player.
        const auto handlers = playerHandlers_;
        for (const auto& entry : handlers) {
            if (entry.first == next.message.GetInt(0)) entry.second(this, next.to, next.from, next.message);
        }
    }
    return delivered;
}

void ExampleKernel::ForgetCallbacks() {
    clientHandlers_.clear();
    playerHandlers_.clear();
    scripts_.clear();
}

const std::vector<CVarList>& ExampleKernel::ClientInbox(const ObjectId& player) const {
    auto it = clientInboxes_.find(player.AsUint64());
    return it != clientInboxes_.end() ? it->second : kNoMessages;
}

const std::vector<ExampleKernel::SysInfoEntry>& ExampleKernel::SysInfoInbox(const ObjectId& player) const {
    auto it = sysInfoInboxes_.find(player.AsUint64());
    return it != sysInfoInboxes_.end() ? it->second : kNoSysInfo;
}

ExampleKernel::Object* ExampleKernel::Find(const ObjectId& id) {
    auto it = objects_.find(id.AsUint64());
    return it != objects_.end() ? &it->second : nullptr;
}

const ExampleKernel::Property* ExampleKernel::FindProperty(const ObjectId& object, const char* name,
                                                           int type) {
    const Object* found = Find(object);
    if (found == nullptr || name == nullptr) return nullptr;
    auto it = found->properties.find(name);
    // Reads are strict: a property of another type reads as empty.
    return it != found->properties.end() && it->second.type == type ? &it->second : nullptr;
}

// --- registration and modules

bool ExampleKernel::AddScriptFunction(const char* name, ScriptFunction function) {
    if (name == nullptr || *name == '\0' || function == nullptr) return false;
    // emplace keeps the first function under a name; a second registration of that name returns
    // false.
    return scripts_.emplace(name, function).second;
}

IModule* ExampleKernel::GetLogicModule(const char* name) {
    if (name == nullptr) return nullptr;
    auto it = modules_.find(name);
    return it != modules_.end() ? it->second : nullptr;
}

bool ExampleKernel::AddClassEventCallback(const char* className, int eventId, MessageHandler handler, int) {
    // This server's only class with events is "player".
    if (className == nullptr || std::string(className) != "player" || handler == nullptr) return false;
    playerHandlers_.emplace_back(eventId, handler);
    return true;
}

bool ExampleKernel::AddCustomMsgCallback(int messageId, MessageHandler handler, int) {
    if (handler == nullptr) return false;
    clientHandlers_.emplace_back(messageId, handler);
    return true;
}

void ExampleKernel::Echo(const char* text) { std::cerr << "echo: " << Printable(text) << '\n'; }

void ExampleKernel::Trace(const char* text) { std::cerr << "trace: " << Printable(text) << '\n'; }

// --- properties and objects

std::int32_t ExampleKernel::QueryAttrInt(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name, kTypeInt);
    return p != nullptr ? p->intValue : 0;
}

float ExampleKernel::QueryAttrFloat(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name, kTypeFloat);
    return p != nullptr ? p->floatValue : 0.0f;
}

const char* ExampleKernel::QueryAttrString(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name, kTypeString);
    // The pointer is into the stored string and holds only until that property is set again.
    return p != nullptr ? p->text.c_str() : "";
}

const char16_t* ExampleKernel::QueryAttrWideStr(const ObjectId& object, const char* name) {
    const Property* p = FindProperty(object, name, kTypeWideStr);
    return p != nullptr ? p->wideText.c_str() : u"";
}

bool ExampleKernel::Exists(const ObjectId& object) { return Find(object) != nullptr; }

ObjectId ExampleKernel::GetChild(const ObjectId& container, const char16_t* name) {
    const Object* found = Find(container);
    if (found == nullptr || name == nullptr) return ObjectId();
    for (const ObjectId& child : found->children) {
        // Ids whose object is missing are skipped; names compare as whole wide strings.
        if (Find(child) != nullptr && Find(child)->name == name) return child;
    }
    return ObjectId();
}

ObjectId ExampleKernel::GetFirstChild(const ObjectId& container, ChildCursor& cursor) {
    cursor = 0;
    return GetNextChild(container, cursor);
}

ObjectId ExampleKernel::GetNextChild(const ObjectId& container, ChildCursor& cursor) {
    const Object* found = Find(container);
    // cursor is an index into children: with two children the calls return children 0 and 1 and
    // then the null id, with cursor left at 2.
    if (found == nullptr || cursor >= found->children.size()) return ObjectId();
    return found->children[cursor++];
}

// --- players, clients and messages

ObjectId ExampleKernel::FindPlayer(const char16_t* name) {
    if (name == nullptr) return ObjectId();
    // A linear scan over all objects; only players match, so a child with a player's name is never
    // returned.
    for (const auto& entry : objects_) {
        if (entry.second.isPlayer && entry.second.name == name) return entry.second.id;
    }
    return ObjectId();
}

bool ExampleKernel::SysInfo(const ObjectId& player, int kind, const char* textId, const IVarList& args) {
    const Object* found = Find(player);
    if (found == nullptr || !found->isPlayer || textId == nullptr) return false;
    // The arguments are copied, so the caller's list may change afterwards.
    sysInfoInboxes_[player.AsUint64()].push_back({kind, textId, CVarList(args)});
    return true;
}

bool ExampleKernel::SysInfoByName(const char16_t* playerName, int kind, const char* textId,
                                  const IVarList& args) {
    return SysInfo(FindPlayer(playerName), kind, textId, args);
}

bool ExampleKernel::SendToClient(const ObjectId& player, const ObjectId&, const IVarList& message) {
    const Object* found = Find(player);
    if (found == nullptr || !found->isPlayer) return false;
    // The second id is ignored; the message is copied into the player's inbox.
    clientInboxes_[player.AsUint64()].push_back(CVarList(message));
    return true;
}

bool ExampleKernel::SendToClientByName(const char16_t* playerName, const ObjectId&, const IVarList& message) {
    return SendToClient(FindPlayer(playerName), ObjectId(), message);
}

int ExampleKernel::SendCustomMessage(const ObjectId& from, const ObjectId& to, const IVarList& message) {
    if (!Exists(to)) return 0;
    // Queued, not run at once: the answer of a look is sent from inside the
    // request's handler, as it would be between two servers.
    pending_.push_back({from, to, CVarList(message)});
    // 1 means only queued; from is not checked and to need not be a player.
    return 1;
}
