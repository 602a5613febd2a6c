/*
 * Computes where elements sit in their parents and switches them between a portrait and a
 * landscape place. The Place builders reduce each kind of position to anchors, pivot, offset and
 * size, which applyTo() copies to a rectangle. ScreenLayout keeps a pair of places for each
 * registered element and checks the screen size every frame, but rewrites the rectangles only when
 * the orientation changes. An element added later is placed at once for the current orientation.
 */
#include "app/ScreenLayout.hpp"

#include "engine/Text.hpp"
#include "engine/World.hpp"
#include "ui/Button2D.hpp"
#include "ui/Keyboard.hpp"
#include "ui/UiElement.hpp"

namespace glintway {

Place Place::at(glm::vec2 anchor, glm::vec2 pivot, glm::vec2 offset, glm::vec2 size) {
    Place p;
    p.anchorMin = anchor;
    p.anchorMax = anchor;
    p.pivot = pivot;
    p.offset = offset;
    p.size = size;
    return p;
}

Place Place::centre(glm::vec2 offset, glm::vec2 size) {
    return at({0.5f, 0.5f}, {0.5f, 0.5f}, offset, size);
}

// The anchors span the whole parent, so the size is a difference from the parent's and comes out
// negative. inset(10, 20, 30, 40) gives offset (10, 30) and size (-30, -70): in a 400 by 800
// parent the box is 370 by 730.
Place Place::inset(float left, float right, float bottom, float top) {
    Place p;
    p.anchorMin = {0.0f, 0.0f};
    p.anchorMax = {1.0f, 1.0f};
    p.pivot = {0.0f, 0.0f};
    p.offset = {left, bottom};
    p.size = {-(left + right), -(bottom + top)};
    return p;
}

// Offsets grow upwards, so a distance down from the top is negated: a down of 50 gives an offset
// of -50.
Place Place::fromTop(float x, float down, glm::vec2 size) {
    return at({0.5f, 1.0f}, {0.5f, 1.0f}, {x, -down}, size);
}

Place Place::fromBottom(float x, float up, glm::vec2 size) {
    return at({0.5f, 0.0f}, {0.5f, 0.0f}, {x, up}, size);
}

Place Place::topLeft(glm::vec2 in, glm::vec2 size) {
    return at({0.0f, 1.0f}, {0.0f, 1.0f}, {in.x, -in.y}, size);
}

Place Place::topRight(glm::vec2 in, glm::vec2 size) {
    return at({1.0f, 1.0f}, {1.0f, 1.0f}, {-in.x, -in.y}, size);
}

Place Place::bottomRight(glm::vec2 in, glm::vec2 size) {
    return at({1.0f, 0.0f}, {1.0f, 0.0f}, {-in.x, in.y}, size);
}

// Both horizontal anchors are 0.5, so width is the real width, while the height stretches with the
// parent: top 100 and bottom 60 give a size.y of -160.
Place Place::column(float x, float width, float top, float bottom) {
    Place p;
    p.anchorMin = {0.5f, 0.0f};
    p.anchorMax = {0.5f, 1.0f};
    p.pivot = {0.5f, 0.0f};
    p.offset = {x, bottom};
    p.size = {width, -(top + bottom)};
    return p;
}

void Place::applyTo(engine::RectTransform& rect) const {
    rect.anchorMin = anchorMin;
    rect.anchorMax = anchorMax;
    rect.pivot = pivot;
    rect.sizeDelta = size;
    // A sliding element's anchored position is its slide's.
    engine::GameObject& o = rect.gameObject();
    if (align) {
        if (auto* text = o.getComponent<engine::Text>()) {
            text->alignment = *align;
        }
    }
    // A keyboard 300 high gets a y of 150 while visible and -150 while hidden. Its x is left
    // alone.
    if (const Keyboard* keyboard = o.getComponent<Keyboard>()) {
        // Up or put away, the keyboard stays so at its new height.
        rect.anchoredPosition.y = (keyboard->isVisible ? 0.5f : -0.5f) * size.y;
    } else if (o.getComponent<Button2D>() == nullptr && o.getComponent<UiElement>() == nullptr) {
        rect.anchoredPosition = offset;
    }
}

// Before the first apply() landscape_ is false, so the element starts in its portrait place and
// that first pass corrects it. The entry holds a Ref to the rectangle, which is created here if
// the element has none.
void ScreenLayout::add(engine::GameObject& element, const Place& portrait, const Place& landscape) {
    engine::RectTransform* rect = element.getComponent<engine::RectTransform>();
    if (rect == nullptr) {
        rect = &element.addComponent<engine::RectTransform>();
    }
    entries_.push_back({rect, portrait, landscape});
    (landscape_ ? landscape : portrait).applyTo(*rect);
}

void ScreenLayout::onFirstFrame() {
    apply(world().screenSize());
}

void ScreenLayout::onFrame() {
    apply(world().screenSize());
}

// applied_ forces the first pass through even on a portrait screen, where the orientation already
// equals the initial false. After that a resize from 800x600 to 1000x700 changes nothing, and a
// square screen counts as portrait.
void ScreenLayout::apply(glm::ivec2 screen) {
    const bool turned = isLandscape(screen);
    if (applied_ && turned == landscape_) {
        return;
    }
    // Set before applyAll(), which picks each entry's place by it.
    landscape_ = turned;
    applied_ = true;
    applyAll();
}

void ScreenLayout::applyAll() {
    for (const Entry& e : entries_) {
        // An element that is gone yields null here and is skipped, while its entry stays in the
        // list.
        if (engine::RectTransform* rect = e.rect.get()) {
            (landscape_ ? e.landscape : e.portrait).applyTo(*rect);
        }
    }
}

} // namespace glintway
