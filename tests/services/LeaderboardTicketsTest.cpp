// Run tickets on scripted answers and clocks of the test's own: kept ahead
// for the boards the game wants (after a player is made for them), taken by
// a run, kept across a restart while they may still start one, refused and
// failed fetches paused; a run on a ticket goes no sooner than it could have
// been played; held and ticket refusals are outcomes of their own.

#include "tests/services/LeaderboardFakeClock.hpp"

#include "contract/RunRecord.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace glintway::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kHourMs = 3600 * 1000;
// 2030-01-01: a device whose clock is nowhere near the server's.
constexpr std::int64_t kDeviceEpochMs = 1893456000LL * 1000;

std::string ticketId(std::size_t n) {
    return fmt::format("ticket{:037d}", n);
}

std::string ticketBody(const std::string& board, std::size_t n, const std::string& expires = "17:05:42") {
    return nlohmann::json{{"ticket", ticketId(n)},
                          {"board", board},
                          {"mode", "colours"},
                          {"seed", std::to_string(1000 + n)},
                          {"issued_at", "2026-12-24T13:05:42Z"},
                          {"expires_at", "2026-12-24T" + expires + "Z"}}
        .dump();
}

// A record on ticket `n` that lasts `seconds` of game time.
std::string recordOn(std::size_t n, std::uint32_t seconds) {
    RunRecord r;
    r.gameVersion = "test";
    r.seed = 1000 + n;
    r.steps = seconds * 240;
    r.score = 0;
    r.inputs = {{r.steps, RunRecord::InputKind::end}};
    r.ticket = ticketId(n);
    return r.toText().value();
}

class LeaderboardTicketsTest : public LeaderboardFakeClock {
protected:
    LeaderboardClient& start(const std::string& folder = {}) {
        LeaderboardClient::Options o;
        o.wallMs = [this] {
            return wallMs;
        };
        o.retrySpread = 0.0;
        o.maxRetrySeconds = 8.0;
        return makeClient(folder, o);
    }

    // A new ticket for every request, of the board asked for.
    void ticketAnswers(const std::string& expires = "17:05:42") {
        http->always("POST", "/v1/tickets", [this, expires](const engine::HttpClient::Request& r) {
            const auto body = nlohmann::json::parse(r.body);
            boardsAsked.push_back(body["board"]);
            return Answer::json(201, ticketBody(body["board"], boardsAsked.size() - 1, expires));
        });
    }

    std::int64_t wallMs = kDeviceEpochMs;
    std::vector<std::string> boardsAsked;
};

TEST_F(LeaderboardTicketsTest, ATicketIsKeptAheadForEachBoardWantedAndARunTakesIt) {
    start();
    signUpAnswers();
    ticketAnswers();
    stepFor(2.0);
    EXPECT_EQ(http->requests().size(), 0u) << "nothing is fetched before the game wants it";

    const std::vector<std::string> boards{"colours", "shapes", "daily-2026-12-24"};
    client->wantTickets(boards);
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("daily-2026-12-24"); }));
    EXPECT_TRUE(client->hasTicket("colours"));
    EXPECT_TRUE(client->hasTicket("shapes"));
    // A player first (made for the tickets), then one ticket a board, each with its token.
    ASSERT_EQ(http->requests().size(), 4u);
    EXPECT_EQ(http->requests()[0].path, "/v1/players");
    EXPECT_EQ(boardsAsked, boards);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(http->requests()[i].path, "/v1/tickets");
        EXPECT_EQ(bearerOf(http->requests()[i]), "Bearer tokenOfAnn");
    }
    stepFor(5.0);
    EXPECT_EQ(http->requests().size(), 4u) << "one ticket a board is enough";

    // A run takes the board's ticket, with its seed, and the next is fetched.
    const auto ticket = client->takeTicket("colours");
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->id, ticketId(0));
    EXPECT_EQ(ticket->seed, 1000u);
    EXPECT_EQ(ticket->lifetimeSeconds, 4 * 3600.0);
    EXPECT_FALSE(client->hasTicket("colours"));
    EXPECT_FALSE(client->takeTicket("colours")) << "a ticket is one run's";
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    EXPECT_EQ(client->takeTicket("colours")->id, ticketId(3));

    // Not wanted (a run is on): nothing more is fetched, what is held stays.
    client->wantTickets({});
    stepFor(5.0);
    EXPECT_EQ(boardsAsked.size(), 4u);
    EXPECT_TRUE(client->hasTicket("shapes"));
    EXPECT_FALSE(client->takeTicket("not a board"));
    EXPECT_TRUE(http->unmatched().empty());
}

TEST_F(LeaderboardTicketsTest, AWeeksBoardIsNeverAskedForATicket) {
    start();
    signUpAnswers();
    ticketAnswers();
    // A week takes no runs of its own: a run on a colours ticket counts on its week.
    client->wantTickets({"colours-week-2026-W52", "colours"});
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    stepFor(5.0);
    EXPECT_EQ(boardsAsked, std::vector<std::string>{"colours"});
    EXPECT_FALSE(client->hasTicket("colours-week-2026-W52"));
    EXPECT_FALSE(client->takeTicket("colours-week-2026-W52"));
    EXPECT_TRUE(http->unmatched().empty());
}

TEST_F(LeaderboardTicketsTest, ATicketStartsARunOnlyWhileTheLongestRunStillFitsItsLifeOnTheDevicesClock) {
    start(data().string());
    signUpAnswers();
    ticketAnswers();
    client->wantTickets({"colours"});
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    // Four hours from when it came on the device's clock (years away from
    // the server's): a run may start on it for the first two hours less a
    // minute, so that the longest run ends and is sent before it expires.
    wallMs += 2 * kHourMs - 61 * 1000;
    EXPECT_TRUE(client->hasTicket("colours"));
    // Kept across a restart: the next start fetches nothing.
    client.reset();
    start(data().string());
    client->wantTickets({"colours"});
    stepFor(2.0);
    EXPECT_TRUE(client->hasTicket("colours"));
    EXPECT_EQ(boardsAsked.size(), 1u);
    EXPECT_TRUE(fs::exists(lbFile(LeaderboardFiles::kTicketsFile)));
    EXPECT_EQ(fs::status(lbFile(LeaderboardFiles::kTicketsFile)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Past it, the ticket is no run's: a fresh one is fetched.
    wallMs += 2 * 1000;
    EXPECT_FALSE(client->hasTicket("colours"));
    EXPECT_FALSE(client->takeTicket("colours"));
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    EXPECT_EQ(boardsAsked.size(), 2u);
    // And a restart forgets the one that can start nothing more.
    client.reset();
    wallMs += 3 * kHourMs;
    const std::string file = readText(lbFile(LeaderboardFiles::kTicketsFile));
    EXPECT_NE(file.find(ticketId(1)), std::string::npos);
    start(data().string());
    EXPECT_FALSE(client->hasTicket("colours"));
}

TEST_F(LeaderboardTicketsTest, AShortLivedTicketStartsRunsForHalfItsLife) {
    start();
    signUpAnswers();
    ticketAnswers("13:06:42"); // a minute
    client->wantTickets({"shapes"});
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("shapes"); }));
    wallMs += 29 * 1000;
    EXPECT_TRUE(client->hasTicket("shapes"));
    wallMs += 2 * 1000;
    EXPECT_FALSE(client->hasTicket("shapes"));
}

TEST_F(LeaderboardTicketsTest, AnAnswerThatIsNoTicketIsNoneAndTheBoardIsAskedAgainLater) {
    const std::vector<std::string> bad = {
        R"({"ticket": "", "board": "colours", "seed": "1", "issued_at": "2026-12-24T13:05:42Z", "expires_at": "2026-12-24T17:05:42Z"})",
        R"({"ticket": "a ticket", "board": "colours", "seed": "1", "issued_at": "2026-12-24T13:05:42Z", "expires_at": "2026-12-24T17:05:42Z"})",
        R"({"ticket": "abc", "board": "shapes", "seed": "1", "issued_at": "2026-12-24T13:05:42Z", "expires_at": "2026-12-24T17:05:42Z"})",
        R"({"ticket": "abc", "board": "colours", "seed": 1, "issued_at": "2026-12-24T13:05:42Z", "expires_at": "2026-12-24T17:05:42Z"})",
        R"({"ticket": "abc", "board": "colours", "seed": "-1", "issued_at": "2026-12-24T13:05:42Z", "expires_at": "2026-12-24T17:05:42Z"})",
        R"({"ticket": "abc", "board": "colours", "seed": "1", "issued_at": "yesterday", "expires_at": "2026-12-24T17:05:42Z"})",
        R"({"ticket": "abc", "board": "colours", "seed": "1", "issued_at": "2026-12-24T13:05:42Z", "expires_at": "2026-12-24T13:05:42Z"})",
        R"({"ticket": "abc", "board": "colours", "seed": "1", "issued_at": "2026-02-30T13:05:42Z", "expires_at": "2026-12-24T17:05:42Z"})",
        "<html>Welcome to the free Wi-Fi</html>",
    };
    start();
    signUpAnswers();
    for (const std::string& body : bad) {
        http->once("POST", "/v1/tickets", Answer::json(201, body));
    }
    http->always(
        "POST", "/v1/tickets",
        Answer::json(201,
                     R"({"ticket": "abc", "board": "colours", "seed": "18446744073709551615", )"
                     R"("issued_at": "2026-12-24T13:05:42.250Z", "expires_at": "2026-12-24T17:05:42Z"})"));
    client->wantTickets({"colours"});
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        ASSERT_TRUE(
            stepUntil([&] { return http->count("POST", "/v1/tickets") == i + 1 && http->pending() == 0; }));
        EXPECT_FALSE(client->hasTicket("colours"));
        EXPECT_EQ(client->ticketFailure("colours"), "bad_answer");
    }
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    const auto t = client->takeTicket("colours");
    EXPECT_EQ(t->seed, 18446744073709551615ULL);
    EXPECT_EQ(t->lifetimeSeconds, 4 * 3600.0);
}

TEST_F(LeaderboardTicketsTest, ABoardTheServerGivesNoTicketForIsAskedAgainOnlyAfterAPause) {
    struct Case {
        int status;
        const char* reason;
    };
    // A daily board not open yet, a banned player, a server from before tickets.
    for (const Case c : {Case{422, "wrong_board"}, Case{403, "banned"}, Case{404, "not_found"}}) {
        SCOPED_TRACE(c.reason);
        http = std::make_shared<engine::ScriptedHttpClient>();
        boardsAsked.clear();
        start();
        signUpAnswers();
        http->always("POST", "/v1/tickets", Answer::json(c.status, refusalBody(c.reason)));
        client->wantTickets({"daily-2026-12-25", "colours"});
        ASSERT_TRUE(stepUntil([&] { return !client->ticketFailure("colours").empty(); }));
        EXPECT_EQ(client->ticketFailure("daily-2026-12-25"), c.reason);
        EXPECT_EQ(client->ticketFailure("colours"), c.reason);
        stepFor(LeaderboardTickets::kRefusedPauseSeconds - 10.0);
        EXPECT_EQ(http->count("POST", "/v1/tickets"), 2u) << "one ask a board until the pause is over";
        stepFor(20.0);
        EXPECT_EQ(http->count("POST", "/v1/tickets"), 4u);
    }
}

TEST_F(LeaderboardTicketsTest, NoServerAtPlayIsAFailureToldForEveryBoardWantedAndTriedAgainWithPauses) {
    start();
    http->always("POST", "/v1/players", Answer::none("Connection refused"));
    client->wantTickets({"colours", "shapes"});
    ASSERT_TRUE(stepUntil([&] { return !client->ticketFailure("shapes").empty(); }));
    EXPECT_EQ(client->ticketFailure("colours"), "offline");
    EXPECT_FALSE(client->takeTicket("colours")) << "the run is played without one: it never waits";
    // Tried again after 2, 4, 8, 8 ... s, not every step.
    stepFor(20.0);
    EXPECT_EQ(http->count("POST", "/v1/players"), 4u);
    // The server comes: the player, then the tickets.
    http->clear();
    signUpAnswers();
    ticketAnswers();
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("shapes"); }, 60.0));
    EXPECT_TRUE(client->ticketFailure("colours").empty());
    EXPECT_TRUE(client->hasTicket("colours"));
}

TEST_F(LeaderboardTicketsTest, ANameTheServerRefusesIsNotAskedForAgainForTicketsAlone) {
    start();
    http->always("POST", "/v1/players", Answer::json(400, refusalBody("bad_name")));
    client->wantTickets({"colours"});
    ASSERT_TRUE(stepUntil([&] { return !client->ticketFailure("colours").empty(); }));
    EXPECT_EQ(client->ticketFailure("colours"), "bad_name");
    stepFor(30.0);
    EXPECT_EQ(http->count("POST", "/v1/players"), 1u);
    // Another name is asked for.
    client->setName("Bea");
    ASSERT_TRUE(stepUntil([&] { return http->count("POST", "/v1/players") == 2u; }));
}

TEST_F(LeaderboardTicketsTest, ARunOnATicketGoesNoSoonerThanItsLengthAfterTheTicketCame) {
    start();
    signUpAnswers();
    ticketAnswers();
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    client->wantTickets({"colours"});
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    const double came = now;
    ASSERT_TRUE(client->takeTicket("colours"));
    // A run of 30 s sent at once (a tool plays faster than real time) waits
    // until 30 s less the allowance have passed.
    submit(recordOn(0, 30));
    const double due = came + 30.0 - LeaderboardOutbox::kRealTimeAllowanceSeconds;
    ASSERT_TRUE(stepUntil([&] { return http->count("POST", "/v1/runs") == 1u; }, 60.0));
    const auto& sent = http->requests().back();
    EXPECT_GE(static_cast<double>(sent.step) * kStep, due - kStep);
    EXPECT_LE(static_cast<double>(sent.step) * kStep, due + 2 * kStep);
    ASSERT_TRUE(stepUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].outcome, Outcome::accepted);
    // A run on a ticket of an earlier session (or none this client fetched) goes at once.
    told.clear();
    submit(recordOn(9, 600));
    ASSERT_TRUE(stepUntil([&] { return !told.empty(); }, 2.0));
}

TEST_F(LeaderboardTicketsTest, HeldForReviewIsAnOutcomeOfItsOwnAndRemembered) {
    start(data().string());
    signUpAnswers();
    http->always("POST", "/v1/runs",
                 Answer::json(202, nlohmann::json{{"status", "held"},
                                                  {"run_id", kRunId},
                                                  {"board", "colours"},
                                                  {"score", 7},
                                                  {"message", "Your run is being checked"}}
                                       .dump()));
    submit(recordOn(0, 10));
    ASSERT_TRUE(stepUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].outcome, Outcome::held);
    EXPECT_EQ(told[0].runId, kRunId);
    EXPECT_EQ(told[0].score, 7);
    EXPECT_EQ(told[0].message, "Your run is being checked");
    EXPECT_EQ(client->queued(), 0u);
    const std::string digest = LeaderboardClient::digestOf(recordOn(0, 10));
    EXPECT_TRUE(client->wasSentDigest("colours", digest));
    EXPECT_TRUE(client->wasHeldDigest("colours", digest));
    // The Scores screen still knows after a restart.
    client.reset();
    start(data().string());
    EXPECT_TRUE(client->wasHeldDigest("colours", digest));
    EXPECT_FALSE(client->wasHeldDigest("shapes", digest));
}

TEST_F(LeaderboardTicketsTest, A401OnATicketAsksThePlayerAndANewPlayerHoldsNoneOfTheOldOnesTickets) {
    start(data().string());
    signUpAnswers();
    ticketAnswers();
    client->wantTickets({"colours"});
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
    client->wantTickets({"colours", "shapes"});
    // The server lost its database: the token is no player's.
    http->once("POST", "/v1/tickets", Answer::json(401, refusalBody("unauthorized")));
    http->always("GET", "/v1/players/me", Answer::json(401, refusalBody("unknown_player")));
    signUpAnswers(newPlayerBody(kOtherPlayerId, "tokenOfAnnAgain"));
    ASSERT_TRUE(stepUntil([&] { return client->playerId() == kOtherPlayerId; }));
    EXPECT_FALSE(client->hasTicket("colours")) << "the old player's ticket is no use to the new one";
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours") && client->hasTicket("shapes"); }));
    EXPECT_EQ(bearerOf(http->requests().back()), "Bearer tokenOfAnnAgain");
    client.reset();
    EXPECT_EQ(readText(lbFile(LeaderboardFiles::kTicketsFile)).find(ticketId(0)), std::string::npos);
}

TEST_F(LeaderboardTicketsTest, ADamagedTicketsFileIsSetAsideAndTicketsAreFetchedAnew) {
    fs::create_directories(data() / "leaderboard");
    std::ofstream(lbFile(LeaderboardFiles::kTicketsFile)) << "{ \"version\": 1, \"servers\": {";
    start(data().string());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, LeaderboardNotice::Kind::fileSetAside);
    EXPECT_FALSE(fs::exists(lbFile(LeaderboardFiles::kTicketsFile)));
    signUpAnswers();
    ticketAnswers();
    client->wantTickets({"colours"});
    ASSERT_TRUE(stepUntil([&] { return client->hasTicket("colours"); }));
}

} // namespace
} // namespace glintway::test
