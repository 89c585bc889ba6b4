// Callback registries of a server: custom messages, class events and script
// functions, raised from a test as a client, an event or a script would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/Server.h"

using namespace refhost;

namespace {

// Shared by every handler and script function below; tests clear it before each raise so that
// comparisons cover only the lines of that raise, in call order.
std::vector<std::string> g_log;

// Gives the text form used in the expected logs: the fixture's player reads "1.1", its item "1.2",
// and a sender left out of a raise reads "0.0".
std::string Id(const ObjectId& id) { return FormatObjectIdText(id); }

// Logs both ids and the whole argument list, so a test can check which object the handler ran on,
// who was named as sender, and that the raised id arrives as element 0.
int First(IKernel*, const ObjectId& self, const ObjectId& sender, const IVarList& args) {
    g_log.push_back("first self=" + Id(self) + " sender=" + Id(sender) + " " + FormatVarList(args));
    return 1;
}

int Second(IKernel*, const ObjectId& self, const ObjectId&, const IVarList&) {
    g_log.push_back("second self=" + Id(self));
    return 1;
}

// Destroys the object the event arrived on; later handlers still run.
int Destroyer(IKernel* k, const ObjectId& self, const ObjectId&, const IVarList&) {
    // The cast relies on each kernel passed in these tests being a Server.
    static_cast<Server*>(k)->DestroyObject(self);
    // The test expects "no" here: the object is gone at once, yet the raise still goes on to run
    // the next handler.
    g_log.push_back(std::string("destroyed, exists=") + (k->Exists(self) ? "yes" : "no"));
    return 1;
}

// Does nothing; it only has to be a non-null script function for the registration checks.
int Noop(ScriptContext*) { return 0; }

// Distinct handlers, each logging its number.
template <int N>
int Numbered(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) {
    g_log.push_back(std::to_string(N));
    return 1;
}

// Register another handler of the id they were raised with while they run.
int EventRegistrar(IKernel* k, const ObjectId&, const ObjectId&, const IVarList& args) {
    g_log.push_back("registrar");
    // Reads the id being raised from argument 0, so the new handler joins the very class event
    // that is running.
    k->AddClassEventCallback("item", args.GetInt(0), Numbered<99>, 0);
    return 1;
}

int MessageRegistrar(IKernel* k, const ObjectId&, const ObjectId&, const IVarList& args) {
    g_log.push_back("registrar");
    k->AddCustomMsgCallback(args.GetInt(0), Numbered<99>, 0);
    return 1;
}

// Raises read the message or event id from element 0, so this one-int list is the smallest list
// that selects an id.
CVarList List(int id) {
    CVarList list;
    list.AddInt(id);
    return list;
}

class Callbacks : public ::testing::Test {
protected:
    // Each test gets a fresh server holding a player and an item that is a child of it, so
    // registrations and log lines never carry over between tests.
    void SetUp() override {
        g_log.clear();
        player = server.CreatePlayer(u"Ann");
        item = server.CreateChild(player, Server::kItemClass, u"Cup");
    }
    Server server;
    ObjectId player;
    ObjectId item;
};

TEST_F(Callbacks, RegistrationsRefuseNullsAndRepeats) {
    IKernel& k = server;
    // ASSERT because the repeat cases below only mean something once these three registrations
    // exist.
    ASSERT_TRUE(k.AddCustomMsgCallback(10, First, 3));
    ASSERT_TRUE(k.AddClassEventCallback("player", 10, First, 3));
    ASSERT_TRUE(k.AddScriptFunction("qv_noop", Noop));
    struct Case {
        const char* what;
        std::function<bool()> add;
    };
    // Each case must be refused. The custom-message repeat passes 0 instead of 3 as the last
    // argument and is still refused, so that argument does not make a registration new.
    const Case cases[] = {
        {"custom message, null handler", [&] { return k.AddCustomMsgCallback(11, nullptr, 3); }},
        {"custom message, same handler again", [&] { return k.AddCustomMsgCallback(10, First, 0); }},
        {"class event, null class", [&] { return k.AddClassEventCallback(nullptr, 10, First, 3); }},
        {"class event, empty class", [&] { return k.AddClassEventCallback("", 10, First, 3); }},
        {"class event, null handler", [&] { return k.AddClassEventCallback("player", 10, nullptr, 3); }},
        {"class event, same handler again", [&] { return k.AddClassEventCallback("player", 10, First, 3); }},
        {"script, null name", [&] { return k.AddScriptFunction(nullptr, Noop); }},
        {"script, empty name", [&] { return k.AddScriptFunction("", Noop); }},
        {"script, null function", [&] { return k.AddScriptFunction("qv_other", nullptr); }},
        {"script, taken name", [&] { return k.AddScriptFunction("qv_noop", Noop); }},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.add()) << c.what;
    // The refusals left each registry with only the one handler added above.
    EXPECT_EQ(server.CustomMsgHandlerCount(10), 1u);
    EXPECT_EQ(server.ClassEventHandlerCount("player", 10), 1u);
    // Another handler, id or class is a new registration.
    EXPECT_TRUE(k.AddCustomMsgCallback(10, Second, 3));
    // The same handler and id under another class is accepted, so repeats are judged per class.
    EXPECT_TRUE(k.AddClassEventCallback("item", 10, First, 3));
}

TEST_F(Callbacks, CustomMessageRunsEveryHandlerOfItsIdOnThePlayer) {
    server.AddCustomMsgCallback(10, First, 3);
    server.AddCustomMsgCallback(11, Second, 3);
    // Registered after an unrelated id 11, so the log also shows that only id-10 handlers run, in
    // registration order.
    server.AddCustomMsgCallback(10, Second, 3);
    CVarList message = List(10);
    message.AddWideStr(u"Bob");
    // A custom message raised on the player reports the player as both self and sender; the logged
    // list starts with the id 10.
    EXPECT_EQ(server.RaiseCustomMessage(player, message), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"first self=1.1 sender=1.1 [10, w\"Bob\"]",
                                               "second self=1.1"}));
    // An unknown id, an unknown object and an empty list that has no id all run nothing, which the
    // unchanged log size confirms.
    EXPECT_EQ(server.RaiseCustomMessage(player, List(12)), 0);
    EXPECT_EQ(server.RaiseCustomMessage(ObjectId(1, 99), List(10)), 0);
    EXPECT_EQ(server.RaiseCustomMessage(player, CVarList()), 0);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(Callbacks, ClassEventReachesOnlyHandlersOfTheObjectsClass) {
    server.AddClassEventCallback("player", 7, First, 3);
    server.AddClassEventCallback("item", 7, Second, 3);
    // Raised on the item with the player as sender, yet only the item-class handler runs. The
    // second raise names no sender, which First logs as 0.0.
    EXPECT_EQ(server.RaiseClassEvent(item, List(7), player), 1);
    EXPECT_EQ(server.RaiseClassEvent(player, List(7)), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"second self=1.2", "first self=1.1 sender=0.0 [7]"}));
    // No handler is registered for event 8, so nothing runs.
    EXPECT_EQ(server.RaiseClassEvent(player, List(8)), 0);
}

TEST_F(Callbacks, HandlerMayDestroyTheObjectItRunsOn) {
    server.AddClassEventCallback("item", 7, Destroyer, 3);
    server.AddClassEventCallback("item", 7, Second, 3);
    // Both handlers are counted although the first destroyed the item, and Second still receives
    // the item's id.
    EXPECT_EQ(server.RaiseClassEvent(item, List(7)), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroyed, exists=no", "second self=1.2"}));
}

// What a script function saw of its arguments.
std::vector<std::string> g_seen;

// Probes indexes 0 through count+1 so that one call shows arguments are counted from 1 and that
// indexes outside that range match no kind.
int Inspect(ScriptContext* context) {
    IKernel* k = context->GetKernel();
    g_seen.clear();
    const int count = k->GetScriptArgCount(context);
    g_seen.push_back("count " + std::to_string(count));
    for (int i = 0; i <= count + 1; ++i) {
        std::string kinds;
        if (k->IsScriptArgString(context, i)) kinds += "s:" + std::string(k->GetScriptArgString(context, i));
        if (k->IsScriptArgWideStr(context, i)) kinds += "w:" + WideToUtf8(k->GetScriptArgWideStr(context, i));
        if (k->IsScriptArgObject(context, i)) kinds += "o:" + Id(k->GetScriptArgObject(context, i));
        // Reads of another kind give the empty value, never null.
        const char* text = k->GetScriptArgString(context, i);
        const char16_t* wide = k->GetScriptArgWideStr(context, i);
        if (text == nullptr || wide == nullptr) kinds += "NULL";
        g_seen.push_back(std::to_string(i) + " " + kinds);
    }
    // Two errors are raised to check that their order is kept; the 1 returned here comes back as
    // returnValue.
    if (count == 0) {
        k->RaiseScriptError(context, "qv_inspect needs arguments");
        k->RaiseScriptError(context, "qv_inspect second error");
        return 1;
    }
    return 0;
}

TEST_F(Callbacks, ScriptCallSeesTypedArgumentsCountedFromOne) {
    ASSERT_TRUE(server.AddScriptFunction("qv_inspect", Inspect));
    CVarList args;
    args.AddObject(player);
    args.AddWideStr(u"Bob");
    args.AddString("S-1");
    args.AddInt(4);
    const ScriptResult result = server.RunScript("qv_inspect", args);
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.returnValue, 0);
    EXPECT_FALSE(result.Raised());
    // Index 4 holds an int, which none of the three kind tests match; 0 and 5 lie outside
    // 1..count.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"count 4", "0 ", "1 o:1.1", "2 w:Bob", "3 s:S-1",
                                                "4 ", "5 "}));
}

TEST_F(Callbacks, RaisedErrorsComeBackInOrderAndAreLogged) {
    ASSERT_TRUE(server.AddScriptFunction("qv_inspect", Inspect));
    // An empty list takes the count == 0 path, which raises both errors.
    const ScriptResult result = server.RunScript("qv_inspect", CVarList());
    EXPECT_EQ(result.returnValue, 1);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"qv_inspect needs arguments", "qv_inspect second error"}));
    // Each raised error is also written to the ScriptError log, in the same order.
    EXPECT_EQ(server.Lines(LogKind::ScriptError), result.errors);
    // For an unknown name, found is false and no errors are reported.
    const ScriptResult missing = server.RunScript("qv_missing", CVarList());
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(missing.Raised());
}

TEST_F(Callbacks, ContextNotRunByThisServerReadsAsEmpty) {
    CVarList args;
    args.AddString("x");
    ScriptCall foreign(&server, args);  // made, but never run by the server
    IKernel& k = server;
    // A call made but never run by the server reads as having no arguments, and string reads give
    // "" rather than null.
    EXPECT_EQ(k.GetScriptArgCount(&foreign), 0);
    EXPECT_FALSE(k.IsScriptArgString(&foreign, 1));
    EXPECT_STREQ(k.GetScriptArgString(&foreign, 1), "");
    // A null context also reads as a null object.
    EXPECT_TRUE(k.GetScriptArgObject(nullptr, 1).IsNull());
    k.RaiseScriptError(&foreign, "lost");
    EXPECT_TRUE(foreign.Errors().empty());
    EXPECT_TRUE(server.Lines(LogKind::ScriptError).empty());
    // The lost error goes to the log as a host line instead of a script error.
    EXPECT_EQ(server.Log().back().Format(), "host: RaiseScriptError outside a running script call");
}

TEST_F(Callbacks, ManyHandlersOfOneIdRunOnceEachInRegistrationOrder) {
    using Handler = int (*)(IKernel*, const ObjectId&, const ObjectId&, const IVarList&);
    const Handler handlers[] = {Numbered<0>, Numbered<1>, Numbered<2>, Numbered<3>, Numbered<4>, Numbered<5>,
                                Numbered<6>, Numbered<7>, Numbered<8>, Numbered<9>, Numbered<10>};
    // Counts 1, 8, 9 and 11 take in the sizes around 8 and all 11 handlers in the array; each
    // count must run every handler exactly once, in registration order.
    for (const std::size_t count : {std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{11}}) {
        // A new server for each count keeps registrations from piling up across counts.
        Server fresh;
        const ObjectId ann = fresh.CreatePlayer(u"Ann");
        const ObjectId cup = fresh.CreateChild(ann, Server::kItemClass, u"Cup");
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i) {
            fresh.AddCustomMsgCallback(10, handlers[i], 0);
            fresh.AddClassEventCallback("item", 7, handlers[i], 0);
            expected.push_back(std::to_string(i));
        }
        g_log.clear();
        EXPECT_EQ(fresh.RaiseCustomMessage(ann, List(10)), static_cast<int>(count)) << count;
        EXPECT_EQ(g_log, expected) << count << " handlers, custom message";
        g_log.clear();
        EXPECT_EQ(fresh.RaiseClassEvent(cup, List(7)), static_cast<int>(count)) << count;
        EXPECT_EQ(g_log, expected) << count << " handlers, class event";
    }
}

// A handler registered by a running handler waits for the next raise, also
// when it lands behind many others and the registry's storage moves.
TEST_F(Callbacks, HandlerRegisteredWhileRaisingRunsFromTheNextRaise) {
    // With filler 0 the registrar is alone; with filler 1 a second handler sits behind it, so the
    // handler added while raising lands behind that one.
    for (int filler = 0; filler < 2; ++filler) {
        Server fresh;
        const ObjectId ann = fresh.CreatePlayer(u"Ann");
        const ObjectId cup = fresh.CreateChild(ann, Server::kItemClass, u"Cup");
        fresh.AddCustomMsgCallback(7, MessageRegistrar, 0);
        fresh.AddClassEventCallback("item", 7, EventRegistrar, 0);
        if (filler == 1) {
            fresh.AddCustomMsgCallback(7, Numbered<1>, 0);
            fresh.AddClassEventCallback("item", 7, Numbered<1>, 0);
        }
        // The first raise runs only the handlers present when it began; the second also runs the
        // added Numbered<99>, last.
        const std::vector<std::string> first =
            filler == 1 ? std::vector<std::string>{"registrar", "1"} : std::vector<std::string>{"registrar"};
        std::vector<std::string> second = first;
        second.push_back("99");

        g_log.clear();
        EXPECT_EQ(fresh.RaiseClassEvent(cup, List(7)), static_cast<int>(first.size()));
        EXPECT_EQ(g_log, first);
        g_log.clear();
        EXPECT_EQ(fresh.RaiseClassEvent(cup, List(7)), static_cast<int>(second.size()));
        EXPECT_EQ(g_log, second);

        g_log.clear();
        // The same check for custom messages, raised on the player and driven by MessageRegistrar.
        EXPECT_EQ(fresh.RaiseCustomMessage(ann, List(7)), static_cast<int>(first.size()));
        EXPECT_EQ(g_log, first);
        g_log.clear();
        EXPECT_EQ(fresh.RaiseCustomMessage(ann, List(7)), static_cast<int>(second.size()));
        EXPECT_EQ(g_log, second);
    }
}

TEST_F(Callbacks, TraceAndEchoKeepBytesAndPrintAsUtf8) {
    IKernel& k = server;
    k.Trace("\xCA\xA7\xB0\xDC");  // GBK for "failure"
    // A null echo is stored as an empty line instead of being refused.
    k.Echo(nullptr);
    // TraceLines gives back the bytes exactly as passed in, while LinesUtf8 gives the converted
    // form.
    EXPECT_EQ(server.TraceLines(), (std::vector<std::string>{"\xCA\xA7\xB0\xDC"}));
    EXPECT_EQ(server.LinesUtf8(LogKind::Trace), (std::vector<std::string>{"\xE5\xA4\xB1\xE8\xB4\xA5"}));
    EXPECT_EQ(server.EchoLines(), (std::vector<std::string>{""}));
    std::vector<std::string> observed;
    // The observer receives only lines logged after it is set; the trace and echo above are not
    // replayed.
    server.SetLogObserver([&observed](const LogLine& line) { observed.push_back(line.Format()); });
    k.Echo("plain");
    // Formatted lines begin with their kind, here "echo: ".
    EXPECT_EQ(observed, (std::vector<std::string>{"echo: plain"}));
}

}  // namespace
