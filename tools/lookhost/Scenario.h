// A scenario: a world of servers and players, and the steps played on it,
// each with what the players' clients are expected to receive. Read from
// a file by ScenarioReader, played by ScenarioRun.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TiXmlElement;

// One entry of an expected list: its place, and optionally its type and
// value. Values are compared as the JSON output writes them, texts as UTF-8.
struct EntryExpectation {
    int line = 0;
    std::size_t index = 0;         // in the list: 1 and on for a client message, 0 and on for information
    std::string type;              // "wide", "string", "int", "int64", "float", "object"; empty: any
    std::optional<std::string> is;        // the whole value
    std::optional<std::string> contains;  // a part of the value
};

// Something that reaches a player's client during a step.
struct ArrivalExpectation {
    enum class Kind { ClientMessage, SysInfo };
    int line = 0;
    Kind kind = Kind::ClientMessage;
    std::u16string player;
    int messageId = 0;                       // client messages
    std::string textId;                      // system information: "7920"
    std::optional<int> infoKind;             // system information
    std::optional<std::size_t> entryCount;   // entries after the id; the arguments of information
    std::vector<EntryExpectation> entries;
};

// What the clients receive during a step: exactly these, in this order for
// each player, and nothing else.
struct StepExpectations {
    int line = 0;
    std::vector<ArrivalExpectation> arrivals;
};

enum class ActionKind {
    LookEquips,           // player looks at `looked`
    LookItem,             // ... at the item `itemId` of `looked`
    LookBuff,
    LookVip,
    Login,                // player logs in on `server`
    Logout,               // player logs out
    Move,                 // player moves to `server`
    RefuseRoute,          // sends of `route` fail
    AllowRoute,
    RefuseItem,           // `server`'s ItemBaseSystem refuses player's item `itemId`
    RefuseAllItems,       // `server`'s ItemBaseSystem refuses every item
    AllowItems,           // ... describes every item again
    RefuseSysInfo,        // `server`'s SysInfoSystem refuses
    AllowSysInfo,
    LogoutAfterDelivery,  // player logs out right after a message `messageId` is delivered
};

struct Action {
    int line = 0;
    ActionKind kind = ActionKind::LookEquips;
    std::u16string player;
    std::u16string looked;
    std::string itemId;  // narrow text in the server's code page
    int server = 0;
    int route = 0;
    int messageId = 0;
};

struct Step {
    int line = 0;
    std::string title;
    std::vector<Action> actions;
    std::optional<StepExpectations> expect;  // none: what arrives is not checked
};

struct PlayerSetup {
    int line = 0;
    std::u16string name;
    int server = 0;      // where the player is made
    bool online = true;  // false: logged out before the first step
    std::string file;    // data file under the examples folder; empty when none
    std::shared_ptr<const TiXmlElement> data;  // inline data, texts in the server's code page; or null
    std::string note;    // shown beside the name in the run's heading
};

struct Scenario {
    std::string file;   // as given
    std::string title;
    int servers = 0;
    std::vector<PlayerSetup> players;
    std::vector<Step> steps;
};
