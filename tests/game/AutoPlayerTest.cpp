/*
 * Lets an automatic player go through whole runs and checks scores, run counts and stored
 * preferences. One test steps a live scene and watches the game state change; the others give
 * options to HeadlessRunner and read back one result per run. A seed fixes the tracks, so two
 * plays can be compared frame for frame.
 */
#include "GameplayFixture.hpp"

#include "app/HeadlessRunner.hpp"

namespace glintway {
namespace {

class AutoPlayerTest : public GameplayFixture {};

TEST_F(AutoPlayerTest, ChainsRunsThroughThePlayAndPlayAgainButtons) {
    auto& a = world().createObject("AutoPlayer").addComponent<AutoPlayer>();
    a.colorMode = false;
    // The run ends after four points, hence the score of 4 checked at each end.
    a.missAfter = 4;
    a.runs = 3;
    a.playFormButton = scene.playShapeButton;
    a.replayButton = scene.replayButton;
    a.menuButton = scene.menuButton;
    int runsOver = 0;
    GameManager::GameState last = game().gameState;
    for (int i = 0; i < 20000 && runsOver < 3; ++i) {
        step();
        // The game stays in the over state for many steps; comparing with the last state counts
        // each run once, as it enters.
        if (game().gameState != last && game().gameState == GameManager::GameState::over) {
            ++runsOver;
            EXPECT_EQ(score().getScore(), 4);
            EXPECT_FALSE(game().colorMode);
        }
        last = game().gameState;
    }
    EXPECT_EQ(runsOver, 3);
    EXPECT_EQ(a.runsStarted(), 3);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 3);
    // After the last run it goes back to the menu and starts no fourth.
    step(600);
    EXPECT_EQ(game().gameState, GameManager::GameState::menu);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 3);
}

TEST(HeadlessRunnerTest, ASeedReplaysTheSameRuns) {
    HeadlessRunner::Options o;
    o.runs = 3;
    o.seed = 99;
    o.missAfter = 7;
    const auto first = HeadlessRunner(o).play();
    const auto second = HeadlessRunner(o).play();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].score, 7);
        EXPECT_TRUE(first[i].finished);
        // Frame counts must match exactly, not roughly: one different decision would shift them.
        EXPECT_EQ(first[i].frames, second[i].frames);
        EXPECT_DOUBLE_EQ(first[i].seconds, second[i].seconds);
        EXPECT_NEAR(first[i].seconds, static_cast<double>(first[i].frames) / 60.0, 1e-6);
    }
    o.seed = 100;
    const auto other = HeadlessRunner(o).play();
    ASSERT_EQ(other.size(), 3u);
    auto framesOf = [](const auto& runs) {
        std::vector<std::uint64_t> f;
        for (const auto& r : runs) {
            f.push_back(r.frames);
        }
        return f;
    };
    EXPECT_NE(framesOf(other), framesOf(first)) << "another seed lays other tracks";
}

TEST(HeadlessRunnerTest, AFrameLimitCutsARunShortAndSaysSo) {
    HeadlessRunner::Options o;
    o.runs = 2;
    o.seed = 5;
    o.maxFrames = 900;
    HeadlessRunner runner(o);
    const auto results = runner.play();
    // The 900 frames are used up in the first run, so it comes back unfinished and the second is
    // never begun. Reaching the limit is not logged as an error.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].finished);
    EXPECT_EQ(runner.totalFrames(), 900u);
    EXPECT_EQ(runner.errorCount(), 0u);
}

} // namespace
} // namespace glintway
