#include "host/World.h"

#include <algorithm>
#include <utility>

#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/store/MemoryWorldStore.h"

namespace refhost {

World::World(const WorldSettings& settings)
    : settings_(settings), store_(std::make_unique<MemoryWorldStore>(settings.maxStoredMessages)) {}

World::World(const WorldSettings& settings, std::unique_ptr<WorldStore> store)
    : settings_(settings), store_(std::move(store)) {
    if (store_ == nullptr) store_ = std::make_unique<MemoryWorldStore>(settings.maxStoredMessages);
    for (WorldStore::KnownPlayer& known : store_->KnownPlayers()) {
        if (known.name.empty() || HasPlayer(known.name)) continue;
        PlayerEntry player;
        player.name = std::move(known.name);
        player.record = known.record;
        if (known.record.ident == 0) nextRecordSerial_ = std::max(nextRecordSerial_, known.record.serial + 1);
        playerIndex_.emplace(player.name, players_.size());
        players_.push_back(std::move(player));
    }
    // Kept messages keep their ids; new ones are numbered past them.
    nextSequence_ = store_->LastMessageNumber() + 1;
}

World::World(Server& soleServer) : store_(std::make_unique<MemoryWorldStore>(settings_.maxStoredMessages)) {
    servers_.push_back(&soleServer);
}

World::~World() {
    if (store_->Durable()) {
        // Nothing that watches the world may be called while it goes.
        traffic_.SetObserver(nullptr);
        for (const std::unique_ptr<Server>& server : ownedServers_) server->SetLogObserver(nullptr);
        LogoutEveryone();
    }
    // Servers go first, while the roster they report to is still whole.
    while (!ownedServers_.empty()) ownedServers_.pop_back();
}

Server& World::AddServer() {
    // Room first, so that nothing can fail between making the server and owning it.
    servers_.reserve(servers_.size() + 1);
    auto server = std::make_unique<Server>(*this, static_cast<int>(servers_.size()) + 1);
    server->SetFloodLimit(settings_.floodLimit);
    ownedServers_.push_back(std::move(server));  // on failure `server` still owns it
    servers_.push_back(ownedServers_.back().get());
    return *servers_.back();
}

Server* World::GetServer(int number) {
    if (number < 1 || number > static_cast<int>(servers_.size())) return nullptr;
    return servers_[static_cast<std::size_t>(number - 1)];
}

// ---------------------------------------------------------------- roster

const World::PlayerEntry* World::FindPlayer(const std::u16string& name) const {
    auto it = playerIndex_.find(name);
    return it == playerIndex_.end() ? nullptr : &players_[it->second];
}

World::PlayerEntry* World::EditPlayer(const std::u16string& name) {
    return const_cast<PlayerEntry*>(FindPlayer(name));
}

bool World::HasPlayer(const std::u16string& name) const { return FindPlayer(name) != nullptr; }

bool World::IsOnline(const std::u16string& name) const { return ServerOf(name) != 0; }

int World::ServerOf(const std::u16string& name) const {
    const PlayerEntry* player = FindPlayer(name);
    return player != nullptr ? player->server : 0;
}

ObjectId World::PlayerObject(const std::u16string& name) const {
    const PlayerEntry* player = FindPlayer(name);
    return player != nullptr && player->server != 0 ? player->object : ObjectId();
}

ObjectId World::PlayerRecord(const std::u16string& name) const {
    const PlayerEntry* player = FindPlayer(name);
    return player != nullptr ? player->record : ObjectId();
}

std::vector<std::u16string> World::PlayerNames() const {
    std::vector<std::u16string> names;
    for (const PlayerEntry& player : players_) names.push_back(player.name);
    return names;
}

bool World::RegisterPlayer(const std::u16string& name, int server, const ObjectId& object) {
    if (name.empty() || HasPlayer(name) || GetServer(server) == nullptr) return false;
    PlayerEntry player;
    player.name = name;
    player.server = server;
    player.object = object;
    // Player records live outside every server: ident 0, numbered from 1.
    player.record = ObjectId(0, nextRecordSerial_);
    if (store_->AddPlayer(name, player.record) != WorldStore::Result::Ok) {
        NoteStoreFailure(server, "player " + WideToUtf8(name) + " not registered: " + StoreFailure());
        return false;
    }
    ++nextRecordSerial_;
    playerIndex_.emplace(name, players_.size());
    players_.push_back(std::move(player));
    return true;
}

std::string World::StoreFailure() const { return "store failed: " + store_->LastError(); }

void World::NoteStoreFailure(int server, const std::string& text) {
    Server* at = GetServer(server);
    if (at != nullptr) at->Note(text);
}

bool World::ObjectsForLogin(PlayerEntry& player, Server& server, SavedObject& objects) {
    if (player.unsaved != nullptr) {
        // Newer than anything in the store: the save at logout failed.
        objects = std::move(*player.unsaved);
        player.unsaved.reset();
        return true;
    }
    switch (store_->LoadObjects(player.name, objects)) {
    case WorldStore::Result::Ok:
        return true;
    case WorldStore::Result::Missing: {
        // Known, but never saved: the same bare player object CreatePlayer makes.
        server.Classes().Instantiate(server.FindClass(Server::kPlayerClass), objects.object);
        objects.object.name = player.name;
        objects.object.properties.Set("Name", TypedValue::WideStr(player.name));
        server.Note("login of " + WideToUtf8(player.name) +
                    ": no saved objects in the store; a new player object is made");
        return true;
    }
    case WorldStore::Result::Damaged:
        server.Note("login of " + WideToUtf8(player.name) + " refused: " + store_->LastError());
        return false;
    default:
        server.Note("login of " + WideToUtf8(player.name) + " refused: " + StoreFailure());
        return false;
    }
}

ObjectId World::Login(const std::u16string& name, Server& server) {
    PlayerEntry* player = EditPlayer(name);
    if (player == nullptr || player->server != 0 || GetServer(server.Number()) != &server) {
        return ObjectId();
    }
    // Made before the objects leave the store, so that giving them back
    // when memory runs out on the way needs no memory.
    auto objects = std::make_unique<SavedObject>();
    // Marked until its stored messages are out: a login that memory runs
    // out in is finished by the next Step.
    unfinishedLogins_.insert(name);
    bool taken = false;
    ObjectId id;
    try {
        taken = ObjectsForLogin(*player, server, *objects);
        if (taken) id = server.AdmitPlayer(name, *objects);
    } catch (...) {
        unfinishedLogins_.erase(name);
        if (taken) player->unsaved = std::move(objects);
        throw;
    }
    if (id.IsNull()) {
        unfinishedLogins_.erase(name);
        if (taken) SaveObjects(*player, std::move(*objects), &server);
        return id;
    }
    player->server = server.Number();
    player->object = id;
    TrafficEntry entry;
    entry.kind = TrafficKind::Login;
    entry.toName = name;
    entry.toServer = server.Number();
    traffic_.Add(std::move(entry));
    server.DeliverStoredMessages(name);
    unfinishedLogins_.erase(name);
    return id;
}

void World::MarkOffline(PlayerEntry& player) {
    const int from = player.server;
    Server* server = GetServer(from);
    TrafficEntry entry;
    // Made first, so that keeping the objects when memory runs out on the
    // way needs no memory.
    auto saved = std::make_unique<SavedObject>();
    const bool dismissed = server != nullptr && server->DismissPlayer(player.name, saved.get());
    // The roster follows the server at once; the objects' keeping and the
    // log line come after.
    player.server = 0;
    player.object = ObjectId();
    if (dismissed) {
        try {
            SaveObjects(player, std::move(*saved), server);
        } catch (...) {
            // A store that fails leaves the objects as they were; unless
            // they are kept in memory already, keep them there.
            if (player.unsaved == nullptr) player.unsaved = std::move(saved);
            throw;
        }
        if (player.unsaved != nullptr) entry.note = "objects not saved: " + StoreFailure();
    }
    entry.kind = TrafficKind::Logout;
    entry.toName = player.name;
    entry.toServer = from;
    traffic_.Add(std::move(entry));
}

void World::SaveObjects(PlayerEntry& player, SavedObject&& objects, Server* server) {
    if (store_->SaveObjects(player.name, std::move(objects)) == WorldStore::Result::Ok) {
        player.unsaved.reset();
        return;
    }
    // The store leaves the objects as they were.
    player.unsaved = std::make_unique<SavedObject>(std::move(objects));
    if (server != nullptr) {
        server->Note("objects of " + WideToUtf8(player.name) + " not saved: " + StoreFailure() +
                     "; kept in memory until this world ends");
    }
}

void World::LogoutEveryone() {
    for (PlayerEntry& player : players_) {
        const bool ownServer =
            std::any_of(ownedServers_.begin(), ownedServers_.end(),
                        [&](const std::unique_ptr<Server>& server) { return server->Number() == player.server; });
        if (player.server != 0 && ownServer) {
            MarkOffline(player);
        } else if (player.server == 0 && player.unsaved != nullptr) {
            SaveObjects(player, std::move(*player.unsaved), nullptr);
        }
    }
}

bool World::Logout(const std::u16string& name) {
    PlayerEntry* player = EditPlayer(name);
    if (player == nullptr || player->server == 0) return false;
    MarkOffline(*player);
    return true;
}

ObjectId World::MovePlayer(const std::u16string& name, Server& server) {
    if (GetServer(server.Number()) != &server || !Logout(name)) return ObjectId();
    return Login(name, server);
}

// ---------------------------------------------------------------- clients

void World::ClientOffline(const std::u16string& name, const IVarList& list, const std::string& what) {
    TrafficEntry entry;
    entry.kind = TrafficKind::Dropped;
    entry.toName = name;
    entry.list = list;
    entry.note = "client offline" + what;
    traffic_.Add(std::move(entry));
}

bool World::DeliverToClient(const std::u16string& name, const IVarList& message) {
    const int server = ServerOf(name);
    if (server == 0) {
        ClientOffline(name, message, "");
        return false;
    }
    const CVarList& received = inboxes_.AddMessage(name, message);
    TrafficEntry entry;
    entry.kind = TrafficKind::ClientMessage;
    entry.toName = name;
    entry.toServer = server;
    // The log copies the inbox's copy: a list of this program's own copies
    // faster than a module's list, and sized in one go.
    if (traffic_.Wanted()) {
        entry.list.ReserveFor(received);
        entry.list.AppendList(received);
    }
    traffic_.Add(std::move(entry));
    return true;
}

bool World::DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                           const IVarList& args) {
    if (!IsOnline(name)) {
        ClientOffline(name, args, ": sysinfo kind " + std::to_string(kind) + " \"" + textId + "\"");
        return false;
    }
    SysInfoMessage info;
    info.kind = kind;
    info.textId = textId;
    info.args = args;
    TrafficEntry entry;
    entry.kind = TrafficKind::SystemInfo;
    entry.toName = name;
    entry.toServer = ServerOf(name);
    if (traffic_.Wanted()) entry.list = args;
    entry.infoKind = kind;
    entry.textId = info.textId;
    inboxes_.AddSysInfo(name, std::move(info));
    traffic_.Add(std::move(entry));
    return true;
}

void World::ClientMessageRefused(const std::u16string& name, int server, const IVarList& message,
                                 const std::string& reason) {
    TrafficEntry entry;
    entry.kind = TrafficKind::Refused;
    entry.toName = name;
    entry.toServer = server;
    entry.list = message;
    entry.note = reason;
    traffic_.Add(std::move(entry));
}

}  // namespace refhost
