#include "GameplayFixture.hpp"

#include "game/ScoreManager.hpp"
#include "tween/swayLine.hpp"

#include <map>
#include <set>
#include <string>

namespace glintway {
namespace {

TEST(MoveDuration, FollowsTheScoreTableDownToTheGeneratorPeriod) {
    struct Case {
        std::int32_t score;
        float seconds;
    };
    const Case cases[] = {
        {0, 0.30f},  {4, 0.30f},  {5, 0.29f},  {9, 0.29f},   {10, 0.28f},  {14, 0.28f},
        {75, 0.15f}, {79, 0.15f}, {80, 0.15f}, {145, 0.15f}, {150, 0.15f}, {200, 0.15f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(GameManager::moveDuration(0.3f, c.score), c.seconds, 1e-6f) << "score " << c.score;
    }
    // A slower start keeps the formula above the floor.
    EXPECT_NEAR(GameManager::moveDuration(0.5f, 100), 0.30f, 1e-6f);
    EXPECT_NEAR(GameManager::moveDuration(0.5f, 500), 0.15f, 1e-6f);
}

class RunSpeedTest : public GameplayFixture {};

// The durations of the moves the avatar actually makes, by the score at their start.
TEST_F(RunSpeedTest, ARunTo200KeepsTheTrackAheadAndEveryMoveAtLeastOnePeriod) {
    auto& autoPlayer = world().createObject("AutoPlayer").addComponent<AutoPlayer>();
    autoPlayer.missAfter = 200;
    autoPlayer.runs = 1;
    std::map<std::int32_t, float> durationAt;
    std::size_t fewestAhead = 100;
    std::set<std::string> seen;
    ASSERT_TRUE(stepUntil([&] { return game().gameState == GameManager::GameState::game; }, 300));
    for (int i = 0; i < 40000 && game().gameState == GameManager::GameState::game; ++i) {
        step();
        for (const swayLine* t : scene.player->getComponents<swayLine>()) {
            if (t->tweenArgs->textForm("onComplete") == "OnPlayerMoveComplete" && seen.insert(t->id).second) {
                durationAt.emplace(score().getScore(), t->duration);
            }
        }
        if (scene.cameraManager->following()) {
            fewestAhead = std::min(fewestAhead, game().getWallTiles().size() - 1);
        }
    }
    ASSERT_EQ(game().gameState, GameManager::GameState::over);
    EXPECT_EQ(score().getScore(), 200);
    EXPECT_GE(fewestAhead, 2u);
    for (const auto& [points, seconds] : durationAt) {
        EXPECT_NEAR(seconds, GameManager::moveDuration(0.3f, points), 1e-6f) << "score " << points;
        EXPECT_GE(seconds, GameManager::kGeneratorPeriod);
    }
    EXPECT_NEAR(durationAt.at(0), 0.30f, 1e-6f);
    EXPECT_NEAR(durationAt.at(5), 0.29f, 1e-6f);
    EXPECT_NEAR(durationAt.at(199), 0.15f, 1e-6f);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

} // namespace
} // namespace glintway
