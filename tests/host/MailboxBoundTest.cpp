// Stored messages of an offline player are bounded: past the world's
// maxStoredMessages the kernel's store reports failure instead of piling up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CVarList.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

// Builds the two-entry message every store here sends: the number, then the sender's name as a
// wide string, which is what the traffic lines in the second test print as [503, w"Alice"].
CVarList Message(int number, const std::u16string& name) {
    CVarList list;
    list.AddInt(number);
    list.AddWideStr(name.c_str());
    return list;
}

// Counts how often the class-event callback registered for message 503 fires; it is reset just
// before Dave's login, so afterwards it holds exactly the number of stored messages that login
// delivered.
int g_raised = 0;
int CountRaised(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) {
    ++g_raised;
    return 1;
}

// Stores one message for Dave through the kernel, as route 3 of a module does.
bool StoreForDave(Server& server, const World& world) {
    // Returns the kernel's answer, so false means the store was refused (here, a full mailbox) and
    // nothing was kept.
    return server.SendStoredMessage(u"Dave", world.PlayerRecord(u"Dave"), u"Alice", server.MakeNameValue(u"Alice"),
                                    Message(503, u"Alice"));
}

TEST(MailboxBound, StoringStopsAtTheBoundAndResumesOnceTheMailboxIsEmptied) {
    struct Case {
        const char* what;
        bool defaults;
        std::size_t limit;
    };
    // The "default" case leaves the settings untouched, so 1000 is what the assertion below
    // expects of a default-built World.
    const Case cases[] = {{"one", false, 1}, {"three", false, 3}, {"default", true, 1000}};
    // Each case builds its own World and Server, so stored counts and traffic never carry over
    // from one limit to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldSettings settings;
        if (!c.defaults) settings.maxStoredMessages = c.limit;
        World world(settings);
        ASSERT_EQ(world.Settings().maxStoredMessages, c.limit);
        Server& server = world.AddServer();
        ASSERT_TRUE(server.AddClassEventCallback("player", 503, CountRaised, 3));
        ASSERT_FALSE(server.CreatePlayer(u"Alice").IsNull());
        ASSERT_FALSE(server.CreatePlayer(u"Dave").IsNull());
        // Dave must be offline for the stores below to go to his mailbox rather than straight to
        // him.
        ASSERT_TRUE(world.Logout(u"Dave"));

        for (std::size_t i = 0; i < c.limit; ++i) ASSERT_TRUE(StoreForDave(server, world)) << i;
        // Two refusals in a row show that a full mailbox keeps refusing and that the count stays
        // at the limit.
        EXPECT_FALSE(StoreForDave(server, world));
        EXPECT_FALSE(StoreForDave(server, world));
        EXPECT_EQ(world.StoredCount(u"Dave"), c.limit);
        // The last traffic entry belongs to the second refusal.
        const TrafficEntry& refusal = world.Traffic().back();
        EXPECT_EQ(refusal.kind, TrafficKind::Refused);
        EXPECT_EQ(refusal.note, "mailbox full");

        g_raised = 0;
        // Logging in delivers the whole mailbox; with limit 3 the callback fires three times.
        ASSERT_FALSE(world.Login(u"Dave", server).IsNull());
        EXPECT_EQ(g_raised, static_cast<int>(c.limit));
        ASSERT_TRUE(world.Logout(u"Dave"));
        // The login emptied the mailbox, so storing succeeds again after the next logout.
        EXPECT_TRUE(StoreForDave(server, world));
    }
}

TEST(MailboxBound, MessageThatCannotBeKeptIsDroppedWithItsReason) {
    WorldSettings settings;
    settings.maxStoredMessages = 1;
    World world(settings);
    Server& server = world.AddServer();
    ASSERT_FALSE(server.CreatePlayer(u"Alice").IsNull());
    ASSERT_FALSE(server.CreatePlayer(u"Dave").IsNull());
    // Dave is online: both go into the queue, then he leaves before delivery.
    ASSERT_TRUE(StoreForDave(server, world));
    ASSERT_TRUE(StoreForDave(server, world));
    ASSERT_TRUE(world.Logout(u"Dave"));
    // Clearing the log and the traffic leaves only what the queued deliveries produce during
    // RunUntilIdle.
    server.ClearLog();
    world.ClearTraffic();
    world.RunUntilIdle();
    // With a limit of 1, the first queued message is kept and the second finds the mailbox full.
    EXPECT_EQ(world.StoredCount(u"Dave"), 1u);
    std::vector<std::string> traffic;
    for (const TrafficEntry& e : world.Traffic()) traffic.push_back(FormatTraffic(e));
    EXPECT_EQ(traffic, (std::vector<std::string>{
                           "#1 stored route 3 Alice@1 -> Dave [503, w\"Alice\"] (target logged out; kept for login)",
                           "#2 dropped route 3 Alice@1 -> Dave [503, w\"Alice\"] (target logged out; mailbox full)"}));
    const std::vector<std::string> why{"player message 503 to Dave (route 3) dropped: target logged out; mailbox full"};
    EXPECT_EQ(server.LinesUtf8(LogKind::Host), why);
    EXPECT_EQ(server.LinesUtf8(LogKind::Trace), why);  // the sending server's trace tells it too
}

}  // namespace
