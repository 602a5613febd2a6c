// glintway-server as a process: SIGTERM ends it cleanly, kill -9 loses no
// accepted run, and two processes on one PostgreSQL under load agree.
#include "PostgresCluster.hpp"
#include "Records.hpp"
#include "ServerProcess.hpp"
#include "TicketedPlayer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace glintway::server::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(60);
    return c;
}

json player(int port, const std::string& name) {
    auto c = client(port);
    const auto res = c.Post("/v1/players", json{{"name", name}}.dump(), "application/json");
    if (!res || res->status != 201) {
        throw std::runtime_error("no player");
    }
    return json::parse(res->body);
}

httplib::Result send(httplib::Client& c, const std::string& token, const std::string& board,
                     const RunRecord& r) {
    return c.Post("/v1/runs", {{"Authorization", "Bearer " + token}},
                  json{{"board", board}, {"record", r.toText().value()}}.dump(), "application/json");
}

std::vector<std::string> noLimits() {
    return {"--rate-address", "0", "--rate-token",     "0", "--rate-signup", "0",
            "--replay-share", "0", "--verify-workers", "4"};
}

// A ticket of the server on `port`: {ticket, seed, ...}.
json ticket(int port, const std::string& token, const std::string& board) {
    auto c = client(port);
    const auto res = c.Post("/v1/tickets", {{"Authorization", "Bearer " + token}},
                            json{{"board", board}}.dump(), "application/json");
    if (!res || res->status != 201) {
        throw std::runtime_error("no ticket: " + (res ? res->body : std::string("no answer")));
    }
    return json::parse(res->body);
}

std::uint64_t seedOf(const json& ticket) {
    return std::stoull(ticket["seed"].get<std::string>());
}

// Sends a run; a run sent before its game time has passed since its ticket
// is sent again when the server says it may be (a bounded number of times).
httplib::Result sendWhenDue(httplib::Client& c, const std::string& token, const std::string& board,
                            const RunRecord& r) {
    for (int i = 0;; ++i) {
        auto res = send(c, token, board, r);
        if (!res || res->status != 422 || i >= 30 ||
            json::parse(res->body, nullptr, false).value("error", "") != "too_fast") {
            return res;
        }
        std::this_thread::sleep_for(
            std::chrono::seconds(std::atoi(res->get_header_value("Retry-After").c_str())));
    }
}

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "glintway-ptest-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

TEST(ProcessTest, SigtermExitsZeroAndKillNineLosesNoAcceptedRun) {
    TempDir dir;
    const std::string db = dir.path + "/leaderboard.db";
    auto args = noLimits();
    args.insert(args.end(), {"--db", db});

    // Six players with two tickets each, handed out by the first process and
    // spent across the restarts. Short runs: each waits out its game time.
    std::vector<std::string> accepted;
    std::vector<std::pair<std::string, RunRecord>> runs; // token, run
    std::map<std::string, std::int32_t> best;            // by token
    {
        ServerProcess server(args);
        std::vector<RunRecord> played;
        std::vector<std::string> tokens;
        std::vector<std::string> tickets;
        std::vector<std::uint64_t> seeds;
        for (int p = 0; p < 6; ++p) {
            const std::string token = player(server.port(), fmt::format("Kill {}", p))["token"];
            for (int k = 0; k < 2; ++k) {
                const auto t = ticket(server.port(), token, "colours");
                tokens.push_back(token);
                tickets.push_back(t["ticket"]);
                seeds.push_back(seedOf(t));
            }
        }
        played = TicketedPlayer::byHand(Records::autoplayOn(seeds, true, 3), 4242);
        for (std::size_t i = 0; i < played.size(); ++i) {
            played[i].ticket = tickets[i];
            runs.emplace_back(tokens[i], played[i]);
            best[tokens[i]] = std::max(best.count(tokens[i]) ? best[tokens[i]] : 0, played[i].score);
        }
        auto c = client(server.port());
        for (std::size_t i = 0; i < 6; ++i) {
            const auto res = sendWhenDue(c, runs[i].first, "colours", runs[i].second);
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200) << res->body;
            accepted.push_back(json::parse(res->body)["run_id"]);
        }
        // Killed the moment the last reply is read: what it said is on disk.
        server.signal(SIGKILL);
        EXPECT_EQ(server.wait(10s), 128 + SIGKILL);
    }
    {
        ServerProcess server(args);
        auto c = client(server.port());
        for (const auto& id : accepted) {
            const auto res = c.Get(fmt::format("/v1/runs/{}", id).c_str());
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200) << "run " << id << " was lost";
        }
        // More runs, then SIGTERM: a clean exit, and they are kept too.
        for (std::size_t i = 6; i < runs.size(); ++i) {
            const auto res = sendWhenDue(c, runs[i].first, "colours", runs[i].second);
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200) << res->body;
            accepted.push_back(json::parse(res->body)["run_id"]);
        }
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait(30s), 0) << server.log();
        EXPECT_NE(server.log().find("stopped"), std::string::npos) << server.log();
    }
    ServerProcess server(args);
    auto c = client(server.port());
    for (const auto& id : accepted) {
        const auto res = c.Get(fmt::format("/v1/runs/{}", id).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    const auto board = json::parse(c.Get("/v1/boards/colours?limit=100")->body);
    ASSERT_EQ(board["entries"].size(), best.size());
    std::multiset<std::int32_t> expected;
    std::multiset<std::int32_t> shown;
    for (const auto& [token, score] : best) {
        expected.insert(score);
    }
    for (const auto& e : board["entries"]) {
        shown.insert(e["score"].get<std::int32_t>());
    }
    EXPECT_EQ(shown, expected);
}

TEST(ProcessTest, TwoProcessesOnOnePostgresUnderLoadAndAKillNine) {
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers the game replays some ten times slower: the same
    // paths (two processes, the kill, the retries), fewer runs.
    constexpr int kClients = 8;
    constexpr int kEach = 4;
#else
    constexpr int kClients = 32;
    constexpr int kEach = 50;
#endif
    PostgresCluster cluster;
    const auto started = std::chrono::steady_clock::now();
    auto args = noLimits();
    args.insert(args.end(), {"--postgres", cluster.url(), "--db-connections", "8"});
    auto a = std::make_unique<ServerProcess>(args);
    auto b = std::make_unique<ServerProcess>(args);
    const int portA = a->port();
    std::atomic<int> portB{b->port()};

    // A player holds two open tickets a board: four runs a player, half on
    // colours and half on shapes, the tickets handed out by either process
    // and spent at either.
    constexpr int kRunsPerPlayer = 4;
    struct Run {
        std::string token;
        std::string playerId;
        std::string board;
        RunRecord record;
    };
    std::vector<Run> runs(static_cast<std::size_t>(kClients * kEach));
    std::vector<std::uint64_t> colourSeeds;
    std::vector<std::uint64_t> shapeSeeds;
    {
        json p;
        for (std::size_t n = 0; n < runs.size(); ++n) {
            if (n % kRunsPerPlayer == 0) {
                p = player(n % 2 == 0 ? portA : portB.load(), fmt::format("Load {}", n / kRunsPerPlayer));
            }
            const bool isColours = n % 2 == 0;
            runs[n].token = p["token"];
            runs[n].playerId = p["player_id"];
            runs[n].board = isColours ? "colours" : "shapes";
            const auto t = ticket((n / 2) % 2 == 0 ? portA : portB.load(), runs[n].token, runs[n].board);
            runs[n].record.ticket = t["ticket"];
            (isColours ? colourSeeds : shapeSeeds).push_back(seedOf(t));
        }
    }
    // Records of both modes on the tickets' seeds, played by hand.
    const auto colours = TicketedPlayer::byHand(Records::autoplayOn(colourSeeds, true, 4), 9001);
    const auto shapes = TicketedPlayer::byHand(Records::autoplayOn(shapeSeeds, false, 4), 9002);
    for (std::size_t n = 0; n < runs.size(); ++n) {
        const std::string ticketId = runs[n].record.ticket;
        runs[n].record = n % 2 == 0 ? colours[n / 2] : shapes[n / 2];
        runs[n].record.ticket = ticketId;
    }

    const auto made = std::chrono::steady_clock::now();

    struct Accepted {
        std::string board;
        std::string playerId;
        std::int32_t score;
        std::string runId;
    };
    std::mutex mutex;
    std::vector<Accepted> accepted;
    std::atomic<int> done{0};
    std::atomic<int> failures{0};
    std::atomic<int> retried{0};
    std::atomic<bool> bDown{false};

    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < kEach; ++k) {
                const std::size_t n = static_cast<std::size_t>(i * kEach + k);
                const Run& run = runs[n];
                const RunRecord& r = run.record;
                const std::string& board = run.board;
                const std::string& token = run.token;
                const std::string& id = run.playerId;
                // Alternate between the processes; one that is gone is left for the other.
                bool useB = (i + k) % 2 == 1 && !bDown;
                bool sent = false;
                const auto giveUp = std::chrono::steady_clock::now() + 120s;
                while (!sent && std::chrono::steady_clock::now() < giveUp) {
                    auto c = client(useB ? portB.load() : portA);
                    const auto res = sendWhenDue(c, token, board, r);
                    if (res && res->status == 200) {
                        const auto reply = json::parse(res->body);
                        // A retry of a run the killed process had stored is
                        // answered "repeated" with the same run id.
                        std::lock_guard lock(mutex);
                        accepted.push_back({board, id, r.score, reply["run_id"]});
                        sent = true;
                        break;
                    }
                    if (res && res->status != 503) {
                        ADD_FAILURE() << res->status << " " << res->body;
                        break;
                    }
                    // Busy (wait as told), or no answer from a killed process
                    // (send it again to the other one).
                    ++retried;
                    useB = useB && !bDown && res;
                    std::this_thread::sleep_for(
                        res ? std::chrono::milliseconds(
                                  1000 * std::atoi(res->get_header_value("Retry-After").c_str()))
                            : 50ms);
                }
                if (!sent) {
                    ++failures;
                }
                ++done;
            }
        });
    }
    // Half-way, kill -9 one process.
    while (done < kClients * kEach / 2) {
        std::this_thread::sleep_for(5ms);
    }
    bDown = true;
    b->signal(SIGKILL);
    EXPECT_EQ(b->wait(10s), 128 + SIGKILL);
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(done, kClients * kEach);

    // A new process in its place: both must answer alike.
    b = std::make_unique<ServerProcess>(args);
    std::map<std::string, json> boards;
    for (const std::string board : {"colours", "shapes"}) {
        std::map<std::string, std::int32_t> best;
        for (const auto& x : accepted) {
            if (x.board == board) {
                best[x.playerId] = std::max(best.count(x.playerId) ? best[x.playerId] : -1, x.score);
            }
        }
        json pages[2];
        for (int p = 0; p < 2; ++p) {
            auto c = client(p == 0 ? portA : b->port());
            pages[p] = json::parse(c.Get(fmt::format("/v1/boards/{}?limit=100", board).c_str())->body);
        }
        EXPECT_EQ(pages[0], pages[1]) << "the processes disagree on " << board;
        const auto& page = pages[0];
        ASSERT_EQ(page["of"], best.size());
        std::set<std::string> seen;
        for (std::size_t i = 0; i < page["entries"].size(); ++i) {
            const auto& e = page["entries"][i];
            EXPECT_TRUE(seen.insert(e["player_id"]).second) << "a player twice on " << board;
            EXPECT_EQ(e["rank"], i + 1);
            EXPECT_EQ(e["score"], best[e["player_id"]]) << board;
        }
    }
    // Every submission was accepted once, and every accepted run is there, once.
    std::set<std::string> ids;
    auto c = client(portA);
    for (const auto& x : accepted) {
        if (!ids.insert(x.runId).second) {
            continue;
        }
        const auto res = c.Get(fmt::format("/v1/runs/{}", x.runId).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << "accepted run " << x.runId << " lost";
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kClients * kEach));
    pqxx::connection db(cluster.url());
    pqxx::read_transaction t(db);
    EXPECT_EQ(t.exec1("SELECT COUNT(*) FROM runs")[0].as<std::int64_t>(), kClients * kEach);
    std::printf("load: tickets and records made in %.1f s, %d submissions in %.1f s, %d sent again (busy, or "
                "after the "
                "kill)\n",
                std::chrono::duration<double>(made - started).count(), kClients * kEach,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
                retried.load());
}

} // namespace
} // namespace glintway::server::test
