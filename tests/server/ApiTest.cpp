// The API's own behaviour over real HTTP: players, the daily seed, CORS,
// rate limits, metrics, the replay queue and shutting down.
#include "RunningServer.hpp"
#include "contract/Identifiers.hpp"

#include "contract/BoardName.hpp"
#include "contract/GameVersion.hpp"
#include "server/ApiRequest.hpp"
#include "server/Crypto.hpp"
#include "server/DailySeed.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <unistd.h>

namespace glintway::server::test {
namespace {

using nlohmann::json;

// Builds a record whose parts are fixed except for the seed, so tests that post several runs give
// each its own seed to keep them distinct. No verifier used here plays the inputs: a replay is
// either held by the gate or taken at its word, so score and steps only have to look plausible
// together.
RunRecord sampleRecord(std::uint64_t seed) {
    RunRecord r;
    r.gameVersion = std::string(GameVersion::current());
    r.seed = seed;
    r.inputs = {{120, RunRecord::InputKind::press}};
    r.score = 3;
    // Steps enough for any score the tests give it (RunPlausibility).
    r.steps = 9000;
    return r;
}

// The record travels in its text form as one JSON string, not as a nested object; dump() escapes
// whatever the text holds.
std::string runBody(const std::string& board, const RunRecord& record) {
    return json{{"board", board}, {"record", record.toText().value()}}.dump();
}

// Holds every replay until opened; then answers "mismatch".
class Gate {
public:
    // The returned function captures this, so the gate has to outlive the server whose pool calls
    // it. It ignores the record and the limits.
    VerifierPool::Verify verify() {
        return [this](const RunRecord&, const RunVerifier::Limits&) {
            std::unique_lock lock(mutex_);
            // Counted and announced under the mutex before the wait, so a test that sees the count
            // knows a worker has taken the run out of the queue.
            ++entered_;
            changed_.notify_all();
            // Waiting releases the mutex, so other replays can enter and open() can get in. Once
            // open_ is true, later calls pass straight through.
            changed_.wait(lock, [&] { return open_; });
            RunVerifier::Result r;
            r.outcome = RunVerifier::Result::Outcome::mismatch;
            r.reason = "held";
            return r;
        };
    }
    // n is a total since the gate was made, not the number held now, because entered_ never goes
    // down. A replay that entered before this call counts too.
    void waitForEntered(int n) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= n; }));
    }
    // Nothing closes the gate again, so a run still queued at this moment is answered as soon as a
    // worker reaches it.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    ~Gate() { open(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

TEST(ApiTest, APlayerGetsAnIdAndATokenAndRenamesWithIt) {
    RunningServer running(RunningServer::testOptions(), noReplayExpected());
    auto client = running.client();
    // Spaces around the name are dropped, while the inner space and the non-ASCII letters must
    // come back unchanged.
    const auto res = client.Post("/v1/players", R"({"name": "  Zoë 李  "})", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201);
    // The reply carries the token in the clear, so no cache may keep it.
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    const auto p = json::parse(res->body);
    EXPECT_TRUE(Identifiers::isId(p["player_id"].get<std::string>()));
    EXPECT_EQ(p["token"].get<std::string>().size(), 43u);
    EXPECT_EQ(p["name"], "Zoë 李");

    // Only the token's hash is kept.
    ASSERT_TRUE(
        running.server().store().playerByTokenHash(Crypto::sha256Hex(p["token"].get<std::string>())).value());
    // The raw token as a lookup key would find the player if the token itself had been stored.
    EXPECT_FALSE(running.server().store().playerByTokenHash(p["token"].get<std::string>()).value());

    // The path names no player: the bearer token alone says who is renamed.
    const auto renamed =
        client.Put("/v1/players/me", bearer(p["token"]), R"({"name": "Ann-Marie_2.0"})", "application/json");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->status, 200);
    EXPECT_EQ(json::parse(renamed->body)["name"], "Ann-Marie_2.0");
    // Read back from the store, so a rename that was only echoed in the reply would fail. The same
    // token still finds the player, so renaming leaves the token valid.
    EXPECT_EQ(running.server()
                  .store()
                  .playerByTokenHash(Crypto::sha256Hex(p["token"].get<std::string>()))
                  .value()
                  ->name,
              "Ann-Marie_2.0");

    const auto other = makePlayer(client, "Other");
    EXPECT_NE(other["player_id"], p["player_id"]);
    EXPECT_NE(other["token"], p["token"]);
}

TEST(ApiTest, TheDailySeedIsTheSameForEveryoneAndForEveryProcessOnTheDatabase) {
    // Kept outside the block because the second server starts from the same options, with only the
    // database changed.
    auto options = RunningServer::testOptions();
    std::string file;
    json first;
    std::string secondSeed;
    {
        RunningServer running(options, noReplayExpected());
        auto client = running.client();
        const auto a = client.Get("/v1/daily");
        const auto b = client.Get("/v1/daily");
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->status, 200);
        first = json::parse(a->body);
        EXPECT_EQ(json::parse(b->body), first);
        // The expected date comes from the fixed day, not the real clock, so running the test
        // across midnight changes nothing.
        const std::string today = BoardName::dateOf(fixedDay());
        EXPECT_EQ(first["date"], today);
        EXPECT_EQ(first["board"], "daily-" + today);
        EXPECT_EQ(first["mode"], "colours");
        // The seed is sent as decimal text, which keeps every digit of a 64-bit value for readers
        // that hold JSON numbers as doubles, exact only up to 2^53.
        EXPECT_EQ(first["seed"], std::to_string(running.server().daily().seedOf(today)));
        // Another day, another seed.
        EXPECT_NE(running.server().daily().seedOf(today), running.server().daily().seedOf("2031-01-01"));
        // A second process on the same file gets the same secret.
        options.db = running.dbFile();
        // Built while the first server is still running, so both have the file open at once. It is
        // asked directly, without a request.
        LeaderboardServer second(options, noReplayExpected(), fixedClock());
        secondSeed = std::to_string(second.daily().seedOf(today));
    }
    EXPECT_EQ(secondSeed, first["seed"]);
    // Another database has another secret.
    RunningServer elsewhere(RunningServer::testOptions(), noReplayExpected());
    auto client = elsewhere.client();
    // Both servers are on the same fixed day, so only a different secret can make the seeds
    // differ.
    EXPECT_NE(json::parse(client.Get("/v1/daily")->body)["seed"], first["seed"]);
}

TEST(ApiTest, CorsAnswersTheConfiguredOriginsOnly) {
    auto options = RunningServer::testOptions();
    // Two origins, because the header can name only one: the server has to pick the one that
    // asked, not send the list or the first entry.
    options.corsOrigins = {"http://127.0.0.1:8080", "https://play.glintway.example"};
    RunningServer running(options, noReplayExpected());
    auto client = running.client();

    const auto allowed = client.Get("/v1/daily", {{"Origin", "https://play.glintway.example"}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "https://play.glintway.example");
    // The answer depends on the asking origin, so without Vary a shared cache could hand one
    // origin's header to another.
    EXPECT_EQ(allowed->get_header_value("Vary"), "Origin");

    const auto other = client.Get("/v1/daily", {{"Origin", "https://evil.example"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // The request itself still succeeds. Leaving out the header is what makes a browser keep the
    // reply from the page.
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

    // A browser asks this before a cross-origin request with an Authorization header, and sends no
    // token with the question, so it has to be answered without one.
    const auto preflight = client.Options("/v1/runs", {{"Origin", "http://127.0.0.1:8080"},
                                                       {"Access-Control-Request-Method", "POST"},
                                                       {"Access-Control-Request-Headers", "authorization"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
    // Searched for, not compared, so the server may allow further headers and methods.
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
              std::string::npos);
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
}

TEST(ApiTest, RateLimitsPerAddressPerTokenAndForSignups) {
    struct Case {
        const char* what;
        // Points at the one rule this case tightens, so the same loop body serves all three
        // limiters while the other rules keep their test values.
        RateLimiter::Rule ServerOptions::*rule;
    };
    for (const auto& c : {Case{"address", &ServerOptions::perAddress},
                          Case{"token", &ServerOptions::perToken}, Case{"signup", &ServerOptions::signups}}) {
        auto options = RunningServer::testOptions();
        // A bucket of 3 refilled at 0.01 a second needs 100 s to gain one request, so the fourth
        // finds it empty even on a slow machine.
        options.*c.rule = {0.01, 3.0};
        RunningServer running(options, noReplayExpected());
        auto client = running.client();
        // Each case spends its bucket on what it limits.
        auto request = [&, token = std::string()]() mutable {
            if (std::string(c.what) == "token") {
                if (token.empty()) {
                    token = makePlayer(client, "T")["token"];
                }
                return client.Put("/v1/players/me", bearer(token), R"({"name": "T"})", "application/json");
            }
            if (std::string(c.what) == "signup") {
                return client.Post("/v1/players", R"({"name": "S"})", "application/json");
            }
            return client.Get("/v1/daily");
        };
        for (int i = 0; i < 3; ++i) {
            const auto ok = request();
            ASSERT_TRUE(ok);
            // Signing up answers 201 and the others 200, so the check is for success of either
            // kind.
            EXPECT_LT(ok->status, 300) << c.what << " request " << i;
        }
        const auto limited = request();
        ASSERT_TRUE(limited);
        EXPECT_EQ(limited->status, 429) << c.what;
        EXPECT_EQ(json::parse(limited->body)["error"], "rate_limited") << c.what;
        // atoi gives 0 for a missing header, so this also proves that the header is there.
        EXPECT_GE(std::atoi(limited->get_header_value("Retry-After").c_str()), 1) << c.what;
        // The health probe of a load balancer is never limited.
        const auto health = client.Get("/healthz");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200) << health->body;
        EXPECT_EQ(json::parse(health->body)["store"], "sqlite");
    }
}

TEST(ApiTest, AFullReplayQueueAnswers503WithRetryAfterAndStopLetsRequestsInFlightFinish) {
    auto options = RunningServer::testOptions();
    // One worker and one place in the queue make the smallest pool that can be full: one run held,
    // one waiting, and the third has nowhere to go.
    options.verifyWorkers = 1;
    options.verifyQueue = 1;
    // About the queue alone: runs without tickets, as old clients send them.
    options.acceptUnticketed = true;
    // Declared before the server so that it is destroyed after it: the pool's worker calls into
    // the gate.
    Gate gate;
    RunningServer running(options, gate.verify());
    auto client = running.client();
    const std::string token = makePlayer(client, "Q")["token"];

    auto send = [&](std::uint64_t seed) {
        // The post blocks until the gate opens, so it needs a thread of its own. A deferred launch
        // would not send anything before get().
        return std::async(std::launch::async, [&, seed] {
            // A client of its own, since the shared one must stay free for the third run while
            // these two are blocked.
            auto c = running.client();
            auto res =
                c.Post("/v1/runs", bearer(token), runBody("colours", sampleRecord(seed)), "application/json");
            // A lost answer becomes status 0 with a message, so the later comparison fails
            // readably instead of reading an empty result.
            return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string("no answer"));
        });
    };
    auto first = send(1); // in the worker
    // The worker must hold the first run before the second is sent, or the first could still fill
    // the only place and the second be refused.
    gate.waitForEntered(1);
    auto second = send(2); // waiting in the queue
    // Without this wait the third run could take the free place ahead of the second and then block
    // this thread, with nobody left to open the gate.
    ASSERT_TRUE(running.server().verifier().waitUntilWaiting(1, std::chrono::seconds(10)));
    const auto third =
        client.Post("/v1/runs", bearer(token), runBody("colours", sampleRecord(3)), "application/json");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 503);
    EXPECT_EQ(json::parse(third->body)["error"], "busy");
    EXPECT_EQ(third->get_header_value("Retry-After"), "1");

    // Stop while two runs are in flight: both still get their answer.
    auto stopped = std::async(std::launch::async, [&] { running.stop(); });
    // The gate opens only after stopping has begun, so both answers are really given by a server
    // on its way down.
    ASSERT_TRUE(running.server().http().waitUntilStopping(std::chrono::seconds(10)));
    gate.open();
    const auto a = first.get();
    const auto b = second.get();
    // 422 with the gate's mismatch shows that the replay was carried through, not cut off by the
    // stop.
    EXPECT_EQ(a.first, 422) << a.second;
    EXPECT_EQ(json::parse(a.second)["error"], "replay_mismatch");
    EXPECT_EQ(b.first, 422) << b.second;
    stopped.get();
    // Only the third run was turned away as busy. The counters can still be read because stopping
    // leaves the server object alive.
    EXPECT_EQ(running.server().metrics().rejections("busy"), 1u);
}

// A verifier that takes every run at its word.
VerifierPool::Verify trusting() {
    return [](const RunRecord& r, const RunVerifier::Limits&) {
        RunVerifier::Result result;
        result.outcome = RunVerifier::Result::Outcome::matches;
        result.score = r.score;
        result.steps = r.steps;
        return result;
    };
}

TEST(ApiTest, BoardsArePagedByCursorLookedUpByPlayersAndCountedByWeek) {
    // About boards: runs without tickets (TrustTest has those).
    auto options = RunningServer::testOptions();
    options.acceptUnticketed = true;
    RunningServer running(options, trusting());
    auto client = running.client();
    std::vector<json> players;
    for (int i = 0; i < 7; ++i) {
        players.push_back(makePlayer(client, fmt::format("P{}", i)));
        RunRecord r = sampleRecord(500 + static_cast<std::uint64_t>(i));
        // The scores come out as 10, 9, 8, 10, 9, 8, 10, so the board has ties at every level and
        // paging has to cope with equal scores on either side of a page's edge.
        r.score = 10 - i % 3;
        const auto res = client.Post("/v1/runs", bearer(players.back()["token"]), runBody("colours", r),
                                     "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const auto reply = json::parse(res->body);
        // The run counts on its week (the server's clock: 2027-W10).
        EXPECT_EQ(reply["week"]["board"], "colours-week-2027-W10");
        // Both boards hold exactly the same runs so far, so the ranks must agree.
        EXPECT_EQ(reply["week"]["rank"], reply["rank"]);
    }
    // By offset, then on by cursor: the whole board once, ranks in order.
    auto first = json::parse(client.Get("/v1/boards/colours?limit=3")->body);
    EXPECT_EQ(first["offset"], 0);
    std::vector<json> entries(first["entries"].begin(), first["entries"].end());
    // Seven entries do not fit in a page of 3, so next is a string here. It would be null on a
    // last page.
    std::string next = first["next"];
    while (true) {
        const auto res = client.Get(fmt::format("/v1/boards/colours?limit=3&after={}", next));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const auto page = json::parse(res->body);
        // A page reached by cursor continues after an entry and does not claim a position counted
        // from the top.
        EXPECT_FALSE(page.contains("offset"));
        entries.insert(entries.end(), page["entries"].begin(), page["entries"].end());
        // A null cursor marks the last page: the pages hold 3, 3 and 1 entries, so the loop asks
        // twice.
        if (page["next"].is_null()) {
            break;
        }
        next = page["next"];
    }
    ASSERT_EQ(entries.size(), 7u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Ties still get ranks of their own, 1 to 7. An entry skipped or repeated between pages
        // would break the sequence.
        EXPECT_EQ(entries[i]["rank"], i + 1);
    }
    EXPECT_EQ(json::parse(client.Get("/v1/boards/colours-week-2027-W10?limit=100")->body)["entries"].size(),
              7u);
    // A friends list: those on the board, best first, with their ranks.
    const std::string ids = fmt::format("{},{},{}", std::string(players[5]["player_id"]),
                                        std::string(players[0]["player_id"]), Crypto::randomId());
    const auto friends = json::parse(client.Get(fmt::format("/v1/boards/colours/players?ids={}", ids))->body);
    ASSERT_EQ(friends["entries"].size(), 2u);
    // Counts the whole board, not the two entries returned.
    EXPECT_EQ(friends["of"], 7);
    for (const auto& e : friends["entries"]) {
        // The rank is checked against another route, so the two ways of working it out have to
        // agree.
        const auto around = json::parse(
            client.Get(fmt::format("/v1/boards/colours/around/{}?n=0", std::string(e["player_id"])))->body);
        EXPECT_EQ(around["rank"], e["rank"]);
    }
    const auto week = json::parse(client.Get("/v1/weekly")->body);
    EXPECT_EQ(week["week"], "2027-W10");
    EXPECT_EQ(week["boards"]["shapes"], "shapes-week-2027-W10");
    // ISO weeks start on Monday and week 1 of 2027 starts on 4 January; nine weeks later is 8
    // March.
    EXPECT_EQ(week["starts_at"], "2027-03-08T00:00:00Z");
    // What a page may not be asked with.
    for (const char* bad : {"/v1/boards/colours?after=nonsense",
                            "/v1/boards/colours?after=AAAAAAAAAAA&offset=3", "/v1/boards/colours/players",
                            "/v1/boards/colours/players?ids=1,2", "/v1/boards/colours?limit=%zz"}) {
        const auto res = client.Get(bad);
        ASSERT_TRUE(res) << bad;
        EXPECT_EQ(res->status, 400) << bad << ": " << res->body;
    }
    // A page kept in memory gives way at once to a run this process stored.
    ASSERT_EQ(json::parse(client.Get("/v1/boards/colours?limit=1")->body)["entries"][0]["score"], 10);
    const auto leader = makePlayer(client, "Leader");
    RunRecord best = sampleRecord(777);
    best.score = 50;
    ASSERT_EQ(client.Post("/v1/runs", bearer(leader["token"]), runBody("colours", best), "application/json")
                  ->status,
              200);
    const auto top = json::parse(client.Get("/v1/boards/colours?limit=1")->body);
    EXPECT_EQ(top["entries"][0]["player_id"], leader["player_id"]);
    // The seven players and the new leader. An old page would still say 7.
    EXPECT_EQ(top["of"], 8);
    // A run sent to a week is refused: weeks are fed by their all-time board.
    const auto direct = client.Post("/v1/runs", bearer(players[0]["token"]),
                                    runBody("colours-week-2027-W10", sampleRecord(999)), "application/json");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->status, 422);
    EXPECT_EQ(json::parse(direct->body)["error"], "wrong_board");
    // Nor is a ticket handed out for one: a run on a colours ticket counts on its week.
    const auto weekTicket = client.Post("/v1/tickets", bearer(players[0]["token"]),
                                        json{{"board", "colours-week-2027-W10"}}.dump(), "application/json");
    ASSERT_TRUE(weekTicket);
    EXPECT_EQ(weekTicket->status, 422) << weekTicket->body;
    EXPECT_EQ(json::parse(weekTicket->body)["error"], "wrong_board");
}

TEST(ApiTest, MetricsCountRequestsRejectionsAndReplays) {
    RunningServer running(RunningServer::testOptions(), noReplayExpected());
    auto client = running.client();
    // These only require that an answer came; which status each one got is checked through the
    // counters below.
    ASSERT_TRUE(client.Get("/v1/daily"));
    ASSERT_TRUE(client.Get("/v1/boards/colours"));
    ASSERT_TRUE(client.Get("/v1/boards/nowhere"));
    // Sent without a token, so it is refused as unauthorized and no replay is started.
    ASSERT_TRUE(client.Post("/v1/runs", "{}", "application/json"));
    const auto res = client.Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4");
    const std::string& m = res->body;
    // The board route was asked twice, once with 200 and once with 404. Histogram buckets are
    // cumulative, so the +Inf bucket counts both.
    for (const char* line : {"glintway_http_requests_total{route=\"daily\",status=\"200\"} 1",
                             "glintway_http_requests_total{route=\"board\",status=\"404\"} 1",
                             "glintway_rejections_total{reason=\"unauthorized\"} 1",
                             "glintway_rejections_total{reason=\"not_found\"} 1",
                             "glintway_http_request_seconds_bucket{route=\"board\",le=\"+Inf\"} 2",
                             "# TYPE glintway_verification_seconds histogram", "glintway_verify_workers 2"}) {
        EXPECT_NE(m.find(line), std::string::npos) << line << "\n" << m;
    }
}

TEST(ApiTest, ServesHttpsWithItsOwnCertificate) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("glintway-tls-{}", ::getpid());
    std::filesystem::create_directories(dir);
    const std::string key = (dir / "key.pem").string();
    const std::string cert = (dir / "cert.pem").string();
    // The key has no passphrase, so the server can load it unattended. The address is in
    // subjectAltName because the client connects by IP and checks the certificate against it.
    const std::string command = fmt::format(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '{}' -out '{}' 2>/dev/null",
        key, cert);
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl (scripts/setup installs it)";
    auto options = RunningServer::testOptions();
    options.cert = cert;
    options.key = key;
    {
        // The block stops this server before the failing start is tried and the folder is removed.
        RunningServer running(options, noReplayExpected());
        EXPECT_EQ(running.server().url().rfind("https://127.0.0.1:", 0), 0u);
        httplib::SSLClient tls("127.0.0.1", running.port());
        // A self-signed certificate is its own authority, so naming it here lets verification stay
        // on.
        tls.set_ca_cert_path(cert.c_str());
        tls.enable_server_certificate_verification(true);
        tls.set_connection_timeout(5);
        const auto res = tls.Get("/healthz");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        // Plain HTTP to the HTTPS port gets no answer.
        httplib::Client plain("127.0.0.1", running.port());
        // Bounds the wait, as the server may simply stay silent on bytes that are no TLS
        // handshake.
        plain.set_read_timeout(2);
        const auto none = plain.Get("/healthz");
        EXPECT_TRUE(!none || none->status >= 400);
    }
    // A key that does not exist stops the start with a clear error.
    options.key = (dir / "missing.pem").string();
    // Inside the folder, so whatever the failed start leaves behind is removed with it.
    options.db = (dir / "db").string();
    EXPECT_THROW(LeaderboardServer(options, noReplayExpected()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace glintway::server::test
