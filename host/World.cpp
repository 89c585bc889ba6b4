#include "host/World.h"

#include <utility>

#include "host/Server.h"

namespace refhost {

namespace {

const std::vector<CVarList> kNoMessages;
const std::vector<SysInfoMessage> kNoSysInfo;

}  // namespace

World::World() = default;

World::World(Server& soleServer) { servers_.push_back(&soleServer); }

World::~World() {
    // Servers go first, while the roster they report to is still whole.
    while (!ownedServers_.empty()) ownedServers_.pop_back();
}

Server& World::AddServer() {
    const int number = static_cast<int>(servers_.size()) + 1;
    ownedServers_.emplace_back(new Server(*this, number));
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
    LogTraffic(std::move(entry));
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
    LogTraffic(std::move(entry));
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

// ---------------------------------------------------------------- messages

void World::Stamp(PlayerMessage& message) {
    message.sequence = nextSequence_++;
    if (message.messageId.empty()) message.messageId = std::to_string(message.sequence);
}

void World::Enqueue(PlayerMessage message) {
    Stamp(message);
    const int toServer = message.route == kRouteLocal ? message.toServer : ServerOf(message.toName);
    LogMessage(TrafficKind::Sent, message, toServer);
    queue_.push_back(std::move(message));
}

bool World::SendPlayerMessage(PlayerMessage message) {
    if (message.route != kRouteLocal && message.route != kRouteRemote) return false;
    if (IsRouteRefused(message.route)) {
        LogMessage(TrafficKind::Refused, message, message.route == kRouteLocal ? message.toServer : 0,
                   "route refused");
        return false;
    }
    if (message.route == kRouteRemote && !IsOnline(message.toName)) return false;
    Enqueue(std::move(message));
    return true;
}

bool World::StoreMessage(PlayerMessage message) {
    message.route = kRouteStored;
    if (IsRouteRefused(kRouteStored)) {
        LogMessage(TrafficKind::Refused, message, 0, "route refused");
        return false;
    }
    PlayerEntry* player = EditPlayer(message.toName);
    if (player == nullptr) return false;
    if (player->server != 0) {
        // Online after all: handed over at the next delivery, as any message.
        Enqueue(std::move(message));
        return true;
    }
    Stamp(message);
    LogMessage(TrafficKind::Stored, message, 0);
    player->mailbox.Put(std::move(message));
    return true;
}

std::optional<PlayerMessage> World::NextStoredMessage(const std::u16string& name) {
    PlayerEntry* player = EditPlayer(name);
    if (player == nullptr) return std::nullopt;
    std::optional<PlayerMessage> message = player->mailbox.Take();
    if (message) LogMessage(TrafficKind::Delivered, *message, player->server);
    return message;
}

bool World::AcknowledgeStored(const std::u16string& name, const std::string& messageId) {
    PlayerEntry* player = EditPlayer(name);
    return player != nullptr && player->mailbox.Acknowledge(messageId);
}

std::size_t World::StoredCount(const std::u16string& name) const {
    const PlayerEntry* player = FindPlayer(name);
    return player != nullptr ? player->mailbox.Size() : 0;
}

void World::Deliver(PlayerMessage message) {
    if (message.route == kRouteLocal) {
        Server* server = GetServer(message.toServer);
        if (server == nullptr || !server->Exists(message.to)) {
            LogMessage(TrafficKind::Dropped, message, message.toServer, "target object gone");
            return;
        }
        LogMessage(TrafficKind::Delivered, message, message.toServer);
        server->ReceivePlayerMessage(message);
        return;
    }
    PlayerEntry* player = EditPlayer(message.toName);
    if (player == nullptr) {
        LogMessage(TrafficKind::Dropped, message, 0, "no such player");
        return;
    }
    if (player->server == 0) {
        if (message.route == kRouteStored) {
            LogMessage(TrafficKind::Stored, message, 0, "target logged out; kept for login");
            player->mailbox.Put(std::move(message));
        } else {
            LogMessage(TrafficKind::Dropped, message, 0, "target offline");
        }
        return;
    }
    LogMessage(TrafficKind::Delivered, message, player->server);
    GetServer(player->server)->ReceivePlayerMessage(message);
}

bool World::Step() {
    if (queue_.empty()) return false;
    PlayerMessage message = std::move(queue_.front());
    queue_.pop_front();
    const int number = message.Number();
    Deliver(std::move(message));
    for (std::size_t i = 0; i < logoutTriggers_.size(); ++i) {
        if (logoutTriggers_[i].messageNumber != number) continue;
        const std::u16string name = logoutTriggers_[i].name;
        logoutTriggers_.erase(logoutTriggers_.begin() + static_cast<std::ptrdiff_t>(i));
        Logout(name);
        break;
    }
    return true;
}

std::size_t World::RunUntilIdle(std::size_t maxDeliveries) {
    std::size_t delivered = 0;
    while (delivered < maxDeliveries && Step()) ++delivered;
    return delivered;
}

// ---------------------------------------------------------------- clients

bool World::DeliverToClient(const std::u16string& name, const IVarList& message) {
    if (!IsOnline(name)) return false;
    clients_[name].messages.emplace_back(message);
    TrafficEntry entry;
    entry.kind = TrafficKind::ClientMessage;
    entry.toName = name;
    entry.toServer = ServerOf(name);
    entry.list = message;
    LogTraffic(std::move(entry));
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
    entry.list = args;
    entry.infoKind = kind;
    entry.textId = info.textId;
    clients_[name].sysInfo.push_back(std::move(info));
    LogTraffic(std::move(entry));
    return true;
}

const std::vector<CVarList>& World::ClientInbox(const std::u16string& name) const {
    auto it = clients_.find(name);
    return it == clients_.end() ? kNoMessages : it->second.messages;
}

const std::vector<SysInfoMessage>& World::SysInfoInbox(const std::u16string& name) const {
    auto it = clients_.find(name);
    return it == clients_.end() ? kNoSysInfo : it->second.sysInfo;
}

void World::ClearInboxes() { clients_.clear(); }

// ---------------------------------------------------------------- traffic

void World::LogTraffic(TrafficEntry entry) {
    entry.sequence = traffic_.size() + 1;
    traffic_.push_back(std::move(entry));
    if (observer_) observer_(traffic_.back());
}

void World::LogMessage(TrafficKind kind, const PlayerMessage& message, int toServer,
                       const std::string& note) {
    TrafficEntry entry;
    entry.kind = kind;
    entry.route = message.route;
    entry.fromServer = message.fromServer;
    entry.fromName = message.fromName;
    entry.toServer = toServer;
    entry.toName = message.toName;
    entry.list = message.message;
    entry.note = note;
    LogTraffic(std::move(entry));
}

void World::SetTrafficObserver(std::function<void(const TrafficEntry&)> observer) {
    observer_ = std::move(observer);
}

void World::PrintTraffic(std::ostream& out) const {
    for (const TrafficEntry& entry : traffic_) out << FormatTraffic(entry) << "\n";
}

// ---------------------------------------------------------------- faults

void World::RefuseRoute(int route, bool refuse) {
    if (route >= kRouteLocal && route <= kRouteStored) refused_[route] = refuse;
}

bool World::IsRouteRefused(int route) const {
    return route >= kRouteLocal && route <= kRouteStored && refused_[route];
}

void World::LogoutAfterDelivery(int messageNumber, const std::u16string& name) {
    logoutTriggers_.push_back(LogoutTrigger{messageNumber, name});
}

}  // namespace refhost
