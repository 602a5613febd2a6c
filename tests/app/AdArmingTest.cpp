#include "SceneFixture.hpp"

#include "game/AutoPlayer.hpp"
#include "services/AdmobScript.hpp"

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

// The interstitial is armed only on the way to the menu, a moment after it
// shows, once in three game overs of runs the player played, never after a
// new best and never after a replay; a run started first takes its place.
TEST_F(SceneTest, TheInterstitialIsArmedOnTheWayToTheMenuOnceInThreeGameOversButNotAfterAReplay) {
    GlintwayScene::Options o;
    o.ads = true;
    restart(o);
    AdmobScript& ads = *scene.ads;
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.missAfter = 1;
    const auto playToPanel = [&] {
        waitForMenu();
        click(scene.core.playColorButton);
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeSelf(); }, 60 * 60));
        stepSeconds(1.0);
        EXPECT_FALSE(ads.bShowInterstitial) << "never on the game-over panel";
    };
    for (int over = 1; over <= 2; ++over) {
        playToPanel();
        click(scene.core.menuButton);
        EXPECT_FALSE(ads.bShowInterstitial) << over;
    }
    playToPanel();
    EXPECT_TRUE(scene.adCadence->due());
    click(scene.core.menuButton);
    EXPECT_TRUE(ads.bShowInterstitial);
    EXPECT_NEAR(ads.fShowInterstitial, world().realtimeSinceStartup() + AdCadence::kDelay, 0.02f);
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdInterstitial") != nullptr; }, 60));
    EXPECT_EQ(scene.adCadence->sinceCard(), 0);

    // A replay's end counts for nothing.
    world().destroy(*world().find("HouseAdInterstitial"));
    step();
    game().playRecord(game().runRecord());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    stepSeconds(1.0);
    EXPECT_EQ(scene.adCadence->sinceCard(), 0);
    EXPECT_FALSE(ads.bShowInterstitial);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

} // namespace
} // namespace glintway::apptest
