// The leaderboard client against a real glintway-server on a loopback port,
// through the real libcurl client: players, sends, the outbox across
// restarts and a server that comes and goes, refusals, reads, renames; and
// against a listener of the test's own that answers as proxies and portals
// do. The network's answers are waited for; the client's clock is the
// test's, moved on whenever nothing is in flight, so no retry waits for
// wall time.

#include "services/LeaderboardClient.hpp"

#include "contract/BoardName.hpp"
#include "contract/RunRecord.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "tests/LocalServer.hpp"
#include "tests/TestWorld.hpp"
#include "tests/server/Records.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace glintway {
namespace {

namespace fs = std::filesystem;
using Outcome = LeaderboardClient::Submission::Outcome;
using test::LocalServer;

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A socket listening on a free loopback port (set in `port`); -1 when none.
int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Real records of headless autoplay runs, made once for the whole suite.
const std::vector<RunRecord>& colourRuns() {
    static const std::vector<RunRecord> runs = server::test::Records::autoplay(4, 71, true, 12, 2);
    return runs;
}

// The client stepped as the game steps it, on the real HTTP client.
class PumpedClient : public engine::TestWorld {
protected:
    std::unique_ptr<LeaderboardClient> makeClient(const std::string& url, const fs::path& data) {
        LeaderboardClient::Options o;
        o.url = url;
        o.folder = data.string();
        o.firstRetrySeconds = 0.2;
        o.maxRetrySeconds = 1.0;
        o.retrySpread = 0.0;
        o.timeoutSeconds = 5.0;
        o.readRetrySeconds = 0.05;
        return std::make_unique<LeaderboardClient>(http, o);
    }

    // Steps the client as the game does (the HTTP stage, then its update)
    // until `done` holds. While a request is out the network is waited for
    // (at most `wallSeconds`); while none is, the client's clock moves on to
    // its next write, up to `clockSeconds` of it.
    bool pump(LeaderboardClient& c, const std::function<bool()>& done, double clockSeconds = 60.0,
              double wallLimit = 20.0) {
        const double wallEnd = wallSeconds() + wallLimit;
        const double clockEnd = clock + clockSeconds;
        while (wallSeconds() < wallEnd) {
            http->deliver();
            c.update(clock);
            c.waitForFiles();
            ++updates;
            if (done()) {
                return true;
            }
            if (http->pending() > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the network, not a retry
            } else if (clock >= clockEnd) {
                break;
            } else {
                clock = std::min(clockEnd, std::max(clock + 0.01, c.nextWriteAt()));
            }
        }
        return done();
    }
    // What is under way ends (answers in, nothing newly due).
    void settle(LeaderboardClient& c) {
        (void)pump(
            c, [&] { return http->pending() == 0; }, 0.0);
    }

    // Sends and waits for the first outcome.
    LeaderboardClient::Submission send(LeaderboardClient& c, const std::string& board, const RunRecord& r) {
        std::optional<LeaderboardClient::Submission> told;
        c.submit(board, r.toText().value(), [&](const LeaderboardClient::Submission& s) { told = s; });
        EXPECT_TRUE(pump(c, [&] { return told.has_value(); })) << "no outcome";
        return told.value_or(LeaderboardClient::Submission{});
    }

    fs::path data() const { return scratchFolder() / "data"; }

    std::shared_ptr<engine::HttpClient> http = std::make_shared<engine::CurlHttpClient>();
    double clock = 0.0;
    int updates = 0;
};

class LeaderboardClientTest : public PumpedClient {
protected:
    LeaderboardClientTest() { server.start(); }

    nlohmann::json board(const std::string& name) { return server.get("/v1/boards/" + name + "?limit=100"); }

    // The client's mechanics with the tests' own records, played without tickets.
    LocalServer server{{"--accept-unticketed"}};
};

TEST_F(LeaderboardClientTest, ARunIsAcceptedAndReadBackFromTheBoardThePlaceAndItsRecord) {
    auto c = makeClient(server.url(), data());
    c->setName("Ann");
    EXPECT_FALSE(c->hasPlayer()) << "no player is made before something is sent";
    const RunRecord& run = colourRuns()[0];
    const auto s = send(*c, "colours", run);
    ASSERT_EQ(s.outcome, Outcome::accepted) << s.reason << ": " << s.message;
    EXPECT_EQ(s.score, run.score);
    EXPECT_EQ(s.rank, 1);
    EXPECT_EQ(s.of, 1);
    EXPECT_FALSE(s.repeated);
    EXPECT_TRUE(c->hasPlayer());
    EXPECT_TRUE(c->wasSent("colours", run.toText().value()));
    EXPECT_FALSE(c->wasSent("shapes", run.toText().value()));
    EXPECT_EQ(c->queued(), 0u);

    std::optional<LeaderboardClient::Answer<LeaderboardClient::Board>> top;
    std::optional<LeaderboardClient::Answer<LeaderboardClient::Around>> place;
    c->board("colours", 10, 0, [&](const auto& a) { top = a; });
    c->around("colours", 0, [&](const auto& a) { place = a; });
    ASSERT_TRUE(pump(*c, [&] { return top && place; }));
    ASSERT_TRUE(top->ok());
    ASSERT_EQ(top->value->entries.size(), 1u);
    EXPECT_EQ(top->value->entries[0].name, "Ann");
    EXPECT_EQ(top->value->entries[0].score, run.score);
    EXPECT_EQ(top->value->entries[0].playerId, c->playerId());
    ASSERT_TRUE(place->ok());
    EXPECT_EQ(place->value->rank, 1);

    std::optional<LeaderboardClient::Answer<LeaderboardClient::Run>> back;
    c->run(top->value->entries[0].runId, [&](const auto& a) { back = a; });
    ASSERT_TRUE(pump(*c, [&] { return back.has_value(); }));
    ASSERT_TRUE(back->ok());
    EXPECT_EQ(RunRecord::fromText(back->value->record).value(), run);

    // A board that is not one, and a run id that is none, are not asked for.
    std::optional<LeaderboardClient::Answer<LeaderboardClient::Board>> bad;
    std::optional<LeaderboardClient::Answer<LeaderboardClient::Run>> noRun;
    c->board("../players", 10, 0, [&](const auto& a) { bad = a; });
    c->run("../../etc/passwd", [&](const auto& a) { noRun = a; });
    ASSERT_TRUE(pump(*c, [&] { return bad && noRun; }));
    EXPECT_FALSE(bad->ok());
    EXPECT_FALSE(noRun->ok());
}

TEST_F(LeaderboardClientTest, AWeeksBoardIsReadButTakesNoRunOfItsOwn) {
    auto c = makeClient(server.url(), data());
    c->setName("Ann");
    const RunRecord& run = colourRuns()[0];
    ASSERT_EQ(send(*c, "colours", run).outcome, Outcome::accepted);
    // The run counts on its week, which reads as any board does.
    const std::string week = "colours-week-" + BoardName::weekOf(std::chrono::system_clock::now());
    std::optional<LeaderboardClient::Answer<LeaderboardClient::Board>> top;
    c->board(week, 10, 0, [&](const auto& a) { top = a; });
    ASSERT_TRUE(pump(*c, [&] { return top.has_value(); }));
    ASSERT_TRUE(top->ok());
    ASSERT_EQ(top->value->entries.size(), 1u);
    EXPECT_EQ(top->value->entries[0].score, run.score);
    // Sent to the week itself: refused here, never asked of the server.
    const auto s = send(*c, week, colourRuns()[1]);
    EXPECT_EQ(s.outcome, Outcome::refused);
    EXPECT_EQ(s.reason, "wrong_board");
    EXPECT_EQ(c->queued(), 0u);
    settle(*c);
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="runs",status="422"})"), 0.0);
}

TEST_F(LeaderboardClientTest, TheTokenStaysInAFileOfThePlayersOwnAndOutOfTheLog) {
    auto c = makeClient(server.url(), data());
    ASSERT_EQ(send(*c, "colours", colourRuns()[0]).outcome, Outcome::accepted);
    const fs::path players = data() / "leaderboard" / "player.json";
    const auto saved = nlohmann::json::parse(readFile(players));
    const std::string token = saved["servers"][server.url()]["token"];
    ASSERT_EQ(token.size(), 43u);
    struct stat st {};
    ASSERT_EQ(::stat(players.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& e : world().log().entries()) {
        EXPECT_EQ(e.text.find(token), std::string::npos) << e.text;
    }
    // The next start is the same player.
    const std::string id = c->playerId();
    c.reset();
    auto again = makeClient(server.url(), data());
    EXPECT_EQ(again->playerId(), id);
}

TEST_F(LeaderboardClientTest, RunsSentOfflineWaitAndGoOnceWhenTheServerIsBackAcrossARestart) {
    const int port = server.port();
    server.stop();
    auto c = makeClient("http://127.0.0.1:" + std::to_string(port), data());
    const auto& runs = colourRuns();
    const auto first = send(*c, "colours", runs[0]);
    EXPECT_EQ(first.outcome, Outcome::queued);
    EXPECT_EQ(first.reason, "offline");
    const auto second = send(*c, "colours", runs[1]);
    EXPECT_EQ(second.outcome, Outcome::queued);
    EXPECT_EQ(c->queued(), 2u);
    EXPECT_TRUE(c->wasSent("colours", runs[1].toText().value())) << "queued counts as sent for the button";
    (void)pump(
        *c, [] { return false; }, 5.0);
    EXPECT_EQ(c->queued(), 2u);

    // The game ends while offline; the outbox is on disk.
    c.reset();
    auto restarted = makeClient("http://127.0.0.1:" + std::to_string(port), data());
    EXPECT_EQ(restarted->queued(), 2u);
    std::vector<LeaderboardClient::Submission> later;
    restarted->onLaterOutcome = [&](const LeaderboardClient::Submission& s) {
        later.push_back(s);
    };
    server.start(port);
    ASSERT_TRUE(pump(*restarted, [&] { return restarted->queued() == 0; }));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].outcome, Outcome::accepted);
    EXPECT_EQ(later[1].outcome, Outcome::accepted);
    // Each run once: two runs of one player, the better one on the board.
    settle(*restarted);
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="runs",status="200"})"), 2.0);
    const auto b = board("colours");
    ASSERT_EQ(b["entries"].size(), 1u);
    EXPECT_EQ(b["entries"][0]["score"], std::max(runs[0].score, runs[1].score));
    const auto outbox = nlohmann::json::parse(readFile(data() / "leaderboard" / "outbox.json"));
    EXPECT_TRUE(outbox["runs"].empty());
}

TEST_F(LeaderboardClientTest, ARunWhoseAnswerWasLostIsOneRunToTheServer) {
    auto c = makeClient(server.url(), data());
    const RunRecord& run = colourRuns()[2];
    ASSERT_EQ(send(*c, "colours", run).outcome, Outcome::accepted);
    c.reset();
    // As if the game had died after the server stored the run but before
    // its answer came: the run is still in the outbox at the next start.
    const fs::path file = data() / "leaderboard" / "outbox.json";
    auto outbox = nlohmann::json::parse(readFile(file));
    outbox["runs"].push_back(
        {{"server", server.url()}, {"board", "colours"}, {"record", run.toText().value()}});
    std::ofstream(file) << outbox.dump();
    auto again = makeClient(server.url(), data());
    std::optional<LeaderboardClient::Submission> later;
    again->onLaterOutcome = [&](const LeaderboardClient::Submission& s) {
        later = s;
    };
    ASSERT_TRUE(pump(*again, [&] { return later.has_value(); }));
    EXPECT_EQ(later->outcome, Outcome::accepted);
    EXPECT_TRUE(later->repeated);
    EXPECT_EQ(again->queued(), 0u);
    EXPECT_EQ(board("colours")["of"], 1);
}

TEST_F(LeaderboardClientTest, AForgedScoreIsRefusedWithTheServersReasonAndNotTriedAgain) {
    auto c = makeClient(server.url(), data());
    RunRecord forged = colourRuns()[0];
    forged.score += 5;
    const auto s = send(*c, "colours", forged);
    EXPECT_EQ(s.outcome, Outcome::refused);
    EXPECT_EQ(s.reason, "replay_mismatch");
    EXPECT_FALSE(s.message.empty());
    EXPECT_EQ(c->queued(), 0u);
    EXPECT_FALSE(c->wasSent("colours", forged.toText().value())) << "a refused run may be sent again";
    // A shape board takes no colour run.
    EXPECT_EQ(send(*c, "shapes", colourRuns()[0]).reason, "wrong_board");
    settle(*c);
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="runs",status="422"})"), 2.0);
    EXPECT_EQ(board("colours")["of"], 0);
}

TEST_F(LeaderboardClientTest, ANameTheServerRefusesRefusesTheRunSaying) {
    auto c = makeClient(server.url(), data());
    c->setName("Ann; DROP");
    const auto s = send(*c, "colours", colourRuns()[0]);
    EXPECT_EQ(s.outcome, Outcome::refused);
    EXPECT_EQ(s.reason, "bad_name");
    EXPECT_FALSE(c->hasPlayer());
    EXPECT_EQ(c->queued(), 0u);
}

TEST_F(LeaderboardClientTest, ARenameFollowsTheProfilesNameOnceThePlayerExists) {
    auto c = makeClient(server.url(), data());
    c->setName("Ann");
    ASSERT_EQ(send(*c, "colours", colourRuns()[0]).outcome, Outcome::accepted);
    c->setName("Ann Lee");
    ASSERT_TRUE(pump(*c, [&] { return c->serverName() == "Ann Lee"; }));
    EXPECT_EQ(board("colours")["entries"][0]["name"], "Ann Lee");
    // A name the server refuses is tried once, and the old one stays.
    c->setName("Ann!");
    (void)pump(
        *c, [] { return false; }, 5.0);
    EXPECT_EQ(c->serverName(), "Ann Lee");
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="players_me",status="400"})"), 1.0);
}

// A run sent after a rename goes behind the new name: with the server gone
// the sender still hears at once that it waits, and it goes when it is back.
TEST_F(LeaderboardClientTest, ARunWaitingBehindARenameOfflineIsToldItIsQueued) {
    auto c = makeClient(server.url(), data());
    c->setName("Ann");
    ASSERT_EQ(send(*c, "colours", colourRuns()[0]).outcome, Outcome::accepted);
    const int port = server.port();
    server.stop();
    c->setName("Ann Lee");
    const auto s = send(*c, "colours", colourRuns()[1]);
    EXPECT_EQ(s.outcome, Outcome::queued);
    EXPECT_EQ(s.reason, "offline");
    std::vector<LeaderboardClient::Submission> later;
    c->onLaterOutcome = [&](const LeaderboardClient::Submission& x) {
        later.push_back(x);
    };
    server.start(port);
    ASSERT_TRUE(pump(*c, [&] { return c->queued() == 0; }));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].outcome, Outcome::accepted);
    EXPECT_EQ(c->serverName(), "Ann Lee");
}

TEST_F(LeaderboardClientTest, AServerThatForgotThePlayerGetsANewOneAndTheOldKeyIsKeptAside) {
    auto c = makeClient(server.url(), data());
    ASSERT_EQ(send(*c, "colours", colourRuns()[0]).outcome, Outcome::accepted);
    const std::string first = c->playerId();
    const int port = server.port();
    server.kill();
    server.forgetEverything();
    server.start(port);
    const auto s = send(*c, "colours", colourRuns()[1]);
    ASSERT_EQ(s.outcome, Outcome::accepted) << s.reason;
    EXPECT_NE(c->playerId(), first);
    // It asked before it gave the first player up.
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="player_me",status="401"})"), 1.0);
    c->waitForFiles();
    const auto replaced =
        nlohmann::json::parse(readFile(data() / "leaderboard" / LeaderboardFiles::kReplacedFile));
    ASSERT_EQ(replaced["players"].size(), 1u);
    EXPECT_EQ(replaced["players"][0]["player_id"], first);
    EXPECT_EQ(replaced["players"][0]["token"].get<std::string>().size(), 43u);
}

TEST_F(LeaderboardClientTest, TheServerSaysWhetherATokenIsAPlayers) {
    auto c = makeClient(server.url(), data());
    ASSERT_EQ(send(*c, "colours", colourRuns()[0]).outcome, Outcome::accepted);
    c->waitForFiles();
    const auto saved = nlohmann::json::parse(readFile(data() / "leaderboard" / "player.json"));
    const std::string token = saved["servers"][server.url()]["token"];
    httplib::Client h("127.0.0.1", server.port());
    const auto known = h.Get("/v1/players/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
    EXPECT_EQ(nlohmann::json::parse(known->body)["player_id"], c->playerId());
    const auto unknown = h.Get("/v1/players/me", {{"Authorization", "Bearer " + std::string(43, 'A')}});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 401);
    EXPECT_EQ(nlohmann::json::parse(unknown->body)["error"], "unknown_player");
    const auto none = h.Get("/v1/players/me");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401);
    EXPECT_EQ(nlohmann::json::parse(none->body)["error"], "unauthorized");
}

TEST_F(LeaderboardClientTest, ADailyDayAndItsBoard) {
    auto c = makeClient(server.url(), data());
    std::optional<LeaderboardClient::Answer<LeaderboardClient::Daily>> day;
    c->daily([&](const auto& a) { day = a; });
    ASSERT_TRUE(pump(*c, [&] { return day.has_value(); }));
    ASSERT_TRUE(day->ok());
    EXPECT_EQ(day->value->board, "daily-" + day->value->date);
    EXPECT_EQ(day->value->mode, "colours");
    EXPECT_EQ(std::to_string(day->value->seed), server.get("/v1/daily")["seed"]);
    EXPECT_TRUE(BoardName::parse(day->value->board).has_value());
}

TEST_F(LeaderboardClientTest, AServerThatNeverAnswersTimesOutWhileTheGameGoesOn) {
    // A loopback listener that takes connections and says nothing.
    int port = 0;
    const int fd = listenOnLoopback(8, port);
    ASSERT_GE(fd, 0);

    LeaderboardClient::Options o;
    o.url = "http://127.0.0.1:" + std::to_string(port);
    o.timeoutSeconds = 0.5;
    o.readAttempts = 1;
    LeaderboardClient c(http, o);
    std::optional<LeaderboardClient::Answer<LeaderboardClient::Board>> top;
    c.board("colours", 10, 0, [&](const auto& a) { top = a; });
    const int before = updates;
    ASSERT_TRUE(pump(
        c, [&] { return top.has_value(); }, 10.0));
    ::close(fd);
    EXPECT_FALSE(top->ok());
    EXPECT_EQ(top->failure.kind, LeaderboardClient::Failure::Kind::offline);
    // The updates went on while the answer was awaited.
    EXPECT_GT(updates - before, 20);
}

TEST_F(LeaderboardClientTest, WritesPauseLongerAfterEachFailure) {
    // A listener that hangs up on every connection: each try fails at once.
    int port = 0;
    const int fd = listenOnLoopback(16, port);
    ASSERT_GE(fd, 0);
    std::atomic<int> tries{0};
    std::atomic<bool> stop{false};
    std::thread hangUp([&] {
        // Bounded: it ends with the test, or after its own deadline.
        const double end = wallSeconds() + 20.0;
        while (!stop && wallSeconds() < end) {
            timeval wait{0, 20000};
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(fd, &ready);
            if (::select(fd + 1, &ready, nullptr, nullptr, &wait) > 0) {
                const int conn = ::accept(fd, nullptr, nullptr);
                if (conn >= 0) {
                    ++tries;
                    ::close(conn);
                }
            }
        }
    });
    auto c = makeClient("http://127.0.0.1:" + std::to_string(port), data());
    const auto s = send(*c, "colours", colourRuns()[0]);
    EXPECT_EQ(s.outcome, Outcome::queued);
    // Pauses of 0.2, 0.4, 0.8 s, then the most, 1 s: tries at 0, 0.2, 0.6,
    // 1.4 and 2.4 s of the client's clock within its first three seconds,
    // never one per update.
    const double start = clock;
    (void)pump(
        *c, [&] { return clock >= start + 3.0 && http->pending() == 0; }, 3.0);
    stop = true;
    hangUp.join();
    ::close(fd);
    EXPECT_EQ(tries.load(), 5);
    EXPECT_GT(updates, tries.load());
    EXPECT_EQ(c->queued(), 1u);
}

TEST_F(LeaderboardClientTest, DamagedFilesAreSetAsideAndTheClientStartsAfresh) {
    fs::create_directories(data() / "leaderboard");
    std::ofstream(data() / "leaderboard" / "player.json") << "{ not json";
    std::ofstream(data() / "leaderboard" / "outbox.json") << R"({"version": "one"})";
    auto c = makeClient(server.url(), data());
    EXPECT_FALSE(c->hasPlayer());
    EXPECT_EQ(c->queued(), 0u);
    EXPECT_FALSE(fs::exists(data() / "leaderboard" / "player.json"));
    EXPECT_FALSE(fs::exists(data() / "leaderboard" / "outbox.json"));
    int aside = 0;
    for (const auto& e : fs::directory_iterator(data() / "leaderboard")) {
        aside += e.path().filename().string().find(".damaged-") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(aside, 2);
    EXPECT_EQ(send(*c, "colours", colourRuns()[0]).outcome, Outcome::accepted);
}

TEST_F(LeaderboardClientTest, WithoutAnAddressNothingIsSent) {
    auto c = makeClient("", data());
    EXPECT_FALSE(c->enabled());
    const auto s = send(*c, "colours", colourRuns()[0]);
    EXPECT_EQ(s.outcome, Outcome::refused);
    EXPECT_EQ(s.reason, "local_only");
    EXPECT_EQ(c->queued(), 0u);
    EXPECT_EQ(http->pending(), 0u);
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="players",status="201"})"), 0.0);
}

// A listener of the test's own on a loopback port, answering as what can
// stand between the game and its server does: redirects, a proxy's or a
// portal's 401, 403, 404 and 502 without the server's JSON, each once for
// every run and for the sign-up, then the server's own answers.
class ProxiedServer {
public:
    static constexpr const char* kId = "6f1c0000-0000-4000-8000-0000000000aa";
    static constexpr const char* kToken = "tokenOfTheOnePlayer0123456789abcdefghijklmn";

    ProxiedServer() {
        server_.Post("/v1/players", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(mutex_);
            if (!signUpScript_.empty()) {
                answer(res, signUpScript_.front());
                signUpScript_.erase(signUpScript_.begin());
                return;
            }
            ++madePlayers_;
            res.status = 201;
            res.set_content(nlohmann::json{{"player_id", kId}, {"token", kToken}, {"name", "Ann"}}.dump(),
                            "application/json");
        });
        server_.Post("/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(mutex_);
            tokens_.insert(req.get_header_value("Authorization"));
            const std::string record = nlohmann::json::parse(req.body, nullptr, false).value("record", "");
            auto script = runScripts_.try_emplace(record, kInBetween).first;
            if (!script->second.empty()) {
                answer(res, script->second.front());
                script->second.erase(script->second.begin());
                return;
            }
            ++accepted_[record];
            res.status = 200;
            res.set_content(nlohmann::json{{"status", "accepted"},
                                           {"run_id", "0381c33d-4ebd-4aea-bcbb-a594c5522a" +
                                                          std::to_string(10 + accepted_.size())},
                                           {"board", "colours"},
                                           {"score", 1},
                                           {"rank", 1},
                                           {"of", 1},
                                           {"best", 1},
                                           {"new_best", true}}
                                .dump(),
                            "application/json");
        });
        // The server itself knows the one player.
        server_.Get("/v1/players/me", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == std::string("Bearer ") + kToken) {
                res.set_content(nlohmann::json{{"player_id", kId}, {"name", "Ann"}}.dump(),
                                "application/json");
            } else {
                res.status = 401;
                res.set_content(R"({"error":"unknown_player","message":"no such player"})",
                                "application/json");
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: a connection waits until the loop takes it.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ProxiedServer() {
        server_.stop();
        thread_.join();
    }

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] int madePlayers() const {
        const std::lock_guard lock(mutex_);
        return madePlayers_;
    }
    [[nodiscard]] std::map<std::string, int> accepted() const {
        const std::lock_guard lock(mutex_);
        return accepted_;
    }
    [[nodiscard]] std::set<std::string> tokens() const {
        const std::lock_guard lock(mutex_);
        return tokens_;
    }

private:
    struct Scripted {
        int status;
        const char* body;
    };
    inline static const std::vector<Scripted> kInBetween = {
        {302, "<html>Moved</html>"},
        {307, ""},
        {401, "<html>Sign in to the Wi-Fi</html>"},
        {403, "<html>Forbidden</html>"},
        {404, "<html>Not Found</html>"},
        {502, "Bad Gateway"},
    };

    static void answer(httplib::Response& res, const Scripted& s) {
        res.status = s.status;
        if (s.status == 302 || s.status == 307) {
            res.set_header("Location", "https://portal.example.org/login");
        }
        res.set_content(s.body, "text/html");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Scripted> signUpScript_ = kInBetween;
    std::map<std::string, std::vector<Scripted>> runScripts_;
    std::map<std::string, int> accepted_;
    std::set<std::string> tokens_;
    int madePlayers_ = 0;
};

TEST_F(PumpedClient, RedirectsAndProxiesNeverDropARunNorChangeThePlayer) {
    ProxiedServer proxied;
    const std::vector<std::string> records = {"R1dSUgEAAAArunOne", "R1dSUgEAAAArunTwo",
                                              "R1dSUgEAAAArunThree"};
    {
        // Two runs sent, each told "not sent yet"; then the game is closed.
        auto first = makeClient(proxied.url(), data());
        first->setName("Ann");
        std::vector<LeaderboardClient::Submission> told;
        for (int i = 0; i < 2; ++i) {
            first->submit("colours", records[i], [&](const auto& s) { told.push_back(s); });
        }
        ASSERT_TRUE(pump(*first, [&] { return told.size() == 2; }));
        EXPECT_EQ(told[0].outcome, Outcome::queued);
        EXPECT_EQ(told[0].reason, "http_302");
        EXPECT_EQ(first->queued(), 2u);
    }
    // The next start shows them waiting; a third joins them.
    auto again = makeClient(proxied.url(), data());
    again->setName("Ann");
    std::vector<LeaderboardClient::Notice> notices;
    std::vector<LeaderboardClient::Submission> later;
    again->onNotice = [&](const auto& n) {
        notices.push_back(n);
    };
    again->onLaterOutcome = [&](const auto& s) {
        later.push_back(s);
    };
    EXPECT_EQ(again->queued(), 2u);
    std::vector<LeaderboardClient::Submission> told;
    again->submit("colours", records[2], [&](const auto& s) { told.push_back(s); });
    std::string id;
    ASSERT_TRUE(pump(
        *again,
        [&] {
            if (id.empty()) {
                id = again->playerId();
            }
            EXPECT_TRUE(id.empty() || again->playerId() == id) << "the player never changes";
            return again->queued() == 0;
        },
        600.0, 60.0));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].kind, LeaderboardClient::Notice::Kind::runsWaiting);
    EXPECT_EQ(notices[0].count, 2u);
    // Every run arrived exactly once, all from the one player.
    const auto accepted = proxied.accepted();
    ASSERT_EQ(accepted.size(), 3u);
    for (const std::string& r : records) {
        EXPECT_EQ(accepted.at(r), 1) << r;
    }
    EXPECT_EQ(proxied.madePlayers(), 1);
    EXPECT_EQ(proxied.tokens(), std::set<std::string>{std::string("Bearer ") + ProxiedServer::kToken});
    EXPECT_EQ(again->playerId(), ProxiedServer::kId);
    // The waiting runs' outcomes reached the player, the third's too.
    EXPECT_EQ(later.size(), 3u);
    for (const auto& s : later) {
        EXPECT_EQ(s.outcome, Outcome::accepted);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, Outcome::queued);
}

} // namespace
} // namespace glintway
