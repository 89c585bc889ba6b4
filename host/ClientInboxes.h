// What each player's client received: lists sent to the client and system
// information, kept by player name across servers and logins.
#pragma once

#include <unordered_map>
#include <string>
#include <vector>

#include "CVarList.h"

namespace refhost {

// A system-information text shown to a player.
struct SysInfoMessage {
    int kind = 0;
    std::string textId;
    CVarList args;
};

class ClientInboxes {
public:
    // Keeps a copy of message in the client's inbox; the copy, valid until
    // the next message to that client or Clear.
    const CVarList& AddMessage(const std::u16string& name, const IVarList& message);
    void AddSysInfo(const std::u16string& name, SysInfoMessage info);
    // What the client received, oldest first; empty for a name that received
    // nothing. A returned inbox stays valid as long as the inboxes do.
    const std::vector<CVarList>& Messages(const std::u16string& name) const;
    const std::vector<SysInfoMessage>& SysInfo(const std::u16string& name) const;
    // Empties every inbox. The clients stay known, so that a client that
    // receives again after a Clear costs no new inbox.
    void Clear();

private:
    struct Client {
        std::vector<CVarList> messages;
        std::vector<SysInfoMessage> sysInfo;
    };
    std::unordered_map<std::u16string, Client> clients_;
};

}  // namespace refhost
