#pragma once

#include "platform/sdl/WindowFit.hpp"

#include <SDL.h>

#include <optional>
#include <ostream>

namespace engine {

// Where the X server has `window` (its inside, in root coordinates), which
// is not always what SDL reports; nothing when it is not an X11 window.
// Apart from the tests because Xlib's macros clash with GoogleTest's names.
[[nodiscard]] std::optional<WindowFit::Rect> x11WindowGeometry(SDL_Window* window);

// For the tests' messages: "WxH+X+Y", as X11 writes it.
void PrintTo(const WindowFit::Rect& rect, std::ostream* out);

} // namespace engine
