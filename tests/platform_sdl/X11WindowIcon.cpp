/*
 * Reads the first two values of the icon property on an SDL window's X11 window, which are its
 * width and height.
 */
#include "X11WindowIcon.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace engine {

std::optional<std::pair<long, long>> x11WindowIconSize(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it has to be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    Display* display = info.info.x11.display;
    // Waits until the server has handled the requests sent so far, so that an icon set just before
    // is seen.
    XSync(display, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    // The property starts with the width and the height, then ARGB pixels.
    const int status = XGetWindowProperty(display, info.info.x11.window, icon, 0, 2, False, XA_CARDINAL,
                                          &type, &format, &count, &after, &data);
    std::pair<long, long> size{0, 0};
    if (status == Success && data != nullptr && count >= 2) {
        // Xlib returns 32-bit items as an array of long, even where long has 64 bits.
        const auto* values = reinterpret_cast<const long*>(data);
        size = {values[0], values[1]};
    }
    if (data != nullptr) {
        XFree(data);
    }
    return size;
}

} // namespace engine
