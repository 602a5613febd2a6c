#include "GameplayFixture.hpp"

#include "engine/MeshRenderer.hpp"
#include "engine/Transform.hpp"

namespace glintway {
namespace {

using Call = engine::HeadlessAudio::Call;
using CallKind = engine::HeadlessAudio::CallKind;

class GateTest : public GameplayFixture {
protected:
    [[nodiscard]] bool played(CallKind kind, const std::string& clip, float volume, bool loop = false) {
        for (const Call& c : platform().headlessAudio().calls()) {
            if (c.kind == kind && c.clip == clip && std::abs(c.volume - volume) < 1e-5f &&
                (kind != CallKind::Play || c.loop == loop)) {
                return true;
            }
        }
        return false;
    }

    // A straight tile placed away from the track, its gate drawn in `drawMode`.
    WallManager& drawnGate(bool drawMode) {
        game().colorMode = drawMode;
        engine::GameObject& tile =
            world().instantiate(*scene.wallObject, {40.0f, 0.0f, 40.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        auto& wall = *tile.getComponent<WallManager>();
        wall.Activate();
        return wall;
    }

    engine::GameObject& shownGate(const WallManager& wall) {
        for (const char* name : WallManager::kGateNames) {
            if (engine::GameObject* g = wall.gameObject().findChild(name); g->activeSelf()) {
                return *g;
            }
        }
        throw std::logic_error("no gate shown");
    }
};

struct ModeCase {
    const char* name;
    bool colorMode;
    // Readable in ctest's test name, so a case reruns by name.
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class CorrectGateTest : public GateTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CorrectGateTest, ScoresSoundsOnTheSecondChannelAndRecoloursTheGate) {
    startRun(GetParam().colorMode);
    const WallManager* gate = nullptr;
    for (int i = 0; i < 3000 && score().getScore() == 0; ++i) {
        gate = AutoPlayer::nextGate(game());
        steer(Press::tap, false);
    }
    ASSERT_EQ(score().getScore(), 1);
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(prefs().getInt("HiScore"), 1) << "the best score is written when passed, not at game over";
    EXPECT_TRUE(played(CallKind::PlayOneShot, "sounds/move.wav", 0.4f));
    EXPECT_TRUE(scene.soundManager->audioSource2->isPlaying());
    EXPECT_FALSE(scene.soundManager->audioSource->isPlaying());
    EXPECT_FALSE(scene.soundManager->audioSource3->isPlaying());
    EXPECT_EQ(shownGate(*gate).getComponent<engine::MeshRenderer>()->color, RunScene::kCheckGateColor);

    // It keeps that colour until it is gone: after the next move it sinks 2
    // units while shrinking to a tenth, and is destroyed when the shrink ends.
    // Watched step by step from here.
    stepPerTick();
    const engine::Ref<engine::GameObject> tile(&const_cast<engine::GameObject&>(gate->gameObject()));
    const engine::MeshRenderer* renderer = shownGate(*gate).getComponent<engine::MeshRenderer>();
    const float restY = tile->transform().position().y;
    float lowest = restY;
    float smallest = 1.0f;
    int sinkingSteps = 0;
    for (int i = 0; i < 2400 && tile; ++i) {
        EXPECT_EQ(renderer->color, RunScene::kCheckGateColor);
        const float y = tile->transform().position().y;
        ASSERT_LE(y, lowest + 1e-6f) << "never rises once passed";
        sinkingSteps += y < restY ? 1 : 0;
        lowest = y;
        smallest = std::min(smallest, tile->transform().localScale().x);
        steer(Press::tap, false);
    }
    EXPECT_FALSE(tile) << "destroyed when its fly-out ends";
    // 0.3 s is 72 steps: the step that ends it destroys it, so the last one
    // seen is the 71st (72nd if the float sum falls short), at
    // easeInExpo(steps / 72) of the way.
    EXPECT_GE(sinkingSteps, 71);
    EXPECT_LE(sinkingSteps, 72);
    const auto stepTime = static_cast<float>(engine::World::kStepSeconds);
    const float eased = std::pow(2.0f, 10.0f * (static_cast<float>(sinkingSteps) * stepTime / 0.3f - 1.0f));
    EXPECT_NEAR(lowest, restY - 2.0f * eased, 1e-3f);
    EXPECT_NEAR(smallest, 1.0f - 0.9f * eased, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Modes, CorrectGateTest,
                         ::testing::Values(ModeCase{"Colour", true}, ModeCase{"Shape", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GateTest, AMissPlaysTheMissSoundOnTheThirdChannelThenTheMenuMusic) {
    step();
    EXPECT_TRUE(played(CallKind::Play, "sounds/menu_music.wav", 0.275f, true));
    startRun(true);
    EXPECT_TRUE(played(CallKind::Play, "sounds/game_music.wav", 0.25f, true));
    platform().headlessAudio().clearCalls();
    ASSERT_TRUE(playRun(Press::tap, 0));
    EXPECT_TRUE(played(CallKind::PlayOneShot, "sounds/miss.wav", 0.4f));
    EXPECT_TRUE(scene.soundManager->audioSource3->isPlaying());
    EXPECT_TRUE(played(CallKind::Play, "sounds/menu_music.wav", 0.275f, true));
    EXPECT_TRUE(scene.soundManager->musicSource->isPlaying());
    EXPECT_EQ(scene.soundManager->musicSource->clip.path(), "sounds/menu_music.wav");
    // It keeps playing through the panel and the replay.
    ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 120));
    game().OnReplayClicked(); // the panel's "Menu"
    step(5);
    EXPECT_TRUE(scene.soundManager->musicSource->isPlaying());
    EXPECT_EQ(scene.soundManager->musicSource->clip.path(), "sounds/menu_music.wav");
}

TEST_F(GateTest, GatesShowTheirDrawnColourOrShape) {
    for (bool colorMode : {true, false}) {
        for (int n = 0; n < 30; ++n) {
            WallManager& wall = drawnGate(colorMode);
            ASSERT_TRUE(wall.hasGate());
            engine::GameObject& gate = shownGate(wall);
            const auto index = static_cast<std::size_t>(wall.getColor());
            // Colour mode always shows the cube gate; shape mode the gate of the shape.
            EXPECT_EQ(gate.name(), WallManager::kGateNames[colorMode ? 0 : index]);
            EXPECT_EQ(gate.getComponent<engine::MeshRenderer>()->color, game().colors[index]);
            // One draw is both: the gate holds its colour and its shape in any mode.
            EXPECT_EQ(static_cast<std::size_t>(wall.getForm()), index);
        }
    }
}

// The colour a gate is drawn in, found from what the player sees.
COLOR shownColour(const GameManager& game, const engine::GameObject& gate) {
    const engine::Color c = gate.getComponent<engine::MeshRenderer>()->color;
    for (std::size_t i = 0; i < game.colors.size(); ++i) {
        if (game.colors[i] == c) {
            return static_cast<COLOR>(i);
        }
    }
    throw std::logic_error("a gate in no colour of the palette");
}

FORM shownForm(const engine::GameObject& gate) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (gate.name() == WallManager::kGateNames[i]) {
            return static_cast<FORM>(i);
        }
    }
    throw std::logic_error("not a gate");
}

TEST_F(GateTest, AGateAcceptsExactlyWhatItShowsInTheModePlayedWhateverModeBuiltIt) {
    struct Case {
        const char* name;
        bool builtIn;
        bool playedIn;
    };
    const Case cases[] = {
        {"built for shapes, played in colours", false, true},
        {"built for colours, played in shapes", true, false},
        {"built and played in colours", true, true},
        {"built and played in shapes", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 20; ++n) {
            for (int avatar = 0; avatar < 3; ++avatar) {
                game().gameState = GameManager::GameState::game;
                score().clearScore();
                WallManager& wall = drawnGate(c.builtIn);
                game().colorMode = c.playedIn;
                wall.showGate(c.playedIn); // what the play command does to the track
                engine::GameObject& gate = shownGate(wall);
                const bool shows = c.playedIn ? shownColour(game(), gate) == static_cast<COLOR>(avatar)
                                              : shownForm(gate) == static_cast<FORM>(avatar);
                player().setPlayerColor(static_cast<COLOR>(avatar));
                player().setPlayerForm(static_cast<FORM>(avatar));
                player().onTriggerBegin(gate);
                EXPECT_EQ(score().getScore(), shows ? 1 : 0);
                EXPECT_EQ(game().gameState,
                          shows ? GameManager::GameState::game : GameManager::GameState::over);
            }
        }
    }
}

TEST_F(GateTest, AfterAShapeRunTheFirstGateOfAColourRunLetsThroughTheColourItShows) {
    int builtBeforeThePlay = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        rebuild(seed);
        // A shape run that misses its first gate, then back to the menu: the
        // next track is built while shape mode is still chosen.
        startRun(false);
        ASSERT_TRUE(playRun(Press::tap, 0));
        ASSERT_TRUE(stepUntil([&] { return scene.gameOverPanel->activeSelf(); }, 240));
        game().OnReplayClicked();
        startRun(true);
        builtBeforeThePlay += AutoPlayer::nextGate(game()) != nullptr ? 1 : 0;
        ASSERT_TRUE(stepUntil([&] { return AutoPlayer::nextGate(game()) != nullptr; }, 600));
        const WallManager* first = AutoPlayer::nextGate(game());
        // The player turns the runner to the colour the gate shows, then waits.
        const COLOR wanted = shownColour(game(), shownGate(*first));
        for (int i = 0; i < 3 && player().getPlayerColor() != wanted; ++i) {
            press(Press::tap);
            step();
        }
        ASSERT_EQ(player().getPlayerColor(), wanted);
        ASSERT_TRUE(stepUntil(
            [&] { return score().getScore() > 0 || game().gameState != GameManager::GameState::game; },
            2000));
        EXPECT_EQ(score().getScore(), 1);
        EXPECT_EQ(game().gameState, GameManager::GameState::game);
    }
    // Most first gates are on the track before the play command.
    EXPECT_GT(builtBeforeThePlay, 50);
}

TEST_F(GateTest, AContactWithAnObjectOutsideAnyTileIsIgnored) {
    engine::GameObject& stray = world().createObject("Stray");
    game().gameState = GameManager::GameState::game;
    player().onTriggerBegin(stray);
    EXPECT_EQ(game().gameState, GameManager::GameState::game);
    EXPECT_EQ(score().getScore(), 0);
}

TEST_F(GateTest, CornerTilesNeverGetAGate) {
    engine::GameObject& corner =
        world().instantiate(*scene.wallCurveObject, {40.0f, 0.0f, 40.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    auto& wall = *corner.getComponent<WallManager>();
    wall.Activate();
    EXPECT_FALSE(wall.hasGate());
}

} // namespace
} // namespace glintway
