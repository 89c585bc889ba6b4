/*
 * Plays one scenario against an in-process world. Run builds the servers, loads the look module
 * into each and creates or restores the players, then plays each step's actions in order, pumping
 * the world until it is idle after each one. Every traffic entry the world reports passes through
 * Observe, which prints it and, for client messages and system information, keeps it as an
 * arrival. A step's expectations are checked only against the arrivals gathered since that step
 * began. Action failures, a world that would not come to rest and check results all go through
 * Record, which counts them and keeps the first failure; Finish turns those counts into the
 * summary and the exit status.
 */
#include "ScenarioRun.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ExampleWorld.h"
#include "Expectations.h"
#include "MessageNames.h"
#include "TrafficPrinter.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"
#include "look/LookProtocol.h"

using namespace refhost;

namespace {

// Converts wide text such as player names for the byte streams and the printed descriptions.
std::string Utf8(const std::u16string& text) { return WideToUtf8(text); }

// A non-empty start.error means the library could not be loaded at all. Otherwise it loaded but
// did not start, and Problem() is copied to err indented by two spaces, one line at a time.
bool LoadModule(Server& server, const std::string& path, std::ostream& err) {
    const LibraryStart start = server.StartModuleLibrary(path);
    if (start.Ok()) return true;
    if (!start.error.empty()) {
        err << "lookhost: cannot load the look module on server " << server.Number() << ": " << start.error << "\n";
        return false;
    }
    err << "lookhost: the look module did not start on server " << server.Number() << "\n";
    std::istringstream problem(start.Problem());
    for (std::string line; std::getline(problem, line);) err << "  " << line << "\n";
    return false;
}

// The action in words, for faults and failures.
std::string Describe(const Action& a) {
    const std::string player = Utf8(a.player);
    const std::string looked = Utf8(a.looked);
    switch (a.kind) {
        case ActionKind::LookEquips: return player + " looks at " + looked + "'s equipment";
        case ActionKind::LookItem: return player + " looks at " + looked + "'s item " + NarrowToUtf8(a.itemId);
        case ActionKind::LookBuff: return player + " looks at " + looked + "'s charge item buff";
        case ActionKind::LookVip: return player + " looks at " + looked + "'s VIP level";
        case ActionKind::Login: return player + " logs in on server " + std::to_string(a.server);
        case ActionKind::Logout: return player + " logs out";
        case ActionKind::Move: return player + " moves to server " + std::to_string(a.server);
        case ActionKind::RefuseRoute: return "route " + std::to_string(a.route) + " refuses every send";
        case ActionKind::AllowRoute: return "route " + std::to_string(a.route) + " sends again";
        case ActionKind::RefuseItem:
            return "ItemBaseSystem refuses to describe " + player + "'s item " + NarrowToUtf8(a.itemId);
        case ActionKind::RefuseAllItems:
            return "ItemBaseSystem on server " + std::to_string(a.server) + " refuses to describe any item";
        case ActionKind::AllowItems:
            return "ItemBaseSystem on server " + std::to_string(a.server) + " describes every item again";
        case ActionKind::RefuseSysInfo:
            return "SysInfoSystem on server " + std::to_string(a.server) + " refuses to show information";
        case ActionKind::AllowSysInfo:
            return "SysInfoSystem on server " + std::to_string(a.server) + " shows information again";
        case ActionKind::LogoutAfterDelivery: {
            // A message number without a known name gets no parenthesis, e.g. "Ann logs out right
            // after the next message 7 is delivered".
            const std::string name = LookMessageName(a.messageId);
            return player + " logs out right after the next message " + std::to_string(a.messageId) +
                   (name.empty() ? std::string() : " (" + name + ")") + " is delivered";
        }
    }
    // Reached only for a kind value outside the enumerators, so that every path returns a string.
    return std::string();
}

// The first object under `root` (itself excluded) whose "WorldUID" is
// itemId; the null id when none.
ObjectId FindItem(Server& server, const ObjectId& root, const std::string& itemId) {
    // Breadth-first walk. The root is queued, but only the children of each visited object are
    // compared, so the root itself never matches. Ids that no longer resolve to an object are
    // skipped.
    std::deque<ObjectId> pending{root};
    while (!pending.empty()) {
        const GameObject* object = server.FindObject(pending.front());
        pending.pop_front();
        if (object == nullptr) continue;
        for (const ObjectId& child : object->children) {
            // Matches on the attribute's value, not on the id. When two objects share a WorldUID,
            // the one nearer the root wins.
            if (itemId == server.QueryAttrString(child, "WorldUID")) return child;
            pending.push_back(child);
        }
    }
    return ObjectId();
}

// The state of one run, made and played once by RunScenario. It holds references to the scenario,
// options, presentation and streams, so these must outlive it.
class Run {
public:
    Run(const Scenario& scenario, const WorldOptions& options, const RunPresentation& presentation,
        std::ostream& out, std::ostream& err)
        : scenario_(scenario), options_(options), presentation_(presentation), out_(out), err_(err) {}

    // The printer is made before the observer is set because Observe writes through it. The
    // observer is installed only after BuildWorld, so the traffic of building is not printed
    // through it. It is cleared before Finish, so nothing the world does afterwards reaches the
    // printer or the arrivals.
    int Play() {
        if (!BuildWorld()) return 1;
        printer_ = options_.json ? MakeJsonPrinter(out_) : MakeTextPrinter(out_);
        if (!options_.json) PrintHeading();
        world_->SetTrafficObserver([this](const TrafficEntry& entry) { Observe(entry); });
        PlayKeptMessages();
        // Steps are numbered from 1, because 0 is used for the kept messages.
        for (std::size_t i = 0; i < scenario_.steps.size(); ++i) PlayStep(static_cast<int>(i) + 1, scenario_.steps[i]);
        world_->SetTrafficObserver(nullptr);
        return Finish();
    }

private:
    bool BuildWorld() {
        std::string error;
        world_ = MakeWorld(options_.storePath, error);
        if (world_ == nullptr) {
            err_ << "lookhost: " << error << "\n";
            return false;
        }
        // Taken before any server is added, so it counts only the players that the store already
        // held.
        knownAtStart_ = world_->PlayerNames().size();
        for (int i = 0; i < scenario_.servers; ++i) servers_.push_back(&world_->AddServer());
        for (Server* server : servers_) {
            if (!LoadModule(*server, options_.modulePath, err_)) return false;
        }
        bool built = true;
        for (Server* server : servers_) {
            // The && stops at the first failure: no further class declaration or player creation
            // is tried, and error keeps that first failure's message.
            built = built && DeclareExampleClasses(*server, options_.examplesDir, error);
        }
        for (const PlayerSetup& player : scenario_.players) {
            // A player the store knows, declared logged out, stays so: what
            // was stored for her waits for her login in a step.
            if (!player.online && world_->HasPlayer(player.name)) continue;
            // player.server is 1-based, so server 2 is servers_[1]. ReadScenario has checked that
            // every server referred to is declared.
            Server& server = *servers_[static_cast<std::size_t>(player.server) - 1];
            // A player without a file is made from the data given inline in the scenario;
            // otherwise her data file is loaded.
            built = built && (player.file.empty() ? MakeExamplePlayer(server, player.name, player.data.get(), error)
                                                  : LoadExamplePlayer(server, player.name, player.file, error));
        }
        if (!built) {
            err_ << "lookhost: cannot build the world from the examples: " << error << "\n";
            return false;
        }
        // A second pass, run only once every player has been built: the players declared logged
        // out are logged out here.
        for (const PlayerSetup& player : scenario_.players) {
            if (!player.online) world_->Logout(player.name);
        }
        return true;
    }

    void PrintHeading() {
        // Uses the first server, so at least one server must have been added.
        out_ << presentation_.heading << "\n"
             << "  world from " << servers_.front()->GetResourcePath() << " (classes/*.xml, players/*.xml)\n";
        const auto named = [](const PlayerSetup& player) {
            return Utf8(player.name) + (player.note.empty() ? std::string() : " (" + player.note + ")");
        };
        // Online players are listed per server in declaration order, e.g. "server 2: Ann (the
        // looker), Bob", or "no players" for an empty server. Logged-out players follow, one line
        // each.
        for (int number = 1; number <= scenario_.servers; ++number) {
            std::string names;
            for (const PlayerSetup& player : scenario_.players) {
                if (player.online && player.server == number) names += (names.empty() ? "" : ", ") + named(player);
            }
            out_ << "  server " << number << ": " << (names.empty() ? std::string("no players") : names) << "\n";
        }
        for (const PlayerSetup& player : scenario_.players) {
            if (!player.online) out_ << "  " << Utf8(player.name) << ": logged out\n";
        }
        if (!options_.storePath.empty()) {
            out_ << "  players kept in " << options_.storePath << " (" << knownAtStart_ << " known from earlier runs)\n";
        }
    }

    // Messages an earlier run stored for players online from the start were
    // raised at their logins while the world was built (silently, as the
    // logins are). They and what they set off are shown as step 0, so that
    // the first step does not receive them unannounced.
    void PlayKeptMessages() {
        // Anything other than login or logout traffic counts as raised by the kept messages.
        const auto raised = [](const TrafficEntry& entry) {
            return entry.kind != TrafficKind::Login && entry.kind != TrafficKind::Logout;
        };
        const std::vector<TrafficEntry>& built = world_->Traffic();
        // Step 0 is shown only when messages are still queued or the build produced traffic other
        // than logins and logouts.
        if (world_->PendingCount() == 0 && std::none_of(built.begin(), built.end(), raised)) return;
        printer_->Step(0, "what earlier runs stored for the players online from the start");
        for (const TrafficEntry& entry : built) {
            if (raised(entry)) printer_->Traffic(entry);
        }
        // Pumped with the observer installed, so what the kept messages set off is printed and
        // added to arrivals_. PlayStep clears arrivals_ before step 1's actions, so these do not
        // count toward its checks.
        world_->RunUntilIdle();
    }

    void Observe(const TrafficEntry& entry) {
        printer_->Traffic(entry);
        // Every entry is printed, but only client messages and system information become arrivals,
        // keyed by the receiving player's name in toName.
        if (entry.kind != TrafficKind::ClientMessage && entry.kind != TrafficKind::SystemInfo) return;
        Arrival arrival;
        arrival.player = entry.toName;
        arrival.sysInfo = entry.kind == TrafficKind::SystemInfo;
        arrival.list = entry.list;
        arrival.infoKind = entry.infoKind;
        arrival.textId = entry.textId;
        arrivals_.push_back(std::move(arrival));
    }

    void PlayStep(int number, const Step& step) {
        printer_->Step(number, step.title);
        // Cleared per step, so a step's expectations see only what its own actions caused.
        arrivals_.clear();
        for (const Action& action : step.actions) {
            const std::string failure = Perform(action);
            // A failed action is recorded as a failed check carrying the action's scenario line.
            if (!failure.empty()) Record({action.line, Describe(action), false, failure});
            // Pumping after each action, not once per step, lets each action see the previous
            // one's effects. A nonzero count after RunUntilIdle means the world stopped with
            // messages left, and that too counts as a failure.
            if (world_->PendingCount() > 0) {
                world_->RunUntilIdle();
                if (world_->PendingCount() > 0) {
                    Record({action.line, Describe(action), false,
                            "the world did not come to rest: " + std::to_string(world_->PendingCount()) +
                                " messages still queued"});
                }
            }
        }
        if (step.expect) {
            for (const CheckResult& result : CheckArrivals(*step.expect, arrivals_)) Record(result);
        }
    }

    // Does the action; why it could not be done, or empty.
    std::string Perform(const Action& a) {
        // Looks return Ask's result directly. Logins, logouts and moves return early with empty
        // text on success. Only the kinds that break out of the switch (route, item and
        // system-information refusals and LogoutAfterDelivery) are printed as faults.
        switch (a.kind) {
            case ActionKind::LookEquips: return Ask(a, look::kClientLookEquips);
            case ActionKind::LookItem: return Ask(a, look::kClientLookItem);
            case ActionKind::LookBuff: return Ask(a, look::kClientLookBuff);
            case ActionKind::LookVip: return Ask(a, look::kClientLookVip);
            case ActionKind::Login:
                if (world_->IsOnline(a.player)) return Utf8(a.player) + " is online already" + Where(a.player);
                if (std::string why; !LoginPlayer(ServerNumbered(a.server), a.player, why)) {
                    return Utf8(a.player) + " cannot log in: " + why;
                }
                return std::string();
            case ActionKind::Logout:
                return world_->Logout(a.player) ? std::string() : Utf8(a.player) + " is not online";
            case ActionKind::Move:
                // Moving to the server she is already on is reported as a failure instead of being
                // done. A null id from MovePlayer is taken to mean she is offline.
                if (world_->ServerOf(a.player) == a.server) return Utf8(a.player) + " is there already";
                return world_->MovePlayer(a.player, ServerNumbered(a.server)).IsNull()
                           ? Utf8(a.player) + " is not online"
                           : std::string();
            case ActionKind::RefuseRoute:
            case ActionKind::AllowRoute:
                // One call serves both kinds: true refuses, false allows again.
                world_->RefuseRoute(a.route, a.kind == ActionKind::RefuseRoute);
                break;
            case ActionKind::RefuseItem: {
                // A player on no server gives a null server here, which is reported as being
                // offline.
                Server* server = world_->GetServer(world_->ServerOf(a.player));
                if (server == nullptr) return Utf8(a.player) + " is not online";
                // The item is looked for among the descendants of the player's object, by
                // WorldUID.
                const ObjectId item = FindItem(*server, server->PlayerObject(a.player), a.itemId);
                if (item.IsNull()) return Utf8(a.player) + " has no item " + NarrowToUtf8(a.itemId);
                server->StandInItemBase()->RefuseItem(item);
                break;
            }
            case ActionKind::RefuseAllItems: ServerNumbered(a.server).StandInItemBase()->RefuseAll(true); break;
            case ActionKind::AllowItems: ServerNumbered(a.server).StandInItemBase()->ClearRefusals(); break;
            case ActionKind::RefuseSysInfo: ServerNumbered(a.server).StandInSysInfo()->Refuse(true); break;
            case ActionKind::AllowSysInfo: ServerNumbered(a.server).StandInSysInfo()->Refuse(false); break;
            case ActionKind::LogoutAfterDelivery: world_->LogoutAfterDelivery(a.messageId, a.player); break;
        }
        printer_->Fault(Describe(a));
        return std::string();
    }

    // The player's client sends the look's message to the player's server.
    std::string Ask(const Action& a, int messageId) {
        Server* server = world_->GetServer(world_->ServerOf(a.player));
        if (server == nullptr) return Utf8(a.player) + " is not online";
        // The message holds the look's number and the looked-at player's name as wide text, plus
        // the item id for an item look. It is printed as the client's request before it is raised
        // on the looker's object, so the request line comes before the traffic it sets off.
        CVarList message;
        message.AddInt(messageId);
        message.AddWideStr(a.looked.c_str());
        if (a.kind == ActionKind::LookItem) message.AddString(a.itemId.c_str());
        printer_->ClientRequest(a.player, server->Number(), message);
        server->RaiseCustomMessage(server->PlayerObject(a.player), message);
        return std::string();
    }

    std::string Where(const std::u16string& player) const {
        const int server = world_->ServerOf(player);
        // Empty when ServerOf gives 0 or less, i.e. she is on no server.
        return server > 0 ? " on server " + std::to_string(server) : std::string();
    }

    // Server numbers are 1-based: number 1 is servers_[0].
    Server& ServerNumbered(int number) { return *servers_[static_cast<std::size_t>(number) - 1]; }

    void Record(const CheckResult& result) {
        // Every result counts as a check, action failures included. Only the first failed result
        // is kept, for the closing error line. Results are printed only with showChecks.
        ++checks_;
        if (!result.passed) {
            ++failed_;
            if (!firstFailure_) firstFailure_ = result;
        }
        if (presentation_.showChecks) printer_->Check(result);
    }

    int Finish() {
        RunSummary summary;
        summary.scenario = scenario_.file;
        summary.steps = static_cast<int>(scenario_.steps.size());
        summary.checks = checks_;
        summary.failed = failed_;
        summary.firstFailure = firstFailure_;
        summary.showChecks = presentation_.showChecks;
        for (const PlayerSetup& player : scenario_.players) {
            ClientCount count{player.name, world_->ClientInbox(player.name).size(),
                              world_->SysInfoInbox(player.name).size()};
            // Players whose inboxes are both empty are left out of the summary.
            if (count.messages + count.sysInfo > 0) summary.clients.push_back(count);
        }
        printer_->Summary(summary);
        if (!firstFailure_) return 0;
        // Without showChecks, unmet expectations only add a note, e.g. "does not meet 3
        // expectations" (or "1 expectation"), and the status stays 0.
        if (!presentation_.showChecks) {
            err_ << "lookhost: note: this world does not meet " << failed_ << " expectation"
                 << (failed_ == 1 ? "" : "s") << " of " << scenario_.file << "; lookhost run shows them\n";
            return 0;
        }
        // With showChecks, the first failure is printed as "FILE:LINE: expected: failure" and the
        // status is 1.
        err_ << "lookhost: " << scenario_.file << ":" << firstFailure_->line << ": " << firstFailure_->expected << ": "
             << firstFailure_->failure << "\n";
        return 1;
    }

    const Scenario& scenario_;
    const WorldOptions& options_;
    const RunPresentation& presentation_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<TrafficPrinter> printer_;
    std::vector<Arrival> arrivals_;
    std::size_t checks_ = 0;
    std::size_t failed_ = 0;
    std::optional<CheckResult> firstFailure_;
    std::size_t knownAtStart_ = 0;  // players the store knew when the world was made
    // Last, so that it goes first: its observer uses the members above. On
    // a store file, it logs everyone out and saves them as it goes.
    std::unique_ptr<World> world_;
    // Not owned. These point at servers held by world_, in the order they were added, so they are
    // valid only while world_ lives.
    std::vector<Server*> servers_;
};

}  // namespace

int RunScenario(const Scenario& scenario, const WorldOptions& options, const RunPresentation& presentation,
                std::ostream& out, std::ostream& err) {
    // Run lives only for this call, so its references never outlive the arguments.
    return Run(scenario, options, presentation, out, err).Play();
}
