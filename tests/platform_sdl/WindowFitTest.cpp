/*
 * Checks where the game window opens: its first size and place on a display, its return to a
 * remembered rectangle, and the keeping of that rectangle in the preferences. WindowFit::restore
 * falls back on WindowFit::firstWindow when the remembered rectangle cannot be used, so the second
 * test builds some of its expected values with the function that the first one checks.
 */
#include "platform/sdl/WindowFit.hpp"

#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

using Rect = WindowFit::Rect;

// The window takes nine tenths of the usable height at 9:16: 740 gives 666, and 666 * 9 / 16 =
// 374.6 rounds to 375. On the 600x1600 display that would be 810 wide, so nine tenths of the
// width, 540, sets the size instead.
TEST(WindowFit, TheFirstWindowFitsTheUsablePartOfTheDisplay) {
    const struct {
        Rect usable;
        glm::ivec2 size;
    } cases[] = {
        // A 1366x768 laptop with a 28-pixel panel: the old 540x960 window
        // opened 56 pixels above the screen's top.
        {{{0, 28}, {1366, 740}}, {375, 666}},
        {{{0, 0}, {1920, 1080}}, {547, 972}},
        {{{0, 0}, {3840, 2160}}, {1094, 1944}},
        // A display narrower than 9:16 of its height: the width limits.
        {{{0, 0}, {600, 1600}}, {540, 960}},
        // The second display of two, right of the first.
        {{{1920, 0}, {1280, 1024}}, {518, 922}},
    };
    for (const auto& c : cases) {
        const Rect w = WindowFit::firstWindow(c.usable);
        EXPECT_EQ(w.size, c.size) << c.usable.size.x << "x" << c.usable.size.y;
        EXPECT_TRUE(c.usable.contains(w)) << c.usable.size.x << "x" << c.usable.size.y;
        // Centred, with room above it for a title bar.
        EXPECT_NEAR(w.position.x - c.usable.position.x,
                    c.usable.position.x + c.usable.size.x - (w.position.x + w.size.x), 1);
        // Centring a window of nine tenths leaves a twentieth of the height above it, 37 of 740
        // pixels on the laptop.
        EXPECT_GE(w.position.y - c.usable.position.y, c.usable.size.y / 20);
    }
}

TEST(WindowFit, ARememberedWindowComesBackOnlyWhereItStillFits) {
    // The two displays lie side by side, the monitor starting at x = 1366 where the laptop ends. A
    // window that fits by size but not by place keeps its size and is centred: (1366 - 400) / 2 =
    // 483 and (740 - 700) / 2 = 20.
    const Rect laptop{{0, 0}, {1366, 740}};
    const Rect monitor{{1366, 0}, {1920, 1080}};
    const struct {
        const char* what;
        std::optional<Rect> remembered;
        std::vector<Rect> displays;
        std::optional<Rect> expected;
    } cases[] = {
        {"nothing remembered", std::nullopt, {laptop}, WindowFit::firstWindow(laptop)},
        {"as it was left", Rect{{100, 40}, {400, 700}}, {laptop}, Rect{{100, 40}, {400, 700}}},
        {"on the second display",
         Rect{{2000, 50}, {800, 900}},
         {laptop, monitor},
         Rect{{2000, 50}, {800, 900}}},
        {"the second display is gone: centred on the first",
         Rect{{2000, 50}, {400, 600}},
         {laptop},
         Rect{{483, 70}, {400, 600}}},
        {"too tall for what is left: a fresh first window",
         Rect{{2000, 50}, {800, 900}},
         {laptop},
         WindowFit::firstWindow(laptop)},
        {"partly off the screen", Rect{{1200, 40}, {400, 700}}, {laptop}, Rect{{483, 20}, {400, 700}}},
        {"a broken size", Rect{{0, 0}, {0, -5}}, {laptop}, WindowFit::firstWindow(laptop)},
        {"no display known", Rect{{0, 0}, {400, 700}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowFit::restore(c.remembered, c.displays), c.expected) << c.what;
    }
}

TEST(WindowFit, ThePlacementIsKeptInThePreferences) {
    Log log;
    const auto prefs = PreferencesStore::open(":memory:", log);
    EXPECT_FALSE(WindowFit::load(*prefs).window);
    EXPECT_FALSE(WindowFit::load(*prefs).fullscreen);
    WindowFit::save(*prefs, Rect{{10, 20}, {300, 500}}, false);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(WindowFit::load(*prefs).window, (Rect{{10, 20}, {300, 500}}));
    // Full screen: the windowed rectangle to come back to stays.
    WindowFit::save(*prefs, Rect{{0, 0}, {1920, 1080}}, true);
    const WindowFit::Placement p = WindowFit::load(*prefs);
    EXPECT_TRUE(p.fullscreen);
    EXPECT_EQ(p.window, (Rect{{10, 20}, {300, 500}}));
    // Without a rectangle, the full-screen flag is still written.
    WindowFit::save(*prefs, std::nullopt, false);
    EXPECT_FALSE(WindowFit::load(*prefs).fullscreen);
}

} // namespace
} // namespace engine
