// Ranked runs, the game's side: a run is played on the ticket the client
// keeps ahead (its seed, the ticket in its record) and sent with it; a run
// without one starts at once all the same, says it is unranked and is never
// sent; what the server says of a run (held, an unknown version, a ticket
// that is no good) is said in the player's words; the autoplayer's runs are
// marked; --send plays each run on a ticket and ends its line with the
// outcome. First on scripted answers and the headless clock, then end to
// end with a real glintway-server (those that send are skipped while the
// server hands out no tickets).

#include "LeaderboardScene.hpp"
#include "ScriptedLeaderboard.hpp"

#include "app/HeadlessRunner.hpp"
#include "app/RunArchive.hpp"
#include "app/Texts.hpp"
#include "game/ScoreManager.hpp"
#include "tests/LocalServer.hpp"
#include "verify/RunVerifier.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace glintway::apptest {
namespace {

using Answer = engine::ScriptedHttpClient::Answer;
using test::LocalServer;

// Frames (1/60 s) within which Play starts a run: the track laid from the
// ticket's seed, never a wait for the network.
constexpr int kAtOnce = 30;

class RankedRuns : public LeaderboardScene {
protected:
    // Play, then steps until the run is on; the frames it took.
    int play(bool colours = true) {
        click(colours ? scene.core.playColorButton : scene.core.playShapeButton);
        int frames = 1;
        for (; frames < 600 && game().gameState != State::game; ++frames) {
            step();
        }
        return frames;
    }

    // A run the hand plays from the menu to its game over, missing after `points`.
    RunRecord playToTheEnd(std::int32_t points, bool colours = true) {
        auto& hand = world().createObject("Hand").addComponent<HumanHand>();
        hand.missAfter = points;
        hand.seed = ++hands;
        EXPECT_LT(play(colours), kAtOnce);
        EXPECT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
        world().destroy(hand.gameObject());
        return game().runRecord();
    }

    void backToMenu() {
        EXPECT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 600));
        click(scene.core.menuButton);
        waitForMenu();
    }

    std::string sendHint() {
        step(2);
        const engine::GameObject* hint = world().find("SendHint");
        return hint != nullptr && hint->activeInHierarchy() ? hint->getComponent<engine::Text>()->text
                                                            : std::string();
    }
};

// --- Scripted answers ----------------------------------------------------------------------------

class ScriptedRankedRunsTest : public RankedRuns {
protected:
    ScriptedRankedRunsTest() {
        http = scripted;
        realNetwork = false;
    }

    void start(const std::string& lang = "en") {
        GlintwayScene::Options o = noAds();
        o.runsFolder = (data() / "runs").string();
        o.leaderboardUrl = ScriptedLeaderboard::kUrl;
        o.http = http;
        restart(o, ":memory:", lang);
        waitForMenu();
    }

    // The records sent to POST /v1/runs, decoded.
    std::vector<RunRecord> recordsSent() const {
        std::vector<RunRecord> out;
        for (const auto& seen : scripted->requests()) {
            if (seen.request.method == "POST" && seen.path == "/v1/runs") {
                const auto body = nlohmann::json::parse(seen.request.body);
                out.push_back(RunRecord::fromText(body["record"].get<std::string>()).value());
            }
        }
        return out;
    }

    std::shared_ptr<engine::ScriptedHttpClient> scripted = std::make_shared<engine::ScriptedHttpClient>();
    ScriptedLeaderboard server{scripted};
};

TEST_F(ScriptedRankedRunsTest, ARunOnTheTicketInHandIsPlayedOnItsSeedAndSentWithIt) {
    server.answerAll();
    scripted->always("POST", "/v1/runs", Answer::json(200, ScriptedLeaderboard::accepted(1, 1)));
    start();
    // In the menu the client keeps a ticket ahead for each board the player may play next.
    waitForTicket("colours");
    ASSERT_TRUE(stepReal([&] { return server.handed.size() == 3u; }));
    EXPECT_EQ(server.handed[0].board, "colours");
    EXPECT_EQ(server.handed[1].board, "shapes");
    EXPECT_EQ(server.handed[2].board, scene.daily->boardOfToday());
    const ScriptedLeaderboard::Handed ticket = *server.lastFor("colours");

    const RunRecord record = playToTheEnd(2);
    EXPECT_EQ(record.seed, ticket.seed);
    EXPECT_EQ(record.ticket, ticket.ticket);
    EXPECT_FALSE(record.autoplayed) << "a hand's run";
    EXPECT_TRUE(RunVerifier::replay(record).matches()) << "a ticket's track is a track like any";
    EXPECT_FALSE(scene.daily->tag->activeInHierarchy()) << "a ranked run wears no tag";
    // The next run's ticket comes while the game-over panel shows.
    ASSERT_TRUE(stepReal([&] { return server.handed.size() == 4u; }));
    EXPECT_EQ(server.handed.back().board, "colours");
    EXPECT_TRUE(client()->hasTicket("colours"));

    backToMenu();
    openScores();
    EXPECT_EQ(sendScore(), 0) << shownMessage();
    EXPECT_EQ(shownMessage(), Texts::format("upload_accepted", {"1", "1"}));
    const auto sent = recordsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], record) << "the kept record, ticket and all";
    EXPECT_TRUE(scripted->unmatched().empty());
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(ScriptedRankedRunsTest, WithTheServerDownAtPlayTheRunStartsAtOnceSaysItIsUnrankedAndIsNeverSent) {
    scripted->always("", "/v1/*", Answer::none("Connection refused"));
    start();
    waitForTicket("colours");
    EXPECT_EQ(client()->ticketFailure("colours"), "offline");
    auto& hand = world().createObject("Hand").addComponent<HumanHand>();
    hand.missAfter = 1;
    EXPECT_LT(play(), kAtOnce) << "Play never waits for the network";
    step();
    ASSERT_TRUE(scene.daily->tag->activeInHierarchy());
    EXPECT_EQ(scene.daily->tagText->text, Texts::get("run_tag_unranked"));
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    world().destroy(hand.gameObject());
    EXPECT_TRUE(game().runRecord().ticket.empty());
    EXPECT_TRUE(scene.daily->tag->activeInHierarchy()) << "on the game-over panel too";
    const RunRecord unranked = game().runRecord();
    backToMenu();
    EXPECT_EQ(RunArchive(data() / "runs").best(RunRecord::Mode::colours)->score, unranked.score)
        << "kept on the device";

    // The server comes back: tickets come, the unranked run stays where it is.
    scripted->clear();
    server.answerAll();
    scripted->always("POST", "/v1/runs", Answer::json(200, ScriptedLeaderboard::accepted(1, 1)));
    ASSERT_TRUE(stepReal([&] { return client()->hasTicket("colours"); }, 60.0));
    openScores();
    EXPECT_FALSE(model().toSend());
    EXPECT_TRUE(model().onlyUnranked());
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    EXPECT_EQ(sendHint(), Texts::get("send_unranked_run_hint"));
    // Send asked for all the same (a key, say) sends nothing.
    scene.upload->Ask();
    scene.upload->Confirm();
    stepSeconds(5.0);
    EXPECT_EQ(scripted->count("POST", "/v1/runs"), 0u);
    closeUpload();
    click(scene.scoresScreen.backButton);
    step(30);
    waitForMenu();
    // A ranked run after it is the one sent; the unranked stays the best kept.
    playToTheEnd(0);
    backToMenu();
    openScores();
    ASSERT_TRUE(model().toSend());
    EXPECT_FALSE(model().toSend()->record.ticket.empty());
    EXPECT_EQ(sendScore(), 0) << shownMessage();
    ASSERT_EQ(recordsSent().size(), 1u);
    EXPECT_FALSE(recordsSent()[0].ticket.empty());
}

TEST_F(ScriptedRankedRunsTest, APlayWhileTheTicketIsStillOnItsWayIsUnrankedAndTheTicketWaitsForTheNext) {
    server.answerAll(60 * 4 * 10); // ten seconds of steps a ticket
    start();
    ASSERT_TRUE(stepReal([&] { return scripted->count("POST", "/v1/tickets") == 1u; }));
    EXPECT_LT(play(), kAtOnce);
    EXPECT_TRUE(game().runRecord().ticket.empty());
    game().requestMenu();
    waitForMenu();
    ASSERT_TRUE(stepReal([&] { return client()->hasTicket("colours"); }, 60.0));
    EXPECT_LT(play(), kAtOnce);
    EXPECT_EQ(game().runRecord().ticket, server.lastFor("colours")->ticket);
    EXPECT_EQ(game().trackSeed(), server.lastFor("colours")->seed);
}

// What the server says of a run sent, in the window and then beside Send.
struct Said {
    const char* name;
    int status;
    std::string body;
    const char* window; // the text's id in the window ...
    const char* inside; // ... or, for "Not accepted: ...", the reason's
    std::int32_t type;  // the window's kind
    const char* hint;   // beside Send afterwards: its text's id (the window's line when empty)
    bool sendAgain;     // Send offered again
    friend void PrintTo(const Said& s, std::ostream* os) { *os << s.name; }
};

class OutcomeWordsTest : public ScriptedRankedRunsTest,
                         public ::testing::WithParamInterface<std::tuple<const char*, Said>> {};

TEST_P(OutcomeWordsTest, TheWindowAndTheScoresScreenSayItInThePlayersWords) {
    const auto& [lang, said] = GetParam();
    server.answerAll();
    scripted->always("POST", "/v1/runs", Answer::json(said.status, said.body));
    start(lang);
    waitForTicket("colours");
    playToTheEnd(0);
    backToMenu();
    openScores();
    EXPECT_EQ(sendScore(), said.type);
    const std::string words = said.inside[0] != '\0' ? Texts::format(said.window, {Texts::get(said.inside)})
                                                     : Texts::get(said.window);
    EXPECT_EQ(shownMessage(), words);
    EXPECT_NE(words.find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(words.find('_'), std::string::npos) << "words, not a text's id: " << words;
    closeUpload();
    EXPECT_EQ(scene.scoresScreen.sendButton->interactable, said.sendAgain);
    EXPECT_EQ(sendHint(), said.hint[0] != '\0' ? Texts::get(said.hint) : words);
}

const Said kSaid[] = {
    {"Held", 202, ScriptedLeaderboard::held(), "upload_held", "", 1, "sent_held_hint", false},
    {"UnknownVersion", 422, ScriptedLeaderboard::refusal("unknown_version"), "upload_update_game", "", 2, "",
     false},
    {"TicketSpent", 409, ScriptedLeaderboard::refusal("ticket_spent"), "upload_refused",
     "reason_ticket_spent", 2, "", false},
    {"BadTicket", 422, ScriptedLeaderboard::refusal("bad_ticket"), "upload_refused", "reason_bad_ticket", 2,
     "", false},
    {"NoTicket", 422, ScriptedLeaderboard::refusal("no_ticket"), "upload_refused", "reason_no_ticket", 2, "",
     false},
    {"Banned", 403, ScriptedLeaderboard::refusal("banned"), "upload_refused", "reason_banned", 2, "", false},
};

INSTANTIATE_TEST_SUITE_P(InEachLanguage, OutcomeWordsTest,
                         ::testing::Combine(::testing::Values("en", "zh", "zh_tw"),
                                            ::testing::ValuesIn(kSaid)),
                         [](const auto& info) {
                             std::string lang = std::get<0>(info.param);
                             std::erase(lang, '_');
                             return lang + std::string(std::get<1>(info.param).name);
                         });

TEST_F(ScriptedRankedRunsTest, ARunSentTooSoonForItsLengthWaitsAndGoesAgainByItself) {
    server.answerAll();
    auto tooFast = Answer::json(422, ScriptedLeaderboard::refusal("too_fast"));
    tooFast.headers.emplace_back("retry-after", "3");
    scripted->once("POST", "/v1/runs", tooFast);
    scripted->always("POST", "/v1/runs", Answer::json(200, ScriptedLeaderboard::accepted(1, 1)));
    start();
    waitForTicket("colours");
    playToTheEnd(0);
    backToMenu();
    openScores();
    EXPECT_EQ(sendScore(), 1);
    EXPECT_EQ(shownMessage(), Texts::get("upload_too_fast"));
    closeUpload();
    ASSERT_TRUE(stepReal([&] { return client()->queued() == 0; }));
    EXPECT_EQ(scripted->count("POST", "/v1/runs"), 2u);
    step();
    EXPECT_EQ(scene.toasts->showing(), Texts::format("toast_run_sent", {"1", "1"}));
}

// Every reason the client knows has its words in every table.
TEST_F(ScriptedRankedRunsTest, EveryReasonHasItsWordsInEachLanguage) {
    for (const char* lang : {"en", "zh", "zh_tw"}) {
        start(lang);
        for (const UploadFlow::ReasonWords& w : UploadFlow::reasonWords()) {
            SCOPED_TRACE(std::string(lang) + ": " + std::string(w.reason));
            const std::string text = Texts::get(w.text);
            EXPECT_NE(text, w.text) << "no text for " << w.text;
            EXPECT_FALSE(text.empty());
        }
    }
}

TEST_F(ScriptedRankedRunsTest, TheDailyRunOnItsTicketStartsAtOnceRankedAndWithoutOneUnrankedOnTheDaysTrack) {
    server.answerAll();
    start();
    const std::string board = scene.daily->boardOfToday();
    ASSERT_TRUE(stepReal([&] { return client()->hasTicket(board); }));
    auto& hand = world().createObject("Hand").addComponent<HumanHand>();
    hand.missAfter = 0;
    const ScriptedLeaderboard::Handed ticket = *server.lastFor(board);
    // The next ticket of the day will be slow to come.
    scripted->clear();
    server.answerAll(60 * 4 * 30);
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, kAtOnce));
    EXPECT_EQ(game().trackSeed(), ScriptedLeaderboard::kDailySeed);
    EXPECT_EQ(game().runRecord().ticket, ticket.ticket);
    step();
    EXPECT_EQ(scene.daily->tagText->text, Texts::get("daily_tag"));
    EXPECT_EQ(scene.daily->triesToday(), 1);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    backToMenu();
    EXPECT_TRUE(RunArchive(data() / "runs").bestDaily(DailyRun::today(), true).has_value());

    // The next try does not wait for it.
    ASSERT_FALSE(client()->hasTicket(board));
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, kAtOnce));
    EXPECT_EQ(game().trackSeed(), ScriptedLeaderboard::kDailySeed)
        << "the day's track, as the server said it";
    EXPECT_TRUE(game().runRecord().ticket.empty());
    step();
    EXPECT_EQ(scene.daily->tagText->text, Texts::get("daily_tag_unranked"));
    EXPECT_EQ(scene.daily->triesToday(), 2);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    world().destroy(hand.gameObject());
}

// --- The autoplayer, a tool ---------------------------------------------------------------------

TEST_F(ScriptedRankedRunsTest, TheGamesAutoplayerMarksTheRunsItPlaysInTheWindowAndHeadless) {
    // The game's --autoplay (the window's scene).
    GlintwayScene::Options o = noAds();
    o.autoplay = true;
    o.missAfter = 1;
    o.runs = 1;
    restart(o);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_TRUE(game().runRecord().autoplayed);
    EXPECT_TRUE(RunVerifier::replay(game().runRecord()).matches());

    // glintway --headless --autoplay: the whole game headless.
    HeadlessRunner::Options h;
    h.fullScene = true;
    h.ads = false;
    h.assetsPath = GLINTWAY_TEST_ASSET_DIR;
    h.runs = 2;
    h.seed = 5;
    h.missAfter = 0;
    h.missAfterMax = 2;
    for (const auto& r : HeadlessRunner(h).play()) {
        EXPECT_TRUE(r.record.autoplayed);
    }
    // The run core's autoplay, for test records, plays as a hand would record.
    h.fullScene = false;
    for (const auto& r : HeadlessRunner(h).play()) {
        EXPECT_FALSE(r.record.autoplayed);
    }
}

// --- glintway --headless --autoplay --send, on scripted answers -------------------------------------

HeadlessRunner::Options sendOptions(std::shared_ptr<engine::HttpClient> http, int runs) {
    HeadlessRunner::Options o;
    o.fullScene = true;
    o.ads = false;
    o.assetsPath = GLINTWAY_TEST_ASSET_DIR;
    o.runs = runs;
    o.seed = 7;
    o.missAfter = 0;
    o.missAfterMax = 1;
    o.send = true;
    o.leaderboardUrl = ScriptedLeaderboard::kUrl;
    o.http = std::move(http);
    o.sendWaitSeconds = 10.0;
    return o;
}

TEST_F(ScriptedRankedRunsTest, SendPlaysEachRunOnATicketOfItsOwnAndEndsItsLineWithTheOutcome) {
    server.answerAll();
    scripted->once("POST", "/v1/runs", Answer::json(200, ScriptedLeaderboard::accepted(3, 12)));
    scripted->once("POST", "/v1/runs", Answer::json(202, ScriptedLeaderboard::held()));
    scripted->once("POST", "/v1/runs", Answer::json(422, ScriptedLeaderboard::refusal("unknown_version")));
    scripted->once("POST", "/v1/runs", Answer::json(409, ScriptedLeaderboard::refusal("ticket_spent")));
    HeadlessRunner::Options o = sendOptions(scripted, 4);
    // The runs here need not wait for real time.
    o.sendClock = [t = 0.0]() mutable {
        return t += 1000.0;
    };
    const auto runs = HeadlessRunner(o).play();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].sent, "sent accepted #3 of 12");
    EXPECT_EQ(runs[1].sent, "sent held");
    EXPECT_EQ(runs[2].sent, "sent refused unknown_version");
    EXPECT_EQ(runs[3].sent, "sent refused ticket_spent");
    // Each on a ticket of its own, its seed the ticket's, marked as the autoplayer's.
    const auto sent = recordsSent();
    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i], runs[i].record);
        EXPECT_TRUE(sent[i].autoplayed);
        const auto handed = std::find_if(server.handed.begin(), server.handed.end(),
                                         [&](const auto& h) { return h.ticket == sent[i].ticket; });
        ASSERT_NE(handed, server.handed.end());
        EXPECT_EQ(handed->seed, sent[i].seed);
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(sent[j].ticket, sent[i].ticket);
        }
    }
}

TEST_F(ScriptedRankedRunsTest, SendSaysARunWithoutATicketIsUnrankedAndNotSentAndTheStatusIsOne) {
    scripted->always("POST", "/v1/players",
                     Answer::json(201, nlohmann::json{{"player_id", ScriptedLeaderboard::kPlayerId},
                                                      {"token", "tokenOfThePlayer"},
                                                      {"name", "Player"}}
                                           .dump()));
    // A server from before tickets.
    scripted->always("POST", "/v1/tickets", Answer::json(404, R"({"error": "not_found"})"));
    scripted->always("GET", "/v1/*", Answer::json(404, R"({"error": "not_found"})"));
    const CommandLine cl =
        CommandLine::parse({"--headless", "--autoplay", "--runs", "1", "--miss-after", "0", "--no-ads",
                            "--leaderboard", ScriptedLeaderboard::kUrl, "--send"});
    ::testing::internal::CaptureStdout();
    const int status = HeadlessRunner::main(cl, GLINTWAY_TEST_ASSET_DIR, scripted);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.starts_with("run 1 score 0 ")) << out;
    EXPECT_TRUE(out.ends_with(" unranked\n")) << out;
    EXPECT_EQ(scripted->count("POST", "/v1/runs"), 0u);
}

// --- End to end: the game and a real glintway-server --------------------------------------------------

class RealRankedRunsTest : public RankedRuns {
protected:
    RealRankedRunsTest() { server.start(); }
    LocalServer server;
};

TEST_F(RealRankedRunsTest, ARunOnAPrefetchedTicketIsSentAndAccepted) {
    startGame(server.url(), data());
    waitForMenu();
    waitForTicket("colours");
    ASSERT_TRUE(client()->hasTicket("colours"));
    const RunRecord record = playToTheEnd(2);
    EXPECT_FALSE(record.ticket.empty());
    backToMenu();
    openScores();
    ASSERT_EQ(sendScore(), 0) << shownMessage();
    EXPECT_EQ(shownMessage(), Texts::format("upload_accepted", {"1", "1"}));
    const auto board = server.get("/v1/boards/colours");
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["score"], record.score);
    const auto run = server.get("/v1/runs/" + board["entries"][0]["run_id"].get<std::string>());
    EXPECT_EQ(RunRecord::fromText(run["record"].get<std::string>()).value().ticket, record.ticket);
}

TEST_F(RealRankedRunsTest, WithTheServerDownAtPlayTheRunIsUnrankedSaysSoAndStaysOnTheDevice) {
    const int port = server.port();
    server.stop();
    startGame("http://127.0.0.1:" + std::to_string(port), data());
    waitForMenu();
    waitForTicket("colours");
    auto& hand = world().createObject("Hand").addComponent<HumanHand>();
    hand.missAfter = 1;
    EXPECT_LT(play(), kAtOnce);
    step();
    EXPECT_EQ(scene.daily->tagText->text, Texts::get("run_tag_unranked"));
    EXPECT_TRUE(scene.daily->tag->activeInHierarchy());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    world().destroy(hand.gameObject());
    EXPECT_TRUE(game().runRecord().ticket.empty());
    backToMenu();
    // The server is back: the run is still the device's alone.
    server.start(port);
    openScores();
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    EXPECT_EQ(sendHint(), Texts::get("send_unranked_run_hint"));
    stepReal([] { return false; }, 2.0);
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="runs",status="200"})"), 0.0);
    EXPECT_EQ(server.get("/v1/boards/colours")["of"], 0);
}

TEST_F(RealRankedRunsTest, ARunLeftWhileTheRunnerLandsThenPlayAgainIsARunTheServerReplaysAndTakes) {
    startGame(server.url(), data());
    waitForMenu();
    waitForTicket("colours");
    // Left through the pause menu during the landing's bounce.
    EXPECT_LT(play(), kAtOnce);
    step(3);
    click(scene.pauseScreen.pauseButton);
    click(scene.pauseScreen.menuButton);
    waitForMenu();
    waitForTicket("colours");
    // Played again at once, on the next ticket.
    const RunRecord record = playToTheEnd(2);
    EXPECT_FALSE(record.ticket.empty());
    ASSERT_TRUE(RunVerifier::replay(record).matches());
    backToMenu();
    openScores();
    ASSERT_EQ(sendScore(), 0) << shownMessage();
    EXPECT_EQ(server.get("/v1/boards/colours")["entries"][0]["score"], record.score);
}

TEST_F(RealRankedRunsTest, SendLinesEndWithTheServersOutcomeAndTheAutoplayersRunsAreHeld) {
    const CommandLine cl = CommandLine::parse({"--headless", "--autoplay", "--runs", "2", "--miss-after", "0",
                                               "--no-ads", "--leaderboard", server.url(), "--send"});
    ::testing::internal::CaptureStdout();
    const int status =
        HeadlessRunner::main(cl, GLINTWAY_TEST_ASSET_DIR, std::make_shared<engine::CurlHttpClient>());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        EXPECT_TRUE(line.starts_with("run " + std::to_string(n + 1) + " ")) << line;
        EXPECT_TRUE(line.ends_with(" sent held")) << line;
    }
    EXPECT_EQ(n, 2);
    EXPECT_EQ(server.get("/v1/boards/colours")["of"], 0) << "a held run is on no board";
}

} // namespace
} // namespace glintway::apptest
