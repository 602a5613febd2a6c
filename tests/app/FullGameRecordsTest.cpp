#include "SceneFixture.hpp"

#include "app/HeadlessRunner.hpp"
#include "game/AutoPlayer.hpp"
#include "game/ScoreManager.hpp"
#include "tween/swayLine.hpp"
#include "verify/RunVerifier.hpp"

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

// The verifier builds the run alone, without menus, HUD, camera, sound or
// ads: what the whole game records must play the same there, in both modes
// and at every display rate.
TEST(FullGameRecords, RunsOfTheWholeGameReplayInTheRunAlone) {
    for (const bool colours : {true, false}) {
        for (const double hertz : {30.0, 60.0, 144.0}) {
            SCOPED_TRACE(std::string(colours ? "colours " : "shapes ") + std::to_string(hertz));
            HeadlessRunner::Options o;
            o.fullScene = true;
            o.assetsPath = GLINTWAY_TEST_ASSET_DIR;
            o.runs = 3;
            o.seed = 40 + static_cast<std::uint64_t>(hertz);
            o.missAfter = 2;
            o.missAfterMax = 20;
            o.colorMode = colours;
            o.frameSeconds = 1.0 / hertz;
            HeadlessRunner runner(o);
            const auto runs = runner.play();
            ASSERT_EQ(runs.size(), 3u);
            EXPECT_EQ(runner.errorCount(), 0u);
            for (const auto& run : runs) {
                ASSERT_TRUE(run.finished);
                EXPECT_EQ(run.record.mode, colours ? RunRecord::Mode::colours : RunRecord::Mode::shapes);
                const RunVerifier::Result r =
                    RunVerifier::replay(RunRecord::decode(run.record.encode().value()).value());
                EXPECT_TRUE(r.matches()) << r.reason;
                EXPECT_EQ(r.score, run.score);
                EXPECT_EQ(r.steps, run.steps);
            }
        }
    }
}

// The player leaves through the pause overlay while the avatar is still
// landing, and plays again at once: the camera waits in the menu, the next
// run has one move chain, and its record replays.
TEST_F(SceneTest, LeftThroughThePauseMenuWhileLandingTheNextRunsRecordReplays) {
    waitForMenu();
    click(scene.core.playColorButton);
    ASSERT_EQ(game().gameState, State::game);
    step(3);
    click(scene.pauseScreen.pauseButton);
    click(scene.pauseScreen.menuButton);
    step();
    ASSERT_EQ(game().gameState, State::menu);
    stepSeconds(0.6); // the drop's time passes in the menu
    EXPECT_FALSE(scene.core.cameraManager->following());
    EXPECT_EQ(scene.core.camera->transform().position(), CameraManager::kStartPosition);

    waitForMenu();
    click(scene.core.playColorButton);
    ASSERT_EQ(game().gameState, State::game);
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.missAfter = 4;
    int most = 0;
    for (int i = 0; i < 60 * 60 && game().gameState == State::game; ++i) {
        step();
        int moving = 0;
        for (const swayLine* t : scene.core.player->getComponents<swayLine>()) {
            moving += t->isRunning && t->isActiveAndEnabled() ? 1 : 0;
        }
        most = std::max(most, moving);
    }
    ASSERT_EQ(game().gameState, State::over);
    EXPECT_EQ(most, 1) << "one tween at a time moves the avatar";
    EXPECT_EQ(scene.core.scoreManager->getScore(), 4);
    const RunVerifier::Result r = RunVerifier::replay(game().runRecord());
    EXPECT_TRUE(r.matches()) << r.reason;
    EXPECT_EQ(r.score, 4);
}

} // namespace
} // namespace glintway::apptest
