/*
 * Compares on-screen texts with the stored preferences and the score, a frame after they change;
 * the menu pads its numbers with zeros, the game-over panel does not.
 */
#include "GameplayFixture.hpp"

namespace glintway {
namespace {

class MenuTextTest : public GameplayFixture {};

TEST_F(MenuTextTest, MenuCountersHaveAtLeastThreeDigits) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // Three digits is a minimum width: 7 becomes 007, 1234 stays whole.
    for (const Case& c :
         {Case{0, "000"}, Case{7, "007"}, Case{42, "042"}, Case{999, "999"}, Case{1234, "1234"}}) {
        prefs().setInt("HiScore", c.value);
        prefs().setInt("GamesPlayed", c.value);
        step();
        EXPECT_EQ(scene.bestScoreText->text, c.text);
        EXPECT_EQ(scene.gamesPlayedText->text, c.text);
    }
}

TEST_F(MenuTextTest, ARunEndingAtTheFirstGateCountsAsPlayedAndShowsAPlainBestScore) {
    startRun(true);
    // With 0 points asked for, score >= 0 holds at once, so the script misses the first gate.
    ASSERT_TRUE(playRun(Press::tap, 0));
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 1);
    ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
    step();
    EXPECT_EQ(scene.gameOverBestScoreText->text, "0");
    EXPECT_EQ(scene.scoreText->text, "0");
}

} // namespace
} // namespace glintway
