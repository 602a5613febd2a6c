#pragma once

#include "services/AdmobScript.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/TalkingDataScript.hpp"
#include "tests/TestWorld.hpp"

#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace glintway::test {

// The settings file the game ships with.
inline std::string shippedSettingsPath() {
    return std::string(GLINTWAY_SOURCE_DIR) + "/assets/settings.json";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline nlohmann::json shippedSettings() {
    return nlohmann::json::parse(readFile(shippedSettingsPath()));
}

// A headless world with the shipped settings loaded, every class-level state
// as in a new process, and a scratch folder removed afterwards.
class ServicesTest : public engine::TestWorld {
protected:
    ServicesTest() {
        GameSettings::load(shippedSettingsPath());
        OvGlobals::ResetClassState();
        AdmobScript::ResetClassState();
        TalkingDataScript::ResetClassState();
    }
    ~ServicesTest() override {
        world_.reset();
        GameSettings::resetForTests();
        if (!scratch_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(scratch_, ec);
        }
    }

    // A fresh folder for this test.
    const std::filesystem::path& scratch() {
        if (scratch_.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "glintway-services-XXXXXX").string();
            scratch_ = mkdtemp(pattern.data());
        }
        return scratch_;
    }

    // World options whose persistent-data folder (and preferences file, when
    // named) live in the scratch folder.
    engine::WorldOptions filedOptions(const std::string& prefsFile = ":memory:") {
        auto o = defaultOptions();
        o.paths.persistentDataPath = (scratch() / "data").string();
        o.preferencesPath = prefsFile;
        return o;
    }

private:
    std::filesystem::path scratch_;
};

} // namespace glintway::test
