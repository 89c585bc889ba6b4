/*
 * Reads a scenario XML file into a Scenario, stopping at the first mistake with a "path:line:
 * what" message. Checks throw ScenarioError from anywhere inside the reader, and ReadScenario is
 * where it is caught and turned into that text. Reader walks the root's children in three passes
 * (<Servers>, then every <Player>, then every <Step>) because players and steps check server
 * numbers and player names against what was read earlier. Attributes records which attributes each
 * element's reader asked for, so Finish can refuse any left over. Text meant for the server is
 * converted from UTF-8 to its code page as it is read.
 */
#include "ScenarioReader.h"

#include <sys/stat.h>

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>

#include "KernelWrapper.h"
#include "TextConversion.h"

namespace {

// Enough for any test world; each server loads its own copy of the module.
constexpr int kMaxServers = 16;

// A mistake in the file at a line; caught in ReadScenario.
struct ScenarioError {
    // The TinyXML row of the failing node, reported as the file line.
    int line;
    std::string what;
};

// Being [[noreturn]] lets Fail end a function that must return a value, as at the end of
// OptionalBool.
[[noreturn]] void Fail(const TiXmlNode& node, const std::string& what) { throw ScenarioError{node.Row(), what}; }

std::string Tag(const TiXmlElement& element) { return "<" + std::string(element.Value()) + ">"; }

// The attributes of one element, each read at most once; Finish refuses
// any the element does not take.
class Attributes {
public:
    // Only a reference is held: the element must outlive this object.
    explicit Attributes(const TiXmlElement& element) : element_(element) {}

    std::optional<std::string> Optional(const char* name) {
        // The name is marked used even when the attribute is absent, so an optional attribute
        // counts as taken in Finish and in the list TakesWhat gives.
        used_.insert(name);
        const char* value = element_.Attribute(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }

    std::string Required(const char* name) {
        std::optional<std::string> value = Optional(name);
        if (!value) Fail(element_, Tag(element_) + " needs the attribute " + name);
        return *value;
    }

    // A whole decimal number within [min, max].
    int Number(const std::string& text, const char* name, int min, int max) {
        int value = 0;
        const char* end = text.data() + text.size();
        // from_chars skips no spaces and takes no '+', so " 3" and "+3" fail; `ptr != end` catches
        // trailing text such as "3x"; a value beyond int gives an error code and is reported as
        // not a whole number.
        const auto result = std::from_chars(text.data(), end, value);
        if (text.empty() || result.ec != std::errc() || result.ptr != end) {
            Fail(element_, "the " + std::string(name) + " of " + Tag(element_) + " is \"" + text +
                               "\", not a whole number");
        }
        // Both bounds are inclusive.
        if (value < min || value > max) {
            Fail(element_, "the " + std::string(name) + " of " + Tag(element_) + " is " + text + ", outside " +
                               std::to_string(min) + " to " + std::to_string(max));
        }
        return value;
    }

    int RequiredNumber(const char* name, int min, int max) { return Number(Required(name), name, min, max); }

    std::optional<int> OptionalNumber(const char* name, int min, int max) {
        const std::optional<std::string> text = Optional(name);
        if (!text) return std::nullopt;
        return Number(*text, name, min, max);
    }

    std::optional<bool> OptionalBool(const char* name) {
        const std::optional<std::string> text = Optional(name);
        if (!text) return std::nullopt;
        // Only the exact lowercase words are accepted; "True" or "1" fail.
        if (*text == "true") return true;
        if (*text == "false") return false;
        Fail(element_, "the " + std::string(name) + " of " + Tag(element_) + " is \"" + *text +
                           "\"; write true or false");
    }

    // Must run after every Optional or Required call for the element; an attribute asked for later
    // would already have been refused as unknown.
    void Finish() const {
        for (const TiXmlAttribute* a = element_.FirstAttribute(); a != nullptr; a = a->Next()) {
            if (used_.count(a->Name()) == 0) {
                Fail(element_, Tag(element_) + " has no attribute " + a->Name() + TakesWhat());
            }
        }
    }

private:
    std::string TakesWhat() const {
        if (used_.empty()) return " (it takes none)";
        std::string list;
        // The names come from a std::set, so they are listed in sorted order, each once.
        for (const std::string& name : used_) list += (list.empty() ? "" : ", ") + name;
        return " (it takes " + list + ")";
    }

    const TiXmlElement& element_;
    std::set<std::string> used_;
};

// The child elements of an element; text inside it is a mistake, comments are not.
std::vector<const TiXmlElement*> Children(const TiXmlElement& parent) {
    std::vector<const TiXmlElement*> children;
    // Elements are collected, text nodes fail, and every other kind of node, such as a comment, is
    // skipped.
    for (const TiXmlNode* node = parent.FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (const TiXmlElement* element = node->ToElement()) {
            children.push_back(element);
        } else if (node->ToText() != nullptr) {
            Fail(*node, "text is not expected inside " + Tag(parent));
        }
    }
    return children;
}

std::u16string Wide(const std::string& utf8) { return Utf8ToWideText(utf8.c_str()); }
// Narrow text as the server holds it: its code page.
std::string ServerText(const std::string& utf8) { return ToNarrowText(Wide(utf8), 0); }

// Inline player data: a copy whose attribute values are in the server's
// code page, as the data loader reads them.
std::shared_ptr<const TiXmlElement> ServerCopy(const TiXmlElement& data) {
    // Clone returns a TiXmlNode, so it is cast; the shared_ptr owns the copy. The walk below uses
    // an explicit stack, so deep nesting costs no recursion, and only attribute values are
    // converted: element names and text are kept as written.
    std::shared_ptr<TiXmlElement> copy(static_cast<TiXmlElement*>(data.Clone()));
    std::vector<TiXmlElement*> pending{copy.get()};
    while (!pending.empty()) {
        TiXmlElement* element = pending.back();
        pending.pop_back();
        for (TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
            a->SetValue(ServerText(a->Value()));
        }
        for (TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            pending.push_back(child);
        }
    }
    return copy;
}

// The type names an <Entry type> may give; any other fails in ReadEntry.
const char* const kEntryTypes[] = {"int", "int64", "float", "string", "wide", "object", "userdata"};

class Reader {
public:
    explicit Reader(Scenario& scenario) : scenario_(scenario) {}

    void Read(const TiXmlElement& root) {
        if (std::string(root.Value()) != "Scenario") Fail(root, "the document is " + Tag(root) + ", not <Scenario>");
        Attributes attributes(root);
        scenario_.title = attributes.Optional("title").value_or(std::string());
        attributes.Finish();

        const std::vector<const TiXmlElement*> children = Children(root);
        // Servers first: players and steps refer to them.
        for (const TiXmlElement* child : children) {
            if (std::string(child->Value()) != "Servers") continue;
            if (scenario_.servers != 0) Fail(*child, "a second <Servers>; the scenario has one");
            Attributes servers(*child);
            scenario_.servers = servers.RequiredNumber("count", 1, kMaxServers);
            servers.Finish();
            // Children also fails on text inside, so <Servers> must hold neither elements nor
            // text.
            if (!Children(*child).empty()) Fail(*child, "<Servers> holds nothing");
        }
        if (scenario_.servers == 0) Fail(root, "<Scenario> needs <Servers count=\"N\"/>");
        for (const TiXmlElement* child : children) {
            // All players are read before any step, so a step may name a player declared further
            // down the file.
            if (std::string(child->Value()) == "Player") ReadPlayer(*child);
        }
        // Unknown elements are reported only in this pass, so a mistake in any <Player> is
        // reported first, even one below an unknown element.
        for (const TiXmlElement* child : children) {
            const std::string name = child->Value();
            if (name == "Step") {
                ReadStep(*child);
            } else if (name != "Servers" && name != "Player") {
                Fail(*child, "unknown element " + Tag(*child) + " in <Scenario> (it holds <Servers>, <Player> and <Step>)");
            }
        }
        if (scenario_.steps.empty()) Fail(root, "the scenario has no <Step>");
    }

private:
    void ReadPlayer(const TiXmlElement& element) {
        Attributes attributes(element);
        PlayerSetup player;
        player.line = element.Row();
        const std::string name = attributes.Required("name");
        player.name = Wide(name);
        // Checked after conversion, so the name must be non-empty as wide text.
        if (player.name.empty()) Fail(element, "a player's name cannot be empty");
        // Only players read earlier are searched, so the second declaration is the one reported.
        if (FindPlayer(player.name) != nullptr) Fail(element, "the player " + name + " is declared twice");
        // The number of servers is already known, so 1 to that count is the valid range.
        player.server = attributes.RequiredNumber("server", 1, scenario_.servers);
        player.online = attributes.OptionalBool("online").value_or(true);
        player.file = attributes.Optional("file").value_or(std::string());
        player.note = attributes.Optional("note").value_or(std::string());
        attributes.Finish();
        for (const TiXmlElement* child : Children(element)) {
            if (std::string(child->Value()) != "Object") {
                Fail(*child, "unknown element " + Tag(*child) + " in <Player> (it holds one <Object>)");
            }
            if (player.data != nullptr) Fail(*child, "a second <Object> for " + name);
            // A file and an inline <Object> are exclusive; a player with a file and no <Object>
            // passes.
            if (!player.file.empty()) Fail(*child, "the player " + name + " has a file and an <Object>; give one");
            player.data = ServerCopy(*child);
        }
        scenario_.players.push_back(std::move(player));
    }

    void ReadStep(const TiXmlElement& element) {
        Attributes attributes(element);
        Step step;
        step.line = element.Row();
        step.title = attributes.Required("title");
        attributes.Finish();
        for (const TiXmlElement* child : Children(element)) {
            // Once <Expect> is read, any later child, including a second <Expect>, fails.
            if (step.expect) Fail(*child, "<Expect> ends a step; put " + Tag(*child) + " before it");
            if (std::string(child->Value()) == "Expect") {
                step.expect = ReadExpect(*child);
            } else {
                step.actions.push_back(ReadAction(*child));
            }
        }
        // A step holding only <Expect> fails here.
        if (step.actions.empty()) Fail(element, "the step does nothing; give it an action");
        scenario_.steps.push_back(std::move(step));
    }

    Action ReadAction(const TiXmlElement& element) {
        // Element names are matched exactly, case included, against this table.
        static const std::pair<const char*, ActionKind> kActions[] = {
            {"LookEquips", ActionKind::LookEquips},
            {"LookItem", ActionKind::LookItem},
            {"LookBuff", ActionKind::LookBuff},
            {"LookVip", ActionKind::LookVip},
            {"Login", ActionKind::Login},
            {"Logout", ActionKind::Logout},
            {"Move", ActionKind::Move},
            {"RefuseRoute", ActionKind::RefuseRoute},
            {"AllowRoute", ActionKind::AllowRoute},
            {"RefuseItem", ActionKind::RefuseItem},
            {"RefuseAllItems", ActionKind::RefuseAllItems},
            {"AllowItems", ActionKind::AllowItems},
            {"RefuseSysInfo", ActionKind::RefuseSysInfo},
            {"AllowSysInfo", ActionKind::AllowSysInfo},
            {"LogoutAfterDelivery", ActionKind::LogoutAfterDelivery},
        };
        const std::string name = element.Value();
        const auto* found = std::find_if(std::begin(kActions), std::end(kActions),
                                         [&](const auto& entry) { return name == entry.first; });
        if (found == std::end(kActions)) Fail(element, "unknown element " + Tag(element) + " in <Step>");
        Action action;
        action.line = element.Row();
        action.kind = found->second;
        Attributes attributes(element);
        // Each kind reads only its own attributes, so the Finish call after the switch refuses any
        // the kind does not take, such as a server on <Logout>.
        switch (action.kind) {
            case ActionKind::LookItem:
                action.itemId = ServerText(attributes.Required("item"));
                // Falls through so that an item look also reads the player and the looked-at name.
                [[fallthrough]];
            case ActionKind::LookEquips:
            case ActionKind::LookBuff:
            case ActionKind::LookVip:
                action.player = DeclaredPlayer(element, attributes.Required("player"));
                // "at" is not checked against the players, so a step can look at a name nobody
                // declared.
                action.looked = Wide(attributes.Required("at"));  // anybody, declared or not
                break;
            case ActionKind::Login:
            case ActionKind::Move:
                action.player = DeclaredPlayer(element, attributes.Required("player"));
                action.server = attributes.RequiredNumber("server", 1, scenario_.servers);
                break;
            case ActionKind::Logout:
                action.player = DeclaredPlayer(element, attributes.Required("player"));
                break;
            case ActionKind::RefuseRoute:
            case ActionKind::AllowRoute:
                action.route = attributes.RequiredNumber("route", 1, 3);
                break;
            case ActionKind::RefuseItem:
                action.player = DeclaredPlayer(element, attributes.Required("player"));
                action.itemId = ServerText(attributes.Required("item"));
                break;
            case ActionKind::RefuseAllItems:
            case ActionKind::AllowItems:
            case ActionKind::RefuseSysInfo:
            case ActionKind::AllowSysInfo:
                action.server = attributes.RequiredNumber("server", 1, scenario_.servers);
                break;
            case ActionKind::LogoutAfterDelivery:
                // Any int is accepted as the message id.
                action.messageId = attributes.RequiredNumber("message", INT32_MIN, INT32_MAX);
                action.player = DeclaredPlayer(element, attributes.Required("player"));
                break;
        }
        attributes.Finish();
        if (!Children(element).empty()) Fail(element, Tag(element) + " holds nothing");
        return action;
    }

    StepExpectations ReadExpect(const TiXmlElement& element) {
        // A temporary Attributes that is asked for nothing, so any attribute on <Expect> fails
        // with "(it takes none)".
        Attributes(element).Finish();
        StepExpectations expect;
        expect.line = element.Row();
        for (const TiXmlElement* child : Children(element)) {
            const std::string name = child->Value();
            ArrivalExpectation arrival;
            arrival.line = child->Row();
            Attributes attributes(*child);
            // The player is read before the element name is checked, so an unknown element without
            // a declared player fails on the player first.
            arrival.player = DeclaredPlayer(*child, attributes.Required("player"));
            // Client message entries count from 1 because entry 0 is the message id; information
            // arguments count from 0.
            std::size_t firstIndex = 1;
            if (name == "Client") {
                arrival.kind = ArrivalExpectation::Kind::ClientMessage;
                arrival.messageId = attributes.RequiredNumber("id", INT32_MIN, INT32_MAX);
            } else if (name == "SysInfo") {
                arrival.kind = ArrivalExpectation::Kind::SysInfo;
                arrival.textId = attributes.Required("id");
                arrival.infoKind = attributes.OptionalNumber("kind", INT32_MIN, INT32_MAX);
                firstIndex = 0;
            } else {
                Fail(*child, "unknown element " + Tag(*child) + " in <Expect> (it holds <Client> and <SysInfo>)");
            }
            // Up to 1 << 20 (1048576) entries.
            if (const std::optional<int> count = attributes.OptionalNumber("entries", 0, 1 << 20)) {
                arrival.entryCount = static_cast<std::size_t>(*count);
            }
            attributes.Finish();
            std::size_t next = firstIndex;
            for (const TiXmlElement* entry : Children(*child)) {
                arrival.entries.push_back(ReadEntry(*entry, *child, next));
                // An entry without an index takes the place after the previous one: with no index,
                // index="4", then no index, a <Client>'s entries fall at 1, 4 and 5.
                next = arrival.entries.back().index + 1;
            }
            expect.arrivals.push_back(std::move(arrival));
        }
        return expect;
    }

    // An <Entry> of a <Client> or <SysInfo>; `next` is its place unless it says.
    EntryExpectation ReadEntry(const TiXmlElement& element, const TiXmlElement& parent, std::size_t next) {
        if (std::string(element.Value()) != "Entry") {
            Fail(element, "unknown element " + Tag(element) + " in " + Tag(parent) + " (it holds <Entry>)");
        }
        Attributes attributes(element);
        EntryExpectation entry;
        entry.line = element.Row();
        entry.index = next;
        if (const std::optional<int> index = attributes.OptionalNumber("index", 0, 1 << 20)) {
            // Entry 0 of a client message is its id and cannot be expected here.
            if (*index == 0 && std::string(parent.Value()) == "Client") {
                Fail(element, "the entries of <Client> count from 1: entry 0 is the message id");
            }
            // An index may skip ahead but not go back or repeat: after entry 3, `next` is 4, so
            // index="3" fails.
            if (static_cast<std::size_t>(*index) < next) {
                Fail(element, "index " + std::to_string(*index) + " comes after entry " + std::to_string(next - 1) +
                                  "; entries go in order");
            }
            entry.index = static_cast<std::size_t>(*index);
        }
        entry.type = attributes.Optional("type").value_or(std::string());
        if (!entry.type.empty() && std::find(std::begin(kEntryTypes), std::end(kEntryTypes), entry.type) ==
                                       std::end(kEntryTypes)) {
            Fail(element, "unknown entry type \"" + entry.type +
                              "\" (the types are int, int64, float, string, wide, object and userdata)");
        }
        entry.is = attributes.Optional("is");
        entry.contains = attributes.Optional("contains");
        // The value checks are exclusive; giving neither checks only the place and, when given,
        // the type.
        if (entry.is && entry.contains) Fail(element, "<Entry> takes is or contains, not both");
        attributes.Finish();
        if (!Children(element).empty()) Fail(element, "<Entry> holds nothing");
        return entry;
    }

    // A linear search over the players read so far.
    const PlayerSetup* FindPlayer(const std::u16string& name) const {
        for (const PlayerSetup& player : scenario_.players) {
            if (player.name == name) return &player;
        }
        return nullptr;
    }

    // Returns the name converted to wide text, failing unless a player by that name is already
    // declared.
    std::u16string DeclaredPlayer(const TiXmlElement& element, const std::string& name) {
        const std::u16string wide = Wide(name);
        if (FindPlayer(wide) == nullptr) Fail(element, "no <Player> is named " + name);
        return wide;
    }

    Scenario& scenario_;
};

// Why a file cannot be read at all; empty when it can.
std::string WhyNotAFile(const std::string& path) {
    // stat follows links; telling a missing path from a folder gives a clearer message than the
    // XML loader would.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "not found";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return std::string();
}

// Takes the name by value so it can be lowercased: "UTF-8", "utf8" and an empty encoding all count
// as UTF-8.
bool IsUtf8Name(std::string encoding) {
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8";
}

}  // namespace

bool ReadScenario(const std::string& path, Scenario& scenario, std::string& error) {
    const std::string notAFile = WhyNotAFile(path);
    if (!notAFile.empty()) {
        error = path + ": " + notAFile;
        return false;
    }
    TiXmlDocument document;
    if (!LoadXmlFile(document, path)) {
        // When the document records a parse error, its row, at least 1, and description are
        // reported; otherwise the load failed without one.
        error = document.Error() ? path + ":" + std::to_string(std::max(document.ErrorRow(), 1)) +
                                       ": not well-formed XML (" + document.ErrorDesc() + ")"
                                 : path + ": cannot be read (unreadable, or nested too deeply)";
        return false;
    }
    // Reset before reading, so nothing from an earlier scenario remains; on a later failure the
    // partly filled scenario is kept and only the return value tells it is incomplete.
    scenario = Scenario();
    scenario.file = path;
    try {
        // Every top-level declaration is checked before the root is read.
        for (const TiXmlNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
            const TiXmlDeclaration* declaration = node->ToDeclaration();
            if (declaration != nullptr && !IsUtf8Name(declaration->Encoding())) {
                Fail(*node, "the file says it is " + std::string(declaration->Encoding()) +
                                "; scenario files are UTF-8");
            }
        }
        const TiXmlElement* root = document.RootElement();
        if (root == nullptr) throw ScenarioError{1, "no <Scenario> element"};
        Reader(scenario).Read(*root);
    } catch (const ScenarioError& e) {
        // For a mistake at row 12 of a.xml this gives "a.xml:12: " and the message.
        error = path + ":" + std::to_string(e.line) + ": " + e.what;
        return false;
    }
    return true;
}
