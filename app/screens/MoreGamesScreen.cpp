/*
 * Builds the card that leads to the store page and wires its two buttons. build makes the screen,
 * puts a sliding card in it and returns references to the screen and buttons; connect uses them,
 * so it must be called on a built MoreGamesScreen.
 */
#include "app/screens/MoreGamesScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"

namespace glintway {

MoreGamesScreen MoreGamesScreen::build(UiBuilder& ui, engine::GameObject& overlay) {
    using Shape = UiBuilder::ButtonShape;
    // Short name for the helper that turns a card size and an offset into a position on the card.
    const auto on = &ScreenParts::on;
    constexpr glm::vec2 kCard{900, 660};
    MoreGamesScreen s;
    UiElement& screen = ui.screen("MoreGamesScreen", overlay);
    engine::GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    ScreenParts::restBelowBanner(card);
    ui.label("Title", card, on(kCard, 0, 250), {820, 110}, "more_games", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    ui.label("Text", card, on(kCard, 0, 110), {800, 150}, "more_games_text", SceneStyle::kBodySize,
             SceneStyle::kSoftText);
    s.openStoreButton = ui.button("OpenStoreButton", card, on(kCard, 0, -60), {640, SceneStyle::kTapTarget},
                                  "open_store", SceneStyle::kConfirm, Shape::Medium, {0.0f, -1.0f}, 48.0f);
    s.backButton = ui.button("BackButton", card, on(kCard, 0, -225), {400, SceneStyle::kTapTarget}, "back",
                             SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 44.0f);
    s.screen = screen;
    return s;
}

void MoreGamesScreen::connect(Menu2D& menu) const {
    openStoreButton->onClick.subscribe(menu, &Menu2D::ShowMoreGame);
    // The screen reference is passed along as the handler's argument, so build must have set it
    // before this runs.
    backButton->onClick.subscribe(menu, &Menu2D::HideScreen, screen);
}

} // namespace glintway
