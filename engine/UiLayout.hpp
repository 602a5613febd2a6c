#pragma once

#include "engine/Platform.hpp"
#include "engine/UiDrawList.hpp"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class World;
class Canvas;
class Component;
class GameObject;
class RectTransform;

// Screen rectangle of an element, pixels, y up.
struct UiRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    [[nodiscard]] glm::vec2 size() const { return max - min; }
    [[nodiscard]] glm::vec2 centre() const { return (min + max) * 0.5f; }
    [[nodiscard]] bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

// Places every active canvas of the world on a screen of the given size and
// lists what to draw and what takes pointer input: children over parents,
// later siblings over earlier ones, canvases by sort order.
//
// The world keeps one, which the UI event system (every step) and the render
// frame (every display frame) share. It is built again only when something
// it was built from has changed: the world marks it dirty when the shape of
// what is laid out changes (user-interface components added or removed,
// enabled or disabled, their objects activated or deactivated); the values it
// read (the public fields of the canvases, rectangles, groups, buttons,
// images, texts and outlines, and the local scales) are compared with what
// they were, since game code sets those fields directly; and the screen size
// and its safe area.
class UiLayout {
public:
    // The layout of the world as it is now. With `withDrawItems` false only
    // the hit targets are wanted (a backend that draws nothing).
    [[nodiscard]] const UiDrawList& current(const World& world, glm::ivec2 screenSize, bool withDrawItems);
    void markDirty() noexcept { dirty_ = true; }
    // Layouts built so far.
    [[nodiscard]] std::uint64_t buildCount() const noexcept { return builds_; }

    // A layout built afresh, apart from any kept one.
    static void build(const World& world, glm::ivec2 screenSize, UiDrawList& out, bool withDrawItems = true);

    // The screen rectangle of one element (walks up to its canvas); an element
    // outside any canvas gets an empty rectangle.
    [[nodiscard]] static UiRect screenRect(const GameObject& element, glm::ivec2 screenSize);

private:
    // Whether every value the layout read still holds what it held.
    [[nodiscard]] bool valuesUnchanged() const;

    UiDrawList list_;
    std::vector<const Canvas*> canvases_;
    // The components whose fields the layout read, in the order it read
    // them, and those fields' bytes (the first valueBytes_ of values_).
    std::vector<const Component*> watched_;
    std::vector<std::byte> values_;
    std::size_t valueBytes_ = 0;
    glm::ivec2 screen_{-1};
    EdgeInsets safe_;
    bool dirty_ = true;
    bool withDrawItems_ = false;
    std::uint64_t builds_ = 0;
};

} // namespace engine
