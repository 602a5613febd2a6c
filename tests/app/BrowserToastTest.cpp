// The toast a player sees after a share or store link, with the desktop's
// real opener: an xdg-open of the test's own on PATH, run as a child.
#ifdef GLINTWAY_TEST_HAVE_FONTS // the SDL platform's library (its BrowserOpener) is linked

#include "app/GameStart.hpp"
#include "app/GlintwayScene.hpp"
#include "app/Toasts.hpp"
#include "engine/Button.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/UiLayout.hpp"
#include "engine/World.hpp"
#include "localisation/GTXTManager.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "platform/sdl/BrowserOpener.hpp"
#include "services/GameSettings.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace glintway::apptest {
namespace {

namespace fs = std::filesystem;

// The headless platform, but addresses go to the desktop's opener, as in
// the game's window.
class DesktopOpenerPlatform final : public engine::Platform {
public:
    engine::HeadlessPlatform inner;

    void pollInput(engine::Input& input) override { inner.pollInput(input); }
    double frameSeconds() override { return inner.frameSeconds(); }
    double realtimeSeconds() override { return inner.realtimeSeconds(); }
    [[nodiscard]] glm::ivec2 screenSize() const override { return inner.screenSize(); }
    [[nodiscard]] bool wantsRenderFrame() const override { return false; }
    void render(const engine::RenderFrame& frame) override { inner.render(frame); }
    [[nodiscard]] std::optional<engine::RgbImage> readScreen() override { return inner.readScreen(); }
    [[nodiscard]] engine::AudioBackend& audio() override { return inner.audio(); }
    engine::UrlHandoff openUrl(const std::string& url) override {
        return opener_.open(url, engine::World::current().log());
    }
    [[nodiscard]] std::vector<engine::UrlResult> finishedUrls() override {
        return opener_.finished(engine::World::current().log());
    }
    [[nodiscard]] bool closeRequested() const override { return inner.closeRequested(); }
    [[nodiscard]] engine::RuntimePlatform runtimePlatform() const override { return inner.runtimePlatform(); }

private:
    engine::BrowserOpener opener_;
};

// What became of each address, as the application raised it.
class UrlListener : public engine::Component {
public:
    std::vector<engine::UrlOutcome> heard;
    void Heard(const std::string&, engine::UrlOutcome outcome) { heard.push_back(outcome); }
};

// The whole game in English on that platform, with PATH a folder of the
// test's own, where an xdg-open may wait for the word "go" and then end.
class BrowserToastTest : public ::testing::Test {
protected:
    BrowserToastTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-toast-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        if (const char* path = std::getenv("PATH")) {
            oldPath_ = path;
        }
        setenv("PATH", (folder_ / "bin").c_str(), 1);
        fs::create_directories(folder_ / "bin");

        GameStart::resetClassState();
        GTXTManager::GetInstance().mDataDic.reset();
        GTXTStorageLoc::Instance = nullptr;
        GTXTStorageLoc::languageType = GTXTStorageLoc::ELanguage::en;
        TalkingDataScript::UseSdk(std::make_shared<ScriptedAnalyticsSdk>());
        engine::WorldOptions o;
        o.randomSeed = 12345;
        o.paths.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        o.paths.persistentDataPath = (folder_ / "data").string();
        world_ = std::make_unique<engine::World>(platform_, o);
        GameStart::loadSettings(*world_);
        world_->application().overrideSystemLanguage(GameStart::language("en"));
        GlintwayScene::Options options;
        options.ads = false;
        scene_ = GlintwayScene::build(*world_, options);
        listener_ = &world_->createObject("UrlListener").addComponent<UrlListener>();
        world_->application().urlOpened.subscribe(*listener_, &UrlListener::Heard);
    }
    ~BrowserToastTest() override {
        world_.reset();
        GameSettings::resetForTests();
        if (oldPath_) {
            setenv("PATH", oldPath_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // An xdg-open that writes down its address, waits for the word (5 s at
    // most) and exits with `status`.
    void installOpener(int status) const {
        const fs::path script = folder_ / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (folder_ / "address").string()
                              << "'\n"
                              << "i=0; while [ ! -e '" << go().string()
                              << "' ] && [ $i -lt 500 ]; do /bin/sleep 0.01; i=$((i+1)); done\n"
                              << "exit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    [[nodiscard]] fs::path go() const { return folder_ / "go"; }

    void click(const engine::Ref<engine::Button>& button) {
        ASSERT_TRUE(button);
        const engine::UiRect r = engine::UiLayout::screenRect(button->gameObject(), world_->screenSize());
        platform_.inner.tap(r.centre());
        world_->tick();
    }
    // Frames until a toast shows, the opener given real time to end (5 s at most).
    std::string waitForToast() {
        for (int i = 0; i < 1000; ++i) {
            if (const std::string shown = scene_.toasts->showing(); !shown.empty()) {
                return shown;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            world_->tick();
        }
        return {};
    }

    fs::path folder_;
    std::optional<std::string> oldPath_;
    DesktopOpenerPlatform platform_;
    std::unique_ptr<engine::World> world_;
    GlintwayScene scene_;
    UrlListener* listener_ = nullptr;
};

// "Opened in your browser" only when the opener ended with 0; its failure,
// or no opener at all, says the link could not be opened.
TEST_F(BrowserToastTest, TheToastTellsWhatTheOpenerSaid) {
    struct Case {
        const char* name;
        std::optional<int> status; // none: no xdg-open on PATH
        engine::UrlOutcome outcome;
        const char* toast;
    };
    const Case cases[] = {
        {"exit 0", 0, engine::UrlOutcome::opened, "Opened in your browser"},
        {"exit 4", 4, engine::UrlOutcome::failed, "The link could not be opened: no browser answered"},
        {"none on PATH", std::nullopt, engine::UrlOutcome::failed,
         "The link could not be opened: no browser answered"},
    };
    for (int i = 0; i < 300 && !(scene_.core.gameManager->getGameCanStart() && scene_.menu->canClick());
         ++i) {
        world_->tick();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(folder_ / "bin" / "xdg-open", ec);
        fs::remove(go(), ec);
        if (c.status) {
            installOpener(*c.status);
        }
        // The last toast gone, the menu's click gate open again.
        for (int f = 0; f < 120 && !scene_.toasts->showing().empty(); ++f) {
            world_->tick();
        }
        for (int f = 0; f < 30; ++f) {
            world_->tick();
        }
        listener_->heard.clear();
        click(scene_.mainMenu.twitterButton);
        if (c.status) {
            // Nothing is said while the opener is at work.
            for (int f = 0; f < 10; ++f) {
                world_->tick();
            }
            EXPECT_EQ(scene_.toasts->showing(), "");
            EXPECT_TRUE(listener_->heard.empty());
            EXPECT_EQ(world_->application().urlsOpening(), 1u);
            std::ofstream(go()) << "go";
        }
        EXPECT_EQ(waitForToast(), c.toast);
        ASSERT_EQ(listener_->heard.size(), 1u);
        EXPECT_EQ(listener_->heard[0], c.outcome);
        EXPECT_EQ(world_->application().urlsOpening(), 0u);
        if (c.status) {
            std::ifstream in(folder_ / "address");
            std::string address;
            std::getline(in, address);
            EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
        }
    }
}

} // namespace
} // namespace glintway::apptest

#endif
