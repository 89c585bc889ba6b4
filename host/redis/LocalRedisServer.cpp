/*
 * Runs a private redis-server child process. Start makes a temporary folder once, under TMPDIR or
 * /tmp, then picks a loopback port and runs Launch and WaitUntilAnswering. It tries again, up to
 * five times, only when the server's log reports that the port was taken. Launch forks, execs the
 * server with its output appended to redis.log in that folder, and records the child in pid_.
 * Running, Reap and every stop path share pid_, which is -1 once the child is reaped. Restart
 * reuses the folder_ and port_ left by Start, and Stop clears folder_, so Restart needs a Start
 * with no Stop after it.
 */
#include "host/redis/LocalRedisServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "host/redis/RedisConnection.h"

namespace refhost {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Returns the first PATH entry that holds an executable named program, or an empty string when
// none does. An empty PATH entry means the current folder, and an unset or empty PATH falls back
// to a fixed list of system folders.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

// A port nothing listens on now; another process may take it before the
// server binds it, so Start tries again when the log says so.
int PickFreePort(std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding port 0 lets the kernel choose a free port, and getsockname reads back which one. Any
    // failure returns 0 with error set, and Start treats that as final.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    } else {
        error = std::string("bind to 127.0.0.1:0: ") + std::strerror(errno);
    }
    close(fd);
    return port;
}

}  // namespace

// Reads the whole log file. A missing file gives an empty string.
std::string LocalRedisServer::Log() const {
    std::ifstream file(folder_ + "/redis.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool LocalRedisServer::Start(std::string& error, milliseconds wait) {
    // pid_ is positive only between Launch and the reaping of the child, so this refuses a second
    // start while a child is tracked.
    if (pid_ > 0) {
        error = "redis-server is running already";
        return false;
    }
    // The folder is made once and kept across attempts, Kill and Restart. mkdtemp fills in the
    // XXXXXX in place, so pattern then holds the created path.
    if (folder_.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lookworld-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            error = "mkdtemp " + pattern + ": " + std::strerror(errno);
            return false;
        }
        folder_ = pattern;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = PickFreePort(error);
        if (port_ == 0) return false;
        // The old log is removed so that the check below sees only this attempt's output.
        std::remove((folder_ + "/redis.log").c_str());
        if (Launch(error) && WaitUntilAnswering(wait, error)) return true;
        // Any failure other than a port clash is final; error already holds the reason from Launch
        // or WaitUntilAnswering.
        if (Log().find("Address already in use") == std::string::npos) return false;
        // Makes sure the failed child is gone before a new port is tried. Reap does nothing when
        // the child was already reaped.
        Reap(SIGTERM, milliseconds(2000));
    }
    return false;
}

// Returns true once fork succeeds, not once the server runs. A failed exec shows up later as the
// child exiting with status 127, which WaitUntilAnswering notices through Running.
bool LocalRedisServer::Launch(std::string& error) {
    const std::string executable = FindOnPath("redis-server");
    if (executable.empty()) {
        error = "redis-server is not installed (not found on PATH; Debian package redis-server)";
        return false;
    }
    // An empty --save turns off RDB snapshots, and an empty --logfile sends the log to stdout,
    // which the child points at redis.log.
    std::vector<std::string> args = {executable, "--bind", host_, "--port", std::to_string(port_), "--dir", folder_,
                                     "--save", "", "--daemonize", "no", "--logfile", ""};
    if (aof_ == Aof::Off) {
        args.insert(args.end(), {"--appendonly", "no"});
    } else {
        args.insert(args.end(), {"--appendonly", "yes", "--appendfsync", aof_ == Aof::Always ? "always" : "everysec"});
    }
    // argv points into args, so args must stay alive until exec. Building argv before the fork
    // keeps memory allocation out of the child.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const std::string logPath = folder_ + "/redis.log";
    // Recorded before the fork so that the child can tell whether its parent died before
    // PR_SET_PDEATHSIG took effect.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent has already exited, the death signal would never come, so the child quits
        // instead.
        if (getppid() != parent) _exit(127);
        sigset_t none;
        sigemptyset(&none);
        // Clears any signal mask inherited from the forking thread, since exec keeps the mask.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // stdout and stderr share one appending descriptor, so their lines stay in order in the
        // log. If the open fails, the inherited outputs are kept.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // Closes every inherited descriptor from 3 upward, so the server holds none of the
        // parent's sockets or files.
        syscall(SYS_close_range, 3u, ~0u, 0u);
        execv(argv[0], argv.data());
        // Reached only when exec fails.
        _exit(127);
    }
    pid_ = pid;
    return true;
}

// Polls with PING every 20 ms over one connection whose backoff is zero, so a failed connect is
// tried again on the very next loop.
bool LocalRedisServer::WaitUntilAnswering(milliseconds wait, std::string& error) {
    RedisOptions options;
    options.host = host_;
    options.port = port_;
    options.connectTimeout = milliseconds(200);
    options.backoff = ReconnectBackoff(milliseconds(0), milliseconds(0));
    RedisConnection connection(options);
    const Clock::time_point deadline = Clock::now() + wait;
    std::string last;
    while (Clock::now() < deadline) {
        // A child that has already exited (a port clash, bad arguments or a failed exec) ends the
        // wait early and reports its log.
        if (!Running()) {
            error = "redis-server on port " + std::to_string(port_) + " exited at start; its log:\n" + Log();
            return false;
        }
        const RedisResult pong = connection.Command({"PING"});
        if (pong && pong.reply.text == "PONG") return true;
        // Keeps the last non-PONG reply or connection error for the timeout message.
        last = pong ? pong.reply.text : pong.error;
        std::this_thread::sleep_for(milliseconds(20));
    }
    error = "redis-server on port " + std::to_string(port_) + " did not answer PING (" + last + "); its log:\n" + Log();
    // A server that runs but never answers is killed at once.
    Reap(SIGKILL, milliseconds(0));
    return false;
}

// A non-blocking reap: once waitpid reports the child's exit, pid_ becomes -1 and stays so.
bool LocalRedisServer::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

// Sends signal, then polls every 5 ms until the child exits. Once grace has passed it sends
// SIGKILL and waits without limit, so with zero grace the first poll that finds the child alive
// goes straight to the blocking wait.
void LocalRedisServer::Reap(int signal, milliseconds grace) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    const Clock::time_point deadline = Clock::now() + grace;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    // pid_ is cleared whatever waitpid returned, so later calls do nothing.
    pid_ = -1;
}

void LocalRedisServer::Kill() { Reap(SIGKILL, milliseconds(0)); }

bool LocalRedisServer::Restart(std::string& error, milliseconds wait) {
    // Stop clears folder_, so this refuses after Stop even though port_ is still set.
    if (folder_.empty() || port_ == 0) {
        error = "redis-server was not started: nothing to restart";
        return false;
    }
    // Gives a running server kStopGrace to exit. After Kill, pid_ is already -1 and this does
    // nothing.
    Reap(SIGTERM, kStopGrace);
    // Unlike Start, a port clash here is not retried on another port.
    return Launch(error) && WaitUntilAnswering(wait, error);
}

void LocalRedisServer::Stop(milliseconds grace) {
    Reap(SIGTERM, grace);
    if (!folder_.empty()) {
        std::error_code ignored;
        // Removal errors are ignored. The name is cleared either way, so a later Start makes a new
        // folder.
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

}  // namespace refhost
