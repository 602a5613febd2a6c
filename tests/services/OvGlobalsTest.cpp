/*
 * Checks the class-level state that OvGlobals fills when it is added to a menu object (launch
 * counting, identifiers from the settings, the reference to the controller) and the local data
 * folder it names. Where a test builds a menu, adding the component does the work at once, so
 * stored values are seeded before it and results are read straight after. The statics outlive a
 * world, so a new process is imitated by clearing them and then opening a new world on the same
 * store file.
 */
#include "services/OvGlobals.hpp"
#include "services/GameSettings.hpp"

#include "ServicesTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

using engine::RuntimePlatform;
using glintway::GameSettings;
using glintway::OvGlobals;
namespace fs = std::filesystem;

namespace {

// Stands in for the menu controller, which lives in the menus library.
class StandInMenu : public engine::Component {};

engine::Component* findStandInMenu(engine::GameObject& object) {
    return object.getComponent<StandInMenu>();
}

class OvGlobalsTest : public glintway::test::ServicesTest {
protected:
    engine::PreferencesStore& prefs() { return world().preferences(); }

    // The menu object as the scene makes it: the controller, then the globals.
    static StandInMenu& buildMenu(engine::World& w) {
        auto& o = w.createObject("Menu");
        auto& menu = o.addComponent<StandInMenu>();
        // The controller lookup runs while this component is being added, so the controller must
        // already be on the object.
        o.addComponent<OvGlobals>();
        return menu;
    }
};

TEST_F(OvGlobalsTest, TheFirstLaunchOnAnEmptyStoreCountsItself) {
    buildMenu(world());
    EXPECT_TRUE(OvGlobals::bRateChecked);
    // The count ends one ahead of the launches: the first launch leaves 2, and launch n leaves n +
    // 1.
    EXPECT_EQ(prefs().getInt("SystemCounter"), 2);
    EXPECT_EQ(prefs().getInt("RateCounter"), 2);
    EXPECT_EQ(OvGlobals::launchCounter, 2);
    EXPECT_EQ(OvGlobals::rateCounter, 2);
}

TEST_F(OvGlobalsTest, TheLaunchCounterStopsAtTheLargestInt) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    prefs().setInt("SystemCounter", kMax);
    buildMenu(world()); // a wrap would be undefined behaviour (the sanitizer build aborts)
    EXPECT_EQ(prefs().getInt("SystemCounter"), kMax);
    EXPECT_EQ(OvGlobals::launchCounter, kMax);
}

TEST_F(OvGlobalsTest, TheIdentifiersComeFromTheSettings) {
    buildMenu(world());
    const auto& s = GameSettings::current();
    EXPECT_EQ(OvGlobals::fbID, s.facebookAppId);
    EXPECT_EQ(OvGlobals::APPLE_ID, s.appStoreId);
    EXPECT_EQ(OvGlobals::APPLE_URL, s.appStorePagePrefix + s.appStoreId);
    EXPECT_EQ(OvGlobals::GameTitle, "Glintway");
    EXPECT_EQ(OvGlobals::version, "1.0");
    EXPECT_EQ(OvGlobals::playerName, "Player");
}

TEST_F(OvGlobalsTest, ThreeLaunchesOnOneStoreCountThree) {
    const std::string store = (scratch() / "prefs.db").string();
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        OvGlobals::ResetClassState(); // a new process
        // The file-backed store carries the counters from one pass to the next. The world is shut
        // down at the end of each pass, before the next one opens the same file.
        reset(filedOptions(store));
        if (launch == 3) {
            prefs().setInt("RateCounter", 10); // two "later" answers in between
        }
        buildMenu(world());
        step();
        EXPECT_EQ(prefs().getInt("SystemCounter"), launch + 1);
        EXPECT_EQ(OvGlobals::launchCounter, launch + 1);
        // Launching never advances this counter: it stays at 2 for two launches, and the third
        // takes over the stored 10 unchanged.
        EXPECT_EQ(OvGlobals::rateCounter, launch == 3 ? 10 : 2);
        world().shutdown();
    }
}

TEST_F(OvGlobalsTest, ASecondSceneLoadRebindsTheMenuAndCountsNothing) {
    // StandInMenu is known only to this test, so the lookup is handed over as a function, and
    // before the menu is built because adding the globals uses it.
    OvGlobals::menuLookup = &findStandInMenu;
    StandInMenu& first = buildMenu(world());
    EXPECT_EQ(OvGlobals::menu.get(), &first);
    // A marker value: if the second load counted as a launch, the store would no longer hold 50.
    prefs().setInt("SystemCounter", 50);

    StandInMenu* second = nullptr;
    // The lambda writes to a local by reference, so the step that completes the load must run
    // inside this test.
    world().loadScene([&](engine::World& w) { second = &buildMenu(w); });
    step();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(OvGlobals::menu.get(), second);
    EXPECT_EQ(prefs().getInt("SystemCounter"), 50);
    EXPECT_EQ(OvGlobals::launchCounter, 2);

    // An object without a controller leaves the reference empty.
    world().createObject("bare").addComponent<OvGlobals>();
    EXPECT_FALSE(OvGlobals::menu);
}

TEST_F(OvGlobalsTest, TheLocalDataFolderSitsWithThePersistentDataOnEveryPlatform) {
    struct Case {
        RuntimePlatform platform;
        const char* expected;
    };
    for (const Case c : {Case{RuntimePlatform::Android, "/p/fernvault.data/"},
                         Case{RuntimePlatform::IPhonePlayer, "/p/fernvault.data/"},
                         Case{RuntimePlatform::WP8Player, "/p/Documents/"},
                         Case{RuntimePlatform::LinuxPlayer, "/p/fernvault.data/"},
                         Case{RuntimePlatform::WindowsPlayer, "/p/fernvault.data/"},
                         Case{RuntimePlatform::OSXPlayer, "/p/fernvault.data/"},
                         Case{RuntimePlatform::WebGL, "/p/fernvault.data/"}}) {
        // The result ends in a slash, so callers can append a file name directly. WP8Player is the
        // one case with a different folder name.
        EXPECT_EQ(OvGlobals::LocalDataPathFor(c.platform, "/p"), c.expected);
    }
}

TEST_F(OvGlobalsTest, GetLocalDataPathCreatesTheFolder) {
    reset(filedOptions());
    const std::string path = OvGlobals::GetLocalDataPath();
    EXPECT_EQ(path, (scratch() / "data").string() + "/fernvault.data/");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(OvGlobals::GetLocalDataPath(), path); // already there: fine
}

TEST_F(OvGlobalsTest, GetLocalDataPathRaisesWhenTheFolderCannotBeMade) {
    // An output stream creates no parent folders, so the world has to be set up before the
    // blocking file is written under "data".
    reset(filedOptions());
    // A file where the folder should go.
    std::ofstream((scratch() / "data" / "fernvault.data").string()) << "in the way";
    EXPECT_THROW((void)OvGlobals::GetLocalDataPath(), fs::filesystem_error);
}

} // namespace
