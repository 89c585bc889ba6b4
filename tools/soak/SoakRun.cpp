/*
 * Runs a long stream of look requests through a World of servers that each load the look module,
 * and tallies how every look ends. RunSoak checks the options, then SoakWorld::Build creates the
 * servers, starts the module on each, places the players round-robin, logs a random share out and
 * only then installs a traffic observer that feeds each log entry to CountEnding. Run alternates
 * rounds of looks with player churn and a Pump that drains the world and discards its logs, so the
 * counts come from the observer alone. The SoakResult is shared by reference between SoakWorld and
 * the caller, and PrintSoakResult formats it once Run returns.
 */
#include "SoakRun.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "CVarList.h"
#include "host/Server.h"
#include "host/World.h"
#include "look/LookProtocol.h"

using namespace refhost;

namespace {

// Indexed by the look kind that AskOne draws (0 to 3), in the same order as its message ids.
// PrintSoakResult prints requests in this order.
const char* const kLookNames[] = {"equipment", "item", "buff", "vip"};

// Resident set size of this process in MiB; 0 when it cannot be read.
double ResidentMiB() {
    // statm gives the program size, then the resident size, both in pages. 25600 resident pages of
    // 4096 bytes give 100 MiB.
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The name is plain ASCII, so widening each byte to char16_t is exact: 7 becomes u"P7".
std::u16string PlayerName(int i) {
    const std::string name = "P" + std::to_string(i);
    return std::u16string(name.begin(), name.end());
}

// Matches the WorldUID that Dress gives each player's ToolBox item, so an item look in AskOne
// names an item the target owns.
std::string ToolId(int i) { return "T-" + std::to_string(i); }

bool IsAsk(int number) {
    return number == look::kAskEquips || number == look::kAskItem || number == look::kAskBuff ||
           number == look::kAskVip;
}

bool IsAnswer(int number) {
    return number == look::kAnswerEquips || number == look::kAnswerItem || number == look::kAnswerBuff;
}

bool IsClientAnswer(int number) {
    return number == look::kClientShowEquips || number == look::kClientShowItem ||
           number == look::kClientShowItemMode1 || number == look::kClientShowBuff ||
           number == look::kClientShowVip;
}

// Where each look ends, read off the traffic log as it is written.
void CountEnding(const TrafficEntry& e, SoakResult& result) {
    // The message id is the list's first element when that element is an int. Anything else gives
    // 0, which none of the Is* sets contain.
    const int number = e.list.GetCount() > 0 && e.list.GetType(0) == VARKIND_INT ? e.list.GetInt(0) : 0;
    switch (e.kind) {
        case TrafficKind::Sent:
        case TrafficKind::Stored:
            // A look between players is counted once, under its route. An entry with a note is a
            // later hop of the same ask, and counting it would double the look.
            if (IsAsk(number) && e.note.empty()) ++result.routes[e.route];  // not a redirect
            break;
        case TrafficKind::ClientMessage:
            // Each client "show" message that is delivered ends one look as answered.
            if (IsClientAnswer(number)) ++result.endings["answered"];
            break;
        case TrafficKind::SystemInfo:
            // Every system information is tallied by text id, whether or not it also ends a look.
            ++result.told[e.textId];
            // The item look's own endings; the others follow a refusal counted there.
            if (e.textId == look::kInfoItemNotFound) ++result.endings["refused: item not found"];
            if (e.textId == look::kInfoItemNotDescribed) ++result.endings["refused: item not described"];
            break;
        case TrafficKind::Refused:
            // Only refusals of asks or answers, or those with no route, end a look. The note
            // becomes part of the key, as in "refused: flood limit".
            if (e.route == kRouteNone || IsAsk(number) || IsAnswer(number)) ++result.endings["refused: " + e.note];
            break;
        case TrafficKind::Dropped:
            // Route none: an answer (or an item look's information) for a client gone offline.
            if (e.route == kRouteNone || IsAsk(number) || IsAnswer(number)) ++result.endings["dropped: " + e.note];
            break;
        default:
            break;
    }
}

// Owns the World and refers to the caller's options and result, which must outlive it. The
// flood-clock and observer lambdas capture this, so the object must stay where it was built;
// RunSoak keeps it on the heap.
class SoakWorld {
public:
    SoakWorld(const SoakOptions& options, SoakResult& result)
        : options_(options), result_(result), random_(options.seed) {}

    // Must run before Run. It stops at the first server whose module fails and returns false with
    // error set. Servers are numbered from 1.
    bool Build(std::string& error) {
        for (int s = 0; s < options_.servers; ++s) {
            Server& server = world_.AddServer();
            // Servers read the simulated now_, not the wall clock, so flood limits depend only on
            // microsPerLook and the run repeats exactly for a given seed.
            server.SetFloodClock([this] { return now_; });
            const LibraryStart start = server.StartModuleLibrary(options_.modulePath);
            if (!start.Ok()) {
                error = "the look module did not start on server " + std::to_string(server.Number()) + ": " +
                        start.Problem();
                return false;
            }
        }
        // Round-robin placement: with 4 servers, player 5 lands on server 1 + 5 % 4 = 2.
        for (int i = 0; i < options_.players; ++i) Dress(*world_.GetServer(1 + i % options_.servers), i);
        for (int i = 0; i < options_.players; ++i) {
            // Each player gets an independent draw, so a share of 0.1 logs out about a tenth of
            // the players, not exactly a tenth.
            if (Chance(options_.offlineShare)) world_.Logout(PlayerName(i));
        }
        // The setup traffic is cleared before the observer is attached, so logins and logouts made
        // while building count as no ending.
        world_.ClearTraffic();
        world_.SetTrafficObserver([this](const TrafficEntry& e) { CountEnding(e, result_); });
        return true;
    }

    // Sends rounds of up to roundLooks asks, then churns and pumps. When nobody is online, AskOne
    // fails and the round ends early. LogInOne then brings someone back, so the loop keeps
    // progressing.
    void Run(std::ostream& progress) {
        const auto started = std::chrono::steady_clock::now();
        std::uint64_t sent = 0;
        while (sent < options_.looks) {
            for (int i = 0; i < options_.roundLooks && sent < options_.looks; ++i) {
                if (!AskOne()) break;
                ++sent;
                // RunSoak ensures reportEvery is at least one, so this modulo never divides by
                // zero.
                if (sent % options_.reportEvery == 0) {
                    char line[128];
                    std::snprintf(line, sizeof line, "  looks %10llu  rss %8.1f MiB\n",
                                  static_cast<unsigned long long>(sent), ResidentMiB());
                    progress << line << std::flush;
                }
            }
            // Players come and go while the round's messages are in flight.
            for (int c = 0; c < options_.churn; ++c) {
                LogOutOne();
                LogInOne();
            }
            // Delivers the round's messages only after the churn, so some of them meet players who
            // have just logged out or in.
            Pump();
        }
        // Everyone back: what waits for a login is delivered and answered.
        for (int i = 0; i < options_.players; ++i) {
            // Each offline player logs in on a random server. Messages stored for that player are
            // delivered at login and answered in the final Pump.
            if (!world_.IsOnline(PlayerName(i))) world_.Login(PlayerName(i), RandomServer());
        }
        Pump();
        // Measures wall time from the start of Run through the final Pump; the time Build takes is
        // not included.
        result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Adds the messages still queued in the world to those stored for each player. Balanced
        // requires this total to be zero.
        result_.pending = world_.PendingCount();
        for (int i = 0; i < options_.players; ++i) result_.pending += world_.StoredCount(PlayerName(i));
    }

private:
    // The values depend on i: i=123 gets Level 25, VIPLevel 3 and "speed+23%". Each player also
    // gets two swords, E-123-0 and E-123-1, and a pick, T-123.
    void Dress(Server& server, int i) {
        const ObjectId player = server.CreatePlayer(PlayerName(i));
        server.PutInt(player, "Level", 1 + i % 99);
        server.PutInt(player, "VIPLevel", i % 10);
        server.PutString(player, "ChargeItemBuff", "speed+" + std::to_string(i % 50) + "%");
        const ObjectId equips = server.CreateChild(player, Server::kContainerClass, u"EquipBox");
        for (int k = 0; k < 2; ++k) {
            const ObjectId item = server.CreateChild(equips, Server::kItemClass);
            server.PutWideStr(item, "Name", u"Sword");
            server.PutString(item, "WorldUID", "E-" + std::to_string(i) + "-" + std::to_string(k));
        }
        const ObjectId tools = server.CreateChild(player, Server::kContainerClass, u"ToolBox");
        const ObjectId pick = server.CreateChild(tools, Server::kItemClass);
        server.PutWideStr(pick, "Name", u"Pick");
        server.PutString(pick, "WorldUID", ToolId(i));
    }

    // One look from a random online player at another random player.
    bool AskOne() {
        // PickWhere falls back to any player when none is online, hence the check that follows.
        const int asker = PickWhere(true);
        if (!world_.IsOnline(PlayerName(asker))) return false;  // nobody online
        // Draws from players-1 values and shifts those at or above the asker by one, so nobody
        // looks at himself. With 5 players and asker 2, draws 0 to 3 map to 0, 1, 3 and 4.
        int looked = Pick(options_.players - 1);
        if (looked >= asker) ++looked;
        const int kind = Pick(4);
        CVarList message;
        const int ids[] = {look::kClientLookEquips, look::kClientLookItem, look::kClientLookBuff,
                           look::kClientLookVip};
        message.AddInt(ids[kind]);
        message.AddWideStr(PlayerName(looked).c_str());
        // Only the item look (kind 1) carries an item id: the target's own tool.
        if (kind == 1) message.AddString(ToolId(looked).c_str());
        Server& server = *world_.GetServer(world_.ServerOf(PlayerName(asker)));
        ++result_.requests[kLookNames[kind]];
        server.RaiseCustomMessage(server.PlayerObject(PlayerName(asker)), message);
        // Each look advances the simulated clock by microsPerLook, and this spacing is what the
        // servers' flood limits measure.
        now_ += std::chrono::microseconds(options_.microsPerLook);
        return true;
    }

    // One player out and one in each time, so the share of players
    // offline stays as it started.
    void LogOutOne() {
        // PickWhere may return a player in the wrong state when none is in the wanted one, so
        // LogOutOne and LogInOne check again before acting.
        const std::u16string name = PlayerName(PickWhere(true));
        if (world_.IsOnline(name)) world_.Logout(name);
    }

    void LogInOne() {
        const std::u16string name = PlayerName(PickWhere(false));
        if (!world_.IsOnline(name)) world_.Login(name, RandomServer());
    }

    // A random player who is online (or offline); any player when none is.
    int PickWhere(bool online) {
        // Starts at a random player and walks forward, wrapping around, to the first player in the
        // wanted state. After players tries it gives up and returns where it stopped.
        int player = Pick(options_.players);
        for (int tries = 0; tries < options_.players && world_.IsOnline(PlayerName(player)) != online; ++tries) {
            player = (player + 1) % options_.players;
        }
        return player;
    }

    void Pump() {
        // Calls RunUntilIdle again until it reports that no work was done, since handling one
        // message can queue more.
        while (world_.RunUntilIdle() > 0) {
        }
        // Counted as they were logged: nothing of it needs keeping.
        world_.ClearTraffic();
        // Inboxes and server logs are emptied as well, so they do not accumulate from round to
        // round.
        world_.ClearInboxes();
        for (int s = 1; s <= world_.ServerCount(); ++s) world_.GetServer(s)->ClearLog();
    }

    Server& RandomServer() { return *world_.GetServer(1 + Pick(options_.servers)); }
    // Covers 0 to count-1, so count must be at least 1. The self-avoiding draw in AskOne needs at
    // least two players, which RunSoak checks.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    // Draws from [0,1), so a share of 0 never succeeds and a share of 1 always does.
    bool Chance(double share) { return std::uniform_real_distribution<double>(0, 1)(random_) < share; }

    const SoakOptions& options_;
    SoakResult& result_;
    // Seeded from options.seed: the same seed gives the same sequence of players, kinds and churn.
    std::mt19937_64 random_;
    std::chrono::steady_clock::time_point now_{};
    World world_;
};

}  // namespace

// Sums the counts of all look kinds.
std::uint64_t SoakResult::Requests() const {
    std::uint64_t total = 0;
    for (const auto& entry : requests) total += entry.second;
    return total;
}

std::uint64_t SoakResult::Endings() const {
    std::uint64_t total = 0;
    for (const auto& entry : endings) total += entry.second;
    return total;
}

// Each check stops a loop that could not work: with one player, Pick(0) has an empty range; no
// servers means a modulo by zero in Build; a round of zero looks would never advance; reportEvery
// of 0 would divide by zero.
bool RunSoak(const SoakOptions& options, SoakResult& result, std::ostream& progress, std::string& error) {
    if (options.players < 2 || options.servers < 1 || options.roundLooks < 1 || options.reportEvery < 1) {
        error = "a soak needs two players, a server, and rounds and reports of at least one look";
        return false;
    }
    // Kept on the heap because the servers' clocks and the traffic observer hold its this pointer.
    auto world = std::make_unique<SoakWorld>(options, result);
    if (!world->Build(error)) return false;
    world->Run(progress);
    return true;
}

void PrintSoakResult(const SoakResult& result, std::ostream& out) {
    char line[160];
    // Gives a rate of 0 when no time was measured, instead of dividing by zero.
    const double rate = result.seconds > 0 ? static_cast<double>(result.Requests()) / result.seconds : 0;
    std::snprintf(line, sizeof line, "looks per second: %.0f (%llu looks in %.1f s)\n", rate,
                  static_cast<unsigned long long>(result.Requests()), result.seconds);
    out << line;
    out << "requests: " << result.Requests();
    const char* separator = " (";
    // Prints all four kinds, with 0 for any kind that was never asked.
    for (const char* name : kLookNames) {
        const auto found = result.requests.find(name);
        out << separator << name << " " << (found != result.requests.end() ? found->second : 0);
        separator = ", ";
    }
    out << ")\nrequests between players by route:";
    for (const auto& entry : result.routes) out << " " << entry.first << ": " << entry.second;
    out << "\nendings:\n";
    for (const auto& entry : result.endings) {
        std::snprintf(line, sizeof line, "  %-40s %12llu\n", entry.first.c_str(),
                      static_cast<unsigned long long>(entry.second));
        out << line;
    }
    out << "system information shown to askers:";
    for (const auto& entry : result.told) out << " \"" << entry.first << "\" " << entry.second;
    out << "\nleft in the world: " << result.pending << " messages\n";
    // The same Balanced test decides the soak's exit status.
    out << "balance: " << result.Requests() << " requests, " << result.Endings() << " endings: "
        << (result.Balanced() ? "OK" : "MISMATCH") << "\n";
}
