// The leaderboard client against a real glintway-server on a loopback port,
// through the real libcurl client: players, sends, the outbox across
// restarts and a server that comes and goes, refusals, reads, renames.

#include "services/LeaderboardClient.hpp"

#include "contract/RunRecord.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "tests/LocalServer.hpp"
#include "tests/TestWorld.hpp"
#include "tests/server/Records.hpp"

#include <gtest/gtest.h>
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
#include <memory>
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

class LeaderboardClientTest : public engine::TestWorld {
protected:
    LeaderboardClientTest() { server.start(); }

    std::unique_ptr<LeaderboardClient> makeClient(const std::string& url, const fs::path& data) {
        LeaderboardClient::Options o;
        o.url = url;
        o.folder = data.string();
        o.firstRetrySeconds = 0.2;
        o.maxRetrySeconds = 1.0;
        o.timeoutSeconds = 5.0;
        o.readRetrySeconds = 0.05;
        return std::make_unique<LeaderboardClient>(http, o);
    }

    // Updates the client (as the game's step does) until `done` holds or
    // `seconds` of wall time pass; counts the updates.
    bool pump(LeaderboardClient& c, const std::function<bool()>& done, double seconds = 20.0) {
        const double end = wallSeconds() + seconds;
        while (wallSeconds() < end) {
            c.update(wallSeconds());
            ++updates;
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // Sends and waits for the first outcome.
    LeaderboardClient::Submission send(LeaderboardClient& c, const std::string& board, const RunRecord& r) {
        std::optional<LeaderboardClient::Submission> told;
        c.submit(board, r.toText().value(), [&](const LeaderboardClient::Submission& s) { told = s; });
        EXPECT_TRUE(pump(c, [&] { return told.has_value(); })) << "no outcome";
        return told.value_or(LeaderboardClient::Submission{});
    }

    nlohmann::json board(const std::string& name) { return server.get("/v1/boards/" + name + "?limit=100"); }

    fs::path data() const { return scratchFolder() / "data"; }

    LocalServer server;
    std::shared_ptr<engine::HttpClient> http = std::make_shared<engine::CurlHttpClient>();
    int updates = 0;
};

TEST(LeaderboardUrl, HttpsAnywhereAndPlainHttpOnlyOnThisMachine) {
    struct Case {
        const char* url;
        const char* normal; // nullptr: refused
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"https://leaderboard.example.org", "https://leaderboard.example.org"},
        {"HTTPS://Leaderboard.Example.org:8443/glintway/", "https://leaderboard.example.org:8443/glintway"},
        {"http://127.0.0.1:8390", "http://127.0.0.1:8390"},
        {"http://127.8.9.10:1/", "http://127.8.9.10:1"},
        {"http://localhost:8390", "http://localhost:8390"},
        {"http://[::1]:8390", "http://[::1]:8390"},
        {"http://leaderboard.example.org", nullptr},
        {"http://127.0.0.1.example.org", nullptr},
        {"http://128.0.0.1:8390", nullptr},
        {"http://127.0.0.256", nullptr},
        {"http://10.0.0.1", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"file:///etc/passwd", nullptr},
        {"https://", nullptr},
        {"https://ann:secret@leaderboard.example.org", nullptr},
        {"https://leaderboard.example.org/?board=colours", nullptr},
        {"https://leaderboard.example.org#top", nullptr},
        {"https://leader board.example.org", nullptr},
        {"https://leaderboard.example.org:0", nullptr},
        {"https://leaderboard.example.org:99999", nullptr},
        {"https://leaderboard.example.org:", nullptr},
        {"https://lead\xC3\xA9rboard.example.org", nullptr},
        {"127.0.0.1:8390", nullptr},
    };
    for (const Case& c : cases) {
        std::string normal;
        std::string why;
        const bool ok = LeaderboardClient::checkUrl(c.url, normal, why);
        EXPECT_EQ(ok, c.normal != nullptr) << c.url << ": " << why;
        if (ok && c.normal != nullptr) {
            EXPECT_EQ(normal, c.normal) << c.url;
        } else {
            EXPECT_FALSE(why.empty()) << c.url;
        }
    }
}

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
        *c, [] { return false; }, 0.5);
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
    (void)pump(
        *restarted, [] { return false; }, 0.5);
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
    (void)pump(
        *c, [] { return false; }, 0.5);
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
        *c, [] { return false; }, 1.0);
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

TEST_F(LeaderboardClientTest, AServerThatForgotThePlayerGetsANewOneAndTheRun) {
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
    EXPECT_TRUE(LeaderboardClient::isBoardName(day->value->board));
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
    // Pauses of 0.2, 0.4, 0.8 s, then the most, 1 s (give or take a fifth):
    // within three seconds about five tries, never one per update.
    (void)pump(
        *c, [] { return false; }, 3.0);
    stop = true;
    hangUp.join();
    ::close(fd);
    EXPECT_GE(tries.load(), 3);
    EXPECT_LE(tries.load(), 8);
    EXPECT_EQ(c->queued(), 1u);
}

TEST_F(LeaderboardClientTest, DamagedFilesAreSetAsideAndTheClientStartsAfresh) {
    fs::create_directories(data() / "leaderboard");
    std::ofstream(data() / "leaderboard" / "player.json") << "{ not json";
    std::ofstream(data() / "leaderboard" / "outbox.json") << R"({"version": "one"})";
    auto c = makeClient(server.url(), data());
    EXPECT_FALSE(c->hasPlayer());
    EXPECT_EQ(c->queued(), 0u);
    EXPECT_TRUE(fs::exists(data() / "leaderboard" / "player.json.damaged"));
    EXPECT_TRUE(fs::exists(data() / "leaderboard" / "outbox.json.damaged"));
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

} // namespace
} // namespace glintway
