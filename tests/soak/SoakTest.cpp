// A short soak: the same run as scripts/soak.sh, small enough for the
// suite. Every look must end, and the run must reach every kind of look,
// every route and the endings a busy world has.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "SoakRun.h"

namespace {

TEST(Soak, EveryLookEndsAnsweredOrWithAReason) {
    SoakOptions options;
    options.modulePath = LOOK_MODULE_PATH;
    options.looks = 20000;
    options.players = 60;
    options.servers = 4;
    options.reportEvery = 5000;
    options.offlineShare = 0.2;
    options.churn = 3;
    options.microsPerLook = 1000;  // about 20 looks a second from each player: some floods
    SoakResult result;
    std::ostringstream progress;
    std::string error;
    ASSERT_TRUE(RunSoak(options, result, progress, error)) << error;

    EXPECT_EQ(result.Requests(), options.looks);
    EXPECT_EQ(result.Endings(), result.Requests());
    EXPECT_EQ(result.pending, 0u);
    EXPECT_TRUE(result.Balanced());
    for (const char* look : {"equipment", "item", "buff", "vip"}) EXPECT_GT(result.requests[look], 0u) << look;
    for (int route : {1, 2, 3}) EXPECT_GT(result.routes[route], 0u) << "route " << route;
    for (const char* ending : {"answered", "refused: flood limit", "dropped: client offline"}) {
        EXPECT_GT(result.endings[ending], 0u) << ending;
    }
    EXPECT_EQ(result.told["host.flood"], result.endings["refused: flood limit"]);
    EXPECT_EQ(progress.str().find("  looks       5000  rss "), 0u) << progress.str();

    std::ostringstream summary;
    PrintSoakResult(result, summary);
    EXPECT_NE(summary.str().find("balance: 20000 requests, 20000 endings: OK"), std::string::npos) << summary.str();
}

}  // namespace
