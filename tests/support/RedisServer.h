// A private redis-server for one test: a free 127.0.0.1 port, a temporary
// folder of its own, no RDB snapshots, and AOF as chosen. The server is
// started by Start and stopped (SIGTERM) by the destructor, which also removes
// the folder. The child also gets SIGTERM if the test process dies first.
//
//   RedisServer redis(RedisServer::Aof::Always);
//   ASSERT_TRUE(redis.Start());
//   ... connect to redis.Host():redis.Port() ...
//   redis.Kill();                  // as a crash would
//   ASSERT_TRUE(redis.Restart());  // same folder and port: AOF data is back
//
// Test cases that use it must have "Redis" in their names, so that
// `ctest -R Redis` selects exactly the tests that need a redis-server.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace testsupport {

class RedisServer {
public:
    enum class Aof {
        Off,
        EverySec,  // appendfsync everysec
        Always,    // appendfsync always: every write is on disk before the reply
    };

    explicit RedisServer(Aof aof = Aof::Off);
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Makes the folder, picks a free port and starts the server, then waits
    // until it answers PING. Fails with the reason, and the server's log
    // when it ran, if redis-server is not installed, does not start or does
    // not answer within the time limit.
    ::testing::AssertionResult Start();

    // Stops the server at once with SIGKILL and reaps it.
    void Kill();
    // Stops a running server with SIGTERM, then starts it again on the same
    // port with the same folder and waits for PING (AOF is reloaded first).
    ::testing::AssertionResult Restart();
    // Stops a running server with SIGTERM (SIGKILL after a grace period).
    void Stop();

    bool IsRunning() const { return pid_ > 0; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    // The server's log file as it is now.
    std::string Log() const;

private:
    std::string LogPath() const;
    ::testing::AssertionResult Launch();
    ::testing::AssertionResult WaitUntilAnswering();
    void Reap(int signal, int graceMilliseconds);

    Aof aof_;
    std::string executable_;
    std::string host_ = "127.0.0.1";
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport
