// lookhost world as a user runs it, and the usage errors of the commands
// that run servers as processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "LookhostProcess.h"

namespace redistest {
namespace {

using ::testing::HasSubstr;

// Each test gets its own folder under /tmp. mkdtemp creates it with a unique name, and TearDown
// removes it along with everything the lookhost runs wrote into it.
class LookhostTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/lookworld-test-XXXXXX";
        // A null result means no folder was made, and the ASSERT stops the test before anything
        // writes into an empty path.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing, so cleanup never
        // turns a passing test into a failing one.
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

class RedisLookhostWorldTest : public LookhostTempFolder {};

TEST_F(RedisLookhostWorldTest, StartsRedisAndTheServersAnswersLooksAndStopsEverythingOnSigterm) {
    LookhostProcess world;
    // The world's output is appended to one file, and the test polls that file for the lines it
    // waits on.
    ASSERT_TRUE(world.Start({"world", "--servers", "3", "--module", LOOK_MODULE_PATH}, folder + "/world.out"));
    ASSERT_TRUE(world.WaitForOutput("3 servers ready at redis "));
    std::smatch found;
    const std::string output = world.Output();
    ASSERT_TRUE(std::regex_search(output, found, std::regex("private redis-server (127\\.0\\.0\\.1:[0-9]+) \\(pid ([0-9]+), folder ([^)]+)\\)")))
        << output;
    const std::string address = found[1];
    const pid_t redisPid = std::stoi(found[2]);
    const std::string redisFolder = found[3];
    EXPECT_THAT(output, HasSubstr("ready at redis " + address));

    // The look is a separate short process that reaches the servers only through the address the
    // world printed.
    const LookhostRun look = RunLookhost({"look", "--from", "Alice", "--at", "Bob", "--redis", address, "--json"}, folder);
    EXPECT_EQ(0, look.exitCode) << look.err;
    EXPECT_THAT(look.out, HasSubstr("\"event\":\"client\",\"step\":0,\"to\":{\"name\":\"Alice\",\"server\":1},\"id\":20500"));

    // Stop returns the wait status, so WIFEXITED and WEXITSTATUS below tell a clean exit from a
    // signal or a timeout.
    const int status = world.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << world.Output();
    for (const char* line : {"server 1 stopped", "server 2 stopped", "server 3 stopped", "lookhost world: stopped"}) {
        EXPECT_THAT(world.Output(), HasSubstr(line));
    }
    // Signal 0 delivers nothing and only tests whether the pid exists, so -1 means the world took
    // its private redis-server down with it.
    EXPECT_EQ(-1, kill(redisPid, 0)) << "the private redis-server still runs";
    struct stat info {};
    // A failing stat means the private redis folder was removed on shutdown.
    EXPECT_NE(0, stat(redisFolder.c_str(), &info)) << redisFolder << " is still there";
}

class CommandUsageTest : public LookhostTempFolder {};

TEST_F(CommandUsageTest, BadArgumentsExitWithStatusTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"serve", "--redis", "127.0.0.1:1"}, "--server is required"},
        {{"serve", "--server", "0", "--redis", "127.0.0.1:1"}, "--server needs a number from 1"},
        {{"serve", "--server", "1"}, "--redis is required"},
        {{"serve", "--server", "1", "--redis", "localhost"}, "is not a Redis address HOST:PORT"},
        {{"serve", "--server", "1", "--redis", "h:70000"}, "is not a Redis address"},
        {{"serve", "--server", "1", "--redis", "h:1", "--prefix", "{x}"}, "holds a brace"},
        {{"look", "--from", "Alice", "--redis", "h:1"}, "--from and --at name the players"},
        {{"look", "--from", "Alice", "--at", "Bob"}, "--redis is required"},
        {{"look", "--from", "Alice", "--at", "Bob", "--vip", "--buff", "--redis", "h:1"}, "give one"},
        {{"look", "--from", "Alice", "--at", "Bob", "--timeout", "0", "--redis", "h:1"}, "--timeout needs"},
        {{"world", "--servers", "0"}, "--servers needs a number from 1 to 64"},
        {{"world", "--servers", "65"}, "--servers needs a number from 1 to 64"},
        {{"world", "--colour", "blue"}, "unknown option '--colour'"},
    };
    for (const Case& c : cases) {
        // When a case fails, the trace prints its arguments, so the report names the case.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const LookhostRun run = RunLookhost(c.args, folder);
        EXPECT_EQ(2, run.exitCode);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // One line, pointing to the command's own help.
        EXPECT_THAT(run.err, HasSubstr("; see lookhost " + c.args[0] + " --help\n"));
        // Exactly one newline means the whole usage error, message and pointer to help, is a
        // single line.
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    }
}

TEST_F(CommandUsageTest, ALookWithoutARedisToReachExitsWithStatusOne) {
    // Port 1 on the loopback address stands for a Redis that cannot be reached. A well-formed
    // command that fails to connect exits with 1, not the usage status 2.
    const LookhostRun run = RunLookhost({"look", "--from", "Alice", "--at", "Bob", "--redis", "127.0.0.1:1"}, folder);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_THAT(run.err, HasSubstr("Alice's client cannot send: "));
    EXPECT_THAT(run.err, HasSubstr("cannot connect to 127.0.0.1:1"));
}

}  // namespace
}  // namespace redistest
