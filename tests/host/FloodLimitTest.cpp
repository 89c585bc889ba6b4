// The per-player limit on client messages: the token bucket on a clock the
// test moves, and a server that refuses a flood, tells the client why and
// logs each refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "CVarList.h"
#include "host/FloodLimit.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "host/World.h"

using namespace refhost;

namespace {

using std::chrono::milliseconds;

// A clock that moves only when told.
struct TestClock {
    std::chrono::steady_clock::time_point now{};
    FloodLimit::Clock Reader() {
        return [this] { return now; };
    }
};

// One step of a case: move the clock, then send `sends` messages as Ann.
struct Step {
    long long advanceMs;
    int sends;
    int admitted;  // how many of them get through
};

struct BucketCase {
    const char* name;
    FloodSettings settings;
    std::vector<Step> steps;
};

void PrintTo(const BucketCase& c, std::ostream* os) { *os << c.name; }

FloodSettings Limit(double perSecond, double burst, bool enabled = true) {
    FloodSettings settings;
    settings.enabled = enabled;
    settings.perSecond = perSecond;
    settings.burst = burst;
    return settings;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const BucketCase kBucketCases[] = {
    {"BurstThenRefused", Limit(10, 20), {{0, 25, 20}}},
    {"RefillsAtTheRate", Limit(10, 20), {{0, 20, 20}, {100, 2, 1}, {250, 3, 2}, {1000, 11, 10}}},
    {"RefillStopsAtTheBurst", Limit(10, 20), {{0, 20, 20}, {3600 * 1000, 25, 20}}},
    {"FractionsAddUp", Limit(10, 20), {{0, 20, 20}, {50, 1, 0}, {50, 1, 1}}},
    {"ClockGoingBackGivesNothing", Limit(10, 20), {{0, 20, 20}, {-5000, 1, 0}, {5000, 1, 0}, {100, 1, 1}}},
    {"NoRefillAtRateZero", Limit(0, 3), {{0, 4, 3}, {3600 * 1000, 1, 0}}},
    {"NegativeRateCountsAsZero", Limit(-5, 2), {{0, 3, 2}, {1000, 1, 0}}},
    {"BurstBelowOneCountsAsOne", Limit(10, 0), {{0, 2, 1}, {100, 2, 1}}},
    {"NaNSettingsAreOneAndNoRefill", Limit(kNaN, kNaN), {{0, 2, 1}, {1000, 1, 0}}},
    {"OffAdmitsEverything", Limit(10, 20, false), {{0, 100000, 100000}}},
};

class FloodBucketTest : public ::testing::TestWithParam<BucketCase> {};

TEST_P(FloodBucketTest, AdmitsWhatTheBucketHolds) {
    TestClock clock;
    FloodLimit limit(GetParam().settings, clock.Reader());
    int step = 0;
    for (const Step& s : GetParam().steps) {
        clock.now += milliseconds(s.advanceMs);
        int admitted = 0;
        for (int i = 0; i < s.sends; ++i) admitted += limit.Admit(u"Ann") ? 1 : 0;
        EXPECT_EQ(admitted, s.admitted) << "step " << step;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloodBucketTest, ::testing::ValuesIn(kBucketCases),
                         [](const ::testing::TestParamInfo<BucketCase>& info) { return info.param.name; });

TEST(FloodLimit, EachPlayerHasABucketOfItsOwn) {
    TestClock clock;
    FloodLimit limit(Limit(10, 2), clock.Reader());
    EXPECT_TRUE(limit.Admit(u"Ann"));
    EXPECT_TRUE(limit.Admit(u"Ann"));
    EXPECT_FALSE(limit.Admit(u"Ann"));
    EXPECT_TRUE(limit.Admit(u"Ben"));  // Ann's flood costs Ben nothing
    limit.Forget(u"Ann");
    EXPECT_TRUE(limit.Admit(u"Ann"));  // a player who came back starts full
    limit.SetSettings(Limit(10, 1));
    EXPECT_TRUE(limit.Admit(u"Ben"));  // new settings: everybody starts full
    EXPECT_FALSE(limit.Admit(u"Ben"));
}

// --- on a server

int g_handled = 0;
int CountHandled(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) {
    ++g_handled;
    return 1;
}

CVarList Look(int id) {
    CVarList list;
    list.AddInt(id);
    list.AddWideStr(u"Bob");
    return list;
}

class ServerFlood : public ::testing::Test {
protected:
    explicit ServerFlood(const WorldSettings& settings = WorldSettings()) : world(settings) {}

    void SetUp() override {
        g_handled = 0;
        for (Server* s : {&one, &two}) {
            s->SetFloodClock(clock.Reader());
            ASSERT_TRUE(s->AddCustomMsgCallback(20010, CountHandled, 3));
        }
        ann = one.CreatePlayer(u"Ann");
        bob = two.CreatePlayer(u"Bob");
    }

    // How many of `count` messages from the player got to the handler.
    int Send(Server& server, const ObjectId& player, int count) {
        const int before = g_handled;
        for (int i = 0; i < count; ++i) server.RaiseCustomMessage(player, Look(20010));
        return g_handled - before;
    }

    std::vector<std::string> Refusals() const {
        std::vector<std::string> lines;
        for (const TrafficEntry& e : world.Traffic()) {
            if (e.kind == TrafficKind::Refused) lines.push_back(FormatTraffic(e));
        }
        return lines;
    }

    TestClock clock;
    World world;
    Server& one = world.AddServer();
    Server& two = world.AddServer();
    ObjectId ann, bob;
};

TEST_F(ServerFlood, IsOnByDefaultAndRefusesWithAReasonTheClientSees) {
    // A script's flood: a thousand looks at once from one player.
    EXPECT_EQ(Send(one, ann, 1000), 20);
    const std::vector<SysInfoMessage>& infos = world.SysInfoInbox(u"Ann");
    ASSERT_EQ(infos.size(), 1000u - 20u);
    EXPECT_EQ(infos[0].kind, kFloodInfoKind);
    EXPECT_EQ(infos[0].textId, "host.flood");
    EXPECT_EQ(FormatVarList(infos[0].args), "[20010]");
    const std::vector<std::string> refusals = Refusals();
    ASSERT_EQ(refusals.size(), infos.size());
    EXPECT_EQ(refusals[0], "#1 refused client Ann@1 [20010, w\"Bob\"] (flood limit)");
    EXPECT_EQ(one.RaiseCustomMessage(ann, Look(20010)), 0) << "a refused message runs no handler";
    EXPECT_EQ(world.TrafficCount(TrafficKind::Refused), 981u);

    // A load run keeps no log, and still counts what was refused.
    world.SetTrafficLimit(0);
    EXPECT_EQ(Send(one, ann, 5), 0);
    EXPECT_TRUE(world.Traffic().empty());
    EXPECT_EQ(world.TrafficCount(TrafficKind::Refused), 986u);

    // Others are not held back, and a second later Ann may send again.
    EXPECT_EQ(Send(two, bob, 20), 20);
    clock.now += std::chrono::seconds(1);
    EXPECT_EQ(Send(one, ann, 20), 10);
}

TEST_F(ServerFlood, PlayerWhoMovesStartsAfreshOnTheNewServer) {
    EXPECT_EQ(Send(one, ann, 25), 20);
    const ObjectId moved = world.MovePlayer(u"Ann", two);
    ASSERT_FALSE(moved.IsNull());
    EXPECT_EQ(Send(two, moved, 25), 20);
    ASSERT_TRUE(world.Logout(u"Ann"));
    const ObjectId back = world.Login(u"Ann", one);
    EXPECT_EQ(Send(one, back, 25), 20);
}

WorldSettings Unlimited() {
    WorldSettings settings;
    settings.floodLimit.enabled = false;
    return settings;
}

class UnlimitedWorld : public ServerFlood {
protected:
    UnlimitedWorld() : ServerFlood(Unlimited()) {}
};

TEST_F(UnlimitedWorld, LoadTestsSwitchTheLimitOff) {
    EXPECT_FALSE(one.FloodLimitSettings().enabled);
    EXPECT_EQ(Send(one, ann, 5000), 5000);
    EXPECT_TRUE(world.SysInfoInbox(u"Ann").empty());
    EXPECT_TRUE(Refusals().empty());
}

}  // namespace
