// lookhost --store FILE run as a user would, through demo and through run
// of the demo's scenario file: the players kept in the file make a second
// run show what the first did, a message stored between two runs is
// delivered at the login in the second, and a file that cannot be used
// stops the program at start with the file and the reason.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CVarList.h"
#include "LookhostRun.h"
#include "host/Server.h"
#include "host/World.h"
#include "host/store/SqliteStore.h"
#include "host/store/SqliteWorldStore.h"

namespace {

namespace fs = std::filesystem;
using namespace refhost;

// A command that plays the demo's scenario, and its exit status when the
// world no longer meets the scenario's expectations.
struct StoreCommand {
    const char* name;
    std::string command;
    int exitWhenUnmet;  // demo shows the world as it is; run checks it
};

void PrintTo(const StoreCommand& c, std::ostream* os) { *os << c.name; }

// A folder of the test's own with the store file's path in it.
class StoreFileTest : public LookhostTest {
protected:
    void SetUp() override {
        LookhostTest::SetUp();
        char pattern[] = "/tmp/lookhost-store-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder_ = pattern;
        store_ = folder_ + "/world.db";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string folder_;
    std::string store_;
};

class LookhostStoreTest : public StoreFileTest, public ::testing::WithParamInterface<StoreCommand> {
protected:
    // The command with more words after it.
    ProgramRun Play(const std::string& words) const { return Lookhost(GetParam().command + " " + words); }
};

// The output without the line that names the store.
std::string WithoutStoreLine(const std::string& out) {
    const std::size_t at = out.find("  players kept in ");
    if (at == std::string::npos) return out;
    return out.substr(0, at) + out.substr(out.find('\n', at) + 1);
}

TEST_P(LookhostStoreTest, SecondRunOnTheStoreShowsWhatTheFirstDid) {
    const ProgramRun first = Play("--store " + store_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("  players kept in " + store_ + " (0 known from earlier runs)\n"), std::string::npos)
        << first.out;
    const ProgramRun second = Play("--store=" + store_);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(first.err + second.err, "");  // every expectation met
    EXPECT_NE(second.out.find("  players kept in " + store_ + " (3 known from earlier runs)\n"), std::string::npos)
        << second.out;
    // Alice, Bob and Carol logged in from the file (not from their XML
    // files) with everything the looks show: the same traffic, byte for byte.
    EXPECT_EQ(WithoutStoreLine(second.out), WithoutStoreLine(first.out));
    // And the same as without a store.
    const ProgramRun inMemory = Play("");
    ASSERT_EQ(inMemory.exitCode, 0) << inMemory.err;
    EXPECT_EQ(WithoutStoreLine(first.out), inMemory.out);
}

// Another program on the file between two runs: Alice's equipment look
// at `looked`, who is logged out, kept for the login.
void StoreEquipmentLook(const std::string& file, const std::u16string& looked) {
    std::string error;
    std::unique_ptr<SqliteWorldStore> store = SqliteWorldStore::Open(file, WorldSettings().maxStoredMessages, error);
    ASSERT_NE(nullptr, store) << error;
    World world(WorldSettings(), std::move(store));
    Server& server = world.AddServer();
    ASSERT_TRUE(world.HasPlayer(looked));
    ASSERT_FALSE(world.IsOnline(looked));
    CVarList look;
    look.AddInt(135);
    look.AddWideStr(u"Alice");
    ASSERT_TRUE(server.SendStoredMessage(looked.c_str(), world.PlayerRecord(looked), u"Alice",
                                         server.MakeNameValue(u"Alice"), look));
}

TEST_P(LookhostStoreTest, MessageStoredBetweenRunsIsDeliveredAtTheLoginInTheNextRun) {
    const ProgramRun first = Play("--store " + store_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    StoreEquipmentLook(store_, u"Carol");
    ASSERT_FALSE(HasFatalFailure());
    // Two answers where the scenario expects one.
    const ProgramRun second = Play("--store " + store_);
    ASSERT_EQ(second.exitCode, GetParam().exitWhenUnmet) << second.err;
    EXPECT_NE(second.err.find("scenarios/demo.xml"), std::string::npos) << second.err;
    EXPECT_TRUE(ContainsInOrder(second.out, {"== 5.", "== 6. Alice looks at Carol",
                                             "stored (route 3) Alice@1 -> Carol  135 equipment look request",
                                             "Carol logs in on server 1",
                                             "delivered Alice@1 -> Carol@1  135 equipment look request",
                                             "delivered Alice@1 -> Carol@1  135 equipment look request",
                                             "client of Alice@1 receives 20500 equipment look", "looked      \"Carol\"",
                                             "client of Alice@1 receives 20500 equipment look", "looked      \"Carol\"",
                                             "Alice's client received 6 messages"}))
        << second.out;
    // Delivered and removed: a third run is the first again.
    const ProgramRun third = Play("--store " + store_);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(WithoutStoreLine(third.out), WithoutStoreLine(first.out));
}

// Bob is online from the start: what was stored for him is raised as he
// logs in, before the first step, and is shown there rather than arriving
// unannounced in a step that does not expect it.
TEST_P(LookhostStoreTest, MessageStoredForAPlayerOnlineFromTheStartIsShownBeforeTheFirstStep) {
    const ProgramRun first = Play("--store " + store_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    StoreEquipmentLook(store_, u"Bob");
    ASSERT_FALSE(HasFatalFailure());

    const ProgramRun second = Play("--store " + store_);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err, "");  // the steps meet every expectation
    EXPECT_TRUE(ContainsInOrder(second.out, {"  players kept in " + store_ + " (3 known from earlier runs)\n",
                                             "== 0. ", "delivered Alice@1 -> Bob@2  135 equipment look request",
                                             "sent (route 2) server 2 -> Alice@1  136 equipment look answer",
                                             "client of Alice@1 receives 20500 equipment look", "looked      \"Bob\"",
                                             "== 1. Alice looks at Bob's equipment",
                                             "Alice's client received 6 messages"}))
        << second.out;
    // Delivered and removed: a third run is the first again.
    const ProgramRun third = Play("--store " + store_);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(WithoutStoreLine(third.out), WithoutStoreLine(first.out));
}

// Another program leaves bytes that are no saved player where the
// player's objects are kept.
void DamageSavedObjects(const std::string& file, const std::u16string& name) {
    std::string error;
    std::unique_ptr<SqliteStore> store = SqliteStore::Open(file, error);
    ASSERT_NE(nullptr, store) << error;
    ASSERT_EQ(StoreStatus::Ok, store->SaveOfflineData(name, "not a saved player"));
}

// Bob logs in from the file as the world is built: nothing is played.
TEST_P(LookhostStoreTest, KnownPlayerWhoCannotLogInAtTheStartStopsTheProgram) {
    const ProgramRun first = Play("--store " + store_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    DamageSavedObjects(store_, u"Bob");
    ASSERT_FALSE(HasFatalFailure());

    const ProgramRun refused = Play("--store " + store_);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("lookhost: cannot build the world from the examples: cannot log the known player Bob "
                                "in: login of Bob refused: the saved objects cannot be read: ",
                                0),
              0u)
        << refused.err;
}

// Carol logs in from the file in a step: the refused login is the failed
// check of that step's action, with the server's reason.
TEST_F(StoreFileTest, LoginRefusedInAStepFailsTheRunAtItsLine) {
    const std::string run = "run '" LOOK_EXAMPLES_DIR "/scenarios/demo.xml' --store " + store_;
    const ProgramRun first = Lookhost(run);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    DamageSavedObjects(store_, u"Carol");
    ASSERT_FALSE(HasFatalFailure());

    const ProgramRun refused = Lookhost(run);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(ContainsInOrder(refused.err, {"lookhost: " LOOK_EXAMPLES_DIR "/scenarios/demo.xml:",
                                              ": Carol logs in on server 1: Carol cannot log in: login of Carol "
                                              "refused: the saved objects cannot be read: "}))
        << refused.err;
    EXPECT_TRUE(ContainsInOrder(refused.out, {"== 6.", "stored (route 3) Alice@1 -> Carol  135",
                                              "check (line ", ") Carol logs in on server 1: FAILED"}))
        << refused.out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A store file of the demo with a big-endian 32-bit header field replaced.
std::string WithHeaderField(std::string image, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(value >> (24 - 8 * i));
    return image;
}

TEST_P(LookhostStoreTest, StoreFileThatCannotBeUsedStopsTheProgramAtStart) {
    const std::string made = folder_ + "/made.db";
    const ProgramRun run = Play("--store " + made);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string image = ReadFile(made);
    ASSERT_GT(image.size(), 4096u);

    struct Case {
        const char* name;
        std::function<std::string(const std::string& folder)> make;  // the path to give
        const char* reason;
    };
    const Case cases[] = {
        {"not a database", [](const std::string& f) { WriteBytes(f + "/x.db", std::string(4096, 'x')); return f + "/x.db"; },
         "not a database"},
        {"damaged", [&](const std::string& f) { WriteBytes(f + "/x.db", image.substr(0, 100)); return f + "/x.db"; },
         "damaged"},
        // The file header's application id (offset 68) and schema version (60).
        {"another program's database", [&](const std::string& f) {
             WriteBytes(f + "/x.db", WithHeaderField(image, 68, 0x12345678));
             return f + "/x.db";
         }, "another program's database"},
        {"another schema", [&](const std::string& f) {
             WriteBytes(f + "/x.db", WithHeaderField(image, 60, 2));
             return f + "/x.db";
         }, "schema version 2"},
        // Nothing can be created in /proc, not even by root.
        {"unwritable path", [](const std::string&) { return std::string("/proc/lookhost-store/world.db"); },
         "unable to open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(folder_);
        const ProgramRun refused = Play("--store " + path);
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        EXPECT_TRUE(refused.out.empty()) << refused.out;
        EXPECT_EQ(refused.err.rfind("lookhost: cannot ", 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find(path + ": "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LookhostStoreTest,
                         ::testing::Values(StoreCommand{"Demo", "demo", 0},
                                           StoreCommand{"RunScenarioFile",
                                                        "run '" LOOK_EXAMPLES_DIR "/scenarios/demo.xml'", 1}),
                         [](const ::testing::TestParamInfo<StoreCommand>& info) { return info.param.name; });

}  // namespace
