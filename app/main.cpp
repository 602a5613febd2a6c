#include "app/AssetLocator.hpp"
#include "app/CommandLine.hpp"
#include "app/GameStart.hpp"
#include "app/HeadlessRunner.hpp"
#include "app/RunArchive.hpp"
#include "contract/GameVersion.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"
#include "engine/World.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"
#include "verify/RunVerifier.hpp"

#ifdef GLINTWAY_HAVE_SDL
#include "app/ScreenFile.hpp"
#include "platform/sdl/AntiAliasing.hpp"
#include "platform/sdl/SdlClipboardShare.hpp"
#include "platform/sdl/SdlHaptics.hpp"
#include "platform/sdl/SdlPlatform.hpp"
#include "platform/sdl/StartupTrace.hpp"
#endif

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exit codes: 0 played, 1 errors were logged (or a start-up fault), 2 a bad
// command line, 3 the game ran but the player's progress was not (all) saved.
constexpr int kExitNotSaved = 3;

// The installed assets beside the program, else the build tree's.
std::string assetsPath() {
    return glintway::AssetLocator::find(
        glintway::AssetLocator::candidates(GLINTWAY_BUILD_ASSET_DIR, GLINTWAY_INSTALL_ASSET_DIR));
}

// The player's saves and analytics journal are used by the game itself; tools
// (headless, autoplay, a single screen) keep everything in memory unless
// --persist asks for the saves.
bool keepsSaves(const glintway::CommandLine& cl, bool headless) {
    return cl.persist || (!headless && !cl.autoplay && !cl.show);
}

void keepAnalyticsInMemory() {
    glintway::TalkingDataScript::UseSdk(std::make_shared<glintway::ScriptedAnalyticsSdk>());
}

// The exit status, the same rule windowed and headless (--help says it): 0
// when what was asked is done and no error was logged, 1 otherwise. The last
// save happens here, so its errors count too.
int exitStatus(engine::World& world, bool done) {
    world.shutdown();
    return done && world.log().errorCount() == 0 ? 0 : 1;
}

void screenNotReached(const std::string& screen, std::int64_t frames) {
    fmt::print(stderr, "glintway: error: the screen '{}' was not reached in {} frames\n", screen, frames);
}

// The leaderboard's network, when there is a server to talk to (settings
// loaded by then); none keeps a worker thread from starting for nothing.
std::shared_ptr<engine::HttpClient> leaderboardHttp(const glintway::CommandLine& cl) {
    if (glintway::GameStart::leaderboardUrl(cl).empty()) {
        return nullptr;
    }
    return std::make_shared<engine::CurlHttpClient>();
}

// The display frame of --frame-rate (60 a second without it).
double frameSeconds(const glintway::CommandLine& cl) {
    return 1.0 / cl.frameRate.value_or(60.0);
}

// The folder of the kept runs, in the data folder.
std::filesystem::path runsFolder(const glintway::CommandLine& cl) {
    return std::filesystem::path(cl.dataDir.value_or(engine::Application::defaultPersistentDataPath())) /
           "runs";
}

// The record --replay names: a file, or the best run of a mode kept in the
// saves. Throws with a message for the player.
glintway::RunRecord replayRecord(const glintway::CommandLine& cl) {
    using glintway::RunRecord;
    const std::string& what = *cl.replay;
    if (what == "best" || what == "best-shapes") {
        const RunRecord::Mode mode = what == "best" ? RunRecord::Mode::colours : RunRecord::Mode::shapes;
        std::optional<RunRecord> best = glintway::RunArchive(runsFolder(cl)).best(mode);
        if (!best) {
            throw std::runtime_error(fmt::format("no best run in {} is kept in {}", RunRecord::modeName(mode),
                                                 runsFolder(cl).string()));
        }
        return *best;
    }
    glintway::Result<RunRecord> record = glintway::RunArchive::read(what);
    if (!record) {
        throw std::runtime_error(record.error().message);
    }
    return std::move(record).value();
}

// `--headless --replay`: the run replayed as the leaderboard checks it.
int replayHeadless(const glintway::CommandLine& cl) {
    const glintway::RunRecord record = replayRecord(cl);
    const glintway::RunVerifier::Result r = glintway::RunVerifier::replay(record);
    if (r.matches()) {
        fmt::print("replay ok score {} steps {}\n", r.score, r.steps);
        return 0;
    }
    fmt::print("replay mismatch: {}\n", r.reason);
    return 1;
}

int runHeadless(const glintway::CommandLine& cl) {
    if (cl.replay) {
        return replayHeadless(cl);
    }
    if (cl.autoplay) {
        // --send names its server (checked by the command line).
        return glintway::HeadlessRunner::main(cl, assetsPath(),
                                              cl.send ? std::make_shared<engine::CurlHttpClient>() : nullptr);
    }
    engine::HeadlessPlatform platform(frameSeconds(cl));
    engine::WorldOptions options;
    options.randomSeed = cl.seed;
    options.echoLog = true;
    options.paths.assetsPath = assetsPath();
    if (cl.dataDir) {
        options.paths.persistentDataPath = *cl.dataDir;
    }
    if (keepsSaves(cl, true)) {
        options.preferencesPath = glintway::GameStart::kPreferencesFile;
    } else {
        keepAnalyticsInMemory();
    }
    // A slow disk never holds up a frame.
    options.backgroundSaves = true;
    engine::World world(platform, options);
    glintway::GameStart::Game game = glintway::GameStart::start(world, cl, leaderboardHttp(cl));
    // A screen such as the game over takes a run to reach: two minutes.
    const std::int64_t rate = std::llround(1.0 / frameSeconds(cl));
    const std::int64_t frames = cl.frames.value_or(cl.show ? rate * 120 : 600);
    for (std::int64_t i = 0; i < frames && !world.application().quitRequested(); ++i) {
        world.tick();
        if (game.tour && game.tour->ready()) {
            break;
        }
    }
    fmt::print("frames {} seconds {:.3f}\n", world.frameCount(), world.timeAsDouble());
    const bool reached = !game.tour || game.tour->ready();
    if (!reached) {
        screenNotReached(*cl.show, frames);
    }
    return exitStatus(world, reached);
}

#ifdef GLINTWAY_HAVE_SDL
// Where the player left the window, read before it opens (the world, which
// opens the saves for good, needs the window first).
engine::WindowFit::Placement rememberedWindow(const glintway::CommandLine& cl) {
    engine::Log log;
    const std::filesystem::path file =
        std::filesystem::path(cl.dataDir.value_or(engine::Application::defaultPersistentDataPath())) /
        glintway::GameStart::kPreferencesFile;
    const std::unique_ptr<engine::PreferencesStore> prefs =
        engine::PreferencesStore::open(file.string(), log);
    // A damaged file is set aside here: say so. That another copy holds the
    // folder the world's own store says in a moment; once is enough.
    if (prefs->problem() != engine::PreferencesStore::Problem::AnotherCopy) {
        for (const engine::LogEntry& e : log.entries()) {
            std::fputs(engine::Log::echoLine(e).c_str(), stderr);
        }
    }
    return engine::WindowFit::load(*prefs);
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A window needs a display, or a video driver asked for by name; otherwise
// SDL would fall back to drawing nowhere and the game would run unseen.
bool canOpenAWindow() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER");
}

// The game in a window.
int runWindowed(const glintway::CommandLine& cl) {
    engine::SdlPlatformOptions po;
    po.assetsPath = assetsPath();
    po.iconFile = po.assetsPath + "/sprites/icon_128.png";
    if (cl.size) {
        po.windowSize = glm::ivec2(cl.size->first, cl.size->second);
    }
    // The player's own game comes back as it was left; tools start fresh.
    if (keepsSaves(cl, false)) {
        po.remembered = rememberedWindow(cl);
        po.rememberPlacement = true;
        engine::StartupTrace::mark("window placement read");
    }
    po.fullscreen = cl.fullscreen || (!cl.windowed && po.remembered && po.remembered->fullscreen);
    po.drivenRate = cl.frameRate.value_or(0.0);
    if (cl.fpsCap) {
        po.vsync = false;
        po.frameCap = *cl.fpsCap;
        po.uncapped = *cl.fpsCap == 0;
    }
    // A bad record is told before a window opens.
    std::optional<glintway::RunRecord> replay;
    if (cl.replay) {
        replay = replayRecord(cl);
    }
    engine::SdlPlatform platform(po);
    engine::StartupTrace::mark("platform ready");

    engine::WorldOptions options;
    options.randomSeed = cl.seed;
    options.echoLog = true;
    options.paths.assetsPath = po.assetsPath;
    if (cl.dataDir) {
        options.paths.persistentDataPath = *cl.dataDir;
    }
    if (keepsSaves(cl, false)) {
        options.preferencesPath = glintway::GameStart::kPreferencesFile;
    } else {
        keepAnalyticsInMemory();
    }
    // A slow disk never holds up a frame.
    options.backgroundSaves = true;
    engine::World world(platform, options);
    platform.setAntiAliasing(engine::AntiAliasing::setting(world.preferences(), cl.msaa));
    // A controller's rumble, and a run's link to the clipboard.
    engine::Haptics::install(std::make_shared<engine::SdlHaptics>());
    engine::ShareSheet::install(std::make_shared<engine::SdlClipboardShare>());
    engine::StartupTrace::mark("world and saves");

    glintway::GameStart::Game game = glintway::GameStart::start(world, cl, leaderboardHttp(cl));
    engine::StartupTrace::mark("scene built");
    if (replay && game.scene.replay) {
        game.scene.replay->Watch(std::move(*replay));
    }
    std::int64_t frames = 0;
    while (!platform.closeRequested() && !world.application().quitRequested() &&
           (!cl.frames || frames < *cl.frames)) {
        world.tick();
        ++frames;
        // --show with --screenshot: the screen is up; keep it and stop.
        // Without --screenshot the screen stays for the player to look at.
        if (game.tour && game.tour->ready() && cl.screenshot) {
            break;
        }
    }
    if (cl.screenshot && !glintway::ScreenFile::save(world, *cl.screenshot)) {
        return exitStatus(world, false);
    }
    // Without a picture to take, --show leaves the screen to the player: not
    // reaching it is no failure then.
    const bool reached = !cl.screenshot || !game.tour || game.tour->ready();
    if (!reached) {
        screenNotReached(*cl.show, frames);
    }
    return exitStatus(world, reached);
}
#endif

} // namespace

int main(int argc, char** argv) {
    glintway::CommandLine cl;
    try {
        cl = glintway::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "glintway: error: %s\n", e.what());
        return 2;
    }
    engine::Log::setVerbose(cl.verbose);
    if (cl.help) {
        std::fputs(glintway::CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("glintway %s\n", std::string(glintway::GameVersion::current()).c_str());
        return 0;
    }
    int rc = 0;
    try {
#ifdef GLINTWAY_HAVE_SDL
        if (!cl.headless && !canOpenAWindow()) {
            std::fputs("glintway: error: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start the "
                       "game on a desktop, run it with --headless, or name a video driver in "
                       "SDL_VIDEODRIVER\n",
                       stderr);
            return 1;
        }
        if (!cl.headless) {
            engine::StartupTrace::mark("command line read");
        }
        rc = cl.headless ? runHeadless(cl) : runWindowed(cl);
#else
        rc = runHeadless(cl);
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glintway: error: %s\n", e.what());
        rc = 1;
    }
    // The world is gone, so every store has had its last commit.
    if (engine::PreferencesStore::changesLostInProcess()) {
        std::fputs("glintway: error: progress was not saved (the messages above say why)\n", stderr);
        return kExitNotSaved;
    }
    return rc;
}
