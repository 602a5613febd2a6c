/*
 * Checks the table from SDL keycodes to the engine's Key values, both for the keys it knows and
 * for neighbours that must come out as Unknown.
 */
#include "platform/sdl/KeyMap.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(KeyMap, MapsTheKeysTheGameAsksAbout) {
    // Several codes may share a Key: both Return and the keypad's Enter give Key::Return. Letters
    // and digits are sampled at the ends and inside of their ranges.
    const struct {
        SDL_Keycode code;
        Key key;
    } cases[] = {
        {SDLK_LEFT, Key::LeftArrow},
        {SDLK_RIGHT, Key::RightArrow},
        {SDLK_UP, Key::UpArrow},
        {SDLK_DOWN, Key::DownArrow},
        {SDLK_SPACE, Key::Space},
        {SDLK_ESCAPE, Key::Escape},
        {SDLK_RETURN, Key::Return},
        {SDLK_KP_ENTER, Key::Return},
        {SDLK_BACKSPACE, Key::Backspace},
        {SDLK_TAB, Key::Tab},
        {SDLK_LSHIFT, Key::LeftShift},
        {SDLK_RSHIFT, Key::RightShift},
        {SDLK_a, Key::A},
        {SDLK_c, Key::C},
        {SDLK_z, Key::Z},
        {SDLK_0, Key::Alpha0},
        {SDLK_5, Key::Alpha5},
        {SDLK_9, Key::Alpha9},
        {SDLK_F1, Key::F1},
        {SDLK_F11, Key::F11},
        {SDLK_F12, Key::F12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyMap::fromKeycode(c.code), c.key) << c.code;
    }
}

TEST(KeyMap, OtherKeysAreUnknown) {
    // `SDLK_z + 1`, `SDLK_0 - 1` and F13 lie just past a mapped range and catch an off-by-one
    // bound. The keypad's 5 is not treated as the digit key.
    const SDL_Keycode others[] = {SDLK_F13,   SDLK_CAPSLOCK, SDLK_LCTRL, SDLK_KP_5,
                                  SDLK_COMMA, SDLK_UNKNOWN,  SDLK_z + 1, SDLK_0 - 1};
    for (SDL_Keycode code : others) {
        EXPECT_EQ(KeyMap::fromKeycode(code), Key::Unknown) << code;
    }
}

} // namespace
} // namespace engine
