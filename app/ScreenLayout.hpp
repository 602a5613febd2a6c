#pragma once

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Ref.hpp"
#include "engine/TextAnchor.hpp"

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

namespace glintway {

// Where an element sits in its parent's rectangle: anchors (fractions of the
// parent, 0..1 from the lower left), pivot (a fraction of the element),
// offset of the pivot from the anchors and size, both in canvas units.
struct Place {
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 offset{0.0f};
    glm::vec2 size{100.0f};
    // A text's alignment in this place (none: the text keeps its own).
    std::optional<engine::TextAnchor> align;

    // A box of `size` whose `pivot` point sits `offset` away from the
    // parent's point `anchor`: `at({0, 1}, {0, 1}, {40, -40}, ...)` is 40
    // units in from the top left corner.
    [[nodiscard]] static Place at(glm::vec2 anchor, glm::vec2 pivot, glm::vec2 offset, glm::vec2 size);
    // Centred `offset` from the parent's centre.
    [[nodiscard]] static Place centre(glm::vec2 offset, glm::vec2 size);
    // The parent's whole rectangle less the insets (left, right, bottom, top).
    [[nodiscard]] static Place inset(float left, float right, float bottom, float top);
    // A box whose top edge is `down` units below the parent's top, its centre
    // `x` units right of the parent's centre line; and the same from the
    // bottom edge up.
    [[nodiscard]] static Place fromTop(float x, float down, glm::vec2 size);
    [[nodiscard]] static Place fromBottom(float x, float up, glm::vec2 size);
    // A box in a corner, `in` units in from both of its edges.
    [[nodiscard]] static Place topLeft(glm::vec2 in, glm::vec2 size);
    [[nodiscard]] static Place topRight(glm::vec2 in, glm::vec2 size);
    [[nodiscard]] static Place bottomRight(glm::vec2 in, glm::vec2 size);
    // Over the parent's whole height less `top` and `bottom`, `width` wide,
    // its centre `x` units right of the parent's centre line.
    [[nodiscard]] static Place column(float x, float width, float top, float bottom);
    // The same place with a text aligned so.
    [[nodiscard]] Place aligned(engine::TextAnchor a) const {
        Place p = *this;
        p.align = a;
        return p;
    }

    void applyTo(engine::RectTransform& rect) const;
};

// Every screen shape is a layout of its own: each element registered here has
// a place on a portrait screen and one on a landscape screen, and takes the
// one that fits whenever the screen turns (a window resized, a phone rotated).
//
// Elements that slide (a Button2D, a UiElement, the name keyboard) keep their
// anchored position, which is the slide's; they are placed by anchors and size alone,
// or sit in a plain slot element that is placed instead.
class ScreenLayout : public engine::Component {
public:
    struct Entry {
        engine::Ref<engine::RectTransform> rect;
        Place portrait;
        Place landscape;
    };

    [[nodiscard]] static bool isLandscape(glm::ivec2 screen) { return screen.x > screen.y; }

    void add(engine::GameObject& element, const Place& portrait, const Place& landscape);
    // The same place in both.
    void add(engine::GameObject& element, const Place& both) { add(element, both, both); }

    void onFirstFrame() override;
    void onFrame() override;

    // Places every element for a screen of `screen` pixels now.
    void apply(glm::ivec2 screen);
    [[nodiscard]] bool landscape() const { return landscape_; }
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

private:
    void applyAll();

    std::vector<Entry> entries_;
    bool landscape_ = false;
    bool applied_ = false;
};

} // namespace glintway
