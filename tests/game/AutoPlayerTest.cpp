#include "GameplayFixture.hpp"

#include "engine/Button.hpp"

namespace glintway {
namespace {

class AutoPlayerTest : public GameplayFixture {};

// Counts the clicks of a button.
class Clicks : public engine::Component {
public:
    int count = 0;
    void Clicked() { ++count; }
};

// Buttons as a menu has them, bound to the controller's commands.
engine::Button& commandButton(engine::World& world, const char* name, GameManager& game,
                              void (GameManager::*command)()) {
    auto& button = world.createObject(name).addComponent<engine::Button>();
    button.onClick.subscribe(game, command);
    return button;
}

TEST_F(AutoPlayerTest, ChainsRunsThroughThePlayAndPlayAgainButtons) {
    auto& a = world().createObject("AutoPlayer").addComponent<AutoPlayer>();
    a.colorMode = false;
    a.missAfter = 4;
    a.runs = 3;
    a.playFormButton = commandButton(world(), "PlayShape", game(), &GameManager::OnPlayFormClicked);
    a.replayButton = commandButton(world(), "Replay", game(), &GameManager::OnPlayAgainClicked);
    a.menuButton = commandButton(world(), "Menu", game(), &GameManager::OnReplayClicked);
    auto& plays = a.playFormButton->gameObject().addComponent<Clicks>();
    auto& replays = a.replayButton->gameObject().addComponent<Clicks>();
    auto& menus = a.menuButton->gameObject().addComponent<Clicks>();
    a.playFormButton->onClick.subscribe(plays, &Clicks::Clicked);
    a.replayButton->onClick.subscribe(replays, &Clicks::Clicked);
    a.menuButton->onClick.subscribe(menus, &Clicks::Clicked);
    int runsOver = 0;
    GameManager::GameState last = game().gameState;
    for (int i = 0; i < 20000 && runsOver < 3; ++i) {
        step();
        if (game().gameState != last && game().gameState == GameManager::GameState::over) {
            ++runsOver;
            EXPECT_EQ(score().getScore(), 4);
            EXPECT_FALSE(game().colorMode);
        }
        last = game().gameState;
    }
    EXPECT_EQ(runsOver, 3);
    EXPECT_EQ(a.runsStarted(), 3);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 3);
    // After the last run it goes back to the menu and starts no fourth.
    step(600);
    EXPECT_EQ(game().gameState, GameManager::GameState::menu);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 3);
    // Through the buttons: play once, play again twice, then the menu.
    EXPECT_EQ(plays.count, 1);
    EXPECT_EQ(replays.count, 2);
    EXPECT_EQ(menus.count, 1);
}

} // namespace
} // namespace glintway
