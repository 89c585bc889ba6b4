// A private redis-server for one test: refhost::LocalRedisServer with no AOF
// unless asked for, its failures given as assertion results.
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

#include "host/redis/LocalRedisServer.h"

namespace testsupport {

class RedisServer {
public:
    using Aof = refhost::LocalRedisServer::Aof;

    explicit RedisServer(Aof aof = Aof::Off) : server_(aof) {}

    // Fails with the reason, and the server's log when it ran, if
    // redis-server is not installed, does not start or does not answer PING.
    ::testing::AssertionResult Start();
    // SIGKILL at once; the folder and port are kept for Restart.
    void Kill() { server_.Kill(); }
    // Stops a running server with SIGTERM, then starts it again on the same
    // port with the same folder and waits for PING (AOF is reloaded first).
    ::testing::AssertionResult Restart();

    bool IsRunning() { return server_.Running(); }
    const std::string& Host() const { return server_.Host(); }
    int Port() const { return server_.Port(); }
    const std::string& Folder() const { return server_.Folder(); }
    std::string Log() const { return server_.Log(); }

private:
    refhost::LocalRedisServer server_;
};

}  // namespace testsupport
