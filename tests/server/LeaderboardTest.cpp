// The leaderboard's rules called directly, on a clock the test sets: weekly
// boards fed by the all-time ones, the daily board's window, pages by
// cursor, lists of players, and the one error type every refusal comes in.
#include "StoreFixture.hpp"

#include "server/Crypto.hpp"
#include "server/Leaderboard.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

namespace glintway::server::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// Builds a real Leaderboard on a SQLite store, with two things replaced: the replay is a stub that
// counts its calls, and the time is now_, moved by at(). Tests make players with player(), runs
// with record(), and hand them in with send(), which waits for the verdict.
class LeaderboardTest : public ::testing::Test {
protected:
    LeaderboardTest()
        : fixture_("sqlite"), daily_(DailySeed::newSecret()),
          pool_(
              [this](const RunRecord& r, const RunVerifier::Limits&) {
                  // Runs on the pool's workers, so the counter is atomic. The stub repeats the
                  // record's own score and steps and calls any score from 0 up a match, so a
                  // refusal in these tests comes from the leaderboard's rules and not from a
                  // replay.
                  ++replays_;
                  RunVerifier::Result result;
                  result.outcome = r.score >= 0 ? RunVerifier::Result::Outcome::matches
                                                : RunVerifier::Result::Outcome::mismatch;
                  result.score = r.score;
                  result.steps = r.steps;
                  return result;
              },
              2, 8, {}),
          work_(2, 64), core_(
                            fixture_.store(), daily_, pool_, work_, metrics_,
                            [this] {
                                // The clock may be read from a worker while a test moves it, so
                                // both sides take the mutex.
                                std::lock_guard lock(mutex_);
                                return now_;
                            },
                            buckets_, options_) {}

    // The rules of runs themselves, without tickets (TrustTest has those).
    static ServerOptions unticketed() {
        // The accepted version is the one record() writes; the two must be changed together.
        ServerOptions o;
        o.acceptUnticketed = true;
        o.replayVersions = {"1.0.0"};
        o.verifyWorkers = 2;
        return o;
    }

    void at(system_clock::time_point t) {
        std::lock_guard lock(mutex_);
        now_ = t;
    }
    // Noon by default, far from midnight at either end, so a test that does not care about day
    // limits stays clear of them.
    static system_clock::time_point day(const char* date, std::chrono::minutes since = 12h) {
        return BoardName::startOf(date) + since;
    }

    // The player is looked up again by the new token, so tests act as the player that the token
    // stands for.
    Store::Player player(const std::string& name) {
        const auto made = core_.createPlayer(name).value();
        return core_.playerOfToken(made.token).value();
    }
    // Each call takes a new seed, so two records differ even with the same score; to send a
    // duplicate, a test keeps the record and sends it twice. A score of 5 gives 900 + 144 * 5 =
    // 1620 steps. The score must not be negative, as the cast would turn it into a huge number.
    RunRecord record(std::int32_t score, RunRecord::Mode mode = RunRecord::Mode::colours) {
        RunRecord r;
        r.gameVersion = "1.0.0";
        r.mode = mode;
        r.seed = ++seed_;
        r.inputs = {{120, RunRecord::InputKind::press}};
        r.score = score;
        // Steps enough for the score (RunPlausibility).
        r.steps = 900 + 144 * static_cast<std::uint32_t>(score);
        return r;
    }
    Result<Leaderboard::Accepted, ApiError> send(const Store::Player& p, const std::string& board,
                                                 const RunRecord& r) {
        return core_.submitRunAndWait(p, {board, r.toText().value()});
    }

    // The order of these members matters: core_ is built from the ones above it, so they must be
    // constructed before it and destroyed after it.
    StoreFixture fixture_;
    DailySeed daily_;
    std::atomic<int> replays_{0};
    VerifierPool pool_;
    WorkQueue work_;
    Metrics metrics_;
    std::mutex mutex_;
    system_clock::time_point now_ = day("2027-03-10");
    ServerOptions options_ = unticketed();
    SharedBuckets buckets_{fixture_.store()};
    Leaderboard core_;
    std::uint64_t seed_ = 100;
};

TEST_F(LeaderboardTest, ARunOnAnAllTimeBoardCountsOnTheWeekItIsAcceptedInAndWeeksStartEmpty) {
    const auto ann = player("Ann");
    const auto bob = player("Bob");
    at(day("2027-03-14", 23h + 59min)); // Sunday, the last minute of 2027-W10
    auto a = send(ann, "colours", record(5));
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_TRUE(a->week);
    EXPECT_EQ(a->week->board, "colours-week-2027-W10");
    EXPECT_EQ(a->week->rank, 1);

    at(day("2027-03-15", 1min)); // Monday: a new week, empty
    auto b = send(bob, "colours", record(3));
    ASSERT_TRUE(b);
    // Bob's 3 is second to Ann's 5 of all time, yet first in a week where Ann has no colours run.
    EXPECT_EQ(b->standing.rank, 2); // all time: behind Ann
    ASSERT_TRUE(b->week);
    EXPECT_EQ(b->week->board, "colours-week-2027-W11");
    EXPECT_EQ(b->week->rank, 1);
    EXPECT_EQ(b->week->of, 1);
    EXPECT_EQ(core_.thisWeek().week, "2027-W11");
    EXPECT_EQ(core_.thisWeek().colours.text(), "colours-week-2027-W11");
    // The week starts on Monday at midnight, one minute before the time the test has set.
    EXPECT_EQ(core_.thisWeek().startsAt, day("2027-03-15", 0min));

    EXPECT_EQ(core_.top("colours-week-2027-W10", 10, 0).value().entries.size(), 1u);
    EXPECT_EQ(core_.top("colours-week-2027-W11", 10, 0).value().entries.at(0).playerId, bob.id);
    // Shapes have weeks of their own; daily runs count on their day only.
    auto s = send(ann, "shapes", record(7, RunRecord::Mode::shapes));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->week->board, "shapes-week-2027-W11");
    RunRecord daily = record(4);
    // Replaces the seed record() chose, since a daily board takes only its own day's seed.
    daily.seed = daily_.seedOf("2027-03-15");
    auto d = send(ann, "daily-2027-03-15", daily);
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_FALSE(d->week);
    // Still only Bob's run: Ann's shapes run and her daily run have not been counted on the
    // colours week.
    EXPECT_EQ(core_.top("colours-week-2027-W11", 10, 0).value().of, 1);
    // A week takes no runs of its own.
    const auto direct = send(ann, "colours-week-2027-W11", record(9));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().status(), 422);
    EXPECT_EQ(direct.error().reason(), "wrong_board");
}

TEST_F(LeaderboardTest, ADailyBoardTakesRunsOnItsDayAndTheGraceAfterOnItsSeed) {
    const auto ann = player("Ann");
    struct Case {
        system_clock::time_point now;
        bool taken;
    };
    // The window opens at midnight of the day and closes at 02:10 on the next. The end is
    // exclusive: 02:09 is taken, 02:10 is not.
    const Case cases[] = {
        {day("2027-03-09", 23h + 59min), false},
        {day("2027-03-10", 0min), true},
        {day("2027-03-11", 2h + 9min), true},
        {day("2027-03-11", 2h + 10min), false},
    };
    for (const Case& c : cases) {
        at(c.now);
        RunRecord r = record(2);
        r.seed = daily_.seedOf("2027-03-10");
        const auto a = send(ann, "daily-2027-03-10", r);
        EXPECT_EQ(a.ok(), c.taken) << BoardName::dateOf(c.now) << " " << (a ? "" : a.error().message());
        if (!a) {
            EXPECT_EQ(a.error().reason(), "wrong_board");
        }
    }
    at(day("2027-03-10"));
    EXPECT_EQ(core_.today().board.text(), "daily-2027-03-10");
    EXPECT_EQ(core_.today().seed, daily_.seedOf("2027-03-10"));
    // Sent at noon on the right day, so time is no reason to refuse it; the seed from record()'s
    // counter is.
    EXPECT_EQ(send(ann, "daily-2027-03-10", record(2)).error().reason(), "wrong_board"); // not the day's seed
}

TEST_F(LeaderboardTest, PagesGoOnByCursorAndListsOfPlayersAreLookedUp) {
    std::vector<Store::Player> players;
    for (int i = 0; i < 25; ++i) {
        players.push_back(player(fmt::format("P{}", i)));
        // The scores 0 to 3 repeat, which makes long ties: ranks 1 to 6 have score 3, 7 to 12
        // score 2, 13 to 18 score 1, and 19 to 25 score 0. Pages of ten end at ranks 10 and 20,
        // both inside a tie, where a cursor that knew only the score would skip or repeat players.
        ASSERT_TRUE(send(players.back(), "colours", record(i % 4)));
    }
    auto page = core_.top("colours", 10, 0).value();
    EXPECT_EQ(page.of, 25);
    std::vector<std::int64_t> ranks;
    while (true) {
        for (const auto& e : page.entries) {
            ranks.push_back(e.rank);
        }
        // The last page has no cursor, and that is what ends the loop.
        if (!page.next) {
            break;
        }
        page = core_.after("colours", *page.next, 10).value();
    }
    ASSERT_EQ(ranks.size(), 25u);
    // Ranks run from 1 to 25 without gap or repeat, so tied players have ranks of their own.
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        EXPECT_EQ(ranks[i], static_cast<std::int64_t>(i) + 1);
    }
    // The random id belongs to nobody and is left out without an error; a malformed id, further
    // down, refuses the whole call.
    const auto some = core_.players("colours", {players[3].id, players[20].id, Crypto::randomId()}).value();
    ASSERT_EQ(some.entries.size(), 2u);
    // The order of the looked-up entries is not assumed, so the right one is picked by its id.
    EXPECT_EQ(core_.around("colours", players[3].id, 1).value().rank,
              some.entries[0].playerId == players[3].id ? some.entries[0].rank : some.entries[1].rank);
    EXPECT_EQ(core_.players("colours", {"not-an-id"}).error().status(), 400);
    EXPECT_EQ(core_.top("nowhere", 10, 0).error().status(), 404);
}

TEST_F(LeaderboardTest, EveryRefusalIsOneErrorWithItsReasonAndStatus) {
    const auto ann = player("Ann");
    const auto bob = player("Bob");
    const RunRecord r = record(6);
    ASSERT_TRUE(send(ann, "colours", r));
    struct Case {
        const char* what;
        Result<Leaderboard::Accepted, ApiError> got;
        int status;
        const char* reason;
    };
    // The sends happen here, while the table is built, and the loop only reads the results. The
    // damaged record calls the core directly, because send() can only encode a whole one.
    const Case cases[] = {
        {"another player's run", send(bob, "colours", r), 409, "duplicate_run"},
        {"no such board", send(ann, "tuesday", record(1)), 422, "wrong_board"},
        {"a shapes run on colours", send(ann, "colours", record(1, RunRecord::Mode::shapes)), 422,
         "wrong_board"},
        {"a damaged record", core_.submitRunAndWait(ann, {"colours", "AAAA"}), 400, "bad_record"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.got) << c.what;
        EXPECT_EQ(c.got.error().status(), c.status) << c.what;
        EXPECT_EQ(c.got.error().reason(), c.reason) << c.what;
        EXPECT_FALSE(c.got.error().message().empty()) << c.what;
    }
    // The same player again: the first answer, with no second replay.
    const int before = replays_;
    const auto again = send(ann, "colours", r);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->repeated);
    EXPECT_EQ(replays_, before);
    EXPECT_EQ(core_.createPlayer("   ").error().reason(), "bad_name");
    EXPECT_EQ(core_.playerOfToken(std::string(43, 'A')).error().status(), 401);
    // A malformed id is 400, and a well-formed one that no run has is 404.
    EXPECT_EQ(core_.run("nope").error().status(), 400);
    EXPECT_EQ(core_.run(Crypto::randomId()).error().status(), 404);
    EXPECT_EQ(core_.rename(ann, "O'Hara").error().reason(), "bad_name");
    EXPECT_EQ(core_.rename(ann, "Annie").value().name, "Annie");
}

} // namespace
} // namespace glintway::server::test
