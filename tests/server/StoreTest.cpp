// The board rules, the players and the runs, the same on both stores.
#include "StoreFixture.hpp"

#include "server/Crypto.hpp"
#include "server/Migrations.hpp"
#include "server/PostgresStore.hpp"
#include "server/SqliteStore.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <thread>

namespace glintway::server::test {
namespace {

// What a board must show, worked out the plain way: each player's first run
// of their best score, ordered by score, then by the order runs arrived.
class BoardModel {
public:
    void submit(const std::string& player, std::int32_t score) {
        const auto seq = next_++;
        auto it = best_.find(player);
        if (it == best_.end() || score > it->second.first) {
            best_[player] = {score, seq};
        }
    }
    [[nodiscard]] std::vector<std::pair<std::string, std::int32_t>> order() const {
        std::vector<std::tuple<std::int32_t, std::int64_t, std::string>> rows;
        for (const auto& [p, v] : best_) {
            rows.emplace_back(v.first, v.second, p);
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b)
                                                    : std::get<1>(a) < std::get<1>(b);
        });
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (const auto& r : rows) {
            out.emplace_back(std::get<2>(r), std::get<0>(r));
        }
        return out;
    }

private:
    std::map<std::string, std::pair<std::int32_t, std::int64_t>> best_;
    std::int64_t next_ = 0;
};

class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { fixture_ = std::make_unique<StoreFixture>(GetParam()); }
    Store& store() { return fixture_->store(); }

    // A player whose id is easy to read in a failure ("p07" -> a UUID).
    std::string player(const std::string& tag) {
        auto it = ids_.find(tag);
        if (it != ids_.end()) {
            return it->second;
        }
        const std::string id = Crypto::randomId();
        EXPECT_TRUE(store().createPlayer(id, tag, Crypto::sha256Hex(id), 1000).value());
        names_[id] = tag;
        return ids_[tag] = id;
    }

    Store::SubmitResult submit(const std::string& board, const std::string& tag, std::int32_t score,
                               std::string fingerprint = {}) {
        Store::NewRun run;
        run.id = Crypto::randomId();
        run.board = board;
        run.playerId = player(tag);
        run.score = score;
        run.steps = static_cast<std::uint32_t>(score) * 100 + 50;
        run.fingerprint = fingerprint.empty() ? fmt::format("seed:{}", ++fingerprints_) : fingerprint;
        run.record = "record-" + run.id;
        run.acceptedMs = 2000 + fingerprints_;
        return store().submitRun(run).value();
    }

    // The page as (name, score, rank) rows.
    std::vector<std::tuple<std::string, std::int32_t, std::int64_t>> rows(const Store::Page& page) {
        std::vector<std::tuple<std::string, std::int32_t, std::int64_t>> out;
        for (const auto& e : page.entries) {
            EXPECT_EQ(e.name, names_[e.playerId]);
            out.emplace_back(e.name, e.score, e.rank);
        }
        return out;
    }

    std::unique_ptr<StoreFixture> fixture_;
    std::map<std::string, std::string> ids_;
    std::map<std::string, std::string> names_;
    int fingerprints_ = 0;
};

using Rows = std::vector<std::tuple<std::string, std::int32_t, std::int64_t>>;

TEST_P(StoreTest, BoardKeepsEachPlayersBestAndRanksTiesByTheEarlierRun) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> runs;
        Rows expected;
    };
    const std::vector<Case> cases{
        {"best per player", {{"a", 5}, {"b", 7}, {"a", 9}, {"a", 3}}, {{"a", 9, 1}, {"b", 7, 2}}},
        {"ties: earlier first", {{"a", 5}, {"b", 5}, {"c", 5}}, {{"a", 5, 1}, {"b", 5, 2}, {"c", 5, 3}}},
        {"an equal later run keeps the earlier place",
         {{"a", 5}, {"b", 5}, {"a", 5}},
         {{"a", 5, 1}, {"b", 5, 2}}},
        {"a later equal run of the leader does not move it back",
         {{"a", 6}, {"b", 6}, {"a", 6}, {"c", 7}},
         {{"c", 7, 1}, {"a", 6, 2}, {"b", 6, 3}}},
        {"a better run goes behind the earlier runs of its new score",
         {{"a", 6}, {"b", 4}, {"b", 6}},
         {{"a", 6, 1}, {"b", 6, 2}}},
        {"zero scores count", {{"a", 0}, {"b", 0}}, {{"a", 0, 1}, {"b", 0, 2}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string board = fmt::format("daily-2030-01-{:02}", ++n);
        for (const auto& [who, score] : c.runs) {
            (void)submit(board, fmt::format("{}{}", who, n), score);
        }
        Rows expected;
        for (const auto& [who, score, rank] : c.expected) {
            expected.emplace_back(fmt::format("{}{}", who, n), score, rank);
        }
        const auto page = store().top(board, 10, 0).value();
        EXPECT_EQ(rows(page), expected) << c.what;
        EXPECT_EQ(page.of, static_cast<std::int64_t>(expected.size())) << c.what;
    }
}

TEST_P(StoreTest, SubmitReportsTheStandingAfterTheRun) {
    auto r = submit("colours", "a", 10);
    EXPECT_EQ(r.kind, Store::SubmitResult::Kind::stored);
    EXPECT_TRUE(r.newBest);
    EXPECT_EQ(r.standing.rank, 1);
    EXPECT_EQ(r.standing.of, 1);
    EXPECT_EQ(r.standing.best, 10);
    EXPECT_EQ(r.standing.bestRunId, r.runId);

    r = submit("colours", "b", 12);
    EXPECT_EQ(r.standing.rank, 1);
    EXPECT_EQ(r.standing.of, 2);

    const auto firstOfA = store().standing("colours", player("a")).value()->bestRunId;
    r = submit("colours", "a", 4); // not a best: stored, the entry stays
    EXPECT_EQ(r.kind, Store::SubmitResult::Kind::stored);
    EXPECT_FALSE(r.newBest);
    EXPECT_EQ(r.standing.rank, 2);
    EXPECT_EQ(r.standing.best, 10);
    EXPECT_EQ(r.standing.bestRunId, firstOfA);
    ASSERT_TRUE(store().run(r.runId).value()); // every accepted run is kept for watching
    EXPECT_EQ(store().run(r.runId).value()->score, 4);

    // Boards are apart: shapes knows nothing of colours.
    EXPECT_EQ(store().top("shapes", 10, 0).value().of, 0);
    EXPECT_FALSE(store().standing("shapes", player("a")).value());
}

TEST_P(StoreTest, PagesAndAroundMatchTheModelAtEveryOffsetAndEdge) {
    // Many players on few scores: tie groups span page edges and offsets.
    std::mt19937 random(1234);
    BoardModel model;
    for (int i = 0; i < 160; ++i) {
        const std::string who = fmt::format("p{:02}", random() % 40);
        const auto score = static_cast<std::int32_t>(random() % 9);
        (void)submit("colours", who, score);
        model.submit(who, score);
    }
    const auto order = model.order();
    const auto total = static_cast<std::int64_t>(order.size());
    // Ranks from + 1 .. to (indices [from, to)), clipped to the board.
    auto expectedRange = [&](std::int64_t from, std::int64_t to) {
        Rows out;
        for (std::int64_t i = std::max<std::int64_t>(0, from); i < std::min(total, to); ++i) {
            out.emplace_back(order[static_cast<std::size_t>(i)].first,
                             order[static_cast<std::size_t>(i)].second, i + 1);
        }
        return out;
    };
    for (std::int64_t limit : {1, 7, 100}) {
        for (std::int64_t offset = 0; offset <= total + 1; ++offset) {
            const auto page = store().top("colours", limit, offset).value();
            ASSERT_EQ(page.of, total);
            ASSERT_EQ(rows(page), expectedRange(offset, offset + limit))
                << "limit " << limit << " offset " << offset;
        }
    }
    for (std::int64_t n : {0, 2, 5}) {
        for (std::int64_t i = 0; i < total; ++i) {
            const std::string& who = order[static_cast<std::size_t>(i)].first;
            const auto page = store().around("colours", player(who), n).value();
            ASSERT_TRUE(page);
            ASSERT_EQ(rows(*page), expectedRange(i - n, i + n + 1)) << who << " n " << n;
            const auto standing = store().standing("colours", player(who)).value();
            ASSERT_TRUE(standing);
            EXPECT_EQ(standing->rank, i + 1);
            EXPECT_EQ(standing->of, total);
        }
    }
    EXPECT_FALSE(store().around("colours", player("nobody"), 3).value());
    EXPECT_TRUE(store().top("nowhere", 10, 0).value().entries.empty());
}

// Every way of reading a board against the model: pages at every offset,
// pages after a cursor, around every player, each player's standing and
// lookups of lists of players.
void expectBoardMatches(Store& store, const std::string& board, const BoardModel& model,
                        std::map<std::string, std::string>& names,
                        const std::map<std::string, std::string>& ids) {
    const auto order = model.order();
    const auto total = static_cast<std::int64_t>(order.size());
    auto row = [&](std::int64_t i) {
        return std::make_tuple(order[static_cast<std::size_t>(i)].first,
                               order[static_cast<std::size_t>(i)].second, i + 1);
    };
    auto rowsOf = [&](const std::vector<Store::Entry>& entries) {
        Rows out;
        for (const auto& e : entries) {
            out.emplace_back(names[e.playerId], e.score, e.rank);
        }
        return out;
    };
    for (std::int64_t offset = 0; offset < total; offset += 3) {
        const auto page = store.top(board, 5, offset).value();
        Rows want;
        for (std::int64_t i = offset; i < std::min(total, offset + 5); ++i) {
            want.push_back(row(i));
        }
        ASSERT_EQ(rowsOf(page.entries), want) << "offset " << offset;
    }
    // A walk from the top by cursors gives the whole board once, in order.
    Rows walked;
    auto page = store.top(board, 7, 0).value();
    while (!page.entries.empty()) {
        const auto got = rowsOf(page.entries);
        walked.insert(walked.end(), got.begin(), got.end());
        page = store.after(board, page.entries.back().key, 7).value();
        ASSERT_EQ(page.of, total);
    }
    Rows all;
    for (std::int64_t i = 0; i < total; ++i) {
        all.push_back(row(i));
    }
    ASSERT_EQ(walked, all);
    std::vector<std::string> friends;
    Rows friendRows;
    for (std::int64_t i = 0; i < total; ++i) {
        const std::string& who = order[static_cast<std::size_t>(i)].first;
        const auto standing = store.standing(board, ids.at(who)).value();
        ASSERT_TRUE(standing) << who;
        ASSERT_EQ(standing->rank, i + 1) << who;
        const auto around = store.around(board, ids.at(who), 2).value();
        ASSERT_TRUE(around);
        Rows want;
        for (std::int64_t k = std::max<std::int64_t>(0, i - 2); k < std::min(total, i + 3); ++k) {
            want.push_back(row(k));
        }
        ASSERT_EQ(rowsOf(around->entries), want) << who;
        if (i % 3 == 1) {
            friends.push_back(ids.at(who));
            friendRows.push_back(row(i));
        }
    }
    friends.push_back(Crypto::randomId()); // no one: left out
    std::reverse(friends.begin(), friends.end());
    const auto found = store.entriesOf(board, friends).value();
    EXPECT_EQ(found.of, total);
    EXPECT_EQ(rowsOf(found.entries), friendRows);
}

TEST_P(StoreTest, TheRankIndexHoldsAcrossItsBlocksAndCursorsWalkTheWholeBoard) {
    // Runs whose keys fall in many blocks of the index (2^10 and 2^20 keys
    // apart, as a board gets after millions of runs), on few scores.
    std::mt19937 random(99);
    BoardModel model;
    const std::int64_t jumps[] = {0, 1020, (1 << 20) - 6, 3 * (1 << 20) + 500, (5LL << 20) + 1023};
    for (const std::int64_t next : jumps) {
        if (next > 0) {
            fixture_->jumpRunsTo(next);
        }
        for (int i = 0; i < 30; ++i) {
            const std::string who = fmt::format("q{:02}", random() % 45);
            const auto score = static_cast<std::int32_t>(random() % 5);
            (void)submit("shapes", who, score);
            model.submit(who, score);
        }
    }
    expectBoardMatches(store(), "shapes", model, names_, ids_);
    // A page after the last entry is empty, and past every key too.
    const auto last = store().top("shapes", 1, store().top("shapes", 1, 0).value().of - 1).value();
    ASSERT_EQ(last.entries.size(), 1u);
    EXPECT_TRUE(store().after("shapes", last.entries[0].key, 10).value().entries.empty());
    EXPECT_TRUE(store().after("nowhere", 0, 10).value().entries.empty());
}

TEST_P(StoreTest, ARunCountsOnItsWeekToo) {
    auto weekly = [&](const std::string& tag, std::int32_t score, const std::string& week) {
        Store::NewRun run;
        run.id = Crypto::randomId();
        run.board = "colours";
        run.playerId = player(tag);
        run.score = score;
        run.fingerprint = fmt::format("seed:w{}", ++fingerprints_);
        run.record = "r";
        run.acceptedMs = 1;
        run.alsoOn = {"colours-week-" + week};
        return store().submitRun(run).value();
    };
    auto r = weekly("a", 10, "2027-W10");
    ASSERT_EQ(r.alsoOn.size(), 1u);
    EXPECT_EQ(r.alsoOn[0].board, "colours-week-2027-W10");
    EXPECT_EQ(r.alsoOn[0].rank, 1);
    EXPECT_TRUE(r.alsoOn[0].newBest);
    r = weekly("b", 12, "2027-W10");
    EXPECT_EQ(r.standing.rank, 1);
    EXPECT_EQ(r.alsoOn[0].rank, 1);
    // A new week starts empty: a lower run leads it, the old week keeps its best.
    r = weekly("a", 4, "2027-W11");
    EXPECT_FALSE(r.newBest);
    EXPECT_EQ(r.standing.best, 10);
    EXPECT_TRUE(r.alsoOn[0].newBest);
    EXPECT_EQ(r.alsoOn[0].rank, 1);
    EXPECT_EQ(r.alsoOn[0].of, 1);
    EXPECT_EQ(rows(store().top("colours-week-2027-W10", 10, 0).value()), (Rows{{"b", 12, 1}, {"a", 10, 2}}));
    EXPECT_EQ(rows(store().top("colours-week-2027-W11", 10, 0).value()), (Rows{{"a", 4, 1}}));
    EXPECT_EQ(rows(store().top("colours", 10, 0).value()), (Rows{{"b", 12, 1}, {"a", 10, 2}}));
    // The week's entry is the run itself: one run, watched on either board.
    EXPECT_EQ(store().top("colours-week-2027-W11", 1, 0).value().entries[0].runId, r.runId);
}

TEST_P(StoreTest, ARunIsOneRunOnItsBoard) {
    const auto first = submit("colours", "a", 8, "seed:77");
    ASSERT_EQ(first.kind, Store::SubmitResult::Kind::stored);

    // The same player again (a retry): the first run's answer, nothing new.
    const auto again = submit("colours", "a", 30, "seed:77");
    EXPECT_EQ(again.kind, Store::SubmitResult::Kind::repeated);
    EXPECT_EQ(again.runId, first.runId);
    EXPECT_EQ(again.score, 8);
    EXPECT_EQ(again.standing.best, 8);

    // Someone else with the same run: refused, nothing stored.
    const auto copy = submit("colours", "b", 8, "seed:77");
    EXPECT_EQ(copy.kind, Store::SubmitResult::Kind::taken);
    EXPECT_EQ(store().top("colours", 10, 0).value().of, 1);

    ASSERT_TRUE(store().findRun("colours", "seed:77", player("b")).value());
    EXPECT_EQ(store().findRun("colours", "seed:77", player("b")).value()->kind,
              Store::SubmitResult::Kind::taken);
    EXPECT_EQ(store().findRun("colours", "seed:77", player("a")).value()->kind,
              Store::SubmitResult::Kind::repeated);
    EXPECT_FALSE(store().findRun("shapes", "seed:77", player("a")).value());
    // The same fingerprint on another board is another run.
    EXPECT_EQ(submit("shapes", "b", 3, "seed:77").kind, Store::SubmitResult::Kind::stored);
}

TEST_P(StoreTest, PlayersAreFoundByTheirTokenHashAndRenamed) {
    const std::string id = Crypto::randomId();
    ASSERT_TRUE(store().createPlayer(id, "Ann", "hash-1", 5).value());
    EXPECT_FALSE(store().createPlayer(id, "Other", "hash-2", 5).value());                 // same id
    EXPECT_FALSE(store().createPlayer(Crypto::randomId(), "Other", "hash-1", 5).value()); // same token
    ASSERT_TRUE(store().playerByTokenHash("hash-1").value());
    EXPECT_EQ(store().playerByTokenHash("hash-1").value()->id, id);
    EXPECT_FALSE(store().playerByTokenHash("hash-2").value());

    // A name with quotes goes in and out as it is (bound, never spliced).
    const std::string odd = "x'); DROP TABLE players; --";
    EXPECT_TRUE(store().renamePlayer(id, odd).value());
    EXPECT_EQ(store().playerByTokenHash("hash-1").value()->name, odd);
    EXPECT_FALSE(store().renamePlayer(Crypto::randomId(), "Nobody").value());
    names_[id] = odd;
    ids_["ann"] = id;
    (void)submit("colours", "ann", 3);
    EXPECT_EQ(store().top("colours", 1, 0).value().entries.at(0).name, odd);
}

TEST_P(StoreTest, TheSecretIsMadeOnceAndSurvivesARestart) {
    const std::string first = store().secret("daily-seed", "one").value();
    EXPECT_EQ(first, "one");
    EXPECT_EQ(store().secret("daily-seed", "two").value(), "one");
    auto again = fixture_->reopen(); // migrations are applied once
    EXPECT_EQ(again->secret("daily-seed", "three").value(), "one");
    EXPECT_TRUE(again->probe().ready());
}

TEST_P(StoreTest, ConcurrentRunsOfManyPlayersKeepTheCountsExact) {
    // Eight threads, each its own players, racing on the same board.
    std::vector<std::string> players;
    for (int i = 0; i < 16; ++i) {
        players.push_back(player(fmt::format("t{:02}", i)));
    }
    std::atomic<int> seed{0};
    std::vector<std::thread> threads;
    std::vector<std::map<std::string, std::int32_t>> best(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 25; ++i) {
                const std::string& p =
                    players[static_cast<std::size_t>(t * 2 + static_cast<int>(random() % 2))];
                const auto score = static_cast<std::int32_t>(random() % 50);
                Store::NewRun run;
                run.id = Crypto::randomId();
                run.board = "shapes";
                run.playerId = p;
                run.score = score;
                run.fingerprint = fmt::format("seed:c{}", seed++);
                run.record = "r";
                run.acceptedMs = 1;
                run.alsoOn = {"shapes-week-2027-W10"};
                ASSERT_EQ(store().submitRun(run).value().kind, Store::SubmitResult::Kind::stored);
                best[static_cast<std::size_t>(t)][p] = std::max(best[static_cast<std::size_t>(t)][p], score);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::map<std::string, std::int32_t> expected;
    for (const auto& m : best) {
        expected.insert(m.begin(), m.end());
    }
    for (const char* board : {"shapes", "shapes-week-2027-W10"}) {
        const auto page = store().top(board, 100, 0).value();
        ASSERT_EQ(page.of, static_cast<std::int64_t>(expected.size()));
        ASSERT_EQ(page.entries.size(), expected.size());
        for (std::size_t i = 0; i < page.entries.size(); ++i) {
            EXPECT_EQ(page.entries[i].score, expected[page.entries[i].playerId]);
            EXPECT_EQ(page.entries[i].rank, static_cast<std::int64_t>(i) + 1);
            if (i > 0) {
                EXPECT_GE(page.entries[i - 1].score, page.entries[i].score);
            }
        }
    }
}

TEST_P(StoreTest, ScoresOutsideTheOrderAreRefused) {
    Store::NewRun run;
    run.id = Crypto::randomId();
    run.board = "colours";
    run.playerId = player("a");
    run.fingerprint = "seed:1";
    run.score = Store::kMaxScore + 1;
    EXPECT_THROW((void)store().submitRun(run).value(), std::invalid_argument);
    run.score = -1;
    EXPECT_THROW((void)store().submitRun(run).value(), std::invalid_argument);
    run.score = Store::kMaxScore;
    EXPECT_EQ(store().submitRun(run).value().standing.best, Store::kMaxScore);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(SqliteStoreTest, AFileThatIsNoDatabaseIsRefusedNotReplaced) {
    const auto path = std::filesystem::temp_directory_path() / fmt::format("glintway-notdb-{}", ::getpid());
    { std::ofstream(path) << std::string(4096, 'x'); }
    EXPECT_THROW(SqliteStore{path.string()}, Store::Error);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, std::string(4096, 'x'));
    std::filesystem::remove(path);
}

TEST(SqliteStoreTest, ANewerSchemaIsRefused) {
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("glintway-newer-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto file = (dir / "db").string();
    {
        SqliteStore store(file);
        EXPECT_EQ(store.schemaVersion(), Migrations::sqlite().back().version);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (9999, 'future', 0)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_THROW(SqliteStore{file}, Store::Error);
    std::filesystem::remove_all(dir);
}

TEST(PostgresStoreTest, PasswordsAreLeftOutOfLogs) {
    EXPECT_EQ(PostgresStore::redacted("postgresql://game:s3cret@db.example:5432/board"),
              "postgresql://game:***@db.example:5432/board");
    EXPECT_EQ(PostgresStore::redacted("host=db user=game password=s3cret dbname=board"),
              "host=db user=game password=*** dbname=board");
    EXPECT_EQ(PostgresStore::redacted("postgresql://db/board?user=game&password=s3cret"),
              "postgresql://db/board?user=game&password=***");
    EXPECT_EQ(PostgresStore::redacted("postgresql://game@db/board"), "postgresql://game@db/board");
}

TEST(PostgresStoreTest, ServersStartingTogetherApplyTheMigrationsOnce) {
    PostgresCluster cluster;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            try {
                PostgresStore store(cluster.url(), 2);
                if (store.schemaVersion() != Migrations::postgres().back().version) {
                    ++failures;
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    PostgresStore store(cluster.url());
    EXPECT_EQ(store.secret("s", "a").value(), "a");
}

TEST(PostgresStoreTest, AnUnreachableDatabaseIsAStoreError) {
    int port = 0;
    {
        PostgresCluster cluster;
        port = cluster.port();
    }
    EXPECT_THROW(
        PostgresStore(fmt::format("postgresql://glintway@127.0.0.1:{}/postgres?connect_timeout=2", port)),
        Store::Error);
}

} // namespace
} // namespace glintway::server::test
