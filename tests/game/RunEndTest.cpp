#include "GameplayFixture.hpp"

#include "engine/Camera.hpp"
#include "tween/swayLine.hpp"

#include <functional>
#include <optional>

namespace glintway {
namespace {

using State = GameManager::GameState;

class RunEndTest : public GameplayFixture {
protected:
    // The avatar's tweens that are running now, by what they call at their end.
    int runningTweens(const char* onComplete) {
        int n = 0;
        for (const swayLine* t : scene.player->getComponents<swayLine>()) {
            if (t->isRunning && t->isActiveAndEnabled() &&
                t->tweenArgs->textForm("onComplete") == onComplete) {
                ++n;
            }
        }
        return n;
    }

    // Replays `record` in a fresh world on another seed: where it ends.
    std::pair<std::int32_t, std::uint32_t> replayed(const RunRecord& record) {
        rebuild(424242);
        game().playRecord(record);
        EXPECT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60 * 10));
        return {score().getScore(), game().runRecord().steps};
    }
};

struct LeaveCase {
    const char* name;
    std::function<void(GameManager&)> leave;
    friend void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }
};

class LeaveWhileLandingTest : public RunEndTest, public ::testing::WithParamInterface<LeaveCase> {};

// The run is left while the avatar is still dropping onto the track (its
// 0.5 s bounce), and the next one is asked for at once: the drop and its
// completion go with the run left, the camera stays put in the menu, the
// next run has one move chain, and its record replays.
TEST_P(LeaveWhileLandingTest, NothingOfTheRunLeftGoesOnAndTheNextRunReplays) {
    startRun(true);
    step(5);
    ASSERT_EQ(runningTweens(GameManager::kOnPlayerBounceComplete), 1) << "still landing";
    GetParam().leave(game());
    step();
    ASSERT_EQ(game().gameState, State::menu);
    // Well past the drop's end, in the menu.
    for (int i = 0; i < 60; ++i) {
        step();
        ASSERT_FALSE(scene.cameraManager->following()) << "frame " << i;
        ASSERT_EQ(runningTweens(GameManager::kOnPlayerBounceComplete), 0);
        ASSERT_EQ(runningTweens(GameManager::kOnPlayerMoveComplete), 0);
        ASSERT_EQ(scene.player->transform().position(), player().getStartPosition());
        ASSERT_EQ(scene.camera->transform().position(), CameraManager::kStartPosition);
    }

    // Left, and played again as soon as it may be.
    startRun(true);
    step(5);
    GetParam().leave(game());
    step();
    ASSERT_EQ(game().gameState, State::menu);
    game().OnPlayColorClicked();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    int chains = 0;
    for (int i = 0; i < 40000 && game().gameState == State::game; ++i) {
        steer(Press::tap, score().getScore() >= 3);
        const int moving = runningTweens(GameManager::kOnPlayerMoveComplete);
        ASSERT_LE(moving + runningTweens(GameManager::kOnPlayerBounceComplete), 1) << "frame " << i;
        chains = std::max(chains, moving);
    }
    ASSERT_EQ(game().gameState, State::over);
    EXPECT_EQ(chains, 1);
    EXPECT_EQ(score().getScore(), 3);
    const RunRecord record = game().runRecord();
    const auto [score, steps] = replayed(record);
    EXPECT_EQ(score, record.score);
    EXPECT_EQ(steps, record.steps);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveWhileLandingTest,
                         ::testing::Values(LeaveCase{"PauseMenu",
                                                     [](GameManager& g) {
                                                         g.requestMenu();
                                                     }},
                                           LeaveCase{"ReplayExit",
                                                     [](GameManager& g) {
                                                         g.OnReplayClicked();
                                                     }},
                                           LeaveCase{"Reset",
                                                     [](GameManager& g) {
                                                         g.resetGame();
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A drop whose run ended under it (the player left it at once): landing
// starts neither the camera nor a move.
TEST_F(RunEndTest, ALandingAfterItsRunEndedStartsNothing) {
    startRun(true);
    step(2);
    game().requestEnd();
    step();
    ASSERT_EQ(game().gameState, State::over);
    stepSeconds(1.0);
    EXPECT_FALSE(scene.cameraManager->following());
    EXPECT_EQ(runningTweens(GameManager::kOnPlayerMoveComplete), 0);
    EXPECT_NEAR(glm::distance(scene.player->transform().position(), player().getStartPosition()), 0.0f, 1e-5f)
        << "it stays where it landed";
}

// Left during the game-over zoom (a house ad's "Play again" acts then): the
// zoom goes with the run, so no panel shows over the next one.
TEST_F(RunEndTest, AZoomLeftBehindShowsNoPanelOverTheNextRun) {
    startRun(true);
    ASSERT_TRUE(playRun(Press::tap, 1));
    step(5);
    game().OnPlayAgainClicked();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    stepSeconds(1.5);
    EXPECT_FALSE(scene.gameOverPanel->activeSelf());
    EXPECT_FLOAT_EQ(scene.cameraComponent->fieldOfView, CameraManager::kFieldOfView);
}

// Listens for the record of each run the player played.
class Ended : public engine::Component {
public:
    std::optional<RunRecord> record;
    void take(const RunRecord& r) { record = r; }
};

// A run that would outgrow what a record may hold ends by itself as the
// player leaving it: at the step limit (two hours; lowered here) or before
// an input the record has no room for (64 KiB; lowered here). Its record is
// kept, encodes and replays.
TEST_F(RunEndTest, ARunAtTheRecordsLimitsEndsAsAFinishedRunWhoseRecordReplays) {
    struct Case {
        const char* name;
        GameManager::RecordLimits limits;
        // Presses every frame (each one an input) rather than steering.
        bool pressEveryFrame;
    };
    const Case cases[] = {
        {"steps", {2400, RunRecord::kMaxBytes}, false},
        {"bytes", {RunRecord::kMaxSteps, 120}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(7);
        auto& ended = world().createObject("Ended").addComponent<Ended>();
        game().runEnded.subscribe(ended, &Ended::take);
        game().recordLimits = c.limits;
        startRun(true);
        for (int i = 0; i < 60 * 60 && game().gameState == State::game; ++i) {
            if (c.pressEveryFrame) {
                press(Press::space);
                step();
            } else {
                steer(Press::tap, false);
            }
        }
        ASSERT_EQ(game().gameState, State::over);
        ASSERT_TRUE(ended.record);
        const RunRecord record = *ended.record;
        ASSERT_FALSE(record.inputs.empty());
        EXPECT_EQ(record.inputs.back().kind, RunRecord::InputKind::end);
        EXPECT_EQ(record.inputs.back().step, record.steps);
        EXPECT_LE(record.steps, c.limits.steps);
        const std::vector<std::uint8_t> bytes = record.encode().value();
        EXPECT_LE(bytes.size(), c.limits.bytes);
        if (c.pressEveryFrame) {
            EXPECT_GT(bytes.size(), c.limits.bytes - 16) << "the record was filled";
            EXPECT_GT(record.inputs.size(), 40u);
        } else {
            EXPECT_EQ(record.steps, c.limits.steps);
            EXPECT_GT(record.score, 0);
        }
        // The end is a game over as any: the zoom and the panel.
        EXPECT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
        const auto [score, steps] = replayed(RunRecord::decode(bytes).value());
        EXPECT_EQ(score, record.score);
        EXPECT_EQ(steps, record.steps);
    }
}

} // namespace
} // namespace glintway
