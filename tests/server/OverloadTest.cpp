// More runs than the replay workers can take: the server sheds them early
// (503 with Retry-After, before any replay or database work), keeps its
// workers busy on the rest, and answers /readyz all the while.
#include "RawHttp.hpp"
#include "RunningServer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace glintway::server::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double threadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A replay that costs `cpu` seconds of its thread and matches.
VerifierPool::Verify costly(double cpu, std::atomic<int>& replays) {
    return [cpu, &replays](const RunRecord& r, const RunVerifier::Limits&) {
        ++replays;
        const double start = threadCpu();
        volatile std::uint64_t spin = 0;
        while (threadCpu() - start < cpu) {
            spin = spin + 1;
        }
        RunVerifier::Result result;
        result.outcome = RunVerifier::Result::Outcome::matches;
        result.score = r.score;
        result.steps = r.steps;
        return result;
    };
}

std::string runOf(std::uint64_t seed) {
    RunRecord r;
    r.gameVersion = "1.0.0";
    r.seed = seed;
    r.inputs = {{120, RunRecord::InputKind::press}};
    r.score = static_cast<std::int32_t>(seed % 50);
    r.steps = 8000; // enough for the score (RunPlausibility)
    const std::string body = json{{"board", "colours"}, {"record", r.toText().value()}}.dump();
    return body;
}

TEST(OverloadTest, AtFourTimesThePeakEveryRunIsAcceptedOrShedAndReadyzAnswers) {
    constexpr int kWorkers = 2;
    constexpr int kPeakClients = 2 * kWorkers; // enough to keep every worker busy
    constexpr int kClients = 4 * kPeakClients;
    std::atomic<int> replays{0};
    auto options = RunningServer::testOptions();
    options.verifyWorkers = kWorkers;
    // The peak's queue (a run behind each worker) waits 5 ms: within the
    // bound; four times as many clients queue seven times that.
    options.verifyMaxWaitSeconds = 0.01;
    // About shedding: runs without tickets (so no clock need pass for them).
    options.acceptUnticketed = true;
    RunningServer running(options, costly(0.005, replays));
    auto setup = running.client();
    std::vector<std::string> tokens;
    for (int i = 0; i < kClients; ++i) {
        tokens.push_back(makePlayer(setup, fmt::format("Load {}", i))["token"]);
    }

    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> seed{1};
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::string> oddities;
    std::atomic<int> accepted{0};
    std::vector<std::string> runIds;
    std::vector<int> shedOf(kClients, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Half the clients wait as told; the others send again at once.
            const bool patient = c % 2 == 0;
            RawHttp conn(running.port(), fmt::format("127.3.0.{}", c + 1));
            while (!done) {
                const std::string body = runOf(seed++);
                const std::string request = fmt::format(
                    "POST /v1/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {}\r\nContent-Type: "
                    "application/json\r\nContent-Length: {}\r\n\r\n{}",
                    tokens[static_cast<std::size_t>(c)], body.size(), body);
                if (!conn.send(request)) {
                    std::lock_guard lock(mutex);
                    oddities.push_back("the server closed a client's connection");
                    return;
                }
                const auto r = conn.read(20s);
                std::lock_guard lock(mutex);
                if (!r) {
                    oddities.push_back("no answer");
                    return;
                }
                ++statuses[r->status];
                if (r->status == 200) {
                    ++accepted;
                    runIds.push_back(json::parse(r->body)["run_id"]);
                } else if (r->status != 503 || r->header("Retry-After").empty() ||
                           json::parse(r->body).value("error", "") != "busy") {
                    oddities.push_back(fmt::format("{} {} {}", r->status, r->header("Retry-After"), r->body));
                } else if (++shedOf[static_cast<std::size_t>(c)]; patient) {
                    mutex.unlock();
                    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(r->header("Retry-After"))));
                    mutex.lock();
                }
            }
        });
    }
    // The load balancer's probe: a fresh connection each time, as HAProxy does.
    double slowestProbe = 0;
    int probes = 0;
    int notReady = 0;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        RawHttp probe(running.port());
        ASSERT_TRUE(probe.send(RawHttp::get("/readyz")));
        const auto r = probe.read(2s);
        ASSERT_TRUE(r) << "/readyz did not answer under load";
        notReady += r->status == 200 ? 0 : 1;
        slowestProbe =
            std::max(slowestProbe, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++probes;
        std::this_thread::sleep_for(20ms); // the probe's interval
    }
    done = true;
    for (auto& t : clients) {
        t.join();
    }
    EXPECT_TRUE(oddities.empty()) << oddities.front();
    EXPECT_EQ(notReady, 0);
    // A client that sends again at once is held until its Retry-After: it is
    // shed about once a second, not as fast as it can send.
    for (int c = 1; c < kClients; c += 2) {
        EXPECT_LE(shedOf[static_cast<std::size_t>(c)], 8) << "client " << c;
    }
    EXPECT_GT(statuses[503], 0) << "the load was no overload";
    ASSERT_GT(accepted, 0);
    // Shed runs cost no replay: every replay is an accepted run.
    EXPECT_EQ(replays, accepted);
    // Every run acknowledged is stored, once.
    std::sort(runIds.begin(), runIds.end());
    EXPECT_EQ(std::unique(runIds.begin(), runIds.end()), runIds.end());
    for (const auto& id : runIds) {
        ASSERT_TRUE(running.server().store().run(id).value()) << id;
    }
    std::printf("overload: %d clients, %d accepted, %d shed; %d probes, the slowest %.1f ms\n", kClients,
                accepted.load(), statuses[503], probes, slowestProbe);
}

} // namespace
} // namespace glintway::server::test
