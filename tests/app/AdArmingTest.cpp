#include "SceneFixture.hpp"

#include "services/AdmobScript.hpp"

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

// The run says when its game-over panel shows; the game arms the
// interstitial for 0.2 s of real time later, after a run the player played
// and never after a replay.
TEST_F(SceneTest, TheGameOverPanelArmsTheInterstitialAMomentLaterButAReplaysDoesNot) {
    GlintwayScene::Options o;
    o.ads = true;
    o.autoplay = true;
    o.missAfter = 2;
    o.runs = 1;
    restart(o);
    scene.autoPlayer->replayDelay = 1e9f;
    AdmobScript& ads = *scene.ads;
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    EXPECT_FALSE(ads.bShowInterstitial) << "armed before the panel shows";
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeSelf(); }, 120));
    EXPECT_TRUE(ads.bShowInterstitial);
    EXPECT_NEAR(ads.fShowInterstitial, world().realtimeSinceStartup() + 0.2f, 1e-4f);
    // Shown when due, and the autoplayer closes it.
    ASSERT_TRUE(stepUntil([&] { return !ads.bShowInterstitial; }, 60));
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdInterstitial") == nullptr; }, 120));

    game().playRecord(game().runRecord());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeSelf(); }, 120));
    step(30);
    EXPECT_FALSE(ads.bShowInterstitial);
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

} // namespace
} // namespace glintway::apptest
