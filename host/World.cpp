#include "host/World.h"

#include <utility>

#include "host/Server.h"

namespace refhost {

World::World(const WorldSettings& settings) : settings_(settings) {}

World::World(Server& soleServer) { servers_.push_back(&soleServer); }

World::~World() {
    // Servers go first, while the roster they report to is still whole.
    while (!ownedServers_.empty()) ownedServers_.pop_back();
}

Server& World::AddServer() {
    // Room first, so that nothing can fail between making the server and owning it.
    servers_.reserve(servers_.size() + 1);
    auto server = std::make_unique<Server>(*this, static_cast<int>(servers_.size()) + 1);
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
    player.record = ObjectId(0, static_cast<std::uint32_t>(players_.size()) + 1);
    playerIndex_.emplace(name, players_.size());
    players_.push_back(std::move(player));
    return true;
}

ObjectId World::Login(const std::u16string& name, Server& server) {
    PlayerEntry* player = EditPlayer(name);
    if (player == nullptr || player->server != 0 || GetServer(server.Number()) != &server) {
        return ObjectId();
    }
    const ObjectId id = server.AdmitPlayer(name, player->saved);
    if (id.IsNull()) return id;
    player->server = server.Number();
    player->object = id;
    player->saved = SavedObject();
    TrafficEntry entry;
    entry.kind = TrafficKind::Login;
    entry.toName = name;
    entry.toServer = server.Number();
    traffic_.Add(std::move(entry));
    server.DeliverStoredMessages(name);
    return id;
}

void World::MarkOffline(PlayerEntry& player) {
    Server* server = GetServer(player.server);
    if (server != nullptr) server->DismissPlayer(player.name, &player.saved);
    TrafficEntry entry;
    entry.kind = TrafficKind::Logout;
    entry.toName = player.name;
    entry.toServer = player.server;
    player.server = 0;
    player.object = ObjectId();
    traffic_.Add(std::move(entry));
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

bool World::DeliverToClient(const std::u16string& name, const IVarList& message) {
    const int server = ServerOf(name);
    if (server == 0) return false;
    const CVarList& received = inboxes_.AddMessage(name, message);
    TrafficEntry entry;
    entry.kind = TrafficKind::ClientMessage;
    entry.toName = name;
    entry.toServer = server;
    // The log copies the inbox's copy: a list of this program's own copies
    // faster than a module's list.
    if (traffic_.Wanted()) entry.list = received;
    traffic_.Add(std::move(entry));
    return true;
}

bool World::DeliverSysInfo(const std::u16string& name, int kind, const std::string& textId,
                           const IVarList& args) {
    if (!IsOnline(name)) return false;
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

}  // namespace refhost
