/*
 * Maps each player name to an inbox of two vectors. Adding to an unknown name creates its inbox
 * through operator[], while the readers fall back to shared empty vectors, so a lookup never
 * creates one.
 */
#include "host/ClientInboxes.h"

#include <utility>

namespace refhost {

namespace {

const std::vector<CVarList> kNoMessages;
const std::vector<SysInfoMessage> kNoSysInfo;

}  // namespace

const CVarList& ClientInboxes::AddMessage(const std::u16string& name, const IVarList& message) {
    // emplace_back returns a reference into the vector, which a later message to the same client
    // may reallocate.
    return clients_[name].messages.emplace_back(message);
}

void ClientInboxes::AddSysInfo(const std::u16string& name, SysInfoMessage info) {
    clients_[name].sysInfo.push_back(std::move(info));
}

void ClientInboxes::Clear() {
    for (auto& client : clients_) {
        // clear keeps the map entries, which is what keeps inbox references from Messages and
        // SysInfo valid across a Clear.
        client.second.messages.clear();
        client.second.sysInfo.clear();
    }
}

const std::vector<CVarList>& ClientInboxes::Messages(const std::u16string& name) const {
    auto it = clients_.find(name);
    return it == clients_.end() ? kNoMessages : it->second.messages;
}

const std::vector<SysInfoMessage>& ClientInboxes::SysInfo(const std::u16string& name) const {
    auto it = clients_.find(name);
    return it == clients_.end() ? kNoSysInfo : it->second.sysInfo;
}

}  // namespace refhost
