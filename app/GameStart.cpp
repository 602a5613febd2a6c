/*
 * Turns the command line, the settings file and the saved preferences into a running scene. The
 * start method drives the rest: it loads the settings first, picks the language, fills one options
 * object step by step, and builds the scene from it only when that object is complete. The screen
 * tour is attached last, because it needs the built scene. Resetting the class-level state is a
 * separate call that start does not make, so a caller wanting a second scene in one process makes
 * it beforehand.
 */
#include "app/GameStart.hpp"

#include "app/LanguageSetting.hpp"
#include "app/LeftoverFiles.hpp"
#include "game/GameManager.hpp"
#include "game/swipeInput.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/AdmobScript.hpp"
#include "services/GameSettings.hpp"
#include "services/HouseAdsSdk.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "services/TalkingDataScript.hpp"
#include "ui/Button2D.hpp"
#include "ui/Keyboard.hpp"
#include "ui/Menu2D.hpp"
#include "ui/MoreGameIcon.hpp"
#include "ui/RateGameIcon.hpp"

#include <filesystem>
#include <limits>

namespace glintway {

// The match is exact and case-sensitive: "zh_tw" gives traditional Chinese, while "zh_TW" or
// "zh-tw" gives nullopt, as does an unknown code.
std::optional<engine::SystemLanguage> GameStart::language(const std::string& lang) {
    if (lang == "en") {
        return engine::SystemLanguage::English;
    }
    if (lang == "zh") {
        return engine::SystemLanguage::ChineseSimplified;
    }
    if (lang == "zh_tw") {
        return engine::SystemLanguage::ChineseTraditional;
    }
    return std::nullopt;
}

void GameStart::loadSettings(engine::World& world) {
    const std::filesystem::path file =
        std::filesystem::path(world.application().assetsPath()) / std::string(GameSettings::kFileName);
    GameSettings::load(file.string());
    // Reached only when the load succeeded, since a failed one throws.
    world.log().log("Settings: " + file.string());
}

GlintwayScene::Options GameStart::sceneOptions(const CommandLine& cl) {
    GlintwayScene::Options o;
    o.ads = !cl.noAds;
    o.autoplay = cl.autoplay;
    o.missAfter = cl.missAfter;
    o.runs = cl.runs.value_or(0);
    if (cl.show) {
        const std::string& s = *cl.show;
        // These screens only appear in or after a run, so one is played automatically; this
        // overrides the run count taken from the command line above.
        if (s == "run" || s == "run-aid" || s == "run-shapes" || s == "pause" || s == "gameover" ||
            s == "watch") {
            o.autoplay = true;
            o.runs = 1;
        }
        if (s == "run-shapes") {
            o.autoplayColorMode = false;
        }
        // An explicit miss setting wins: "gameover" alone uses 3, but with a setting of 10 it
        // stays 10.
        if ((s == "gameover" || s == "watch") && !o.missAfter) {
            o.missAfter = 3;
        }
    }
    return o;
}

void GameStart::resetClassState() {
    OvGlobals::ResetClassState();
    AdmobScript::ResetClassState();
    TalkingDataScript::ResetClassState();
    Menu2D::Instance.reset();
    GameManager::instance.reset();
    swipeInput::Instance.reset();
    Keyboard::keyboardString.clear();
    Button2D::playLocked = false;
    RateGameIcon::shouldUpdate = false;
    MoreGameIcon::shouldUpdate = false;
    Sys::shareImages.clear();
    Sys::shareImages_cn.clear();
    HouseAdsSdk::setPromoter({});
}

std::string GameStart::leaderboardUrl(const CommandLine& cl) {
    // The argument of value_or is evaluated even when the command line names an address, so the
    // settings must be loaded before this call either way.
    return cl.leaderboard.value_or(GameSettings::current().leaderboardUrl);
}

GameStart::Game GameStart::start(engine::World& world, const CommandLine& cl,
                                 std::shared_ptr<engine::HttpClient> http) {
    loadSettings(world);
    // A language on the command line hides the saved one completely, even when its code is not
    // recognised.
    if (cl.lang) {
        world.application().overrideSystemLanguage(language(*cl.lang));
    } else if (const auto kept = LanguageSetting::kept(world.preferences())) {
        // The language chosen in the game's settings.
        world.application().overrideSystemLanguage(language(*kept));
    }
    GlintwayScene::Options options = sceneOptions(cl);
    // Runs are kept beside the saves, when the saves are kept.
    const engine::PreferencesStore& prefs = world.preferences();
    if (prefs.path() != ":memory:" && !prefs.inMemoryOnly()) {
        options.runsFolder =
            (std::filesystem::path(world.application().persistentDataPath()) / "runs").string();
        // And the leaderboard's player and outbox with them.
        options.leaderboardFolder = world.application().persistentDataPath();
    }
    options.leaderboardUrl = leaderboardUrl(cl);
    options.http = std::move(http);
    options.quitAfterReplay = cl.replay.has_value();
    // Before anything of the scene writes there.
    LeftoverFiles::clear(world);
    options.watchRunId = cl.watch.value_or("");
    Game game;
    game.scene = GlintwayScene::build(world, options);
    game.saveNotice = SaveNotice::add(world);
    if (cl.show) {
        auto& tour = world.createObject("ScreenTour").addComponent<ScreenTour>();
        tour.target = *cl.show;
        tour.scene = game.scene;
        game.tour = tour;
        // The replay delay can only be set after the build, which creates the auto player.
        if ((*cl.show == "gameover" || *cl.show == "watch") && game.scene.autoPlayer) {
            // Stay on the game-over panel.
            game.scene.autoPlayer->replayDelay = std::numeric_limits<float>::max();
        }
    }
    return game;
}

} // namespace glintway
