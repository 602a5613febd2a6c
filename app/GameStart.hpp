#pragma once

#include "app/CommandLine.hpp"
#include "app/GlintwayScene.hpp"
#include "app/SaveNotice.hpp"
#include "app/ScreenTour.hpp"
#include "engine/HttpClient.hpp"
#include "engine/Ref.hpp"
#include "engine/SystemLanguage.hpp"
#include "engine/World.hpp"

#include <memory>
#include <optional>
#include <string>

namespace glintway {

// What the windowed game and the headless runner do the same way at
// start-up: read the settings, apply --lang, make the scene with the options
// of the command line, and add the screen tour for --show.
class GameStart {
public:
    // The preferences store's file in the data folder.
    static constexpr const char* kPreferencesFile = "preferences.sqlite";

    struct Game {
        GlintwayScene scene;
        engine::Ref<ScreenTour> tour;
        // Shown while the saves cannot be written.
        engine::Ref<SaveNotice> saveNotice;
    };

    // The engine's language for a --lang value (en, zh, zh_tw).
    [[nodiscard]] static std::optional<engine::SystemLanguage> language(const std::string& lang);
    // Loads <assets>/settings.json; a missing or malformed file throws with
    // its message, which stops start-up.
    static void loadSettings(engine::World& world);
    // The scene options of the command line (autoplay, ads, --show).
    [[nodiscard]] static GlintwayScene::Options sceneOptions(const CommandLine& cl);
    // Class-level state back to that of a new process, so a second scene in
    // the same process (tests, repeated runs) starts the same way.
    static void resetClassState();
    // The leaderboard's address: --leaderboard, else the settings' (loaded).
    [[nodiscard]] static std::string leaderboardUrl(const CommandLine& cl);
    // All of the above, then the scene; the world's first frame has not run
    // yet. `http` carries the leaderboard's requests (none: local only).
    [[nodiscard]] static Game start(engine::World& world, const CommandLine& cl,
                                    std::shared_ptr<engine::HttpClient> http = nullptr);
};

} // namespace glintway
