#include "RedisServer.h"

#include <hiredis/hiredis.h>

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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr int kStopGraceMilliseconds = 10000;
constexpr int kPortAttempts = 5;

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

// A port that nothing listens on right now: the kernel picks one for a
// socket bound to port 0. Another process may still take it before the
// server binds it; Start then tries another.
int PickFreePort(std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    } else {
        error = std::string("bind to 127.0.0.1:0: ") + std::strerror(errno);
    }
    close(fd);
    return port;
}

// PONG, or why not: the status or error the server gave, or hiredis's text.
std::string Ping(const std::string& host, int port) {
    const timeval timeout{0, 200 * 1000};
    redisContext* context = redisConnectWithTimeout(host.c_str(), port, timeout);
    if (context == nullptr) return "cannot allocate a hiredis context";
    std::string answer;
    if (context->err != 0) {
        answer = context->errstr;
    } else if (auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"))) {
        answer = reply->str != nullptr ? std::string(reply->str, reply->len) : "no text";
        freeReplyObject(reply);
    } else {
        answer = context->errstr;
    }
    redisFree(context);
    return answer;
}

}  // namespace

RedisServer::RedisServer(Aof aof) : aof_(aof) {}

RedisServer::~RedisServer() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

::testing::AssertionResult RedisServer::Start() {
    if (IsRunning()) return ::testing::AssertionFailure() << "redis-server is already running";
    executable_ = FindOnPath("redis-server");
    if (executable_.empty()) {
        return ::testing::AssertionFailure()
               << "redis-server is not installed (not found on PATH); install the Debian package "
                  "redis-server (scripts/deps.sh installs it)";
    }
    if (folder_.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lookredis-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            return ::testing::AssertionFailure() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        }
        folder_ = pattern;
    }
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        std::string error;
        port_ = PickFreePort(error);
        if (port_ == 0) return ::testing::AssertionFailure() << error;
        std::remove(LogPath().c_str());  // the log of this attempt only
        result = Launch();
        if (result) result = WaitUntilAnswering();
        // Only a port taken in the meantime is worth another try.
        if (result || Log().find("Address already in use") == std::string::npos) return result;
        Stop();
    }
    return result;
}

::testing::AssertionResult RedisServer::Restart() {
    if (folder_.empty() || port_ == 0) return ::testing::AssertionFailure() << "Restart before Start";
    Stop();
    ::testing::AssertionResult result = Launch();
    return result ? WaitUntilAnswering() : result;
}

void RedisServer::Kill() { Reap(SIGKILL, 0); }

void RedisServer::Stop() { Reap(SIGTERM, kStopGraceMilliseconds); }

std::string RedisServer::Log() const {
    std::ifstream file(LogPath(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string RedisServer::LogPath() const { return folder_ + "/redis.log"; }

::testing::AssertionResult RedisServer::Launch() {
    std::vector<std::string> args = {executable_, "--bind", host_, "--port", std::to_string(port_),
                                     "--dir", folder_, "--save", "", "--daemonize", "no",
                                     "--logfile", ""};
    if (aof_ == Aof::Off) {
        args.insert(args.end(), {"--appendonly", "no"});
    } else {
        args.insert(args.end(), {"--appendonly", "yes", "--appendfsync",
                                 aof_ == Aof::Always ? "always" : "everysec"});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const std::string logPath = LogPath();
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // The test's own sockets stay with the test.
        syscall(SYS_close_range, 3u, ~0u, 0u);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = pid;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RedisServer::WaitUntilAnswering() {
    const Clock::time_point deadline = Clock::now() + kStartLimit;
    std::string last;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return ::testing::AssertionFailure()
                   << "redis-server on port " << port_ << " exited at start (status " << status
                   << "); its log:\n" << Log();
        }
        last = Ping(host_, port_);
        if (last == "PONG") return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string log = Log();
    Stop();
    return ::testing::AssertionFailure()
           << "redis-server on port " << port_ << " did not answer PING within "
           << std::chrono::duration_cast<std::chrono::seconds>(kStartLimit).count()
           << " s (last answer: " << last << "); its log:\n" << log;
}

void RedisServer::Reap(int signal, int graceMilliseconds) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(graceMilliseconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

}  // namespace testsupport
