#include "GameplayFixture.hpp"

#include "engine/Camera.hpp"
#include "engine/Canvas.hpp"
#include "engine/Image.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Transform.hpp"
#include "tween/swayLine.hpp"

namespace glintway {
namespace {

using State = GameManager::GameState;

struct RunCase {
    const char* name;
    bool colorMode;
    Press press;
    // Readable in ctest's test name, so a case reruns by name.
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class WholeRunTest : public GameplayFixture, public ::testing::WithParamInterface<RunCase> {};

// A run from the play button to the game-over panel's Menu, driven only by scripted input.
TEST_P(WholeRunTest, ScoresEveryMatchedGateThenEndsAtTheMissAndReplays) {
    const RunCase& c = GetParam();
    constexpr std::int32_t kPoints = 12;
    startRun(c.colorMode);
    EXPECT_EQ(game().colorMode, c.colorMode);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 1);
    EXPECT_FALSE(scene.menuPanel->activeSelf());
    EXPECT_TRUE(scene.scorePanel->activeSelf());
    EXPECT_EQ(scene.changeColorHint->gameObject().activeSelf(), c.colorMode);
    EXPECT_EQ(scene.changeShapeHint->gameObject().activeSelf(), !c.colorMode);

    ASSERT_TRUE(playRun(c.press, kPoints));
    EXPECT_EQ(score().getScore(), kPoints);
    EXPECT_EQ(prefs().getInt("HiScore"), kPoints);
    EXPECT_FALSE(scene.changeColorHint->gameObject().activeSelf());
    EXPECT_FALSE(scene.changeShapeHint->gameObject().activeSelf());
    EXPECT_EQ(scene.scoreText->text, std::to_string(kPoints));

    // The game-over panel with the best score while the zoom settles.
    ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
    stepSeconds(GameManager::kZoomSeconds - GameManager::kGameOverPanelDelay + 0.05);
    EXPECT_NEAR(scene.cameraComponent->fieldOfView, 15.0f, 1.0f);
    step();
    EXPECT_EQ(scene.gameOverBestScoreText->text, std::to_string(kPoints));

    game().OnReplayClicked(); // the panel's "Menu"
    step();
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_TRUE(scene.menuPanel->activeSelf());
    EXPECT_FALSE(scene.gameOverPanel->activeSelf());
    EXPECT_FALSE(scene.scorePanel->activeSelf());
    EXPECT_EQ(score().getScore(), 0);
    EXPECT_FLOAT_EQ(scene.cameraComponent->fieldOfView, 40.0f);
    EXPECT_EQ(scene.camera->transform().position(), CameraManager::kStartPosition);
    EXPECT_EQ(scene.player->transform().position(), player().getStartPosition());
    EXPECT_FALSE(scene.player->findChild("PlayerAvatarCube")->activeSelf());
    EXPECT_EQ(scene.bestScoreText->text, "012");
    EXPECT_EQ(scene.gamesPlayedText->text, "001");

    // A second run on the fresh track.
    startRun(c.colorMode);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 2);
    ASSERT_TRUE(playRun(c.press, 3));
    EXPECT_EQ(score().getScore(), 3);
    EXPECT_EQ(prefs().getInt("HiScore"), kPoints);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeRunTest,
                         ::testing::Values(RunCase{"ColourByTap", true, Press::tap},
                                           RunCase{"ColourBySpace", true, Press::space},
                                           RunCase{"ShapeByTap", false, Press::tap},
                                           RunCase{"ShapeBySpace", false, Press::space}),
                         [](const auto& info) { return std::string(info.param.name); });

class RunTest : public GameplayFixture {};

// A play command that comes before the track is ready is kept, the track is
// built faster meanwhile, and the run starts once it is ready: at launch, and
// after going back to the menu.
TEST_F(RunTest, PlayBeforeTheTrackIsReadyIsKeptAndCarriedOutWhenItIs) {
    step(30);
    ASSERT_FALSE(game().getGameCanStart());
    game().OnPlayColorClicked();
    step();
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_TRUE(game().isPlayPending());
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 0);
    // Ten tiles well before the 1.5 s the menu's own pace takes.
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 30));
    EXPECT_FALSE(game().isPlayPending());
    EXPECT_EQ(game().getWallTiles().size(), 10u);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 1);
    EXPECT_TRUE(game().colorMode);

    ASSERT_TRUE(playRun(Press::tap, 0));
    ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
    game().OnReplayClicked(); // the panel's "Menu"
    step();
    ASSERT_FALSE(game().getGameCanStart());
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_TRUE(scene.menuPanel->activeSelf());
    game().OnPlayFormClicked();
    step();
    EXPECT_EQ(game().gameState, State::menu);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 30));
    EXPECT_FALSE(game().colorMode);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 2);
    // Without a command waiting, the menu builds its track at its own pace.
    game().OnReplayClicked();
    stepSeconds(1.0);
    EXPECT_FALSE(game().getGameCanStart());
    waitForTrack();
    EXPECT_EQ(game().gameState, State::menu);
}

// "Play again": one tap from the game-over panel to the next run, in the
// same mode, under a second, without the menu in between.
TEST_F(RunTest, PlayAgainStartsTheNextRunInTheSameModeWithinASecond) {
    for (const bool colorMode : {false, true}) {
        if (game().gameState != State::game) {
            startRun(colorMode);
        }
        ASSERT_TRUE(playRun(Press::tap, 1));
        ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
        const std::int32_t played = prefs().getInt("GamesPlayed");
        game().OnPlayAgainClicked();
        step();
        EXPECT_FALSE(scene.gameOverPanel->activeSelf());
        EXPECT_FALSE(scene.menuPanel->activeSelf()) << "the menu does not flash between the runs";
        const double tappedAt = world().timeAsDouble();
        int frames = 0;
        while (game().gameState != State::game && frames < 120) {
            EXPECT_FALSE(scene.menuPanel->activeSelf());
            step();
            ++frames;
        }
        ASSERT_EQ(game().gameState, State::game);
        EXPECT_LT(world().timeAsDouble() - tappedAt, 1.0) << (colorMode ? "colours" : "shapes");
        EXPECT_EQ(game().colorMode, colorMode);
        EXPECT_EQ(prefs().getInt("GamesPlayed"), played + 1);
        EXPECT_EQ(score().getScore(), 0);
        // A fresh track from the start (its first tile still flying in from
        // above), and the run goes on as usual.
        const glm::vec3 first = game().getWallTiles().front()->transform().position();
        EXPECT_EQ(first.x, 0.0f);
        EXPECT_EQ(first.z, 0.0f);
        ASSERT_TRUE(playRun(Press::tap, 2));
        EXPECT_EQ(score().getScore(), 2);
        ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
        if (colorMode) {
            break;
        }
        game().OnPlayAgainClicked(); // into a shape run again, then the colour one
        ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
        ASSERT_TRUE(playRun(Press::tap, 0));
        ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
        game().OnReplayClicked();
        startRun(true);
    }
}

// Leaving a run for the menu counts it as a game over, with its record
// ending in an `end` input, and shows the menu at once: no zoom, no panel.
TEST_F(RunTest, LeavingARunForTheMenuEndsItAsAGameOverAndShowsTheMenu) {
    startRun(true);
    std::optional<RunRecord> ended;
    struct Listener : engine::Component {
        std::optional<RunRecord>* out = nullptr;
        void take(const RunRecord& r) { *out = r; }
    };
    auto& listener = world().createObject("Listener").addComponent<Listener>();
    listener.out = &ended;
    game().runEnded.subscribe(listener, &Listener::take);
    // A few points in, then the player leaves.
    for (int i = 0; i < 40000 && score().getScore() < 2; ++i) {
        steer(Press::tap, false);
    }
    ASSERT_EQ(score().getScore(), 2);
    game().requestMenu();
    step();
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_TRUE(scene.menuPanel->activeSelf());
    EXPECT_FALSE(scene.scorePanel->activeSelf());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->score, 2);
    ASSERT_FALSE(ended->inputs.empty());
    EXPECT_EQ(ended->inputs.back().kind, RunRecord::InputKind::end);
    EXPECT_EQ(prefs().getInt("HiScore"), 2);
    // No game-over zoom runs on in the menu.
    step(90);
    EXPECT_EQ(scene.camera->getComponent<engine::Camera>()->fieldOfView, 40.0f);
    EXPECT_FALSE(scene.gameOverPanel->activeSelf());
    // The record replays to the same end.
    game().playRecord(*ended);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    EXPECT_EQ(score().getScore(), 2);
    EXPECT_EQ(game().runRecord().steps, ended->steps);
}

TEST_F(RunTest, AvatarDropsWithABounceThenTheCameraFollowsAtAFixedOffset) {
    waitForTrack(); // the menu: the camera waits at its start, 40 degrees wide
    EXPECT_EQ(scene.camera->transform().position(), CameraManager::kStartPosition);
    EXPECT_EQ(scene.camera->getComponent<engine::Camera>()->fieldOfView, 40.0f);
    startRun(true);
    // The drop starts three units above the start.
    const auto* drop = scene.player->getComponent<swayLine>();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->startPosition, player().getStartPosition() + glm::vec3(0, 3, 0));
    EXPECT_TRUE(scene.player->findChild("PlayerAvatarCube")->activeSelf());
    EXPECT_FALSE(scene.cameraManager->following());
    ASSERT_TRUE(stepUntil([&] { return scene.cameraManager->following(); }, 60));
    // It lands on the start, where the first move begins.
    const auto moves = scene.player->getComponents<swayLine>();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(glm::distance(moves[1]->startPosition, player().getStartPosition()), 0.0f, 1e-5f);
    const glm::vec3 offset = CameraManager::kStartPosition - player().getStartPosition();
    const glm::quat view = scene.camera->transform().rotation();
    for (int i = 0; i < 300; ++i) {
        steer(Press::tap, false);
        const glm::vec3 d = scene.camera->transform().position() - scene.player->transform().position();
        ASSERT_NEAR(glm::distance(d, offset), 0.0f, 1e-4f) << "frame " << i;
    }
    EXPECT_EQ(scene.camera->transform().rotation(), view);
}

TEST_F(RunTest, AfterAReplayTheCameraFollowsTheNextRunAtTheSameOffset) {
    // The replay puts the avatar back before the camera measures its
    // distance from it: the other way round the camera trails by the whole
    // of the last run.
    const glm::vec3 offset = CameraManager::kStartPosition - player().getStartPosition();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        startRun(true);
        ASSERT_TRUE(stepUntil([&] { return scene.cameraManager->following(); }, 60));
        for (int i = 0; i < 200 && game().gameState == State::game; ++i) {
            steer(Press::tap, i > 100);
            const glm::vec3 d = scene.camera->transform().position() - scene.player->transform().position();
            ASSERT_NEAR(glm::distance(d, offset), 0.0f, 1e-4f) << "frame " << i;
        }
        ASSERT_TRUE(playRun(Press::tap, 0));
        ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 240));
        game().OnReplayClicked(); // the panel's "Menu"
        step();
    }
}

TEST_F(RunTest, EveryMoveEndsExactlyAboveTheNextTile) {
    startRun(true);
    ASSERT_TRUE(stepUntil([&] { return scene.cameraManager->following(); }, 60));
    // Step by step: the next move starts on the step after a move ends.
    stepPerTick();
    int moves = 0;
    engine::GameObject* target = game().getWallTiles().front().get();
    for (int i = 0; i < 6000 && game().gameState == State::game; ++i) {
        steer(Press::tap, false);
        const auto& tiles = game().getWallTiles();
        if (!tiles.empty() && tiles[0].get() != target) {
            // A move completed: the avatar stands exactly 0.7 above the tile it reached.
            target = tiles[0].get();
            const glm::vec3 expected = target->transform().position() + glm::vec3(0, 0.7f, 0);
            ASSERT_EQ(scene.player->transform().position(), expected);
            ++moves;
        }
    }
    EXPECT_EQ(game().gameState, State::game);
    EXPECT_GT(moves, 60);
}

TEST_F(RunTest, WrongGateMidMoveLetsTheMoveFinishThenNothingMoves) {
    startRun(true);
    ASSERT_TRUE(playRun(Press::tap, 2));
    // The miss happened inside a move, short of the gate tile.
    const auto tiles = game().getWallTiles();
    ASSERT_GE(tiles.size(), 2u);
    const glm::vec3 target = tiles[1]->transform().position() + glm::vec3(0, 0.7f, 0);
    EXPECT_GT(glm::distance(scene.player->transform().position(), target), 0.05f);
    EXPECT_TRUE(tiles[1]->getComponent<WallManager>()->hasGate());

    stepSeconds(3.0);
    EXPECT_EQ(scene.player->transform().position(), target);
    const auto after = game().getWallTiles();
    ASSERT_GE(after.size(), tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(after[i].get(), tiles[i].get());
        EXPECT_EQ(after[i]->transform().localScale(), glm::vec3(1.0f)) << "tile " << i << " flew out";
    }
    EXPECT_TRUE(scene.player->getComponents<swayLine>().empty());
}

// Notes each raise of the controller's game-over-shown event (what the
// app arms its interstitial by) with the step it came at.
class PanelWatch : public engine::Component {
public:
    std::vector<std::uint64_t> shownAt;
    void Shown() { shownAt.push_back(world().stepCount()); }
};

TEST_F(RunTest, GameOverZoomsTheCameraFrom40To15ThenShowsThePanelAndSaysSo) {
    auto& watch = world().createObject("Watch").addComponent<PanelWatch>();
    game().gameOverShown.subscribe(watch, &PanelWatch::Shown);
    startRun(true);
    ASSERT_TRUE(playRun(Press::tap, 1));
    std::vector<float> fov;
    float shownAt = -1.0f;
    const float overAt = world().time();
    std::uint64_t stepsBefore = 0;
    // The panel shows while the zoom settles, and the zoom runs its length.
    for (int i = 0; i < 90 && world().time() - overAt < GameManager::kZoomSeconds + 0.05f; ++i) {
        if (shownAt < 0.0f) {
            EXPECT_TRUE(watch.shownAt.empty()) << "said before the panel shows";
            stepsBefore = world().stepCount();
        }
        step();
        fov.push_back(scene.cameraComponent->fieldOfView);
        if (shownAt < 0.0f && scene.gameOverPanel->activeSelf()) {
            shownAt = world().time();
        }
    }
    ASSERT_GT(shownAt, 0.0f);
    EXPECT_NEAR(shownAt - overAt, GameManager::kGameOverPanelDelay, 0.05f);
    ASSERT_GT(fov.size(), 30u);
    EXPECT_LE(fov.front(), 40.0f);
    for (float v : fov) {
        EXPECT_GE(v, 15.0f - 1e-3f);
        EXPECT_LE(v, 40.0f);
    }
    EXPECT_NEAR(fov.back(), 15.0f, 1.0f);
    // Once, in the step that showed the panel.
    ASSERT_EQ(watch.shownAt.size(), 1u);
    EXPECT_GT(watch.shownAt.front(), stepsBefore);

    // Not after a replay: a replay's game over is no moment for an ad.
    const RunRecord record = game().runRecord();
    game().playRecord(record);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
    step(30);
    EXPECT_EQ(watch.shownAt.size(), 1u);
}

TEST_F(RunTest, WithoutACameraOrAnAdvertisingComponentTheGameOverPanelStillAppears) {
    world().destroy(*scene.camera);
    step();
    startRun(false);
    ASSERT_TRUE(playRun(Press::space, 0));
    EXPECT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 90));
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// With only two tiles kept ahead, the avatar reaches the last one before the
// generator adds the next: the move waits for it instead of stopping the run.
TEST_F(RunTest, AMoveWithNoTileAheadWaitsForOneAndTheRunGoesOn) {
    game().tilesInAdvance = 2;
    startRun(true);
    ASSERT_TRUE(playRun(Press::tap, 5, 60 * 120));
    EXPECT_EQ(score().getScore(), 5);
    EXPECT_TRUE(world().log().containsError("no tile ahead of the avatar"));
    EXPECT_EQ(world().log().errorCount(), 1u) << "one line a run, not one a move";
}

TEST_F(RunTest, ReplayMidRunStartsAFreshTrackAtTheOriginWhileOldTilesFinishFlyingOut) {
    startRun(true);
    // Play until a tile has just been retired and is sinking.
    engine::Ref<engine::GameObject> sinking;
    std::vector<engine::Ref<engine::GameObject>> before;
    for (int i = 0; i < 2000 && !sinking; ++i) {
        before = game().getWallTiles();
        steer(Press::tap, false);
        if (!before.empty() && before.front() && !before.front()->removalPending() &&
            game().getWallTiles().front() != before.front()) {
            sinking = before.front();
        }
    }
    ASSERT_TRUE(sinking);
    const std::vector<engine::Ref<engine::GameObject>> track = game().getWallTiles();
    game().OnReplayClicked();
    step();
    for (const auto& t : track) {
        EXPECT_FALSE(t) << "a track tile survived the replay";
    }
    ASSERT_TRUE(sinking) << "the sinking tile was destroyed with the track";
    EXPECT_TRUE(game().getWallTiles().empty());

    stepSeconds(1.6);
    EXPECT_FALSE(sinking) << "the sinking tile never finished";
    const auto& fresh = game().getWallTiles();
    ASSERT_EQ(fresh.size(), 10u);
    EXPECT_EQ(fresh[0]->transform().position(), glm::vec3(0.0f));
    EXPECT_EQ(fresh[1]->transform().position(), glm::vec3(-1.0f, 0.0f, 0.0f));
}

TEST_F(RunTest, EscapeInTheMenuExitsTheTextsFreezeAndPlayStillStarts) {
    waitForTrack();
    platform().pressKey(engine::Key::Escape);
    step();
    EXPECT_EQ(game().gameState, State::exit);
    prefs().setInt("HiScore", 77);
    step(3);
    EXPECT_EQ(scene.bestScoreText->text, "000");
    game().OnPlayColorClicked();
    step();
    EXPECT_EQ(game().gameState, State::game);
}

TEST_F(RunTest, APressOverAUiElementDoesNotChangeTheAvatar) {
    startRun(true);
    engine::GameObject& canvas = world().createObject("Canvas");
    canvas.addComponent<engine::Canvas>();
    engine::GameObject& blocker = world().createObject("Blocker", &canvas);
    auto& rect = blocker.addComponent<engine::RectTransform>();
    rect.setAnchor({0.5f, 0.0f});
    rect.anchoredPosition = {0.0f, 300.0f};
    rect.sizeDelta = {400.0f, 400.0f};
    blocker.addComponent<engine::Image>();
    const glm::vec2 over = engine::UiLayout::screenRect(blocker, world().screenSize()).centre();
    platform().tap(over);
    step();
    EXPECT_EQ(player().getPlayerColor(), COLOR::red);
    platform().tap(kPlayfield);
    step();
    EXPECT_EQ(player().getPlayerColor(), COLOR::green);
}

TEST_F(RunTest, SwipesUpDownAndLeftChangeNothing) {
    startRun(true);
    // Touch-only swipes: no pointer press comes with them.
    const glm::vec2 from{540.0f, 900.0f};
    for (glm::vec2 to : {glm::vec2{540.0f, 1300.0f}, glm::vec2{540.0f, 500.0f}, glm::vec2{140.0f, 900.0f}}) {
        platform().setTouches({{1, engine::TouchPhase::Began, from}});
        step();
        platform().setTouches({{1, engine::TouchPhase::Ended, to}});
        step(2);
        EXPECT_EQ(player().getPlayerColor(), COLOR::red);
        EXPECT_EQ(game().moveDir, GameManager::Direction::none);
    }
}

TEST_F(RunTest, ColourModeCyclesThroughTheWholePalette) {
    game().colors.push_back({1.0f, 1.0f, 0.0f, 1.0f});
    game().colors.push_back({1.0f, 0.0f, 1.0f, 1.0f});
    startRun(true);
    const auto cube = scene.player->findChild("PlayerAvatarCube")->getComponent<engine::MeshRenderer>();
    for (int expected : {1, 2, 3, 4, 0, 1}) {
        press(Press::space);
        step();
        EXPECT_EQ(static_cast<int>(player().getPlayerColor()), expected);
        EXPECT_EQ(cube->color, game().colors[static_cast<std::size_t>(expected)]);
    }
}

TEST_F(RunTest, ShapeModeShowsTheSphereFirstAndCyclesBackToTheCube) {
    startRun(false);
    const char* names[] = {"PlayerAvatarCube", "PlayerAvatarSphere", "PlayerAvatarTetra"};
    for (int expected : {1, 2, 0}) {
        press(Press::tap);
        step();
        EXPECT_EQ(static_cast<int>(player().getPlayerForm()), expected);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(scene.player->findChild(names[k])->activeSelf(), k == expected) << names[k];
            EXPECT_EQ(scene.player->findChild(names[k])->getComponent<engine::MeshRenderer>()->color,
                      RunScene::kPlayerFormColor);
        }
    }
}

} // namespace
} // namespace glintway
