#include "X11WindowGeometry.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace engine {

std::optional<WindowFit::Rect> x11WindowGeometry(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    Display* display = info.info.x11.display;
    XSync(display, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(display, info.info.x11.window, &a) == 0) {
        return std::nullopt;
    }
    // A window manager puts the window inside a frame of its own: the
    // position is asked of the root.
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return WindowFit::Rect{{x, y}, {a.width, a.height}};
}

void PrintTo(const WindowFit::Rect& rect, std::ostream* out) {
    *out << rect.size.x << 'x' << rect.size.y << '+' << rect.position.x << '+' << rect.position.y;
}

} // namespace engine
