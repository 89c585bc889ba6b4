// Looks across server processes over Redis against the same looks in the
// in-process world. The scenario is the demo's world read from the
// examples folder: Alice on server 1 looks at Bob on server 2 (his
// equipment: the snapshot and three item descriptions; or his VIP level).
//
// BM_LookInProcess: both servers in this process (World), the look raised
// as Alice's client message and the world pumped until the answer is in
// Alice's client inbox.
// BM_LookAcrossProcesses: a private redis-server (AOF, appendfsync
// everysec, as lookhost world runs it) and two `lookhost serve` processes;
// this process is Alice's client (RedisPlayerClient): it sends the request
// to server 1's inbox and waits for the answer in Alice's client stream.
//
// Both run on wall-clock time (the cross-process look mostly waits), one
// look per iteration, and report p50_us and p99_us of the looks' latency.
// The servers are started once and stay up for the whole program. Both
// worlds run without the flood limit: one client sends thousands of looks.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CVarList.h"
#include "ExampleWorld.h"
#include "host/Server.h"
#include "host/World.h"
#include "host/redis/LocalRedisServer.h"
#include "host/redis/RedisPlayerClient.h"
#include "host/redis/WorldKeys.h"

using namespace refhost;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "RedisWorldBench: %s\n", why.c_str());
    std::abort();
}

// 0: the equipment look, 1: the VIP level look.
CVarList LookRequest(int kind) {
    CVarList request;
    request.AddInt(kind == 0 ? 20010 : 150538);
    request.AddWideStr(u"Bob");
    return request;
}

// Latencies of one benchmark run, as counters.
class Latencies {
public:
    void Add(Clock::duration took) { micros_.push_back(std::chrono::duration<double, std::micro>(took).count()); }
    void Report(benchmark::State& state) {
        if (micros_.empty()) return;
        std::sort(micros_.begin(), micros_.end());
        auto at = [&](double q) { return micros_[static_cast<std::size_t>(q * static_cast<double>(micros_.size() - 1))]; };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    }

private:
    std::vector<double> micros_;
};

// ---------------------------------------------------------------- in process

class InProcessWorld {
public:
    InProcessWorld() : world_(Unlimited()), one_(world_.AddServer()), two_(world_.AddServer()) {
        std::string error;
        for (Server* server : {&one_, &two_}) {
            server->InstallStandIns();
            if (!server->LoadLibrary(LOOK_MODULE_PATH, error) || !server->StartModules().AllStarted() ||
                !DeclareExampleClasses(*server, LOOK_EXAMPLES_DIR, error)) {
                Fail("cannot start the in-process world: " + error);
            }
        }
        if (!LoadExamplePlayer(one_, u"Alice", ExamplePlayerFile(u"Alice"), error) ||
            !LoadExamplePlayer(two_, u"Bob", ExamplePlayerFile(u"Bob"), error)) {
            Fail(error);
        }
        alice_ = one_.PlayerObject(u"Alice");
    }
    World& world() { return world_; }
    Server& one() { return one_; }
    const ObjectId& alice() const { return alice_; }

private:
    static WorldSettings Unlimited() {
        WorldSettings settings;
        settings.floodLimit.enabled = false;
        return settings;
    }

    World world_;
    Server& one_;
    Server& two_;
    ObjectId alice_;
};

void BM_LookInProcess(benchmark::State& state, int kind) {
    static InProcessWorld w;
    const CVarList request = LookRequest(kind);
    Latencies latencies;
    std::size_t looks = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        w.one().RaiseCustomMessage(w.alice(), request);
        w.world().RunUntilIdle();
        latencies.Add(Clock::now() - start);
        if (w.world().ClientInbox(u"Alice").empty()) Fail("no answer in process");
        if (++looks % 256 == 0) {  // the inboxes and the traffic log keep everything
            w.world().ClearInboxes();
            w.world().ClearTraffic();
        }
    }
    latencies.Report(state);
}

// ---------------------------------------------------------------- across processes

class ProcessWorld {
public:
    ProcessWorld() : redis_(LocalRedisServer::Aof::EverySec) {
        std::string error;
        if (!redis_.Start(error)) Fail(error);
        for (int number : {1, 2}) servers_.push_back(Spawn(number));
        RedisOptions options = Options();
        RedisConnection redis(options);
        const WorldKeys keys("look");
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        for (int number : {1, 2}) {
            for (;;) {
                const RedisResult ready = redis.Command({"GET", keys.Ready(number)});
                const RedisResult lease = redis.Command({"GET", keys.Lease(number)});
                if (ready && lease && ready.reply.type == RedisReply::Type::String && ready.reply.text == lease.reply.text) {
                    break;
                }
                if (Clock::now() > deadline) Fail("the servers did not get ready");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        client_ = std::make_unique<RedisPlayerClient>(options, "look", u"Alice");
    }

    ~ProcessWorld() {
        for (pid_t pid : servers_) kill(pid, SIGTERM);
        for (pid_t pid : servers_) waitpid(pid, nullptr, 0);
    }

    RedisPlayerClient& alice() { return *client_; }

private:
    RedisOptions Options() const {
        RedisOptions options;
        options.host = redis_.Host();
        options.port = redis_.Port();
        options.commandTimeout = std::chrono::milliseconds(10000);
        return options;
    }

    pid_t Spawn(int number) {
        std::vector<std::string> args = {LOOKHOST_PATH, "serve", "--server", std::to_string(number), "--redis",
                                         redis_.Address(), "--examples", LOOK_EXAMPLES_DIR, "--module", LOOK_MODULE_PATH,
                                         "--no-flood-limit"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) Fail("fork");
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    LocalRedisServer redis_;
    std::vector<pid_t> servers_;
    std::unique_ptr<RedisPlayerClient> client_;
};

void BM_LookAcrossProcesses(benchmark::State& state, int kind) {
    static ProcessWorld w;
    const CVarList request = LookRequest(kind);
    Latencies latencies;
    std::string id, error;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!w.alice().Send(request, id, error) || !w.alice().WaitForAnswer(id, std::chrono::seconds(30), error)) {
            Fail("a look across processes failed: " + error);
        }
        latencies.Add(Clock::now() - start);
    }
    latencies.Report(state);
}

}  // namespace

BENCHMARK_CAPTURE(BM_LookInProcess, equips, 0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LookInProcess, vip, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_LookAcrossProcesses, equips, 0)->UseRealTime();
BENCHMARK_CAPTURE(BM_LookAcrossProcesses, vip, 1)->UseRealTime();
