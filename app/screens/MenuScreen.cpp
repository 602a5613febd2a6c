/*
 * Lays out the main menu's buttons for portrait and landscape, creates the four settings behind
 * the settings panel, and wires the clicks. build returns a MenuScreen holding references to what
 * it made in the given area; addSettings later fills the two button references that build leaves
 * unset, and connect subscribes the menu and the daily run. Both later steps dereference buttons,
 * so build must come before connect, and the settings panel must be built before addSettings.
 * connect reads nothing that addSettings sets.
 */
#include "app/screens/MenuScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/Image.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "ui/MoreGameIcon.hpp"
#include "ui/RateGameIcon.hpp"

namespace glintway {

namespace {

using engine::Color;
using engine::GameObject;
using P = Place;
using Shape = UiBuilder::ButtonShape;

// Hangs a 72 by 72 picture on the button's top right corner, shifted 14 left and 10 down. It is no
// raycast target, so a tap on the badge still reaches the button under it.
GameObject& badge(UiBuilder& ui, engine::Button& button, const char* sprite) {
    GameObject& b = ui.element("Badge", button.gameObject(), {1.0f, 1.0f}, {72, 72}, {-14, -10});
    auto& image = b.addComponent<engine::Image>();
    image.sprite = sprite;
    image.raycastTarget = false;
    return b;
}

} // namespace

// Below the play buttons: the links row, sharing, and the settings; the
// quit button in the top left corner. In landscape the links and sharing
// follow the play buttons on the right, the settings sit under the counters.
MenuScreen MenuScreen::build(UiBuilder& ui, GameObject& area) {
    MenuScreen s;
    // Each link as wide as its label needs ("More games" the most).
    const auto link = [&](const char* name, glm::vec2 at, float width, glm::vec2 atWide, float widthWide,
                          const char* locID, Color tint, glm::vec2 slide) -> engine::Button& {
        return ui.placedButton(name, area, P::fromBottom(at.x, at.y, {width, SceneStyle::kTapTarget}),
                               P::fromBottom(atWide.x, atWide.y, {widthWide, SceneStyle::kTapTarget}), locID,
                               tint, Shape::Medium, slide);
    };
    // Taking x as a button's centre, the portrait row covers -500 to -210, -190 to 100 and 120 to
    // 500, with gaps of 20. Landscape covers 30 to 290, 305 to 545 and 560 to 930, with gaps of
    // 15. Widening one button means moving its neighbours.
    s.scoresButton = link("ScoresButton", {-355, 404}, 290, {160, 340}, 260, "scores", SceneStyle::kNeutral,
                          {-1.0f, 0.0f});
    s.rateButton =
        link("RateButton", {-45, 404}, 290, {425, 340}, 240, "rate", SceneStyle::kNeutral, {0.0f, -1.0f});
    s.moreButton = link("MoreGamesButton", {310, 404}, 380, {745, 340}, 370, "more_games",
                        SceneStyle::kNeutral, {1.0f, 0.0f});
    // Each badge is a child of its button, so both buttons have to exist by now. The stored
    // references are to the badge objects, not to the icon components on them.
    GameObject& rateBadge = badge(ui, *s.rateButton, SceneStyle::kBadgeRate);
    rateBadge.addComponent<RateGameIcon>();
    s.rateBadge = rateBadge;
    GameObject& moreBadge = badge(ui, *s.moreButton, SceneStyle::kBadgeMore);
    moreBadge.addComponent<MoreGameIcon>();
    s.moreBadge = moreBadge;

    engine::Text& share = ui.label("ShareTitle", area, {0.5f, 0.0f}, {900, SceneStyle::kOneLine},
                                   "share_title", SceneStyle::kLeastTextSize, SceneStyle::kSoftText);
    ui.place(share.gameObject(), P::fromBottom(0, 334, {900, SceneStyle::kOneLine}),
             P::fromBottom(480, 276, {900, SceneStyle::kOneLine}));
    // By the same reckoning the landscape sharing row covers 35 to 325, 335 to 625 and 635 to 925:
    // only 10 between buttons, so there is no room for wider ones.
    s.facebookButton = link("FacebookButton", {-345, 200}, 320, {180, 150}, 290, "facebook",
                            SceneStyle::kFacebook, {-1.0f, 0.0f});
    s.twitterButton =
        link("TwitterButton", {0, 200}, 320, {480, 150}, 290, "twitter", SceneStyle::kTwitter, {0.0f, -1.0f});
    s.vkButton = link("VkButton", {345, 200}, 320, {780, 150}, 290, "vk", SceneStyle::kVk, {1.0f, 0.0f});

    // Sound, vibration, the colour-blind aid and the language: one panel.
    s.settingsButton =
        ui.placedButton("SettingsButton", area, P::fromBottom(0, 50, {560, SceneStyle::kTapTarget}),
                        P::fromBottom(-480, 40, {560, SceneStyle::kTapTarget}), "settings",
                        SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 0.0f, "Settings");
    const Place quit = P::topLeft({24, 24}, {200, SceneStyle::kTapTarget});
    s.quitButton = ui.placedButton("QuitButton", area, quit, quit, "quit", SceneStyle::kCancel, Shape::Medium,
                                   {-1.0f, 0.0f});

    // The daily run: above the play buttons; in landscape under the
    // counters. Below it the day's tries, the streak and the time to the
    // next day's track, on two lines when they need them.
    s.dailyButton = ui.placedButton("DailyButton", area, P::fromBottom(0, 1080, {700, 130}),
                                    P::fromBottom(-480, 292, {600, 130}), "daily_run", SceneStyle::kDaily,
                                    Shape::Large, {0.0f, -1.0f}, 56.0f);
    engine::Text& tries = ui.label("Tries", area, {0.5f, 0.0f}, {1000, SceneStyle::kTwoLines}, "",
                                   SceneStyle::kLeastTextSize, SceneStyle::kSoftText);
    // Narrower in landscape: centred on -480, a width of 920 ends at -20, short of the links
    // column that starts at 30. The portrait width of 1000 would reach 20 and nearly touch it.
    ui.place(tries.gameObject(), P::fromBottom(0, 954, {1000, SceneStyle::kTwoLines}),
             P::fromBottom(-480, 168, {920, SceneStyle::kTwoLines}));
    // Readable over the track's bright stone tops.
    auto& shadow = tries.gameObject().addComponent<engine::Outline>();
    shadow.effectColor = SceneStyle::kTitleGlow;
    shadow.effectDistance = {3.0f, -3.0f};
    s.dailyTries_ = tries;
    return s;
}

// Puts all four settings on one new object, gives each the label of its panel button to write to,
// and subscribes it to that button. Call it once per panel: another call would create a second set
// of settings listening to the same buttons. Of the panel's buttons only sound and colour-blind
// are also kept in this MenuScreen.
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
    // Without these subscriptions the labels would keep the old language's words until their own
    // setting was next changed.
    language.changed.subscribe(aid, &ColorBlindAid::Relabel);
    language.changed.subscribe(haptics, &HapticFeedback::showLabel);
    return settings;
}

engine::Text* MenuScreen::dailyTries() const {
    return dailyTries_.get();
}

void MenuScreen::connect(Menu2D& menu, const engine::Ref<UiElement>& moreGamesScreen, DailyRun& daily) const {
    scoresButton->onClick.subscribe(menu, &Menu2D::ShowScore);
    rateButton->onClick.subscribe(menu, &Menu2D::ShowRateMenu);
    // This button has two subscribers: one is handed the screen to show, the other the matching
    // menu state as a plain integer. Keep them together, or the menu's state and the screen on
    // view could disagree.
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
