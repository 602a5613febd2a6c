// Watching runs of the leaderboard, headless, on a real glintway-server
// (SQLite) on a loopback port through the real libcurl client: from the
// board's row to the run's panel and back to the same board, and a run link
// opening the game on that run, shared with its link.
#include "SceneFixture.hpp"

#include "app/BoardView.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/ShareSheet.hpp"
#include "game/AutoPlayer.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "tests/LocalServer.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace glintway::apptest {
namespace {

namespace fs = std::filesystem;
using State = GameManager::GameState;
using Status = ScoresModel::Status;

// A share sheet that notes what it was handed, as a clipboard would.
class RecordingShareSheet final : public engine::ShareSheet {
public:
    std::string shared;
    Outcome share(const std::string& title, const std::string& url) override {
        (void)title;
        shared = url;
        return Outcome::copied;
    }
};

class WatchFlowTest : public SceneTest {
protected:
    WatchFlowTest() {
        server.start();
        engine::ShareSheet::install(sheet);
    }
    ~WatchFlowTest() override { engine::ShareSheet::install(nullptr); }

    void startGame(const fs::path& data, const std::string& watch = "") {
        GlintwayScene::Options o = noAds();
        o.runsFolder = (data / "runs").string();
        o.leaderboardUrl = server.url();
        o.leaderboardFolder = data.string();
        o.http = http;
        o.watchRunId = watch;
        restart(o);
    }
    // Steps while real time passes for the network; false after `seconds`.
    bool stepReal(const std::function<bool()>& done, double seconds = 30.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) {
                return true;
            }
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    void playAndSend(std::int32_t points) {
        waitForMenu();
        auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
        steer.pressPlay = false;
        steer.missAfter = points;
        click(scene.core.playColorButton);
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 240));
        world().destroy(steer.gameObject());
        click(scene.core.menuButton);
        waitForMenu();
        openScores();
        click(scene.scoresScreen.sendButton);
        step(20);
        click(scene.uploadDialog.yesButton);
        ASSERT_TRUE(stepReal([&] { return !scene.upload->sending(); }));
        step(20);
        click(scene.uploadDialog.okButton->gameObject().activeInHierarchy() ? scene.uploadDialog.okButton
                                                                            : scene.uploadDialog.closeButton);
        step(20);
    }
    void openScores() {
        if (!scene.scoresScreen.screen->gameObject().activeInHierarchy()) {
            click(scene.mainMenu.scoresButton);
        }
        ASSERT_TRUE(stepReal([&] { return scene.scores->status() != Status::loading; }));
        step(20);
    }

    test::LocalServer server;
    std::shared_ptr<engine::HttpClient> http = std::make_shared<engine::CurlHttpClient>();
    std::shared_ptr<RecordingShareSheet> sheet = std::make_shared<RecordingShareSheet>();
};

TEST_F(WatchFlowTest, ARowOfTheBoardEndsOnItsPanelAndBackReturnsToTheSameBoard) {
    startGame(scratchFolder() / "a");
    playAndSend(4);
    openScores();
    click(scene.scoresScreen.tabButtons[0]);
    ASSERT_TRUE(stepReal([&] { return scene.scores->status() == Status::ready; }));
    step(5);
    ASSERT_FALSE(scene.scores->rows().empty());
    const ScoresModel::Row row = scene.scores->rows().front();
    click(scene.scoresScreen.rowWatchButtons.front());
    ASSERT_TRUE(stepReal([&] { return game().gameState == State::game && game().isReplaying(); }));
    step();
    const WatchScreen& w = scene.watchScreen;
    EXPECT_EQ(w.watchLine->text, row.name + " · " + std::to_string(row.score) + " · Colours");
    ASSERT_TRUE(stepUntil([&] { return w.panel->activeInHierarchy(); }, 60 * 240));
    EXPECT_EQ(w.scoreText->text, std::to_string(row.score));
    ASSERT_TRUE(w.shareButton->gameObject().activeInHierarchy()) << "a run on the server has a link";
    click(w.shareButton);
    EXPECT_EQ(sheet->shared, server.url() + "/watch/" + row.runId);
    click(w.backButton);
    ASSERT_TRUE(stepReal([&] { return scene.scores->status() == Status::ready; }));
    step(30);
    EXPECT_TRUE(scene.scoresScreen.screen->gameObject().activeInHierarchy());
    EXPECT_EQ(scene.scores->tab(), ScoresModel::Tab::colours);
    EXPECT_EQ(scene.scoresScreen.board->page(), 0);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(WatchFlowTest, ARunLinkOpensTheGameOnThatRunAndLeavingIsTheMenu) {
    startGame(scratchFolder() / "a");
    playAndSend(3);
    openScores();
    ASSERT_TRUE(stepReal([&] { return scene.scores->status() == Status::ready; }));
    ASSERT_FALSE(scene.scores->rows().empty());
    const ScoresModel::Row row = scene.scores->rows().front();

    // Another device opens the link.
    randomSeed = 777;
    startGame(scratchFolder() / "b", row.runId);
    ASSERT_TRUE(stepReal([&] { return game().gameState == State::game && game().isReplaying(); }));
    EXPECT_EQ(scene.runLink->state(), RunLink::State::watching);
    step();
    EXPECT_EQ(scene.watchScreen.watchLine->text, row.name + " · " + std::to_string(row.score) + " · Colours");
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_EQ(scene.core.scoreManager->getScore(), row.score);
    ASSERT_TRUE(stepUntil([&] { return scene.watchScreen.panel->activeInHierarchy(); }, 60));
    EXPECT_EQ(ScreenParts::labelOf(*scene.watchScreen.backButton)->text, "Back to the menu");
    click(scene.watchScreen.backButton);
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 0) << "watching is not playing";
}

} // namespace
} // namespace glintway::apptest
