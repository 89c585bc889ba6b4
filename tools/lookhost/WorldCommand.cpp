/*
 * Runs the world command. It parses options, starts a private redis-server when no --redis is
 * given, and forks one serve child of this same program per server number. It then waits until
 * every server marks itself ready in Redis, and after that until a stop signal, a server ending,
 * or the private redis-server ending. SIGINT, SIGTERM and SIGCHLD are blocked and only taken
 * through sigtimedwait in AwaitSignal, which doubles as the loops' sleep. A ServerProcess whose
 * pid is -1 has been reaped, and Ended and StopServers skip it. The exit status becomes 1 on a
 * spawn failure, a readiness timeout, a server or the private Redis ending by itself, or any
 * server not exiting with status 0 at the stop.
 */
#include "WorldCommand.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ProgramDefaults.h"
#include "RedisAddress.h"
#include "host/redis/LocalRedisServer.h"
#include "host/redis/RedisConnection.h"
#include "host/redis/WorldKeys.h"

using namespace refhost;


namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char kWorldUsage[] =
    "usage: lookhost world [--servers N] [--redis HOST:PORT] [--examples DIR] [--module PATH]\n"
    "                      [--prefix PREFIX]\n"
    "\n"
    "Runs a world of N game servers (default 3), each its own process\n"
    "(lookhost serve --server 1 .. N), meeting in one Redis. Without --redis\n"
    "it starts a private redis-server on a free 127.0.0.1 port with a\n"
    "temporary folder (AOF, appendfsync everysec). Once every server is\n"
    "ready it prints the Redis address; ask looks with lookhost look. The\n"
    "servers log to standard output. SIGINT (Ctrl-C) or SIGTERM stops the\n"
    "servers (their players logged out and saved), then the private\n"
    "redis-server, and removes its folder.\n"
    "\n"
    "options:\n"
    "  --servers N       how many servers, 1 to 64 (default 3)\n"
    "  --redis HOST:PORT use this Redis instead of a private one\n"
    "  --examples DIR    classes, players and servers.ini; default: the\n"
    "                    examples folder lookhost finds beside itself\n"
    "  --module PATH     the look module; default: the one lookhost finds\n"
    "                    beside itself (lookhost --help shows both)\n"
    "  --prefix PREFIX   the world's key prefix (default look)\n"
    "\n"
    "exit status: 0 after a stop by signal, 1 when something could not start\n"
    "or a server ended by itself, 2 for a usage error.\n";

// Covers the whole start-up, not each server.
constexpr auto kReadyLimit = std::chrono::seconds(60);
// One deadline shared by all servers, so the total stop wait is at most 20 s.
constexpr auto kStopGrace = std::chrono::seconds(20);

int UsageError(std::ostream& err, const std::string& message) {
    return CommandUsageError(err, "world", message);
}

struct ServerProcess {
    int number = 0;
    // -1 means not started or already reaped. status is filled in by waitpid.
    pid_t pid = -1;
    int status = 0;
};

// Starts `lookhost serve` (this very program) for one server.
pid_t SpawnServer(const std::vector<std::string>& arguments, std::string& error) {
    // Copied because execv needs non-const char*. argv is built before fork, so the child does
    // nothing but system calls before exec.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    // Taken before fork: if the parent dies before prctl runs, the death signal would never come.
    // The child notices the changed parent and quits.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a world killed outright takes its servers along
        if (getppid() != parent) _exit(127);
        // The child inherits the blocked signals and clears them so the server can receive
        // SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // /proc/self/exe re-runs this same binary whatever argv[0] or PATH say.
        execv("/proc/self/exe", argv.data());
        // Reached only when exec fails. _exit skips the atexit handlers and stream flushes copied
        // from the parent.
        _exit(127);
    }
    return pid;
}

// Waits up to `limit` for SIGINT, SIGTERM or SIGCHLD (blocked in this
// process); the signal, or 0.
int AwaitSignal(milliseconds limit) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    // Splits milliseconds into seconds and nanoseconds: 1500 ms gives {1, 500000000}.
    const timespec wait{static_cast<time_t>(limit.count() / 1000), static_cast<long>((limit.count() % 1000) * 1000000)};
    const int got = sigtimedwait(&set, nullptr, &wait);
    // A timeout or interruption (result -1) is reported as 0.
    return got > 0 ? got : 0;
}

// Reaps servers that ended; the first one found, or null.
ServerProcess* Ended(std::vector<ServerProcess>& servers) {
    for (ServerProcess& server : servers) {
        // WNOHANG returns the pid only for a child that has ended, keeping its status for
        // HowEnded. One server is reaped per call, and callers pick up others on later calls.
        if (server.pid > 0 && waitpid(server.pid, &server.status, WNOHANG) == server.pid) {
            server.pid = -1;
            return &server;
        }
    }
    return nullptr;
}

std::string HowEnded(int status) {
    // For example "exited with status 1". A signal is named through strsignal.
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("was killed by ") + strsignal(WTERMSIG(status));
    return "ended";
}

void StopServers(std::vector<ServerProcess>& servers, std::ostream& out) {
    // All servers get SIGTERM first so they shut down side by side. Then each is waited for in
    // turn.
    for (ServerProcess& server : servers) {
        if (server.pid > 0) kill(server.pid, SIGTERM);
    }
    const Clock::time_point deadline = Clock::now() + kStopGrace;
    for (ServerProcess& server : servers) {
        while (server.pid > 0 && waitpid(server.pid, &server.status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                out << "lookhost world: server " << server.number << " did not stop within "
                    << std::chrono::duration_cast<std::chrono::seconds>(kStopGrace).count() << " s: killed" << std::endl;
                // Past the deadline the server is killed and reaped with a blocking wait.
                kill(server.pid, SIGKILL);
                waitpid(server.pid, &server.status, 0);
                break;
            }
            // A short wait that returns early on SIGCHLD. Any SIGINT or SIGTERM taken here is
            // simply consumed.
            AwaitSignal(milliseconds(50));
        }
        // Also marks servers whose waitpid failed, so no later pass waits on them.
        server.pid = -1;
    }
}

// True once every server marked itself ready in this run (its ready key
// holds the boot id that holds its lease; a crashed run's key does not).
bool AllReady(RedisConnection& redis, const WorldKeys& keys, const std::vector<ServerProcess>& servers) {
    for (const ServerProcess& server : servers) {
        const RedisResult ready = redis.Command({"GET", keys.Ready(server.number)});
        const RedisResult lease = redis.Command({"GET", keys.Lease(server.number)});
        if (!ready || !lease || ready.reply.type != RedisReply::Type::String || ready.reply.text != lease.reply.text) {
            return false;
        }
    }
    return true;
}

}  // namespace

int RunWorldCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
    int count = 3;
    std::string redisText, prefix = "look";
    const WorldOptions defaults = DefaultWorldOptions();
    std::string examples = defaults.examplesDir;
    std::string module = defaults.modulePath;
    // argv[1] is the command name, so options start at 2. Every option except --help takes a
    // non-empty value.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << kWorldUsage;
            return 0;
        }
        if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) return UsageError(err, arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--servers") {
            // Checking at most two digits first keeps std::stoi from throwing. "0" and "65" to
            // "99" are then refused by the range test.
            if (value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1 ||
                std::stoi(value) > 64) {
                return UsageError(err, "--servers needs a number from 1 to 64");
            }
            count = std::stoi(value);
        } else if (arg == "--redis") {
            redisText = value;
        } else if (arg == "--examples") {
            examples = value;
        } else if (arg == "--module") {
            module = value;
        } else if (arg == "--prefix") {
            prefix = value;
        } else {
            return UsageError(err, "unknown option '" + arg + "'");
        }
    }
    std::string error;
    RedisAddress address;
    // Without --redis, the address stays empty until the private server fills it in.
    if (!redisText.empty() && !ParseRedisAddress(redisText, address, error)) return UsageError(err, error);
    if (!WorldKeys::IsValidPrefix(prefix, error)) return UsageError(err, error);

    // Signals are taken synchronously (sigtimedwait); children unblock them.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGCHLD);
    // Blocked before any child exists, so a SIGCHLD from an early crash or a Ctrl-C stays pending
    // for sigtimedwait.
    sigprocmask(SIG_BLOCK, &handled, nullptr);

    std::unique_ptr<LocalRedisServer> privateRedis;
    if (redisText.empty()) {
        privateRedis = std::make_unique<LocalRedisServer>(LocalRedisServer::Aof::EverySec);
        if (!privateRedis->Start(error)) {
            err << "lookhost world: cannot start a private redis-server: " << error << "\n";
            return 1;
        }
        address.host = privateRedis->Host();
        address.port = privateRedis->Port();
        out << "lookhost world: private redis-server " << address.Text() << " (pid " << privateRedis->Pid()
            << ", folder " << privateRedis->Folder() << ")" << std::endl;
    }

    std::vector<ServerProcess> servers;
    // Spawning stops at the first failed fork. Servers already started stay in the list so they
    // are stopped below.
    for (int number = 1; number <= count; ++number) {
        ServerProcess server;
        server.number = number;
        server.pid = SpawnServer({"lookhost", "serve", "--server", std::to_string(number), "--redis", address.Text(),
                                  "--examples", examples, "--module", module, "--prefix", prefix},
                                 error);
        if (server.pid < 0) break;
        servers.push_back(server);
    }
    // Any spawn failure skips both waiting loops and goes straight to stopping.
    int status = servers.size() == static_cast<std::size_t>(count) ? 0 : 1;
    if (status != 0) err << "lookhost world: cannot start the servers: " << error << "\n";

    RedisOptions options;
    options.host = address.host;
    options.port = address.port;
    // Reconnects wait between 50 and 500 ms while Redis is still coming up.
    options.backoff = ReconnectBackoff(milliseconds(50), milliseconds(500));
    RedisConnection redis(options);
    const WorldKeys keys(prefix);
    bool stopAsked = false;
    const Clock::time_point readyBy = Clock::now() + kReadyLimit;
    bool ready = false;
    // Polls readiness about every 100 ms for up to 60 s. A stop request leaves the loop without
    // printing the ready message.
    while (status == 0 && !stopAsked && !ready) {
        ready = AllReady(redis, keys, servers);
        if (ready) break;
        if (Clock::now() >= readyBy) {
            err << "lookhost world: the servers were not all ready within "
                << std::chrono::duration_cast<std::chrono::seconds>(kReadyLimit).count() << " s\n";
            status = 1;
            break;
        }
        const int signal = AwaitSignal(milliseconds(100));
        if (signal == SIGINT || signal == SIGTERM) stopAsked = true;
        // Any server ending before readiness fails the run.
        if (ServerProcess* ended = Ended(servers)) {
            err << "lookhost world: server " << ended->number << " " << HowEnded(ended->status) << " at start\n";
            status = 1;
        }
    }
    if (ready) {
        out << "lookhost world: " << count << " servers ready at redis " << address.Text() << " (prefix " << prefix
            << ")\n  try: lookhost look --from Alice --at Bob --redis " << address.Text()
            << "\n  stop: Ctrl-C or kill " << getpid() << std::endl;
    }
    // Wakes at least once a second, which also catches a private redis-server that has ended.
    while (status == 0 && !stopAsked) {
        const int signal = AwaitSignal(milliseconds(1000));
        if (signal == SIGINT || signal == SIGTERM) stopAsked = true;
        if (ServerProcess* ended = Ended(servers)) {
            err << "lookhost world: server " << ended->number << " " << HowEnded(ended->status) << "; stopping the world\n";
            status = 1;
        }
        if (privateRedis && !privateRedis->Running()) {
            err << "lookhost world: the private redis-server ended; stopping the world\n";
            status = 1;
        }
    }
    out << "lookhost world: stopping" << std::endl;
    StopServers(servers, out);
    // Every server, including one reaped earlier, must have exited with status 0. The reason is
    // printed only while status is still 0, so at most one such line appears.
    for (const ServerProcess& server : servers) {
        if (!WIFEXITED(server.status) || WEXITSTATUS(server.status) != 0) {
            if (status == 0) err << "lookhost world: server " << server.number << " " << HowEnded(server.status) << "\n";
            status = 1;
        }
    }
    // Stopped only after the servers, which save their players to it as they log out.
    if (privateRedis) privateRedis->Stop();
    out << "lookhost world: stopped" << std::endl;
    return status;
}
