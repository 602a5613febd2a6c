// What a run must pass beyond its replay, over real HTTP on both stores with
// the game's verifier and a fake clock: a table of attacks, each refused or
// held with nothing listed, and fair runs played by generated hands listed.
#include "FakeClock.hpp"
#include "PostgresCluster.hpp"
#include "Records.hpp"
#include "RunningServer.hpp"
#include "TicketedPlayer.hpp"

#include "contract/Base64Url.hpp"
#include "contract/BoardName.hpp"
#include "contract/GameVersion.hpp"
#include "server/GameVersions.hpp"
#include "server/TicketBook.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <set>

namespace glintway::server::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Hands the pool the game's own replay instead of a stub, so every run these tests send is played
// through and judged by what the game would really do.
VerifierPool::Verify realVerifier() {
    return [](const RunRecord& r, const RunVerifier::Limits& l) {
        return RunVerifier::replay(r, l);
    };
}

// A server on either store, on a clock the test moves.
class TrustTest : public ::testing::TestWithParam<std::string> {
protected:
    // The order matters. The cluster must be up before its URL can go into the options, `adjust`
    // must have its say before the server is built from them, and the fake clock goes in before a
    // client exists, so that no request is timed by the real one. With the parameter "sqlite" the
    // store stays whatever `testOptions` gives.
    void SetUp() override {
        auto options = RunningServer::testOptions();
        if (GetParam() == "postgres") {
            cluster_ = std::make_unique<PostgresCluster>();
            options.postgres = cluster_->url();
        }
        adjust(options);
        running_ = std::make_unique<RunningServer>(options, realVerifier());
        running_->server().api().setClock(clock_.clock());
        client_ = std::make_unique<httplib::Client>(running_->client());
    }
    // Derived fixtures change the options here. It is called from `SetUp` and not from a
    // constructor, where a virtual call would not reach the override.
    virtual void adjust(ServerOptions&) {}

    // Sends `record` once its game time has passed on the server's clock.
    httplib::Result sendInTime(TicketedPlayer& p, const std::string& board, const RunRecord& record) {
        // A ticketed run is timed from the ticket's issue, so the ticket must be taken before this
        // call. The clock only moves forward and is shared: each call also ages the tickets that
        // other players hold.
        clock_.advance(TicketedPlayer::gameTime(record));
        return p.send(board, record);
    }

    // One accepted run can stand on several boards, such as `colours` and its week. The set counts
    // it once, so the size is the number of distinct runs listed anywhere among the five boards.
    std::set<std::string> listedRunIds() {
        std::set<std::string> ids;
        const std::string week = BoardName::weekOf(clock_.now());
        for (const std::string& board : {std::string("colours"), std::string("shapes"), "daily-" + today(),
                                         "colours-week-" + week, "shapes-week-" + week}) {
            const auto page = json::parse(client_->Get(fmt::format("/v1/boards/{}?limit=100", board))->body);
            for (const auto& e : page["entries"]) {
                ids.insert(e["run_id"].get<std::string>());
            }
        }
        return ids;
    }

    // Read from the fake clock, so the name of the day's board follows `advance` and not the
    // machine's date.
    std::string today() const { return BoardName::dateOf(clock_.now()); }

    // Members are destroyed in reverse order: the client, then the server, then the cluster it
    // stores to, and the clock last. Moving `running_` above `cluster_` would take the database
    // away from a server still running.
    FakeClock clock_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::unique_ptr<RunningServer> running_;
    std::unique_ptr<httplib::Client> client_;
};

// The record's binary form written from docs/run-record.md alone.
std::string encodeByHand(const RunRecord& r) {
    std::vector<std::uint8_t> out{'G', 'W', 'R', 'R'};
    // Seven bits to a byte, lowest first, with the top bit set while more follow. 240 becomes F0
    // 01: its low seven bits are 70, 80 is added because 240 is above 7F, and 1 remains. The
    // do-while makes zero come out as one byte instead of none.
    auto varint = [&](std::uint32_t v) {
        do {
            out.push_back(static_cast<std::uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
            v >>= 7;
        } while (v != 0);
    };
    // Little-endian with a fixed width: the value 0x0102 in four bytes is 02 01 00 00.
    auto fixed = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    varint(2);
    varint(static_cast<std::uint32_t>(r.gameVersion.size()));
    out.insert(out.end(), r.gameVersion.begin(), r.gameVersion.end());
    varint(240);
    out.push_back(static_cast<std::uint8_t>(r.mode));
    fixed(r.seed, 8);
    varint(static_cast<std::uint32_t>(r.score));
    varint(r.steps);
    varint(static_cast<std::uint32_t>(r.inputs.size()));
    std::uint32_t previous = 0;
    for (const auto& in : r.inputs) {
        // Steps are stored as the distance from the input before, with the kind in the low two
        // bits. An input at step 100 after one at step 40 is 60 << 2 = 240, plus its kind. The
        // inputs must be in step order, or the unsigned difference wraps.
        varint(((in.step - previous) << 2) | static_cast<std::uint32_t>(in.kind));
        previous = in.step;
    }
    varint(static_cast<std::uint32_t>(r.ticket.size()));
    out.insert(out.end(), r.ticket.begin(), r.ticket.end());
    // Written as a plain zero whatever `r.autoplayed` holds: this encoder never reads that flag.
    varint(0);
    // The checksum covers every byte pushed so far, so it has to be the last field. It is computed
    // before `fixed` appends to `out`, and its own four bytes are not part of it.
    fixed(crc32(0L, out.data(), static_cast<uInt>(out.size())), 4);
    return Base64Url::encode(out);
}

// A run made with the verifier as the oracle, as a forger would: for each
// gate it misses, taps 300 ms before it (once, else twice, 150 ms apart)
// until the replay passes it. No hand, no autoplayer: a script.
RunRecord forge(std::uint64_t seed, const std::string& ticket, int points) {
    RunRecord r;
    r.gameVersion = std::string(GameVersion::current());
    r.seed = seed;
    r.ticket = ticket;
    // The claim is set as long as allowed, so that a replay ends at a missed gate and not at the
    // record's own last step. The true length is filled in at the end.
    r.steps = RunRecord::kMaxSteps;
    auto tryOut = [&](const RunRecord& candidate) {
        return RunVerifier::replay(candidate);
    };
    RunVerifier::Result now = tryOut(r);
    while (now.score < points) {
        const std::uint32_t gate = now.steps;
        RunVerifier::Result best = now;
        RunRecord bestRecord = r;
        // Three taps bring the runner back to where it was, so one or two cover the other
        // positions. One is tried first, and the first count that raises the score is kept.
        for (std::uint32_t taps = 1; taps <= 2; ++taps) {
            RunRecord next = r;
            for (std::uint32_t k = 0; k < taps; ++k) {
                // At 240 steps a second, 72 steps are 300 ms and 36 are 150 ms. For a gate at step
                // 1000, one tap lands on 928; two land on 892 and 928, pushed in that order so
                // that the steps keep rising.
                next.inputs.push_back({gate - 72 - 36 * (taps - 1 - k), RunRecord::InputKind::press});
            }
            const auto result = tryOut(next);
            if (result.score > best.score) {
                best = result;
                bestRecord = next;
                break;
            }
        }
        // Without this the loop would try the same taps on the same record for ever.
        if (best.score == now.score) {
            throw std::runtime_error("the forger found no taps for a gate");
        }
        r = bestRecord;
        now = best;
    }
    // The claim is copied from the last replay, so score and steps agree with what the server will
    // find. The score may pass `points` when the last taps carry the runner through more than one
    // gate.
    r.score = now.score;
    r.steps = now.steps;
    return r;
}

// The attacks share one server, one clock and one growing store, and run in the order of the
// table. Some need what came before: the daily copy needs the owner's daily run already accepted.
// The closing counts of listed and held runs sum over the whole table, so a new row that is held
// or accepted changes them.
TEST_P(TrustTest, AttacksAreRefusedOrHeldAndNoneIsListed) {
    TicketedPlayer owner(*client_, "Owner");
    TicketedPlayer thief(*client_, "Thief");
    const std::string daily = "daily-" + today();

    // Fair runs first: the owner's on colours and on the day's board.
    std::set<std::string> fair;
    RunRecord ownersDaily;
    for (const std::string& board : {std::string("colours"), daily}) {
        const auto t = owner.ticket(board);
        const RunRecord run = TicketedPlayer::fairRun(t, 20, 8, 7);
        const auto res = sendInTime(owner, board, run);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        fair.insert(json::parse(res->body)["run_id"].get<std::string>());
        // Kept for the copying attack below, which must come after the original has been accepted.
        if (board == daily) {
            ownersDaily = run;
        }
    }

    struct Attack {
        const char* what;
        // Runs when the loop reaches the row, not when the table is built, so tickets are issued
        // and the clock moved in table order. The closures return a result, which is why they use
        // EXPECT: GoogleTest's ASSERT macros need a function that returns void.
        std::function<httplib::Result()> send;
        int status;
        const char* reason; // "held" for 202 held
    };
    const std::vector<Attack> attacks{
        {"no ticket",
         [&] {
             // The run is fairly played on a seed the server gave out; the missing ticket is the
             // one thing wrong with it. The rows below likewise spoil one thing at a time, so that
             // the reason returned can be tied to it.
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4, 3);
             run.ticket.clear();
             return sendInTime(owner, "colours", run);
         },
         422, "no_ticket"},
        {"a version 1 record (no ticket)",
         [&] {
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4, 4);
             run.ticket.clear();
             run.formatVersion = 1;
             return sendInTime(owner, "colours", run);
         },
         422, "no_ticket"},
        {"a spent ticket",
         [&] {
             // Two different hands, 5 and 6, play the one ticket. Sending the same run twice would
             // be answered as a repeat, so the second must differ for the ticket itself to be what
             // is refused.
             const auto t = owner.ticket("colours");
             const auto first = sendInTime(owner, "colours", TicketedPlayer::fairRun(t, 12, 4, 5));
             EXPECT_EQ(first->status, 200) << first->body;
             // The first use is honest and accepted, so its id belongs with the fair ones in case
             // it turns out to be the owner's best on the board.
             fair.insert(json::parse(first->body)["run_id"].get<std::string>());
             return sendInTime(owner, "colours", TicketedPlayer::fairRun(t, 12, 4, 6));
         },
         409, "ticket_spent"},
        {"another player's ticket",
         [&] {
             // The ticket is opened by the owner and the run sent under the thief's token. Ticket,
             // seed, board and timing all fit each other; the player does not.
             return sendInTime(thief, "colours", TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4));
         },
         422, "bad_ticket"},
        {"a ticket of another board",
         [&] {
             // Changing the local copy's board makes `fairRun` play colours, while the ticket id
             // sent with it still belongs to a shapes ticket on the server.
             auto t = owner.ticket("shapes");
             t.board = "colours"; // a colours run on the shapes ticket's seed
             return sendInTime(owner, "colours", TicketedPlayer::fairRun(t, 12, 4));
         },
         422, "bad_ticket"},
        {"a colours record on shapes",
         [&] {
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4);
             run.mode = RunRecord::Mode::shapes; // it replays the same: the ticket binds the mode
             return sendInTime(owner, "shapes", run);
         },
         422, "bad_ticket"},
        {"a copy with key and press swapped",
         [&] {
             RunRecord copy = ownersDaily;
             // The swap changes the record's bytes but not how it plays, so the copy can only be
             // caught by comparing what was played. `end` inputs are left alone.
             for (auto& in : copy.inputs) {
                 if (in.kind != RunRecord::InputKind::end) {
                     in.kind = in.kind == RunRecord::InputKind::key ? RunRecord::InputKind::press
                                                                    : RunRecord::InputKind::key;
                 }
             }
             // The thief's own valid ticket gets the copy past the ticket checks. Otherwise the
             // answer would be about the ticket and not about the duplicate.
             copy.ticket = thief.ticket(daily).id; // the day's seed for everyone
             return sendInTime(thief, daily, copy);
         },
         409, "duplicate_run"},
        {"faster than real time",
         [&] {
             const auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4, 8);
             // With the allowance of 3 s and 2%, half the time is too little only when the game
             // lasts over 6.25 s: 0.5 g must be below 0.98 g - 3. A much shorter run here would be
             // accepted.
             clock_.advance(TicketedPlayer::gameTime(run) / 2);
             return owner.send("colours", run);
         },
         422, "too_fast"},
        {"the built-in autoplayer's run",
         [&] {
             return sendInTime(owner, "colours", TicketedPlayer::botRun(owner.ticket("colours"), 30, 12));
         },
         202, "held"},
        {"a run the game marks as its autoplayer's",
         [&] {
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4, 9);
             // The inputs are those of a generated hand, so the flag alone must be enough to have
             // the run held.
             run.autoplayed = true;
             return sendInTime(owner, "colours", run);
         },
         202, "held"},
        {"bursts of taps a step apart",
         [&] {
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 20, 10, 10);
             // Three taps turn the runner round to where it was: the run plays the same.
             std::vector<RunRecord::Input> with;
             int bursts = 0;
             for (std::size_t i = 0; i < run.inputs.size(); ++i) {
                 with.push_back(run.inputs[i]);
                 // The three taps take the steps right after an input, and the next input must
                 // come later than the fourth. After an input at 500 they fall on 501, 502 and
                 // 503, so the next may be at 505 but not at 504. The last input never has room.
                 const bool room =
                     i + 1 < run.inputs.size() && run.inputs[i + 1].step > run.inputs[i].step + 4;
                 if (room && bursts < 2 && run.inputs[i].kind != RunRecord::InputKind::end) {
                     for (std::uint32_t k = 1; k <= 3; ++k) {
                         with.push_back({run.inputs[i].step + k, RunRecord::InputKind::press});
                     }
                     ++bursts;
                 }
             }
             run.inputs = with;
             // Each burst is three gaps of a step: one is already past the rule.
             EXPECT_GE(bursts, 1) << "the ticket's track left no room for a burst";
             // If the bursts changed the outcome, the server would refuse the run as a mismatch
             // and the rule about taps would not be tested.
             EXPECT_TRUE(RunVerifier::replay(run).matches()) << "the bursts must not change the run";
             return sendInTime(owner, "colours", run);
         },
         202, "held"},
        {"a hand-forged record that replays",
         [&] {
             const auto t = owner.ticket("colours");
             const RunRecord forged = forge(t.seed, t.id, 12);
             EXPECT_TRUE(RunVerifier::replay(forged).matches());
             clock_.advance(TicketedPlayer::gameTime(forged));
             // Posted directly, since the player's own `send` would not carry the hand-made bytes.
             // The answer 202 and not 422 shows that the format was read and the replay agreed;
             // the run is stopped by what comes after the replay.
             return client_->Post("/v1/runs", bearer(owner.token()),
                                  json{{"board", "colours"}, {"record", encodeByHand(forged)}}.dump(),
                                  "application/json");
         },
         202, "held"},
        {"an unknown version",
         [&] {
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4);
             run.gameVersion = "0.1.0";
             return sendInTime(owner, "colours", run);
         },
         422, "unknown_version"},
        {"a score the steps cannot reach",
         [&] {
             auto run = TicketedPlayer::fairRun(owner.ticket("colours"), 12, 4);
             // One point for every 100 steps: a run of 4800 steps, 20 s of play, would claim 48.
             // The inputs still replay to the true score, so the claim is contradicted.
             run.score = static_cast<std::int32_t>(run.steps / 100);
             return sendInTime(owner, "colours", run);
         },
         422, "replay_mismatch"},
    };
    for (const auto& a : attacks) {
        const auto res = a.send();
        ASSERT_TRUE(res) << a.what;
        EXPECT_EQ(res->status, a.status) << a.what << ": " << res->body;
        const auto body = json::parse(res->body);
        if (std::string(a.reason) == "held") {
            EXPECT_EQ(body["status"], "held") << a.what;
        } else {
            EXPECT_EQ(body["error"], a.reason) << a.what << ": " << res->body;
        }
        if (std::string(a.reason) == "unknown_version") {
            // `rfind` with position 0 looks only at the start: the message must begin with the
            // update text, and more may follow it.
            EXPECT_EQ(body["message"].get<std::string>().rfind(GameVersions::kUpdateMessage, 0), 0u);
        }
        if (std::string(a.reason) == "too_fast") {
            // A wait of 0 would invite the client to send again at once and be refused again.
            EXPECT_GE(std::stoi(res->get_header_value("Retry-After")), 1);
        }
    }

    // A refused record sent again is answered from memory: one replay only.
    const auto t = owner.ticket("colours");
    // One point too many on an otherwise fair run. The same record goes out twice below, with the
    // same ticket.
    auto forgedScore = TicketedPlayer::fairRun(t, 12, 4, 11);
    forgedScore.score += 1;
    // The table above may already have counted mismatches, so the check is on the difference.
    const auto mismatchesBefore = running_->server().metrics().verifications("mismatch");
    for (int i = 0; i < 2; ++i) {
        const auto res = sendInTime(owner, "colours", forgedScore);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 422) << res->body;
        // Both answers must be the mismatch. By the second the ticket is used up, as the next run
        // on it shows, so the memory of refused records has to be asked before the ticket is.
        EXPECT_EQ(json::parse(res->body)["error"], "replay_mismatch");
        if (i == 1) {
            EXPECT_NE(json::parse(res->body)["message"].get<std::string>().find("refused before"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(running_->server().metrics().verifications("mismatch"), mismatchesBefore + 1);
    // The ticket went with the refused replay.
    const auto again = sendInTime(owner, "colours", TicketedPlayer::fairRun(t, 12, 4, 12));
    EXPECT_EQ(again->status, 409) << again->body;

    // Only fair runs are listed (each player's best); the held ones wait for a moderator.
    const auto listed = listedRunIds();
    // The owner had three runs accepted: two on colours, of which only the better is listed, and
    // one on the day's board. The thief has none. That leaves two ids, though each may stand on
    // more than one board.
    EXPECT_EQ(listed.size(), 2u);
    for (const auto& id : listed) {
        EXPECT_TRUE(fair.count(id)) << "run " << id << " is listed";
    }
    const auto held = running_->server().store().heldRuns(100).value();
    // One for each row answered with 202: the autoplayer's run, the flagged run, the bursts and
    // the forgery.
    EXPECT_EQ(held.size(), 4u);
    for (const auto& run : held) {
        EXPECT_EQ(client_->Get(fmt::format("/v1/runs/{}", run.run.id))->status, 404)
            << "a held run is not shown";
    }
}

// Guards against the checks being too strict: twelve honest runs, hands 101 to 112, must all pass.
// Should a rule about timing or taps be tightened, this is where fair players would be seen to
// suffer.
TEST_P(TrustTest, FairRunsOfGeneratedHandsAreAcceptedAndListed) {
    std::vector<std::unique_ptr<TicketedPlayer>> players;
    std::map<std::string, std::int32_t> best;
    std::uint64_t hand = 100;
    for (int p = 0; p < 4; ++p) {
        players.push_back(std::make_unique<TicketedPlayer>(*client_, fmt::format("Hand {}", p)));
        for (int k = 0; k < 3; ++k) {
            const auto t = players.back()->ticket("colours");
            const RunRecord run = TicketedPlayer::fairRun(t, 40, 5, ++hand);
            const auto res = sendInTime(*players.back(), "colours", run);
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200) << res->body;
            const auto reply = json::parse(res->body);
            EXPECT_EQ(reply["status"], "accepted");
            EXPECT_EQ(reply["score"], run.score);
            // A player not yet in the map starts at 0, so the first run sets the best and later
            // ones can only raise it.
            best[players.back()->id()] = std::max(best[players.back()->id()], run.score);
            // Sent again (a lost answer): the same run, once.
            const auto again = players.back()->send("colours", run);
            EXPECT_EQ(json::parse(again->body)["repeated"], true);
            EXPECT_EQ(json::parse(again->body)["run_id"], reply["run_id"]);
        }
    }
    const auto page = json::parse(client_->Get("/v1/boards/colours?limit=100")->body);
    // `of` counts players and not runs: 4 here, although 12 runs were accepted.
    ASSERT_EQ(page["of"], best.size());
    for (const auto& e : page["entries"]) {
        EXPECT_EQ(e["score"], best[e["player_id"]]);
    }
    // A ticket tells its board, mode, seed and times.
    const auto t = players[0]->ticket("shapes");
    EXPECT_EQ(t.reply["board"], "shapes");
    EXPECT_EQ(t.reply["mode"], "shapes");
    // Twenty characters are an ISO 8601 time in UTC to the second: ten for the date, the T, eight
    // for the time and the Z.
    EXPECT_EQ(t.reply["issued_at"].get<std::string>().size(), 20u);
    EXPECT_NE(t.reply["issued_at"], t.reply["expires_at"]);
}

TEST_P(TrustTest, ARunTooFastIsTakenOnceRealTimeAllowsIt) {
    TicketedPlayer p(*client_, "Patient");
    const auto t = p.ticket("colours");
    const RunRecord run = TicketedPlayer::fairRun(t, 20, 10);
    // Sent with no time passed since the ticket, so the wait covers the whole game less the
    // allowance.
    const auto early = p.send("colours", run);
    ASSERT_EQ(early->status, 422) << early->body;
    const int wait = std::stoi(early->get_header_value("Retry-After"));
    // The allowance: 3 s and 2% of the game time.
    const double game = static_cast<double>(run.steps) / 240.0;
    // A run of 4800 steps is 20 s: 20 * 0.98 - 3 = 16.6, so about 17 s to wait. The tolerance of 1
    // leaves room for rounding.
    EXPECT_NEAR(wait, std::ceil(game * 0.98 - 3.0), 1.0);
    clock_.advance(std::chrono::seconds(wait));
    // The same record on the same ticket is now taken. A refusal for speed must therefore neither
    // spend the ticket nor be remembered as a refused record.
    const auto taken = p.send("colours", run);
    EXPECT_EQ(taken->status, 200) << taken->body;
}

TEST_P(TrustTest, TicketsExpireAndTheOldestOpenOneIsReplaced) {
    TicketedPlayer p(*client_, "Late");
    const auto old = p.ticket("colours");
    const RunRecord run = TicketedPlayer::fairRun(old, 12, 4);
    // One second past the lifetime. The run itself has had ample time, so the expiry is what is
    // refused.
    clock_.advance(TicketBook::kLifetime + 1s);
    const auto late = p.send("colours", run);
    EXPECT_EQ(late->status, 422);
    EXPECT_NE(json::parse(late->body)["message"].get<std::string>().find("expired"), std::string::npos);

    const auto a = p.ticket("colours");
    // Starts at 1 because `a` is already open: together they make exactly `kOpenPerBoard`, and `c`
    // below goes one past it.
    for (std::size_t i = 1; i < TicketBook::kOpenPerBoard; ++i) {
        (void)p.ticket("colours");
    }
    const auto c = p.ticket("colours"); // one too many: a is replaced
    // Gives the run on `a` time to have been played, so that the answer is about the ticket and
    // not the speed.
    clock_.advance(60s);
    const auto res = p.send("colours", TicketedPlayer::fairRun(a, 12, 4));
    EXPECT_EQ(res->status, 409) << res->body;
    EXPECT_EQ(json::parse(res->body)["error"], "ticket_spent");
    // Replacing the oldest must leave the newest ticket usable.
    EXPECT_EQ(sendInTime(p, "colours", TicketedPlayer::fairRun(c, 12, 4))->status, 200);
}

// A private server that takes runs without tickets, as before them.
class UnticketedTest : public TrustTest {
    void adjust(ServerOptions& o) override { o.acceptUnticketed = true; }
};

TEST_P(UnticketedTest, TwoPlayersOnOneSeedAreTwoRunsAndACopyIsStillACopy) {
    TicketedPlayer ann(*client_, "Ann");
    TicketedPlayer bob(*client_, "Bob");
    // Both played `--seed 7`'s track, each their own way.
    const TicketedPlayer::Ticket seven{"", "colours", 7, {}};
    const RunRecord annsRun = TicketedPlayer::fairRun(seven, 15, 5, 1);
    const RunRecord bobsRun = TicketedPlayer::fairRun(seven, 15, 5, 2);
    ASSERT_EQ(annsRun.seed, bobsRun.seed);
    ASSERT_TRUE(annsRun.ticket.empty());
    // Plain `send` with the clock standing still: without a ticket there is no time of issue to
    // measure the run against.
    const auto a = ann.send("colours", annsRun);
    const auto b = bob.send("colours", bobsRun);
    EXPECT_EQ(a->status, 200) << a->body;
    EXPECT_EQ(b->status, 200) << b->body;
    EXPECT_EQ(json::parse(client_->Get("/v1/boards/colours")->body)["of"], 2);
    // Bob sending Ann's run, a key for a press, is a copy.
    RunRecord copy = annsRun;
    // One changed input is enough to make the bytes differ while the run plays the same.
    copy.inputs[0].kind = copy.inputs[0].kind == RunRecord::InputKind::key ? RunRecord::InputKind::press
                                                                           : RunRecord::InputKind::key;
    const auto c = bob.send("colours", copy);
    EXPECT_EQ(c->status, 409) << c->body;
    // A run that carries a ticket is checked as one, and the autoplayer's flag still holds.
    RunRecord flagged = TicketedPlayer::fairRun(seven, 15, 5, 3);
    flagged.autoplayed = true;
    EXPECT_EQ(ann.send("colours", flagged)->status, 202);
    RunRecord ticketed = TicketedPlayer::fairRun(seven, 15, 5, 4);
    // The server never issued this ticket. Accepting runs without tickets excuses a missing one,
    // not a wrong one.
    ticketed.ticket = std::string(43, 'A');
    EXPECT_EQ(ann.send("colours", ticketed)->status, 422);
}

// An operator's ceilings and versions of the same rules.
class OperatorTest : public TrustTest {
    void adjust(ServerOptions& o) override {
        // The colours ceiling is low enough for an ordinary fair run to pass it. Shapes has no
        // entry, which the test uses to show that such a board has no ceiling.
        o.scoreCeilings = {{"colours", 6}, {"daily", 100}};
        o.replayVersions = {"0.9.9"};
    }
};

TEST_P(OperatorTest, ARunAboveTheCeilingIsHeldAndAListedVersionIsReplayed) {
    TicketedPlayer p(*client_, "Ops");
    const RunRecord high = TicketedPlayer::fairRun(p.ticket("colours"), 20, 10, 1);
    const auto held = sendInTime(p, "colours", high);
    EXPECT_EQ(held->status, 202) << held->body;
    // Checked before the other runs are sent, so the single row has to be this one, and its note
    // names the ceiling that held it.
    const auto rows = running_->server().store().heldRuns(10).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].review.find("above the board's ceiling 6"), std::string::npos) << rows[0].review;
    // Under it, on another board, or of the other version with the same rules: listed.
    RunRecord low = TicketedPlayer::fairRun(p.ticket("colours"), 6, 2, 2);
    // The run was made with the current rules and only relabelled. It is accepted because the
    // operator listed 0.9.9; 0.9.8 further down is not listed and is refused.
    low.gameVersion = "0.9.9";
    const auto listed = sendInTime(p, "colours", low);
    EXPECT_EQ(listed->status, 200) << listed->body;
    const auto shapes = sendInTime(p, "shapes", TicketedPlayer::fairRun(p.ticket("shapes"), 20, 10, 3));
    EXPECT_EQ(shapes->status, 200) << shapes->body;
    RunRecord other = TicketedPlayer::fairRun(p.ticket("colours"), 6, 2, 4);
    other.gameVersion = "0.9.8";
    const auto refused = sendInTime(p, "colours", other);
    EXPECT_EQ(refused->status, 422);
    EXPECT_NE(json::parse(refused->body)["message"].get<std::string>().find(
                  "replays " + std::string(GameVersion::current()) + ", 0.9.9"),
              std::string::npos)
        << refused->body;
}

// The lambda names each instance after its store, so a failure reads `/sqlite` or `/postgres`
// instead of `/0` or `/1`. GoogleTest needs one such line for each fixture class with TEST_P
// tests, derived ones included.
INSTANTIATE_TEST_SUITE_P(Stores, OperatorTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Each row breaks one thing, from the missing token to a well-formed name of a day that is over. A
// body that cannot be read as a request gives 400; one that names no open board gives 422.
TEST_P(TrustTest, TicketRequestsThatAreRefused) {
    TicketedPlayer p(*client_, "Asker");
    struct Case {
        const char* what;
        std::string body;
        bool token;
        int status;
        const char* reason;
    };
    for (const auto& c :
         {Case{"no token", R"({"board": "colours"})", false, 401, "unauthorized"},
          Case{"not JSON", "board=colours", true, 400, "bad_request"},
          Case{"no board", R"({"mode": "colours"})", true, 400, "bad_request"},
          Case{"a number for a board", R"({"board": 7})", true, 400, "bad_request"},
          Case{"no such board", R"({"board": "../etc"})", true, 422, "wrong_board"},
          Case{"a day long gone", R"({"board": "daily-2020-01-01"})", true, 422, "wrong_board"}}) {
        const auto res = client_->Post("/v1/tickets", c.token ? bearer(p.token()) : httplib::Headers{},
                                       c.body, "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
        EXPECT_EQ(json::parse(res->body)["error"], c.reason) << c.what;
    }
    // The day's board hands out the day's seed, to everyone.
    const auto mine = p.ticket("daily-" + today());
    TicketedPlayer other(*client_, "Other");
    const auto theirs = other.ticket("daily-" + today());
    EXPECT_EQ(mine.seed, theirs.seed);
    EXPECT_EQ(mine.seed, running_->server().daily().seedOf(today()));
    // On an ordinary board each ticket has a fresh seed, even for one player asking twice, so a
    // track cannot be known before its ticket is issued.
    EXPECT_NE(p.ticket("colours").seed, p.ticket("colours").seed);
}

INSTANTIATE_TEST_SUITE_P(Stores, UnticketedTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Stores, TrustTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace glintway::server::test
