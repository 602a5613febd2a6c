#pragma once

#include "platform/sdl/WindowFit.hpp"

#include <SDL.h>

#include <optional>
#include <ostream>
#include <utility>

namespace engine {

// What the X server itself says of an SDL window, which is not always what
// SDL reports; nothing when it is not an X11 window. Apart from the tests
// because Xlib's macros clash with GoogleTest's names.

// Where the X server has `window` (its inside, in root coordinates).
[[nodiscard]] std::optional<WindowFit::Rect> x11WindowGeometry(SDL_Window* window);
// The icon size the window manager sees on `window` ({0, 0}: none).
[[nodiscard]] std::optional<std::pair<long, long>> x11WindowIconSize(SDL_Window* window);

// For the tests' messages: "WxH+X+Y", as X11 writes it.
void PrintTo(const WindowFit::Rect& rect, std::ostream* out);

} // namespace engine
