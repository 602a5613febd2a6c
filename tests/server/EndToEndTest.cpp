// The whole path on a loopback port with the game's own verifier: players
// made, runs played on their tickets and sent, boards read; forged, edited
// and copied runs refused with nothing stored.
#include "FakeClock.hpp"
#include "Records.hpp"
#include "RunningServer.hpp"
#include "TicketedPlayer.hpp"

#include "contract/BoardName.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace glintway::server::test {
namespace {

using nlohmann::json;

// Gives the server the same replay that the second test calls directly on its edited records, so
// an edit that does not match there must be refused over HTTP too. The limits come from the caller
// and are passed on unchanged.
VerifierPool::Verify realVerifier() {
    return [](const RunRecord& r, const RunVerifier::Limits& l) {
        return RunVerifier::replay(r, l);
    };
}

// Counts over a second, read-only connection to the server's own file, so it sees what was stored
// and not what the server reports. The table name is pasted in because SQLite cannot bind one, so
// pass only literals. A table that cannot be read gives -1, which no real count equals.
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

TEST(EndToEndTest, RunsOnTicketsAreVerifiedRankedAndServedBack) {
    FakeClock clock;
    RunningServer running(RunningServer::testOptions(), realVerifier());
    running.server().api().setClock(clock.clock());
    auto client = running.client();

    // Four players, three colour runs and two shape runs each, each run on a
    // ticket of its own, played by hand.
    struct Sent {
        std::string board;
        std::string playerId;
        std::int32_t score;
    };
    std::vector<Sent> sent;
    std::uint64_t hand = 0;
    for (int p = 0; p < 4; ++p) {
        TicketedPlayer player(client, fmt::format("Player {}", p));
        for (const bool colours : {true, false}) {
            for (int k = 0; k < (colours ? 3 : 2); ++k) {
                const std::string board = colours ? "colours" : "shapes";
                const RunRecord record = TicketedPlayer::fairRun(player.ticket(board), 20, 0, ++hand);
                clock.advance(TicketedPlayer::gameTime(record));
                const auto res = player.send(board, record);
                ASSERT_TRUE(res);
                ASSERT_EQ(res->status, 200) << res->body;
                const auto reply = json::parse(res->body);
                EXPECT_EQ(reply["status"], "accepted");
                EXPECT_EQ(reply["score"], record.score);
                EXPECT_GE(reply["best"].get<int>(), record.score);
                EXPECT_GE(reply["rank"].get<int>(), 1);
                EXPECT_LE(reply["rank"].get<int>(), reply["of"].get<int>());
                sent.push_back({board, player.id(), record.score});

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
    FakeClock clock;
    RunningServer running(RunningServer::testOptions(), realVerifier());
    running.server().api().setClock(clock.clock());
    auto client = running.client();
    TicketedPlayer owner(client, "Owner");
    TicketedPlayer thief(client, "Thief");

    // Every edit on a ticket of its own (a refused replay spends its ticket;
    // a player holds two open tickets a board).
    auto honestOn = [&](const TicketedPlayer::Ticket& t) {
        const RunRecord r = TicketedPlayer::fairRun(t, 30, 8, t.seed);
        EXPECT_GE(r.inputs.size(), 3u);
        EXPECT_GE(r.score, 3);
        return r;
    };
    using Edit = void (*)(RunRecord&);
    struct Case {
        const char* what;
        bool daily;
        Edit edit;
        int status;
        const char* reason;
    };
    const std::string today = BoardName::dateOf(clock.now());
    const std::int64_t runsBefore = rows(running.dbFile(), "runs");
    for (const auto& c : {
             Case{"a forged score", false, [](RunRecord& r) { r.score += 1; }, 422, "replay_mismatch"},
             Case{"a moved input", false,
                  [](RunRecord& r) {
                      // The input before the longest quiet stretch goes to its
                      // end: the colour is wrong for the gates in between.
                      std::size_t k = 0;
                      for (std::size_t i = 0; i + 1 < r.inputs.size(); ++i) {
                          if (r.inputs[i + 1].step - r.inputs[i].step >
                              r.inputs[k + 1].step - r.inputs[k].step) {
                              k = i;
                          }
                      }
                      r.inputs[k].step = r.inputs[k + 1].step - 1;
                  },
                  422, "replay_mismatch"},
             Case{"a removed input", false, [](RunRecord& r) { r.inputs.erase(r.inputs.begin()); }, 422,
                  "replay_mismatch"},
             // Any seed but the day's.
             Case{"a wrong daily seed", true, [](RunRecord&) {}, 422, "wrong_board"},
         }) {
        RunRecord record = honestOn(owner.ticket("colours"));
        c.edit(record);
        if (!c.daily) {
            ASSERT_FALSE(RunVerifier::replay(record).matches()) << c.what << ": the edit must change the run";
        }
        clock.advance(TicketedPlayer::gameTime(record));
        const auto res = owner.send(c.daily ? "daily-" + today : "colours", record);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        EXPECT_EQ(json::parse(res->body)["error"], c.reason) << c.what;
    }
    EXPECT_EQ(rows(running.dbFile(), "runs"), runsBefore);
    EXPECT_EQ(rows(running.dbFile(), "board_entries"), 0);

    // The honest run goes on; sent again (a lost reply) it is the same run.
    const RunRecord honest = honestOn(owner.ticket("colours"));
    clock.advance(TicketedPlayer::gameTime(honest));
    const auto first = owner.send("colours", honest);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const auto again = owner.send("colours", honest);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body)["repeated"], true);
    EXPECT_EQ(json::parse(again->body)["run_id"], json::parse(first->body)["run_id"]);
    // Downloaded and sent by someone else, as it is or on a ticket of their
    // own (whose seed is another), even edited, it is refused.
    RunRecord onOwnTicket = honest;
    onOwnTicket.ticket = thief.ticket("colours").id;
    RunRecord edited = onOwnTicket;
    edited.gameVersion = "9.9.9";
    for (const RunRecord* r : std::initializer_list<const RunRecord*>{&honest, &onOwnTicket, &edited}) {
        const auto stolen = thief.send("colours", *r);
        ASSERT_TRUE(stolen);
        EXPECT_EQ(stolen->status, 422) << stolen->body;
        EXPECT_NE(json::parse(stolen->body)["error"], "") << stolen->body;
    }
    EXPECT_EQ(rows(running.dbFile(), "runs"), runsBefore + 1);
    const auto board = json::parse(client.Get("/v1/boards/colours")->body);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Owner");
}

} // namespace
} // namespace glintway::server::test
