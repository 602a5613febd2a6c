/*
 * Shares by copying the bare link; the title is dropped.
 */
#include "platform/sdl/SdlClipboardShare.hpp"

#include <SDL.h>

namespace engine {

ShareSheet::Outcome SdlClipboardShare::share(const std::string& title, const std::string& url) {
    (void)title;
    // SDL returns zero on success.
    return SDL_SetClipboardText(url.c_str()) == 0 ? Outcome::copied : Outcome::failed;
}

} // namespace engine
