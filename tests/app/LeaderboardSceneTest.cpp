// The whole game, headless, on the leaderboard: a real glintway-server
// (SQLite) on a free loopback port, the real libcurl client, and the game's
// own screens and buttons. Players send their best runs, read the boards on
// the Scores screen, watch runs, play the daily run, and go offline. Then
// the game's own telling of what the client has to say, on scripted
// answers and the headless clock: damaged files, runs that waited, a run
// a proxy kept from the server.

#include "LeaderboardScene.hpp"
#include "ScriptedLeaderboard.hpp"

#include "app/RunArchive.hpp"
#include "app/Texts.hpp"
#include "game/ScoreManager.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "platform/headless/ScriptedHttpClient.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "tests/LocalServer.hpp"
#include "tests/server/Records.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace glintway::apptest {
namespace {

namespace fs = std::filesystem;
using State = GameManager::GameState;
using test::LocalServer;

class LeaderboardSceneTest : public LeaderboardScene {
protected:
    // The server is up before each test body. Tests of an outage stop it themselves and start it
    // again on the port they noted.
    LeaderboardSceneTest() { server.start(); }

    nlohmann::json serverBoard(const std::string& board, int limit = 100) {
        return server.get("/v1/boards/" + board + "?limit=" + std::to_string(limit));
    }
    double acceptedRuns() {
        // Counts answers with status 200 on the runs route, so a run accepted twice would show up
        // as 2. The labels must match the server's metric text exactly.
        return server.metric(R"(glintway_http_requests_total{route="runs",status="200"})");
    }

    // The boards are seeded with the tests' own records, played without
    // tickets; the game's runs carry one and are checked by it.
    LocalServer server{{"--accept-unticketed"}};
};

// The tests that send runs: each run on a ticket of the server's.
class RankedLeaderboardSceneTest : public LeaderboardSceneTest {};

TEST_F(RankedLeaderboardSceneTest, TwentyPlayersSendTheirBestAndTheScoresScreenShowsTheServersBoard) {
    std::mt19937 misses(2026);
    std::vector<std::int32_t> bests;
    // Each player plays two runs and sends the best. The server takes a run
    // no sooner than it could have been played since its ticket, so a run
    // sent at once (the game here plays faster than real time) waits in the
    // outbox: the players all play first, and their runs go when their games
    // start again.
    for (int player = 0; player < 20; ++player) {
        SCOPED_TRACE(player);
        // Devices of their own: tracks of their own.
        randomSeed = 1000 + static_cast<std::uint64_t>(player);
        startGame(server.url(), data("p" + std::to_string(player)), "p" + std::to_string(player) + ".sqlite");
        // The better run is the last: a player holds two open tickets a
        // board, and the next run's ticket replaces the run before last's.
        const auto first = std::uniform_int_distribution<std::int32_t>(0, 3)(misses);
        const auto second = first + 1 + std::uniform_int_distribution<std::int32_t>(0, 2)(misses);
        playRun(first);
        playRun(second);
        bests.push_back(second);
        openScores();
        // The name is typed and, without OK, goes with the run.
        click(scene.scoresScreen.nameButton);
        ASSERT_TRUE(stepUntil([&] { return scene.nameKeyboard.keyboard->isVisible; }, 60));
        const std::string name = "P" + std::to_string(player);
        platform().typeText(name);
        step();
        // A tap beside the keyboard (on Send, under its shade) puts it away;
        // the name typed stays typed.
        platform().tap(
            engine::UiLayout::screenRect(scene.scoresScreen.sendButton->gameObject(), world().screenSize())
                .centre());
        step();
        ASSERT_TRUE(stepUntil([&] { return !scene.nameKeyboard.keyboard->gameObject().activeSelf(); }, 60));
        ASSERT_TRUE(scene.scoresScreen.sendButton->interactable);
        click(scene.scoresScreen.sendButton);
        step(20);
        click(scene.uploadDialog.yesButton);
        EXPECT_EQ(OvGlobals::playerName, name);
        // The new name goes first; the run waits for real time.
        ASSERT_TRUE(stepReal([&] { return client()->serverName() == name; }));
        EXPECT_EQ(
            RunArchive(data("p" + std::to_string(player)) / "runs").best(RunRecord::Mode::colours)->score,
            second);
    }
    std::string lastId;
    for (int player = 0; player < 20; ++player) {
        SCOPED_TRACE(player);
        randomSeed = 1000 + static_cast<std::uint64_t>(player);
        startGame(server.url(), data("p" + std::to_string(player)), "p" + std::to_string(player) + ".sqlite");
        ASSERT_TRUE(stepReal([&] { return client()->queued() == 0; }, 60.0));
        lastId = client()->playerId();
        const auto mine = server.get("/v1/boards/colours/around/" + lastId + "?n=0");
        ASSERT_EQ(mine["entries"].size(), 1u) << mine.dump();
        EXPECT_EQ(mine["entries"][0]["name"], "P" + std::to_string(player));
        EXPECT_EQ(mine["entries"][0]["score"], bests[static_cast<std::size_t>(player)]);
    }
    EXPECT_EQ(acceptedRuns(), 20.0);

    // The board as the last player's Scores screen has it is the server's.
    openScores();
    ASSERT_TRUE(stepReal([&] { return model().status() == Status::ready; }));
    const auto top = serverBoard("colours", 10);
    EXPECT_EQ(model().of(), 20);
    EXPECT_EQ(top["of"], 20);
    ASSERT_EQ(model().rows().size(), top["entries"].size());
    ASSERT_EQ(model().rows().size(), 10u);
    bool ownListed = false;
    for (std::size_t i = 0; i < model().rows().size(); ++i) {
        const ScoresModel::Row& row = model().rows()[i];
        const auto& entry = top["entries"][i];
        EXPECT_EQ(row.rank, entry["rank"]);
        EXPECT_EQ(row.name, entry["name"]);
        EXPECT_EQ(row.score, entry["score"]);
        EXPECT_EQ(row.runId, entry["run_id"]);
        EXPECT_EQ(row.own, entry["player_id"] == lastId);
        ownListed = ownListed || row.own;
    }
    const auto mine = server.get("/v1/boards/colours/around/" + lastId + "?n=0");
    if (ownListed) {
        EXPECT_FALSE(model().ownRow().has_value());
    } else {
        ASSERT_TRUE(model().ownRow().has_value());
        EXPECT_EQ(model().ownRow()->rank, mine["rank"]);
        EXPECT_TRUE(model().ownRow()->own);
    }
    // And the rows are drawn, a page at a time: rank, name and score of each.
    step(20);
    BoardView& view = *scene.scoresScreen.board;
    const auto perPage = static_cast<std::size_t>(view.rowsPerPage());
    ASSERT_EQ(view.pages(), static_cast<std::int32_t>((10 + perPage - 1) / perPage));
    EXPECT_FALSE(scene.scoresScreen.previousPageButton->interactable);
    for (std::size_t shown = 0; shown < 10;) {
        for (std::size_t slot = 0; slot < perPage && shown < 10; ++slot, ++shown) {
            ASSERT_TRUE(view.rows[slot].root->activeInHierarchy()) << shown;
            EXPECT_EQ(view.rows[slot].rank->text, std::to_string(model().rows()[shown].rank));
            EXPECT_EQ(view.rows[slot].name->text, model().rows()[shown].name);
            EXPECT_EQ(view.rows[slot].score->text, std::to_string(model().rows()[shown].score));
        }
        if (shown < 10) {
            click(scene.scoresScreen.nextPageButton);
        }
    }
    EXPECT_FALSE(scene.scoresScreen.nextPageButton->interactable) << "the last page";
    EXPECT_TRUE(scene.scoresScreen.previousPageButton->interactable);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(RankedLeaderboardSceneTest, ANewBestIsSentOnceAndTheNameFollowsToTheServer) {
    startGame(server.url(), data());
    playRun(3);
    openScores();
    EXPECT_EQ(scene.scoresScreen.bestText->text, "3");
    ASSERT_EQ(sendScore(), 0) << shownMessage();
    EXPECT_EQ(shownMessage(), Texts::format("upload_accepted", {"1", "1"}));
    EXPECT_EQ(OvGlobals::lastSendedScore, 3);
    step(2);
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    closeUpload();
    EXPECT_FALSE(scene.menu->uploadWindow->gameObject().activeSelf());
    // Back and in again: nothing new to send.
    click(scene.scoresScreen.backButton);
    step(30);
    openScores();
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    EXPECT_NE(world().find("SentHint"), nullptr) << "beat your best to send again";
    EXPECT_EQ(Sys::Load(), 0) << "the sent score keeps the profile's digests valid";
    ASSERT_EQ(model().rows().size(), 1u);
    EXPECT_TRUE(model().rows()[0].own);

    // A new name, with OK: the server's board follows.
    click(scene.scoresScreen.nameButton);
    ASSERT_TRUE(stepUntil([&] { return scene.nameKeyboard.keyboard->isVisible; }, 60));
    platform().typeText("Zed");
    step();
    click(scene.nameKeyboard.okButton);
    ASSERT_TRUE(stepReal([&] { return serverBoard("colours")["entries"][0]["name"] == "Zed"; }));
    EXPECT_EQ(acceptedRuns(), 1.0);
}

TEST_F(RankedLeaderboardSceneTest, OfflineRunsAreQueuedThenEachGoesOnceTheServerIsUp) {
    const int port = server.port();
    // Runs on tickets fetched while the server was there; then it goes.
    startGame(server.url(), data());
    playRun(3, true);
    playRun(2, false);
    server.stop();
    openScores();
    EXPECT_EQ(model().status(), Status::failed);
    // Offline, the board is the player's own runs, each watchable.
    ASSERT_FALSE(model().rows().empty());
    EXPECT_TRUE(model().rows().front().own);
    EXPECT_FALSE(model().rows().front().file.empty());
    EXPECT_EQ(sendScore(), 1);
    EXPECT_EQ(shownMessage(), Texts::get("upload_queued"));
    closeUpload();
    showTab(1);
    EXPECT_EQ(sendScore(), 1);
    closeUpload();
    step(2);
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable) << "a queued run is as good as sent";
    EXPECT_EQ(scene.leaderboard->client->queued(), 2u);

    // The game closes offline and starts again; then the server is back.
    startGame(urlOf(port), data());
    EXPECT_EQ(scene.leaderboard->client->queued(), 2u);
    server.start(port);
    ASSERT_TRUE(stepReal([&] { return scene.leaderboard->client->queued() == 0; }));
    stepSeconds(2.0);
    EXPECT_EQ(acceptedRuns(), 2.0) << "each run once";
    const auto colours = serverBoard("colours");
    const auto shapes = serverBoard("shapes");
    ASSERT_EQ(colours["entries"].size(), 1u);
    ASSERT_EQ(shapes["entries"].size(), 1u);
    EXPECT_EQ(colours["entries"][0]["score"], 3);
    EXPECT_EQ(shapes["entries"][0]["score"], 2);
    openScores();
    EXPECT_EQ(model().status(), Status::ready);
    EXPECT_FALSE(scene.scoresScreen.retryButton->gameObject().activeInHierarchy());
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(RankedLeaderboardSceneTest, ARefusedRunSaysWhyInWordsAndMaySendAgain) {
    startGame(server.url(), data());
    playRun(4);
    // The kept best, its score raised: a record the replay does not confirm.
    const fs::path best = data() / "runs" / RunArchive::bestFileName(RunRecord::Mode::colours);
    RunRecord forged = RunArchive::read(best).value();
    forged.score += 3;
    std::string error;
    ASSERT_TRUE(RunArchive::writeAtomically(best, forged.encode().value(), error)) << error;
    openScores();
    EXPECT_EQ(sendScore(), 2);
    EXPECT_EQ(shownMessage(), Texts::format("upload_refused", {Texts::get("reason_replay_mismatch")}));
    EXPECT_NE(shownMessage().find("does not replay"), std::string::npos);
    EXPECT_NE(shownMessage(), Texts::get("score_sent"));
    closeUpload();
    step(2);
    EXPECT_TRUE(scene.scoresScreen.sendButton->interactable) << "nothing was sent";
    EXPECT_EQ(OvGlobals::lastSendedScore, 0);
    EXPECT_EQ(serverBoard("colours")["of"], 0);
}

TEST_F(LeaderboardSceneTest, WatchingATopRunOfTheBoardReproducesItsScore) {
    // Three other players' runs on the board.
    const auto records = server::test::Records::autoplay(3, 303, true, 14, 3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        LeaderboardClient::Options o;
        o.url = server.url();
        LeaderboardClient other(http, o);
        other.setName("Other " + std::to_string(i));
        bool told = false;
        other.submit("colours", records[i].toText().value(), [&](const auto& s) {
            told = true;
            EXPECT_EQ(s.outcome, LeaderboardClient::Submission::Outcome::accepted) << s.reason;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!told && std::chrono::steady_clock::now() < end) {
            http->deliver();
            other.update(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(told);
    }
    startGame(server.url(), data());
    waitForMenu();
    openScores();
    ASSERT_EQ(model().status(), Status::ready);
    ASSERT_EQ(model().rows().size(), 3u);
    const std::int32_t top = model().rows()[0].score;
    EXPECT_GE(top, model().rows()[1].score);
    click(scene.scoresScreen.rowWatchButtons[0]);
    ASSERT_TRUE(stepReal([&] { return game().gameState == State::game; }));
    EXPECT_TRUE(game().isReplaying());
    EXPECT_FALSE(scene.scoresScreen.screen->gameObject().activeInHierarchy() && scene.menu->menuState != 0);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_EQ(scene.core.scoreManager->getScore(), top);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 0) << "watching is no game of the player's";
}

TEST_F(RankedLeaderboardSceneTest, TheDailyRunIsOnTheServersSeedCountsTriesAndGoesToItsDaysBoard) {
    const auto day = server.get("/v1/daily");
    const std::string date = day["date"];
    startGame(server.url(), data());
    waitForMenu();
    EXPECT_EQ(scene.daily->triesToday(), 0);
    waitForTicket("daily-" + date);
    ASSERT_TRUE(client()->hasTicket("daily-" + date));
    auto& steer = world().createObject("Steer").addComponent<HumanHand>();
    steer.missAfter = 2;
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepReal([&] { return game().gameState == State::game; }));
    EXPECT_EQ(std::to_string(game().trackSeed()), day["seed"]);
    EXPECT_TRUE(game().colorMode);
    EXPECT_EQ(scene.daily->triesToday(), 1);
    step();
    EXPECT_TRUE(scene.daily->tag->activeInHierarchy());
    EXPECT_EQ(scene.daily->tagText->text, Texts::get("daily_tag"));
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 240));
    world().destroy(steer.gameObject());
    click(scene.core.menuButton);
    waitForMenu();
    const RunArchive archive(data() / "runs");
    ASSERT_TRUE(archive.bestDaily(date, true).has_value());
    EXPECT_FALSE(archive.best(RunRecord::Mode::colours).has_value()) << "a daily run is no colours run";
    EXPECT_TRUE(archive.lastRuns().empty());
    // After it the menu's runs are on fresh tracks again.
    EXPECT_NE(std::to_string(game().trackSeed()), day["seed"]);

    openScores();
    showTab(2);
    EXPECT_EQ(model().board(), "daily-" + date);
    step(2);
    EXPECT_NE(scene.scoresScreen.board->status->text.find(date), std::string::npos)
        << scene.scoresScreen.board->status->text;
    EXPECT_EQ(sendScore(), 0) << shownMessage();
    closeUpload();
    const auto board = serverBoard("daily-" + date);
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["score"], 2);
    EXPECT_EQ(serverBoard("colours")["of"], 0);
    ASSERT_TRUE(stepReal([&] { return model().status() == Status::ready && model().rows().size() == 1; }));

    // Another try the same day is counted; "Play again" after it is the
    // day's next try, on the day's track.
    click(scene.scoresScreen.backButton);
    step(30);
    waitForTicket("daily-" + date);
    auto& again = world().createObject("Steer").addComponent<HumanHand>();
    again.missAfter = 1;
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepReal([&] { return game().gameState == State::game; }));
    EXPECT_EQ(scene.daily->triesToday(), 2);
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 240));
    click(scene.core.replayButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 600));
    step();
    EXPECT_EQ(std::to_string(game().trackSeed()), day["seed"]);
    EXPECT_TRUE(scene.daily->tag->activeInHierarchy());
    EXPECT_EQ(scene.daily->triesToday(), 3);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    world().destroy(again.gameObject());
    EXPECT_FALSE(RunArchive(data() / "runs").best(RunRecord::Mode::colours).has_value())
        << "kept as the day's, not as a colours run";
}

TEST_F(LeaderboardSceneTest, OfflineTheDailyRunIsOnTheDatesSeedAndUnranked) {
    startGame("", data());
    waitForMenu();
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.missAfter = 1;
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepReal([&] { return game().gameState == State::game; }));
    const std::string today = DailyRun::today();
    EXPECT_EQ(game().trackSeed(), DailyRun::offlineSeed(today));
    step();
    EXPECT_EQ(scene.daily->tagText->text, Texts::get("daily_tag_unranked"));
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 240));
    world().destroy(steer.gameObject());
    click(scene.core.menuButton);
    waitForMenu();
    EXPECT_TRUE(RunArchive(data() / "runs").bestDaily(today, false).has_value());
    openScores();
    showTab(2);
    EXPECT_EQ(model().status(), Status::local);
    ASSERT_EQ(model().rows().size(), 1u);
    EXPECT_TRUE(model().rows()[0].unranked);
    step(2);
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    EXPECT_NE(world().find("SendHint"), nullptr);
    // The same date gives the same track on every device.
    EXPECT_EQ(DailyRun::offlineSeed("2026-12-24"), DailyRun::offlineSeed("2026-12-24"));
    EXPECT_NE(DailyRun::offlineSeed("2026-12-24"), DailyRun::offlineSeed("2026-12-25"));
}

TEST_F(LeaderboardSceneTest, WithoutAServerTheScoresScreenListsTheOwnRunsEachWatchable) {
    startGame("", data());
    playRun(2);
    playRun(5);
    playRun(3);
    playRun(1, false);
    openScores();
    EXPECT_EQ(model().status(), Status::local);
    ASSERT_EQ(model().rows().size(), 3u);
    EXPECT_EQ(model().rows()[0].score, 5);
    EXPECT_EQ(model().rows()[1].score, 3);
    EXPECT_EQ(model().rows()[2].score, 2);
    step(2);
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    ASSERT_NE(world().find("SendHint"), nullptr);
    EXPECT_EQ(scene.scoresScreen.board->status->text, Texts::get("board_local"));
    showTab(1);
    ASSERT_EQ(model().rows().size(), 1u);
    EXPECT_EQ(model().rows()[0].score, 1);
    showTab(0);
    click(scene.scoresScreen.rowWatchButtons[1]);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 300));
    EXPECT_TRUE(game().isReplaying());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_EQ(scene.core.scoreManager->getScore(), 3);
    EXPECT_EQ(http->pending(), 0u);
    EXPECT_EQ(server.metric(R"(glintway_http_requests_total{route="board",status="200"})"), 0.0);
}

TEST_F(LeaderboardSceneTest, TheBoardShowsLoadingThenAFailureWithTryAgainThenTheBoardNeverAnEmptyPanel) {
    const int port = server.port();
    server.stop();
    startGame(urlOf(port), data());
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    EXPECT_EQ(model().status(), Status::loading);
    step();
    EXPECT_TRUE(scene.scoresScreen.board->middle->gameObject().activeInHierarchy());
    EXPECT_EQ(scene.scoresScreen.board->middle->text, Texts::get("board_loading"));
    ASSERT_TRUE(stepReal([&] { return model().status() == Status::failed; }));
    step(20);
    EXPECT_TRUE(scene.scoresScreen.retryButton->gameObject().activeInHierarchy());
    EXPECT_TRUE(scene.scoresScreen.board->middle->gameObject().activeInHierarchy());
    EXPECT_EQ(scene.scoresScreen.board->middle->text, Texts::get("board_failed"));
    server.start(port);
    click(scene.scoresScreen.retryButton);
    ASSERT_TRUE(stepReal([&] { return model().status() == Status::ready; }));
    step();
    EXPECT_FALSE(scene.scoresScreen.retryButton->gameObject().activeInHierarchy());
    EXPECT_TRUE(scene.scoresScreen.board->middle->gameObject().activeInHierarchy());
    EXPECT_EQ(scene.scoresScreen.board->middle->text, Texts::get("board_empty"));
}

// --- What the client has to tell, on scripted answers -------------------------------------------

using Answer = engine::ScriptedHttpClient::Answer;
constexpr const char* kScriptedServer = ScriptedLeaderboard::kUrl;

class ScriptedLeaderboardSceneTest : public LeaderboardScene {
protected:
    ScriptedLeaderboardSceneTest() {
        http = scripted;
        realNetwork = false;
        answerReadsAndSignUps();
    }

    // The Scores screen's reads (an empty board), the day, sign-ups and run tickets.
    void answerReadsAndSignUps() { server.answerAll(); }

    static std::string accepted(int rank, int of) { return ScriptedLeaderboard::accepted(rank, of); }

    std::string toast() { return scene.toasts->showing(); }

    std::shared_ptr<engine::ScriptedHttpClient> scripted = std::make_shared<engine::ScriptedHttpClient>();
    ScriptedLeaderboard server{scripted};
};

TEST_F(ScriptedLeaderboardSceneTest, ADamagedOutboxIsSetAsideAndThePlayerToldAsTheGameStarts) {
    fs::create_directories(data() / "leaderboard");
    std::ofstream(data() / "leaderboard" / "outbox.json") << "{ half an outbox";
    startGame(kScriptedServer, data());
    step();
    EXPECT_EQ(toast(), Texts::format("toast_leaderboard_file_set_aside", {"outbox.json"}));
    waitForMenu();
    EXPECT_FALSE(fs::exists(data() / "leaderboard" / "outbox.json"));
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(ScriptedLeaderboardSceneTest, ARunAProxyKeptFromTheServerIsNotSentYetThenGoesAndThePlayerHears) {
    startGame(kScriptedServer, data());
    playRun(3);
    scripted->once("POST", "/v1/runs", Answer::json(403, "<html>Forbidden</html>"));
    scripted->always("POST", "/v1/runs", Answer::json(200, accepted(1, 1)));
    openScores();
    EXPECT_EQ(sendScore(), 1);
    EXPECT_EQ(shownMessage(), Texts::format("upload_not_sent", {"HTTP 403"}));
    closeUpload();
    EXPECT_EQ(scene.leaderboard->client->queued(), 1u);
    // It goes by itself after its pause (game seconds of the headless clock).
    ASSERT_TRUE(stepReal([&] { return scene.leaderboard->client->queued() == 0; }));
    step();
    EXPECT_EQ(toast(), Texts::format("toast_run_sent", {"1", "1"}));
    EXPECT_EQ(scripted->count("POST", "/v1/runs"), 2u);
    EXPECT_TRUE(scripted->unmatched().empty());
}

TEST_F(ScriptedLeaderboardSceneTest, RunsOfAnEarlierSessionAreShownAtTheStartAndTheirOutcomeToldLater) {
    scripted->always("POST", "/v1/runs", Answer::json(503, R"({"error": "busy", "message": "busy"})"));
    startGame(kScriptedServer, data());
    playRun(2);
    playRun(4, false);
    openScores();
    EXPECT_EQ(sendScore(), 1);
    closeUpload();
    showTab(1);
    EXPECT_EQ(sendScore(), 1);
    closeUpload();
    // The game closes with both waiting, and starts again.
    scripted->clear();
    answerReadsAndSignUps();
    // A server a second of steps away: the player sees them waiting first.
    scripted->always("POST", "/v1/runs", Answer::json(200, accepted(2, 9), 240));
    startGame(kScriptedServer, data());
    step();
    EXPECT_EQ(toast(), Texts::format("toast_leaderboard_runs_waiting", {"2"}));
    ASSERT_TRUE(stepReal([&] { return scene.leaderboard->client->queued() == 0; }));
    step();
    EXPECT_EQ(toast(), Texts::format("toast_run_sent", {"2", "9"}));
}

} // namespace
} // namespace glintway::apptest
