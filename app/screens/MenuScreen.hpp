#pragma once

#include "app/ColorBlindAid.hpp"
#include "app/DailyRun.hpp"
#include "app/HapticFeedback.hpp"
#include "app/LanguageSetting.hpp"
#include "app/SoundToggle.hpp"
#include "app/UiBuilder.hpp"
#include "app/screens/SettingsScreen.hpp"
#include "engine/Button.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "ui/Menu2D.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

// The main menu's buttons beside the run's play buttons: the scores, the rate
// prompt and more games (with their badges), sharing, the daily run, the
// settings panel's button, and quit.
class MenuScreen {
public:
    engine::Ref<engine::Button> scoresButton;
    engine::Ref<engine::Button> rateButton;
    engine::Ref<engine::Button> moreButton;
    engine::Ref<engine::Button> facebookButton;
    engine::Ref<engine::Button> twitterButton;
    engine::Ref<engine::Button> vkButton;
    engine::Ref<engine::Button> settingsButton;
    // On the settings panel (set by addSettings).
    engine::Ref<engine::Button> soundButton;
    engine::Ref<engine::Button> colorBlindButton;
    engine::Ref<engine::Button> quitButton;
    engine::Ref<engine::Button> dailyButton;
    engine::Ref<engine::GameObject> rateBadge;
    engine::Ref<engine::GameObject> moreBadge;

    // The settings behind the settings panel's buttons (their own object).
    struct Settings {
        engine::Ref<SoundToggle> sound;
        engine::Ref<ColorBlindAid> colorBlindAid;
        engine::Ref<HapticFeedback> haptics;
        engine::Ref<LanguageSetting> language;
    };

    // Its buttons in the menu panel's `area`.
    [[nodiscard]] static MenuScreen build(UiBuilder& ui, engine::GameObject& area);
    // The settings, their labels on the settings panel's buttons.
    [[nodiscard]] Settings addSettings(engine::World& world, const SettingsScreen& panel);
    // The line under the daily run's button that counts the day's tries.
    [[nodiscard]] engine::Text* dailyTries() const;
    void connect(Menu2D& menu, const engine::Ref<UiElement>& moreGamesScreen, DailyRun& daily) const;

private:
    engine::Ref<engine::Text> dailyTries_;
};

} // namespace glintway
