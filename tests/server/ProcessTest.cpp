// glintway-server as a process: SIGTERM ends it cleanly, and kill -9 loses
// no accepted run. (Several processes on one PostgreSQL under load and a
// kill -9: ClusterTest.)
#include "Records.hpp"
#include "RunningServer.hpp"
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

// The read timeout is long because a loaded server may keep a run waiting; a killed process is
// noticed sooner, as the system closes its connections.
httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(60);
    return c;
}

json player(int port, const std::string& name) {
    auto c = client(port);
    return makePlayer(c, name);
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

} // namespace
} // namespace glintway::server::test
