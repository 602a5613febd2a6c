/*
 * Drives the menu controller through its public calls, lets frames pass with step, and reads back
 * what it left in its scene objects, in the static globals and in the stored preferences. Frames
 * last 1/60 s, so the step counts stand for exact times, such as 15 frames for a quarter-second
 * fade. Many checks come straight after a call, to show what changes at once, and others after
 * enough frames for a fade, slide or scaling to end. Within a test the order of calls matters,
 * since each builds on the state the last one left.
 */
#include "MenuFixture.hpp"

#include "engine/Image.hpp"

namespace glintway::uitest {
namespace {

// menuState is a plain 32-bit integer, so the enumerator is cast once here to be comparable with
// it.
constexpr auto kMain = static_cast<std::int32_t>(Menu2D::MenuType::MainMenu);

TEST_F(MenuTest, TheControllerIsFoundByTheGlobalsAndLoadsTheTable) {
    // No frame has run yet, so the binding and the loaded table must come from creation alone.
    EXPECT_EQ(OvGlobals::menu.get(), menu);
    ASSERT_NE(GTXTStorageLoc::Instance, nullptr);
    EXPECT_EQ(GTXTStorageLoc::Instance->Get("title", {}), "Glintway");
    EXPECT_FALSE(Menu2D::Instance);  // not before its first frame
    EXPECT_TRUE(Menu2D::CanClick()); // no live controller: open
    step();
    EXPECT_EQ(Menu2D::Instance.get(), menu);

    // Created in the other order, the controller is bound all the same.
    engine::GameObject& other = world().createObject("Menu2");
    Menu2D& second = other.addComponent<Menu2D>();
    other.addComponent<OvGlobals>();
    EXPECT_EQ(OvGlobals::menu.get(), &second);

    world().destroy(*menuObject);
    // The second controller has had no frame before this one, so the step covers both the removal
    // of the first and the second's earliest chance to run. Instance must still be empty after it.
    step();
    EXPECT_FALSE(Menu2D::Instance);
}

TEST_F(MenuTest, ShowingAScreenWithinAQuarterSecondOfHidingItCancelsTheDeactivation) {
    menu->ShowScreen(score);
    EXPECT_TRUE(score->gameObject().activeSelf());
    EXPECT_EQ(alpha(*score), 0.0f);
    step(30);
    EXPECT_NEAR(alpha(*score), 1.0f, 1e-4f);

    menu->HideScreen(score);
    step(6);
    // Six frames are 0.1 s of a 0.25 s fade: 40 % is gone, which leaves 0.6.
    EXPECT_NEAR(alpha(*score), 0.6f, 0.01f);
    menu->ShowScreen(score);
    EXPECT_EQ(alpha(*score), 0.0f); // fades in again from nothing
    // A full second, far past the moment the interrupted hide would have deactivated the screen.
    // Finding it active shows that the pending deactivation was dropped, not just delayed.
    step(60);
    EXPECT_TRUE(score->gameObject().activeSelf());
    EXPECT_NEAR(alpha(*score), 1.0f, 1e-4f);

    // Left alone, a hide takes the screen down just after the fade.
    menu->HideScreen(score);
    step(15);
    // 15 frames are the whole 0.25 s fade, yet the object is still up: deactivation follows the
    // fade by a frame or so, hence the three extra steps.
    EXPECT_TRUE(score->gameObject().activeSelf());
    step(3);
    EXPECT_FALSE(score->gameObject().activeSelf());
    EXPECT_EQ(alpha(*score), 0.0f);
}

TEST_F(MenuTest, TheClickGateOpensOnlyAfterThreeTenthsOfASecondOfRealTime) {
    // At launch.
    const int launch = framesUntil([&] { return menu->clickable; });
    EXPECT_GT(now(), 0.3f);
    // The gate opens on a frame, so it can be late by up to one frame of 1/60 s; 1e-4 absorbs
    // float rounding.
    EXPECT_LE(now(), 0.3f + 1.0f / 60.0f + 1e-4f);
    EXPECT_GE(launch, 18);
    EXPECT_TRUE(menu->canClick());

    // Two switches 0.2 s apart: shut until 0.3 s after the second.
    menu->ShowScreen(more);
    EXPECT_FALSE(menu->canClick());
    // 12 frames are 0.2 s. If the second switch did not restart the wait, the gate would open
    // about 6 frames later and the check for at least 18 would fail.
    step(12);
    menu->HideScreen(more);
    const float second = now();
    const int frames = framesUntil([&] { return menu->clickable; });
    EXPECT_GT(now() - second, 0.3f - 1e-4f);
    EXPECT_LE(now() - second, 0.3f + 1.0f / 60.0f + 1e-4f);
    EXPECT_GE(frames, 18);
    EXPECT_TRUE(menu->canClick());

    // Open gate, but a screen recorded: no click.
    menu->SetMenuState(static_cast<std::int32_t>(Menu2D::MenuType::KeyboardMenu));
    EXPECT_FALSE(menu->canClick());
    step();
    EXPECT_TRUE(Menu2D::CanClick() == menu->canClick());
}

TEST_F(MenuTest, MenuStateFollowsTheOperationsThatSetIt) {
    engine::GameObject& extra = rect("extra", {0.0f, 0.0f});
    // This element is never handed to the menu, so showing or hiding it must leave menuState
    // alone.
    engine::Ref<UiElement> other = &extra.addComponent<UiElement>();
    struct Case {
        const char* what;
        std::function<void()> run;
        Menu2D::MenuType expected;
    };
    // The rows run in order on one menu, each starting from the state the row before left. The
    // rows that record nothing therefore expect the previous value, as ShowScreen(other) does
    // after ShowScore.
    const std::vector<Case> cases{
        {"ShowQuitConfirm", [&] { menu->ShowQuitConfirm(); }, Menu2D::MenuType::ExitMenu},
        {"HideScreen(quit)", [&] { menu->HideScreen(quit); }, Menu2D::MenuType::MainMenu},
        {"ShowScore", [&] { menu->ShowScore(); }, Menu2D::MenuType::ScoreMenu},
        {"ShowScreen(other) records nothing", [&] { menu->ShowScreen(other); }, Menu2D::MenuType::ScoreMenu},
        {"HideScreen(other) records nothing", [&] { menu->HideScreen(other); }, Menu2D::MenuType::ScoreMenu},
        {"HideScore", [&] { menu->HideScore(); }, Menu2D::MenuType::MainMenu},
        {"ShowRateMenu", [&] { menu->ShowRateMenu(); }, Menu2D::MenuType::RateMenu},
        {"ShowElements(false)", [&] { menu->ShowElements(false); }, Menu2D::MenuType::RateMenu},
        {"ShowElements(true)", [&] { menu->ShowElements(true); }, Menu2D::MenuType::MainMenu},
        {"SetMenuState(31)", [&] { menu->SetMenuState(31); }, Menu2D::MenuType::KeyboardMenu},
        {"ShowScreen(more) records nothing", [&] { menu->ShowScreen(more); }, Menu2D::MenuType::KeyboardMenu},
        {"HideScreen(more)", [&] { menu->HideScreen(more); }, Menu2D::MenuType::MainMenu},
        {"SetMenuState(2)", [&] { menu->SetMenuState(2); }, Menu2D::MenuType::MoreGameMenu},
        {"HideScreen(rate)", [&] { menu->HideScreen(rate); }, Menu2D::MenuType::MainMenu},
    };
    for (const Case& c : cases) {
        c.run();
        // Checked before a frame passes: the record must change within the call itself, not when a
        // fade ends.
        EXPECT_EQ(menu->menuState, static_cast<std::int32_t>(c.expected)) << c.what;
        step(2);
    }
    // ShowElements(true) took the rate prompt down.
    step(20);
    EXPECT_FALSE(rate->gameObject().activeSelf());
}

TEST_F(MenuTest, ShowAndHideSlideTheDirectChildrenOnly) {
    engine::GameObject& s = score->gameObject();
    auto& a = rect("a", {}, &s).addComponent<UiElement>();
    auto& deep = rect("deep", {}, &a.gameObject()).addComponent<UiElement>();
    auto& b = rect("b", {}, &s).addComponent<Button2D>();
    b.uiRect = b.gameObject().getComponent<engine::RectTransform>();
    engine::GameObject& both = rect("both", {}, &s);
    auto& bothElement = both.addComponent<UiElement>();
    auto& bothButton = both.addComponent<Button2D>();
    step();

    menu->ShowScreen(score);
    EXPECT_TRUE(a.action);
    EXPECT_TRUE(b.action);
    EXPECT_TRUE(bothElement.action);
    EXPECT_FALSE(bothButton.action); // the element wins
    EXPECT_FALSE(deep.action);
    // Lets the show slides finish, so that the action flags seen after HideScreen come from the
    // hide.
    step(20);
    menu->HideScreen(score);
    EXPECT_TRUE(a.action);
    EXPECT_TRUE(b.action);
    EXPECT_FALSE(deep.action);
}

TEST_F(MenuTest, TheRateCounterStopsAtTheLargestIntInsteadOfWrapping) {
    step();
    // 2147483646 + 4 wrapped to -2147483646, which reads as "never ask".
    OvGlobals::rateCounter = 2147483646;
    menu->RateThis_Later();
    EXPECT_EQ(OvGlobals::rateCounter, 2147483647);
    EXPECT_EQ(prefs().getInt("RateCounter"), 2147483647);
    // Already at the limit: a further step of four must leave the counter there.
    menu->RateThis_Later();
    EXPECT_EQ(prefs().getInt("RateCounter"), 2147483647);
}

TEST_F(MenuTest, TheRateCounterGoesFromTwoByFoursAndEndsAtMinusOne) {
    step();
    EXPECT_EQ(OvGlobals::rateCounter, 2);
    EXPECT_EQ(prefs().getInt("RateCounter"), 2);
    // Later adds four, in the global and in the stored copy: 2, 6, 10.
    menu->RateThis_Later();
    EXPECT_EQ(prefs().getInt("RateCounter"), 6);
    menu->RateThis_Later();
    EXPECT_EQ(prefs().getInt("RateCounter"), 10);
    EXPECT_EQ(OvGlobals::rateCounter, 10);

    menu->RateThis_Never();
    EXPECT_EQ(prefs().getInt("RateCounter"), -1);
    EXPECT_EQ(OvGlobals::rateCounter, -1);
    EXPECT_TRUE(platform().openedUrls().empty());

    // Minus one is not sticky here: Later still adds four, so -1 becomes 3.
    menu->RateThis_Later();
    EXPECT_EQ(prefs().getInt("RateCounter"), 3);
    menu->RateThis_Rate();
    EXPECT_EQ(prefs().getInt("RateCounter"), -1);
    EXPECT_EQ(OvGlobals::rateCounter, -1);
    EXPECT_EQ(platform().openedUrls(), std::vector<std::string>{"https://store.example/game"});
    EXPECT_EQ(prefs().getInt("rate_game_icon"), 1);
}

TEST_F(MenuTest, TheSendButtonAllowsOneSendForEachNewBest) {
    step();
    Sys::SaveCoin(5);
    OvGlobals::bestScore = 0; // the screen reads the stored best itself
    menu->ShowScore();
    EXPECT_EQ(OvGlobals::bestScore, 5);
    EXPECT_TRUE(send->interactable);

    menu->SendScore();
    EXPECT_FALSE(send->interactable);
    EXPECT_EQ(OvGlobals::lastSendedScore, 5);
    EXPECT_EQ(prefs().getInt("PlayerLastSendedScore"), 5);

    menu->HideScore();
    step(20);
    menu->ShowScore();
    EXPECT_FALSE(send->interactable); // same best: still sent

    send->interactable = true;
    menu->ShowScore();
    EXPECT_TRUE(send->interactable); // never switched off by showing

    // Switched off by hand, so the true below can only come from ShowScore, which finds a stored
    // best of 7 against 5 last sent.
    send->interactable = false;
    prefs().setInt("Gold", 7);
    menu->ShowScore();
    EXPECT_TRUE(send->interactable);
}

TEST_F(MenuTest, TheUploadPanelScalesInWithADepthOfZero) {
    engine::GameObject& window = rect("upload", {});
    menu->uploadWindow = &window.addComponent<UploadWindow>();
    engine::GameObject& panel = rect("panel", {}, &window);
    // Both start inactive, so the checks below prove that UploadConfirmShow activates the window
    // as well as the panel.
    window.setActive(false);
    panel.setActive(false);
    step();

    menu->UploadConfirmShow();
    EXPECT_TRUE(window.activeSelf());
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(panel.transform().localScale(), glm::vec3(0.0f));
    step(3); // 0.05 of 0.12 s
    EXPECT_NEAR(panel.transform().localScale().x, 0.05f / 0.12f, 1e-3f);
    // Eight frames in all, about 0.133 s, are past the 0.12 s length, so the scale has settled at
    // its end value.
    step(5);
    EXPECT_NEAR(panel.transform().localScale().x, 1.0f, 1e-4f);
    EXPECT_EQ(panel.transform().localScale(), glm::vec3(1.0f, 1.0f, 0.0f));
    step(2);
    EXPECT_EQ(menu->runningTaskCount(), 0u);

    // Passing false scales out. Just the panel is given, yet its parent window must go down with
    // it.
    menu->startTask(menu->ScaleUIPanel(&panel, false, 0.12f));
    step(10);
    EXPECT_EQ(panel.transform().localScale(), glm::vec3(0.0f));
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(window.activeSelf());
}

TEST_F(MenuTest, StatusAndMessageLinesTakeTheirColours) {
    const engine::Color good{0.4f, 0.95f, 0.36f, 0.6f};
    const engine::Color bad{1.0f, 0.39f, 0.0f, 0.7f};

    engine::GameObject& board = rect("board", {});
    menu->leaderboard = &rect("anchor", {}, &board);
    // The status text sits beside the anchor, not below it, and the menu must reach it from there.
    auto& status = rect("status", {}, &board).addComponent<engine::Text>();
    menu->LeaderboardInfo("offline", 1);
    EXPECT_EQ(status.text, "offline");
    EXPECT_EQ(status.color, bad);
    menu->LeaderboardInfo("ok", 4);
    EXPECT_EQ(status.color, good);

    engine::GameObject& window = rect("upload", {});
    // The menu is handed the window alone; the message line and the two objects have to be found
    // beneath it.
    menu->uploadWindow = &window.addComponent<UploadWindow>();
    engine::GameObject& panel = rect("panel", {}, &window);
    auto& message = rect("message", {}, &panel).addComponent<engine::Text>();
    engine::GameObject& first = rect("first", {}, &panel);
    engine::GameObject& second = rect("second", {}, &panel);
    struct Case {
        std::int32_t type;
        engine::Color color;
        bool firstActive;
        bool secondActive;
    };
    // Type 0 comes again before type 3, so the last row starts with the first object active and
    // expects it to be so still.
    for (const Case& c : {Case{0, good, true, false}, Case{1, good, false, true}, Case{2, bad, false, true},
                          Case{0, good, true, false}, Case{3, {1.0f, 1.0f, 1.0f, 0.8f}, true, false}}) {
        SCOPED_TRACE(c.type);
        menu->UploadConfirmMessage("text " + std::to_string(c.type), c.type);
        EXPECT_EQ(message.text, "text " + std::to_string(c.type));
        EXPECT_EQ(message.color, c.color);
        EXPECT_EQ(first.activeSelf(), c.firstActive);
        EXPECT_EQ(second.activeSelf(), c.secondActive);
    }
}

TEST_F(MenuTest, QuitAsksTheApplicationToEnd) {
    EXPECT_FALSE(world().application().quitRequested());
    menu->Quit();
    // Quit raises a request and returns; the world lives on, so its state can still be read.
    EXPECT_TRUE(world().application().quitRequested());
    EXPECT_EQ(menu->menuState, kMain);
}

} // namespace
} // namespace glintway::uitest
