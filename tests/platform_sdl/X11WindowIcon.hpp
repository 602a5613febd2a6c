#pragma once

#include <SDL.h>

#include <optional>
#include <utility>

namespace engine {

// The icon size the window manager sees on `window` ({0, 0}: none);
// nothing when the window is not an X11 one. Apart from the tests because
// Xlib's macros clash with GoogleTest's names.
[[nodiscard]] std::optional<std::pair<long, long>> x11WindowIconSize(SDL_Window* window);

} // namespace engine
