#include "app/screens/MenuScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/Image.hpp"
#include "engine/RectTransform.hpp"
#include "ui/MoreGameIcon.hpp"
#include "ui/RateGameIcon.hpp"

namespace glintway {

namespace {

using engine::Color;
using engine::GameObject;
using P = Place;
using Shape = UiBuilder::ButtonShape;

GameObject& badge(UiBuilder& ui, engine::Button& button, const char* sprite) {
    GameObject& b = ui.element("Badge", button.gameObject(), {1.0f, 1.0f}, {72, 72}, {-14, -10});
    auto& image = b.addComponent<engine::Image>();
    image.sprite = sprite;
    image.raycastTarget = false;
    return b;
}

} // namespace

// Below the play buttons: the links row, sharing, and the two settings; the
// quit button in the top left corner. In landscape the links and sharing
// follow the play buttons on the right, the settings sit under the counters.
MenuScreen MenuScreen::build(UiBuilder& ui, GameObject& area) {
    MenuScreen s;
    constexpr glm::vec2 kLink{320, SceneStyle::kTapTarget};
    constexpr glm::vec2 kLinkWide{280, SceneStyle::kTapTarget};
    const auto link = [&](const char* name, float x, float landscapeX, float up, float landscapeUp,
                          const char* locID, Color tint, glm::vec2 slide) -> engine::Button& {
        return ui.placedButton(name, area, P::fromBottom(x, up, kLink),
                               P::fromBottom(landscapeX, landscapeUp, kLinkWide), locID, tint, Shape::Medium,
                               slide);
    };
    s.scoresButton = link("ScoresButton", -345, 180, 430, 340, "scores", SceneStyle::kNeutral, {-1.0f, 0.0f});
    s.rateButton = link("RateButton", 0, 480, 430, 340, "rate", SceneStyle::kNeutral, {0.0f, -1.0f});
    s.moreButton =
        link("MoreGamesButton", 345, 780, 430, 340, "more_games", SceneStyle::kNeutral, {1.0f, 0.0f});
    GameObject& rateBadge = badge(ui, *s.rateButton, SceneStyle::kBadgeRate);
    rateBadge.addComponent<RateGameIcon>();
    s.rateBadge = rateBadge;
    GameObject& moreBadge = badge(ui, *s.moreButton, SceneStyle::kBadgeMore);
    moreBadge.addComponent<MoreGameIcon>();
    s.moreBadge = moreBadge;

    engine::Text& share =
        ui.label("ShareTitle", area, {0.5f, 0.0f}, {900, 46}, "share_title", 38.0f, SceneStyle::kSoftText);
    ui.place(share.gameObject(), P::fromBottom(0, 374, {900, 46}), P::fromBottom(480, 290, {900, 46}));
    s.facebookButton =
        link("FacebookButton", -345, 180, 236, 150, "facebook", SceneStyle::kFacebook, {-1.0f, 0.0f});
    s.twitterButton = link("TwitterButton", 0, 480, 236, 150, "twitter", SceneStyle::kTwitter, {0.0f, -1.0f});
    s.vkButton = link("VkButton", 345, 780, 236, 150, "vk", SceneStyle::kVk, {1.0f, 0.0f});

    // Sound, vibration, the colour-blind aid and the language: one panel.
    s.settingsButton =
        ui.placedButton("SettingsButton", area, P::fromBottom(0, 60, {560, SceneStyle::kTapTarget}),
                        P::fromBottom(-480, 60, {560, SceneStyle::kTapTarget}), "settings",
                        SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 44.0f, "Settings");
    const Place quit = P::topLeft({24, 24}, {200, SceneStyle::kTapTarget});
    s.quitButton = ui.placedButton("QuitButton", area, quit, quit, "quit", SceneStyle::kCancel, Shape::Medium,
                                   {-1.0f, 0.0f}, 40.0f);

    // The daily run: above the play buttons; in landscape under the
    // counters. Its name above, the day's tries below.
    s.dailyButton = ui.placedButton("DailyButton", area, P::fromBottom(0, 975, {700, 136}),
                                    P::fromBottom(-480, 200, {600, 130}), "daily_run", SceneStyle::kDaily,
                                    Shape::Large, {0.0f, -1.0f}, 50.0f);
    GameObject& dailyLabel = *s.dailyButton->gameObject().findChild("Label");
    auto* labelRect = dailyLabel.getComponent<engine::RectTransform>();
    labelRect->anchoredPosition = {0.0f, 20.0f};
    labelRect->sizeDelta = {-60.0f, -70.0f};
    // The day's tries, the streak and the time to the next day's track.
    engine::Text& tries = ui.label("Tries", s.dailyButton->gameObject(), {0.5f, 0.5f}, {640, 44}, "", 32.0f,
                                   SceneStyle::kText.withAlpha(0.85f));
    tries.wrap = false;
    tries.bestFit = true;
    tries.minFontSize = 24.0f;
    tries.gameObject().getComponent<engine::RectTransform>()->anchoredPosition = {0.0f, -32.0f};
    return s;
}

MenuScreen::Settings MenuScreen::addSettings(engine::World& world, const SettingsScreen& panel) {
    GameObject& object = world.createObject("Settings");
    Settings settings;
    soundButton = panel.soundButton;
    colorBlindButton = panel.colorBlindButton;
    auto& sound = object.addComponent<SoundToggle>();
    sound.label = ScreenParts::labelOf(*panel.soundButton);
    settings.sound = sound;
    auto& aid = object.addComponent<ColorBlindAid>();
    aid.label = ScreenParts::labelOf(*panel.colorBlindButton);
    settings.colorBlindAid = aid;
    auto& haptics = object.addComponent<HapticFeedback>();
    haptics.label = ScreenParts::labelOf(*panel.hapticsButton);
    settings.haptics = haptics;
    auto& language = object.addComponent<LanguageSetting>();
    language.label = ScreenParts::labelOf(*panel.languageButton);
    settings.language = language;
    panel.soundButton->onClick.subscribe(sound, &SoundToggle::Toggle);
    panel.colorBlindButton->onClick.subscribe(aid, &ColorBlindAid::Toggle);
    panel.hapticsButton->onClick.subscribe(haptics, &HapticFeedback::Toggle);
    panel.languageButton->onClick.subscribe(language, &LanguageSetting::Cycle);
    // The labels the settings write themselves, in the new language.
    language.changed.subscribe(sound, &SoundToggle::Relabel);
    language.changed.subscribe(aid, &ColorBlindAid::Relabel);
    language.changed.subscribe(haptics, &HapticFeedback::showLabel);
    return settings;
}

engine::Text* MenuScreen::dailyTries() const {
    if (!dailyButton) {
        return nullptr;
    }
    GameObject* tries = dailyButton->gameObject().findChild("Tries");
    return tries != nullptr ? tries->getComponent<engine::Text>() : nullptr;
}

void MenuScreen::connect(Menu2D& menu, const engine::Ref<UiElement>& moreGamesScreen, DailyRun& daily) const {
    scoresButton->onClick.subscribe(menu, &Menu2D::ShowScore);
    rateButton->onClick.subscribe(menu, &Menu2D::ShowRateMenu);
    moreButton->onClick.subscribe(menu, &Menu2D::ShowScreen, moreGamesScreen);
    moreButton->onClick.subscribe(menu, &Menu2D::SetMenuState,
                                  static_cast<std::int32_t>(Menu2D::MenuType::MoreGameMenu));
    facebookButton->onClick.subscribe(menu, &Menu2D::ShareFacebook);
    twitterButton->onClick.subscribe(menu, &Menu2D::ShareTwitter);
    vkButton->onClick.subscribe(menu, &Menu2D::ShareVk);
    quitButton->onClick.subscribe(menu, &Menu2D::ShowQuitConfirm);
    settingsButton->onClick.subscribe(menu, &Menu2D::ShowSettings);
    dailyButton->onClick.subscribe(daily, &DailyRun::Play);
}

} // namespace glintway
