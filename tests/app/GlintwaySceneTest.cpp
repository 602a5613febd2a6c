/*
 * Plays the assembled game scene through clicks, keys, taps and time steps, and checks what is
 * shown, what is stored and which state the game reaches. Most tests work on the fixture's scene:
 * they wait for the menu, act, then step the world, since screens open and close over several
 * frames. Restarting on the same named file stands for a second launch, which is how the profile,
 * mute and colour-blind tests check what is kept. Where a run has to end by itself, an AutoPlayer
 * steers it and misses after a set number of points, so the score is known beforehand. The last
 * test does without the fixture and compares two headless runners given the same seed.
 */
#include "SceneFixture.hpp"

#include "app/ColorBlindAid.hpp"
#include "app/GateSparks.hpp"
#include "app/HeadlessRunner.hpp"
#include "app/SoundToggle.hpp"
#include "engine/TextMesh.hpp"
#include "game/PlayerManager.hpp"
#include "game/ScoreManager.hpp"
#include "game/WallManager.hpp"
#include "localisation/Lang.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

#include <fstream>
#include <set>
#include <sstream>

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

// The ids of a source table.
std::set<std::string> tableIds(const std::string& language) {
    // Read from the source tree, so the check is on the tables as they are edited, whatever the
    // scene itself has loaded.
    std::ifstream in(std::string(GLINTWAY_SOURCE_DIR) + "/assets/loc/" + language + ".tsv");
    std::set<std::string> ids;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        // The id is what stands before the first tab; a line without a tab, such as an empty one,
        // adds nothing. An id listed twice is kept once, because the result is a set.
        if (const auto tab = line.find('\t'); tab != std::string::npos) {
            ids.insert(line.substr(0, tab));
        }
    }
    return ids;
}

TEST_F(SceneTest, EveryButtonIsBoundToAnOperation) {
    step(3);
    // Counted so that the loop cannot pass by finding no buttons at all.
    int buttons = 0;
    for (engine::GameObject* o : allObjects()) {
        if (const auto* b = o->getComponent<engine::Button>()) {
            ++buttons;
            // The two events are added up because a button may act on the press instead of the
            // click; one handler on either is enough.
            const std::size_t bound = b->onClick.subscriberCount() + b->onPress.subscriberCount();
            EXPECT_GT(bound, 0u) << o->name() << " (under "
                                 << (o->parent() != nullptr ? o->parent()->name() : std::string("-"))
                                 << ") does nothing";
        }
    }
    // Menus, screens, dialogs, the pause overlay and the 40 keys of the keyboard.
    EXPECT_GT(buttons, 60);
}

TEST_F(SceneTest, EveryLabelIdIsInAllThreeTables) {
    // Seeded by hand because the scan below sees just the id a label holds at that moment: a
    // switch has an "on" and an "off" text but shows one of them. A new id that is set only from
    // code has to be added here to be checked.
    std::set<std::string> used = {"title",         "share_desc",     "sound_on",     "sound_off",
                                  "colorblind_on", "colorblind_off", "send_confirm", "score_sent"};
    for (engine::GameObject* o : allObjects()) {
        if (const auto* lang = o->getComponent<Lang>()) {
            used.insert(lang->locID);
        }
    }
    // Eight ids are seeded, so passing 40 takes at least 33 more from the labels; a scan that
    // finds nothing fails here.
    EXPECT_GT(used.size(), 40u);
    for (const char* language : {"en", "zh", "zh_tw"}) {
        const std::set<std::string> ids = tableIds(language);
        for (const std::string& id : used) {
            EXPECT_TRUE(ids.contains(id)) << "\"" << id << "\" is missing from " << language << ".tsv";
        }
    }
}

TEST_F(SceneTest, EveryScreenShowsItsTextsWithoutErrors) {
    std::set<std::string> quitTitles;
    for (const std::string language : {"en", "zh", "zh_tw"}) {
        restart(noAds(), ":memory:", language);
        ASSERT_EQ(GTXTStorageLoc::LanguageName(GTXTStorageLoc::GetLanguage()), language);
        waitForMenu();
        // The screens are opened one after another without closing any, and the 30 steps that
        // follow give their labels time to fill in before the log is read.
        scene.menu->ShowScore();
        scene.menu->ShowKeyboard();
        scene.menu->ShowRateMenu();
        scene.menu->ShowQuitConfirm();
        scene.menu->ShowScreen(scene.menu->m_MoreGame);
        step(30);
        EXPECT_EQ(world().log().errorCount(), 0u) << language;
        EXPECT_FALSE(world().log().contains("Not found loc string")) << language;
        // The screens show this language's table, not the first one loaded.
        const auto* title = scene.quitScreen.screen->gameObject().findChild("Card")->findChild("Title");
        ASSERT_NE(title, nullptr);
        const std::string shown = title->getComponent<engine::Text>()->text;
        EXPECT_EQ(shown, GTXTStorageLoc::Instance->Get("quit_title")) << language;
        // The comparison above would also hold if screen and table were both stuck in one
        // language. Collecting the titles catches that: three languages must leave three different
        // entries in the set.
        quitTitles.insert(shown);
    }
    EXPECT_EQ(quitTitles.size(), 3u) << "each language has its own quit question";
}

// One parameter set for the autoplay test. The name comes from the mode alone, so two cases with
// the same mode would get the same test name, which GoogleTest rejects; extend name() before
// adding such a case.
struct AutoplayCase {
    bool colorMode;
    bool ads;
    [[nodiscard]] std::string name() const { return colorMode ? "Colour" : "Shape"; }
    // Readable in ctest's test name, so a case reruns by name.
    friend void PrintTo(const AutoplayCase& c, std::ostream* os) { *os << c.name(); }
};

class AutoplayTest : public SceneTest, public ::testing::WithParamInterface<AutoplayCase> {};

// Fifty points, then the autoplayer takes the wrong gate on purpose.
TEST_P(AutoplayTest, FiftyPointsThenAWrongGateShowsTheGameOverPanel) {
    GlintwayScene::Options o;
    o.ads = GetParam().ads;
    o.autoplay = true;
    o.autoplayColorMode = GetParam().colorMode;
    o.missAfter = 50;
    o.runs = 1;
    restart(o);
    // Puts the next replay far beyond the steps taken here, so the panel, the score and the log
    // stay as the run left them while they are checked.
    scene.autoPlayer->replayDelay = 1e9f;
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 120));
    EXPECT_EQ(game().colorMode, GetParam().colorMode);
    EXPECT_EQ(scene.core.scoreManager->getScore(), 50);
    // Waited for separately, because the state becomes "over" before the panel is shown.
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 120));
    EXPECT_TRUE(scene.core.newBestText->gameObject().activeInHierarchy());
    EXPECT_EQ(prefs().getInt("HiScore"), 50);
    // The profile's best follows the run, so the score screen can send it.
    EXPECT_EQ(OvGlobals::bestScore, 50);
    // No card over the panel, with ads or without (and none after a new best).
    stepSeconds(2.0);
    EXPECT_EQ(world().find("HouseAdInterstitial"), nullptr);
    EXPECT_EQ(scene.adCloser->closed(), 0);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// Two cases cover both modes and both ad settings, though not the four combinations: colours run
// with ads, shapes without.
INSTANTIATE_TEST_SUITE_P(Modes, AutoplayTest,
                         ::testing::Values(AutoplayCase{true, true}, AutoplayCase{false, false}),
                         [](const auto& info) { return info.param.name(); });

TEST_F(SceneTest, TheGameOverMenuButtonWorksThreeTimesInARow) {
    // Made once, before the loop, so the same steering component has to work through three runs in
    // one world; a fault that shows only on a second or third return to the menu is caught this
    // way.
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false; // the test clicks play and the menu itself
    steer.missAfter = 2;
    for (int run = 0; run < 3; ++run) {
        waitForMenu();
        // The first tile must be back at the origin before a run starts, so that later runs begin
        // on the same ground as the first.
        EXPECT_EQ(game().getWallTiles().front()->transform().position(), glm::vec3(0.0f)) << run;
        click(scene.core.playColorButton);
        ASSERT_EQ(game().gameState, State::game) << run;
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 60)) << run;
        EXPECT_EQ(scene.core.scoreManager->getScore(), 2) << run;
        click(scene.core.menuButton);
        EXPECT_EQ(game().gameState, State::menu) << run;
        EXPECT_TRUE(scene.core.menuPanel->activeInHierarchy());
        EXPECT_FALSE(scene.core.gameOverPanel->activeInHierarchy());
        EXPECT_EQ(scene.core.scoreManager->getScore(), 0);
    }
    // Exactly one for each pass of the loop: a run counted twice, or not at all, would show here
    // even though the scores were right.
    EXPECT_EQ(prefs().getInt("GamesPlayed"), 3);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(SceneTest, QuitConfirmationYesEndsTheApplication) {
    waitForMenu();
    // Escape asks, Escape again takes the question back.
    pressKey(engine::Key::Escape);
    // menuState holds the enum's value as a plain integer, hence the cast in these comparisons.
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::ExitMenu));
    step(30);
    pressKey(engine::Key::Escape);
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MainMenu));
    // The menu state changes with the key, but the screen needs time to close, so its object is
    // looked at only after these steps.
    step(30);
    EXPECT_FALSE(scene.quitScreen.screen->gameObject().activeSelf());
    // The menu's button, then No, then Yes.
    click(scene.mainMenu.quitButton);
    step(30);
    click(scene.quitScreen.noButton);
    EXPECT_FALSE(world().application().quitRequested());
    step(30);
    click(scene.mainMenu.quitButton);
    step(30);
    click(scene.quitScreen.yesButton);
    EXPECT_TRUE(world().application().quitRequested());
}

// Three launches on one file: the first writes a profile, the second must read it back unchanged,
// and the third must refuse it after one value was altered behind the game's back.
TEST_F(SceneTest, ATamperedProfileIsResetAtStartUp) {
    const std::string file = "profile.sqlite";
    restart(noAds(), file);
    OvGlobals::playerName = "Ann";
    // Assigning the name changes it in memory only; the two Save calls are what put the name and
    // the best score into the file for the next launch.
    Sys::SaveName();
    Sys::SaveBestScore(12);
    step();
    // An untouched profile comes back as it was.
    restart(noAds(), file);
    EXPECT_EQ(OvGlobals::playerName, "Ann");
    EXPECT_EQ(OvGlobals::bestScore, 12);
    // A best score raised by hand, without its digest.
    prefs().setInt("Gold", 999);
    step();
    restart(noAds(), file);
    // Only the score was altered, yet the name goes back to its default as well: the profile is
    // reset as a whole.
    EXPECT_EQ(OvGlobals::playerName, "Player");
    EXPECT_EQ(OvGlobals::bestScore, 0);
    // The default of -1 tells a key that was written back as 0 from a key that was merely removed.
    EXPECT_EQ(prefs().getInt("Gold", -1), 0);
    EXPECT_EQ(prefs().getString("PlayerName"), "Player");
    // ... and the score screen shows the reset value.
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    step(20);
    EXPECT_EQ(scene.scoresScreen.bestText->text, "0");
    EXPECT_EQ(scene.scoresScreen.nameText->text, "Player");
}

class PauseTest : public SceneTest {
protected:
    // Leaves a colours run under way with the avatar past its landing. It waits for the menu
    // first, so a test that calls it again must have left the previous run.
    void startRun() {
        waitForMenu();
        click(scene.core.playColorButton);
        // Past the drop: the avatar is moving along the track.
        stepSeconds(1.5);
        ASSERT_EQ(game().gameState, State::game);
    }
    PlayerManager& player() { return *scene.core.playerManager; }
};

TEST_F(PauseTest, FocusLossPausesAndATapResumesWithoutChangingTheAvatar) {
    startRun();
    // A tap or key that reached the run would change the avatar's colour, so an unchanged colour
    // is how these tests show that the input was held back.
    const COLOR colour = player().getPlayerColor();
    platform().setFocus(false);
    step();
    ASSERT_TRUE(scene.pause->paused());
    EXPECT_TRUE(scene.pauseScreen.overlay->activeInHierarchy());
    EXPECT_EQ(world().timeScale(), 0.0f);
    const glm::vec3 where = player().transform().position();
    const float gameTime = world().time();
    // With the time scale at 0, frames still go by but game time does not, so position and time
    // can be compared exactly.
    step(120);
    EXPECT_EQ(player().transform().position(), where);
    EXPECT_EQ(world().time(), gameTime);
    platform().setFocus(true);
    step(5);
    EXPECT_TRUE(scene.pause->paused()) << "regaining focus waits for the player";
    // Space while paused is not a tap on the game either.
    platform().tap(kPlayfield);
    step();
    EXPECT_FALSE(scene.pause->paused());
    EXPECT_FALSE(scene.pauseScreen.overlay->activeInHierarchy());
    EXPECT_EQ(world().timeScale(), 1.0f);
    // Compared a little after resuming, so that a tap kept back and delivered a frame late would
    // be noticed too.
    step(2);
    EXPECT_EQ(player().getPlayerColor(), colour);
    EXPECT_EQ(game().gameState, State::game);
    step(30);
    EXPECT_NE(player().transform().position(), where) << "the run goes on";
}

TEST_F(PauseTest, EscapePausesAndSpaceResumesWithoutChangingTheAvatar) {
    startRun();
    const COLOR colour = player().getPlayerColor();
    pressKey(engine::Key::Escape);
    ASSERT_TRUE(scene.pause->paused());
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MainMenu))
        << "Escape in a run does not ask to quit";
    pressKey(engine::Key::Space);
    EXPECT_FALSE(scene.pause->paused());
    step(3);
    EXPECT_EQ(player().getPlayerColor(), colour);
    // The Space that resumed the game must not stay behind as a stored direction either, or a
    // later frame could still act on it.
    EXPECT_EQ(game().moveDir, GameManager::Direction::none);
}

// Beside the overlay (the bars of a wide window) and on the keys: nothing a
// player does while paused changes the avatar.
TEST_F(PauseTest, NothingWhilePausedReachesTheAvatar) {
    startRun();
    const COLOR colour = player().getPlayerColor();
    platform().setFocus(false);
    step();
    // Focus comes back before the input is sent, so it is the pause that holds the input back and
    // not a window without focus.
    platform().setFocus(true);
    ASSERT_TRUE(scene.pause->paused());
    platform().tap({-40.0f, 500.0f});
    step();
    EXPECT_EQ(player().getPlayerColor(), colour) << "a tap in the bars";
    pressKey(engine::Key::RightArrow);
    EXPECT_EQ(player().getPlayerColor(), colour) << "a key";
    pressKey(engine::Key::UpArrow);
    step(2);
    EXPECT_TRUE(scene.pause->paused());
    EXPECT_EQ(player().getPlayerColor(), colour);
}

// The controller runs before the run because its execution order says so:
// one made after everything else still keeps the tap of the step it pauses
// in from the avatar (and from the run's record).
TEST_F(PauseTest, APauseControllerMadeLastStillTakesTheTapOfTheStepItPauses) {
    startRun();
    // The scene's own controller has to go, or it could take the tap instead of the late one. From
    // here on the test asks late, not scene.pause, whether the game is paused.
    world().destroy(*scene.pause);
    auto& late = world().createObject("LatePause").addComponent<PauseController>();
    late.overlay = scene.pauseScreen.overlay;
    late.sound = scene.sound;
    step();
    const COLOR colour = player().getPlayerColor();
    // The record is checked beside the colour: an extra input in it would make the replay differ
    // from the run that was played.
    const std::size_t inputs = game().runRecord().inputs.size();
    // Both events are sent before the one step below, so the pause and the tap fall into the same
    // frame; a step between them would test an ordinary tap on a paused game.
    platform().setFocus(false);
    platform().tap(kPlayfield);
    step();
    ASSERT_TRUE(late.paused());
    EXPECT_EQ(player().getPlayerColor(), colour);
    EXPECT_EQ(game().runRecord().inputs.size(), inputs);
}

// Paused is silent; going on brings the sound back, unless it was muted.
TEST_F(PauseTest, APausedRunIsSilentAndTheMuteChoiceStays) {
    for (bool mutedBefore : {false, true}) {
        SCOPED_TRACE(mutedBefore);
        startRun();
        // Toggle() only flips the setting, so it is called just when the present state differs
        // from the wanted one. The first pass leaves the sound on, and the second then mutes it.
        if (mutedBefore != scene.sound->muted()) {
            scene.sound->Toggle();
        }
        platform().setFocus(false);
        step();
        platform().setFocus(true);
        ASSERT_TRUE(scene.pause->paused());
        EXPECT_EQ(platform().headlessAudio().masterVolume(), 0.0f);
        EXPECT_EQ(scene.sound->muted(), mutedBefore) << "the kept choice is not touched";
        pressKey(engine::Key::Space);
        ASSERT_FALSE(scene.pause->paused());
        EXPECT_EQ(platform().headlessAudio().masterVolume(), mutedBefore ? 0.0f : 1.0f);
        // Leaves the run, so that startRun() finds the menu again on the next pass.
        game().OnReplayClicked();
    }
}

TEST_F(SceneTest, MuteIsRememberedAcrossLaunches) {
    const std::string file = "sound.sqlite";
    restart(noAds(), file);
    waitForMenu();
    EXPECT_EQ(platform().headlessAudio().masterVolume(), 1.0f);
    // The sound button is kept with the main menu's parts but is reached through the settings
    // panel, so the panel has to be open before the click.
    openSettings();
    click(scene.mainMenu.soundButton);
    EXPECT_TRUE(scene.sound->muted());
    EXPECT_EQ(platform().headlessAudio().masterVolume(), 0.0f);
    EXPECT_EQ(scene.mainMenu.soundButton->gameObject().findChild("Label")->getComponent<engine::Text>()->text,
              "Sound: off");
    // M toggles it too.
    pressKey(engine::Key::M);
    EXPECT_FALSE(scene.sound->muted());
    EXPECT_EQ(platform().headlessAudio().masterVolume(), 1.0f);
    pressKey(engine::Key::M);
    // The click muted, the first M unmuted and the second muted again, so 1 is stored. The test
    // must stop on "muted", since sound on is also how a new profile starts and would prove
    // nothing after the restart.
    EXPECT_EQ(prefs().getInt(SoundToggle::kPreferenceKey), 1);
    restart(noAds(), file);
    step();
    EXPECT_TRUE(scene.sound->muted());
    EXPECT_EQ(platform().headlessAudio().masterVolume(), 0.0f);
    EXPECT_EQ(scene.mainMenu.soundButton->gameObject().findChild("Label")->getComponent<engine::Text>()->text,
              "Sound: off");
}

TEST_F(SceneTest, MWhileTypingANameTypesInsteadOfMuting) {
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    step(20);
    click(scene.scoresScreen.nameButton);
    step(20);
    platform().typeText("Mo");
    // Typed text and key presses are separate events, and a real M gives both. The key event must
    // neither mute the sound nor add a second letter to the name.
    platform().pressKey(engine::Key::M);
    platform().releaseKey(engine::Key::M);
    step();
    EXPECT_FALSE(scene.sound->muted());
    EXPECT_EQ(Keyboard::keyboardString, "Mo");
}

// Space or an arrow key in the menu used to leave a "right" behind that
// changed the avatar on the first frame of the next run.
TEST_F(SceneTest, AKeyPressedInTheMenuDoesNotChangeTheAvatarWhenTheRunStarts) {
    // Space (a controller's A) starts the run itself; an arrow only turns.
    for (engine::Key key : {engine::Key::Space, engine::Key::RightArrow}) {
        waitForMenu();
        pressKey(key);
        if (key == engine::Key::RightArrow) {
            // Makes sure the arrow did leave a direction behind in the menu; otherwise the colour
            // checks below would pass without testing anything.
            EXPECT_EQ(game().moveDir, GameManager::Direction::right);
            click(scene.core.playColorButton);
        }
        ASSERT_EQ(game().gameState, State::game);
        EXPECT_TRUE(game().colorMode);
        step(10);
        // Red is the colour a run starts with. Avatar and game each report a colour, and both must
        // still be at it after ten frames.
        EXPECT_EQ(scene.core.playerManager->getPlayerColor(), COLOR::red);
        EXPECT_EQ(game().getActColor(), COLOR::red);
        game().OnReplayClicked();
    }
}

// Without a pointer: Return and Escape (a controller's A and B) carry a
// player from the menu through a run and its game over, and to the quit.
TEST_F(SceneTest, TheKeysAloneGoFromTheMenuThroughARunToTheQuit) {
    waitForMenu();
    pressKey(engine::Key::Return);
    ASSERT_EQ(game().gameState, State::game);
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.missAfter = 0;
    ASSERT_TRUE(
        stepUntil([&] { return scene.core.replayButton->gameObject().activeInHierarchy(); }, 60 * 60));
    // Removed before the return to the menu, so that from here on only the keys act.
    world().destroy(steer.gameObject());
    pressKey(engine::Key::Escape); // the game-over panel: back to the menu
    EXPECT_EQ(game().gameState, State::menu);
    waitForMenu();
    pressKey(engine::Key::Escape);
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::ExitMenu));
    // Gives the quit question time to open, so that Return answers it and does not start another
    // run.
    stepSeconds(0.5);
    pressKey(engine::Key::Return);
    EXPECT_TRUE(world().application().quitRequested());
}

TEST_F(SceneTest, TheColourBlindAidMarksGatesAndTheAvatarAndIsRemembered) {
    const std::string file = "aid.sqlite";
    restart(noAds(), file);
    waitForMenu();
    openSettings();
    click(scene.mainMenu.colorBlindButton);
    EXPECT_TRUE(ColorBlindAid::active());
    closeSettings();
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    click(scene.core.playColorButton);
    // Until a gate tile is on the track ahead.
    ASSERT_TRUE(stepUntil([&] { return AutoPlayer::nextGate(game()) != nullptr; }, 600));
    step(2);
    // Fetched again after the two steps, because the next gate may have changed since the wait
    // ended.
    const WallManager& gate = *AutoPlayer::nextGate(game());
    const auto* gateMark = gate.gameObject().findChild("ColorSymbol")->getComponent<engine::TextMesh>();
    EXPECT_EQ(gateMark->text, ColorBlindAid::symbol(static_cast<std::int32_t>(gate.getColor())));
    const auto* avatarMark = scene.core.player->findChild("ColorSymbol")->getComponent<engine::TextMesh>();
    EXPECT_EQ(avatarMark->text,
              ColorBlindAid::symbol(static_cast<std::int32_t>(scene.core.playerManager->getPlayerColor())));
    // Three distinct symbols for the three colours.
    EXPECT_NE(ColorBlindAid::symbol(0), ColorBlindAid::symbol(1));
    EXPECT_NE(ColorBlindAid::symbol(1), ColorBlindAid::symbol(2));
    EXPECT_NE(ColorBlindAid::symbol(0), ColorBlindAid::symbol(2));

    restart(noAds(), file);
    EXPECT_TRUE(ColorBlindAid::active());
    waitForMenu();
    openSettings();
    click(scene.mainMenu.colorBlindButton);
    EXPECT_FALSE(ColorBlindAid::active());
    EXPECT_EQ(prefs().getInt(ColorBlindAid::kPreferenceKey), 0);
}

TEST_F(SceneTest, NoSymbolsInShapeModeOrWithTheAidOff) {
    waitForMenu();
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    steer.colorMode = false;
    click(scene.core.playColorButton);
    step(30);
    // The same avatar object serves both runs below, as there is no restart between them, so this
    // one pointer stays valid to the end.
    const auto* avatarMark = scene.core.player->findChild("ColorSymbol")->getComponent<engine::TextMesh>();
    EXPECT_EQ(avatarMark->text, "") << "aid off";
    scene.colorBlindAid->Toggle();
    step();
    EXPECT_NE(avatarMark->text, "");
    game().OnReplayClicked();
    waitForMenu();
    click(scene.core.playShapeButton);
    step(30);
    // The aid is still switched on here, so the empty mark comes from the mode alone.
    EXPECT_EQ(avatarMark->text, "") << "shape mode shows the shapes themselves";
}

TEST_F(SceneTest, TheKeyboardsOkKeySetsAndSavesThePlayersName) {
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    step(20);
    click(scene.scoresScreen.nameButton);
    ASSERT_TRUE(stepUntil([&] { return scene.nameKeyboard.keyboard->isVisible; }, 60));
    // The keys are children of this object and are found by name. Shift is pressed before "z" and
    // again before "o", which gives a capital and then a small letter.
    engine::GameObject& keys = *scene.nameKeyboard.keyboard->keyboard;
    click(keys.findChild("shift")->getComponent<engine::Button>());
    click(keys.findChild("z")->getComponent<engine::Button>());
    click(keys.findChild("shift")->getComponent<engine::Button>());
    click(keys.findChild("o")->getComponent<engine::Button>());
    // The physical keyboard types as well, each letter in its own case.
    platform().typeText("e7\xC3\x89\xC3\xA9\xD0\x96");
    step();
    // Seven characters in ten bytes of UTF-8: two from the keys on screen, five typed. Code that
    // counts or cuts by bytes would damage the last three.
    const std::string name = "Zoe7\xC3\x89\xC3\xA9\xD0\x96"; // ...7ÉéЖ
    click(scene.nameKeyboard.okButton);
    EXPECT_EQ(OvGlobals::playerName, name);
    EXPECT_EQ(prefs().getString("PlayerName"), name);
    step(30);
    EXPECT_FALSE(scene.nameKeyboard.keyboard->gameObject().activeSelf());
    EXPECT_EQ(scene.scoresScreen.nameText->text, name);
    // The saved name passes the check at the next start.
    EXPECT_EQ(Sys::Load(), 0);
    // Loading puts the stored name back into the profile, so this also shows that its check copes
    // with letters outside ASCII.
    EXPECT_EQ(OvGlobals::playerName, name);
}

// The score card's Back lies beside the open keyboard: leaving the card
// takes the keyboard with it, so it never covers the main menu.
// The name keyboard covers the card behind it: a tap beside it puts it away
// and the card is back in reach.
TEST_F(SceneTest, ATapBesideTheNameKeyboardPutsItAwayAndTheCardIsUsableAgain) {
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    step(20);
    click(scene.scoresScreen.nameButton);
    ASSERT_TRUE(stepUntil([&] { return scene.nameKeyboard.keyboard->isVisible; }, 60));
    ASSERT_TRUE(scene.nameKeyboard.shade->activeInHierarchy());
    // Above the keyboard, on the card's title under the shade.
    const engine::UiRect card = engine::UiLayout::screenRect(
        *scene.scoresScreen.screen->gameObject().findChild("Card"), world().screenSize());
    // The y axis points up here, so max.y is the card's top edge and the tap lands 20 units
    // beneath it.
    platform().tap({card.centre().x, card.max.y - 20.0f});
    step();
    ASSERT_TRUE(stepUntil([&] { return !scene.nameKeyboard.keyboard->gameObject().activeSelf(); }, 60));
    // The tap closes the keyboard only; the score screen stays the current one.
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::ScoreMenu));
    step();
    EXPECT_FALSE(scene.nameKeyboard.shade->activeInHierarchy());
    click(scene.scoresScreen.backButton);
    step(30);
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MainMenu));
    stepSeconds(0.5);
    click(scene.core.playColorButton);
    EXPECT_EQ(game().gameState, State::game);
}

TEST_F(SceneTest, ABlankNameKeepsTheOldOne) {
    // Spaces are cut at both ends but kept inside the name. A name of nothing but spaces becomes
    // empty, and on OK the old name then stays.
    EXPECT_EQ(NameEntry::nameFrom("  Ann Lee "), "Ann Lee");
    EXPECT_EQ(NameEntry::nameFrom("   "), "");
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    step(20);
    click(scene.scoresScreen.nameButton);
    step(20);
    click(scene.nameKeyboard.keyboard->keyboard->findChild("space")->getComponent<engine::Button>());
    click(scene.nameKeyboard.okButton);
    EXPECT_EQ(OvGlobals::playerName, "Player");
}

TEST_F(SceneTest, AFreshProfileHasNothingToSendAndNoHintAboutSendingAgain) {
    waitForMenu();
    click(scene.mainMenu.scoresButton);
    step(20);
    EXPECT_FALSE(scene.scoresScreen.sendButton->interactable);
    EXPECT_EQ(world().find("SentHint"), nullptr) << "find() sees only what is shown";
}

TEST_F(SceneTest, RateAnswersCloseThePromptAndRateHidesItsBadge) {
    waitForMenu();
    EXPECT_TRUE(scene.mainMenu.rateBadge->activeSelf());
    click(scene.mainMenu.rateButton);
    step(20);
    click(scene.rateScreen.laterButton);
    // "Later" leaves the prompt available, as the second click on the rate button shows. "Now"
    // stores -1 and takes the badge away, so it has to be tried last.
    EXPECT_EQ(prefs().getInt("RateCounter"), 6);
    step(30);
    EXPECT_FALSE(scene.rateScreen.screen->gameObject().activeSelf());
    click(scene.mainMenu.rateButton);
    step(20);
    click(scene.rateScreen.nowButton);
    step(30);
    EXPECT_EQ(prefs().getInt("RateCounter"), -1);
    EXPECT_FALSE(scene.mainMenu.rateBadge->activeSelf());
    // Exactly one address: answering "Later" must not have opened the store page.
    ASSERT_EQ(platform().openedUrls().size(), 1u);
    EXPECT_EQ(platform().openedUrls()[0], GameSettings::current().storeGamePage);
}

TEST_F(SceneTest, MoreGamesOpensTheStoreFromItsScreen) {
    waitForMenu();
    click(scene.mainMenu.moreButton);
    step(20);
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
    click(scene.moreGamesScreen.openStoreButton);
    step();
    EXPECT_FALSE(scene.mainMenu.moreBadge->activeSelf());
    ASSERT_EQ(platform().openedUrls().size(), 1u);
    EXPECT_EQ(platform().openedUrls()[0], GameSettings::current().storeDeveloperPage);
    pressKey(engine::Key::Escape);
    EXPECT_EQ(scene.menu->menuState, static_cast<std::int32_t>(Menu2D::MenuType::MainMenu));
}

TEST_F(SceneTest, ShareButtonsOpenTheThreeSites) {
    waitForMenu();
    click(scene.mainMenu.facebookButton);
    click(scene.mainMenu.twitterButton);
    click(scene.mainMenu.vkButton);
    const auto& urls = platform().openedUrls();
    ASSERT_EQ(urls.size(), 3u);
    // rfind with position 0 can match only at the very start, so this asks whether the address
    // begins with the site's page; what follows it is not compared. The addresses are listed in
    // the order of the clicks.
    EXPECT_EQ(urls[0].rfind(GameSettings::current().facebookFeedDialog, 0), 0u);
    EXPECT_EQ(urls[1].rfind(GameSettings::current().twitterTweetIntent, 0), 0u);
    EXPECT_EQ(urls[2].rfind(GameSettings::current().vkShare, 0), 0u);
}

TEST_F(SceneTest, ACorrectGateSparksAndTheSparksGoAwayASecondLater) {
    auto& steer = world().createObject("Steer").addComponent<AutoPlayer>();
    steer.pressPlay = false;
    waitForMenu();
    click(scene.core.playColorButton);
    ASSERT_TRUE(stepUntil([&] { return scene.core.scoreManager->getScore() == 1; }, 60 * 30));
    step();
    engine::GameObject* burst = world().find("GateSparks");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->childCount(), static_cast<std::size_t>(GateSparks::kSparks));
    // Just over the one second the burst may last, so it must be gone by now.
    stepSeconds(1.1);
    EXPECT_EQ(world().find("GateSparks"), nullptr);
}

TEST(HeadlessRunnerSceneTest, TheWholeGameReplaysTheSameRunsFromASeed) {
    HeadlessRunner::Options o;
    o.fullScene = true;
    o.assetsPath = GLINTWAY_TEST_ASSET_DIR;
    o.runs = 2;
    o.seed = 21;
    o.missAfter = 6;
    HeadlessRunner first(o);
    const auto a = first.play();
    // A new runner with the same options, so nothing carries over from the first one, which is
    // kept for its error count.
    const auto b = HeadlessRunner(o).play();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].score, 6);
        EXPECT_TRUE(a[i].finished);
        // The scores are fixed by missAfter and would agree even on different tracks; the number
        // of frames is what shows that the two runs went the same way.
        EXPECT_EQ(a[i].frames, b[i].frames);
    }
    EXPECT_EQ(first.errorCount(), 0u);
    // The settings are shared by the whole process, so they are put back for the tests that run
    // after this one.
    GameSettings::resetForTests();
}

} // namespace
} // namespace glintway::apptest
