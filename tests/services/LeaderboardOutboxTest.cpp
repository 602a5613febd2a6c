// The leaderboard client's writes on scripted answers and a clock of the
// test's own: the retry schedule to the step, what takes a run out of the
// outbox (the server's own refusal, nothing else), and a 401 that never
// costs the player its key.

#include "tests/services/LeaderboardFakeClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace glintway::test {
namespace {

class LeaderboardOutboxTest : public LeaderboardFakeClock {};

// Every try of a sign-up the server is too busy for, by the test's clock.
TEST_F(LeaderboardOutboxTest, TheRetryScheduleIsExactDoublingFromTheFirstPauseUpToTheMost) {
    LeaderboardClient::Options o;
    o.retrySpread = 0.0;
    makeClient({}, o);
    http->always("POST", "/v1/players", [this](const engine::HttpClient::Request&) {
        signUpsAt.push_back(now);
        return Answer::json(503, refusalBody("busy"));
    });
    submit();
    stepFor(1500.0);
    // Pauses of 2, 4, 8, ... 256 s, then 300 s (the most) for good.
    const std::vector<double> expected = {0, 2, 6, 14, 30, 62, 126, 254, 510, 810, 1110, 1410};
    EXPECT_EQ(signUpsAt, expected);
    ASSERT_EQ(told.size(), 1u) << "the sender hears once, at the first failure";
    EXPECT_EQ(told[0].outcome, Outcome::queued);
    EXPECT_EQ(told[0].reason, "busy");
    EXPECT_EQ(client->queued(), 1u);

    // The player's own action (another send) does not wait for the pause.
    signUpsAt.clear();
    stepFor(100.0);
    submit(kOtherRecord);
    EXPECT_EQ(signUpsAt, std::vector<double>{now});
}

TEST_F(LeaderboardOutboxTest, TheSpreadIsSeededAndWithinAFifthOfEachPause) {
    // The pauses a client chooses, read off its schedule after each failure.
    const auto pauses = [this](std::uint64_t seed) -> std::vector<double> {
        LeaderboardClient::Options o;
        o.retrySeed = seed;
        now = 0.0; // the same sums, to the last bit
        makeClient({}, o);
        http->clear();
        std::vector<double> out;
        http->always("POST", "/v1/players", Answer::json(503, refusalBody("busy")));
        submit();
        for (int i = 0; i < 10; ++i) {
            const double sentAt = now;
            step(); // the failure
            out.push_back(client->nextWriteAt() - sentAt);
            EXPECT_TRUE(stepUntil([&] { return now >= client->nextWriteAt(); }));
        }
        return out;
    };
    const std::vector<double> a = pauses(7);
    const std::vector<double> b = pauses(7);
    const std::vector<double> c = pauses(8);
    EXPECT_EQ(a, b) << "a seed gives one schedule";
    EXPECT_NE(a, c);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double nominal = std::min(2.0 * std::pow(2.0, static_cast<double>(i)), 300.0);
        EXPECT_GE(a[i], 0.8 * nominal) << i;
        EXPECT_LE(a[i], 1.2 * nominal) << i;
    }
}

TEST_F(LeaderboardOutboxTest, ALongerRetryAfterIsKeptToUpToTheMost) {
    LeaderboardClient::Options o;
    o.retrySpread = 0.0;
    makeClient({}, o);
    auto busy = Answer::json(429, refusalBody("rate_limited"));
    busy.headers.emplace_back("retry-after", "45");
    auto longer = Answer::json(503, refusalBody("busy"));
    longer.headers.emplace_back("retry-after", "100000");
    http->once("POST", "/v1/players", busy);
    http->once("POST", "/v1/players", longer);
    signUpAnswers();
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    submit();
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    // 0: rate limited (45 s asked, more than the 2 s pause); 45: busy (a day
    // asked, the most is 300 s); 345: made.
    EXPECT_EQ(signUpsAt, std::vector<double>{345.0});
    const auto& seen = http->requests();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(static_cast<double>(seen[1].step) * kStep, 45.0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reason, "rate_limited");
}

// Whatever answers in the server's place — a redirect, a proxy, a portal,
// a timeout — the run stays queued, its sender hears "not sent yet" and
// why, and it goes once the server itself takes it.
TEST_F(LeaderboardOutboxTest, OnlyTheServersOwnAnswerTakesARunOutOfTheOutbox) {
    struct Case {
        int status;
        std::string body;
        const char* reason; // as the sender is told
    };
    const std::vector<Case> cases = {
        {302, "<html>moved</html>", "http_302"},
        {307, "", "http_307"},
        {403, "<html>Forbidden</html>", "http_403"},
        {404, "<html>Not Found</html>", "http_404"},
        {404, refusalBody("not_found"), "http_404"},
        {404, refusalBody("replay_mismatch"), "http_404"}, // a reason with a status the API never gives it
        {422, refusalBody("something_new"), "http_422"},
        {413, "<html>Request Entity Too Large</html>", "http_413"},
        {500, "<html>oops</html>", "http_500"},
        {502, "Bad Gateway", "http_502"},
        {503, refusalBody("busy"), "busy"},
        {503, refusalBody("unavailable"), "busy"},
        {429, refusalBody("rate_limited"), "rate_limited"},
        // Sent before real time allowed: its ticket stays good, it goes again.
        {422, refusalBody("too_fast"), "too_fast"},
        {200, "<html>Welcome to the free Wi-Fi</html>", "bad_answer"},
        {200, R"({"status": "accepted"})", "bad_answer"},
        {0, "", "offline"},
    };
    LeaderboardClient::Options o;
    o.retrySpread = 0.0;
    o.maxRetrySeconds = 4.0;
    makeClient({}, o);
    signUpAnswers();
    for (const Case& c : cases) {
        auto a = c.status == 0 ? Answer::none("Connection timed out") : Answer::json(c.status, c.body);
        if (c.status == 302 || c.status == 307) {
            a.headers.emplace_back("location", "https://elsewhere.example.org/v1/runs");
        }
        http->once("POST", "/v1/runs", a);
    }
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    submit();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].reason + std::string(" ") + std::to_string(cases[i].status));
        ASSERT_TRUE(
            stepUntil([&] { return http->count("POST", "/v1/runs") == i + 1 && http->pending() == 0; }));
        EXPECT_EQ(client->queued(), 1u);
        EXPECT_TRUE(client->wasSent("colours", kRecord)) << "still on its way";
        if (i == 0) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].outcome, Outcome::queued);
            EXPECT_EQ(told[0].reason, "http_302");
            EXPECT_FALSE(told[0].message.empty());
        }
    }
    // The log says why each time.
    EXPECT_TRUE(world().log().contains("not sent yet (http_403"));
    EXPECT_TRUE(world().log().contains("not sent yet (bad_answer"));
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    EXPECT_EQ(http->count("POST", "/v1/runs"), cases.size() + 1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].outcome, Outcome::accepted);
    EXPECT_EQ(later[0].rank, 1);
    EXPECT_EQ(signUpsAt.size(), 1u) << "one player all along";
    EXPECT_TRUE(http->unmatched().empty());
}

TEST_F(LeaderboardOutboxTest, EachRefusalOfTheServersAPITakesTheRunOutAndSaysWhy) {
    struct Case {
        int status;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {400, "bad_request"},     {400, "bad_record"},      {413, "too_large"},     {422, "wrong_board"},
        {422, "unknown_version"}, {422, "replay_mismatch"}, {409, "duplicate_run"}, {422, "no_ticket"},
        {422, "bad_ticket"},      {409, "ticket_spent"},    {403, "banned"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        told.clear();
        http = std::make_shared<engine::ScriptedHttpClient>();
        makeClient();
        signUpAnswers();
        http->always("POST", "/v1/runs", Answer::json(c.status, refusalBody(c.reason)));
        submit();
        ASSERT_TRUE(stepUntil([&] { return !told.empty(); }));
        EXPECT_EQ(told[0].outcome, Outcome::refused);
        EXPECT_EQ(told[0].reason, c.reason);
        EXPECT_EQ(told[0].message, std::string("words for ") + c.reason);
        EXPECT_EQ(client->queued(), 0u);
        EXPECT_FALSE(client->wasSent("colours", kRecord)) << "the player may send it again";
        // What the server said of this record, for the Scores screen.
        EXPECT_EQ(client->refusalOf("colours", LeaderboardClient::digestOf(kRecord)), c.reason);
        EXPECT_FALSE(client->refusalOf("colours", LeaderboardClient::digestOf(kOtherRecord)));
        stepFor(10.0);
        EXPECT_EQ(http->count("POST", "/v1/runs"), 1u) << "not tried again";
    }
}

TEST_F(LeaderboardOutboxTest, ASignUpAnsweredByAnythingButTheServerKeepsEveryRunWaiting) {
    LeaderboardClient::Options o;
    o.retrySpread = 0.0;
    o.maxRetrySeconds = 4.0;
    makeClient({}, o);
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {302, "<html>moved</html>"},
             {307, ""},
             {401, "<html>Sign in to the Wi-Fi</html>"},
             {403, "<html>Forbidden</html>"},
             {404, "<html>Not Found</html>"},
             {200, "<html>portal</html>"},
             // A "player" whose token would end the header it goes into.
             {201, newPlayerBody(kPlayerId, "abc\r\nX-Evil: 1")},
         }) {
        http->once("POST", "/v1/players", Answer::json(status, body));
    }
    signUpAnswers();
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    submit();
    submit(kOtherRecord, "shapes");
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    EXPECT_EQ(http->count("POST", "/v1/players"), 8u);
    EXPECT_EQ(http->count("POST", "/v1/runs"), 2u) << "each run once";
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].outcome, Outcome::queued);
    EXPECT_EQ(later.size(), 2u);
    EXPECT_EQ(client->playerId(), kPlayerId);
    for (const auto& seen : http->requests()) {
        if (seen.path == "/v1/runs") {
            EXPECT_EQ(bearerOf(seen), "Bearer tokenOfAnn");
        }
    }
}

TEST_F(LeaderboardOutboxTest, ANameTheServerRefusesAtSignUpRefusesTheRunsWaitingForIt) {
    makeClient();
    http->always("POST", "/v1/players", Answer::json(400, refusalBody("bad_name")));
    submit();
    ASSERT_TRUE(stepUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].outcome, Outcome::refused);
    EXPECT_EQ(told[0].reason, "bad_name");
    EXPECT_EQ(client->queued(), 0u);
    EXPECT_FALSE(client->hasPlayer());
}

// A 401 to a run or a rename: the client asks the server whether it still
// knows the player, and keeps it unless the server itself says it does not.
TEST_F(LeaderboardOutboxTest, A401KeepsThePlayerUnlessTheServerSaysItIsUnknown) {
    const nlohmann::json known{{"player_id", kPlayerId}, {"name", "Ann"}};
    const std::vector<std::pair<int, std::string>> notSaid = {
        {200, known.dump()},                // the server knows it: the 401 was a proxy's
        {401, "<html>Unauthorized</html>"}, // a proxy's 401 to the question too
        {404, "<html>Not Found</html>"},    // a server without the question
        {401, refusalBody("unauthorized")}, // no "unknown_player"
        {200, nlohmann::json{{"player_id", kOtherPlayerId}}.dump()},
    };
    LeaderboardClient::Options o;
    o.retrySpread = 0.0;
    o.maxRetrySeconds = 4.0;
    makeClient({}, o);
    signUpAnswers();
    for (const auto& [status, body] : notSaid) {
        http->once("POST", "/v1/runs", Answer::json(401, "<html>Unauthorized</html>"));
        http->once("GET", "/v1/players/me", Answer::json(status, body));
    }
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    submit();
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    EXPECT_EQ(http->count("GET", "/v1/players/me"), notSaid.size());
    EXPECT_EQ(http->count("POST", "/v1/runs"), notSaid.size() + 1);
    EXPECT_EQ(signUpsAt.size(), 1u);
    EXPECT_EQ(client->playerId(), kPlayerId);
    for (const auto& seen : http->requests()) {
        if (seen.path == "/v1/players/me" || seen.path == "/v1/runs") {
            EXPECT_EQ(bearerOf(seen), "Bearer tokenOfAnn") << seen.path;
        }
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, Outcome::queued);
    EXPECT_EQ(told[0].reason, "unauthorized");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].outcome, Outcome::accepted);
}

TEST_F(LeaderboardOutboxTest, AServerThatNoLongerKnowsThePlayerGetsANewOneAndTheOldKeyIsKeptAside) {
    makeClient(data().string());
    client->setName("Ann");
    signUpAnswers();
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    submit();
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    // A rename meets a new database behind the same address.
    http->clear();
    http->always("PUT", "/v1/players/me", Answer::json(401, refusalBody("unauthorized")));
    http->always("GET", "/v1/players/me", Answer::json(401, refusalBody("unknown_player")));
    signUpsAt.clear();
    signUpAnswers(newPlayerBody(kOtherPlayerId, "tokenOfTheNewAnn", "Ann Lee"));
    http->always("POST", "/v1/runs", Answer::json(200, acceptedBody()));
    client->setName("Ann Lee");
    submit(kOtherRecord);
    ASSERT_TRUE(stepUntil([&] { return client->queued() == 0; }));
    EXPECT_EQ(client->playerId(), kOtherPlayerId);
    EXPECT_EQ(signUpsAt.size(), 1u);
    EXPECT_EQ(bearerOf(http->requests().back()), "Bearer tokenOfTheNewAnn");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].outcome, Outcome::accepted);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, LeaderboardClient::Notice::Kind::newPlayer);

    client->waitForFiles();
    const auto replaced = nlohmann::json::parse(readText(lbFile(LeaderboardFiles::kReplacedFile)));
    ASSERT_EQ(replaced["players"].size(), 1u);
    EXPECT_EQ(replaced["players"][0]["player_id"], kPlayerId);
    EXPECT_EQ(replaced["players"][0]["token"], "tokenOfAnn");
    EXPECT_EQ(replaced["players"][0]["server"], kServer);
    const auto players = nlohmann::json::parse(readText(lbFile(LeaderboardFiles::kPlayerFile)));
    EXPECT_EQ(players["servers"][kServer]["player_id"], kOtherPlayerId);
}

} // namespace
} // namespace glintway::test
