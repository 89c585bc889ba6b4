// A look whose request or answer is in flight when its target logs out:
// the message is kept for the target's next login, as a real server would
// redirect it, and the look is answered then. Nothing is dropped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "ModuleWorld.h"

using namespace refhost;

namespace {

enum class Leaver { Looked, Asker };

struct InFlightCase {
    const char* name;
    bool sameServer;  // Bob on Alice's server (route 1) or on the other (route 2)
    Leaver leaver;    // Bob before the request arrives, or Alice before the answer
};

void PrintTo(const InFlightCase& c, std::ostream* os) { *os << c.name; }

const InFlightCase kCases[] = {
    {"LookedLeavesSameServer", true, Leaver::Looked},
    {"LookedLeavesOtherServer", false, Leaver::Looked},
    {"AskerLeavesSameServer", true, Leaver::Asker},
    {"AskerLeavesOtherServer", false, Leaver::Asker},
};

class LookInFlight : public ModuleWorld, public ::testing::WithParamInterface<InFlightCase> {};

TEST_P(LookInFlight, IsAnsweredAfterTheNextLogin) {
    const InFlightCase& c = GetParam();
    const ObjectId alice = AddPlayer(one, u"Alice");
    Server& bobServer = c.sameServer ? one : two;
    AddPlayer(bobServer, u"Bob");
    CVarList look;
    look.AddInt(20010);
    look.AddWideStr(u"Bob");

    ASSERT_EQ(one.RaiseCustomMessage(alice, look), 1);
    if (c.leaver == Leaver::Looked) {
        ASSERT_TRUE(world.Logout(u"Bob"));
    } else {
        world.LogoutAfterDelivery(135, u"Alice");  // the request arrives, then Alice leaves
    }
    world.RunUntilIdle();
    const std::u16string leaver = c.leaver == Leaver::Looked ? u"Bob" : u"Alice";
    EXPECT_FALSE(world.IsOnline(leaver));
    EXPECT_EQ(world.StoredCount(leaver), 1u);
    EXPECT_TRUE(Received(u"Alice").empty());

    ASSERT_FALSE(world.Login(leaver, c.leaver == Leaver::Looked ? bobServer : one).IsNull());
    world.RunUntilIdle();
    EXPECT_EQ(Received(u"Alice"), std::vector<int>{20500});
    EXPECT_TRUE(Infos(u"Alice").empty());
    EXPECT_EQ(world.StoredCount(leaver), 0u);
    for (const TrafficEntry& entry : world.Traffic()) {
        EXPECT_NE(entry.kind, TrafficKind::Dropped) << FormatTraffic(entry);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LookInFlight, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InFlightCase>& info) { return info.param.name; });

}  // namespace
