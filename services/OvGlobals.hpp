#pragma once

#include "engine/Component.hpp"
#include "engine/Ref.hpp"
#include "engine/RuntimePlatform.hpp"

#include <cstdint>
#include <string>

namespace engine {
class GameObject;
}

namespace glintway {

class GameSettings;

// Application-wide values: settings, the player's profile, the launch and
// rate counters and the menu controller. Sits on the menu controller's object;
// the launch is counted once per process however often the scene loads.
class OvGlobals : public engine::Component {
public:
    inline static bool isTestAd = false;
    inline static std::string GameTitle = "Glintway";
    inline static std::string version = "1.0";
    // From the settings, on the first creation (or ApplySettings).
    inline static std::string fbID;
    inline static std::string APPLE_ID;
    inline static std::string APPLE_URL;
    // The menu controller (Menu2D) on this component's object, found through
    // menuLookup; held as a plain component so this library does not depend on
    // the menus.
    inline static engine::Ref<engine::Component> menu;
    inline static std::string playerName = "Player";
    inline static std::int32_t ch = 0;
    inline static std::int32_t bestScore = 0;
    inline static std::int32_t lastSendedScore = 0;
    inline static std::int32_t nameChanged = 0;
    inline static std::int32_t rateCounter = 0;
    inline static std::int32_t launchCounter = 0;
    inline static bool bRateChecked = false;

    // Finds the menu controller on an object (installed by the menus); none
    // installed or none found leaves `menu` empty.
    using MenuLookup = engine::Component* (*)(engine::GameObject&);
    inline static MenuLookup menuLookup = nullptr;

    void onCreate() override;

    // Copies the Facebook and App Store identifiers from the settings.
    static void ApplySettings(const GameSettings& settings);

    // The local data folder, ending with "/", created when missing. Throws
    // std::filesystem::filesystem_error when it cannot be created.
    [[nodiscard]] static std::string GetLocalDataPath();
    // Where that folder is on a platform, given its persistent-data folder.
    [[nodiscard]] static std::string LocalDataPathFor(engine::RuntimePlatform platform,
                                                      const std::string& persistentDataPath);

    // For tests: every class-level field back to its first value, as in a new process.
    static void ResetClassState();
};

} // namespace glintway
