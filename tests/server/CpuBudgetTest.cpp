// Replay budgets: no address and no player gets more than its share of the
// replay workers, on their own and through the API, on a fake clock; and
// one share for a client spread over two processes on one PostgreSQL.
#include "FakeClock.hpp"
#include "PostgresCluster.hpp"
#include "RunningServer.hpp"
#include "StoreFixture.hpp"

#include "contract/GameVersion.hpp"
#include "server/CpuBudget.hpp"

#include <gtest/gtest.h>

namespace glintway::server::test {
namespace {

using nlohmann::json;

// The budgets' buckets as a server of one process keeps them (SQLite's).
class Buckets {
public:
    Buckets() : fixture_("sqlite"), buckets_(fixture_.store()) {}
    SharedBuckets& operator*() { return buckets_; }

private:
    StoreFixture fixture_;
    SharedBuckets buckets_;
};

TEST(CpuBudgetTest, ABucketGrantsItsBurstThenItsShareOfTheWorkers) {
    // A quarter of four workers: one CPU-second a second, bursts of four.
    Buckets buckets;
    CpuBudget budget(0.25, 4, 4.0, 2.0, *buckets);
    EXPECT_EQ(budget.rule().perSecond, 1.0);
    EXPECT_EQ(budget.rule().burst, 4.0);
    double wait = 0;
    std::int64_t now = 1'000'000;
    double granted = 0;
    int refused = 0;
    // Replays of 1.6 CPU-seconds asked for every 100 ms for a minute.
    for (int i = 0; i < 600; ++i, now += 100) {
        if (const auto r = budget.reserve("10.0.0.1", "p" + std::to_string(i % 10), 1.6, now, wait)) {
            budget.settle(*r, 1.6, now);
            granted += 1.6;
        } else {
            ++refused;
            EXPECT_GT(wait, 0.0);
            EXPECT_LE(wait, 1.6);
        }
    }
    EXPECT_LE(granted, 4.0 + 60.0 * 1.0);
    EXPECT_GE(granted, 60.0 * 1.0 - 1.6);
    EXPECT_GT(refused, 500);
    // Another address is untouched by it.
    EXPECT_TRUE(budget.reserve("10.0.0.2", "q", 1.6, now, wait));
}

TEST(CpuBudgetTest, APlayerSpreadOverAddressesIsHeldByItsOwnBucket) {
    Buckets buckets;
    CpuBudget budget(0.25, 4, 4.0, 2.0, *buckets);
    double wait = 0;
    int granted = 0;
    for (int i = 0; i < 10; ++i) {
        if (const auto r = budget.reserve("10.0.1." + std::to_string(i), "one", 1.5, 0, wait)) {
            budget.settle(*r, 1.5, 0);
            ++granted;
        }
    }
    EXPECT_EQ(granted, 2);
}

TEST(CpuBudgetTest, CheaperReplaysGiveTheRestBackAndDearerOnesOwe) {
    Buckets buckets;
    CpuBudget budget(0.25, 4, 4.0, 2.0, *buckets);
    double wait = 0;
    const auto r = budget.reserve("a", "p", 2.0, 0, wait);
    ASSERT_TRUE(r);
    budget.settle(*r, 0.1, 0); // 3.9 left
    const auto s = budget.reserve("a", "p", 3.9, 0, wait);
    ASSERT_TRUE(s);
    budget.settle(*s, 5.9, 0); // 2 owed
    EXPECT_FALSE(budget.reserve("a", "p", 0.5, 0, wait));
    EXPECT_NEAR(wait, 2.5, 1e-9);
    EXPECT_TRUE(budget.reserve("a", "p", 0.5, 2500, wait));
    // Off: everything goes.
    CpuBudget off(0.0, 4, 4.0, 2.0, *buckets);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(off.reserve("a", "p", 2.0, 0, wait));
    }
}

TEST(CpuBudgetTest, EstimatesFollowTheMeasuredReplaysUpToTheLimit) {
    Buckets buckets;
    CpuBudget budget(0.25, 4, 4.0, 2.0, *buckets);
    EXPECT_NEAR(budget.estimate(1'000'000), 1'000'000 * CpuBudget::kFirstCpuPerStep, 1e-9);
    EXPECT_EQ(budget.estimate(100'000'000), 2.0);
    for (int i = 0; i < 50; ++i) {
        budget.observe(1'000'000, 0.25);
    }
    EXPECT_NEAR(budget.estimate(1'000'000), 0.25, 0.01);
    budget.observe(100, 5.0); // a short replay is set-up, not steps
    EXPECT_NEAR(budget.estimate(1'000'000), 0.25, 0.01);
}

ServerOptions budgetOptions() {
    auto options = RunningServer::testOptions();
    options.verifyWorkers = 4;
    options.verifyCpuSeconds = 2.0;
    options.trustProxy = true;
    // About budgets alone: runs without tickets (so the clock can stand still).
    options.acceptUnticketed = true;
    return options;
}

VerifierPool::Verify costlyReplays() {
    return [](const RunRecord& r, const RunVerifier::Limits&) {
        // Each replay of a two-hour record costs 1.6 CPU-seconds.
        RunVerifier::Result result;
        result.outcome = RunVerifier::Result::Outcome::matches;
        result.score = r.score;
        result.steps = r.steps;
        result.cpuSeconds = 1.6;
        return result;
    };
}

// Ten players on one address flood the servers, turn about, with long runs
// for ten seconds of the clock; a fair client on another address sends one
// every other second. Whatever server each run goes to, the flood's address
// has one budget.
void floodBesideAFairClient(const std::vector<RunningServer*>& servers, FakeClock& clock) {
    for (RunningServer* s : servers) {
        s->server().api().setClock(clock.clock());
    }
    std::vector<httplib::Client> clients;
    for (RunningServer* s : servers) {
        clients.push_back(s->client());
    }
    auto record = [](std::uint64_t seed) {
        RunRecord r;
        r.gameVersion = std::string(GameVersion::current());
        r.seed = seed;
        r.steps = RunRecord::kMaxSteps - 10;
        r.inputs = {{100, RunRecord::InputKind::press}};
        return r;
    };
    std::size_t turn = 0;
    auto send = [&](const std::string& token, const std::string& address, std::uint64_t seed) {
        auto headers = bearer(token);
        headers.emplace("X-Forwarded-For", address);
        return clients[turn++ % clients.size()].Post(
            "/v1/runs", headers, json{{"board", "colours"}, {"record", record(seed).toText().value()}}.dump(),
            "application/json");
    };
    std::vector<std::string> flood;
    for (int i = 0; i < 10; ++i) {
        flood.push_back(makePlayer(clients[0], "Flood " + std::to_string(i))["token"]);
    }
    const std::string fair = makePlayer(clients[0], "Fair")["token"];
    int floodAccepted = 0;
    int floodLimited = 0;
    int fairAccepted = 0;
    std::uint64_t seed = 1;
    // Ten rounds a second apart: each round the flood sends ten runs; the
    // fair client one every other round (a long run takes its time to play).
    for (int round = 0; round < 10; ++round, clock.advance(std::chrono::seconds(1))) {
        for (const auto& token : flood) {
            const auto res = send(token, "198.51.100.7", ++seed);
            ASSERT_TRUE(res);
            if (res->status == 200) {
                ++floodAccepted;
            } else {
                EXPECT_EQ(res->status, 429) << res->body;
                EXPECT_EQ(json::parse(res->body)["error"], "rate_limited");
                EXPECT_GE(std::stoi(res->get_header_value("Retry-After")), 1);
                ++floodLimited;
            }
        }
        if (round % 2 == 0) {
            const auto res = send(fair, "203.0.113.9", ++seed);
            ASSERT_TRUE(res);
            fairAccepted += res->status == 200 ? 1 : 0;
        }
    }
    // The flood's share: a quarter of four workers (1 CPU-s a second) and a
    // burst of two replays at the limit (4 CPU-s), over 9 s: at most 13 CPU-s.
    EXPECT_LE(floodAccepted * 1.6, 4.0 + 9.0 * 1.0);
    EXPECT_GE(floodAccepted, 5);
    EXPECT_EQ(floodLimited, 100 - floodAccepted);
    // The fair client gets every run through, the flood notwithstanding.
    EXPECT_EQ(fairAccepted, 5);
}

TEST(CpuBudgetTest, OneAddressWithTenPlayersCannotCrowdOutAFairClient) {
    RunningServer running(budgetOptions(), costlyReplays());
    FakeClock clock;
    floodBesideAFairClient({&running}, clock);
}

TEST(CpuBudgetTest, TwoProcessesOnOnePostgresSpendOneBudget) {
    PostgresCluster cluster;
    auto options = budgetOptions();
    options.postgres = cluster.url();
    // Two servers as two processes would be: each its own buckets' leases,
    // the buckets themselves on the one database.
    RunningServer a(options, costlyReplays());
    RunningServer b(options, costlyReplays());
    FakeClock clock;
    floodBesideAFairClient({&a, &b}, clock);
}

} // namespace
} // namespace glintway::server::test
