#pragma once

#include <glm/vec2.hpp>

#include <optional>
#include <vector>

namespace engine {

class PreferencesStore;

// Where the game's window opens. The first time it fits the display it opens
// on; later it comes back where the player left it, as long as that still
// fits a connected display. Screen coordinates, y down, as the window system
// has them.
class WindowFit {
public:
    struct Rect {
        glm::ivec2 position{0};
        glm::ivec2 size{0};
        friend bool operator==(const Rect&, const Rect&) = default;
        [[nodiscard]] bool contains(const Rect& inner) const;
    };

    // The window's place as the player left it.
    struct Placement {
        std::optional<Rect> window; // the windowed size and position
        bool fullscreen = false;
    };

    // The preference keys of the remembered placement.
    static constexpr const char* kX = "WindowX";
    static constexpr const char* kY = "WindowY";
    static constexpr const char* kWidth = "WindowWidth";
    static constexpr const char* kHeight = "WindowHeight";
    static constexpr const char* kFullscreen = "WindowFullscreen";

    // A window of `size` in the middle of `area`.
    [[nodiscard]] static Rect centred(const Rect& area, glm::ivec2 size);

    // A first window in the usable part of a display (without its panels and
    // docks): at most 90 % of its height and of its width, 9:16 where that
    // fits, centred, so the title bar and the bottom buttons are on screen.
    [[nodiscard]] static Rect firstWindow(const Rect& usable, float aspect = 9.0f / 16.0f);

    // The window a remembered placement gives on these displays (usable
    // bounds, the primary one first): the remembered rectangle where it lies
    // wholly on one of them; its size, centred on the primary display, where
    // only the size still fits there; otherwise a first window. Nothing when
    // no display is known.
    [[nodiscard]] static std::optional<Rect> restore(const std::optional<Rect>& remembered,
                                                     const std::vector<Rect>& displays);

    [[nodiscard]] static Placement load(const PreferencesStore& preferences);
    // Writes what differs from the kept values (a window moved, resized or
    // switched to full screen). The windowed rectangle stays as it was while
    // the window is full screen.
    static void save(PreferencesStore& preferences, const std::optional<Rect>& window, bool fullscreen);
};

} // namespace engine
