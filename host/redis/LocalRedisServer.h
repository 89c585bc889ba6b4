// A private redis-server process for a world that brings its own Redis
// (lookhost world), for benchmarks and for tests: a free 127.0.0.1 port, a
// temporary folder of its own, no RDB snapshots, AOF as chosen. Stop (or the
// destructor) ends the process and removes the folder; the process also gets
// SIGTERM when the process that started it dies. Kill and Restart keep the
// folder and port, so a restarted server reloads its AOF as after a crash.
//
// Not thread-safe. Starting it forks: start it before making threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace refhost {

class LocalRedisServer {
public:
    enum class Aof {
        Off,
        EverySec,  // appendfsync everysec: up to a second of writes lost when Redis dies
        Always,    // appendfsync always: every write on disk before its reply
    };

    static constexpr std::chrono::seconds kStopGrace{10};

    explicit LocalRedisServer(Aof aof = Aof::EverySec) : aof_(aof) {}
    ~LocalRedisServer() { Stop(); }
    LocalRedisServer(const LocalRedisServer&) = delete;
    LocalRedisServer& operator=(const LocalRedisServer&) = delete;

    // Makes the folder, picks a free port, starts redis-server (found on
    // PATH) and waits until it answers PING. False with `error` (and the
    // server's log when it ran) when it is not installed, does not start or
    // does not answer within `wait`.
    bool Start(std::string& error, std::chrono::milliseconds wait = std::chrono::seconds(20));
    // SIGTERM, SIGKILL after `grace`; then the folder is removed.
    void Stop(std::chrono::milliseconds grace = kStopGrace);
    // SIGKILL at once, as a crash would; the folder and port are kept.
    void Kill();
    // Ends a running server as Stop does but keeps its folder, then starts it
    // again on the same port and waits for PING as Start does. False with
    // `error` when it was never started (or was stopped) or does not come back.
    bool Restart(std::string& error, std::chrono::milliseconds wait = std::chrono::seconds(20));
    // True while the process runs (reaps it when it has ended).
    bool Running();

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    std::string Address() const { return host_ + ":" + std::to_string(port_); }
    const std::string& Folder() const { return folder_; }
    pid_t Pid() const { return pid_; }
    std::string Log() const;  // the server's log file as it is now

private:
    bool Launch(std::string& error);
    bool WaitUntilAnswering(std::chrono::milliseconds wait, std::string& error);
    void Reap(int signal, std::chrono::milliseconds grace);

    Aof aof_;
    std::string host_ = "127.0.0.1";
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace refhost
