#pragma once

#include "engine/UiDrawList.hpp"

#include <glm/vec2.hpp>

namespace engine {

class World;
class GameObject;
class RectTransform;

// Screen rectangle of an element, pixels, y up.
struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    [[nodiscard]] glm::vec2 size() const { return max - min; }
    [[nodiscard]] glm::vec2 centre() const { return (min + max) * 0.5f; }
    [[nodiscard]] bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Places every active canvas of the world on a screen of the given size and
// lists what to draw and what takes pointer input: children over parents,
// later siblings over earlier ones, canvases by sort order.
class UiLayout {
public:
    static void build(const World& world, glm::ivec2 screenSize, UiDrawList& out, bool withDrawItems = true);

    // The screen rectangle of one element (walks up to its canvas); an element
    // outside any canvas gets an empty rectangle.
    [[nodiscard]] static UiRect screenRect(const GameObject& element, glm::ivec2 screenSize);
};

} // namespace engine
