/*
 * Tests RedisConnection in three parts: the reconnect backoff arithmetic alone, failures that need
 * no server, and commands against a private redis-server that the RedisServer fixture starts for
 * each test. When a test passes a ManualClock through the options, the connection reads time from
 * it, so backoff waits are checked by advancing the clock instead of sleeping. Show flattens a
 * reply into one line for comparison. The last tests check the fixture itself: AOF persistence,
 * separate ports and folders, and the error when the server program is missing.
 */
#include "host/redis/RedisConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "RedisServer.h"

namespace refhost {
namespace {

using std::chrono::milliseconds;
using testsupport::RedisServer;

// A clock that moves only when the test says so.
struct ManualClock {
    // Only Advance moves this time.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    void Advance(milliseconds by) { now += by; }
};

// Backoff starts at 100 ms and doubles up to 1000 ms. The connect timeout is 2 s and the command
// timeout 5 s.
RedisOptions OptionsFor(const std::string& host, int port, ManualClock* clock = nullptr) {
    RedisOptions options;
    options.host = host;
    options.port = port;
    options.connectTimeout = milliseconds(2000);
    options.commandTimeout = milliseconds(5000);
    options.backoff = ReconnectBackoff(milliseconds(100), milliseconds(1000));
    // The lambda keeps the pointer, so the clock must outlive the connection; each call reads the
    // clock's current time.
    if (clock != nullptr) options.clock = [clock] { return clock->now; };
    return options;
}

// The reply as one line: +status, -error, :integer, $"string", nil, [a, b].
std::string Show(const RedisReply& reply) {
    switch (reply.type) {
    case RedisReply::Type::Nil:
        return "nil";
    case RedisReply::Type::Status:
        return "+" + reply.text;
    case RedisReply::Type::Error:
        // Only the error code before the first space is kept, for example ERR or WRONGTYPE, so
        // expectations do not depend on the server's message wording.
        return "-" + reply.text.substr(0, reply.text.find(' '));
    case RedisReply::Type::Integer:
        return ":" + std::to_string(reply.integer);
    case RedisReply::Type::String:
        return "$\"" + reply.text + "\"";
    case RedisReply::Type::Array: {
        std::string out = "[";
        for (std::size_t i = 0; i < reply.elements.size(); ++i) {
            // Recurses so nested arrays print nested, as in the XRANGE reply.
            out += (i > 0 ? ", " : "") + Show(reply.elements[i]);
        }
        return out + "]";
    }
    }
    // Reached only for a type value outside the enumerators handled above.
    return "?";
}

// --- backoff, without a server or a clock

TEST(ReconnectBackoffTest, DoublesFromTheInitialDelayUpToTheMaximum) {
    struct Case {
        long initial;
        long maximum;
        unsigned failures;
        long expected;
    };
    // The delay after n failures is initial times 2^(n-1), capped at the maximum, and zero
    // failures give no delay. For example, 100 ms after 6 failures is 100·32=3200; after 7
    // failures it would be 6400, capped to 5000.
    const Case cases[] = {
        {100, 5000, 0, 0},
        {100, 5000, 1, 100},
        {100, 5000, 2, 200},
        {100, 5000, 3, 400},
        {100, 5000, 6, 3200},
        {100, 5000, 7, 5000},
        {100, 5000, UINT_MAX, 5000},
        {0, 5000, UINT_MAX, 0},            // no backoff at all, and no long loop
        {1, LONG_MAX, UINT_MAX, LONG_MAX},  // no overflow on the way up
        {300, 200, 1, 300},                 // a maximum below the initial delay is raised to it
        {-5, 100, 3, 0},                    // a negative delay counts as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.initial) + "/" + std::to_string(c.maximum) + " after " +
                     std::to_string(c.failures));
        EXPECT_EQ(milliseconds(c.expected),
                  ReconnectBackoff(milliseconds(c.initial), milliseconds(c.maximum)).DelayAfter(c.failures));
    }
}

// --- failures that need no redis-server

int UnusedLoopbackPort() {
    // Binding to port 0 makes the kernel pick a free loopback port; once the socket is closed
    // nothing listens there, so a connect is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST(UnreachableServerTest, RefusedConnectionIsReportedAndPacedByTheBackoff) {
    ManualClock clock;
    const int port = UnusedLoopbackPort();
    RedisConnection connection(OptionsFor("127.0.0.1", port, &clock));

    EXPECT_FALSE(connection.Connect());
    // The error names the host and port it tried.
    EXPECT_NE(std::string::npos, connection.LastError().find("cannot connect to 127.0.0.1:" + std::to_string(port)))
        << connection.LastError();
    EXPECT_EQ(1u, connection.FailedAttempts());

    // Within the backoff a command fails at once, without an attempt.
    RedisResult result = connection.Command({"PING"});
    EXPECT_FALSE(result);
    // After one failure the backoff is 100 ms.
    EXPECT_NE(std::string::npos, result.error.find("next attempt in 100 ms")) << result.error;
    // A command inside the wait makes no new connection attempt.
    EXPECT_EQ(1u, connection.Attempts());

    // Advancing by exactly 100 ms reaches the next attempt time, so this command tries again.
    clock.Advance(milliseconds(100));
    EXPECT_FALSE(connection.Command({"PING"}));
    EXPECT_EQ(2u, connection.Attempts());
    // After a second failure the wait doubles to 200 ms, counted from the current manual time.
    EXPECT_EQ(clock.now + milliseconds(200), connection.NextAttemptAt());
}

TEST(UnreachableServerTest, EmptyCommandIsRefusedWithoutConnecting) {
    RedisConnection connection(OptionsFor("127.0.0.1", UnusedLoopbackPort()));
    // The empty argument list is refused before any connection attempt, so Attempts stays 0.
    const RedisResult result = connection.Command({});
    EXPECT_FALSE(result);
    EXPECT_EQ("empty command", result.error);
    EXPECT_EQ(0u, connection.Attempts());
}

// A server that accepts the connection (the kernel completes it on the
// listening socket) and never answers.
TEST(UnreachableServerTest, SilentServerTimesOutAndTheConnectionIsClosed) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 gives a free port. The listener never calls accept, so the connection only
    // waits in the backlog and nothing answers.
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, 4));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));

    RedisOptions options = OptionsFor("127.0.0.1", ntohs(address.sin_port));
    // No manual clock here, so the timeout runs on real time.
    options.commandTimeout = milliseconds(200);
    RedisConnection connection(options);
    ASSERT_TRUE(connection.Connect()) << connection.LastError();

    const auto started = std::chrono::steady_clock::now();
    const RedisResult result = connection.Command({"PING"});
    const auto took = std::chrono::steady_clock::now() - started;
    close(listener);

    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, result.error.find("no answer within 200 ms")) << result.error;
    // The timeout also closes the connection.
    EXPECT_FALSE(connection.IsConnected());
    // 5 s is the command timeout from OptionsFor, so finishing sooner shows the 200 ms setting
    // took effect.
    EXPECT_LT(took, std::chrono::seconds(5));
}

// --- against a private redis-server

class RedisConnectionTest : public ::testing::Test {
protected:
    // A failed start stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(redis_.Start()); }

    // Always-fsync persistence lets a value survive Kill and Restart.
    RedisServer redis_{RedisServer::Aof::Always};
    ManualClock clock_;
};

TEST_F(RedisConnectionTest, RepliesOfEveryTypeComeBackOwnedAndNested) {
    RedisConnection connection(OptionsFor(redis_.Host(), redis_.Port(), &clock_));
    struct Step {
        std::vector<std::string> command;
        std::string reply;
    };
    // The steps share one connection and depend on earlier ones: "k" holds a string, so INCR and
    // LPUSH on it fail. An error reply leaves the connection usable for the steps after it.
    const Step steps[] = {
        {{"PING"}, "+PONG"},
        {{"SET", "k", "v"}, "+OK"},
        {{"GET", "k"}, "$\"v\""},
        {{"GET", "missing"}, "nil"},
        {{"INCRBY", "n", "-42"}, ":-42"},
        {{"INCR", "k"}, "-ERR"},
        {{"LPUSH", "k", "x"}, "-WRONGTYPE"},
        {{"NOSUCHCOMMAND"}, "-ERR"},
        {{"RPUSH", "l", "a", "", "c"}, ":3"},
        {{"LRANGE", "l", "0", "-1"}, "[$\"a\", $\"\", $\"c\"]"},
        {{"LRANGE", "missing", "0", "-1"}, "[]"},
        {{"MGET", "k", "missing"}, "[$\"v\", nil]"},
        {{"XADD", "s", "1-1", "f", "1"}, "$\"1-1\""},
        {{"XADD", "s", "1-2", "f", "2", "g", "3"}, "$\"1-2\""},
        {{"XRANGE", "s", "-", "+"}, "[[$\"1-1\", [$\"f\", $\"1\"]], [$\"1-2\", [$\"f\", $\"2\", $\"g\", $\"3\"]]]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command[0]);
        const RedisResult result = connection.Command(step.command);
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(step.reply, Show(result.reply));
    }
}

TEST_F(RedisConnectionTest, ArgumentsAreSentAsBytesNeverAsCommandText) {
    RedisConnection connection(OptionsFor(redis_.Host(), redis_.Port(), &clock_));
    // The key holds printf-style specifiers and a raw protocol fragment; it must arrive as one
    // opaque argument.
    const std::string key = "key with spaces %s %b\r\n*1\r\n$8\r\nFLUSHALL\r\n";
    const char raw[] = "\0\r\n\xff\x80 \"quoted\" \0";
    // sizeof minus one drops only the literal's terminating NUL and keeps the embedded ones.
    std::string value(raw, sizeof raw - 1);
    value += std::string(100000, '\xa5');

    ASSERT_TRUE(connection.Command({"SET", key, value}));
    const RedisResult read = connection.Command({"GET", key});
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(RedisReply::Type::String, read.reply.type);
    EXPECT_EQ(value, read.reply.text);
    // One key, and no command smuggled in through the key.
    EXPECT_EQ(":1", Show(connection.Command({"DBSIZE"}).reply));
    EXPECT_EQ("+string", Show(connection.Command({"TYPE", key}).reply));
}

TEST_F(RedisConnectionTest, ServerThatGoesAwayAndComesBackIsReconnected) {
    RedisConnection connection(OptionsFor(redis_.Host(), redis_.Port(), &clock_));
    ASSERT_TRUE(connection.Command({"SET", "kept", "1"}));

    redis_.Kill();
    RedisResult result = connection.Command({"GET", "kept"});
    EXPECT_FALSE(result);
    // The lost connection is reported and marked as not connected.
    EXPECT_NE(std::string::npos, result.error.find("lost")) << result.error;
    EXPECT_FALSE(connection.IsConnected());

    // The next command tries at once and finds nobody; then the backoff paces.
    result = connection.Command({"GET", "kept"});
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, result.error.find("cannot connect")) << result.error;
    // The first attempt after the loss goes out at once and fails, starting the backoff.
    EXPECT_EQ(1u, connection.FailedAttempts());
    const std::size_t attempts = connection.Attempts();
    EXPECT_FALSE(connection.Command({"GET", "kept"}));
    // Inside the 100 ms wait no new attempt is made.
    EXPECT_EQ(attempts, connection.Attempts());

    ASSERT_TRUE(redis_.Restart());
    clock_.Advance(milliseconds(99));
    // After 99 ms the wait has not run out, so no attempt is made even though the server is back.
    EXPECT_FALSE(connection.Command({"GET", "kept"}));
    clock_.Advance(milliseconds(1));
    result = connection.Command({"GET", "kept"});
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ("$\"1\"", Show(result.reply));  // appendfsync always kept it
    // A successful connect resets the failure count.
    EXPECT_EQ(0u, connection.FailedAttempts());
    EXPECT_TRUE(connection.IsConnected());
}

// Writing megabytes to a server that was killed makes the kernel raise
// SIGPIPE, which would end the test process.
TEST_F(RedisConnectionTest, LargeWriteToAKilledServerFailsWithoutEndingTheProcess) {
    RedisConnection connection(OptionsFor(redis_.Host(), redis_.Port(), &clock_));
    ASSERT_TRUE(connection.Command({"PING"}));
    redis_.Kill();
    // 16 << 20 is 16 MiB, so the write goes on after the peer is gone.
    const RedisResult result = connection.Command({"SET", "big", std::string(16 << 20, 'x')});
    EXPECT_FALSE(result);
    EXPECT_NE(std::string::npos, result.error.find("lost")) << result.error;
}

// --- the fixture itself

TEST(RedisServerFixtureTest, AofAlwaysKeepsDataAcrossAKillAndNoAofLosesIt) {
    for (RedisServer::Aof aof : {RedisServer::Aof::Always, RedisServer::Aof::Off}) {
        SCOPED_TRACE(aof == RedisServer::Aof::Always ? "appendfsync always" : "no AOF");
        RedisServer redis(aof);
        ASSERT_TRUE(redis.Start());
        const int port = redis.Port();
        // No manual clock is passed; this connection uses real time.
        RedisConnection connection(OptionsFor(redis.Host(), port));
        ASSERT_TRUE(connection.Command({"SET", "k", "v"}));

        redis.Kill();
        EXPECT_FALSE(redis.IsRunning());
        ASSERT_TRUE(redis.Restart());
        // Restart reuses the same port.
        EXPECT_EQ(port, redis.Port());
        // A new connection reads the value after the restart.
        RedisConnection again(OptionsFor(redis.Host(), port));
        const RedisResult read = again.Command({"GET", "k"});
        ASSERT_TRUE(read) << read.error;
        EXPECT_EQ(aof == RedisServer::Aof::Always ? "$\"v\"" : "nil", Show(read.reply));
    }
}

TEST(RedisServerFixtureTest, EachServerHasItsOwnPortAndFolderRemovedAtTheEnd) {
    std::string folder;
    {
        RedisServer first;
        RedisServer second(RedisServer::Aof::EverySec);
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(second.Start());
        EXPECT_NE(first.Port(), second.Port());
        EXPECT_NE(first.Folder(), second.Folder());
        // The data folder exists and is writable while the server runs.
        EXPECT_EQ(0, access(second.Folder().c_str(), W_OK));
        EXPECT_NE(std::string::npos, second.Log().find("Ready to accept connections")) << second.Log();
        folder = first.Folder();
    }
    // After destruction the first server's folder no longer exists.
    EXPECT_NE(0, access(folder.c_str(), F_OK));
}

TEST(MissingServerProgramTest, StartFailsSayingTheProgramIsMissing) {
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // With PATH pointing nowhere, the server program cannot be found.
    setenv("PATH", "/nonexistent", 1);
    RedisServer redis;
    const ::testing::AssertionResult started = redis.Start();
    // PATH is restored before the expectations, so a failing check still leaves it in place for
    // later tests.
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_NE(std::string::npos, std::string(started.message()).find("redis-server is not installed"))
        << started.message();
}

}  // namespace
}  // namespace refhost
