// Runs the lookhost program as a user would and checks what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string LookhostPath() { return LOOKHOST_PATH; }

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun Lookhost(const std::string& arguments) {
    char dir[] = "/tmp/lookhost-test-XXXXXX";
    ProgramRun run;
    if (mkdtemp(dir) == nullptr) return run;
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";
    const std::string command = "'" + LookhostPath() + "' " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(dir);
    return run;
}

// Each piece must appear, in this order.
::testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing after offset " << at << ": " << piece;
        }
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

class LookhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(LookhostPath().c_str(), X_OK), 0) << "build the lookhost target first: " << LookhostPath();
    }
};

TEST_F(LookhostTest, DemoShowsEveryLookFromRequestToClient) {
    const ProgramRun run = Lookhost("demo");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ContainsInOrder(
        run.out,
        {"== 1. Alice looks at Bob's equipment",
         "Alice@1 client sends 20010 equipment look request", "name        \"Bob\"",
         "sent (route 2) server 1 -> Bob@2  135 equipment look request", "asker       \"Alice\"",
         "sent (route 2) server 2 -> Alice@1  136 equipment look answer",
         "client of Alice@1 receives 20500 equipment look", "snapshot\n        <Player>\n          <Properties Model=\"2001\"",
         "Str=\"86\"", "<LifeSkill LifeSkillType1=\"1\" Level1=\"9\"",
         "<Castle CastleName='\u9752\u9f99\u5821 &quot;Azure&quot; &amp; Co.' CastleJob=\"3\"", "</Player>",
         "item 1      \"Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001; Level=55\"",
         "item 2      \"Name=Dragonscale Mail", "item 3      \"Name=Boots of Haste",
         "== 2. Alice looks at one of Bob's items by its WorldUID",
         "client of Alice@1 receives 20501 item look", "item text   \"Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001",
         "== 3.", "client of Alice@1 receives 101184 charge buff look", "answer id   1056",
         "buff        \"\u53cc\u500d\u7ecf\u9a8c x2; 3600s left\"",
         "== 4.", "client of Alice@1 receives 101191 VIP level", "VIP level   5",
         "== 5. Alice looks at Dave", "system information to Alice@1: \"7920\"", "argument 0  \"Dave\"",
         "system information to Alice@1: \"7910\"", "argument 0  \"Dave\"",
         "== 6. Alice looks at Carol", "stored (route 3) Alice@1 -> Carol  135 equipment look request",
         "Carol logs in on server 1", "delivered Alice@1 -> Carol@1  135",
         "client of Alice@1 receives 20500 equipment look", "looked      \"Carol\"",
         "Alice's client received 5 messages and 2 system information texts."}));
}

TEST_F(LookhostTest, JsonPrintsOneObjectPerLine) {
    const ProgramRun run = Lookhost("demo --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
        EXPECT_EQ(line.rfind("{\"event\":\"", 0), 0u) << line;
    }
    EXPECT_GT(count, 20);
    EXPECT_TRUE(ContainsInOrder(
        run.out,
        {"{\"event\":\"step\",\"step\":1,\"title\":\"Alice looks at Bob's equipment\"}",
         "{\"event\":\"client\",\"step\":1,\"to\":\"Alice\",\"server\":1,\"id\":20500,\"name\":\"equipment look\","
         "\"entries\":[{\"label\":\"looked\",\"type\":\"wide\",\"value\":\"Bob\"},{\"label\":\"snapshot\",\"type\":"
         "\"wide\",\"value\":\"<Player><Properties Model=\\\"2001\\\"",
         "{\"label\":\"item text\",\"type\":\"string\",\"value\":\"Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001",
         "\"id\":101191,\"name\":\"VIP level\",\"entries\":[{\"label\":\"VIP level\",\"type\":\"int\",\"value\":5}]",
         "\"textId\":\"7920\",\"name\":\"player unreachable\",\"args\":[{\"label\":\"argument 0\",\"type\":\"wide\",\"value\":\"Dave\"}]",
         "{\"event\":\"stored\",\"step\":6,\"route\":3",
         "{\"event\":\"login\",\"step\":6,\"player\":\"Carol\",\"server\":1}"}));
}

struct CommandCase {
    const char* name;
    std::string arguments;
    int exitCode;
    bool onStdout;       // where the text below is printed
    std::string text;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class LookhostCommandTest : public LookhostTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(LookhostCommandTest, ExitsWithAClearMessage) {
    const CommandCase& c = GetParam();
    const ProgramRun run = Lookhost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE((c.onStdout ? run.out : run.err).find(c.text), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LookhostCommandTest,
    ::testing::Values(
        CommandCase{"Help", "--help", 0, true, "usage: lookhost demo [--module PATH] [--json]"},
        CommandCase{"HelpExplainsJson", "-h", 0, true, "--json         print the same traffic as JSON"},
        CommandCase{"MissingModule", "demo --module /nonexistent/libLookModule.so", 1, false,
                    "lookhost: cannot load the look module on server 1: cannot load module library "
                    "/nonexistent/libLookModule.so"},
        CommandCase{"NotALibrary", "demo --module /etc/hostname", 1, false, "cannot load the look module"},
        CommandCase{"ExplicitModule", "demo --module '" LOOK_MODULE_PATH "'", 0, true,
                    "lookhost demo: look module " LOOK_MODULE_PATH},
        CommandCase{"NoCommand", "", 2, false, "lookhost: no command given"},
        CommandCase{"UnknownOption", "demo --colour", 2, false, "lookhost: unknown option '--colour'"},
        CommandCase{"ModuleWithoutPath", "demo --module", 2, false, "lookhost: --module needs a path"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace
