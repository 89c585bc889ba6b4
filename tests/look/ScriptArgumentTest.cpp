// The two script test functions' argument checks: one table of calls, run
// on the stub kernel (which records the checks the module asks for, in
// order) and on the reference host (whose script calls carry the arguments
// with their kinds). A call that passes its checks sends the look request.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ListBuilder.h"
#include "LookModuleHarness.h"
#include "LookWorld.h"

namespace {

using Strings = std::vector<std::string>;

// One script call shared by both the stub-kernel and the host tests.
struct ScriptArgCase {
    const char* name;
    const char* function;
    // Built from the asker's id, since the caller is 1.1 on the stub kernel but whatever id the
    // host assigns on the reference host.
    std::function<CVarList(const ObjectId& asker)> args;
    Strings queries;    // the checks asked for, in order
    // A non-null error also means the script returns 1 instead of 0.
    const char* error;  // nullptr: the checks pass
    Strings sent;       // the look request sent to Bob when they pass
};

void PrintTo(const ScriptArgCase& c, std::ostream* os) { *os << c.name; }

CVarList Args(const std::function<void(CVarList&)>& fill) { return List(fill); }

// Checks stop at the first failure, so a case that fails at argument 2 of qv_test_lookequips
// records exactly these three.
const Strings kEquipsChecks = {"count", "object 1", "wide 2"};
const Strings kItemChecks = {"count", "object 1", "wide 2", "string 3"};

// The count is checked before any type, so three integers to qv_test_lookequips fail on "count"
// alone.
const ScriptArgCase kScriptArgCases[] = {
    {"EquipsNoArguments", "qv_test_lookequips", [](const ObjectId&) { return CVarList(); }, {"count"},
     "qv_test_lookequips argument number error", {}},
    {"EquipsOneArgument", "qv_test_lookequips", [](const ObjectId& a) { return Args([&](CVarList& l) { l << a; }); },
     {"count"}, "qv_test_lookequips argument number error", {}},
    {"EquipsThreeArgumentsCheckedByCountFirst", "qv_test_lookequips",
     [](const ObjectId&) { return Args([](CVarList& l) { l << 5 << 6 << 7; }); }, {"count"},
     "qv_test_lookequips argument number error", {}},
    {"EquipsTwoNames", "qv_test_lookequips",
     [](const ObjectId&) { return Args([](CVarList& l) { l << u"Alice" << u"Bob"; }); }, {"count", "object 1"},
     "qv_test_lookequips argument 1 not object", {}},
    {"EquipsNameAndObjectSwapped", "qv_test_lookequips",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << u"Bob" << a; }); }, {"count", "object 1"},
     "qv_test_lookequips argument 1 not object", {}},
    {"EquipsNarrowName", "qv_test_lookequips",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << "Bob"; }); }, kEquipsChecks,
     "qv_test_lookequips argument 2 not wide string", {}},
    {"EquipsIntegerName", "qv_test_lookequips",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << 5; }); }, kEquipsChecks,
     "qv_test_lookequips argument 2 not wide string", {}},
    {"EquipsRequestGoesOut", "qv_test_lookequips",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << u"Bob"; }); }, kEquipsChecks, nullptr,
     {"i:135", "w:Alice"}},
    {"ItemNoArguments", "qv_test_lookitem", [](const ObjectId&) { return CVarList(); }, {"count"},
     "qv_test_lookitem argument number error", {}},
    {"ItemTwoArguments", "qv_test_lookitem",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << u"Bob"; }); }, {"count"},
     "qv_test_lookitem argument number error", {}},
    {"ItemNarrowFirst", "qv_test_lookitem",
     [](const ObjectId&) { return Args([](CVarList& l) { l << "x" << u"Bob" << "T-1"; }); }, {"count", "object 1"},
     "qv_test_lookitem argument 1 not object", {}},
    {"ItemIntegerFirst", "qv_test_lookitem",
     [](const ObjectId&) { return Args([](CVarList& l) { l << 1 << u"Bob" << "T-1"; }); }, {"count", "object 1"},
     "qv_test_lookitem argument 1 not object", {}},
    {"ItemSecondCheckedBeforeThird", "qv_test_lookitem",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << 1 << 2; }); }, {"count", "object 1", "wide 2"},
     "qv_test_lookitem argument 2 not wide string", {}},
    {"ItemNarrowNameBeforeIntegerId", "qv_test_lookitem",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << "Bob" << 42; }); },
     {"count", "object 1", "wide 2"}, "qv_test_lookitem argument 2 not wide string", {}},
    {"ItemIntegerId", "qv_test_lookitem",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << u"Bob" << 42; }); }, kItemChecks,
     "qv_test_lookitem argument 3 not string", {}},
    {"ItemWideId", "qv_test_lookitem",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << u"Bob" << u"T-1"; }); }, kItemChecks,
     "qv_test_lookitem argument 3 not string", {}},
    {"ItemRequestGoesOut", "qv_test_lookitem",
     [](const ObjectId& a) { return Args([&](CVarList& l) { l << a << u"Bob" << "T-1"; }); }, kItemChecks, nullptr,
     {"i:137", "w:Alice", "s:T-1"}},
};

// Test names come from each case's name field.
std::string CaseName(const ::testing::TestParamInfo<ScriptArgCase>& info) { return info.param.name; }

// Either the case's one error line or no lines at all.
Strings ErrorsOf(const ScriptArgCase& c) { return c.error != nullptr ? Strings{c.error} : Strings(); }

// --- on the stub kernel, with the module loaded by itself

class StubKernelScriptTest : public LoadedLookSystem<HarnessKernel>,
                             public ::testing::WithParamInterface<ScriptArgCase> {};

TEST_P(StubKernelScriptTest, ChecksInOrderAndStopsAtTheFirstFailure) {
    const ScriptArgCase& c = GetParam();
    const ObjectId alice(1, 1), bob(2, 2);
    // Alice and Bob are known to the stub kernel as 1.1 and 2.2, so the name "Bob" in the
    // arguments resolves to 2.2.
    kernel.AddPlayer(alice, u"Alice");
    kernel.AddPlayer(bob, u"Bob");
    kernel.scriptArgs = c.args(alice);

    // The return value is 1 when a check fails and 0 when the request goes out.
    EXPECT_EQ(CallScript(c.function), c.error != nullptr ? 1 : 0);
    // The stub kernel records each argument check the module asks for, in order.
    EXPECT_EQ(kernel.scriptQueries, c.queries);
    EXPECT_EQ(kernel.scriptErrors, ErrorsOf(c));
    std::vector<Strings> sent;
    for (const HarnessKernel::PlayerMessage& m : kernel.playerMessages) {
        // Every request must go from Alice to Bob.
        EXPECT_EQ(m.from, "1.1");
        EXPECT_EQ(m.to, "2.2");
        sent.push_back(Entries(m.message));
    }
    // At most one request is expected; an empty sent list means none.
    EXPECT_EQ(sent, c.sent.empty() ? std::vector<Strings>() : std::vector<Strings>{c.sent});
}

INSTANTIATE_TEST_SUITE_P(Calls, StubKernelScriptTest, ::testing::ValuesIn(kScriptArgCases), CaseName);

// --- on the reference host: Alice on server 1 runs the script, Bob is on server 2

class HostScriptTest : public LookWorldTest, public ::testing::WithParamInterface<ScriptArgCase> {};

TEST_P(HostScriptTest, ChecksThenSendsTheRequest) {
    const ScriptArgCase& c = GetParam();
    // Alice on server one and Bob on server two, so a passing call sends its request across
    // servers.
    const ObjectId alice = AddPlayer(one, u"Alice");
    AddPlayer(two, u"Bob");

    const ScriptResult result = one.RunScript(c.function, c.args(alice));

    // found is true only if the host has the function registered under this name.
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.returnValue, c.error != nullptr ? 1 : 0);
    EXPECT_EQ(result.errors, ErrorsOf(c));
    // The same error must also appear in server one's script-error log.
    EXPECT_EQ(one.Lines(refhost::LogKind::ScriptError), ErrorsOf(c));
    std::vector<Strings> sent;
    for (const TrafficEntry& entry : world.Traffic()) {
        // Only entries of kind Sent count as requests; other traffic is ignored here.
        if (entry.kind == TrafficKind::Sent) sent.push_back(Entries(entry.list));
    }
    EXPECT_EQ(sent, c.sent.empty() ? std::vector<Strings>() : std::vector<Strings>{c.sent});
}

INSTANTIATE_TEST_SUITE_P(Calls, HostScriptTest, ::testing::ValuesIn(kScriptArgCases), CaseName);

}  // namespace
