/*
 * Sets up the game's shared values when the component is created and works out where local data is
 * kept. Each creation binds the menu again, but the settings and the launch count are handled
 * once, until ResetClassState() clears the flag that guards them.
 */
#include "services/OvGlobals.hpp"

#include "engine/GameObject.hpp"
#include "engine/SafeFile.hpp"
#include "engine/World.hpp"
#include "services/GameSettings.hpp"
#include "services/Sys.hpp"
#include "utils/Saturating.hpp"

#include <filesystem>
#include <system_error>

namespace glintway {

void OvGlobals::onCreate() {
    // Rebound at every creation: a reloaded scene brings a new controller.
    menu = menuLookup != nullptr ? engine::Ref<engine::Component>(menuLookup(gameObject()))
                                 : engine::Ref<engine::Component>();
    if (bRateChecked) {
        return;
    }
    ApplySettings(GameSettings::current());
    bRateChecked = true;

    Sys::InitLine("SystemCounter", "1", 0);
    Sys::InitLine("RateCounter", "2", 0);
    auto& prefs = world().preferences();
    launchCounter = prefs.getInt("SystemCounter", 0);
    // Only read here; of the two counters, just the launch count is raised and stored back.
    rateCounter = prefs.getInt("RateCounter", 0);
    launchCounter = Saturating::increment(launchCounter);
    prefs.setInt("SystemCounter", launchCounter);
}

void OvGlobals::ApplySettings(const GameSettings& settings) {
    fbID = settings.facebookAppId;
    APPLE_ID = settings.appStoreId;
    APPLE_URL = settings.appStoreUrl();
}

// Works from its arguments alone and touches no disk. The result ends in a slash: "/data/app"
// becomes "/data/app/fernvault.data/", or "/data/app/Documents/" on WP8Player.
std::string OvGlobals::LocalDataPathFor(engine::RuntimePlatform platform,
                                        const std::string& persistentDataPath) {
    switch (platform) {
    case engine::RuntimePlatform::WP8Player:
        return persistentDataPath + "/Documents/";
    case engine::RuntimePlatform::Android:
    case engine::RuntimePlatform::IPhonePlayer:
    default:
        // Desktops too: beside the saves, where the player may always write
        // (next to the installed game is usually read-only).
        return persistentDataPath + "/fernvault.data/";
    }
}

// Needs a current World, and asks for the folder at each call before handing out its path. A
// failure is thrown with the cause in the message, as the error code is io_error whatever went
// wrong.
std::string OvGlobals::GetLocalDataPath() {
    auto& app = engine::World::current().application();
    std::string path = LocalDataPathFor(app.platform(), app.persistentDataPath());
    // Private and synced into the data folder, as every folder of the game's.
    if (const glintway::Status made = engine::SafeFile::makeFolder(path); !made) {
        throw std::filesystem::filesystem_error(made.error().message, path,
                                                std::make_error_code(std::errc::io_error));
    }
    return path;
}

void OvGlobals::ResetClassState() {
    isTestAd = false;
    GameTitle = "Glintway";
    version = "1.0";
    fbID.clear();
    APPLE_ID.clear();
    APPLE_URL.clear();
    menu.reset();
    playerName = "Player";
    ch = 0;
    bestScore = 0;
    lastSendedScore = 0;
    nameChanged = 0;
    rateCounter = 0;
    launchCounter = 0;
    // With the flag cleared, the next onCreate() applies the settings and counts a launch again.
    // The stored preferences and menuLookup are left as they are.
    bRateChecked = false;
}

} // namespace glintway
