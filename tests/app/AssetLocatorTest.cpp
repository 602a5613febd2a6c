/*
 * Checks which assets folder a program ends up using. A list of candidate folders is built from
 * the program's path, the build's assets folder and the recorded install folder, and the first
 * candidate that holds a settings.json file is taken. The fixture lays out a complete build tree
 * under a scratch root, and the tests add installs and copies beside it and ask what a program at
 * a given path would find. Two tests work from the running test binary's own path instead, so they
 * depend on where that binary was built.
 */
#include "app/AssetLocator.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace glintway {
namespace {

namespace fs = std::filesystem;

class AssetLocatorTest : public ::testing::Test {
protected:
    // mkdtemp writes the folder's real name over the six X's, so it needs a buffer it may change;
    // a string literal would not do.
    AssetLocatorTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-assets-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        // A build tree with its assets, for the layouts below.
        build_ = root_ / "build";
        // Only the folder is made. No program file is ever put in it, as the tests pass just the
        // path such a program would have.
        fs::create_directories(build_ / "bin");
        folder("build/assets", true);
    }
    ~AssetLocatorTest() override {
        // With an error code the removal reports a failure instead of throwing, which would end
        // the process from inside a destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A folder under the scratch root; with settings.json when `withSettings`.
    std::string folder(const std::string& name, bool withSettings) const {
        const fs::path dir = root_ / name;
        fs::create_directories(dir);
        if (withSettings) {
            // The stream is a temporary, so the file is closed and on disk by the end of this
            // statement, before the locator looks for it.
            std::ofstream(dir / "settings.json") << "{}";
        }
        return dir.string();
    }

    // What a program at `program` finds, the build's assets being build/assets.
    std::string find(const fs::path& program, const fs::path& installAssets) const {
        return AssetLocator::find(AssetLocator::candidatesFor(program.string(), (build_ / "assets").string(),
                                                              installAssets.string()));
    }

    fs::path root_;
    fs::path build_;
};

TEST_F(AssetLocatorTest, TheFirstFolderWithASettingsFileWins) {
    const std::string bare = folder("bare", false);
    const std::string first = folder("first", true);
    const std::string second = folder("second", true);
    // A folder named settings.json is no settings file.
    const std::string odd = folder("odd", false);
    fs::create_directories(fs::path(odd) / "settings.json");
    // Nor is a link that leads nowhere.
    const std::string dangling = folder("dangling", false);
    // The target is never created. A test of the link itself would take it for a settings file;
    // only following it shows that nothing is there.
    fs::create_symlink(root_ / "nowhere.json", fs::path(dangling) / "settings.json");
    const std::string missing = (root_ / "missing").string();

    struct Case {
        const char* name;
        std::vector<std::string> candidates;
        std::string found;
    };
    // The fourth case fixes the fallback: with no settings anywhere the answer is the first
    // candidate and not an empty string. Only an empty list gives an empty answer.
    const std::vector<Case> cases{
        {"first of two", {first, second}, first},
        {"past empty, missing and bare folders", {"", missing, bare, second}, second},
        {"past a folder and a dangling link in the settings' place", {odd, dangling, first}, first},
        {"none holds settings: the first candidate", {bare, missing}, bare},
        {"no candidates", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssetLocator::find(c.candidates), c.found) << c.name;
    }
}

// The program's own neighbourhood comes first, then the recorded install;
// the build tree's folder only when the program's place is unknown.
TEST_F(AssetLocatorTest, CandidatesStartBesideTheProgram) {
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    // For a test binary in X/tests the first entry is X/assets: one level up from the binary's
    // folder, then down into assets.
    const std::vector<std::string> expected{(bin.parent_path() / "assets").string(),
                                            "/install/share/glintway"};
    EXPECT_EQ(AssetLocator::candidates("/build/assets", "/install/share/glintway"), expected);
    // An empty program path leaves nothing to look beside, so the build's folder joins the list,
    // but last.
    EXPECT_EQ(AssetLocator::candidatesFor("", "/build/assets", "/install/share/glintway"),
              (std::vector<std::string>{"/install/share/glintway", "/build/assets"}));
}

// This test program lives in the build tree: its assets are found there.
TEST_F(AssetLocatorTest, TheBuildTreeFindsItsOwnAssets) {
    const std::string found =
        AssetLocator::find(AssetLocator::candidates(GLINTWAY_TEST_ASSET_DIR, "/nonexistent"));
    // Compares the folders themselves and not their spelling, so a link or a differently written
    // path to the same place still passes.
    EXPECT_TRUE(fs::equivalent(found, GLINTWAY_TEST_ASSET_DIR)) << found;
}

TEST_F(AssetLocatorTest, TheBuildTreesProgramUsesTheBuildsAssets) {
    EXPECT_EQ(find(build_ / "bin" / "glintway", root_ / "usr" / "share" / "glintway"),
              (build_ / "assets").string());
}

TEST_F(AssetLocatorTest, AnInstallUsesItsOwnAssetsWhereverItWasMoved) {
    const fs::path prefix = root_ / "moved";
    fs::create_directories(prefix / "bin");
    folder("moved/share/glintway", true);
    // The recorded install folder does not exist here, so the right answer can come only from the
    // program's own path: from moved/bin/glintway to moved/share/glintway.
    EXPECT_EQ(find(prefix / "bin" / "glintway", root_ / "usr" / "share" / "glintway"),
              (prefix / "share" / "glintway").string());
}

TEST_F(AssetLocatorTest, AnInstallWithoutItsSettingsNeverReachesIntoABuildTree) {
    const fs::path prefix = root_ / "usr";
    fs::create_directories(prefix / "bin");
    folder("usr/share/glintway", false);
    // Whether the build recorded this prefix or another, the answer is the
    // install's own folder, where start-up then finds the file missing.
    for (const fs::path& recorded : {prefix / "share" / "glintway", root_ / "elsewhere"}) {
        SCOPED_TRACE(recorded.string());
        EXPECT_EQ(find(prefix / "bin" / "glintway", recorded), (prefix / "share" / "glintway").string());
    }
    const auto candidates = AssetLocator::candidatesFor((prefix / "bin" / "glintway").string(),
                                                        (build_ / "assets").string(), "/nowhere");
    // Looks at the whole list and not just the folder chosen: a build path further down would be
    // picked as soon as the earlier ones lacked their settings.
    for (const std::string& c : candidates) {
        EXPECT_EQ(c.find(build_.string()), std::string::npos) << c;
    }
}

TEST_F(AssetLocatorTest, ACopyOfTheProgramBesideACopyOfTheAssetsUsesThem) {
    const fs::path copy = root_ / "copy";
    fs::create_directories(copy / "bin");
    folder("copy/assets", true);
    EXPECT_EQ(find(copy / "bin" / "glintway", root_ / "usr" / "share" / "glintway"),
              (copy / "assets").string());
}

TEST_F(AssetLocatorTest, AProgramWithNoAssetsBesideItTakesTheRecordedInstallNeverTheBuild) {
    const fs::path install = folder("usr/share/glintway", true);
    const fs::path lone = root_ / "lone";
    fs::create_directories(lone / "bin");
    // Nothing lies beside the program, so lone/assets fails the settings check and the recorded
    // install is next.
    EXPECT_EQ(find(lone / "bin" / "glintway", install), install.string());
    // Not the build tree's, though that has its settings.
    fs::remove(install / "settings.json");
    // Now no candidate has settings, and the fallback is the first in the list, lone/assets, even
    // though that folder was never made.
    EXPECT_EQ(find(lone / "bin" / "glintway", install), (lone / "assets").string());
}

TEST_F(AssetLocatorTest, WhenTheProgramsPlaceIsUnknownTheInstallComesBeforeTheBuild) {
    const fs::path install = root_ / "usr" / "share" / "glintway";
    // The install folder does not exist yet, so the build's assets answer. Once it has its
    // settings, below, the same call gives the install.
    EXPECT_EQ(find("", install), (build_ / "assets").string());
    folder("usr/share/glintway", true);
    EXPECT_EQ(find("", install), install.string());
}

} // namespace
} // namespace glintway
