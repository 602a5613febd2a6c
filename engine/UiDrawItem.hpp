#pragma once

#include "engine/Color.hpp"
#include "engine/TextAnchor.hpp"

#include <glm/vec2.hpp>

#include <string>

namespace engine {

class Component;

// One thing to draw on the user-interface layer, in screen pixels (origin
// lower left, y up), with every group alpha already multiplied into its colours.
// The string pointers stay valid until the end of the frame's render.
struct UiDrawItem {
    enum class Kind { Image, Text };

    Kind kind = Kind::Image;
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    Color color = Color::white;
    // The alpha of the groups around it (and of a disabled button), already
    // multiplied into `color` and `outlineColor`.
    float groupAlpha = 1.0f;
    const Component* source = nullptr; // for renderers that cache per element

    // Image
    const std::string* sprite = nullptr; // empty or null: solid
    float cornerRadius = 0.0f;           // pixels
    bool preserveAspect = false;

    // Text
    const std::string* text = nullptr;
    float fontSize = 0.0f; // pixels
    float minFontSize = 0.0f;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
    bool bestFit = false;

    // Outline (drawn first, behind the item)
    bool outline = false;
    Color outlineColor = Color::clear;
    glm::vec2 outlineDistance{0.0f}; // pixels
};

} // namespace engine
