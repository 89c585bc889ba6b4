/*
 * Runs one numbered game server of a Redis-backed world as a long-lived process. It parses the
 * serve options, loads the look module and example classes, and registers every example player the
 * world has no record of. It then logs in the players assigned to this number and polls the inbox
 * until a signal asks it to stop. The signal handler only sets a flag, which the poll loop reads
 * between polls, so shutdown runs on the main thread. Registration and logins happen between Start
 * and MarkReady. Log and traffic observers print each line as it happens, prefixed with "server
 * N".
 */
#include "ServeCommand.h"

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ProgramDefaults.h"
#include "ExampleWorld.h"
#include "RedisAddress.h"
#include "ServerAssignment.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/redis/RedisWorld.h"

using namespace refhost;


namespace {

// Printed to out for --help, which returns 0.
const char kServeUsage[] =
    "usage: lookhost serve --server N --redis HOST:PORT [--examples DIR] [--module PATH]\n"
    "                      [--prefix PREFIX] [--max-stored N] [--lease-ms MS]\n"
    "                      [--no-flood-limit]\n"
    "\n"
    "Runs game server N of a world whose servers are separate processes that\n"
    "meet in one Redis. The server loads the look module, registers every\n"
    "player listed in DIR/servers.ini that the world does not know yet (from\n"
    "DIR/players/NAME.xml), logs in those assigned to N, and handles the\n"
    "player messages and client requests of its inbox. It logs to standard\n"
    "output. On SIGTERM or SIGINT it logs its players out, saving their\n"
    "objects, hands on what is left in its inbox, and exits.\n"
    "\n"
    "options:\n"
    "  --server N        this server's number, 1 or more (required)\n"
    "  --redis HOST:PORT the world's Redis (required)\n"
    "  --examples DIR    classes, players and servers.ini; default: the\n"
    "                    examples folder lookhost finds beside itself\n"
    "  --module PATH     the look module; default: the one lookhost finds\n"
    "                    beside itself (lookhost --help shows both)\n"
    "  --prefix PREFIX   the world's key prefix (default look)\n"
    "  --max-stored N    messages kept per offline player (default 1000)\n"
    "  --lease-ms MS     how long the server's number stays taken after the\n"
    "                    process is gone (default 3000)\n"
    "  --no-flood-limit  admit every client request (load runs); by default\n"
    "                    a client may send bursts of 20, then 10 a second,\n"
    "                    and is shown \"host.flood\" for the rest\n"
    "  --crash-after-handler ID\n"
    "                    fault injection for tests: the process kills itself\n"
    "                    (SIGKILL) right after the handlers of an inbox entry\n"
    "                    whose message number is ID ran, before the entry is\n"
    "                    recorded as handled\n"
    "\n"
    "exit status: 0 after a clean shutdown, 1 when the server could not start\n"
    "or another process took its number, 2 for a usage error.\n";

// volatile sig_atomic_t is the object type the C standard lets a signal handler write. The poll
// loop reads it between polls.
volatile sig_atomic_t g_stopRequested = 0;

void RequestStop(int) { g_stopRequested = 1; }

int UsageError(std::ostream& err, const std::string& message) {
    return CommandUsageError(err, "serve", message);
}

bool ParseCount(const std::string& text, long long max, long long& out) {
    // Accepts only decimal digits, at most 12 of them, so stoll cannot overflow and signs, spaces
    // and hex are refused. For example, "3000" passes with a max of 3600000, "-5" or "1e3" is
    // refused, and 0 passes unless the caller also sets a minimum.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(text);
    return out <= max;
}

bool LoadModule(Server& server, const std::string& path, std::string& error) {
    const LibraryStart start = server.StartModuleLibrary(path);
    if (start.Ok()) return true;
    // A load error is passed on as is; a failed start becomes a heading followed by Problem()'s
    // text.
    error = start.error.empty() ? "the look module did not start:\n" + start.Problem() : start.error;
    return false;
}

// The player's objects as its data file makes them, on a server of their own.
bool BuildFromExamples(const std::string& folder, const std::u16string& name, SavedObject& saved,
                       std::string& error) {
    Server scratch;
    // The scratch Server is separate from the world. Dismissing the player fills saved with her
    // objects, and the scratch server is discarded on return. Each step runs only if the previous
    // one succeeded.
    return DeclareExampleClasses(scratch, folder, error) && LoadExamplePlayer(scratch, name, ExamplePlayerFile(name), error) &&
           scratch.DismissPlayer(name, &saved);
}

}  // namespace

int RunServeCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
    RedisWorldOptions options;
    std::string redisText;
    const WorldOptions defaults = DefaultWorldOptions();
    std::string examples = defaults.examplesDir;
    std::string module = defaults.modulePath;
    long long crashAfter = -1;
    bool haveServer = false;
    // argv[1] is "serve", so options start at index 2. Every option other than --help and
    // --no-flood-limit takes the next argument, which must exist and be non-empty.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << kServeUsage;
            return 0;
        }
        if (arg == "--no-flood-limit") {
            options.settings.floodLimit.enabled = false;
            continue;
        }
        if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) return UsageError(err, arg + " needs a value");
        const std::string value = argv[++i];
        long long number = 0;
        if (arg == "--server") {
            // 1 << 20 caps the server number at 1048576.
            if (!ParseCount(value, 1 << 20, number) || number < 1) return UsageError(err, "--server needs a number from 1");
            options.server = static_cast<int>(number);
            haveServer = true;
        } else if (arg == "--redis") {
            redisText = value;
        } else if (arg == "--examples") {
            examples = value;
        } else if (arg == "--module") {
            module = value;
        } else if (arg == "--prefix") {
            options.prefix = value;
        } else if (arg == "--max-stored") {
            if (!ParseCount(value, 1LL << 40, number)) return UsageError(err, "--max-stored needs a count");
            options.settings.maxStoredMessages = static_cast<std::size_t>(number);
        } else if (arg == "--lease-ms") {
            // The lease must lie between 100 ms and one hour.
            if (!ParseCount(value, 3600 * 1000, number) || number < 100) return UsageError(err, "--lease-ms needs 100 to 3600000");
            options.lease = std::chrono::milliseconds(number);
        } else if (arg == "--crash-after-handler") {
            // 0x7FFFFFFF keeps the number within int range, since the hook compares it with an
            // int.
            if (!ParseCount(value, 0x7FFFFFFF, number)) return UsageError(err, "--crash-after-handler needs a message number");
            crashAfter = number;
        } else {
            return UsageError(err, "unknown option '" + arg + "'");
        }
    }
    // Required options are checked after the loop, so they may appear in any order.
    if (!haveServer) return UsageError(err, "--server is required");
    if (redisText.empty()) return UsageError(err, "--redis is required");
    RedisAddress address;
    std::string error;
    if (!ParseRedisAddress(redisText, address, error)) return UsageError(err, error);
    if (!WorldKeys::IsValidPrefix(options.prefix, error)) return UsageError(err, error);
    options.redis.host = address.host;
    options.redis.port = address.port;
    // Each Redis command times out after 5 seconds.
    options.redis.commandTimeout = std::chrono::milliseconds(5000);

    const std::string me = "server " + std::to_string(options.server);
    auto fail = [&](const std::string& why) {
        err << "lookhost serve: " << me << ": " << why << "\n";
        return 1;
    };
    RedisWorld world(options);
    Server& server = world.GetServer();
    // std::endl flushes each line, so lines appear as they happen even when output goes to a pipe.
    server.SetLogObserver([&](const LogLine& line) { out << me << " " << line.Format() << std::endl; });
    world.SetTrafficObserver([&](const TrafficEntry& entry) { out << me << " " << FormatTraffic(entry) << std::endl; });
    if (crashAfter >= 0) {
        world.SetAfterHandlersHook([&](int number) {
            if (number != crashAfter) return;
            out << me << " dies after the handlers of " << number << " (--crash-after-handler)" << std::endl;
            // SIGKILL cannot be caught, so no shutdown runs and the entry is never recorded as
            // handled.
            raise(SIGKILL);
        });
    }
    std::vector<PlayerPlace> places;
    // Any failure here ends with status 1 through fail. error holds the message of the first step
    // that failed.
    if (!LoadModule(server, module, error) || !DeclareExampleClasses(server, examples, error) ||
        !ReadServerAssignment(examples, places, error)) {
        return fail(error);
    }

    // Installed only after loading, so an earlier SIGTERM or SIGINT still takes its default
    // action. SA_RESTART resumes system calls the signal interrupts.
    struct sigaction stop {};
    stop.sa_handler = RequestStop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    out << me << " joins the world at redis " << address.Text() << " (prefix " << options.prefix << ")" << std::endl;
    // The timeout is three leases plus two seconds, e.g. 3 × 3000 ms + 2 s = 11 s with the default
    // lease.
    if (!world.Start(options.lease * 3 + std::chrono::seconds(2), error)) return fail(error);

    for (const PlayerPlace& place : places) {
        // Players the world already has a record of keep what is stored; only unknown ones are
        // built from their data files and registered offline. Any registration result other than
        // Failed lets the server go on.
        if (!world.PlayerRecord(place.name).IsNull()) continue;
        SavedObject saved;
        if (!BuildFromExamples(examples, place.name, saved, error)) return fail(error);
        if (world.RegisterOffline(place.name, saved, error) == RedisWorld::Registration::Failed) return fail(error);
    }
    std::string online;
    for (const PlayerPlace& place : places) {
        if (place.server != options.server) continue;
        // A failed login is reported on both streams but does not stop the server; the other
        // players are still logged in.
        if (world.Login(place.name, error).IsNull()) {
            err << "lookhost serve: " << me << ": cannot log " << WideToUtf8(place.name) << " in: " << error << "\n";
            out << me << " cannot log " << WideToUtf8(place.name) << " in: " << error << std::endl;
            continue;
        }
        online += (online.empty() ? "" : ", ") + WideToUtf8(place.name);
    }
    // Called only once registrations and logins are done.
    if (!world.MarkReady(error)) return fail(error);
    out << me << " ready; online: " << (online.empty() ? "nobody" : online) << std::endl;

    // Polls in 200 ms slices, so a stop request is noticed within about one poll. The lease is
    // checked every round; losing it ends with status 1 without calling Shutdown.
    while (g_stopRequested == 0) {
        world.Poll(std::chrono::milliseconds(200));
        server.ClearLog();  // printed as written; a long run keeps nothing
        if (!world.HoldsLease()) return fail("another process took this server's number; stopping");
    }
    out << me << " stops: logging its players out" << std::endl;
    // Logs the players out and hands on what is left in the inbox. If it fails, its message goes
    // on the stopped line and the status is 1.
    const bool clean = world.Shutdown(error);
    out << me << " stopped" << (clean ? "" : ": " + error) << std::endl;
    return clean ? 0 : 1;
}
