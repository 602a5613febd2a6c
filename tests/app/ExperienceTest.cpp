#include "SceneFixture.hpp"

#include "app/ColorBlindAid.hpp"
#include "app/RunHelp.hpp"
#include "app/SceneStyle.hpp"
#include "app/Toasts.hpp"
#include "game/AutoPlayer.hpp"
#include "game/CameraManager.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "services/HouseAdsSdk.hpp"

#include <filesystem>

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

// What a new player meets around a run: the one-tap restart, a way out of a
// run, the help, and a sign for each thing done.
class ExperienceTest : public SceneTest {
protected:
    // Goes from the menu into a running game and one second on. The state is checked straight
    // after the click, so the track must be ready by then. A failed assertion here leaves only
    // this helper, and the calling test carries on.
    void startRun(bool colours = true) {
        waitForMenu();
        click(colours ? scene.core.playColorButton : scene.core.playShapeButton);
        ASSERT_EQ(game().gameState, State::game);
        stepSeconds(1.0);
    }

    // Plays by itself, missing on purpose from `missAfter` points on.
    AutoPlayer& steer(std::int32_t missAfter) {
        // Missing from 0 on ends a run early, and a higher number lets it score first. The
        // returned reference is good only until the test destroys the object.
        auto& s = world().createObject("Steer").addComponent<AutoPlayer>();
        s.pressPlay = false;
        s.missAfter = missAfter;
        return s;
    }

    std::int32_t score() { return scene.core.scoreManager->getScore(); }
    const engine::GameObject& panel() { return *scene.core.gameOverPanel; }
};

// --- One tap from a miss to the next run ----------------------------------------------------------

TEST_F(ExperienceTest, PlayAgainAndItsKeysStartTheNextRunWithinASecondWithoutTheMenuOrASign) {
    for (const engine::Key key : {engine::Key::Unknown, engine::Key::Return, engine::Key::Space}) {
        SCOPED_TRACE(static_cast<int>(key));
        if (game().gameState != State::game) {
            startRun(false);
        }
        AutoPlayer& s = steer(0);
        ASSERT_TRUE(stepUntil([&] { return panel().activeInHierarchy(); }, 60 * 60));
        world().destroy(s.gameObject());
        step();
        if (key == engine::Key::Unknown) {
            click(scene.core.replayButton);
        } else {
            pressKey(key);
        }
        const double tapped = world().timeAsDouble();
        while (game().gameState != State::game && world().timeAsDouble() - tapped < 1.0) {
            // The fresh track is laid in a few steps: neither the menu nor a
            // "Get ready" flashes meanwhile.
            EXPECT_FALSE(scene.core.menuPanel->activeInHierarchy());
            EXPECT_FALSE(scene.getReady->label->activeInHierarchy());
            step();
        }
        ASSERT_EQ(game().gameState, State::game);
        EXPECT_LT(world().timeAsDouble() - tapped, 0.1);
        EXPECT_FALSE(game().colorMode) << "the same mode as the run before";
    }
    // Escape on the panel is the menu.
    AutoPlayer& s = steer(0);
    ASSERT_TRUE(stepUntil([&] { return panel().activeInHierarchy(); }, 60 * 60));
    world().destroy(s.gameObject());
    pressKey(engine::Key::Escape);
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_TRUE(scene.core.menuPanel->activeInHierarchy());
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// The player's restart as a phone gives it, ads on: a miss, a tap on the
// playfield 250 ms after the panel shows, and the next run's first step
// within a second of the miss, five times in a row; never a card meanwhile.
TEST_F(ExperienceTest, AMissThenATapAQuarterSecondAfterThePanelIsTheNextRunWithinASecondFiveTimes) {
    GlintwayScene::Options o;
    o.ads = true;
    restart(o);
    startRun(true);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        AutoPlayer& s = steer(i % 2);
        ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
        const double missedAt = world().timeAsDouble();
        world().destroy(s.gameObject());
        ASSERT_TRUE(stepUntil([&] { return panel().activeInHierarchy(); }, 60));
        EXPECT_NEAR(world().timeAsDouble() - missedAt, GameManager::kGameOverPanelDelay, 0.02);
        stepSeconds(0.25);
        platform().tap(kPlayfield);
        ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game && game().runStep() >= 1; }, 60));
        const double firstStep = missedAt + *game().restartSeconds();
        EXPECT_LE(*game().restartSeconds(), 1.0);
        EXPECT_LE(firstStep, world().timeAsDouble() + 1e-9);
        EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
        EXPECT_TRUE(game().colorMode);
    }
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// A tap during the zoom is kept until the miss has been seen, then cuts the
// zoom short; a replay's end takes no such tap.
TEST_F(ExperienceTest, ATapDuringTheZoomStartsTheNextRunOnceTheMissWasSeen) {
    startRun(true);
    AutoPlayer& s = steer(0);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    const double missedAt = world().timeAsDouble();
    world().destroy(s.gameObject());
    step();
    platform().tap(kPlayfield);
    step();
    EXPECT_EQ(game().gameState, State::over) << "the miss is seen first";
    EXPECT_TRUE(game().restartPending());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    EXPECT_GE(world().timeAsDouble() - missedAt, GameManager::kRestartGuard);
    EXPECT_FALSE(panel().activeInHierarchy());
    EXPECT_FLOAT_EQ(scene.core.cameraComponent->fieldOfView, CameraManager::kFieldOfView);

    // The run's record, watched: a tap at its end does not start a run.
    AutoPlayer& t = steer(1);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    world().destroy(t.gameObject());
    game().playRecord(game().runRecord());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 60));
    stepSeconds(0.5);
    const std::int32_t played = prefs().getInt("GamesPlayed");
    platform().tap(kPlayfield);
    stepSeconds(0.5);
    EXPECT_NE(game().gameState, State::game);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), played);
}

TEST_F(ExperienceTest, APlayTapBeforeTheTrackIsReadyIsKeptAndTheRunFollowsAtOnce) {
    step(10);
    ASSERT_FALSE(game().getGameCanStart());
    stepSeconds(0.4); // the menu's buttons take clicks from 0.3 s on
    click(scene.core.playColorButton);
    EXPECT_EQ(game().gameState, State::menu);
    const double tapped = world().timeAsDouble();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    EXPECT_LT(world().timeAsDouble() - tapped, 0.1);
    EXPECT_FALSE(scene.getReady->label->activeInHierarchy()) << "never over the menu";
}

// --- A way out of a run ----------------------------------------------------------------------------

TEST_F(ExperienceTest, ThePauseButtonPausesAndTheOverlayResumesOrLeavesForTheMenu) {
    startRun();
    ASSERT_TRUE(scene.pauseScreen.pauseButton->gameObject().activeInHierarchy());
    const COLOR colour = scene.core.playerManager->getPlayerColor();
    click(scene.pauseScreen.pauseButton);
    ASSERT_TRUE(scene.pause->paused());
    EXPECT_EQ(scene.core.playerManager->getPlayerColor(), colour)
        << "the tap on the button is not a tap on the run";
    click(scene.pauseScreen.resumeButton);
    EXPECT_FALSE(scene.pause->paused());
    step(3);
    EXPECT_EQ(scene.core.playerManager->getPlayerColor(), colour);

    const std::int32_t played = prefs().getInt("GamesPlayed");
    click(scene.pauseScreen.pauseButton);
    ASSERT_TRUE(scene.pause->paused());
    click(scene.pauseScreen.menuButton);
    step();
    EXPECT_FALSE(scene.pause->paused());
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_TRUE(scene.core.menuPanel->activeInHierarchy());
    EXPECT_FALSE(scene.pauseScreen.pauseButton->gameObject().activeInHierarchy());
    // It counted as a game over: the record ends with the player's end.
    EXPECT_EQ(prefs().getInt("GamesPlayed"), played);
    ASSERT_FALSE(game().runRecord().inputs.empty());
    EXPECT_EQ(game().runRecord().inputs.back().kind, RunRecord::InputKind::end);
    EXPECT_EQ(world().timeScale(), 1.0f);
    // No interstitial arms for a run left this way.
    step(120);
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
}

TEST_F(ExperienceTest, EscapeTwiceLeavesARunForTheMenu) {
    startRun();
    pressKey(engine::Key::Escape);
    ASSERT_TRUE(scene.pause->paused());
    pressKey(engine::Key::Escape);
    step();
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_FALSE(scene.pause->paused());
    // Escape on the main menu opens the quit question, so one press that was handled twice would
    // leave the run and then ask to quit.
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MainMenu))
        << "not the quit question";
}

TEST_F(ExperienceTest, SpaceNeverAnswersYesToTheQuitQuestion) {
    waitForMenu();
    pressKey(engine::Key::Escape);
    ASSERT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::ExitMenu));
    // The menu's buttons ignore clicks for their first 0.3 s. Pressing Space sooner would prove
    // nothing, as it might be ignored for being early.
    stepSeconds(0.5);
    pressKey(engine::Key::Space);
    step(10);
    EXPECT_FALSE(world().application().quitRequested());
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::ExitMenu));
    // Escape takes the question back; Return (a controller's A) answers yes.
    pressKey(engine::Key::Escape);
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MainMenu));
    stepSeconds(0.5);
    pressKey(engine::Key::Escape);
    stepSeconds(0.5);
    pressKey(engine::Key::Return);
    EXPECT_TRUE(world().application().quitRequested());
}

// --- First-run help ------------------------------------------------------------------------------

TEST_F(ExperienceTest, TheCycleOrderShowsUntilARunPassesThreeGatesAndIsRemembered) {
    const std::string file = "help.sqlite";
    // A named file keeps the preferences over the restart at the end of the test, which stands for
    // a second launch.
    restart(noAds(), file);
    for (const bool colours : {true, false}) {
        SCOPED_TRACE(colours ? "colours" : "shapes");
        // A first run that ends at two points: the order shows all along.
        startRun(colours);
        // In the second round this also shows that the two modes are learnt apart: colours are
        // learnt by then, and the order still appears for shapes.
        EXPECT_TRUE(scene.runHelp->order->activeInHierarchy());
        // Two points stay below the three gates that count as learning. The later run misses from
        // four on, so it passes the third gate before it ends.
        AutoPlayer& s = steer(2);
        ASSERT_TRUE(stepUntil([&] { return game().gameState != State::game; }, 60 * 60));
        world().destroy(s.gameObject());
        step();
        EXPECT_FALSE(RunHelp::learnt(prefs(), colours));
        EXPECT_FALSE(scene.runHelp->order->activeInHierarchy()) << "none outside a run";
        step(90);
        // Called directly, this leads back to the menu, where startRun clicks Play again.
        game().OnReplayClicked();
        // The next run passes three gates: the order goes, for good.
        startRun(colours);
        EXPECT_TRUE(scene.runHelp->order->activeInHierarchy());
        AutoPlayer& t = steer(4);
        ASSERT_TRUE(stepUntil([&] { return score() >= RunHelp::kGatesToLearn; }, 60 * 60));
        step();
        EXPECT_TRUE(RunHelp::learnt(prefs(), colours));
        EXPECT_FALSE(scene.runHelp->order->activeInHierarchy());
        ASSERT_TRUE(stepUntil([&] { return game().gameState != State::game; }, 60 * 60));
        world().destroy(t.gameObject());
        step(90);
        game().OnReplayClicked();
    }
    step();
    restart(noAds(), file);
    startRun(true);
    // Only the order is tied to what was learnt. The badge checked next does not go away with it.
    EXPECT_FALSE(scene.runHelp->order->activeInHierarchy()) << "remembered across launches";
    EXPECT_TRUE(scene.runHelp->next->activeInHierarchy()) << "the Next badge stays in every run";
}

TEST_F(ExperienceTest, TheNextBadgeShowsWhatATapTurnsTheRunnerInto) {
    startRun(true);
    const auto swatchColour = [&] {
        return scene.runHelp->nextSwatch.image->color;
    };
    // Four taps go once round the three colours and one step further, so the wrap is covered too:
    // after colour 2, (2 + 1) % 3 gives 0.
    for (int taps = 0; taps < 4; ++taps) {
        const auto upcoming = static_cast<std::int32_t>((static_cast<int>(game().getActColor()) + 1) % 3);
        // The badge is read before the tap and the runner after it, so the badge is tested as a
        // forecast and not as a copy of the result.
        EXPECT_EQ(swatchColour(), game().getColor(upcoming)) << taps;
        platform().tap(kPlayfield);
        step(2);
        EXPECT_EQ(static_cast<std::int32_t>(scene.core.playerManager->getPlayerColor()), upcoming)
            << "the badge said what the tap made it";
    }
    // The order's own step is lit: the runner's colour.
    const auto now = static_cast<std::size_t>(game().getActColor());
    for (std::size_t i = 0; i < 3; ++i) {
        // Full opacity marks the runner's current colour and half opacity the other two, so
        // exactly one step is lit.
        EXPECT_EQ(scene.runHelp->orderSwatches[i].image->color.a, i == now ? 1.0f : 0.5f) << i;
    }
    // With the colour-blind aid each colour carries its symbol.
    EXPECT_EQ(scene.runHelp->nextSwatch.symbol->text, "");
    scene.colorBlindAid->Toggle();
    step();
    const auto next = RunHelp::upcoming(game());
    // The expected symbol comes from the same function the aid offers, so changing a symbol does
    // not break the test, but showing the wrong one does.
    EXPECT_EQ(scene.runHelp->nextSwatch.symbol->text, ColorBlindAid::symbol(next));
    EXPECT_EQ(scene.runHelp->orderSwatches[2].symbol->text, ColorBlindAid::symbol(2));
    game().OnReplayClicked();

    // Shape mode: the shapes, the next one after the runner's.
    scene.colorBlindAid->Toggle();
    startRun(false);
    // The badge shows the sphere before the first tap. After it the runner is a sphere and the
    // badge has moved on to the tetra.
    EXPECT_EQ(scene.runHelp->nextSwatch.image->sprite, SceneStyle::kShapeSphere);
    EXPECT_EQ(scene.runHelp->nextSwatch.symbol->text, "") << "no colour symbols in shape mode";
    platform().tap(kPlayfield);
    step(2);
    EXPECT_EQ(scene.core.playerManager->getPlayerForm(), FORM::sphere);
    EXPECT_EQ(scene.runHelp->nextSwatch.image->sprite, SceneStyle::kShapeTetra);
}

// --- Toasts ----------------------------------------------------------------------------------------

TEST_F(ExperienceTest, SoundScreenshotsAndLinksEachSayWhatHappened) {
    waitForMenu();
    Toasts& toasts = *scene.toasts;
    EXPECT_EQ(toasts.showing(), "");
    pressKey(engine::Key::M);
    EXPECT_EQ(toasts.showing(), "Sound off");
    // About a second and a half, then gone.
    stepSeconds(1.2);
    EXPECT_EQ(toasts.showing(), "Sound off");
    stepSeconds(0.5);
    EXPECT_EQ(toasts.showing(), "");
    openSettings();
    click(scene.mainMenu.soundButton);
    EXPECT_EQ(toasts.showing(), "Sound on");
    closeSettings();

    // A screenshot: the file's name.
    stepSeconds(0.5);
    pressKey(engine::Key::C);
    step(2);
    const std::string shown = toasts.showing();
    EXPECT_EQ(shown.rfind("Screenshot saved: screencapture_", 0), 0u) << shown;
    const std::string name = shown.substr(shown.find("screencapture_"));
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(world().application().persistentDataPath()) / name))
        << name;

    // A link opened, one no browser takes, one refused.
    click(scene.mainMenu.twitterButton);
    EXPECT_EQ(toasts.showing(), "Opened in your browser");
    platform().setBrowser(false);
    stepSeconds(0.5);
    click(scene.mainMenu.twitterButton);
    EXPECT_EQ(toasts.showing(), "The link could not be opened: no browser answered");
    (void)world().application().openUrl("http://example.com/");
    EXPECT_EQ(toasts.showing(), "That address is not opened: only https links are");
    EXPECT_TRUE(world().log().contains("refused to open"));
}

TEST_F(ExperienceTest, ToastsSpeakThePlayersLanguage) {
    restart(noAds(), ":memory:", "zh");
    waitForMenu();
    pressKey(engine::Key::M);
    // The expected words come from the string table. The second check is needed because a table
    // that answered in English would satisfy the first.
    EXPECT_EQ(scene.toasts->showing(), GTXTStorageLoc::Instance->Get("toast_sound_off"));
    EXPECT_NE(scene.toasts->showing(), "Sound off");
}

// --- House ads that help ---------------------------------------------------------------------------

// The card never comes between a miss and the next run: at most one game
// over in three, never after a new best, a moment after the player chooses
// the menu; and its first half second takes no tap.
TEST_F(ExperienceTest, TheCardComesOnTheWayToTheMenuOnceInThreeGameOversAndPromotesShapeMode) {
    GlintwayScene::Options o;
    o.ads = true;
    restart(o);
    prefs().setInt(RunHelp::kColoursKey, 1); // colours learnt, shapes not
    startRun(true);
    for (int over = 1; over <= 3; ++over) {
        SCOPED_TRACE(over);
        AutoPlayer& s = steer(1); // the first run's 1 is a new best, the others are not
        ASSERT_TRUE(stepUntil([&] { return panel().activeInHierarchy(); }, 60 * 60));
        world().destroy(s.gameObject());
        stepSeconds(1.0);
        EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr) << "never over the game-over panel";
        if (over < 3) {
            click(over == 1 ? scene.core.menuButton : scene.core.replayButton);
            stepSeconds(1.0);
            EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
            if (over == 1) {
                click(scene.core.playColorButton);
            }
            ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
        }
    }
    click(scene.core.menuButton);
    ASSERT_TRUE(stepUntil([&] { return world().find("HouseAdInterstitial") != nullptr; }, 60));
    engine::GameObject* card = world().find("HouseAdInterstitial");
    const std::string title =
        card->findDescendant("Title")->findChild("Text")->getComponent<engine::Text>()->text;
    EXPECT_EQ(title, "Try shape mode");
    step();
    engine::GameObject* action = card->findDescendant("Action");
    ASSERT_NE(action, nullptr);
    click(engine::Ref<engine::Button>(action->getComponent<engine::Button>()));
    stepSeconds(0.1);
    EXPECT_NE(world().find("HouseAdInterstitial"), nullptr) << "a tap in its first half second";
    stepSeconds(0.5);
    click(engine::Ref<engine::Button>(action->getComponent<engine::Button>()));
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    EXPECT_FALSE(game().colorMode);
    step();
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
    EXPECT_EQ(scene.adCadence->sinceCard(), 0);
}

TEST_F(ExperienceTest, OffersTakeTurnsAndAFeatureCanAddItsOwn) {
    HouseAdOffers& offers = *scene.houseOffers;
    int extra = 0;
    // The condition is true at all times, so this offer is ready whenever its turn comes. Its
    // action writes to a local variable of the test and must not run after the test returns.
    offers.add({"extra", "title", "title", "ok", [](bool) { return true; },
                [&extra] {
                    ++extra;
                }});
    waitForMenu();
    // A fresh player: the day's run (not tried today), one more run, and the
    // new offer, in turn.
    std::vector<std::string> seen;
    // Three offers and four calls: the fourth comes back to the first, which shows the turns going
    // round in a circle.
    for (int i = 0; i < 4; ++i) {
        const auto p = offers.next(true);
        ASSERT_TRUE(p);
        seen.push_back(p->id);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"daily", "again", "extra", "daily"}));
    // The banner: nothing while a run is on.
    startRun(true);
    // The argument asks for the banner here, where the calls above asked for the card.
    EXPECT_FALSE(offers.next(false));
    game().OnReplayClicked();
    waitForMenu();
    const auto banner = offers.next(false);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->id, "daily") << "the card-only offer is not the banner's";
    // It starts the day's run (here on the date's track: no leaderboard).
    banner->run();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 600));
    // Compares the track's seed and not just the state, since a run of another kind would also put
    // the game in the same state.
    EXPECT_EQ(game().trackSeed(), DailyRun::offlineSeed(DailyRun::today()));
    // Tried today: the banner goes on to the next offer.
    game().OnReplayClicked();
    waitForMenu();
    const auto next = offers.next(false);
    ASSERT_TRUE(next);
    // The day's run has dropped out because it was started once, which leaves the added offer for
    // the banner.
    EXPECT_EQ(next->id, "extra");
    next->run();
    // The offer was handed out twice, once for the card and once for the banner, but counts only
    // once: being offered does not run its action.
    EXPECT_EQ(extra, 1);
}

} // namespace
} // namespace glintway::apptest
