/*
 * Works out where the window opens and keeps that place in the preferences. A caller loads a
 * placement, gives its window and the connected displays to restore, and later hands the current
 * placement to save. The functions hold no state of their own, so what carries over from one start
 * to the next is the set of preference values.
 */
#include "platform/sdl/WindowFit.hpp"

#include "engine/PreferencesStore.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

bool WindowFit::Rect::contains(const Rect& inner) const {
    // Edges are inclusive, so a rectangle that fills the display exactly is inside it. One that
    // straddles two displays is inside neither, and restore then uses its size alone.
    return inner.position.x >= position.x && inner.position.y >= position.y &&
           inner.position.x + inner.size.x <= position.x + size.x &&
           inner.position.y + inner.size.y <= position.y + size.y;
}

WindowFit::Rect WindowFit::centred(const Rect& area, glm::ivec2 size) {
    return {area.position + (area.size - size) / 2, size};
}

WindowFit::Rect WindowFit::firstWindow(const Rect& usable, float aspect) {
    const float maxW = 0.9f * static_cast<float>(std::max(usable.size.x, 1));
    const float maxH = 0.9f * static_cast<float>(std::max(usable.size.y, 1));
    float h = maxH;
    float w = h * aspect;
    // A usable area of 1600 x 1000 gives 900 high and 506 wide. One of 400 x 1000 allows a width
    // of 360, so there the width leads and the height becomes 640.
    if (w > maxW) {
        w = maxW;
        h = w / aspect;
    }
    const glm::ivec2 size{std::max(static_cast<int>(std::lround(w)), 1),
                          std::max(static_cast<int>(std::lround(h)), 1)};
    return centred(usable, size);
}

std::optional<WindowFit::Rect> WindowFit::restore(const std::optional<Rect>& remembered,
                                                  const std::vector<Rect>& displays) {
    if (displays.empty()) {
        return std::nullopt;
    }
    const Rect& primary = displays.front();
    if (remembered && remembered->size.x > 0 && remembered->size.y > 0) {
        for (const Rect& d : displays) {
            if (d.contains(*remembered)) {
                return remembered;
            }
        }
        // The display it was on is gone or smaller: the size alone, if it fits.
        if (remembered->size.x <= primary.size.x && remembered->size.y <= primary.size.y) {
            return centred(primary, remembered->size);
        }
    }
    return firstWindow(primary);
}

WindowFit::Placement WindowFit::load(const PreferencesStore& preferences) {
    Placement p;
    // A partial set of keys gives no window, and restore then falls back to a first window.
    if (preferences.hasKey(kWidth) && preferences.hasKey(kHeight) && preferences.hasKey(kX) &&
        preferences.hasKey(kY)) {
        p.window = Rect{{preferences.getInt(kX), preferences.getInt(kY)},
                        {preferences.getInt(kWidth), preferences.getInt(kHeight)}};
    }
    p.fullscreen = preferences.getInt(kFullscreen, 0) != 0;
    return p;
}

void WindowFit::save(PreferencesStore& preferences, const std::optional<Rect>& window, bool fullscreen) {
    const auto put = [&](const char* key, int value) {
        if (!preferences.hasKey(key) || preferences.getInt(key) != value) {
            preferences.setInt(key, value);
        }
    };
    put(kFullscreen, fullscreen ? 1 : 0);
    // An empty or negative size is not written, so the last usable rectangle stays in the
    // preferences.
    if (window && !fullscreen && window->size.x > 0 && window->size.y > 0) {
        put(kX, window->position.x);
        put(kY, window->position.y);
        put(kWidth, window->size.x);
        put(kHeight, window->size.y);
    }
}

} // namespace engine
