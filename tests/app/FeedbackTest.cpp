#include "SceneFixture.hpp"

#include "app/ModeBests.hpp"
#include "app/Texts.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/Haptics.hpp"
#include "engine/Outline.hpp"
#include "game/AutoPlayer.hpp"
#include "game/ScoreManager.hpp"
#include "localisation/Lang.hpp"

#include <memory>
#include <vector>

namespace glintway::apptest {
namespace {

using State = GameManager::GameState;

// A device that vibrates: each pulse noted.
class RecordingHaptics final : public engine::Haptics {
public:
    struct Pulse {
        float strength;
        int ms;
    };
    std::vector<Pulse> pulses;
    [[nodiscard]] bool supported() const override { return true; }
    void pulse(float strength, int milliseconds) override { pulses.push_back({strength, milliseconds}); }
};

class FeedbackTest : public SceneTest {
protected:
    FeedbackTest() {
        engine::Haptics::install(haptics);
        restart();
    }
    ~FeedbackTest() override { engine::Haptics::install(nullptr); }

    // A run in a mode that misses at `points`; back on the game-over panel.
    void playTo(std::int32_t points, bool colours = true) {
        waitForMenu();
        auto& s = world().createObject("Steer").addComponent<AutoPlayer>();
        s.pressPlay = false;
        s.missAfter = points;
        click(colours ? scene.core.playColorButton : scene.core.playShapeButton);
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 120));
        world().destroy(s.gameObject());
        step();
    }
    std::string card(const engine::Ref<engine::Text>& t) { return t->text; }
    // Out of the run at once, through the pause overlay's Menu.
    void requestMenuNow() {
        game().requestMenu();
        step(2);
        ASSERT_EQ(game().gameState, State::menu);
        waitForMenu();
    }

    std::shared_ptr<RecordingHaptics> haptics = std::make_shared<RecordingHaptics>();
};

// The card shows this run's score beside the best of its own kind, "New
// best!" (beating) when it beat it, else what the gate that ended it needed.
TEST_F(FeedbackTest, TheCardShowsTheRunsScoreBesideItsModesBestAndWhatTheGateNeeded) {
    playTo(3);
    EXPECT_EQ(card(scene.core.gameOverScoreText), "3");
    EXPECT_EQ(card(scene.core.gameOverBestScoreText), "3");
    EXPECT_TRUE(scene.core.newBestText->gameObject().activeInHierarchy());
    EXPECT_FALSE(scene.core.missText->gameObject().activeInHierarchy());
    const float before = scene.core.newBestText->gameObject().transform().localScale().x;
    stepSeconds(0.2);
    EXPECT_NE(scene.core.newBestText->gameObject().transform().localScale().x, before) << "it celebrates";
    click(scene.core.menuButton);

    // A shapes run is measured against the shapes best, not the colours one.
    playTo(1, false);
    EXPECT_EQ(card(scene.core.gameOverScoreText), "1");
    EXPECT_EQ(card(scene.core.gameOverBestScoreText), "1");
    EXPECT_EQ(prefs().getInt(ModeBests::kColoursKey), 3);
    EXPECT_EQ(prefs().getInt(ModeBests::kShapesKey), 1);
    click(scene.core.replayButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    auto& s = world().createObject("Steer").addComponent<AutoPlayer>();
    s.pressPlay = false;
    s.missAfter = 0;
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 120));
    EXPECT_EQ(card(scene.core.gameOverScoreText), "0");
    EXPECT_EQ(card(scene.core.gameOverBestScoreText), "1");
    EXPECT_FALSE(scene.core.newBestText->gameObject().activeInHierarchy());
    ASSERT_TRUE(scene.core.missText->gameObject().activeInHierarchy());
    ASSERT_TRUE(game().lastMiss().has_value());
    const std::string needed = RunResults::neededName(*game().lastMiss());
    EXPECT_EQ(card(scene.core.missText), "That gate needed " + needed);
    EXPECT_TRUE(needed == "a cube" || needed == "a sphere" || needed == "a tetrahedron") << needed;
}

// Passing the best: the score flashes and a light pulse, once a run; a miss
// is a strong pulse; with vibration off, or in a replay, nothing vibrates.
TEST_F(FeedbackTest, PassingTheBestFlashesTheScoreOnceAndPulsesAMissPulsesHarder) {
    playTo(2);
    ASSERT_EQ(haptics->pulses.size(), 1u) << "the first best passes no best above 0";
    EXPECT_EQ(haptics->pulses.back().ms, HapticFeedback::kMissMs);
    click(scene.core.menuButton);
    waitForMenu();
    auto& s = world().createObject("Steer").addComponent<AutoPlayer>();
    s.pressPlay = false;
    s.missAfter = 5;
    click(scene.core.playColorButton);
    const engine::Color plain = scene.core.scoreText->color;
    ASSERT_TRUE(stepUntil([&] { return scene.core.scoreManager->getScore() == 3; }, 60 * 120));
    step();
    EXPECT_NE(scene.core.scoreText->color, plain) << "the score flashes";
    ASSERT_EQ(haptics->pulses.size(), 2u);
    EXPECT_EQ(haptics->pulses.back().ms, HapticFeedback::kBestMs);
    EXPECT_LT(haptics->pulses.back().strength, HapticFeedback::kMissStrength);
    stepSeconds(RunResults::kFlashSeconds + 0.1);
    EXPECT_EQ(scene.core.scoreText->color, plain);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 120));
    EXPECT_EQ(haptics->pulses.size(), 3u) << "once a run for the best, then the miss";
    world().destroy(s.gameObject());

    // Off: nothing; a replay: nothing either.
    ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60));
    click(scene.core.menuButton);
    waitForMenu();
    openSettings();
    click(scene.settingsScreen.hapticsButton);
    EXPECT_FALSE(scene.haptics->on());
    EXPECT_EQ(ScreenParts::labelOf(*scene.settingsScreen.hapticsButton)->text, "Vibration: off");
    closeSettings();
    const std::size_t pulses = haptics->pulses.size();
    playTo(1);
    EXPECT_EQ(haptics->pulses.size(), pulses);
    click(scene.core.menuButton);
    openSettings();
    click(scene.settingsScreen.hapticsButton);
    closeSettings();
    const std::size_t on = haptics->pulses.size(); // switching on gives a taste
    game().playRecord(game().runRecord());
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 120));
    EXPECT_EQ(haptics->pulses.size(), on);
    EXPECT_EQ(prefs().getInt(HapticFeedback::kPreferenceKey), 1);
}

// The language is chosen on the settings panel: every label says its text
// in it at once, the settings' own labels too, and the choice is kept.
TEST_F(FeedbackTest, TheLanguageIsChosenOnTheSettingsPanelAndEveryLabelFollowsAtOnce) {
    waitForMenu();
    openSettings();
    engine::Text& language = *ScreenParts::labelOf(*scene.settingsScreen.languageButton);
    EXPECT_EQ(language.text, "Language: the system's");
    click(scene.settingsScreen.languageButton);
    EXPECT_EQ(language.text, "Language: English");
    click(scene.settingsScreen.languageButton);
    EXPECT_EQ(prefs().getString(LanguageSetting::kPreferenceKey), "zh");
    EXPECT_EQ(LanguageSetting::kept(prefs()), std::optional<std::string>("zh"));
    EXPECT_EQ(language.text, "\u8BED\u8A00\uFF1A\u7B80\u4F53\u4E2D\u6587");
    EXPECT_EQ(ScreenParts::labelOf(*scene.core.replayButton)->text, Texts::get("replay"));
    EXPECT_EQ(ScreenParts::labelOf(*scene.core.playColorButton)->text, Texts::get("play_color"));
    EXPECT_NE(Texts::get("play_color"), "Play colours");
    EXPECT_EQ(ScreenParts::labelOf(*scene.mainMenu.soundButton)->text, Texts::get("sound_on"));
    click(scene.settingsScreen.languageButton);
    click(scene.settingsScreen.languageButton);
    EXPECT_EQ(LanguageSetting::kept(prefs()), std::nullopt) << "back to the system's";
    EXPECT_EQ(ScreenParts::labelOf(*scene.core.playColorButton)->text, "Play colours");
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// Chinese headings drop the synthetic bold for an even edge of their own
// colour; a language chosen on the settings panel restyles them at once, both
// ways, the panel's own title too.
TEST_F(FeedbackTest, HeadingsTakeTheirLanguagesStyleAsSoonAsTheLanguageIsChosen) {
    const auto headings = [&] {
        std::vector<Lang*> out;
        for (engine::GameObject* o : allObjects()) {
            if (Lang* lang = o->getComponent<Lang>(); lang != nullptr && lang->heading()) {
                out.push_back(lang);
            }
        }
        return out;
    };
    // Bold, or its weight's edge on; a glow of its own stays as it was.
    const auto expectStyle = [&](bool chinese, const char* when, std::size_t atLeast) {
        const std::vector<Lang*> all = headings();
        EXPECT_GE(all.size(), atLeast) << when;
        for (Lang* lang : all) {
            const engine::GameObject& o = lang->gameObject();
            const auto* text = o.getComponent<engine::Text>();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->bold, !chinese) << when << ": " << o.name() << " \"" << text->text << "\"";
            const auto* edge = o.getComponent<engine::Outline>();
            ASSERT_NE(edge, nullptr) << o.name();
            if (edge->effectColor != SceneStyle::kTitleGlow) {
                EXPECT_EQ(edge->enabled(), chinese) << when << ": " << o.name();
                EXPECT_EQ(edge->effectColor, text->color) << o.name();
            }
        }
    };
    waitForMenu();
    openSettings();
    expectStyle(false, "in English", 2); // the menu's title, the panel's
    // A change says every label again, the hidden screens' too.
    constexpr std::size_t kHeadings = 9;
    click(scene.settingsScreen.languageButton); // English
    click(scene.settingsScreen.languageButton); // 简体中文
    ASSERT_EQ(LanguageSetting::kept(prefs()), std::optional<std::string>("zh"));
    step();
    expectStyle(true, "chosen 简体中文", kHeadings);
    click(scene.settingsScreen.languageButton); // 繁體中文
    expectStyle(true, "chosen 繁體中文", kHeadings);
    click(scene.settingsScreen.languageButton); // the system's: English
    expectStyle(false, "back to English", kHeadings);

    // A start in Chinese is styled from the first frame.
    restart(noAds(), ":memory:", "zh");
    waitForMenu();
    openSettings();
    expectStyle(true, "started in Chinese", 2);
}

// Counts in their plural form, per language; the default name in the player's.
TEST_F(FeedbackTest, CountsTakeTheirLanguagesPluralAndTheDefaultNameIsTranslated) {
    EXPECT_EQ(Texts::count("send_confirm_run", 1, {"Colours"}),
              "Send your best run, 1 point, to the Colours board?");
    EXPECT_EQ(Texts::count("send_confirm_run", 2, {"Colours"}),
              "Send your best run, 2 points, to the Colours board?");
    EXPECT_EQ(Texts::playerName("Player"), "Player");
    EXPECT_EQ(Texts::playerName("Ada"), "Ada");
    restart(noAds(), ":memory:", "zh");
    EXPECT_EQ(Texts::count("send_confirm_run", 1, {"x"}), Texts::format("send_confirm_run", {"1", "x"}));
    EXPECT_NE(Texts::playerName("Player"), "Player");
}

} // namespace
} // namespace glintway::apptest

namespace glintway::apptest {
namespace {

// The daily run's streak: days in a row, kept through today while it may
// still be played, broken by a day missed; and the countdown to the next day.
TEST_F(FeedbackTest, TheDailyStreakCountsDaysInARowAndTheButtonCountsDownToTheNextTrack) {
    EXPECT_EQ(DailyRun::dayBefore("2027-03-01"), "2027-02-28");
    EXPECT_EQ(DailyRun::dayBefore("2028-01-01"), "2027-12-31");
    EXPECT_EQ(DailyRun::secondsToNextDay(0), 24 * 60 * 60);
    EXPECT_EQ(DailyRun::secondsToNextDay(24 * 60 * 60 - 5), 5);
    EXPECT_EQ(DailyRun::clock(5 * 3600 + 4 * 60 + 9), "5:04:09");

    const std::string today = DailyRun::today();
    prefs().setString(DailyRun::kStreakDateKey, DailyRun::dayBefore(today));
    prefs().setInt(DailyRun::kStreakKey, 4);
    EXPECT_EQ(scene.daily->streak(), 4) << "still going until today is over";
    waitForMenu();
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
    EXPECT_EQ(scene.daily->streak(), 5);
    EXPECT_EQ(prefs().getString(DailyRun::kStreakDateKey), today);
    requestMenuNow();
    // A second try the same day does not count twice.
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
    EXPECT_EQ(scene.daily->streak(), 5);
    requestMenuNow();
    const std::string& line = scene.mainMenu.dailyTries()->text;
    // Each phrase kept on one line (no-break spaces).
    EXPECT_NE(line.find(Texts::format("daily_tries", {"2"})), std::string::npos) << line;
    EXPECT_NE(line.find(Texts::count("daily_streak", 5)), std::string::npos) << line;
    EXPECT_EQ(Texts::count("daily_streak", 5), "5\u00A0days\u00A0in\u00A0a\u00A0row");
    EXPECT_NE(line.find(Texts::format("daily_next", {""})), std::string::npos) << line;

    // A day missed: the streak is over, and starts again at one.
    prefs().setString(DailyRun::kStreakDateKey, DailyRun::dayBefore(DailyRun::dayBefore(today)));
    EXPECT_EQ(scene.daily->streak(), 0);
    prefs().setString(DailyRun::kDateKey, "");
    click(scene.mainMenu.dailyButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 120));
    EXPECT_EQ(scene.daily->streak(), 1);
}

} // namespace
} // namespace glintway::apptest
