/*
 * Builds the base for UI tests: a headless world with fixed settings, a small packed English text
 * table on disk and cleared static state. The constructor resets the statics, then writes the
 * table to a temporary folder, and builds the world last, since the world's options name that
 * folder. A test may call reset again with its own options, which also drops the cached canvas
 * pointer. UI objects hang under one canvas that is created on first use, unless the test names
 * another parent.
 */
#pragma once

#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/RectTransform.hpp"
#include "localisation/GTXTPacker.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "tests/TestWorld.hpp"
#include "ui/Button2D.hpp"
#include "ui/Keyboard.hpp"
#include "ui/Menu2D.hpp"
#include "ui/MoreGameIcon.hpp"
#include "ui/RateGameIcon.hpp"
#include "ui/UiElement.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace glintway::uitest {

// Settings of our own, so the share addresses below are fixed by the test.
inline constexpr std::string_view kSettings = R"({
  "facebook": {
    "appId": "123456789012345",
    "feedDialog": "https://fb.example/dialog/feed",
    "homePage": "https://fb.example/",
    "profile": "glintway.page"
  },
  "twitter": { "tweetIntent": "https://tw.example/intent/tweet", "account": "@GlintMaker" },
  "vk": { "share": "https://vk.example/share.php" },
  "appStore": { "id": "987654321", "pagePrefix": "https://apps.example/app/id" },
  "store": {
    "gamePage": "https://store.example/game",
    "developerPage": "https://store.example/maker",
    "googlePlayId": "com.maker.other"
  },
  "shareImages": ["https://img.example/a0.jpg", "https://img.example/a1.jpg",
                  "https://img.example/a2.jpg", "https://img.example/a3.jpg"],
  "shareImagesCn": ["https://cn.example/c0.jpg", "https://cn.example/c1.jpg",
                    "https://cn.example/c2.jpg", "https://cn.example/c3.jpg"],
  "analytics": { "productId": "TESTPRODUCT", "journal": false },
  "ads": {
    "enabled": false,
    "appId": "pub-1~1",
    "bannerUnitId": "pub-1/1",
    "interstitialUnitId": "pub-1/2",
    "rewardedUnitId": "pub-1/3"
  },
  "leaderboard": { "url": "" },
  "salts": {
    "name": "abcdefghijklmnopqrs",
    "score": "0123456789012345678901234567890123456789012345678901234",
    "gold": "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabc"
  }
})";

// The English table the menu loads through the real reader.
inline constexpr std::string_view kEnglishTable = "id\tval\n"
                                                  "title\tGlintway\n"
                                                  "share_desc\tI scored {0} in {1} & you? Café\n";

// A headless world whose assets folder holds a packed English table, with our
// settings loaded and every class-level state as in a new process.
class UiTest : public engine::TestWorld {
protected:
    UiTest() {
        // These are static members and process-wide settings, so a value left by one test would
        // otherwise reach the next test in the same process.
        GameSettings::loadFromText(kSettings, "test settings");
        OvGlobals::ResetClassState();
        Button2D::playLocked = false;
        Keyboard::keyboardString.clear();
        RateGameIcon::shouldUpdate = false;
        MoreGameIcon::shouldUpdate = false;
        Sys::shareImages.clear();
        Sys::shareImages_cn.clear();
        Menu2D::Instance.reset();
        GTXTStorageLoc::languageType = GTXTStorageLoc::ELanguage::en;

        // mkdtemp fills in the six trailing X characters in place, so it needs a writable string,
        // and it creates the folder itself. Each test gets its own folder, so parallel runs do not
        // collide.
        std::string pattern = (std::filesystem::temp_directory_path() / "glintway-ui-XXXXXX").string();
        assets_ = mkdtemp(pattern.data());
        const auto table = GTXTPacker::Pack(kEnglishTable, 0x9c, 0x31);
        std::filesystem::create_directories(assets_ / "loc");
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before reset creates a world that may read it. Binary mode keeps the packed bytes
        // unchanged.
        std::ofstream(assets_ / "loc" / "loc_en", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
        // This has to come last: options() copies assets_ into the world's paths, and assets_ is
        // an empty path until the folder exists.
        reset(options());
    }

    ~UiTest() override {
        // The world goes first, while the settings and the assets folder are still in place.
        world_.reset();
        GameSettings::resetForTests();
        // With an error code remove_all reports a failed removal without throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(assets_, ec);
    }

    // Starts from the base defaults and changes only the assets folder, so a test can adjust other
    // fields of the result and pass it to reset.
    engine::WorldOptions options() const {
        engine::WorldOptions o = defaultOptions();
        o.paths.assetsPath = assets_.string();
        return o;
    }

    void reset(engine::WorldOptions o) {
        // The canvas lives in the world about to be replaced, so the pointer is cleared and the
        // next canvas() call creates one in the new world.
        canvas_ = nullptr;
        // The qualified name is needed because this method hides the base one; a plain call would
        // call itself.
        TestWorld::reset(std::move(o));
        // Set on the application of the new world, so it is repeated after each rebuild.
        world().application().overrideSystemLanguage(engine::SystemLanguage::English);
    }

    engine::GameObject& canvas() {
        if (canvas_ == nullptr) {
            canvas_ = &world().createObject("Canvas");
            canvas_->addComponent<engine::Canvas>();
        }
        return *canvas_;
    }

    // A UI object at an anchored position (under the canvas by default).
    engine::GameObject& rect(const std::string& name, glm::vec2 position,
                             engine::GameObject* parent = nullptr) {
        // A null parent stands for the shared canvas, so this call may also create the canvas.
        engine::GameObject& o = world().createObject(name, parent != nullptr ? parent : &canvas());
        o.addComponent<engine::RectTransform>().anchoredPosition = position;
        return o;
    }

    // Meant for objects that have a RectTransform, such as those made by rect.
    static glm::vec2 pos(const engine::GameObject& o) {
        return o.getComponent<engine::RectTransform>()->anchoredPosition;
    }

    float now() { return world().realtimeSinceStartup(); }
    engine::PreferencesStore& prefs() { return world().preferences(); }

    std::filesystem::path assets_;
    // Points to an object of the current world, and is null until canvas() is called after a
    // reset.
    engine::GameObject* canvas_ = nullptr;
};

} // namespace glintway::uitest
