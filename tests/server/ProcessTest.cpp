// glintway-server as a process: SIGTERM ends it cleanly, and kill -9 loses
// no accepted run. (Several processes on one PostgreSQL under load and a
// kill -9: ClusterTest.)
#include "Records.hpp"
#include "ServerProcess.hpp"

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
    return {"--rate-address", "0", "--rate-token", "0", "--rate-signup", "0", "--verify-workers", "4"};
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
    const auto records = Records::autoplay(12, 4242, true, 12);

    std::vector<std::string> accepted;
    std::string token;
    {
        ServerProcess server(args);
        token = player(server.port(), "Kill")["token"];
        auto c = client(server.port());
        for (std::size_t i = 0; i < 6; ++i) {
            const auto res = send(c, token, "colours", records[i]);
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
        for (std::size_t i = 6; i < records.size(); ++i) {
            const auto res = send(c, token, "colours", records[i]);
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
    std::int32_t best = 0;
    for (const auto& r : records) {
        best = std::max(best, r.score);
    }
    const auto board = json::parse(c.Get("/v1/boards/colours")->body);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["score"], best);
}

} // namespace
} // namespace glintway::server::test
