#include "X11Window.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace engine {

namespace {

// The X display and window behind an SDL window, with every request made
// so far handled; nothing when it is not an X11 one.
std::optional<std::pair<Display*, Window>> x11Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    XSync(info.info.x11.display, False);
    return std::pair{info.info.x11.display, info.info.x11.window};
}

} // namespace

std::optional<WindowFit::Rect> x11WindowGeometry(SDL_Window* window) {
    const auto x11 = x11Of(window);
    if (!x11) {
        return std::nullopt;
    }
    const auto [display, own] = *x11;
    XWindowAttributes a;
    if (XGetWindowAttributes(display, own, &a) == 0) {
        return std::nullopt;
    }
    // A window manager puts the window inside a frame of its own: the
    // position is asked of the root.
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, own, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return WindowFit::Rect{{x, y}, {a.width, a.height}};
}

void PrintTo(const WindowFit::Rect& rect, std::ostream* out) {
    *out << rect.size.x << 'x' << rect.size.y << '+' << rect.position.x << '+' << rect.position.y;
}

std::optional<std::pair<long, long>> x11WindowIconSize(SDL_Window* window) {
    const auto x11 = x11Of(window);
    if (!x11) {
        return std::nullopt;
    }
    const auto [display, own] = *x11;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    // The property starts with the width and the height, then ARGB pixels.
    const int status = XGetWindowProperty(display, own, icon, 0, 2, False, XA_CARDINAL, &type, &format,
                                          &count, &after, &data);
    std::pair<long, long> size{0, 0};
    if (status == Success && data != nullptr && count >= 2) {
        const auto* values = reinterpret_cast<const long*>(data);
        size = {values[0], values[1]};
    }
    if (data != nullptr) {
        XFree(data);
    }
    return size;
}

} // namespace engine
