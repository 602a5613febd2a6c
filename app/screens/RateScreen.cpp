/*
 * Builds the rate prompt as a sliding card resting below the banner, with a title, a text and
 * three stacked answers, and returns references to the screen and its buttons. Call connect on the
 * result of build, since it dereferences the button references that build fills in.
 */
#include "app/screens/RateScreen.hpp"

#include "app/SceneStyle.hpp"
#include "app/screens/ScreenParts.hpp"
#include "engine/Text.hpp"

namespace glintway {

RateScreen RateScreen::build(UiBuilder& ui, engine::GameObject& overlay) {
    using Shape = UiBuilder::ButtonShape;
    const auto on = &ScreenParts::on;
    // The same size goes to slidingCard and to on, so that offsets stay in card units: y = -320
    // becomes the anchor 0.5 - 320 / 860, about 0.13. With two different sizes the parts would
    // drift.
    constexpr glm::vec2 kCard{900, 860};
    constexpr glm::vec2 kAnswer{620, SceneStyle::kTapTarget};
    RateScreen s;
    UiElement& screen = ui.screen("RateScreen", overlay);
    engine::GameObject& card = ui.slidingCard("Card", screen, {0.5f, 0.5f}, kCard);
    ScreenParts::restBelowBanner(card);
    ui.label("Title", card, on(kCard, 0, 350), {820, 110}, "rate_title", SceneStyle::kHeadingSize,
             SceneStyle::kText, true);
    engine::Text& text = ui.label("Text", card, on(kCard, 0, 195), {800, 200}, "rate_text",
                                  SceneStyle::kBodySize, SceneStyle::kSoftText);
    text.minFontSize = SceneStyle::kLeastTextSize;
    s.nowButton = ui.button("RateNowButton", card, on(kCard, 0, 10), kAnswer, "rate_now",
                            SceneStyle::kAccent.withAlpha(1.0f), Shape::Medium, {0.0f, -1.0f}, 50.0f);
    // Dark lettering for the accent tint, set through the label because the tint passed to button
    // is a separate colour.
    ScreenParts::labelOf(*s.nowButton)->color = engine::Color::fromBytes(60, 44, 10);
    s.laterButton = ui.button("RateLaterButton", card, on(kCard, 0, -155), kAnswer, "rate_later",
                              SceneStyle::kNeutral, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    s.neverButton = ui.button("RateNeverButton", card, on(kCard, 0, -320), kAnswer, "rate_never",
                              SceneStyle::kCancel, Shape::Medium, {0.0f, -1.0f}, 46.0f);
    s.screen = screen;
    return s;
}

void RateScreen::connect(Menu2D& menu) const {
    nowButton->onClick.subscribe(menu, &Menu2D::RateThis_Rate);
    laterButton->onClick.subscribe(menu, &Menu2D::RateThis_Later);
    neverButton->onClick.subscribe(menu, &Menu2D::RateThis_Never);
    // The list holds copies of the references, which still lead to the same buttons. Each button
    // so gets a second subscription beside its own answer.
    for (const auto& answer : {nowButton, laterButton, neverButton}) {
        answer->onClick.subscribe(menu, &Menu2D::ShowElements, true);
    }
}

} // namespace glintway
