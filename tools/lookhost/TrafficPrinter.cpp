/*
 * Turns the events of a scenario run into output in two forms. TextPrinter writes indented
 * readable lines, and JsonPrinter writes one compact JSON object per event. Both name a message's
 * entries through EntryLabel, which matches the message id against kLayouts. In text output,
 * snapshot entries are re-laid out by IndentXml, which parses them with TinyXML and rebuilds one
 * element per line, wrapping attributes at 100 columns. JsonPrinter tags each event with the
 * number of the last Step call, so Step must come before the events it covers.
 */
#include "TrafficPrinter.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tinyxml.h>

#include "EntryValues.h"
#include "host/ListFormat.h"
#include "MessageNames.h"

using namespace refhost;

namespace {

// Labels of the entries after the id, by message.
struct EntryLayout {
    // Matched against entry 0 of a list. The first layout with this id is the one used.
    int id;
    // labels[k] names list index k+1, because index 0 is always the id.
    std::vector<const char*> labels;  // entries 1, 2, ...
    // Numbering restarts at 1 after the fixed labels. For 136, list index 3 is "item 1".
    const char* repeated;             // label of further entries ("item" -> "item 1", ...), or null
};

const EntryLayout kLayouts[] = {
    {20010, {"name"}, nullptr},
    {20011, {"name", "item id"}, nullptr},
    {150527, {"name"}, nullptr},
    {150538, {"name"}, nullptr},
    {135, {"asker"}, nullptr},
    {137, {"asker", "item id"}, nullptr},
    {1055, {"asker"}, nullptr},
    {1074, {"asker"}, nullptr},
    {136, {"looked", "snapshot"}, "item"},
    {138, {"looked", "item text", "mode"}, nullptr},
    {1056, {"looked", "buff"}, nullptr},
    {20500, {"looked", "snapshot"}, "item"},
    {20501, {"looked", "item text"}, nullptr},
    {20502, {"looked", "item text"}, nullptr},
    {101184, {"looked", "answer id", "looked", "buff"}, nullptr},
    {101191, {"VIP level"}, nullptr},
};

// An empty name gives "server 2", or "?" when the server is 0. Otherwise the result is "Alice@1",
// or plain "Alice" when the server is 0.
std::string Party(const std::u16string& name, int server) {
    if (name.empty()) {
        return server > 0 ? "server " + std::to_string(server) : std::string("?");
    }
    return WideToUtf8(name) + (server > 0 ? "@" + std::to_string(server) : std::string());
}

// For example "135", followed by a space and the name when LookMessageName knows the id.
std::string MessageTitle(int id) {
    const std::string name = LookMessageName(id);
    return std::to_string(id) + (name.empty() ? std::string() : " " + name);
}

// --- text

std::string Quoted(const std::string& utf8) { return "\"" + utf8 + "\""; }

// Strings come out quoted and numbers through the shared list formatters. User data shows only its
// byte count, never its content.
std::string TextValue(const IVarList& list, std::size_t i) {
    switch (list.GetType(i)) {
        case VARKIND_WIDESTR: return Quoted(WideToUtf8(list.GetWideStr(i)));
        case VARKIND_STRING: return Quoted(NarrowToUtf8(list.GetString(i)));
        case VARKIND_INT: return FormatListInt(list.GetInt(i));
        case VARKIND_INT64: return FormatListInt(list.GetInt64(i));
        case VARKIND_FLOAT: return FormatListFloat(list.GetFloat(i));
        case VARKIND_OBJECT: return "#" + FormatObjectIdText(list.GetObject(i));
        case VARKIND_USERDATA: {
            std::size_t size = 0;
            list.GetUserData(i, size);
            return "<" + std::to_string(size) + " bytes>";
        }
        default: return "?";
    }
}

class TextPrinter final : public TrafficPrinter {
public:
    explicit TextPrinter(std::ostream& out) : out_(out) {}

    void Step(int number, const std::string& title) override {
        out_ << "\n== " << number << ". " << title << "\n";
    }

    void ClientRequest(const std::u16string& player, int server, const IVarList& message) override {
        // Entry 0 of the message is its id; Entries prints the rest.
        out_ << "  " << Party(player, server) << " client sends " << MessageTitle(message.GetInt(0)) << "\n";
        Entries(message);
    }

    void Traffic(const TrafficEntry& e) override {
        const int id = e.list.GetInt(0);
        switch (e.kind) {
            case TrafficKind::Sent:
            case TrafficKind::Stored:
                out_ << "  " << TrafficKindName(e.kind) << " (route " << e.route << ") "
                     << Party(e.fromName, e.fromServer) << " -> " << Party(e.toName, e.toServer) << "  "
                     << MessageTitle(id) << "\n";
                Entries(e.list);
                if (e.kind == TrafficKind::Stored) {
                    // Only stored messages get this line, naming the target whose record holds the
                    // message.
                    out_ << "      (kept with " << WideToUtf8(e.toName) << "'s record until login)\n";
                }
                break;
            case TrafficKind::Delivered:
                // Delivered lines print no entries. The id appears a second time as the player
                // event number it is raised as.
                out_ << "  delivered " << Party(e.fromName, e.fromServer) << " -> " << Party(e.toName, e.toServer)
                     << "  " << MessageTitle(id) << " (raised as player event " << id << ")\n";
                break;
            case TrafficKind::Refused:
            case TrafficKind::Dropped:
                out_ << "  " << TrafficKindName(e.kind) << " " << Party(e.fromName, e.fromServer) << " -> "
                     << Party(e.toName, e.toServer) << "  " << MessageTitle(id)
                     << (e.note.empty() ? std::string() : ": " + e.note) << "\n";
                break;
            // An empty list gets the words "an empty message" in place of a title and prints no
            // entries.
            case TrafficKind::ClientMessage:
                out_ << "  client of " << Party(e.toName, e.toServer) << " receives "
                     << (e.list.IsEmpty() ? std::string("an empty message") : MessageTitle(id)) << "\n";
                Entries(e.list);
                break;
            case TrafficKind::SystemInfo: {
                // System information lists hold only arguments, so they are printed from index 0
                // with no id or message labels.
                const std::string meaning = SysInfoName(e.textId);
                out_ << "  system information to " << Party(e.toName, e.toServer) << ": \"" << e.textId << "\""
                     << (meaning.empty() ? std::string() : " (" + meaning + ")") << ", kind " << e.infoKind
                     << "\n";
                for (std::size_t i = 0; i < e.list.GetCount(); ++i) {
                    out_ << "      argument " << i << "  " << TextValue(e.list, i) << "\n";
                }
                break;
            }
            case TrafficKind::Login:
                out_ << "  " << WideToUtf8(e.toName) << " logs in on server " << e.toServer << "\n";
                break;
            case TrafficKind::Logout:
                out_ << "  " << WideToUtf8(e.toName) << " logs out of server " << e.toServer << "\n";
                break;
        }
    }

    void Fault(const std::string& what) override { out_ << "  fault: " << what << "\n"; }

    void Check(const CheckResult& check) override {
        // A failing check shows its failure text after "FAILED, ".
        out_ << "  check (line " << check.line << ") " << check.expected << ": "
             << (check.passed ? std::string("ok") : "FAILED, " + check.failure) << "\n";
    }

    void Summary(const RunSummary& summary) override {
        out_ << "\n";
        // Client counts are printed even when showChecks is false.
        for (const ClientCount& client : summary.clients) {
            out_ << WideToUtf8(client.player) << "'s client received " << Counted(client.messages, "message") << " and "
                 << Counted(client.sysInfo, "system information text") << ".\n";
        }
        if (!summary.showChecks) return;
        out_ << summary.scenario << ": " << Counted(static_cast<std::size_t>(summary.steps), "step") << ", "
             << Counted(summary.checks, "check") << ": ";
        if (summary.failed == 0) {
            out_ << "all passed\n";
        } else {
            // Relies on firstFailure being set whenever failed is non-zero.
            const CheckResult& first = *summary.firstFailure;
            out_ << summary.failed << " failed, the first at line " << first.line << ": " << first.expected << ": "
                 << first.failure << "\n";
        }
    }

private:
    // Pluralises by appending "s": 1 gives "1 step", 3 gives "3 checks", and 2 gives "2 system
    // information texts".
    static std::string Counted(std::size_t count, const std::string& thing) {
        return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
    }

    void Entries(const IVarList& list) {
        const int id = list.GetInt(0);
        // Starts at 1 because the id is already in the heading line.
        for (std::size_t i = 1; i < list.GetCount(); ++i) {
            const std::string label = EntryLabel(id, i);
            std::string padded = label;
            // Pads labels to 11 columns so values line up: "name" is followed by 7 spaces. Longer
            // labels stay as they are.
            if (padded.size() < 11) padded.resize(11, ' ');
            // Only a wide-string snapshot is expanded. Other types fall through to the one-line
            // form.
            if (label == "snapshot" && list.GetType(i) == VARKIND_WIDESTR) {
                const std::string xml = WideToUtf8(list.GetWideStr(i));
                if (xml.empty()) {
                    out_ << "      " << padded << " (empty)\n";
                    continue;
                }
                // A non-empty snapshot puts its unpadded label on its own line, with the XML below
                // it indented by 8 spaces.
                out_ << "      " << label << "\n";
                const std::string indented = IndentXml(xml);
                std::size_t start = 0;
                while (start < indented.size()) {
                    const std::size_t end = indented.find('\n', start);
                    // When no newline is left, end is npos and substr takes the rest, so the last
                    // line also gets printed.
                    out_ << "        " << indented.substr(start, end - start) << "\n";
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
                continue;
            }
            out_ << "      " << padded << " " << TextValue(list, i) << "\n";
        }
    }

    std::ostream& out_;
};

// --- JSON

using Json = nlohmann::ordered_json;

// A party as {"name", "server"}, each only when known: a sender by name is
// known only by its server, a stored message's target only by its name.
Json JsonParty(const std::u16string& name, int server) {
    Json party = Json::object();
    if (!name.empty()) party["name"] = WideToUtf8(name);
    if (server > 0) party["server"] = server;
    return party;
}

// A float as the shortest number that reads back the same; JSON has no
// number for NaN and the infinities, so they are null.
Json JsonFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    // Reuses the text output's float formatting and reads it back as a double, so both outputs
    // show the same digits.
    return std::strtod(FormatListFloat(value).c_str(), nullptr);
}

// Entries of a list from index `from` on, labelled by their role; the
// arguments of system information (from = 0) as "argument N".
Json JsonEntries(const IVarList& list, std::size_t from) {
    const int id = list.GetInt(0);
    Json entries = Json::array();
    for (std::size_t i = from; i < list.GetCount(); ++i) {
        Json entry;
        // For message lists the label comes from EntryLabel. For system information (from 0) it is
        // "argument 0", "argument 1", and so on.
        entry["label"] = from == 0 ? "argument " + std::to_string(i) : EntryLabel(id, i);
        entry["type"] = EntryTypeName(list, i);
        switch (list.GetType(i)) {
            case VARKIND_INT: entry["value"] = list.GetInt(i); break;
            case VARKIND_INT64: entry["value"] = list.GetInt64(i); break;
            case VARKIND_FLOAT: entry["value"] = JsonFloat(list.GetFloat(i)); break;
            case VARKIND_STRING:
            case VARKIND_WIDESTR:
            case VARKIND_OBJECT: entry["value"] = EntryValueText(list, i); break;
            // User data, and any type not listed above, gets a null value plus its byte size.
            default: {
                std::size_t size = 0;
                list.GetUserData(i, size);
                entry["value"] = nullptr;
                entry["size"] = size;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// "id", "name" and "entries" of a message; an empty list has no id.
void AddMessage(Json& event, const IVarList& list) {
    if (!list.IsEmpty()) {
        const int id = list.GetInt(0);
        event["id"] = id;
        event["name"] = LookMessageName(id);
    }
    // Entries always start at index 1, so the id never repeats inside "entries".
    event["entries"] = JsonEntries(list, 1);
}

class JsonPrinter final : public TrafficPrinter {
public:
    explicit JsonPrinter(std::ostream& out) : out_(out) {}

    void Step(int number, const std::string& title) override {
        // Stored before the event is built, so the step event carries its own number and later
        // events inherit it.
        step_ = number;
        Json event = Event("step");
        event["title"] = title;
        Print(event);
    }

    void ClientRequest(const std::u16string& player, int server, const IVarList& message) override {
        Json event = Event("request");
        event["from"] = JsonParty(player, server);
        AddMessage(event, message);
        Print(event);
    }

    void Traffic(const TrafficEntry& e) override {
        Json event = Event(TrafficKindName(e.kind));
        switch (e.kind) {
            case TrafficKind::Login:
            case TrafficKind::Logout:
                event["player"] = JsonParty(e.toName, e.toServer);
                break;
            case TrafficKind::SystemInfo:
                event["to"] = JsonParty(e.toName, e.toServer);
                event["id"] = e.textId;
                event["name"] = SysInfoName(e.textId);
                event["kind"] = e.infoKind;
                event["entries"] = JsonEntries(e.list, 0);
                break;
            case TrafficKind::ClientMessage:
                event["to"] = JsonParty(e.toName, e.toServer);
                AddMessage(event, e.list);
                break;
            // Covers the message kinds Sent, Stored, Delivered, Refused and Dropped, all of which
            // have a route and both parties. The note is added only when present.
            default:
                event["route"] = e.route;
                event["from"] = JsonParty(e.fromName, e.fromServer);
                event["to"] = JsonParty(e.toName, e.toServer);
                AddMessage(event, e.list);
                if (!e.note.empty()) event["note"] = e.note;
        }
        Print(event);
    }

    void Fault(const std::string& what) override {
        Json event = Event("fault");
        event["text"] = what;
        Print(event);
    }

    void Check(const CheckResult& check) override {
        Json event = Event("check");
        event["line"] = check.line;
        event["expected"] = check.expected;
        event["passed"] = check.passed;
        if (!check.passed) event["failure"] = check.failure;
        Print(event);
    }

    void Summary(const RunSummary& summary) override {
        // Unlike the text form, nothing at all is printed when showChecks is false, not even the
        // client counts.
        if (!summary.showChecks) return;
        Json event = Event("summary");
        event["scenario"] = summary.scenario;
        event["steps"] = summary.steps;
        event["checks"] = summary.checks;
        event["failed"] = summary.failed;
        if (summary.firstFailure) {
            event["firstFailure"] = {{"line", summary.firstFailure->line},
                                     {"expected", summary.firstFailure->expected},
                                     {"failure", summary.firstFailure->failure}};
        }
        Json clients = Json::array();
        for (const ClientCount& client : summary.clients) {
            clients.push_back({{"name", WideToUtf8(client.player)},
                               {"messages", client.messages},
                               {"sysinfo", client.sysInfo}});
        }
        event["clients"] = std::move(clients);
        Print(event);
    }

private:
    // Every event gets its kind and the current step (0 before any Step).
    Json Event(const std::string& kind) const {
        Json event;
        event["event"] = kind;
        event["step"] = step_;
        return event;
    }

    void Print(const Json& event) {
        // Text that is not valid UTF-8 is replaced rather than fatal.
        out_ << event.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    }

    std::ostream& out_;
    int step_ = 0;
};

}  // namespace

// Uses the first layout whose id matches. Past the fixed labels it uses the repeated label,
// counted from 1: entry 4 of 20500 has 2 fixed labels, so it is "item 2". Entry 4 of 138 has no
// repeated label and falls back to "entry 4", as does any unknown id.
std::string EntryLabel(int messageId, std::size_t index) {
    if (index == 0) return "id";
    for (const EntryLayout& layout : kLayouts) {
        if (layout.id != messageId) continue;
        if (index <= layout.labels.size()) return layout.labels[index - 1];
        if (layout.repeated != nullptr) {
            return std::string(layout.repeated) + " " + std::to_string(index - layout.labels.size());
        }
        break;
    }
    return "entry " + std::to_string(index);
}

namespace {

// Line width past which further attributes of an element move to a continuation line.
constexpr std::size_t kXmlWidth = 100;

// One element per line, its attributes wrapped onto continuation lines.
void AppendElement(const TiXmlElement& element, int depth, std::string& out) {
    // Two spaces per depth level, so depth 2 indents by 4.
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    std::string line = indent + "<" + element.Value();
    bool first = true;
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        std::string attribute;
        a->Print(nullptr, 0, &attribute);  // escaped and quoted as TinyXML writes it
        // The first attribute always stays on the element's line, however long. Later ones start a
        // new line, indented four more spaces, once the current line would pass 100 characters.
        if (!first && line.size() + 1 + attribute.size() > kXmlWidth) {
            out += line + "\n";
            line = indent + "    " + attribute;
        } else {
            line += " " + attribute;
        }
        first = false;
    }
    // An element with no children is self-closed.
    if (element.FirstChild() == nullptr) {
        out += line + " />\n";
        return;
    }
    out += line + ">\n";
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        // Only element and text children are written. Comments and other node kinds are left out.
        if (const TiXmlElement* e = child->ToElement()) {
            AppendElement(*e, depth + 1, out);
        } else if (const TiXmlText* t = child->ToText()) {
            std::string text;
            // Re-escapes the text (& becomes &amp;), since TinyXML keeps text nodes decoded.
            TiXmlBase::EncodeString(t->ValueStr(), &text);
            out += indent + "  " + text + "\n";
        }
    }
    out += indent + "</" + element.Value() + ">\n";
}

}  // namespace

std::string IndentXml(const std::string& xml) {
    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // Input that does not parse, or has no root element, is returned unchanged.
    if (document.Error() || document.RootElement() == nullptr) return xml;
    std::string text;
    AppendElement(*document.RootElement(), 0, text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The printers keep a reference to out, so the stream must outlive them.
std::unique_ptr<TrafficPrinter> MakeTextPrinter(std::ostream& out) { return std::make_unique<TextPrinter>(out); }
std::unique_ptr<TrafficPrinter> MakeJsonPrinter(std::ostream& out) { return std::make_unique<JsonPrinter>(out); }
