/*
 * Names, formats and keeps the world's traffic entries. TrafficLog::Add numbers and counts every
 * entry and shows it to the observer. It keeps entries in entries_, which turns into a ring once
 * it reaches limit_, with head_ marking the oldest slot. Entries, SetLimit and Print go through
 * Unwind, which rotates the ring back into logging order before anything reads or trims it.
 * FormatTraffic turns one entry into a line whose fields depend on its kind, with Party naming
 * each end.
 */
#include "host/Traffic.h"

#include <algorithm>
#include <iterator>
#include <utility>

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
    // Reached only for a value outside the enumerators.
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
        case TrafficKind::Refused:
        case TrafficKind::Dropped:
            // Route none marks a client message or system information rather than a player
            // message, so only the target is shown.
            if (entry.route == kRouteNone) {
                line += " client " + Party(entry.toName, entry.toServer) + " " + FormatVarList(entry.list);
            } else {
                line += " route " + FormatListInt(entry.route) + " " + Party(entry.fromName, entry.fromServer) +
                        " -> " + Party(entry.toName, entry.toServer) + " " + FormatVarList(entry.list);
            }
            break;
        case TrafficKind::Login:
        case TrafficKind::Logout:
            line += " " + Party(entry.toName, entry.toServer);
            break;
        // Sent, Stored and Delivered entries all print as a routed player message.
        default:
            line += " route " + FormatListInt(entry.route) + " " +
                    Party(entry.fromName, entry.fromServer) + " -> " +
                    Party(entry.toName, entry.toServer) + " " + FormatVarList(entry.list);
            break;
    }
    if (!entry.note.empty()) line += " (" + entry.note + ")";
    return line;
}

void TrafficLog::Add(TrafficEntry entry) {
    // Numbering and counting happen before the limit check, so sequence and Count stay exact even
    // when nothing is kept.
    entry.sequence = ++logged_;
    ++counts_[static_cast<std::size_t>(entry.kind)];
    // With a limit of 0 the entry only reaches the observer and is then discarded.
    if (limit_ == 0) {
        if (observer_) observer_(entry);
        return;
    }
    TrafficEntry* kept = nullptr;
    if (entries_.size() < limit_) {
        entries_.push_back(std::move(entry));
        kept = &entries_.back();
    } else {
        // At the limit, the newest entry overwrites the oldest. With limit 3 holding A, B, C and
        // head 0, adding D gives D, B, C with head 1, which Unwind later turns back into B, C, D.
        kept = &entries_[head_];
        *kept = std::move(entry);
        head_ = (head_ + 1) % entries_.size();
    }
    if (observer_) observer_(*kept);
}

void TrafficLog::Unwind() const {
    if (head_ == 0) return;
    // Rotating at head_ moves the oldest entry to the front, and resetting head_ keeps the ring
    // valid for the next Add.
    std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(head_), entries_.end());
    head_ = 0;
}

const std::vector<TrafficEntry>& TrafficLog::Entries() const {
    Unwind();
    return entries_;
}

void TrafficLog::AddMessage(TrafficKind kind, const PlayerMessage& message, int toServer,
                            const std::string& note) {
    TrafficEntry entry;
    entry.kind = kind;
    // An unwanted entry still goes through Add, so it is numbered and counted, but its list and
    // names stay empty.
    if (Wanted()) {
        entry.route = message.route;
        entry.fromServer = message.fromServer;
        entry.fromName = message.fromName;
        entry.toServer = toServer;
        entry.toName = message.toName;
        // A message of this program: its room is taken in one go.
        entry.list.ReserveFor(message.message);
        entry.list.AppendList(message.message);
        entry.note = note;
    }
    Add(std::move(entry));
}

void TrafficLog::Clear() {
    entries_.clear();
    head_ = 0;
    logged_ = 0;
    std::fill(std::begin(counts_), std::end(counts_), 0);
}

void TrafficLog::SetLimit(std::size_t maxEntries) {
    // Unwinding first makes the erase below drop the oldest entries rather than whatever sits at
    // the front of the ring.
    Unwind();
    if (entries_.size() > maxEntries) {
        // Only the newest maxEntries survive, and a limit of 0 erases them all.
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(maxEntries));
    }
    limit_ = maxEntries;
}

void TrafficLog::SetObserver(std::function<void(const TrafficEntry&)> observer) {
    observer_ = std::move(observer);
}

void TrafficLog::Print(std::ostream& out) const {
    for (const TrafficEntry& entry : Entries()) out << FormatTraffic(entry) << "\n";
}

}  // namespace refhost
