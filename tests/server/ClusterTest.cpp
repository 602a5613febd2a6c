// The cluster of scripts/serve --cluster: PostgreSQL, three glintway-server
// processes and HAProxy in front. One limit for all three processes; 32
// clients sending 50 runs each while one process is killed with -9: no
// acknowledged run is lost, every player's best is exact, and every process
// (and a new one) shows the same boards.
#include "ChildProcess.hpp"
#include "Records.hpp"
#include "RunningServer.hpp"
#include "Sanitized.hpp"
#include "ServerProcess.hpp"
#include "TicketedPlayer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace glintway::server::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// scripts/serve --cluster N in a folder of its own, stopped (SIGTERM: the
// script stops HAProxy, the servers and PostgreSQL) by the destructor.
class Cluster {
public:
    Cluster(int servers, std::vector<std::string> serverOptions) {
        std::string templ = (fs::temp_directory_path() / "glintway-cluster-XXXXXX").string();
        dir_ = ::mkdtemp(templ.data());
        ::chmod(dir_.c_str(), 0755); // PostgreSQL runs as its own user when we are root
        ChildProcess::Fifo port(dir_ + "/port");
        std::vector<std::string> argv{"bash",        std::string(GLINTWAY_SOURCE_DIR) + "/scripts/serve",
                                      "--cluster",   std::to_string(servers),
                                      "--binary",    ServerProcess::binary(),
                                      "--port",      "0",
                                      "--data-dir",  dir_,
                                      "--port-file", port.path(),
                                      "--"};
        argv.insert(argv.end(), serverOptions.begin(), serverOptions.end());
        script_ = std::make_unique<ChildProcess>(std::move(argv), dir_ + "/serve.log", true);
        const auto line = port.line(*script_, 120s);
        if (!line) {
            const std::string log = slurp(dir_ + "/serve.log") + slurp(dir_ + "/cluster/haproxy.log");
            script_->signal(SIGTERM);
            (void)script_->wait(60s);
            std::error_code ec;
            fs::remove_all(dir_, ec);
            throw std::runtime_error("the cluster did not start:\n" + log);
        }
        port_ = std::stoi(*line);
        for (int i = 1; i <= servers; ++i) {
            pids_.push_back(std::stoi(slurp(fmt::format("{}/cluster/server-{}.pid", dir_, i))));
            ports_.push_back(std::stoi(slurp(fmt::format("{}/cluster/server-{}.port", dir_, i))));
        }
        postgres_ = fmt::format("postgresql://glintway@127.0.0.1:{}/glintway",
                                std::stoi(slurp(dir_ + "/cluster/postgres.port")));
    }
    ~Cluster() {
        script_->signal(SIGTERM);
        if (!script_->wait(60s)) {
            ADD_FAILURE() << "the cluster did not stop:\n" << slurp(dir_ + "/serve.log");
        }
        script_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] int serverPort(int i) const { return ports_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] int serverPid(int i) const { return pids_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] const std::string& postgres() const { return postgres_; }

private:
    std::string dir_;
    std::unique_ptr<ChildProcess> script_;
    int port_ = 0;
    std::vector<int> pids_;
    std::vector<int> ports_;
    std::string postgres_;
};

httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(60);
    c.set_tcp_nodelay(true); // its head and body go out at once, not a delayed ACK apart
    return c;
}

json player(int port, const std::string& name) {
    auto c = client(port);
    return makePlayer(c, name);
}

// A ticket handed out by whichever process the proxy picks: {ticket, seed, ...}.
json ticket(int port, const std::string& token, const std::string& board) {
    auto c = client(port);
    const auto res = c.Post("/v1/tickets", {{"Authorization", "Bearer " + token}},
                            json{{"board", board}}.dump(), "application/json");
    if (!res || res->status != 201) {
        throw std::runtime_error("no ticket: " + (res ? res->body : std::string("no answer")));
    }
    return json::parse(res->body);
}

TEST(ClusterTest, ThreeProcessesBehindHaproxyShareOneLimitAndLoseNoRunToAKillNine) {
#if GLINTWAY_SANITIZED
    // Under the sanitizers the game replays some ten times slower: the same
    // paths (three processes, the kill, the retries), fewer runs.
    constexpr int kClients = 8;
    constexpr int kEach = 4;
#else
    constexpr int kClients = 32;
    constexpr int kEach = 50;
#endif
    // Each player may send its runs (and a few again) within the burst; the
    // rate player below finds the limit.
    constexpr double kRate = 2.0;
    constexpr int kBurst = 60;
    const auto started = std::chrono::steady_clock::now();
    // Every client is on one address here: no replay budget (CpuBudgetTest
    // shares one between processes).
    Cluster cluster(3, {"--rate-address", "0", "--rate-signup", "0", "--rate-token",
                        fmt::format("{}:{}", kRate, kBurst), "--verify-workers", "2", "--db-connections", "8",
                        "--replay-share", "0", "--access-log", "none"});
    const auto up = std::chrono::steady_clock::now();
    const int proxy = cluster.port();

    // One limit for three processes: a player's writes spread over all of
    // them get one bucket's worth, not three.
    {
        const std::string token = player(proxy, "Rate")["token"];
        int granted = 0;
        int limited = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3 * kBurst; ++i) {
            auto c = client(proxy); // a new connection each time: HAProxy spreads them
            const auto res = c.Put("/v1/players/me", {{"Authorization", "Bearer " + token}},
                                   R"({"name": "Rate"})", "application/json");
            ASSERT_TRUE(res);
            granted += res->status == 200 ? 1 : 0;
            limited += res->status == 429 ? 1 : 0;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(granted + limited, 3 * kBurst);
        EXPECT_LE(granted, kBurst + static_cast<int>(kRate * took) + 1) << "in " << took << " s";
        EXPECT_GE(granted, kBurst - 1);
    }

    const auto loading = std::chrono::steady_clock::now();
    // Four runs a player, half on colours and half on shapes, each on a
    // ticket handed out by any process and spent at any; the records played
    // by hand on the tickets' seeds.
    constexpr int kRunsPerPlayer = 4;
    struct Run {
        std::string token;
        std::string playerId;
        std::string board;
        RunRecord record;
    };
    std::vector<Run> runs(static_cast<std::size_t>(kClients * kEach));
    {
        std::vector<std::uint64_t> colourSeeds;
        std::vector<std::uint64_t> shapeSeeds;
        json p;
        for (std::size_t n = 0; n < runs.size(); ++n) {
            if (n % kRunsPerPlayer == 0) {
                p = player(proxy, fmt::format("Load {}", n / kRunsPerPlayer));
            }
            const bool isColours = n % 2 == 0;
            runs[n].token = p["token"];
            runs[n].playerId = p["player_id"];
            runs[n].board = isColours ? "colours" : "shapes";
            const auto t = ticket(proxy, runs[n].token, runs[n].board);
            runs[n].record.ticket = t["ticket"];
            (isColours ? colourSeeds : shapeSeeds).push_back(std::stoull(t["seed"].get<std::string>()));
        }
        const auto colours = TicketedPlayer::byHand(Records::autoplayOn(colourSeeds, true, 8), 9001);
        const auto shapes = TicketedPlayer::byHand(Records::autoplayOn(shapeSeeds, false, 8), 9002);
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const std::string ticketId = runs[n].record.ticket;
            runs[n].record = n % 2 == 0 ? colours[n / 2] : shapes[n / 2];
            runs[n].record.ticket = ticketId;
        }
    }
    const auto made = std::chrono::steady_clock::now();
    struct Accepted {
        std::string board;
        std::string playerId;
        std::int32_t score;
        std::string runId;
    };
    std::mutex mutex;
    std::condition_variable progress;
    std::vector<Accepted> accepted;
    int done = 0;
    std::atomic<int> failures{0};
    std::atomic<int> retried{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            auto c = client(proxy);
            for (int k = 0; k < kEach; ++k) {
                const Run& run = runs[static_cast<std::size_t>(i * kEach + k)];
                const RunRecord& r = run.record;
                const std::string& board = run.board;
                const std::string& token = run.token;
                const std::string& id = run.playerId;
                bool sent = false;
                const auto giveUp = std::chrono::steady_clock::now() + 120s;
                while (!sent && std::chrono::steady_clock::now() < giveUp) {
                    const auto res = c.Post("/v1/runs", {{"Authorization", "Bearer " + token}},
                                            json{{"board", board}, {"record", r.toText().value()}}.dump(),
                                            "application/json");
                    if (res && res->status == 200) {
                        // A run the killed process stored before it died is
                        // answered "repeated" with its run id.
                        const auto reply = json::parse(res->body);
                        std::lock_guard lock(mutex);
                        accepted.push_back({board, id, r.score, reply["run_id"]});
                        sent = true;
                        break;
                    }
                    // A run sent before its game time has passed since its
                    // ticket waits as the server says, as a busy one does.
                    const bool early =
                        res && res->status == 422 &&
                        json::parse(res->body, nullptr, false).value("error", "") == "too_fast";
                    if (res && !early && res->status != 503 && res->status != 502 && res->status != 429) {
                        ADD_FAILURE() << res->status << " " << res->body;
                        break;
                    }
                    // Busy, limited, early (wait as told), or the proxy lost a server: again.
                    ++retried;
                    const std::string after = res ? res->get_header_value("Retry-After") : "";
                    if (!after.empty()) {
                        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(after)));
                    }
                }
                if (!sent) {
                    ++failures;
                }
                std::lock_guard lock(mutex);
                ++done;
                progress.notify_all();
            }
        });
    }
    {
        // Half-way, kill -9 one process.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(progress.wait_for(lock, 300s, [&] { return done >= kClients * kEach / 2; }));
    }
    ::kill(cluster.serverPid(1), SIGKILL);
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(done, kClients * kEach);

    // The two left and a new process on the database answer alike.
    ServerProcess fresh({"--postgres", cluster.postgres(), "--access-log", "none"});
    for (const std::string board : {"colours", "shapes"}) {
        std::map<std::string, std::int32_t> best;
        for (const auto& x : accepted) {
            if (x.board == board) {
                best[x.playerId] = std::max(best.count(x.playerId) ? best[x.playerId] : -1, x.score);
            }
        }
        std::vector<json> pages;
        for (const int port : {cluster.serverPort(0), cluster.serverPort(2), fresh.port(), proxy}) {
            auto c = client(port);
            const auto res = c.Get(fmt::format("/v1/boards/{}?limit=100", board));
            ASSERT_TRUE(res);
            pages.push_back(json::parse(res->body));
        }
        for (std::size_t p = 1; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p]["entries"], pages[0]["entries"]) << "the processes disagree on " << board;
        }
        const auto& page = pages[0];
        ASSERT_EQ(page["of"], best.size());
        std::set<std::string> seen;
        for (std::size_t i = 0; i < page["entries"].size(); ++i) {
            const auto& e = page["entries"][i];
            EXPECT_TRUE(seen.insert(e["player_id"]).second) << "a player twice on " << board;
            EXPECT_EQ(e["rank"], i + 1);
            EXPECT_EQ(e["score"], best[e["player_id"]]) << "a player's best on " << board;
        }
    }
    // Every submission was accepted once, and every accepted run is there, once.
    std::set<std::string> ids;
    auto c = client(proxy);
    for (const auto& x : accepted) {
        if (!ids.insert(x.runId).second) {
            continue;
        }
        const auto res = c.Get(fmt::format("/v1/runs/{}", x.runId));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << "accepted run " << x.runId << " lost";
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kClients * kEach));
    pqxx::connection db(cluster.postgres());
    pqxx::read_transaction t(db);
    EXPECT_EQ(t.exec1("SELECT COUNT(*) FROM runs")[0].as<std::int64_t>(), kClients * kEach);
    std::printf("cluster: up in %.1f s, the limit tried in %.1f s, tickets and records made in %.1f s, %d "
                "submissions and the checks in %.1f s, %d sent again\n",
                std::chrono::duration<double>(up - started).count(),
                std::chrono::duration<double>(loading - up).count(),
                std::chrono::duration<double>(made - loading).count(), kClients * kEach,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
                retried.load());
}

} // namespace
} // namespace glintway::server::test
