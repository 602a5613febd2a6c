// The whole path on a loopback port with the game's own verifier: players
// made, real autoplay records sent, boards read; forged, edited and copied
// runs refused with nothing stored.
#include "Records.hpp"
#include "RunningServer.hpp"

#include "contract/BoardName.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace glintway::server::test {
namespace {

using nlohmann::json;

VerifierPool::Verify realVerifier() {
    return [](const RunRecord& r, const RunVerifier::Limits& l) {
        return RunVerifier::replay(r, l);
    };
}

std::string runBody(const std::string& board, const RunRecord& record) {
    return json{{"board", board}, {"record", record.toText().value()}}.dump();
}

std::int64_t rows(const std::string& file, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, fmt::format("SELECT COUNT(*) FROM {}", table).c_str(), -1, &s, nullptr);
    const std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

TEST(EndToEndTest, AutoplayRunsAreVerifiedRankedAndServedBack) {
    RunningServer running(RunningServer::testOptions(), realVerifier());
    auto client = running.client();

    // Four players, three colour runs and two shape runs each.
    struct Sent {
        std::string board;
        std::string playerId;
        std::int32_t score;
    };
    std::vector<Sent> sent;
    std::map<std::string, std::string> tokens;
    for (int p = 0; p < 4; ++p) {
        const auto player = makePlayer(client, fmt::format("Player {}", p));
        tokens[player["player_id"]] = player["token"];
        for (const bool colours : {true, false}) {
            const auto records =
                Records::autoplay(colours ? 3 : 2, 100 + static_cast<std::uint64_t>(p), colours);
            for (const auto& record : records) {
                const std::string board = colours ? "colours" : "shapes";
                const auto res = client.Post("/v1/runs", bearer(player["token"]), runBody(board, record),
                                             "application/json");
                ASSERT_TRUE(res);
                ASSERT_EQ(res->status, 200) << res->body;
                const auto reply = json::parse(res->body);
                EXPECT_EQ(reply["status"], "accepted");
                EXPECT_EQ(reply["score"], record.score);
                EXPECT_GE(reply["best"].get<int>(), record.score);
                EXPECT_GE(reply["rank"].get<int>(), 1);
                EXPECT_LE(reply["rank"].get<int>(), reply["of"].get<int>());
                sent.push_back({board, player["player_id"], record.score});

                // Served back for watching, it replays to the same end.
                const auto watched =
                    client.Get(fmt::format("/v1/runs/{}", reply["run_id"].get<std::string>()));
                ASSERT_TRUE(watched);
                ASSERT_EQ(watched->status, 200);
                const auto back =
                    RunRecord::fromText(json::parse(watched->body)["record"].get<std::string>()).value();
                EXPECT_EQ(back, record);
            }
        }
    }

    for (const std::string board : {"colours", "shapes"}) {
        std::map<std::string, std::int32_t> best;
        for (const auto& s : sent) {
            if (s.board == board) {
                best[s.playerId] = std::max(best.count(s.playerId) ? best[s.playerId] : -1, s.score);
            }
        }
        const auto res = client.Get(fmt::format("/v1/boards/{}?limit=100", board));
        ASSERT_TRUE(res);
        const auto page = json::parse(res->body);
        ASSERT_EQ(page["of"], best.size());
        ASSERT_EQ(page["entries"].size(), best.size());
        for (std::size_t i = 0; i < best.size(); ++i) {
            const auto& e = page["entries"][i];
            EXPECT_EQ(e["rank"], i + 1);
            EXPECT_EQ(e["score"], best[e["player_id"]]) << board;
            if (i > 0) {
                EXPECT_GE(page["entries"][i - 1]["score"].get<int>(), e["score"].get<int>());
            }
            // Around each player: their row is theirs, with the same rank.
            const auto around = client.Get(
                fmt::format("/v1/boards/{}/around/{}?n=1", board, e["player_id"].get<std::string>()));
            ASSERT_TRUE(around);
            const auto a = json::parse(around->body);
            EXPECT_EQ(a["rank"], e["rank"]);
        }
    }
    EXPECT_EQ(rows(running.dbFile(), "runs"), static_cast<std::int64_t>(sent.size()));
    EXPECT_EQ(running.server().metrics().verifications("matches"), sent.size());
}

TEST(EndToEndTest, ForgedEditedCopiedAndOffDayRunsAreRefusedWithNothingStored) {
    RunningServer running(RunningServer::testOptions(), realVerifier());
    auto client = running.client();
    const auto owner = makePlayer(client, "Owner");
    const auto thief = makePlayer(client, "Thief");

    auto records = Records::autoplay(6, 777, true, 30);
    // A run with a few inputs to move.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    const RunRecord& honest = records.front();
    ASSERT_GE(honest.inputs.size(), 3u);
    ASSERT_GE(honest.score, 3);

    RunRecord forged = honest;
    forged.score += 1;
    RunRecord moved = honest;
    {
        // The input before the longest quiet stretch goes to its end: the
        // colour is wrong for the gates in between.
        std::size_t k = 0;
        for (std::size_t i = 0; i + 1 < moved.inputs.size(); ++i) {
            if (moved.inputs[i + 1].step - moved.inputs[i].step >
                moved.inputs[k + 1].step - moved.inputs[k].step) {
                k = i;
            }
        }
        moved.inputs[k].step = moved.inputs[k + 1].step - 1;
        ASSERT_GT(moved.inputs[k].step, honest.inputs[k].step);
    }
    RunRecord removed = honest;
    removed.inputs.erase(removed.inputs.begin());
    for (const auto* r : {&forged, &moved, &removed}) {
        ASSERT_FALSE(RunVerifier::replay(*r).matches()) << "the edit must change the run";
    }
    RunRecord offDay = honest; // any seed but the day's

    const std::int64_t runsBefore = rows(running.dbFile(), "runs");
    struct Case {
        const char* what;
        std::string board;
        const RunRecord* record;
        int status;
        const char* reason;
    };
    const std::string today = BoardName::dateOf(fixedDay());
    for (const auto& c : {Case{"a forged score", "colours", &forged, 422, "replay_mismatch"},
                          Case{"a moved input", "colours", &moved, 422, "replay_mismatch"},
                          Case{"a removed input", "colours", &removed, 422, "replay_mismatch"},
                          Case{"a wrong daily seed", "daily-" + today, &offDay, 422, "wrong_board"}}) {
        const auto res =
            client.Post("/v1/runs", bearer(owner["token"]), runBody(c.board, *c.record), "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        EXPECT_EQ(json::parse(res->body)["error"], c.reason) << c.what;
    }
    EXPECT_EQ(rows(running.dbFile(), "runs"), runsBefore);
    EXPECT_EQ(rows(running.dbFile(), "board_entries"), 0);

    // The honest run goes on; sent again (a lost reply) it is the same run.
    const auto first =
        client.Post("/v1/runs", bearer(owner["token"]), runBody("colours", honest), "application/json");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const auto again =
        client.Post("/v1/runs", bearer(owner["token"]), runBody("colours", honest), "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body)["repeated"], true);
    EXPECT_EQ(json::parse(again->body)["run_id"], json::parse(first->body)["run_id"]);
    // Downloaded and sent by someone else, even edited, it is refused.
    RunRecord copy = honest;
    copy.gameVersion = "9.9.9";
    for (const RunRecord* r : {&honest, static_cast<const RunRecord*>(&copy)}) {
        const auto stolen =
            client.Post("/v1/runs", bearer(thief["token"]), runBody("colours", *r), "application/json");
        ASSERT_TRUE(stolen);
        EXPECT_EQ(stolen->status, 409);
        EXPECT_EQ(json::parse(stolen->body)["error"], "duplicate_run");
    }
    EXPECT_EQ(rows(running.dbFile(), "runs"), runsBefore + 1);
    const auto board = json::parse(client.Get("/v1/boards/colours")->body);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Owner");
}

} // namespace
} // namespace glintway::server::test
