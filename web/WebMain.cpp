// The browser's entry point: the desktop window's start-up (app/main.cpp),
// with the browser owning the loop — one World::tick (a display frame, with
// as many fixed steps as its real time calls for) per animation frame, at
// whatever rate the browser gives them.
//
// Saves live in /persistent, a folder kept in IndexedDB: the page loads it
// before main() runs (web/pre.js) and writes it back after every frame that
// changed something in it. A screenshot the game writes there is handed to
// the browser as a download instead of being kept.

#include "app/CommandLine.hpp"
#include "app/GameStart.hpp"
#include "contract/Identifiers.hpp"
#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"
#include "engine/World.hpp"
#include "platform/sdl/AntiAliasing.hpp"
#include "platform/sdl/SdlPlatform.hpp"
#include "platform/sdl/StartupTrace.hpp"
#include "platform/web/FetchHttpClient.hpp"
#include "services/LeaderboardUrl.hpp"
#include "web/WebFrame.hpp"
#include "web/WebHaptics.hpp"
#include "web/WebShare.hpp"
#include "web/WebState.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The page's side (web/library.js).
extern "C" {
void glintway_web_first_frame();
void glintway_web_sync_saves();
void glintway_web_download(const char* path, const char* name);
void glintway_web_stopped(const char* why);
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kAssets = "/assets";
constexpr const char* kSaves = "/persistent";
constexpr const char* kScreenshotPrefix = "screencapture_";

// What the saves folder held after the last frame: size and change time per
// file. Seconds are all the browser's file system keeps, so the preferences
// store, which may change twice a second, is watched by its commits instead.
using FolderState = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

std::unique_ptr<engine::SdlPlatform> gPlatform;
std::unique_ptr<engine::World> gWorld;
std::optional<glintway::GameStart::Game> gGame;
FolderState gSaved;
std::uint64_t gCommits = 0;
std::string gStateJson;
std::string gFrameJson;

FolderState folderState() {
    FolderState state;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kSaves, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError)) {
            state[it->path().string()] = {it->file_size(fileError), it->last_write_time(fileError)};
        }
    }
    return state;
}

// New screenshots go to the browser's downloads and leave the folder, so
// the saves stay small.
void handOverScreenshots(FolderState& now) {
    for (auto it = now.begin(); it != now.end();) {
        const fs::path path(it->first);
        const std::string name = path.filename().string();
        if (name.starts_with(kScreenshotPrefix) && path.extension() == ".png" &&
            !gSaved.contains(it->first)) {
            glintway_web_download(it->first.c_str(), name.c_str());
            std::error_code ec;
            fs::remove(path, ec);
            it = now.erase(it);
        } else {
            ++it;
        }
    }
}

void watchSaves(bool always = false) {
    // The saves folder is walked twice a second (screenshots, the journal),
    // at once when the preferences committed: not on every frame.
    const std::uint64_t commits = gWorld->preferences().commitCount();
    if (!always && commits == gCommits && gWorld->frameCount() % 30 != 0) {
        return;
    }
    FolderState now = folderState();
    handOverScreenshots(now);
    if (now != gSaved || commits != gCommits) {
        gSaved = std::move(now);
        gCommits = commits;
        glintway_web_sync_saves();
    }
}

void stop(const std::string& why) {
    emscripten_cancel_main_loop();
    if (gWorld) {
        gWorld->shutdown();
        watchSaves(true);
    }
    glintway_web_stopped(why.c_str());
}

void frame() {
    try {
        gWorld->tick();
    } catch (const std::exception& e) {
        // The world catches what game code throws; this is the platform failing.
        engine::logError(fmt::format("The frame failed: {}", e.what()));
        stop(e.what());
        return;
    }
    if (gWorld->frameCount() == 1) {
        glintway_web_first_frame();
    }
    watchSaves();
    if (gPlatform->closeRequested() || gWorld->application().quitRequested()) {
        stop("");
    }
}

// The canvas's size in CSS pixels, as the page laid it out.
glm::ivec2 canvasSize() {
    double w = 0.0;
    double h = 0.0;
    if (emscripten_get_element_css_size("#canvas", &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w < 1.0 ||
        h < 1.0) {
        return {390, 844};
    }
    return {static_cast<int>(w), static_cast<int>(h)};
}

// A run link opened the page: /watch/RUN_ID (the page as glintway-server
// serves it: the leaderboard is the page's own host) or
// ?watch=RUN_ID&server=URL (a page served elsewhere). It adds --watch and,
// unless the address names one, --leaderboard. A link that is not one is
// left out, and the game starts as usual.
std::vector<std::string> runLinkArguments(const std::vector<std::string>& given) {
    const auto read = [](const char* script) {
        return std::string(emscripten_run_script_string(script));
    };
    std::string id = read("new URLSearchParams(window.location.search).get('watch') || ''");
    std::string server = read("new URLSearchParams(window.location.search).get('server') || ''");
    const std::string path = read("window.location.pathname");
    if (const auto at = path.rfind("/watch/"); id.empty() && at != std::string::npos) {
        id = path.substr(at + 7);
        while (!id.empty() && id.back() == '/') {
            id.pop_back();
        }
        server = read("window.location.origin");
    }
    if (id.empty()) {
        return {};
    }
    if (!glintway::Identifiers::isId(id)) {
        std::fprintf(stderr, "glintway: warning: the run link's id is not one: %s\n", id.c_str());
        return {};
    }
    std::vector<std::string> args{"--watch", id};
    const bool named = std::find(given.begin(), given.end(), "--leaderboard") != given.end();
    if (!named && !server.empty()) {
        if (const glintway::Result<std::string> normal = glintway::LeaderboardUrl::check(server)) {
            args.insert(args.end(), {"--leaderboard", *normal});
        } else {
            std::fprintf(stderr, "glintway: warning: the run link's server %s: %s\n",
                         normal.error().message.c_str(), server.c_str());
        }
    }
    return args;
}

} // namespace

// The state the page's tests read (web/WebState.hpp); null before start-up.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glintway_web_state() {
    if (!gWorld || !gPlatform) {
        return "null";
    }
    const engine::Letterbox& box = gPlatform->letterbox();
    glintway::WebState::Page page;
    page.viewOrigin = box.viewOrigin();
    page.drawableSize = box.drawableSize();
    page.canvasSize = canvasSize();
    gStateJson = glintway::WebState::toJson(*gWorld, page);
    return gStateJson.c_str();
}

// What the last frame showed (web/WebFrame.hpp), for the content floor; null before it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glintway_web_frame() {
    if (!gWorld || !gPlatform || gWorld->frameCount() == 0) {
        return "null";
    }
    gFrameJson = glintway::WebFrame::toJson(gWorld->lastRenderFrame(), gPlatform->letterbox().viewSize());
    return gFrameJson.c_str();
}

int main(int argc, char** argv) {
    // The page's address gives the arguments (?lang=zh&seed=7 -> --lang zh --seed 7).
    glintway::CommandLine cl;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        const std::vector<std::string> link = runLinkArguments(args);
        args.insert(args.end(), link.begin(), link.end());
        cl = glintway::CommandLine::parse(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "glintway: %s\n", e.what());
        glintway_web_stopped(e.what());
        return 2;
    }
    // ?verbose: the log's info lines (the start's phases among them) in the console too.
    engine::Log::setVerbose(cl.verbose);
    try {
        engine::SdlPlatformOptions po;
        po.assetsPath = kAssets;
        po.windowSize = canvasSize();
        po.preferGles = true;
        gPlatform = std::make_unique<engine::SdlPlatform>(po);

        engine::WorldOptions options;
        options.randomSeed = cl.seed;
        options.echoLog = true;
        options.paths.assetsPath = kAssets;
        options.paths.persistentDataPath = kSaves;
        options.preferencesPath = "preferences.sqlite";
        gWorld = std::make_unique<engine::World>(*gPlatform, options);
        engine::StartupTrace::mark("world and saves");
        gPlatform->setAntiAliasing(engine::AntiAliasing::setting(gWorld->preferences(), cl.msaa));
        // The phone's vibration, and its share sheet for a run's link.
        engine::Haptics::install(std::make_shared<engine::WebHaptics>());
        engine::ShareSheet::install(std::make_shared<engine::WebShare>());
        // The leaderboard's requests go through the browser's fetch.
        std::shared_ptr<engine::HttpClient> http;
        if (!glintway::GameStart::leaderboardUrl(cl).empty()) {
            http = std::make_shared<engine::FetchHttpClient>();
        }
        gGame.emplace(glintway::GameStart::start(*gWorld, cl, std::move(http)));
        engine::StartupTrace::mark("scene built");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glintway: %s\n", e.what());
        glintway_web_stopped(e.what());
        return 1;
    }
    gSaved = folderState();
    gCommits = gWorld->preferences().commitCount();
    // Frames at the display's rate; main() returns into the browser, which
    // keeps the game alive between frames.
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
