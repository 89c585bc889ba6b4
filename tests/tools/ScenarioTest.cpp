// lookhost run: the example scenarios pass, a failed expectation fails the
// run and is named, a malformed scenario is refused with its line.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LookhostRun.h"

namespace {

namespace fs = std::filesystem;

// Collects the bare file names of the .xml files in the examples' scenarios folder, and callers
// rebuild each path. The error_code form of the iterator means a missing or unreadable folder
// gives an empty list instead of an exception. The test then reports that empty list as a failure.
std::vector<std::string> ExampleScenarios() {
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(LOOK_EXAMPLES_DIR "/scenarios", error)) {
        // The extension must be exactly ".xml"; other files in the folder, and files whose
        // extension differs only in case, are left out.
        if (entry.path().extension() == ".xml") files.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting keeps the play order, and with it the trace of a
    // failing run, the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

// Every scenario of the examples folder, as it is when the test runs: a
// file added there is played without rebuilding the tests.
TEST_F(LookhostTest, ExampleScenariosMeetEveryExpectation) {
    const std::vector<std::string> files = ExampleScenarios();
    // Without this, an empty or missing folder would pass the loop below without playing anything.
    ASSERT_FALSE(files.empty()) << "no scenario in " LOOK_EXAMPLES_DIR "/scenarios";
    for (const std::string& name : files) {
        // Every failure inside this iteration carries the scenario's file name.
        SCOPED_TRACE(name);
        const std::string file = LOOK_EXAMPLES_DIR "/scenarios/" + name;
        const ProgramRun run = Lookhost("run '" + file + "'");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::smatch summary;
        // The summary must be the final line of the output, because the pattern ends in "\n$": for
        // example "\n…/demo.xml: 3 steps, 12 checks: all passed\n". Capture group 1 holds the
        // check count. On a mismatch only the last 400 characters are shown: output of 1000
        // characters is printed from character 600.
        ASSERT_TRUE(std::regex_search(run.out, summary,
                                      std::regex("\n" + file + ": \\d+ steps?, (\\d+) checks?: all passed\n$")))
            << run.out.substr(run.out.size() > 400 ? run.out.size() - 400 : 0);
        // A scenario that runs with zero checks still says "all passed", so a separate test is
        // needed to demand at least one.
        EXPECT_GT(std::stoi(summary[1]), 0);
    }
}

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Scenario title=\"test\">\n"
    "  <Servers count=\"2\"/>\n"
    "  <Player name=\"Alice\" server=\"1\" file=\"players/Alice.xml\"/>\n"
    "  <Player name=\"Bob\" server=\"2\" file=\"players/Bob.xml\"/>\n";  // the next line is line 6

// Expectations that do not hold, and an action that cannot be done.
TEST_F(LookhostTest, RunFailsNamingTheFirstUnmetExpectation) {
    ScratchFolder folder;
    const std::string file = folder.Write("s.xml", std::string(kHead) +
                                                       "  <Step title=\"VIP\">\n"                                 // 6
                                                       "    <LookVip player=\"Alice\" at=\"Bob\"/>\n"            // 7
                                                       "    <Expect>\n"                                          // 8
                                                       "      <Client player=\"Alice\" id=\"101191\">\n"         // 9
                                                       "        <Entry type=\"int\" is=\"7\"/>\n"                // 10
                                                       "      </Client>\n"
                                                       "    </Expect>\n"
                                                       "  </Step>\n"
                                                       "  <Step title=\"out twice\">\n"                         // 14
                                                       "    <Logout player=\"Bob\"/>\n"                          // 15
                                                       "    <Logout player=\"Bob\"/>\n"                          // 16
                                                       "  </Step>\n"
                                                       "</Scenario>\n");
    const ProgramRun run = Lookhost("run '" + file + "'");
    // Unmet expectations give exit code 1; malformed files give 2, as the parameterised test below
    // shows.
    EXPECT_EQ(run.exitCode, 1);
    // Standard error names only the first failure. It reports the line of the <Client> element
    // (9), not the line of its <Step>.
    EXPECT_EQ(run.err, "lookhost: " + file + ":9: Alice's client receives 101191 VIP level: entry 1 (VIP level) is "
                       "\"5\", expected \"7\"\n");
    EXPECT_TRUE(ContainsInOrder(
        run.out, {"lookhost run: " + file + " (test)\n  look module ",
                  "  check (line 9) Alice's client receives 101191 VIP level: FAILED, entry 1 (VIP level) is \"5\", "
                  "expected \"7\"\n",
                  "  check (line 8) nothing else reaches a client: ok\n",
                  "  check (line 16) Bob logs out: FAILED, Bob is not online\n",
                  "\n" + file + ": 2 steps, 3 checks: 2 failed, the first at line 9: "}))
        << run.out;
}

// In --json mode every output line must be one JSON object. The "check" events are collected, and
// the last line read must be the summary.
TEST_F(LookhostTest, RunPrintsChecksAndSummaryAsJson) {
    const ProgramRun run = Lookhost("run '" LOOK_EXAMPLES_DIR "/scenarios/demo.xml' --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> checks;
    nlohmann::json last;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // No callback and no exceptions: a line that is not JSON comes back as a discarded value,
        // and the assertion below then fails and names that line.
        last = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(last.is_object()) << line;
        // On a non-const json, operator[] adds a null "event" member when there is none, and null
        // never equals "check".
        if (last["event"] == "check") checks.push_back(last);
    }
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.front(), nlohmann::json::parse(R"({"event":"check","step":1,"line":16,"passed":true,
        "expected":"Alice's client receives 20500 equipment look"})"));
    EXPECT_EQ(last["event"], "summary");
    // The summary's check count must equal the number of check events printed before it.
    EXPECT_EQ(last["checks"], checks.size());
    EXPECT_EQ(last["failed"], 0);
    EXPECT_EQ(last["clients"], nlohmann::json::parse(R"([{"name":"Alice","messages":5,"sysinfo":2}])"));
}

// One refused scenario: a name, the full document, the line the error must point at, and the start
// of the message. Only that start is compared, so a message can carry more detail after it.
struct MalformedCase {
    const char* name;
    std::string document;
    int line;
    std::string message;  // after "FILE:LINE: "
};

// Makes gtest print a failing case as its name instead of the raw bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// A scenario of kHead, the body and the end.
std::string WithBody(const std::string& body) { return kHead + body + "</Scenario>\n"; }
std::string WithStep(const std::string& step) { return WithBody("  <Step title=\"s\">\n" + step + "  </Step>\n"); }

class MalformedScenarioTest : public LookhostTest, public ::testing::WithParamInterface<MalformedCase> {};

// Refused documents exit with 2 and print nothing on standard output, so nothing of the scenario
// runs.
TEST_P(MalformedScenarioTest, IsRefusedWithItsLine) {
    const MalformedCase& c = GetParam();
    ScratchFolder folder;
    const std::string file = folder.Write("s.xml", c.document);
    const ProgramRun run = Lookhost("run '" + file + "'");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    const std::string expected = "lookhost: " + file + ":" + std::to_string(c.line) + ": " + c.message;
    EXPECT_EQ(run.err.substr(0, expected.size()), expected);
    // The first newline must be the last character: the refusal is a single line ending in a
    // newline.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedScenarioTest,
    ::testing::Values(
        MalformedCase{"NotWellFormed", WithStep("    <LookVip player=\"Alice\" at=\"Bob\">\n"), 8,
                      "not well-formed XML ("},
        MalformedCase{"NotUtf8", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Scenario/>\n", 1,
                      "the file says it is GBK; scenario files are UTF-8"},
        MalformedCase{"NotAScenario", "<Scene>\n</Scene>\n", 1, "the document is <Scene>, not <Scenario>"},
        MalformedCase{"NoServers", "<Scenario>\n</Scenario>\n", 1, "<Scenario> needs <Servers count=\"N\"/>"},
        MalformedCase{"ServerCountNotANumber", "<Scenario>\n<Servers count=\"2x\"/>\n</Scenario>\n", 2,
                      "the count of <Servers> is \"2x\", not a whole number"},
        MalformedCase{"PlayerOnNoServer", WithBody("  <Player name=\"Carol\" server=\"3\"/>\n"), 6,
                      "the server of <Player> is 3, outside 1 to 2"},
        MalformedCase{"PlayerTwice", WithBody("  <Player name=\"Bob\" server=\"1\"/>\n"), 6,
                      "the player Bob is declared twice"},
        MalformedCase{"OnlineNotTrueOrFalse", WithBody("  <Player name=\"Carol\" server=\"1\" online=\"no\"/>\n"), 6,
                      "the online of <Player> is \"no\"; write true or false"},
        MalformedCase{"FileAndData", WithBody("  <Player name=\"Carol\" server=\"1\" file=\"players/Carol.xml\">\n"
                                              "    <Object/>\n  </Player>\n"),
                      7, "the player Carol has a file and an <Object>; give one"},
        MalformedCase{"NoSteps", WithBody(""), 2, "the scenario has no <Step>"},
        MalformedCase{"StepDoesNothing", WithBody("  <Step title=\"s\"/>\n"), 6,
                      "the step does nothing; give it an action"},
        MalformedCase{"UnknownAction", WithStep("    <LookAround player=\"Alice\"/>\n"), 7,
                      "unknown element <LookAround> in <Step>"},
        MalformedCase{"UnknownAttribute", WithStep("    <LookVip player=\"Alice\" at=\"Bob\" item=\"x\"/>\n"), 7,
                      "<LookVip> has no attribute item (it takes at, player)"},
        MalformedCase{"MissingAttribute", WithStep("    <LookItem player=\"Alice\" at=\"Bob\"/>\n"), 7,
                      "<LookItem> needs the attribute item"},
        MalformedCase{"UndeclaredPlayer", WithStep("    <Logout player=\"Zed\"/>\n"), 7, "no <Player> is named Zed"},
        MalformedCase{"RouteOutOfRange", WithStep("    <RefuseRoute route=\"4\"/>\n"), 7,
                      "the route of <RefuseRoute> is 4, outside 1 to 3"},
        MalformedCase{"ExpectNotLast", WithStep("    <Expect/>\n    <Logout player=\"Bob\"/>\n"), 8,
                      "<Expect> ends a step; put <Logout> before it"},
        MalformedCase{"UnknownEntryType", WithStep("    <Logout player=\"Bob\"/>\n    <Expect>\n"
                                                   "      <Client player=\"Alice\" id=\"20500\">\n"
                                                   "        <Entry type=\"text\"/>\n      </Client>\n    </Expect>\n"),
                      10, "unknown entry type \"text\""},
        MalformedCase{"EntriesOutOfOrder", WithStep("    <Logout player=\"Bob\"/>\n    <Expect>\n"
                                                    "      <Client player=\"Alice\" id=\"20500\">\n"
                                                    "        <Entry index=\"2\"/>\n        <Entry index=\"1\"/>\n"
                                                    "      </Client>\n    </Expect>\n"),
                      11, "index 1 comes after entry 2; entries go in order"},
        MalformedCase{"EntryZeroOfAMessage", WithStep("    <Logout player=\"Bob\"/>\n    <Expect>\n"
                                                      "      <Client player=\"Alice\" id=\"20500\">\n"
                                                      "        <Entry index=\"0\"/>\n      </Client>\n    </Expect>\n"),
                      10, "the entries of <Client> count from 1: entry 0 is the message id"},
        MalformedCase{"TextInAStep", WithStep("    Alice looks at Bob\n"), 7, "text is not expected inside <Step>"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// A scenario file that does not exist is refused with exit code 2, like a malformed one, with "not
// found" after its path.
TEST_F(LookhostTest, MissingScenarioFileIsNamed) {
    const ProgramRun run = Lookhost("run /nonexistent/scenario.xml");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "lookhost: /nonexistent/scenario.xml: not found\n");
}

}  // namespace
