/*
 * Checks a scenario step's expected arrivals against what clients actually received, player by
 * player and in order. The nth expectation for a player is compared with that player's nth
 * arrival. Mismatch tests the kind, then the message id or text id, the info kind, the entry count
 * and each expected entry, and returns the first reason found. A final result then reports
 * anything received beyond the expectations.
 */
#include "Expectations.h"

#include <map>

#include "EntryValues.h"
#include "MessageNames.h"
#include "TrafficPrinter.h"
#include "host/ListFormat.h"

using refhost::WideToUtf8;

namespace {

constexpr std::size_t kShownValue = 80;  // longer values are cut when shown

std::string Shown(const std::string& value) {
    if (value.size() <= kShownValue) return "\"" + value + "\"";
    std::size_t cut = kShownValue;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return "\"" + value.substr(0, cut) + "...\"";
}

std::string MessageTitle(int id) {
    const std::string name = LookMessageName(id);
    return std::to_string(id) + (name.empty() ? std::string() : " " + name);
}

std::string InfoTitle(const std::string& textId) {
    const std::string name = SysInfoName(textId);
    return "system information \"" + textId + "\"" + (name.empty() ? std::string() : " (" + name + ")");
}

std::string Describe(const Arrival& arrival) {
    if (arrival.sysInfo) return InfoTitle(arrival.textId);
    // A non-empty message is described by its first entry, read as the message id.
    if (arrival.list.IsEmpty()) return "an empty message";
    return MessageTitle(arrival.list.GetInt(0));
}

std::string Describe(const ArrivalExpectation& e) {
    const std::string player = WideToUtf8(e.player);
    if (e.kind == ArrivalExpectation::Kind::SysInfo) return player + " gets " + InfoTitle(e.textId);
    return player + "'s client receives " + MessageTitle(e.messageId);
}

// Why entry `e` of the list does not match; empty when it does.
std::string EntryMismatch(const EntryExpectation& e, const Arrival& arrival) {
    const IVarList& list = arrival.list;
    // Message entries are labelled through EntryLabel with the message id; system information
    // entries are numbered as arguments.
    const std::string label =
        arrival.sysInfo ? "argument " + std::to_string(e.index)
                        : "entry " + std::to_string(e.index) + " (" + EntryLabel(list.GetInt(0), e.index) + ")";
    // A missing entry is reported before its type or value is checked.
    if (e.index >= list.GetCount()) return label + " is missing";
    const std::string type = EntryTypeName(list, e.index);
    // An empty expected type accepts any type.
    if (!e.type.empty() && type != e.type) return label + " is " + type + ", expected " + e.type;
    const std::string value = EntryValueText(list, e.index);
    // `is` and `contains` are optional, and both may apply to one entry; `is` is checked first.
    if (e.is && value != *e.is) return label + " is " + Shown(value) + ", expected " + Shown(*e.is);
    if (e.contains && value.find(*e.contains) == std::string::npos) {
        return label + " does not contain " + Shown(*e.contains) + ": " + Shown(value);
    }
    return std::string();
}

// Why the arrival does not match the expectation; empty when it does.
std::string Mismatch(const ArrivalExpectation& e, const Arrival& arrival) {
    const bool wantInfo = e.kind == ArrivalExpectation::Kind::SysInfo;
    // A mismatch in kind (message versus system information) is reported before anything else.
    if (wantInfo != arrival.sysInfo) return "got " + Describe(arrival) + " instead";
    std::size_t count = arrival.list.GetCount();
    if (wantInfo) {
        if (arrival.textId != e.textId) return "got " + Describe(arrival) + " instead";
        if (e.infoKind && *e.infoKind != arrival.infoKind) {
            return "its kind is " + std::to_string(arrival.infoKind) + ", expected " + std::to_string(*e.infoKind);
        }
    } else {
        if (arrival.list.IsEmpty() || arrival.list.GetType(0) != VARKIND_INT ||
            arrival.list.GetInt(0) != e.messageId) {
            return "got " + Describe(arrival) + " instead";
        }
        // For a message, the count excludes the id, so a list of 3 entries counts as 2.
        --count;  // the entries after the id
    }
    if (e.entryCount && *e.entryCount != count) {
        const char* what = wantInfo ? (count == 1 ? " argument" : " arguments")
                                    : (count == 1 ? " entry after the id" : " entries after the id");
        return "it has " + std::to_string(count) + what + ", expected " + std::to_string(*e.entryCount);
    }
    for (const EntryExpectation& entry : e.entries) {
        const std::string why = EntryMismatch(entry, arrival);
        if (!why.empty()) return why;
    }
    return std::string();
}

}  // namespace

std::vector<CheckResult> CheckArrivals(const StepExpectations& expect, const std::vector<Arrival>& arrivals) {
    // Arrivals are grouped by player, and `order` keeps first-arrival order for the report,
    // because the map is ordered by name.
    std::map<std::u16string, std::vector<const Arrival*>> received;
    std::vector<std::u16string> order;  // players in the order of their first arrival
    for (const Arrival& arrival : arrivals) {
        std::vector<const Arrival*>& list = received[arrival.player];
        if (list.empty()) order.push_back(arrival.player);
        list.push_back(&arrival);
    }

    std::vector<CheckResult> results;
    std::map<std::u16string, std::size_t> matched;  // expectations per player so far
    for (const ArrivalExpectation& e : expect.arrivals) {
        CheckResult result;
        result.line = e.line;
        result.expected = Describe(e);
        // The post-increment gives this expectation's index among its player's expectations; a
        // player's second expectation is compared with her second arrival.
        const std::size_t position = matched[e.player]++;
        const std::vector<const Arrival*>& list = received[e.player];
        if (position >= list.size()) {
            // A position past the received list fails, whatever the earlier expectations found.
            result.failure = position == 0 ? "nothing arrived" : "nothing more arrived";
        } else {
            result.failure = Mismatch(e, *list[position]);
        }
        result.passed = result.failure.empty();
        results.push_back(std::move(result));
    }
    // Then one check that nothing else arrived, naming the first thing that did.
    CheckResult rest;
    rest.line = expect.line;
    rest.expected = "nothing else reaches a client";
    std::size_t unexpected = 0;
    for (const std::u16string& player : order) {
        const std::vector<const Arrival*>& list = received[player];
        // Leftovers start at that player's number of expectations, so an arrival that failed an
        // expectation is not counted here again.
        for (std::size_t i = matched[player]; i < list.size(); ++i) {
            if (unexpected++ == 0) rest.failure = WideToUtf8(player) + "'s client received " + Describe(*list[i]);
        }
    }
    // Three leftovers read as the first one named "and 2 more".
    if (unexpected > 1) rest.failure += " and " + std::to_string(unexpected - 1) + " more";
    rest.passed = unexpected == 0;
    // The leftover check is always the last result, so there is one result per expectation plus
    // one.
    results.push_back(std::move(rest));
    return results;
}
