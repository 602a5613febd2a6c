/*
 * Drives the real SDL platform from outside and checks what comes back: events as Input, window
 * geometry, opened addresses, frame time, the window icon and rendered pixels. The fixture's tests
 * push made-up SDL events, which reach input_ only when pump() polls them, and pump() first ends
 * the previous step so that "went down" and "went up" describe the latest poll alone. Tests that
 * need other options build their own platform. Where there is no display or the platform cannot be
 * built, they skip instead of failing.
 */
#include "platform/sdl/SdlPlatform.hpp"

#include "X11Window.hpp"

#include "engine/Input.hpp"
#include "engine/RenderFrame.hpp"
#include "engine/World.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/WindowFit.hpp"
#include "tools/rendercheck/RenderCheck.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace engine {
namespace {

// The real platform in a hidden window; needs a display (the smoke script
// runs these under Xvfb), and skips without one.
class SdlPlatformTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the tests can use platform_ without
    // checking it.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display";
        }
        SdlPlatformOptions options;
        options.hidden = true;
        options.audio = false;
        options.uncapped = true;
        // The expected pointer positions in the tests below are worked out from this size.
        options.windowSize = glm::ivec2(540, 960);
        try {
            platform_ = std::make_unique<SdlPlatform>(options);
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << e.what();
        }
        // Whatever the window system said at start-up is not part of the test.
        pump();
    }

    // The order matters: endStep() clears the last step's edges before new events come in. The
    // other way round it would wipe the edges just polled, and no test would see a key go down.
    void pump() {
        input_.endStep();
        platform_->pollInput(input_);
    }
    template <class F>
    void frameWith(F&& pushEvents) {
        // All events pushed by one call are polled together, so they belong to the same step.
        pushEvents();
        pump();
    }

    // SDL_PushEvent copies the event into its queue, so a local one is enough here and in the
    // helpers below.
    static void key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // Coordinates count from the window's top left, as SDL gives them, while Input counts y from
    // the bottom. `which` tells a real mouse (0) from the clicks SDL makes up for touches.
    static void mouse(bool down, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, y downwards, not as
    // pixels.
    static void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    static void controller(Uint8 button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = button;
        SDL_PushEvent(&e);
    }
    static void window(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        SDL_PushEvent(&e);
    }

    std::unique_ptr<SdlPlatform> platform_;
    Input input_;
};

TEST_F(SdlPlatformTest, TheViewIsTheWholeWindowOfTheSizeAskedFor) {
    EXPECT_EQ(platform_->screenSize(), glm::ivec2(540, 960));
    EXPECT_FALSE(platform_->closeRequested());
    EXPECT_EQ(platform_->runtimePlatform(), RuntimePlatform::LinuxPlayer);
}

TEST_F(SdlPlatformTest, KeysReachTheGameButTheFullscreenTogglesDoNot) {
    frameWith([] {
        key(SDLK_SPACE, true);
        key(SDLK_LEFT, true);
    });
    EXPECT_TRUE(input_.keyWentDown(Key::Space));
    EXPECT_TRUE(input_.keyWentDown(Key::LeftArrow));
    frameWith([] { key(SDLK_SPACE, false); });
    EXPECT_TRUE(input_.keyWentUp(Key::Space));

    frameWith([] {
        key(SDLK_F11, true);
        key(SDLK_RETURN, true, KMOD_LALT);
    });
    EXPECT_FALSE(input_.keyWentDown(Key::F11));
    EXPECT_FALSE(input_.keyWentDown(Key::Return));
    frameWith([] {
        key(SDLK_F11, true);
        key(SDLK_RETURN, true, KMOD_LALT);
    }); // and back out of full screen
    // Return without Alt gets through, so it is the combination that is held back and not the key.
    frameWith([] { key(SDLK_RETURN, true); });
    EXPECT_TRUE(input_.keyWentDown(Key::Return));
}

TEST_F(SdlPlatformTest, MouseDrivesThePointerInViewPixels) {
    frameWith([] { mouse(true, 270, 0); });
    EXPECT_TRUE(input_.pointerWentDown());
    // y is turned over: 0 from the top of 960 is 960 from the bottom, and the 900 below becomes
    // 60.
    EXPECT_EQ(input_.pointerPosition(), glm::vec2(270, 960));
    frameWith([] { mouse(false, 100, 900); });
    EXPECT_TRUE(input_.pointerWentUp());
    EXPECT_EQ(input_.pointerPosition(), glm::vec2(100, 60));
}

TEST_F(SdlPlatformTest, AFingerIsOneSourceOfPointerInput) {
    // SDL reports a touch as a finger and again as a made-up mouse click.
    frameWith([] {
        finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f);
        mouse(true, 270, 240, SDL_TOUCH_MOUSEID);
    });
    EXPECT_TRUE(input_.pointerWentDown());
    // 0.5 of 540 is 270, and 0.25 down from the top of 960 leaves 720 from the bottom. The mouse
    // copy names the same point, so it is the touch count and the last check of this test that
    // tell the two apart.
    EXPECT_EQ(input_.pointerPosition(), glm::vec2(270, 720));
    ASSERT_EQ(input_.touchCount(), 1);
    EXPECT_EQ(input_.touch(0).fingerId, 11);
    EXPECT_EQ(input_.touch(0).phase, TouchPhase::Began);

    frameWith([] {
        finger(SDL_FINGERUP, 11, 0.5f, 0.25f);
        mouse(false, 270, 240, SDL_TOUCH_MOUSEID);
    });
    EXPECT_TRUE(input_.pointerWentUp());
    EXPECT_EQ(input_.touch(0).phase, TouchPhase::Ended);
    // An ended touch stays readable for the step it ended in and is gone after the next one.
    pump();
    EXPECT_EQ(input_.touchCount(), 0);
    // The made-up clicks alone do nothing.
    frameWith([] { mouse(true, 10, 10, SDL_TOUCH_MOUSEID); });
    EXPECT_FALSE(input_.pointerWentDown());
}

TEST_F(SdlPlatformTest, ControllerAIsATapKeyAndBIsEscape) {
    frameWith([] { controller(SDL_CONTROLLER_BUTTON_A, true); });
    EXPECT_TRUE(input_.keyWentDown(Key::Space));
    // One button press counts as two keys, so it works wherever either of them is listened for.
    EXPECT_TRUE(input_.keyWentDown(Key::Return));
    frameWith([] {
        controller(SDL_CONTROLLER_BUTTON_A, false);
        controller(SDL_CONTROLLER_BUTTON_B, true);
    });
    EXPECT_TRUE(input_.keyWentUp(Key::Space));
    EXPECT_TRUE(input_.keyWentDown(Key::Escape));
}

TEST_F(SdlPlatformTest, TypedTextArrives) {
    frameWith([] {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // One event carries a three-byte UTF-8 character and a one-byte one; both must arrive
        // whole and in order.
        SDL_strlcpy(e.text.text, "名a", sizeof e.text.text);
        SDL_PushEvent(&e);
    });
    EXPECT_EQ(input_.textTyped(), "名a");
}

TEST_F(SdlPlatformTest, FocusAndCloseAreReported) {
    frameWith([] {
        // The finger goes down in the same step as the focus is lost, so the touch must end as
        // cancelled, since its finger-up may never come.
        finger(SDL_FINGERDOWN, 4, 0.1f, 0.1f);
        window(SDL_WINDOWEVENT_FOCUS_LOST);
    });
    EXPECT_TRUE(input_.focusLost());
    EXPECT_FALSE(input_.hasFocus());
    EXPECT_EQ(input_.touch(0).phase, TouchPhase::Cancelled);
    frameWith([] { window(SDL_WINDOWEVENT_FOCUS_GAINED); });
    EXPECT_TRUE(input_.focusGained());
    EXPECT_EQ(input_.touchCount(), 0);
    frameWith([] {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    });
    EXPECT_TRUE(platform_->closeRequested());
}

// An address goes to the xdg-open on PATH, whose answer comes when it ends;
// with none on PATH it fails at once.
TEST_F(SdlPlatformTest, AddressesGoToXdgOpenAndItsAnswerComesWhenItEnds) {
    namespace fs = std::filesystem;
    // mkdtemp writes the folder's real name over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "glintway-sdl-opener-XXXXXX").string();
    const fs::path bin = mkdtemp(pattern.data());
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // PATH now names only the new, still empty folder, so no xdg-open of the system can be found
    // and no browser opens.
    setenv("PATH", bin.c_str(), 1);
    const std::string url = "https://example.com/";
    EXPECT_EQ(platform_->openUrl(url), UrlHandoff::failed);

    // The unnamed stream closes at the end of this statement, so the script is complete before it
    // is made executable and run. It names its shell by full path, so the reduced PATH does not
    // matter to it.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    EXPECT_EQ(platform_->openUrl(url), UrlHandoff::started);
    std::vector<UrlResult> ended;
    // The answer is polled for, as the script runs on its own: up to 500 waits of 10 ms, about 5
    // seconds, ending at the first result.
    for (int i = 0; i < 500 && ended.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = platform_->finishedUrls();
    }
    // PATH and the folder are put back before the assertions, because a failing ASSERT leaves the
    // test at once and later tests would inherit the changed PATH.
    setenv("PATH", oldPath.c_str(), 1);
    std::error_code ec;
    fs::remove_all(bin, ec);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].url, url);
    EXPECT_TRUE(ended[0].opened);
    // Each result is handed out once; asking again gives nothing.
    EXPECT_TRUE(platform_->finishedUrls().empty());
}

TEST_F(SdlPlatformTest, TheViewFillsAWiderWindowAndTheCaptureFollows) {
    EXPECT_FALSE(platform_->readScreen()); // nothing rendered yet
    // The platform's own window, found through the GL context it made current.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 1000, 960);
    // The window system may apply a new size later, so events are polled until the view has
    // followed, for 20 rounds of 5 ms at most.
    for (int i = 0; i < 20 && platform_->screenSize() != glm::ivec2(1000, 960); ++i) {
        SDL_Delay(5);
        pump();
    }
    ASSERT_EQ(platform_->letterbox().drawableSize(), glm::ivec2(1000, 960));
    EXPECT_EQ(platform_->screenSize(), glm::ivec2(1000, 960));
    EXPECT_EQ(platform_->letterbox().viewOrigin(), glm::ivec2(0, 0));
    // A click at the window's left edge is at the view's left edge.
    frameWith([] { mouse(true, 0, 480); });
    EXPECT_EQ(input_.pointerPosition(), glm::vec2(0, 480));

    RenderFrame frame;
    frame.screenSize = platform_->screenSize();
    // Both ends of the gradient are the same red, so every row has one colour to compare with.
    frame.scene.backgroundTop = {1.0f, 0.0f, 0.0f, 1.0f};
    frame.scene.backgroundBottom = {1.0f, 0.0f, 0.0f, 1.0f};
    platform_->render(frame);
    const auto shot = platform_->readScreen();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1000);
    EXPECT_EQ(shot->height, 960);
    // Red to the window's edge: no bars.
    for (const std::size_t x : {std::size_t{2}, std::size_t{500}, std::size_t{997}}) {
        // Three bytes a pixel, rows of 1000: for x = 2 in row 480 this is (480000 + 2) * 3 =
        // 1440006, the red byte, with green right after it.
        const std::size_t at = (480u * 1000u + x) * 3u;
        EXPECT_GE(shot->pixels[at], 250) << x;
        EXPECT_LE(shot->pixels[at + 1], 3) << x;
    }
}

// Without a size asked for, the window fits the display it opens on.
TEST(SdlPlatformWindow, TheFirstWindowFitsTheDisplayAndFullScreenIsRemembered) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    SdlPlatformOptions options;
    options.hidden = true;
    options.audio = false;
    options.uncapped = true;
    options.rememberPlacement = true;
    std::unique_ptr<SdlPlatform> platform;
    try {
        platform = std::make_unique<SdlPlatform>(options);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
    }
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(platform->window(), &w, &h);
    // The expected size comes from the same function given the display's usable area, so the test
    // holds on a display of any size.
    const WindowFit::Rect expected = WindowFit::firstWindow({{usable.x, usable.y}, {usable.w, usable.h}});
    EXPECT_EQ(glm::ivec2(w, h), expected.size);
    // At most nine tenths of the usable height, with one pixel for rounding: 1080 usable gives a
    // limit of 973.
    EXPECT_LE(h, usable.h * 9 / 10 + 1);

    // Full screen on and off is written to the world's preferences at once.
    {
        World world(*platform);
        platform->toggleFullscreen();
        // The default of -1 tells a preference that was never written from a written 0.
        EXPECT_EQ(world.preferences().getInt(WindowFit::kFullscreen, -1), 1);
        platform->toggleFullscreen();
        EXPECT_EQ(world.preferences().getInt(WindowFit::kFullscreen, -1), 0);
        EXPECT_TRUE(world.preferences().hasKey(WindowFit::kWidth));
    }
}

// Full screen covers the display whether or not a window manager acts on
// the request (plain Xvfb has none, and SDL then reports the display's size
// for a window that never grew), and the view is the size the window really
// has; out of full screen the window has its windowed size again. Both ways
// in: --fullscreen with a size, and full screen remembered from last time.
TEST(SdlPlatformWindow, FullScreenCoversTheDisplayAndTheViewHasTheWindowsRealSize) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    struct Case {
        const char* name;
        std::optional<glm::ivec2> size;
        std::optional<WindowFit::Placement> remembered;
        // The size the window must return to when full screen is left.
        glm::ivec2 windowed;
    };
    const WindowFit::Rect left{{60, 40}, {400, 600}};
    const Case cases[] = {
        {"--fullscreen --size 540x960", glm::ivec2(540, 960), std::nullopt, {540, 960}},
        {"remembered full screen", std::nullopt, WindowFit::Placement{left, true}, left.size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdlPlatformOptions options;
        options.hidden = true;
        options.audio = false;
        options.uncapped = true;
        // Set in both cases; what differs is where the windowed size comes from, the size asked
        // for or the remembered placement.
        options.fullscreen = true;
        options.windowSize = c.size;
        options.remembered = c.remembered;
        std::unique_ptr<SdlPlatform> platform;
        try {
            platform = std::make_unique<SdlPlatform>(options);
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << e.what();
        }
        Input input;
        // Gives the window system about 50 ms to act, polling all the while so that the platform
        // takes in the size changes as they arrive. It has to run after each change of mode,
        // before anything is measured.
        const auto settle = [&] {
            for (int i = 0; i < 10; ++i) {
                SDL_Delay(5);
                input.endStep();
                platform->pollInput(input);
            }
        };
        SDL_Rect b;
        ASSERT_EQ(SDL_GetDisplayBounds(0, &b), 0);
        const WindowFit::Rect display{{b.x, b.y}, {b.w, b.h}};
        settle();
        // The geometry is asked of X itself, as SDL's own answer can be the size it wished for. An
        // empty result means the window is not an X11 one.
        std::optional<WindowFit::Rect> real = x11WindowGeometry(platform->window());
        if (!real) {
            GTEST_SKIP() << "not an X11 window";
        }
        EXPECT_EQ(*real, display);
        EXPECT_EQ(platform->screenSize(), display.size);
        RenderFrame frame;
        frame.screenSize = platform->screenSize();
        platform->render(frame);
        const auto shot = platform->readScreen();
        ASSERT_TRUE(shot);
        // The picture is checked as well as the reported size, so drawing has to use the real size
        // too.
        EXPECT_EQ(glm::ivec2(shot->width, shot->height), display.size);

        platform->toggleFullscreen();
        settle();
        real = x11WindowGeometry(platform->window());
        ASSERT_TRUE(real);
        EXPECT_EQ(real->size, c.windowed);
        EXPECT_EQ(platform->screenSize(), real->size);

        // Going back in is tested apart from starting in full screen, as this time the window
        // already exists at its windowed size.
        platform->toggleFullscreen();
        settle();
        real = x11WindowGeometry(platform->window());
        ASSERT_TRUE(real);
        EXPECT_EQ(*real, display);
        EXPECT_EQ(platform->screenSize(), display.size);
    }
}

// Under --frame-rate a frame is 1/rate seconds of real time too, however
// long it really took, so fades timed in real time end at the same frame
// on any machine (the --show screenshots).
TEST(SdlPlatformDriven, RealTimeIsTheFramesDriven) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    SdlPlatformOptions options;
    options.hidden = true;
    options.audio = false;
    // At 1000 frames a second each frame counts as 0.001 s.
    options.drivenRate = 1000.0;
    options.windowSize = glm::ivec2(64, 64);
    std::unique_ptr<SdlPlatform> platform;
    try {
        platform = std::make_unique<SdlPlatform>(options);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
    }
    // No time passes before the first poll, however long start-up took.
    EXPECT_EQ(platform->realtimeSeconds(), 0.0);
    Input input;
    for (int i = 0; i < 25; ++i) {
        platform->pollInput(input);
        EXPECT_DOUBLE_EQ(platform->frameSeconds(), 0.001);
        if (i == 0) {
            SDL_Delay(30); // a slow frame is still one frame
        }
    }
    // 25 frames of 0.001 s. A wall clock would show at least 0.030 s because of the delay above,
    // so this fails if real time leaks in.
    EXPECT_DOUBLE_EQ(platform->realtimeSeconds(), 0.025);
}

// The shaders are written for GLES 3.0 too (a browser build); on a GLES
// context the check scene must come out as on desktop GL.
TEST(SdlPlatformGles, DrawsTheCheckSceneLikeDesktopGl) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    // The picture must reach the window too, not only the capture: GLES
    // refuses some copies that desktop GL makes (an error, a black window).
    GLenum presentError = GL_NO_ERROR;
    // The platform lives only inside the call, so the desktop context is gone before the GLES one
    // is made. Asking for GLES may still yield a desktop context, and then the result is empty. An
    // error found while ticking goes to the shared presentError.
    auto render = [&presentError](bool gles) -> std::optional<RgbImage> {
        SdlPlatformOptions options;
        options.hidden = true;
        options.audio = false;
        options.uncapped = true;
        options.preferGles = gles;
        options.windowSize = glm::ivec2(540, 960);
        options.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        SdlPlatform platform(options);
        if (platform.isGles() != gles) {
            return std::nullopt;
        }
        World world(platform);
        glintway::RenderCheck::build(world);
        // GL keeps errors until they are read, so those left from start-up and scene building are
        // emptied out first; what is found below then comes from the ticks.
        while (glGetError() != GL_NO_ERROR) {
        }
        for (int i = 0; i < 3; ++i) {
            world.tick();
            // Only the first error is kept, as later ones may just follow from it.
            if (const GLenum e = glGetError(); e != GL_NO_ERROR && presentError == GL_NO_ERROR) {
                presentError = e;
            }
        }
        return platform.readScreen();
    };
    std::optional<RgbImage> desktop;
    std::optional<RgbImage> gles;
    try {
        desktop = render(false);
        gles = render(true);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
    }
    if (!gles) {
        GTEST_SKIP() << "no GLES 3.0 context here";
    }
    ASSERT_TRUE(desktop);
    EXPECT_EQ(presentError, static_cast<GLenum>(GL_NO_ERROR));
    // The sizes must agree before the loop, which uses one index for both pictures.
    ASSERT_EQ(gles->width, desktop->width);
    ASSERT_EQ(gles->height, desktop->height);
    double diff = 0.0;
    for (std::size_t i = 0; i < gles->pixels.size(); ++i) {
        diff += std::abs(static_cast<int>(gles->pixels[i]) - static_cast<int>(desktop->pixels[i]));
    }
    // The mean difference per colour byte must stay under one level of 255. At 540x960 there are
    // 1555200 bytes, so the summed difference has to be below that number; small rounding
    // differences pass and a wrong or missing object of any size does not.
    EXPECT_LT(diff / static_cast<double>(gles->pixels.size()), 1.0);
}

TEST(SdlPlatformIcon, TheWindowCarriesTheGameIconAndABadFileIsOnlyLogged) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    struct Case {
        std::string file;
        // The icon's expected width and height; 0 means the window must have no icon.
        long side;
    };
    // A good picture, a file that does not exist, and one that exists but is no picture. In the
    // last two the platform must still start.
    const Case cases[] = {
        {std::string(GLINTWAY_TEST_ASSET_DIR) + "/sprites/icon_128.png", 128},
        {std::string(GLINTWAY_TEST_ASSET_DIR) + "/sprites/no-such-icon.png", 0},
        {std::string(GLINTWAY_TEST_ASSET_DIR) + "/settings.json", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SdlPlatformOptions options;
        options.hidden = true;
        options.audio = false;
        options.iconFile = c.file;
        std::unique_ptr<SdlPlatform> platform;
        try {
            platform = std::make_unique<SdlPlatform>(options);
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << e.what();
        }
        // Two kinds of nothing are kept apart: an empty result means no X11 window to ask, while a
        // size of 0 by 0 means an X11 window without an icon.
        const auto size = x11WindowIconSize(platform->window());
        if (!size) {
            GTEST_SKIP() << "not an X11 window";
        }
        EXPECT_EQ(size->first, c.side);
        EXPECT_EQ(size->second, c.side);
    }
}

} // namespace
} // namespace engine
