#include "SceneFixture.hpp"

#include "engine/UiDrawList.hpp"
#include "game/AutoPlayer.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

struct ScreenShape {
    const char* name;
    glm::ivec2 size;
    // A phone, whose controls must be a finger wide (44 CSS pixels).
    bool phone = false;
    friend void PrintTo(const ScreenShape& s, std::ostream* os) { *os << s.name; }
};

// A button a finger can reach: the topmost thing under its centre is the
// button or a part of it.
struct Reachable {
    std::string name;
    engine::UiRect rect;
};

// Every screen of the game, at every shape of screen the game meets: every
// button a player can reach lies inside the window, no two of them overlap,
// and on a phone each is at least a finger wide. Read through the UI layout,
// not from pixels.
class LayoutTest : public SceneTest, public ::testing::WithParamInterface<ScreenShape> {
protected:
    void SetUp() override {
        GlintwayScene::Options o; // with the house ads: the banner and the card are screens too
        o.ads = true;
        restart(o);
        // A player who has learnt colour mode: the banner promotes shape
        // mode with a button of its own.
        prefs().setInt(RunHelp::kColoursKey, 1);
        platform().setScreenSize(GetParam().size);
        step(3);
    }

    [[nodiscard]] std::vector<Reachable> reachableButtons() {
        const glm::ivec2 screen = world().screenSize();
        engine::UiDrawList list;
        engine::UiLayout::build(world(), screen, list, false);
        const auto topmostAt = [&](glm::vec2 p) -> const engine::GameObject* {
            for (auto it = list.hitTargets.rbegin(); it != list.hitTargets.rend(); ++it) {
                if (p.x >= it->min.x && p.x <= it->max.x && p.y >= it->min.y && p.y <= it->max.y) {
                    return it->object;
                }
            }
            return nullptr;
        };
        const float screenArea = static_cast<float>(screen.x) * static_cast<float>(screen.y);
        std::vector<Reachable> out;
        for (engine::GameObject* o : allObjects()) {
            const auto* b = o->getComponent<engine::Button>();
            if (b == nullptr || !b->isActiveAndEnabled() || !o->activeInHierarchy()) {
                continue;
            }
            const engine::UiRect r = engine::UiLayout::screenRect(*o, screen);
            // A shade that takes a tap anywhere ("tap to resume") is a background.
            if (r.size().x * r.size().y >= 0.9f * screenArea) {
                continue;
            }
            bool mine = false;
            for (const engine::GameObject* hit = topmostAt(r.centre()); hit != nullptr && !mine;
                 hit = hit->parent()) {
                mine = hit == o;
            }
            if (mine) {
                out.push_back({o->name(), r});
            }
        }
        return out;
    }

    // Checks the screen as it stands; `what` names it in failures.
    void check(const std::string& what, std::size_t atLeast = 1) {
        const std::vector<Reachable> buttons = reachableButtons();
        const glm::vec2 screen(world().screenSize());
        std::string names;
        for (const Reachable& b : buttons) {
            names += b.name + " ";
        }
        SCOPED_TRACE(what + ": " + names);
        EXPECT_GE(buttons.size(), atLeast) << what;
        for (const Reachable& b : buttons) {
            EXPECT_GE(b.rect.min.x, -0.5f) << what << ": " << b.name << " leaves the window on the left";
            EXPECT_GE(b.rect.min.y, -0.5f) << what << ": " << b.name << " leaves the window at the bottom";
            EXPECT_LE(b.rect.max.x, screen.x + 0.5f)
                << what << ": " << b.name << " leaves the window on the right";
            EXPECT_LE(b.rect.max.y, screen.y + 0.5f)
                << what << ": " << b.name << " leaves the window at the top";
            if (GetParam().phone) {
                const float shortSide = std::min(b.rect.size().x, b.rect.size().y);
                EXPECT_GE(shortSide, 44.0f) << what << ": " << b.name << " is " << shortSide << " px across";
            }
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                const engine::UiRect& a = buttons[i].rect;
                const engine::UiRect& c = buttons[j].rect;
                const float w = std::min(a.max.x, c.max.x) - std::max(a.min.x, c.min.x);
                const float h = std::min(a.max.y, c.max.y) - std::max(a.min.y, c.min.y);
                EXPECT_FALSE(w > 0.5f && h > 0.5f)
                    << what << ": " << buttons[i].name << " and " << buttons[j].name << " overlap";
            }
        }
    }

    // Shows a menu screen and lets its slides end.
    void settle() { stepSeconds(0.7); }
};

TEST_P(LayoutTest, EveryScreenKeepsItsButtonsInsideTheWindowApartAndFingerSized) {
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdBanner") != nullptr; }, 200));
    waitForMenu();
    settle();
    check("the menu", 12);
    ASSERT_NE(world().find("HouseAdBanner")->findDescendant("Action"), nullptr);

    Menu2D& menu = *scene.menu;
    menu.ShowScore();
    settle();
    check("the score screen", 4);
    menu.ShowKeyboard();
    settle();
    check("the name keyboard", 40);
    scene.menuKeys->CloseKeyboard();
    settle();
    scene.upload->Ask();
    settle();
    check("the send question", 2);
    scene.upload->Close();
    menu.HideScore();
    settle();
    menu.ShowQuitConfirm();
    settle();
    check("the quit question", 2);
    menu.HideScreen(menu.m_Quit);
    settle();
    menu.ShowRateMenu();
    settle();
    check("the rate prompt", 3);
    menu.ShowElements(true);
    settle();
    menu.ShowScreen(menu.m_MoreGame);
    menu.SetMenuState(static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
    settle();
    check("more games", 2);
    menu.HideScreen(menu.m_MoreGame);
    settle();
    menu.ShowSettings();
    settle();
    check("the settings", 5);
    menu.HideSettings();
    settle();

    // A run, paused, and its game over with the card after it.
    click(scene.core.playColorButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
    stepSeconds(1.0);
    check("the run", 1);
    click(scene.pauseScreen.pauseButton);
    settle();
    ASSERT_TRUE(scene.pause->paused());
    check("the pause overlay", 2);
    click(scene.pauseScreen.resumeButton);
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.missAfter = 1;
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 60));
    check("the game-over panel", 2);
    // The card comes on the way to the menu (when the cadence has it due).
    click(scene.core.menuButton);
    scene.ads->ShowInterstitial(0.0f);
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdInterstitial") != nullptr; }, 60));
    settle();
    check("the house card", 2);
    world().destroy(*world().find("HouseAdInterstitial"));
    step();

    // That run watched: its end's panel (Watch again, Back; no link offline).
    waitForMenu();
    scene.replay->Watch(game().runRecord());
    ASSERT_TRUE(stepUntil([&] { return scene.watchScreen.panel->activeInHierarchy(); }, 60 * 60));
    settle();
    check("the watch panel", 2);
}

// The Scores screen with its board full: a page of rows (each a button that
// watches its run) and the page buttons, on every shape.
TEST_P(LayoutTest, TheScoresBoardWithAPageOfRowsKeepsItsButtonsApartAndFingerSized) {
    GlintwayScene::Options o = noAds();
    o.runsFolder = (scratchFolder() / "runs").string();
    restart(o);
    platform().setScreenSize(GetParam().size);
    for (int run = 0; run < 5; ++run) {
        waitForMenu();
        auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
        steer.pressPlay = false;
        steer.missAfter = run + 1;
        game().OnPlayColorClicked();
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 120));
        world().destroy(steer.gameObject());
        game().OnReplayClicked();
    }
    waitForMenu();
    scene.menu->ShowScore();
    settle();
    ASSERT_EQ(scene.scores->rows().size(), 5u) << "the player's own runs";
    const auto perPage = static_cast<std::size_t>(scene.scoresScreen.board->rowsPerPage());
    check("the scores board", 9 + perPage);
    scene.scoresScreen.board->NextPage();
    settle();
    check("its second page", 9 + 5 - perPage);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LayoutTest,
    ::testing::Values(ScreenShape{"Portrait9x16", {1080, 1920}}, ScreenShape{"Phone9x19_5", {390, 844}, true},
                      ScreenShape{"Tablet3x4", {768, 1024}}, ScreenShape{"Desktop16x9", {1920, 1080}},
                      ScreenShape{"Wide21x9", {2520, 1080}}, ScreenShape{"Strip1920x600", {1920, 600}},
                      ScreenShape{"Tall400x1000", {400, 1000}},
                      ScreenShape{"PhoneLandscape", {844, 390}, true},
                      ScreenShape{"Landscape4x3", {1024, 768}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace glintway::apptest
