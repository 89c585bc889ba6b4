// Runs the lookhost program as a user would and checks what it prints.
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "LookhostRun.h"

namespace {

// ContainsInOrder allows other lines between pieces but fails if a step or message is reordered.
// The closing count follows from steps 1 to 6. Five client messages arrive: 20500, 20501, 101184,
// 101191, and 20500 again for Carol. Two system information texts, 7920 and 7910, come in step 5.
TEST_F(LookhostTest, DemoShowsEveryLookFromRequestToClient) {
    const ProgramRun run = Lookhost("demo");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ContainsInOrder(
        run.out,
        {"world from " LOOK_EXAMPLES_DIR "/ (classes/*.xml, players/*.xml)",
         "== 1. Alice looks at Bob's equipment",
         "Alice@1 client sends 20010 equipment look request", "name        \"Bob\"",
         "sent (route 2) server 1 -> Bob@2  135 equipment look request", "asker       \"Alice\"",
         "sent (route 2) server 2 -> Alice@1  136 equipment look answer",
         "client of Alice@1 receives 20500 equipment look", "snapshot\n        <Player>\n          <Properties Model=\"2001\"",
         "Str=\"86\"", "<LifeSkill LifeSkillType1=\"1\" Level1=\"9\" LifeSkillType2=\"4\" Level2=\"6\" LifeSkillType3=\"\"",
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
         "client of Alice@1 receives 20500 equipment look", "looked      \"Carol\"", "Level=\"33\"",
         "CastleName=\"Willow Hall\"", "item 1      \"Name=Oak Staff; WorldUID=CAROL-STAFF-0001; Level=30\"",
         "Alice's client received 5 messages and 2 system information texts."}));
}

using Json = nlohmann::json;

// Every line of the output parsed as JSON; a line that is not JSON fails the test.
std::vector<Json> JsonLines(const std::string& text) {
    // An empty output gives an empty vector, and getline yields no extra empty line after a final
    // newline.
    std::vector<Json> objects;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The third argument turns parse errors into a discarded value instead of an exception. A
        // bad line then records a failure and the loop goes on. The discarded value is still
        // pushed, so objects stay aligned with lines.
        const Json object = Json::parse(line, nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << "not JSON: " << line;
        EXPECT_TRUE(object.is_object()) << line;
        objects.push_back(object);
    }
    return objects;
}

// The first object whose event and the fields given match.
const Json* FindEvent(const std::vector<Json>& events, const Json& pattern) {
    // Each pattern field is compared with event.value(key, null), so a key the event lacks
    // compares as null. A nested pattern such as "player" must equal the whole nested object. The
    // pointer points into `events` and lives only as long as that vector.
    for (const Json& event : events) {
        bool match = true;
        for (const auto& field : pattern.items()) match = match && event.value(field.key(), Json()) == field.value();
        if (match) return &event;
    }
    return nullptr;
}

// The JSON output starts with the step event itself, with none of the "world from" header the text
// output prints.
TEST_F(LookhostTest, JsonPrintsOneObjectPerLine) {
    const ProgramRun run = Lookhost("demo --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Json> events = JsonLines(run.out);
    // More than 20 events keeps the lookups below from running on a cut-short output.
    ASSERT_GT(events.size(), 20u);
    EXPECT_EQ(events.front(), Json({{"event", "step"}, {"step", 1}, {"title", "Alice looks at Bob's equipment"}}));

    const Json* equipment = FindEvent(events, {{"event", "client"}, {"id", 20500}});
    ASSERT_NE(equipment, nullptr);
    EXPECT_EQ((*equipment)["step"], 1);
    EXPECT_EQ((*equipment)["to"], Json({{"name", "Alice"}, {"server", 1}}));
    EXPECT_EQ((*equipment)["name"], "equipment look");
    const Json& entries = (*equipment)["entries"];
    // Five entries, as in the text demo: looked, snapshot and items 1 to 3.
    ASSERT_EQ(entries.size(), 5u) << entries;
    EXPECT_EQ(entries[0], Json({{"label", "looked"}, {"type", "wide"}, {"value", "Bob"}}));
    EXPECT_EQ(entries[1]["label"], "snapshot");
    // rfind at offset 0 tests for a prefix. The JSON snapshot is one string with no line breaks or
    // indentation, unlike the text form.
    EXPECT_EQ(entries[1]["value"].get<std::string>().rfind("<Player><Properties Model=\"2001\"", 0), 0u);
    EXPECT_EQ(entries[2], Json({{"label", "item 1"}, {"type", "wide"},
                                {"value", "Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001; Level=55"}}));

    const Json* item = FindEvent(events, {{"event", "client"}, {"id", 20501}});
    ASSERT_NE(item, nullptr);
    // The item look's text is a "string" entry, while the equipment look's items are "wide". The
    // JSON keeps each entry's list type.
    EXPECT_EQ((*item)["entries"][1], Json({{"label", "item text"}, {"type", "string"},
                                          {"value", "Name=\u7384\u94c1\u91cd\u5251; WorldUID=BOB-SWORD-0001; Level=55"}}));
    const Json* vip = FindEvent(events, {{"event", "client"}, {"id", 101191}});
    ASSERT_NE(vip, nullptr);
    // An int entry's value is a JSON number, not text.
    EXPECT_EQ((*vip)["entries"], Json::parse(R"([{"label":"VIP level","type":"int","value":5}])"));
    // System information ids are strings while client ids are numbers. JSON equality tells them
    // apart, so the pattern must use the same type.
    const Json* unreachable = FindEvent(events, {{"event", "sysinfo"}, {"id", "7920"}});
    ASSERT_NE(unreachable, nullptr);
    EXPECT_EQ((*unreachable)["name"], "player unreachable");
    EXPECT_EQ((*unreachable)["kind"], 2);
    EXPECT_EQ((*unreachable)["entries"], Json::parse(R"([{"label":"argument 0","type":"wide","value":"Dave"}])"));
    // Route 3 stores for a logged-out player, so "to" holds only the name, with no server.
    const Json* stored = FindEvent(events, {{"event", "stored"}, {"route", 3}});
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ((*stored)["step"], 6);
    EXPECT_EQ((*stored)["from"], Json({{"name", "Alice"}, {"server", 1}}));
    EXPECT_EQ((*stored)["to"], Json({{"name", "Carol"}}));
    // The login is found within step 6, with Carol on server 1.
    EXPECT_NE(FindEvent(events, {{"event", "login"}, {"step", 6}, {"player", {{"name", "Carol"}, {"server", 1}}}}),
              nullptr);
}

// Every event names its parties and its message with the same keys; a
// sender known only by its server has no name rather than an empty one.
TEST_F(LookhostTest, JsonKeysAreTheSameForEveryEventKind) {
    const ProgramRun run = Lookhost("demo --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Json> events = JsonLines(run.out);
    std::set<std::string> kinds;
    // Every event, including step events, carries a string kind and an integer step.
    for (const Json& event : events) {
        ASSERT_TRUE(event.contains("event") && event["event"].is_string()) << event;
        ASSERT_TRUE(event.contains("step") && event["step"].is_number_integer()) << event;
        const std::string kind = event["event"];
        kinds.insert(kind);
        // A party object holds only "name" and/or "server". A name must be a non-empty string and
        // a server a positive integer.
        for (const char* party : {"from", "to", "player"}) {
            if (!event.contains(party)) continue;
            const Json& p = event[party];
            ASSERT_TRUE(p.is_object()) << event;
            EXPECT_TRUE(p.contains("name") || p.contains("server")) << event;
            for (const auto& field : p.items()) {
                if (field.key() == "name") {
                    EXPECT_TRUE(field.value().is_string() && !field.value().get<std::string>().empty()) << event;
                } else {
                    EXPECT_EQ(field.key(), "server") << event;
                    EXPECT_TRUE(field.value().is_number_integer() && field.value().get<int>() > 0) << event;
                }
            }
        }
        // Step events carry nothing more, and login or logout events need only the player.
        if (kind == "step") continue;
        if (kind == "login" || kind == "logout") {
            EXPECT_TRUE(event.contains("player")) << event;
            continue;
        }
        for (const char* key : {"id", "name", "entries"}) EXPECT_TRUE(event.contains(key)) << key << " in " << event;
        // A request names its sender under "from"; every other message kind names its receiver
        // under "to".
        EXPECT_TRUE(event.contains(kind == "request" ? "from" : "to")) << event;
        for (const Json& entry : event["entries"]) {
            EXPECT_TRUE(entry.contains("label") && entry.contains("type") && entry.contains("value")) << entry;
        }
    }
    // The exact set of kinds the demo produces, so a new kind or a vanished one fails. "logout" is
    // allowed above but absent here, so the demo logs no one out.
    EXPECT_EQ(kinds, (std::set<std::string>{"step", "request", "sent", "stored", "delivered", "client", "sysinfo",
                                            "login"}));
    // The first route-2 "sent" event has a sender known only by its server. Its "from" holds the
    // server and no empty name.
    const Json* byServer = FindEvent(events, {{"event", "sent"}, {"route", 2}});
    ASSERT_NE(byServer, nullptr);
    EXPECT_EQ((*byServer)["from"], Json({{"server", 1}}));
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

// The text is searched only in the chosen stream, as a substring. The other stream is not checked.
TEST_P(LookhostCommandTest, ExitsWithAClearMessage) {
    const CommandCase& c = GetParam();
    const ProgramRun run = Lookhost(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE((c.onStdout ? run.out : run.err).find(c.text), std::string::npos) << run.out << run.err;
}

// A file that is no library: the loader's reason, not a missing file.
TEST_F(LookhostTest, NotALibraryIsNamedWithTheLoadersReason) {
    // The folder and the file in it are removed when `folder` leaves this test's scope.
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Longer than an ELF header, so that the loader reads the header and refuses it.
    const std::string file = folder.Write("libNotALibrary.so", std::string(20, '#') + " not an ELF shared object\n" +
                                                                   std::string(200, 'x') + "\n");
    // The path is quoted because Lookhost hands its arguments to the shell.
    const ProgramRun run = Lookhost("demo --module '" + file + "'");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(ContainsInOrder(run.err, {"lookhost: cannot load the look module on server 1: ", file, "invalid ELF header"}))
        << run.err;
    // The loader's own reason must be shown, not a message saying the file does not exist.
    EXPECT_EQ(run.err.find("No such file"), std::string::npos) << run.err;
}

// Exit codes in these cases: 0 for help and successful runs, 1 when the module cannot be loaded or
// started, and 2 for usage errors. Both -h and --help are covered. The failing-module case exists
// only when the build defines its path.
INSTANTIATE_TEST_SUITE_P(
    Commands, LookhostCommandTest,
    ::testing::Values(
        CommandCase{"Help", "--help", 0, true,
                    "usage: lookhost demo [--module PATH] [--examples DIR] [--store FILE] [--json]"},
        CommandCase{"HelpShowsRunWithItsOptions", "--help", 0, true,
                    "lookhost run FILE [--module PATH] [--examples DIR] [--store FILE] [--json]"},
        CommandCase{"HelpExplainsJson", "-h", 0, true, "--json         print the same traffic as JSON"},
        CommandCase{"HelpSaysHowNonFiniteFloatsAreWritten", "--help", 0, true,
                    "A float that is NaN or\n                 infinite has the value null."},
        CommandCase{"HelpNamesTheDefaultExamples", "--help", 0, true,
                    "--examples DIR read the world from this folder instead of\n                 " LOOK_EXAMPLES_DIR},
        CommandCase{"MissingModule", "demo --module /nonexistent/libLookModule.so", 1, false,
                    "lookhost: cannot load the look module on server 1: cannot load module library "
                    "/nonexistent/libLookModule.so"},
        CommandCase{"ExplicitModule", "demo --module '" LOOK_MODULE_PATH "'", 0, true,
                    "lookhost demo: look module " LOOK_MODULE_PATH},
        CommandCase{"ExplicitModuleInOneWord", "demo --module='" LOOK_MODULE_PATH "'", 0, true,
                    "lookhost demo: look module " LOOK_MODULE_PATH},
#ifdef FailingInitModule_PATH
        // Loads, passes the version check, and its module's Init refuses.
        CommandCase{"ModuleFailsToStart", "demo --module '" FailingInitModule_PATH "'", 1, false,
                    "lookhost: the look module did not start on server 1\n"
                    "  FailingInitSystem: Init failed\n"
                    "    trace: FailingInitSystem: missing resource\n"},
#endif
        CommandCase{"UnknownCommand", "frobnicate", 2, false, "lookhost: unknown command 'frobnicate'"},
        CommandCase{"NoCommand", "", 2, false, "lookhost: no command given"},
        CommandCase{"UnknownOption", "demo --colour", 2, false, "lookhost: unknown option '--colour'"},
        CommandCase{"ModuleWithoutPath", "demo --module", 2, false, "lookhost: --module needs a path"},
        CommandCase{"ExamplesWithoutFolder", "demo --examples", 2, false, "lookhost: --examples needs a folder"},
        CommandCase{"StoreWithoutFile", "demo --store", 2, false, "lookhost: --store needs a file"},
        CommandCase{"StoreWithEmptyValue", "run x.xml --store=", 2, false, "lookhost: --store needs a file"},
        CommandCase{"ModuleWithEmptyValue", "demo --module=", 2, false, "lookhost: --module needs a path"},
        CommandCase{"ExamplesWithEmptyValue", "demo --examples=", 2, false, "lookhost: --examples needs a folder"},
        CommandCase{"ExplicitExamples", "demo --examples=" LOOK_EXAMPLES_DIR, 0, true,
                    "world from " LOOK_EXAMPLES_DIR "/ (classes"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// A usage error is one line that points to the help, never the help itself.
class UsageErrorTest : public LookhostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UsageErrorTest, PrintsOneLineAndPointsToTheHelp) {
    const ProgramRun run = Lookhost(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    // find returns npos when there is no newline, which never equals size minus one. So the error
    // must be exactly one line, ended by a newline.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // Prefix test: the line must begin with the program's name.
    EXPECT_EQ(run.err.rfind("lookhost: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("; see lookhost --help\n"), std::string::npos) << run.err;
}

// Covers a missing command, an unknown command, a missing or empty option value, an extra word
// after demo, run with no file or with two files, and a value given to --json. Each must exit 2.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrorTest,
                         ::testing::Values("", "frobnicate", "demo --colour", "demo --module", "demo --module=",
                                           "demo --examples=", "demo --store", "demo extra", "run", "run a.xml b.xml",
                                           "run a.xml --json=yes"));

}  // namespace
