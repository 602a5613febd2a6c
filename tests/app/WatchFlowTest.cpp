// Watching runs of the leaderboard, headless, on a real glintway-server
// (SQLite) on a loopback port through the real libcurl client: from the
// board's row to the run's panel and back to the same board, and a run link
// opening the game on that run, shared with its link.
#include "LeaderboardScene.hpp"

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

class WatchFlowTest : public LeaderboardScene {
protected:
    WatchFlowTest() {
        server.start();
        engine::ShareSheet::install(sheet);
    }
    ~WatchFlowTest() override { engine::ShareSheet::install(nullptr); }

    void startGame(const fs::path& folder, const std::string& watch = "") {
        LeaderboardScene::startGame(server.url(), folder, ":memory:", watch);
    }
    // A run played on the mode's ticket and sent from the Scores screen,
    // which stays open.
    void playAndSend(std::int32_t points) {
        playRun(points);
        openScores();
        ASSERT_EQ(sendScore(), 0) << shownMessage();
        closeUpload();
    }

    test::LocalServer server;
    std::shared_ptr<RecordingShareSheet> sheet = std::make_shared<RecordingShareSheet>();
};

TEST_F(WatchFlowTest, ARowOfTheBoardEndsOnItsPanelAndBackReturnsToTheSameBoard) {
    startGame(scratchFolder() / "a");
    playAndSend(4);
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
