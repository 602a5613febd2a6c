/*
 * Builds user-interface objects in world_ by adding components to newly created children: some
 * calls only make a rectangle, others paint one, and labels, buttons and screens combine the two.
 * Label and button texts pass through localise, which chooses between a fixed string and a Lang
 * component. Places that differ by orientation pass through place, which hands them to layout_ or,
 * without one, settles for the portrait place. Buttons and sliding cards also get a child named
 * Vector, whose anchored position stores the direction of their slide.
 */
#include "app/UiBuilder.hpp"

#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "localisation/Lang.hpp"

#include <glm/geometric.hpp>

#include <algorithm>

namespace glintway {

// With an id and localised_ set, the English fallback is dropped and Lang becomes responsible for
// the words. In the other cases `english` is final, so an empty fallback leaves the label blank
// until the caller writes to it.
void UiBuilder::localise(engine::Text& text, const std::string& locID, const std::string& english) {
    if (locID.empty() || !localised_) {
        text.text = english;
        return;
    }
    // Filled on the label's first frame, before it is ever drawn.
    text.text.clear();
    text.gameObject().addComponent<Lang>(locID);
}

// The canvas is created without a parent, so it is a root object of the world; the elements made
// for it take it as their `parent`.
engine::GameObject& UiBuilder::canvas(const std::string& name, int sortOrder) {
    engine::GameObject& root = world_.createObject(name);
    root.addComponent<engine::Canvas>().sortOrder = sortOrder;
    return root;
}

engine::GameObject& UiBuilder::element(const std::string& name, engine::GameObject& parent, glm::vec2 anchor,
                                       glm::vec2 size, glm::vec2 offset) {
    // Parent and RectTransform are both set up here, so callers can add an Image, Text or Button
    // straight away without making a rectangle first.
    engine::GameObject& object = world_.createObject(name, &parent);
    auto& rect = object.addComponent<engine::RectTransform>();
    rect.setAnchor(anchor);
    rect.anchoredPosition = offset;
    rect.sizeDelta = size;
    return object;
}

engine::GameObject& UiBuilder::fill(const std::string& name, engine::GameObject& parent) {
    engine::GameObject& object = world_.createObject(name, &parent);
    object.addComponent<engine::RectTransform>().stretch();
    return object;
}

engine::GameObject& UiBuilder::area(const std::string& name, engine::GameObject& panel) {
    engine::GameObject& object = world_.createObject(name, &panel);
    auto& rect = object.addComponent<engine::RectTransform>();
    // Only the last inset is not zero: it keeps the banner's height free, while the other three
    // edges follow the panel.
    Place::inset(0.0f, 0.0f, 0.0f, SceneStyle::kBannerHeight).applyTo(rect);
    rect.keepInSafeArea = true;
    return object;
}

engine::GameObject& UiBuilder::placed(const std::string& name, engine::GameObject& parent,
                                      const Place& portrait, const Place& landscape) {
    engine::GameObject& object = world_.createObject(name, &parent);
    // The rectangle has to exist before place runs: without a layout, place looks it up on the
    // object and does nothing when it finds none.
    object.addComponent<engine::RectTransform>();
    place(object, portrait, landscape);
    return object;
}

// With a layout both places are handed over and the rectangle is not touched here. Without one the
// landscape place is ignored and the portrait one is applied once, so the element does not follow
// a change of orientation.
void UiBuilder::place(engine::GameObject& element, const Place& portrait, const Place& landscape) {
    if (layout_ != nullptr) {
        layout_->add(element, portrait, landscape);
    } else if (auto* rect = element.getComponent<engine::RectTransform>()) {
        portrait.applyTo(*rect);
    }
}

engine::Button& UiBuilder::placedButton(const std::string& name, engine::GameObject& parent,
                                        const Place& portrait, const Place& landscape,
                                        const std::string& locID, engine::Color tint, ButtonShape shape,
                                        glm::vec2 slideDirection, float fontSize,
                                        const std::string& english) {
    // Two objects share the work: the slot, named for example "PlaySlot" for a button "Play",
    // carries the two places, and the button inside it is free to move for its slide. Were they
    // one object, a new place and a running slide would both write the same rectangle.
    engine::GameObject& slot = placed(name + "Slot", parent, portrait, landscape);
    engine::Button& b = button(name, slot, {0.5f, 0.5f}, portrait.size, locID, tint, shape, slideDirection,
                               fontSize, english);
    // The button is the slot's own rectangle; its anchored position stays the slide's.
    auto* rect = b.gameObject().getComponent<engine::RectTransform>();
    // These lines undo the centre anchor and fixed size that button() set, so the face follows the
    // slot in either orientation. The label's margins were already worked out from the portrait
    // height and keep those values.
    rect->anchorMin = {0.0f, 0.0f};
    rect->anchorMax = {1.0f, 1.0f};
    rect->sizeDelta = {0.0f, 0.0f};
    return b;
}

engine::Image& UiBuilder::shade(engine::GameObject& object, engine::Color colour) {
    auto& image = object.addComponent<engine::Image>();
    image.color = colour;
    return image;
}

engine::Image& UiBuilder::card(engine::GameObject& object, engine::Color colour, float radius) {
    auto& image = object.addComponent<engine::Image>();
    image.color = colour;
    image.cornerRadius = radius;
    return image;
}

engine::Text& UiBuilder::label(const std::string& name, engine::GameObject& parent, glm::vec2 anchor,
                               glm::vec2 size, const std::string& locID, float fontSize, engine::Color colour,
                               bool bold, const std::string& english) {
    engine::GameObject& object = element(name, parent, anchor, size);
    auto& t = object.addComponent<engine::Text>();
    // A size below kLeastTextSize is raised to it, and the lower limit for shrinking is worked out
    // from the raised size. A label of 60 may shrink to 30, or to kLeastTextSize if that is
    // larger.
    t.fontSize = std::max(fontSize, SceneStyle::kLeastTextSize);
    t.color = colour;
    t.bold = bold;
    t.alignment = engine::TextAnchor::MiddleCenter;
    // Translations differ in length: shrink rather than cut, but stay readable.
    t.bestFit = true;
    t.minFontSize = std::max(t.fontSize * 0.5f, SceneStyle::kLeastTextSize);
    localise(t, locID, english);
    return t;
}

engine::Text& UiBuilder::fillLabel(const std::string& name, engine::GameObject& parent,
                                   const std::string& locID, float fontSize, engine::Color colour,
                                   bool bold) {
    engine::GameObject& object = fill(name, parent);
    auto& t = object.addComponent<engine::Text>();
    t.fontSize = std::max(fontSize, SceneStyle::kLeastTextSize);
    t.color = colour;
    t.bold = bold;
    // Kept on one line, so a long translation has to shrink to fit; that is why the lower limit is
    // 0.45 of the size here and 0.5 in label().
    t.wrap = false;
    t.bestFit = true;
    t.minFontSize = std::max(t.fontSize * 0.45f, SceneStyle::kLeastTextSize);
    localise(t, locID, "");
    return t;
}

engine::Button& UiBuilder::button(const std::string& name, engine::GameObject& parent, glm::vec2 anchor,
                                  glm::vec2 size, const std::string& locID, engine::Color tint,
                                  ButtonShape shape, glm::vec2 slideDirection, float fontSize,
                                  const std::string& english) {
    engine::GameObject& object = element(name, parent, anchor, size);
    auto& image = object.addComponent<engine::Image>();
    auto& b = object.addComponent<engine::Button>();
    auto& look = object.addComponent<Button2D>();
    // The shape picks a pair of sprites, one at rest and one held. The resting one is also put on
    // the image below, so the button looks right before its first press.
    switch (shape) {
    case ButtonShape::Large:
        look.normalSpr = SceneStyle::kButtonLarge;
        look.pressedSpr = SceneStyle::kButtonLargePressed;
        break;
    case ButtonShape::Medium:
        look.normalSpr = SceneStyle::kButtonMedium;
        look.pressedSpr = SceneStyle::kButtonMediumPressed;
        break;
    case ButtonShape::Round:
        look.normalSpr = SceneStyle::kButtonRound;
        look.pressedSpr = SceneStyle::kButtonRoundPressed;
        break;
    }
    image.sprite = look.normalSpr;
    image.color = tint;
    // Fully opaque at rest: the faces carry the colour of the menu.
    look.normalAlpha = 1.0f;
    look.pressedAlpha = 1.0f;
    look.scaleFactor = 1.06f;
    look.uiImage = image;

    // The label sits on the face, above the sprite's lip.
    engine::GameObject& text = world_.createObject("Label", &object);
    auto& textRect = text.addComponent<engine::RectTransform>();
    textRect.stretch();
    // On a stretched rectangle a negative size is a margin. For a button 100 high the label is 20
    // narrower and 12 lower than the face, and its centre moves up by 4. Both margins come from
    // the height, so wide buttons do not lose more text room than narrow ones.
    textRect.sizeDelta = {-size.y * 0.2f, -size.y * 0.12f};
    textRect.anchoredPosition = {0.0f, size.y * 0.04f};
    auto& t = text.addComponent<engine::Text>();
    // A fontSize of 0 or less means the shape's default: kButtonSize for Large, kSmallButtonSize
    // for Medium and Round. The result is then raised to kLeastTextSize if it is below that.
    t.fontSize = std::max(fontSize > 0.0f ? fontSize
                                          : (shape == ButtonShape::Large ? SceneStyle::kButtonSize
                                                                         : SceneStyle::kSmallButtonSize),
                          SceneStyle::kLeastTextSize);
    t.bold = true;
    t.wrap = false;
    t.bestFit = true;
    t.minFontSize = std::max(t.fontSize * 0.45f, SceneStyle::kLeastTextSize);
    t.color = SceneStyle::kText;
    localise(t, locID, english);

    // The marker: only its direction counts.
    engine::GameObject& marker = world_.createObject("Vector", &object);
    auto& markerRect = marker.addComponent<engine::RectTransform>();
    // The direction is scaled to a length of 100, so {3, 4} becomes {60, 80}. A zero vector cannot
    // be normalised, so it falls back to straight down.
    markerRect.anchoredPosition = glm::length(slideDirection) > 0.0f ? glm::normalize(slideDirection) * 100.0f
                                                                     : glm::vec2(0.0f, -100.0f);
    markerRect.sizeDelta = {0.0f, 0.0f};
    look.vector = markerRect;

    // Held: the pressed sprite, grown a little; let go: back to normal.
    b.onPress.subscribe(look, &Button2D::Locked, true);
    b.onRelease.subscribe(look, &Button2D::Locked, false);
    return b;
}

UiElement& UiBuilder::screen(const std::string& name, engine::GameObject& canvas) {
    engine::GameObject& object = fill(name, canvas);
    // The screen starts out hidden twice over, by zero alpha and by being inactive. Whoever shows
    // it has to activate the object as well as raise the alpha.
    object.addComponent<engine::CanvasGroup>().alpha = 0.0f;
    shade(object, SceneStyle::kShade);
    auto& element = object.addComponent<UiElement>();
    object.setActive(false);
    return element;
}

engine::GameObject& UiBuilder::slidingCard(const std::string& name, UiElement& scr, glm::vec2 anchor,
                                           glm::vec2 size, glm::vec2 slideDirection) {
    // The card is a child of the screen's object, so it is hidden and shown with it. It gets a
    // UiElement of its own, separate from the screen's, and that one holds the slide marker.
    engine::GameObject& object = element(name, scr.gameObject(), anchor, size);
    card(object);
    // A thin light edge lifts the card off the shaded menu behind it.
    auto& edge = object.addComponent<engine::Outline>();
    edge.effectColor = SceneStyle::kCardEdge.withAlpha(0.55f);
    edge.effectDistance = {2.5f, 2.5f};
    auto& slide = object.addComponent<UiElement>();
    engine::GameObject& marker = world_.createObject("Vector", &object);
    auto& markerRect = marker.addComponent<engine::RectTransform>();
    // Only the direction of slideDirection matters, as its length is replaced by 100; it must not
    // be the zero vector.
    markerRect.anchoredPosition = glm::normalize(slideDirection) * 100.0f;
    markerRect.sizeDelta = {0.0f, 0.0f};
    slide.vector = markerRect;
    return object;
}

} // namespace glintway
