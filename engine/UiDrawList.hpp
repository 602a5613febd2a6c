#pragma once

#include "engine/UiDrawItem.hpp"

#include <glm/vec2.hpp>

#include <vector>

namespace engine {

class GameObject;

// An element that takes pointer input, in screen pixels.
struct UiHitTarget {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    GameObject* object = nullptr;
    bool interactable = true; // false inside a non-interactable group
};

// The user-interface layer of one frame, back to front.
class UiDrawList {
public:
    std::vector<UiDrawItem> items;
    // Topmost last.
    std::vector<UiHitTarget> hitTargets;
    // Canvas units to pixels, of the last canvas laid out.
    float scale = 1.0f;

    void clear() {
        items.clear();
        hitTargets.clear();
    }
};

} // namespace engine
