/*
 * Builds the settings panel as a sliding card with a title, four rows of one size and Back below
 * them. The rows come from one local helper, so they differ in name, height and slide direction
 * alone. connect needs a built screen: it hands the panel to the menu and subscribes Back, while
 * the four setting buttons get no handler from it.
 */
#include "app/screens/SettingsScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"

namespace glintway {

SettingsScreen SettingsScreen::build(UiBuilder& ui, engine::GameObject& overlay) {
    using Shape = UiBuilder::ButtonShape;
    constexpr glm::vec2 kCard{960, 880};
    constexpr glm::vec2 kRow{840, SceneStyle::kTapTarget};
    SettingsScreen s;
    UiElement& screen = ui.screen("SettingsScreen", overlay);
    engine::GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    ScreenParts::restBelowBanner(card);
    ui.label("Title", card, ScreenParts::on(kCard, 0, 365), {780, 120}, "settings", SceneStyle::kHeadingSize,
             SceneStyle::kText, true, "Settings");
    const auto row = [&](const char* name, float y, glm::vec2 slide) -> engine::Button& {
        // Each says its own state ("Sound: on"): its label is written by its setting.
        return ui.button(name, card, ScreenParts::on(kCard, 0, y), kRow, "", SceneStyle::kNeutral,
                         Shape::Medium, slide, 44.0f);
    };
    // Rows step down by 140 units, and their slide directions alternate between left and right.
    // The first one's anchor is 0.5 + 215 / 880, about 0.74.
    s.soundButton = row("SoundButton", 215, {-1.0f, 0.0f});
    s.hapticsButton = row("HapticsButton", 75, {1.0f, 0.0f});
    s.colorBlindButton = row("ColorBlindButton", -65, {-1.0f, 0.0f});
    s.languageButton = row("LanguageButton", -205, {1.0f, 0.0f});
    s.backButton =
        ui.button("BackButton", card, ScreenParts::on(kCard, 0, -355), {420, SceneStyle::kTapTarget}, "back",
                  SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    s.screen = screen;
    return s;
}

void SettingsScreen::connect(Menu2D& menu) const {
    // The menu holds the panel from here on, so this has to run before the menu uses m_Settings.
    menu.m_Settings = screen;
    backButton->onClick.subscribe(menu, &Menu2D::HideSettings);
}

} // namespace glintway
