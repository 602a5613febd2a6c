#include "platform/sdl/SdlPlatform.hpp"

#include "engine/Application.hpp"
#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/RenderFrame.hpp"
#include "engine/World.hpp"
#include "platform/sdl/FontSet.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/GlRenderer.hpp"
#include "platform/sdl/KeyMap.hpp"
#include "platform/sdl/PngReader.hpp"
#include "platform/sdl/SdlAudio.hpp"
#include "platform/sdl/SpriteCache.hpp"
#include "platform/sdl/StartupTrace.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <future>
#include <optional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef __EMSCRIPTEN__
// The page's side of the browser build (web/library.js).
extern "C" void glintway_web_open_url(const char* url);
// The page's safe-area insets in CSS pixels: left, right, bottom, top.
extern "C" void glintway_web_safe_area(float* out);
// The renderer behind the browser's WebGL, when it tells ("" when not).
extern "C" void glintway_web_gl_renderer(char* out, int size);
#endif

namespace engine {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + SDL_GetError());
}

void setContextAttributes(bool gles) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Frames without multisampling are drawn straight into the window, with
    // its depth buffer; multisampling lives in an offscreen target.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

// The frame's buffers are megabytes each (a software renderer keeps them in
// the heap). glibc raises its threshold for mapping large blocks of their
// own to the size of each one freed, so after a platform's first lifetime
// the next one's buffers land in the heap and stay there when freed: some 15
// MiB kept per window at 1080x1920. A fixed threshold turns that off; blocks
// of a mebibyte and more go back to the system when freed. Fixing it fixes
// the heap's trim threshold too, at 128 KiB, which would hand the top of the
// heap back and take it again every frame (ten system calls and their page
// faults a frame): that one goes to a mebibyte as well.
void keepLargeBlocksMapped() {
#ifdef __GLIBC__
    static const bool set =
        mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 1 << 20) != 0;
    (void)set;
#endif
}

// What is read and decoded while the window and GL context are made.
struct StartupAssets {
    FontSet::Files fonts;
    SpriteCache::Preloaded sprites;
    std::optional<PngReader::Rgba> icon;
    std::string iconError; // said on the main thread, whose log this is
};

StartupAssets loadStartupAssets(const std::string& assetsPath, const std::string& iconFile) {
    StartupAssets a;
#ifdef __EMSCRIPTEN__
    // No threads and no fontconfig in the browser: the page brings its fonts,
    // and a sprite is decoded when it is first drawn.
    a.fonts = FontSet::bundled(assetsPath + "/fonts");
#else
    a.fonts = FontSet::locate();
    a.sprites = SpriteCache::decodeFolder(assetsPath);
#endif
    if (!iconFile.empty()) {
        try {
            a.icon = PngReader::readFile(iconFile);
        } catch (const std::runtime_error& e) {
            a.iconError = e.what();
        }
    }
    return a;
}

// The world's log, or one that says its lines on stderr where no world runs.
template <class F>
auto withLog(F&& f) {
    if (World* world = World::currentOrNull()) {
        return f(world->log());
    }
    Log standalone;
    standalone.setEcho(true);
    return f(standalone);
}

} // namespace

SdlPlatform::SdlPlatform(SdlPlatformOptions options) : options_(std::move(options)) {
    keepLargeBlocksMapped();
#ifdef __EMSCRIPTEN__
    std::promise<StartupAssets> now;
    now.set_value(loadStartupAssets(options_.assetsPath, options_.iconFile));
    std::future<StartupAssets> assets = now.get_future();
#else
    std::future<StartupAssets> assets = std::async(std::launch::async, [this] {
        StartupAssets loaded = loadStartupAssets(options_.assetsPath, options_.iconFile);
        SDL_TLSCleanup(); // SDL's per-thread error text, not freed on a thread it did not start
        return loaded;
    });
#endif
    // Game controllers join after the first frame is shown (presentPendingFrame).
    constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    auto start = [] {
        // A mouse is not a finger: no touch events made up from mouse clicks.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_Init(kSubsystems) != 0) {
            fail("SDL does not start");
        }
    };
    start();
    StartupTrace::mark("SDL video started");
#ifndef __EMSCRIPTEN__
    // Without a display SDL falls back to a driver that shows nothing, and
    // the game would run unseen. That is only wanted when asked for by name.
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool asked = hint != nullptr && *hint != '\0';
    auto unseen = [asked] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return !asked && driver != nullptr &&
               (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
    };
    // A display that did not answer once (a busy X server) gets two more
    // tries. SDL_Quit forgets the hints; start() sets them again.
    for (int attempt = 0; attempt < 2 && unseen(); ++attempt) {
        SDL_Quit();
        SDL_Delay(200);
        start();
    }
    if (unseen()) {
        const std::string driver = SDL_GetCurrentVideoDriver();
        SDL_Quit();
        throw std::runtime_error(
            fmt::format("no display: SDL found none to open a window on (it would draw to "
                        "its \"{}\" driver, unseen); start the game on a desktop, run it "
                        "with --headless, or name a video driver in SDL_VIDEODRIVER",
                        driver));
    }
#endif
    std::optional<PngReader::Rgba> icon;
    try {
        // The first frame needs no sound: the device opens, and the clips
        // start decoding, once it is shown (presentPendingFrame); what plays
        // before waits for that.
        audio_ = std::make_unique<SdlAudio>(options_.assetsPath, options_.audio, true);
        createWindowAndContext();
        StartupTrace::mark("window and GL context");
        StartupAssets ready = assets.get();
        StartupTrace::mark("fonts and sprites ready");
        icon = std::move(ready.icon);
        if (!ready.iconError.empty()) {
            logError(ready.iconError); // not worth refusing to start over
        }
        renderer_ =
            std::make_unique<GlRenderer>(gles_, options_.assetsPath, options_.antiAliasing, rendererName_,
                                         std::move(ready.fonts), options_.programCache);
        renderer_->ui().sprites().preload(std::move(ready.sprites));
        int depthBits = 0;
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
        renderer_->setWindowHasDepth(depthBits >= 16);
        StartupTrace::mark("renderer ready");
    } catch (...) {
        renderer_.reset();
        audio_.reset();
        if (context_ != nullptr) {
            SDL_GL_DeleteContext(context_);
        }
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        SDL_Quit();
        throw;
    }
    setWindowIcon(icon ? &*icon : nullptr);

    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0 &&
        mode.refresh_rate > 0) {
        displayHertz_ = mode.refresh_rate;
    }
    if (options_.drivenRate > 0.0) {
        clock_.setCap(options_.drivenRate);
    } else if (options_.uncapped) {
        clock_.setCap(0.0);
    } else if (!vsync_) {
        clock_.setCap(options_.frameCap > 0.0 ? options_.frameCap
                                              : (displayHertz_ > 0.0 ? displayHertz_ : 120.0));
    }
    SDL_StartTextInput();
    updateLetterbox();
    log(fmt::format("Renderer: {}, vsync {}", glDescription_, vsync_ ? "on" : "off"));
}

SdlPlatform::~SdlPlatform() {
    audio_.reset();
    for (auto& [id, c] : controllers_) {
        SDL_GameControllerClose(c);
    }
    renderer_.reset();
    SDL_StopTextInput();
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

WindowFit::Rect SdlPlatform::firstRect(bool& positioned) const {
    positioned = false;
    if (options_.windowSize) {
        return {{0, 0}, glm::max(*options_.windowSize, glm::ivec2(1))};
    }
    // The usable bounds leave out panels and docks; the primary display first.
    std::vector<WindowFit::Rect> displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) {
            displays.push_back({{r.x, r.y}, {r.w, r.h}});
        }
    }
    const std::optional<WindowFit::Rect> remembered =
        options_.remembered ? options_.remembered->window : std::nullopt;
    if (const std::optional<WindowFit::Rect> rect = WindowFit::restore(remembered, displays)) {
        positioned = true;
        return *rect;
    }
    return {{0, 0}, {540, 960}}; // no display to measure
}

void SdlPlatform::notePlacement() {
    if (options_.rememberPlacement) {
        placementChangedAt_ = clock_.sinceStart();
    }
}

WindowFit::Rect SdlPlatform::windowedPlace() const {
    WindowFit::Rect r;
    SDL_GetWindowPosition(window_, &r.position.x, &r.position.y);
    SDL_GetWindowSize(window_, &r.size.x, &r.size.y);
    // The position is the inside's, but a window placed there has its frame
    // put there: without the frame the window would walk down at each start
    // and at each return from full screen.
    int top = 0;
    int left = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0) {
        r.position.x -= left;
        r.position.y -= top;
    }
    return r;
}

void SdlPlatform::savePlacement() {
    placementChangedAt_ = -1.0;
    World* world = World::currentOrNull();
    if (!options_.rememberPlacement || world == nullptr || window_ == nullptr) {
        return;
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    const bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // A maximised or minimised window is not the size to come back to.
    std::optional<WindowFit::Rect> rect;
    if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
        rect = windowedPlace();
    }
    WindowFit::save(world->preferences(), rect, full);
}

void SdlPlatform::createWindowAndContext() {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options_.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // Desktop GL 3.3 core first, then GLES 3.0 (the same shaders either way).
#ifdef __EMSCRIPTEN__
    const bool attempts[] = {true, true};
#else
    const bool attempts[] = {options_.preferGles, !options_.preferGles};
#endif
    bool positioned = false;
    const WindowFit::Rect rect = firstRect(positioned);
    windowed_ = rect;
    int x = positioned ? rect.position.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    int y = positioned ? rect.position.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    glm::ivec2 size = rect.size;
#ifndef __EMSCRIPTEN__
    if (options_.fullscreen) {
        // Made as large as the display, so that it covers it also where no
        // window manager acts on the request (see setFullscreen).
        const SDL_Rect asked{rect.position.x, rect.position.y, rect.size.x, rect.size.y};
        const int index = positioned ? std::max(SDL_GetRectDisplayIndex(&asked), 0) : 0;
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(index, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            if (!positioned) {
                SDL_Rect usable = bounds;
                SDL_GetDisplayUsableBounds(index, &usable);
                windowed_ = WindowFit::centred({{usable.x, usable.y}, {usable.w, usable.h}}, rect.size);
                positioned = true;
            }
            x = bounds.x;
            y = bounds.y;
            size = {bounds.w, bounds.h};
        }
    }
#endif
    std::string errors;
    for (bool gles : attempts) {
        setContextAttributes(gles);
        window_ = SDL_CreateWindow(options_.title.c_str(), x, y, size.x, size.y, flags);
        if (window_ == nullptr) {
            errors += fmt::format(" {}: {};", gles ? "GLES 3.0 window" : "GL 3.3 window", SDL_GetError());
            continue;
        }
        context_ = SDL_GL_CreateContext(window_);
#ifdef __EMSCRIPTEN__
        // A WebGL2 context is the GLES 3.0 the shaders are written for.
        if (context_ != nullptr) {
            gles_ = true;
            break;
        }
        errors += fmt::format(" WebGL2 context: {};", SDL_GetError());
#else
        if (context_ != nullptr) {
            const int version = epoxy_gl_version();
            const bool desktop = epoxy_is_desktop_gl();
            if ((desktop && version >= 33) || (!desktop && version >= 30)) {
                gles_ = !desktop;
                break;
            }
            errors += fmt::format(" got GL version {} only;", version);
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
        } else {
            errors += fmt::format(" {}: {};", gles ? "GLES 3.0 context" : "GL 3.3 context", SDL_GetError());
        }
#endif
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (window_ == nullptr || context_ == nullptr) {
        throw std::runtime_error("no OpenGL 3.3 or GLES 3.0 context can be made:" + errors);
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (!positioned) {
        SDL_GetWindowPosition(window_, &windowed_.position.x, &windowed_.position.y); // where SDL centred it
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    rendererName_ = renderer != nullptr ? renderer : "?";
#ifdef __EMSCRIPTEN__
    // A browser names its WebGL renderer after itself; the machine's renderer
    // (SwiftShader, say) is asked for apart.
    std::array<char, 256> unmasked{};
    glintway_web_gl_renderer(unmasked.data(), static_cast<int>(unmasked.size()));
    if (unmasked[0] != '\0') {
        rendererName_ = unmasked.data();
    }
#endif
    glDescription_ = fmt::format("{} ({})", rendererName_, version != nullptr ? version : "?");
#ifdef __EMSCRIPTEN__
    // The browser's animation frames pace the main loop; a swap interval can
    // only be set once that loop runs, and a cap would sleep by spinning.
    vsync_ = true;
#else
    vsync_ = false;
    if (options_.vsync && !options_.uncapped && options_.drivenRate <= 0.0) {
        vsync_ = SDL_GL_SetSwapInterval(1) == 0;
    } else {
        SDL_GL_SetSwapInterval(0);
    }
#endif
}

// A missing or broken icon is not worth refusing to start over.
void SdlPlatform::setWindowIcon(PngReader::Rgba* icon) {
    if (icon == nullptr) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height,
                                                              32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        logError(std::string("no surface for the window icon: ") + SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

void SdlPlatform::updateLetterbox() {
    int ww = 0;
    int wh = 0;
    int dw = 0;
    int dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    const glm::ivec2 before = letterbox_.drawableSize();
    letterbox_ = Letterbox({ww, wh}, {dw, dh}, options_.aspect);
    updateSafeArea();
#ifndef __EMSCRIPTEN__
    const bool resized = before.x > 0 && before.y > 0 && before != glm::ivec2(dw, dh);
    if (resized && context_ != nullptr && renderer_ != nullptr) {
        // Frames go straight into the window's buffers, which a driver may
        // size anew only at a swap (Mesa's software one does): a black frame
        // swapped now has the next one drawn, and read, at the new size.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
    }
#else
    (void)before; // a canvas's buffer takes its new size at once
#endif
}

void SdlPlatform::updateSafeArea() {
#ifdef __EMSCRIPTEN__
    // CSS pixels of the page to the view's drawable pixels.
    float css[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glintway_web_safe_area(css);
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const glm::vec2 k = glm::vec2(letterbox_.drawableSize()) / glm::max(glm::vec2(ww, wh), glm::vec2(1.0f));
    safeArea_ = {css[0] * k.x, css[1] * k.x, css[2] * k.y, css[3] * k.y};
#endif
}

const ProgramCache& SdlPlatform::programCache() const {
    return renderer_->programs();
}

void SdlPlatform::setAntiAliasing(int setting) {
    renderer_->setAntiAliasing(setting);
}

int SdlPlatform::samples() const {
    return renderer_ ? renderer_->samples() : 0;
}

AudioBackend& SdlPlatform::audio() {
    return *audio_;
}

void SdlPlatform::toggleFullscreen() {
    setFullscreen((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
    updateLetterbox();
    savePlacement();
}

void SdlPlatform::setFullscreen(bool on) {
#ifdef __EMSCRIPTEN__
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
#else
    // SDL only asks the window manager to resize the window, and reports the
    // new size as if it had: with no manager nothing would change but the
    // size SDL reports. Set by hand as well, the window has the size the
    // view is laid out at, with a manager or without.
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (on) {
        // A maximised window has a manager, which sizes it; and its maximised
        // size is not the one to come back to.
        if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
            windowed_ = windowedPlace();
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) == 0) {
                SDL_SetWindowPosition(window_, bounds.x, bounds.y);
                SDL_SetWindowSize(window_, bounds.w, bounds.h);
            }
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        if (windowed_.size.x > 0 && windowed_.size.y > 0) {
            SDL_SetWindowSize(window_, windowed_.size.x, windowed_.size.y);
            SDL_SetWindowPosition(window_, windowed_.position.x, windowed_.position.y);
        }
    }
#endif
}

void SdlPlatform::handleKey(const SDL_Event& e, Input& input) {
    const SDL_Keycode sym = e.key.keysym.sym;
    const bool down = e.type == SDL_KEYDOWN;
    const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    // F11 and Alt+Enter belong to the window, not the game.
    if (sym == SDLK_F11 || (enter && (e.key.keysym.mod & KMOD_ALT) != 0)) {
        if (down && e.key.repeat == 0) {
            toggleFullscreen();
        }
        return;
    }
    if (e.key.repeat != 0) {
        return;
    }
    const Key key = KeyMap::fromKeycode(sym);
    if (key != Key::Unknown) {
        input.feedKey(key, down);
    }
}

void SdlPlatform::handle(const SDL_Event& e, Input& input) {
    switch (e.type) {
    case SDL_QUIT:
        closeRequested_ = true;
        if (placementChangedAt_ >= 0.0) {
            savePlacement();
        }
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            updateLetterbox();
            notePlacement();
            break;
        case SDL_WINDOWEVENT_MOVED:
            notePlacement();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            input.feedFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            touch_.cancelAll();
            input.feedFocus(false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            closeRequested_ = true;
            if (placementChangedAt_ >= 0.0) {
                savePlacement();
            }
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(e, input);
        break;
    case SDL_TEXTINPUT:
        input.feedText(e.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Clicks SDL makes up from a finger are already reported by the finger.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
            input.feedPointerButton(
                e.type == SDL_MOUSEBUTTONDOWN,
                letterbox_.toView({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
            input.feedPointerMove(
                letterbox_.toView({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const glm::vec2 p = letterbox_.normalizedToView({e.tfinger.x, e.tfinger.y});
        const auto id = static_cast<std::int64_t>(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
            touch_.fingerDown(id, p, input);
        } else if (e.type == SDL_FINGERMOTION) {
            touch_.fingerMove(id, p, input);
        } else {
            touch_.fingerUp(id, p, input);
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        if (!controllers_.contains(SDL_JoystickGetDeviceInstanceID(e.cdevice.which))) {
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
            SDL_GameControllerClose(it->second);
            controllers_.erase(it);
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        // A acts as a tap (space and return), B as escape.
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) {
            input.feedKey(Key::Space, down);
            input.feedKey(Key::Return, down);
        } else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B) {
            input.feedKey(Key::Escape, down);
        }
        break;
    }
    default:
        break;
    }
}

void SdlPlatform::pollInput(Input& input) {
    presentPendingFrame();
    audio_->update();
#ifndef __EMSCRIPTEN__
    // The frame cap's wait comes before the input, so what a frame acts on is fresh.
    (void)clock_.waitForCap();
#endif
    touch_.beginFrame(input);
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        handle(e, input);
    }
    input.setTouches(touch_.touches());
#ifdef __EMSCRIPTEN__
    // A phone turned or a bar shown: the insets are looked at again now and then.
    if (++framesSinceSafeArea_ >= 30) {
        framesSinceSafeArea_ = 0;
        updateSafeArea();
    }
#endif
    // A window being dragged moves every frame: its place is written once it
    // has stayed put for a moment, not on every step of the way.
    if (placementChangedAt_ >= 0.0 && clock_.sinceStart() - placementChangedAt_ > 0.4) {
        savePlacement();
    }
}

double SdlPlatform::frameSeconds() {
#ifdef __EMSCRIPTEN__
    // Frames arrive at the display's own rate, whatever it is.
    return clock_.nextFrame();
#else
    const double dt = clock_.nextFrame();
    if (options_.drivenRate > 0.0) {
        ++drivenFrames_;
        return 1.0 / options_.drivenRate;
    }
    if (vsync_ && clock_.capHertz() == 0.0 && clock_.vsyncIneffective(displayHertz_)) {
        const double cap = displayHertz_ > 0.0 ? displayHertz_ : 120.0;
        clock_.setCap(cap);
        log(fmt::format("Renderer: vsync does not pace the frames here; capping at {} frames per second",
                        cap));
    }
    return dt;
#endif
}

double SdlPlatform::realtimeSeconds() {
    if (options_.drivenRate > 0.0) {
        return static_cast<double>(drivenFrames_) / options_.drivenRate;
    }
    return clock_.sinceStart();
}

void SdlPlatform::render(const RenderFrame& frame) {
    // A drawable without area (a minimised window on some systems, a canvas
    // of no size) has nothing to draw into: the frame is skipped.
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        return;
    }
    presentPendingFrame(); // two renders without input in between: the first is shown
    renderer_->render(frame, letterbox_);
    if (!presented_ && !framePending_) {
        StartupTrace::mark("first frame drawn");
    }
    framePending_ = true;
}

void SdlPlatform::presentPendingFrame() {
    if (!framePending_) {
        return;
    }
    framePending_ = false;
    SDL_GL_SwapWindow(window_);
    if (!presented_) {
        presented_ = true;
        StartupTrace::mark("first frame presented");
        log(fmt::format("First frame presented {:.0f} ms after the platform started",
                        clock_.sinceStart() * 1000.0));
        renderer_->ui().sprites().dropPreloaded();
        audio_->release();
        StartupTrace::mark("sound opened (after the first frame)");
        // Controllers already plugged in arrive as "added" events in the next frame.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            log(fmt::format("Input: no game controllers ({})", SDL_GetError()));
        }
        StartupTrace::mark("game controllers (after the first frame)");
        StartupTrace::logOnce();
        // Programs are made as frames first need them: these the first one did.
        if (const ProgramCache& programs = renderer_->programs(); programs.enabled()) {
            log(fmt::format("Renderer: shader programs: {} linked from the cache, {} compiled and kept",
                            programs.loads(), programs.stores()));
        }
    }
}

std::optional<RgbImage> SdlPlatform::readScreen() {
    if (!framePending_ && renderer_->drawsIntoWindow()) {
        // The window's back buffer holds nothing once a frame is swapped.
        logError(
            "Screen capture: the last frame is already shown; it can be read only at the end of its frame");
        return std::nullopt;
    }
    return renderer_->readScreen();
}

UrlHandoff SdlPlatform::openUrl(const std::string& url) {
#ifdef __EMSCRIPTEN__
    // A new tab of the player's browser (cut off from the page, so whether a
    // blocker stopped it cannot be told).
    glintway_web_open_url(url.c_str());
    return UrlHandoff::opened;
#elif defined(_WIN32) || defined(__APPLE__)
    // The system's own opener answers at once whether it took the address.
    return withLog([&](Log& log) {
        if (!Application::isAllowedUrl(url)) {
            log.logError("opening an address: refused, only https addresses are opened");
            return UrlHandoff::failed;
        }
        if (SDL_OpenURL(url.c_str()) != 0) {
            log.logError(fmt::format("opening an address: {}", SDL_GetError()));
            return UrlHandoff::failed;
        }
        return UrlHandoff::opened;
    });
#else
    return withLog([&](Log& log) { return opener_.open(url, log); });
#endif
}

std::vector<UrlResult> SdlPlatform::finishedUrls() {
#ifdef __EMSCRIPTEN__
    return {};
#else
    if (opener_.running() == 0) {
        return {};
    }
    return withLog([&](Log& log) { return opener_.finished(log); });
#endif
}

RuntimePlatform SdlPlatform::runtimePlatform() const {
#if defined(__EMSCRIPTEN__)
    return RuntimePlatform::WebGL;
#elif defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsPlayer;
#elif defined(__APPLE__)
    return RuntimePlatform::OSXPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

} // namespace engine
