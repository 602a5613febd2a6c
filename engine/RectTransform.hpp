#pragma once

#include "engine/Component.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {

// Placement of a user-interface element inside its parent's rectangle, in
// canvas units. The anchors are fractions of the parent's rectangle; the
// pivot is a fraction of this element's own rectangle; the anchored position
// is the pivot's offset from the anchor reference point (the anchors'
// rectangle interpolated at the pivot); the size adds `sizeDelta` to the
// anchors' extent. The object's local scale scales it about its pivot, and its
// children with it.
class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};
    // The anchors' rectangle is cut to the screen's safe area (what a notch,
    // rounded corners or a home bar leave) before the size and position
    // apply: for the panels that hold the controls, while a shade behind
    // them still covers the whole screen.
    bool keepInSafeArea = false;

    // Same anchor for both corners, with a fixed size.
    void setAnchor(glm::vec2 anchor) {
        anchorMin = anchor;
        anchorMax = anchor;
    }
    // Stretch over the parent's whole rectangle, inset by nothing.
    void stretch() {
        anchorMin = {0.0f, 0.0f};
        anchorMax = {1.0f, 1.0f};
        sizeDelta = {0.0f, 0.0f};
        anchoredPosition = {0.0f, 0.0f};
    }

    [[nodiscard]] glm::vec3 localScale() const;
    void setLocalScale(glm::vec3 scale);
};

} // namespace engine
