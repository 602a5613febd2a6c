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
    EXPECT_EQ(shownGate(*gate).getComponent<engine::MeshRenderer>()->color, GameplayScene::kCheckGateColor);

    // It keeps that colour until it is gone: after the next move it sinks 2
    // units while shrinking to a tenth, and is destroyed when the shrink ends.
    const engine::Ref<engine::GameObject> tile(&const_cast<engine::GameObject&>(gate->gameObject()));
    const engine::MeshRenderer* renderer = shownGate(*gate).getComponent<engine::MeshRenderer>();
    const float restY = tile->transform().position().y;
    float lowest = restY;
    float smallest = 1.0f;
    int sinkingFrames = 0;
    for (int i = 0; i < 600 && tile; ++i) {
        EXPECT_EQ(renderer->color, GameplayScene::kCheckGateColor);
        const float y = tile->transform().position().y;
        ASSERT_LE(y, lowest + 1e-6f) << "never rises once passed";
        sinkingFrames += y < restY ? 1 : 0;
        lowest = y;
        smallest = std::min(smallest, tile->transform().localScale().x);
        steer(Press::tap, false);
    }
    EXPECT_FALSE(tile) << "destroyed when its fly-out ends";
    // 0.3 s at 60 frames a second: the 18th frame ends it, so the last one
    // seen is the 17th, at easeInExpo(17/18) of the way.
    EXPECT_EQ(sinkingFrames, 17);
    const float eased = std::pow(2.0f, 10.0f * (static_cast<float>(sinkingFrames) * kFrame / 0.3f - 1.0f));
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
    click(scene.replayButton);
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
            const auto index = static_cast<std::size_t>(colorMode ? static_cast<int>(wall.getColor())
                                                                  : static_cast<int>(wall.getForm()));
            // Colour mode always shows the cube gate; shape mode the gate of the shape.
            EXPECT_EQ(gate.name(), WallManager::kGateNames[colorMode ? 0 : index]);
            EXPECT_EQ(gate.getComponent<engine::MeshRenderer>()->color, game().colors[index]);
            // Only the field of the drawing mode is set.
            EXPECT_EQ(colorMode ? wall.getForm() : FORM::cube, FORM::cube);
            EXPECT_EQ(colorMode ? COLOR::red : wall.getColor(), COLOR::red);
        }
    }
}

TEST_F(GateTest, AGateIsComparedInTheModeInForceAtContact) {
    struct Case {
        const char* name;
        bool drawMode;
        bool contactMode;
        bool avatarChanged; // one press before the contact
        bool passes;
    };
    // A gate drawn in the other mode compares as red (colour) or cube (shape).
    const Case cases[] = {
        {"shape gate met in colour mode by a red avatar", false, true, false, true},
        {"shape gate met in colour mode by a green avatar", false, true, true, false},
        {"colour gate met in shape mode by the cube", true, false, false, true},
        {"colour gate met in shape mode by the sphere", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game().gameState = GameManager::GameState::game;
        score().clearScore();
        WallManager& wall = drawnGate(c.drawMode);
        game().colorMode = c.contactMode;
        player().setPlayerColor(c.avatarChanged ? COLOR::green : COLOR::red);
        player().setPlayerForm(c.avatarChanged ? FORM::sphere : FORM::cube);
        player().onTriggerBegin(shownGate(wall));
        EXPECT_EQ(score().getScore(), c.passes ? 1 : 0);
        EXPECT_EQ(game().gameState, c.passes ? GameManager::GameState::game : GameManager::GameState::over);
    }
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
