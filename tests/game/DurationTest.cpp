/*
 * Checks how long the avatar's moves last as the score rises, at three levels. The duration
 * formula is tested alone against a table, then against the tweens of a scripted run, then against
 * the world steps counted between move ends. In the last two an AutoPlayer component does the
 * playing, so the test loops only step the world and watch the game state. Those runs read
 * durations from the avatar's own swayLine components, or from a listener placed on the
 * controller's object.
 */
#include "GameplayFixture.hpp"

#include "engine/MessageTable.hpp"
#include "game/ScoreManager.hpp"
#include "tween/swayLine.hpp"

#include <cmath>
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
    // The rows sit at both edges of a tier: every 5 points take 0.01 s off the start. From 0.30 s,
    // score 14 gives 14 / 5 = 2 tiers, so 0.28 s. Score 75 gives 15 tiers and 0.15 s, where the
    // value stays for higher scores.
    const Case cases[] = {
        {0, 0.30f},  {4, 0.30f},  {5, 0.29f},  {9, 0.29f},   {10, 0.28f},  {14, 0.28f},
        {75, 0.15f}, {79, 0.15f}, {80, 0.15f}, {145, 0.15f}, {150, 0.15f}, {200, 0.15f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(GameManager::moveDuration(0.3f, c.score), c.seconds, 1e-6f) << "score " << c.score;
    }
    // A slower start keeps the formula above the floor.
    EXPECT_NEAR(GameManager::moveDuration(0.5f, 100), 0.30f, 1e-6f);
    // 500 points are 100 tiers, which would take 1.00 s off 0.5 s and go below zero; the floor
    // holds it at 0.15 s.
    EXPECT_NEAR(GameManager::moveDuration(0.5f, 500), 0.15f, 1e-6f);
}

class RunSpeedTest : public GameplayFixture {};

// The durations of the moves the avatar actually makes, by the score at their start.
TEST_F(RunSpeedTest, ARunTo200KeepsTheTrackAheadAndEveryMoveAtLeastOnePeriod) {
    auto& autoPlayer = world().createObject("AutoPlayer").addComponent<AutoPlayer>();
    // The miss at 200 points ends the single run, which also ends the loop below before its limit
    // of 40000.
    autoPlayer.missAfter = 200;
    autoPlayer.runs = 1;
    std::map<std::int32_t, float> durationAt;
    std::size_t fewestAhead = 100;
    // A tween lives for many steps, so its id is remembered and its duration is read only when it
    // is first seen, while the score is still that of the move's start.
    std::set<std::string> seen;
    ASSERT_TRUE(stepUntil([&] { return game().gameState == GameManager::GameState::game; }, 300));
    for (int i = 0; i < 40000 && game().gameState == GameManager::GameState::game; ++i) {
        step();
        for (const swayLine* t : scene.player->getComponents<swayLine>()) {
            // The avatar carries other tweens too, such as the landing bounce; what a tween calls
            // at its end tells the moves apart.
            if (t->tweenArgs->textForm("onComplete") == "OnPlayerMoveComplete" && seen.insert(t->id).second) {
                // Several moves can start at one score. emplace keeps the first duration and
                // ignores later ones.
                durationAt.emplace(score().getScore(), t->duration);
            }
        }
        // Sampled only once the camera follows, so the wait before that does not count.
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
    // at() throws when no move was seen at that score, so these lines also prove that moves at 0,
    // 5 and 199 were recorded.
    EXPECT_NEAR(durationAt.at(0), 0.30f, 1e-6f);
    EXPECT_NEAR(durationAt.at(5), 0.29f, 1e-6f);
    EXPECT_NEAR(durationAt.at(199), 0.15f, 1e-6f);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// Notes the step of every move's end, beside the run controller.
class MoveClock : public engine::Component {
public:
    std::vector<std::pair<std::uint64_t, std::int32_t>> ends; // step, score at the end
    // Registers the handler under the name the move tween calls at its end, so the component hears
    // it on the controller's object.
    static void declareMessages(engine::MessageTable& t) {
        t.handle("OnPlayerMoveComplete", &MoveClock::OnPlayerMoveComplete);
    }
    void OnPlayerMoveComplete() { ends.emplace_back(world().stepCount(), scoreOf()); }
    // Not owned. The test sets it right after adding the component; while it is null, ends are
    // noted with score 0.
    ScoreManager* score = nullptr;

private:
    [[nodiscard]] std::int32_t scoreOf() const { return score != nullptr ? score->getScore() : 0; }
};

TEST_F(RunSpeedTest, EveryMoveLastsItsDurationWithinOneStepAndEverySpeedUpShortensIt) {
    const double step = engine::World::kStepSeconds;
    std::map<int, std::vector<std::uint64_t>> stepsByRate;
    for (const double hertz : {30.0, 60.0, 144.0, 240.0}) {
        SCOPED_TRACE(hertz);
        // Must come first, as it replaces the world that the clock, the score and the auto player
        // belong to. The same seed each time makes the runs comparable across rates.
        rebuild(12345);
        platform().setFrameSeconds(1.0 / hertz);
        auto& clock = game().gameObject().addComponent<MoveClock>();
        clock.score = &score();
        RunScene::addAutoPlayer(world(), true, 80, 1);
        ASSERT_TRUE(stepUntil([&] { return game().gameState == GameManager::GameState::game; }, 2000));
        ASSERT_TRUE(stepUntil([&] { return game().gameState != GameManager::GameState::game; }, 200000));
        ASSERT_GT(clock.ends.size(), 100u);
        // Steps each speed takes: a move starts where the last one ended, and
        // its duration was fixed by the score at that end.
        std::map<std::int32_t, std::set<std::uint64_t>> stepsAtSpeed;
        std::vector<std::uint64_t> all;
        // Starts at 1 because a length needs the end before it; the first end only serves as a
        // start.
        for (std::size_t i = 1; i < clock.ends.size(); ++i) {
            const std::uint64_t steps = clock.ends[i].first - clock.ends[i - 1].first;
            const float d = GameManager::moveDuration(0.3f, clock.ends[i - 1].second);
            // A move can end only on a step, so it may miss its duration by up to one. With steps
            // of 1/240 s, 0.30 s is 72 steps and 71 to 73 pass.
            EXPECT_LE(std::abs(static_cast<double>(steps) * step - d), step + 1e-9)
                << "a move of " << d << " s took " << steps << " steps";
            stepsAtSpeed[clock.ends[i - 1].second / 5].insert(steps);
            all.push_back(steps);
        }
        stepsByRate[static_cast<int>(hertz)] = all;
        // Scores 0..4, 5..9, ..., 75..: sixteen speeds, fifteen speed-ups, each shorter.
        ASSERT_EQ(stepsAtSpeed.size(), 17u); // 80 points: 0..79 and the miss at 80
        std::uint64_t previous = 1000;
        // Tier 16, the score of 80, is left out: it has the same 0.15 s as tier 15 and would not
        // be shorter.
        for (std::int32_t tier = 0; tier <= 15; ++tier) {
            const auto& s = stepsAtSpeed.at(tier);
            // The longest move of a tier must be below the shortest of the tier before, so their
            // ranges may not even touch. 0.01 s is 2.4 steps, which leaves room for the rounding
            // to whole steps.
            EXPECT_LT(*s.rbegin(), previous) << "speed-up " << tier << " leaves the move as long";
            previous = *s.begin();
        }
    }
    // And the moves are the same at every display rate.
    EXPECT_EQ(stepsByRate[30], stepsByRate[60]);
    // Whole vectors are compared, so the number of moves and their order must agree as well as
    // their lengths.
    EXPECT_EQ(stepsByRate[144], stepsByRate[60]);
    EXPECT_EQ(stepsByRate[240], stepsByRate[60]);
}

} // namespace
} // namespace glintway
