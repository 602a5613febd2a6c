/*
 * Builds the card that asks whether to quit and wires its answers. build returns references to the
 * screen and both buttons, and connect, which dereferences them, sends Yes to the menu's Quit and
 * No to HideScreen with this screen.
 */
#include "app/screens/QuitScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"

namespace glintway {

QuitScreen QuitScreen::build(UiBuilder& ui, engine::GameObject& overlay) {
    using Shape = UiBuilder::ButtonShape;
    constexpr glm::vec2 kCard{860, 480};
    QuitScreen s;
    UiElement& screen = ui.screen("QuitScreen", overlay);
    engine::GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    ScreenParts::restBelowBanner(card);
    ui.label("Title", card, ScreenParts::on(kCard, 0, 100), {780, 160}, "quit_title",
             SceneStyle::kHeadingSize, SceneStyle::kText, true);
    // With centres at -195 and 195 and widths of 330, the buttons cover -360 to -30 and 30 to 360,
    // inside the card's half width of 430.
    s.yesButton =
        ui.button("YesButton", card, ScreenParts::on(kCard, -195, -115), {330, SceneStyle::kTapTarget}, "yes",
                  SceneStyle::kPlayColour, Shape::Medium, {-1.0f, 0.0f}, 50.0f);
    s.noButton = ui.button("NoButton", card, ScreenParts::on(kCard, 195, -115), {330, SceneStyle::kTapTarget},
                           "no", SceneStyle::kNeutral, Shape::Medium, {1.0f, 0.0f}, 50.0f);
    s.screen = screen;
    return s;
}

void QuitScreen::connect(Menu2D& menu) const {
    yesButton->onClick.subscribe(menu, &Menu2D::Quit);
    noButton->onClick.subscribe(menu, &Menu2D::HideScreen, screen);
}

} // namespace glintway
