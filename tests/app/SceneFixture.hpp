#pragma once

#include "app/GameStart.hpp"
#include "app/GlintwayScene.hpp"
#include "engine/Button.hpp"
#include "engine/UiLayout.hpp"
#include "localisation/GTXTManager.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/GameSettings.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glintway::apptest {

// A headless world holding the whole game, built as the program builds it,
// from the build tree's assets (settings, packed text tables).
class SceneTest : public engine::TestWorld {
protected:
    // A point of the screen outside every UI element of a run.
    static constexpr glm::vec2 kPlayfield{540.0f, 1100.0f};

    SceneTest() { restart(); }

    ~SceneTest() override {
        world_.reset();
        GameSettings::resetForTests();
    }

    // A fresh world and scene; `prefs` names a preferences file in the
    // scratch folder that outlives the world (a restart of the game).
    void restart(GlintwayScene::Options options = noAds(),
                 const std::string& prefs = ":memory:", const std::string& lang = "en") {
        world_.reset();
        GameStart::resetClassState();
        // The texts load once per process: a restart in another language
        // must load its own table, as a new process would.
        GTXTManager::GetInstance().mDataDic.reset();
        GTXTStorageLoc::Instance = nullptr;
        GTXTStorageLoc::languageType = GTXTStorageLoc::ELanguage::en;
        TalkingDataScript::UseSdk(std::make_shared<ScriptedAnalyticsSdk>());
        engine::WorldOptions o = defaultOptions();
        o.randomSeed = randomSeed;
        o.paths.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        o.preferencesPath = prefs;
        reset(o);
        GameStart::loadSettings(world());
        world().application().overrideSystemLanguage(GameStart::language(lang));
        scene = GlintwayScene::build(world(), options);
    }

    static GlintwayScene::Options noAds() {
        GlintwayScene::Options o;
        o.ads = false;
        return o;
    }

    GameManager& game() { return *scene.core.gameManager; }
    engine::PreferencesStore& prefs() { return world().preferences(); }

    void click(const engine::Ref<engine::Button>& button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->gameObject().activeInHierarchy())
            << button->gameObject().name() << " is not shown";
        const engine::UiRect r = engine::UiLayout::screenRect(button->gameObject(), world().screenSize());
        platform().tap(r.centre());
        step();
    }

    void pressKey(engine::Key key) {
        platform().pressKey(key);
        platform().releaseKey(key);
        step();
    }

    // The settings panel open (sound, vibration, the colour-blind aid, language).
    void openSettings() {
        click(scene.mainMenu.settingsButton);
        step(30);
    }
    void closeSettings() {
        click(scene.settingsScreen.backButton);
        step(30);
    }

    // The track is ready and the menu takes clicks.
    void waitForMenu() {
        ASSERT_TRUE(stepUntil([&] { return game().getGameCanStart() && scene.menu->canClick(); }, 300));
    }

    // Every object of the live scene, shown or not.
    std::vector<engine::GameObject*> allObjects() {
        std::vector<engine::GameObject*> out;
        std::function<void(engine::GameObject&)> visit = [&](engine::GameObject& o) {
            out.push_back(&o);
            for (std::size_t i = 0; i < o.childCount(); ++i) {
                visit(o.child(i));
            }
        };
        for (std::size_t i = 0; i < world().rootCount(); ++i) {
            visit(world().root(i));
        }
        return out;
    }

    GlintwayScene scene;
    // The next restart's: two games on one seed play the same tracks.
    std::uint64_t randomSeed = 12345;
};

} // namespace glintway::apptest
