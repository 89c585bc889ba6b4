// The world as a user runs it: each server a `lookhost serve` process, the
// looks asked with `lookhost look` or a client of the test's own, servers
// killed and restarted, bad entries put into an inbox.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>

#include "CVarList.h"
#include "LookhostProcess.h"
#include "RedisServer.h"
#include "host/ListFormat.h"
#include "host/redis/RedisPlayerClient.h"
#include "host/redis/WorldKeys.h"

namespace redistest {
namespace {

using ::testing::HasSubstr;
using refhost::RedisConnection;
using refhost::RedisOptions;
using refhost::RedisPlayerClient;
using refhost::RedisReply;
using refhost::RedisResult;
using testsupport::RedisServer;

// This is the upper bound on every wait for a process line, an idle inbox or an answer. It is
// generous so that slow machines do not fail the tests.
constexpr auto kPatience = std::chrono::seconds(60);

// Alice and Dave on server 1, Bob on 2, Erin on 3; Carol is assigned to 3
// too, but offline until server 3 runs.
const char kThreeServers[] =
    "[players]\n"
    "Alice=1\n"
    "Dave=1\n"
    "Bob=2\n"
    "Erin=3\n"
    "Carol=3\n";

// Each test gets a redis-server of its own, a temporary folder with a copy of the examples, and a
// raw connection for reading keys directly. servers maps a server number to its running `lookhost
// serve` process.
class RedisProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(redis.Start());
        char pattern[] = "/tmp/lookprocess-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        // Each pair copies the first player's file under the second name: Dave gets Carol's file
        // and Erin gets Bob's. That is why a look at Dave shows CAROL-STAFF-0001 and Erin holds
        // BOB-SWORD-0001.
        examples = ExamplesCopy(folder, kThreeServers, {{"Carol", "Dave"}, {"Bob", "Erin"}});
        raw = std::make_unique<RedisConnection>(Address());
    }

    void TearDown() override {
        // Clearing the map first destroys each LookhostProcess, which kills and reaps its serve
        // process before the folder it writes to is removed.
        servers.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    RedisOptions Address() const {
        RedisOptions options;
        options.host = redis.Host();
        options.port = redis.Port();
        // Ten seconds per command gives blocking commands room on a loaded machine.
        options.commandTimeout = std::chrono::milliseconds(10000);
        return options;
    }
    // The command line takes the address as HOST:PORT, unlike the RedisOptions used by the in-test
    // clients.
    std::string AddressText() const { return redis.Host() + ":" + std::to_string(redis.Port()); }

    // Starts `lookhost serve --server N` and waits until it is ready.
    LookhostProcess& Serve(int number, const std::vector<std::string>& extra = {}) {
        auto process = std::make_unique<LookhostProcess>();
        std::vector<std::string> args = {"serve", "--server", std::to_string(number), "--redis", AddressText(),
                                         "--examples", examples, "--module", LOOK_MODULE_PATH, "--lease-ms", "1000"};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string output = folder + "/server" + std::to_string(number) + ".out";
        // Output is appended across restarts of the same number. Starting the search at the old
        // size stops a restart from matching the earlier run's "server N ready" line.
        const std::size_t from = ReadWhole(output).size();
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a reference.
        EXPECT_TRUE(process->Start(args, output));
        EXPECT_TRUE(process->WaitForOutput("server " + std::to_string(number) + " ready", from, kPatience));
        // The reference is taken before the move. Moving the unique_ptr leaves the process object
        // where it is, so the reference stays valid.
        LookhostProcess& started = *process;
        // Assigning over an existing number destroys the earlier process object, which kills it if
        // it still runs. Any reference to that earlier object dangles from here on.
        servers[number] = std::move(process);
        return started;
    }

    LookhostRun Look(const std::vector<std::string>& args) {
        // Every look gets the test's Redis and a 60-second timeout in front of the case's own
        // arguments.
        std::vector<std::string> all = {"look", "--redis", AddressText(), "--timeout", "60"};
        all.insert(all.end(), args.begin(), args.end());
        return RunLookhost(all, folder);
    }

    long long Integer(const std::vector<std::string>& args) {
        const RedisResult result = raw->Command(args);
        // A missing or non-integer reply is recorded as a test failure, but reply.integer is still
        // returned, so callers compare whatever it holds.
        EXPECT_TRUE(result && result.reply.type == RedisReply::Type::Integer) << result.error << result.reply.text;
        return result.reply.integer;
    }

    // Waits until every inbox is empty and nothing is pending in it.
    ::testing::AssertionResult WaitUntilIdle() {
        // The loop polls every 20 ms until every server in the map is idle at once, or gives up at
        // the deadline.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            bool idle = true;
            for (const auto& server : servers) {
                // Only servers still in the map are checked, so a stopped server's inbox has to be
                // taken out of the map to be ignored.
                const RedisResult pending = raw->Command({"XPENDING", keys.Inbox(server.first), refhost::WorldKeys::kInboxGroup});
                // Idle means the inbox stream is empty and the first element of the XPENDING
                // summary, the pending count of the group, is zero. With the &&, later servers are
                // not queried once one is busy.
                idle = idle && Integer({"XLEN", keys.Inbox(server.first)}) == 0 && pending &&
                       pending.reply.type == RedisReply::Type::Array && pending.reply.elements.at(0).integer == 0;
            }
            if (idle) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() >= deadline) return ::testing::AssertionFailure() << "inboxes not idle";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Every entry of the player's client stream, copies included.
    std::vector<std::string> ClientStream(const std::u16string& name) {
        std::vector<std::string> shown;
        // XRANGE from - to + returns every entry still in the stream, in order. That includes
        // copies a server wrote twice.
        const RedisResult range = raw->Command({"XRANGE", keys.Client(name), "-", "+"});
        for (const RedisReply& entry : range.reply.elements) {
            refhost::Envelope envelope;
            // Each entry is an id followed by its field-value array, and element 1 of that array
            // is the first field's value, the encoded envelope.
            refhost::DecodeEnvelope(entry.elements.at(1).elements.at(1).text, envelope);
            // System information is shown by its text id, and anything else by its formatted value
            // list. This gives the strings the tests compare, such as "[20500, w\"Bob\"...".
            shown.push_back(envelope.kind == refhost::EnvelopeKind::SystemInfo ? "info " + envelope.textId
                                                                               : refhost::FormatVarList(envelope.list));
        }
        return shown;
    }

    RedisServer redis;
    std::string folder;
    std::string examples;
    std::unique_ptr<RedisConnection> raw;
    refhost::WorldKeys keys{"look"};
    std::map<int, std::unique_ptr<LookhostProcess>> servers;
};

// Builds a look request: an int id followed by the wide name. Request(20010, u"Carol") asks for
// Carol's equipment.
CVarList Request(int id, const std::u16string& name) {
    CVarList message;
    message.AddInt(id);
    message.AddWideStr(name.c_str());
    return message;
}

TEST_F(RedisProcessTest, LooksOfEachKindAcrossThreeServerProcessesOverEveryRoute) {
    Serve(1);
    Serve(2);
    Serve(3);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"equipment, server 1 to 2", {"--from", "Alice", "--at", "Bob"},
         {"Alice@1 client sends 20010", "client of Alice@1 receives 20500 equipment look", "looked      \"Bob\"",
          "<Castle CastleName='\u9752\u9f99\u5821 &quot;Azure&quot; &amp; Co.'", "WorldUID=BOB-BOOTS-0003"}},
        {"equipment, route 1 on server 1", {"--from", "Alice", "--at", "Dave"},
         {"receives 20500 equipment look", "looked      \"Dave\"", "WorldUID=CAROL-STAFF-0001"}},
        {"item, server 1 to 3", {"--from", "Alice", "--at", "Erin", "--item", "BOB-SWORD-0001"},
         {"receives 20501 item look", "item text   \"Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001"}},
        {"charge buff, server 3 to 2", {"--from", "Erin", "--at", "Bob", "--buff"},
         {"client of Erin@3 receives 101184 charge buff look", "answer id   1056"}},
        {"VIP level, server 2 to 1, to the client by name", {"--from", "Bob", "--at", "Alice", "--vip"},
         {"client of Bob@2 receives 101191 VIP level"}},
        {"VIP level, JSON", {"--from", "Alice", "--at", "Erin", "--vip", "--json"},
         {"{\"event\":\"request\"", "{\"event\":\"client\",\"step\":0,\"to\":{\"name\":\"Alice\",\"server\":1},\"id\":101191,"
                                    "\"name\":\"VIP level\",\"entries\":[{\"label\":\"VIP level\",\"type\":\"int\",\"value\":5}]}"}},
        {"item nowhere", {"--from", "Alice", "--at", "Bob", "--item", "NONE"},
         {"system information to Alice@1: \"7921\""}},
        {"nobody", {"--from", "Alice", "--at", "Nobody"}, {"system information to Alice@1: \"7920\"", "\"Nobody\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LookhostRun run = Look(c.args);
        EXPECT_EQ(0, run.exitCode) << run.err;
        std::size_t at = 0;
        // The printed pieces must appear in order. Each search starts where the previous piece was
        // found, and a missing piece leaves the start unchanged, so the pieces after it are still
        // checked.
        for (const std::string& piece : c.printed) {
            const std::size_t found = run.out.find(piece, at);
            EXPECT_NE(std::string::npos, found) << "missing: " << piece << "\n" << run.out;
            if (found != std::string::npos) at = found;
        }
    }
}

TEST_F(RedisProcessTest, ALookAtAnOfflinePlayerIsAnsweredWhenThePlayersServerStarts) {
    Serve(1);
    Serve(2);
    RedisPlayerClient alice(Address(), "look", u"Alice");
    std::string request, error;
    // Carol's server 3 is not running yet, so the request cannot reach her.
    ASSERT_TRUE(alice.Send(Request(20010, u"Carol"), request, error)) << error;
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(1, Integer({"XLEN", keys.Mail(u"Carol")}));  // route 3: kept for Carol's login

    Serve(3);  // Carol logs in there
    // The same client that sent the request waits for its answer, which only Carol's login on
    // server 3 can produce.
    const auto answer = alice.WaitForAnswer(request, kPatience, error);
    ASSERT_TRUE(answer) << error;
    EXPECT_THAT(refhost::FormatVarList(answer->envelope.list), ::testing::StartsWith("[20500, w\"Carol\""));
}

TEST_F(RedisProcessTest, AServerKilledBetweenRequestAndAnswerAnswersExactlyOnceAfterARestart) {
    struct Case {
        const char* what;
        int dying;
        // A fault case restarts the server with --crash-after-handler, so it kills itself at the
        // named message number.
        std::vector<std::string> fault;  // empty: the test kills it before the request
    };
    const Case cases[] = {
        {"Bob's server, killed before the request arrives", 2, {}},
        {"Bob's server, dead right after answering 135", 2, {"--crash-after-handler", "135"}},
        {"Alice's server, dead right after forwarding 136 to the client", 1, {"--crash-after-handler", "136"}},
    };
    Serve(1);
    Serve(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying Alice's client stream makes the count of one at the end cover only this case's
        // answer.
        raw->Command({"DEL", keys.Client(u"Alice")});
        // The immediately called lambda yields a reference in the fault case too. It stops the
        // running server cleanly and starts it again with the fault flags.
        LookhostProcess& dying = c.fault.empty() ? *servers[c.dying] : [&]() -> LookhostProcess& {
            servers[c.dying]->Stop(SIGTERM);
            return Serve(c.dying, c.fault);
        }();
        if (c.fault.empty()) {
            const int status = dying.Stop(SIGKILL);
            // The status must show a SIGKILL, not a clean exit, so the server gets no chance to
            // finish its work.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
        RedisPlayerClient alice(Address(), "look", u"Alice");
        std::string request, error;
        ASSERT_TRUE(alice.Send(Request(20010, u"Bob"), request, error)) << error;
        if (!c.fault.empty()) {
            const int status = dying.WaitForEnd();
            // A death by SIGKILL together with the "dies after the handlers of N" line shows that
            // the process died where the flag said.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << "\n" << dying.Output();
            EXPECT_THAT(dying.Output(), HasSubstr("dies after the handlers of " + c.fault[1]));
        }

        // The restart runs without fault flags and replaces the map entry, so `dying` refers to a
        // destroyed object from here on and must not be used.
        Serve(c.dying);
        const auto answer = alice.WaitForAnswer(request, kPatience, error);
        ASSERT_TRUE(answer) << error;
        ASSERT_TRUE(WaitUntilIdle());
        const std::vector<std::string> stream = ClientStream(u"Alice");
        // A single entry means the handlers that ran again before the crash did not put a second
        // answer in Alice's stream.
        ASSERT_EQ(1u, stream.size()) << ::testing::PrintToString(stream);
        EXPECT_THAT(stream[0], ::testing::StartsWith("[20500, w\"Bob\""));
    }
}

TEST_F(RedisProcessTest, AMalformedInboxEntryIsReportedSkippedAndAcknowledged) {
    Serve(1);
    LookhostProcess& two = Serve(2);
    // The explicit length keeps every byte of the literal in the value of the field e.
    ASSERT_TRUE(raw->Command({"XADD", keys.Inbox(2), "*", "e", std::string("\x01\xc1garbage", 9)}));
    // Starting at 0 is fine here because this server's output file was started fresh by this test.
    ASSERT_TRUE(two.WaitForOutput("is malformed", 0, kPatience));
    const LookhostRun run = Look({"--from", "Alice", "--at", "Bob", "--vip"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_THAT(run.out, HasSubstr("receives 101191 VIP level"));
    ASSERT_TRUE(WaitUntilIdle());
    // The server logs the bad entry and keeps serving: the look after it is answered and the
    // process is still alive.
    EXPECT_TRUE(two.Running());
}

TEST_F(RedisProcessTest, SigtermLogsThePlayersOutSavedAndLeaves) {
    Serve(1);
    LookhostProcess& two = Serve(2);
    // SIGTERM must end the process with exit status 0, not leave it to be killed.
    const int status = two.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << two.Output();
    EXPECT_THAT(two.Output(), HasSubstr("logout Bob@2"));
    // After logout Bob has no presence key, his data key stays, and server 2's lease key is gone.
    EXPECT_EQ(0, Integer({"EXISTS", keys.Presence(u"Bob")}));
    EXPECT_EQ(1, Integer({"EXISTS", keys.Data(u"Bob")}));
    EXPECT_EQ(0, Integer({"EXISTS", keys.Lease(2)}));
    // Bob is offline now: a look at him is kept for his next login.
    RedisPlayerClient alice(Address(), "look", u"Alice");
    std::string request, error;
    ASSERT_TRUE(alice.Send(Request(20010, u"Bob"), request, error)) << error;
    // Erasing the stopped server takes its inbox out of WaitUntilIdle, since no process reads that
    // inbox any more.
    servers.erase(2);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(1, Integer({"XLEN", keys.Mail(u"Bob")}));
}

}  // namespace
}  // namespace redistest
