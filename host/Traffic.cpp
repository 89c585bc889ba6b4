#include "host/Traffic.h"

#include "host/ListFormat.h"

namespace refhost {

const char* TrafficKindName(TrafficKind kind) {
    switch (kind) {
        case TrafficKind::Sent: return "sent";
        case TrafficKind::Refused: return "refused";
        case TrafficKind::Stored: return "stored";
        case TrafficKind::Delivered: return "delivered";
        case TrafficKind::Dropped: return "dropped";
        case TrafficKind::ClientMessage: return "client";
        case TrafficKind::SystemInfo: return "sysinfo";
        case TrafficKind::Login: return "login";
        case TrafficKind::Logout: return "logout";
    }
    return "?";
}

static std::string Party(const std::u16string& name, int server) {
    // A route 2 or 3 sender is known only by its server.
    if (name.empty()) return server > 0 ? "server " + FormatListInt(server) : std::string("nobody");
    std::string text = WideToUtf8(name);
    if (server > 0) text += "@" + FormatListInt(server);
    return text;
}

std::string FormatTraffic(const TrafficEntry& entry) {
    std::string line = "#" + FormatListInt(static_cast<std::int64_t>(entry.sequence)) + " " +
                       TrafficKindName(entry.kind);
    switch (entry.kind) {
        case TrafficKind::ClientMessage:
            line += " " + Party(entry.toName, entry.toServer) + " " + FormatVarList(entry.list);
            break;
        case TrafficKind::SystemInfo:
            line += " " + Party(entry.toName, entry.toServer) + " kind " +
                    FormatListInt(entry.infoKind) + " \"" + NarrowToUtf8(entry.textId) + "\" " +
                    FormatVarList(entry.list);
            break;
        case TrafficKind::Login:
        case TrafficKind::Logout:
            line += " " + Party(entry.toName, entry.toServer);
            break;
        default:
            line += " route " + FormatListInt(entry.route) + " " +
                    Party(entry.fromName, entry.fromServer) + " -> " +
                    Party(entry.toName, entry.toServer) + " " + FormatVarList(entry.list);
            break;
    }
    if (!entry.note.empty()) line += " (" + entry.note + ")";
    return line;
}

}  // namespace refhost
